// On a real X server (Xvfb, no window manager): the updating window answers the window
// manager's ping (_NET_WM_PING, what a desktop uses to grey out a hung window) within
// 500 ms all through a request the server holds for 8 s, because the libcurl transport
// lets the window answer while it waits. The pings come from a client of their own on
// another thread, as a window manager sends them; the answer goes to the root window.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "market/curl/curl_transport.hpp"
#include "ui/qt/object_names.hpp"
#include "ui/qt/qt_ui.hpp"

// After Qt's headers: Xlib defines Bool and Status as macros.
#include <X11/Xlib.h>

using namespace tarnivex;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {
int g_argc = 1;
char g_name[] = "tarnivex";
char* g_argv[] = {g_name, nullptr};

constexpr int kHoldMs = 8000;

// Accepts one connection on loopback, waits kHoldMs, then answers 200.
class HeldServer {
public:
    HeldServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 4);
        socklen_t size = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int client = accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            char buffer[4096];
            (void)!read(client, buffer, sizeof buffer);
            std::this_thread::sleep_for(milliseconds(kHoldMs));
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            (void)!write(client, answer.data(), answer.size());
            close(client);
        });
    }
    ~HeldServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

struct PingFigures {
    int sent = 0;
    int unanswered = 0;  // not answered within 500 ms
    long slowest_ms = 0;
};

// Pings `window` every 100 ms until the wait has ended; each ping waits up to 500 ms for its
// answer. `ended_ms` is when the transport returned, counted from `start` (-1 while it waits): a
// ping whose 500 ms ran past that moment met a thread that had left the wait on purpose (it goes
// on to end the test), which says nothing of the wait.
PingFigures ping_until(unsigned long window, Clock::time_point start, const std::atomic<long>& ended_ms) {
    PingFigures figures;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        figures.unanswered = -1;
        return figures;
    }
    const Window root = DefaultRootWindow(display);
    // Qt sends its answer to the root window for StructureNotify and SubstructureRedirect.
    XSelectInput(display, root, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    for (long stamp = 1; ended_ms < 0; ++stamp) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(ping);
        event.xclient.data.l[1] = stamp;
        event.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        const auto sent = Clock::now();
        bool answered = false;
        while (!answered && Clock::now() - sent < milliseconds(500)) {
            while (!answered && XPending(display) > 0) {
                XEvent reply;
                XNextEvent(display, &reply);
                answered = reply.type == ClientMessage && reply.xclient.window == root &&
                           static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == stamp;
            }
            if (!answered) std::this_thread::sleep_for(milliseconds(5));
        }
        const long waited = std::chrono::duration_cast<milliseconds>(Clock::now() - sent).count();
        const long sent_ms = std::chrono::duration_cast<milliseconds>(sent - start).count();
        const long ended = ended_ms;
        if (answered) {
            ++figures.sent;
            figures.slowest_ms = std::max(figures.slowest_ms, waited);
        } else if (ended < 0 || ended >= sent_ms + 500) {
            ++figures.sent;
            ++figures.unanswered;
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    XCloseDisplay(display);
    return figures;
}

}  // namespace

TEST(QtOnX11, TheUpdatingWindowAnswersPingsWhileTheNetworkIsHeld) {
    QtUi ui(g_argc, g_argv);
    ASSERT_TRUE(ui.has_display());
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    auto updating = ui.show_updating_window();
    unsigned long window = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(qt_names::kUpdating)) window = w->winId();
    }
    ASSERT_NE(window, 0u);

    HeldServer server;
    auto transport = make_curl_transport();
    transport->set_while_waiting([&ui] { ui.answer_pending(); });
    std::atomic<long> ended_ms{-1};
    PingFigures figures;
    const auto start = Clock::now();
    std::thread pinger([&] { figures = ping_until(window, start, ended_ms); });
    const HttpResponse response = transport->get({"http://127.0.0.1:" + std::to_string(server.port()) + "/held", {}});
    const long held_ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    ended_ms = held_ms;
    pinger.join();

    EXPECT_TRUE(response.received) << response.error;
    EXPECT_GE(held_ms, kHoldMs - 100) << "the request was not held";
    // A ping every 100 ms or so (each waits for its answer): dozens in 8 s.
    EXPECT_GE(figures.sent, 20);
    EXPECT_EQ(figures.unanswered, 0) << "of " << figures.sent << " pings";
    std::printf("pings: %d sent over %ld ms, %d unanswered within 500 ms, slowest answer %ld ms\n", figures.sent,
                held_ms, figures.unanswered, figures.slowest_ms);
}
