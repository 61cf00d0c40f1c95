// The updating window keeps answering while the WinHTTP transport waits: a loopback server
// holds the one request 8 s, and from another thread the window is sent WM_NULL with
// SendMessageTimeout (SMTO_ABORTIFHUNG: what Windows itself uses to decide that a window is
// "(応答なし)") every 100 ms; every one must come back within 500 ms.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "market/winhttp/winhttp_transport.hpp"
#include "raw_server.hpp"
#include "ui/win32/win32_ui.hpp"

using namespace tarnivex;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr int kHoldMs = 8000;

struct PingFigures {
    int sent = 0;
    int unanswered = 0;  // not answered within 500 ms, or the window seen as hung
    long slowest_ms = 0;
};

// Pings until the wait has ended. `ended_ms` is when the transport returned, counted from
// `start` (-1 while it waits): a ping whose 500 ms ran past that moment met a thread that had
// left the wait on purpose (it goes on to end the test), which says nothing of the wait.
PingFigures ping_until(HWND window, Clock::time_point start, const std::atomic<long>& ended_ms) {
    PingFigures figures;
    while (ended_ms < 0) {
        const auto sent = Clock::now();
        DWORD_PTR result = 0;
        const LRESULT answered =
            SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, 500, &result);
        const long waited = std::chrono::duration_cast<milliseconds>(Clock::now() - sent).count();
        const long sent_ms = std::chrono::duration_cast<milliseconds>(sent - start).count();
        const long ended = ended_ms;
        if (answered != 0) {
            ++figures.sent;
            figures.slowest_ms = std::max(figures.slowest_ms, waited);
        } else if (ended < 0 || ended >= sent_ms + 500) {
            ++figures.sent;
            ++figures.unanswered;
        }
        std::this_thread::sleep_for(milliseconds(100));
    }
    return figures;
}

}  // namespace

TEST(UpdatingWindow, AnswersWhileTheNetworkIsHeld) {
    auto ui = win32::make_win32_ui();
    auto updating = ui->show_updating_window();
    HWND window = FindWindowW(L"TarnivexUpdating", nullptr);
    ASSERT_NE(window, nullptr);

    wintest::RawServer server(wintest::http_answer("ok"), kHoldMs);
    auto transport = winhttp::make_winhttp_transport();
    transport->set_while_waiting([&ui] { ui->answer_pending(); });
    std::atomic<long> ended_ms{-1};
    PingFigures figures;
    const auto start = Clock::now();
    std::thread pinger([&] { figures = ping_until(window, start, ended_ms); });
    const HttpResponse response = transport->get({"http://127.0.0.1:" + std::to_string(server.port()) + "/held", {}});
    const long held_ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
    ended_ms = held_ms;
    pinger.join();

    EXPECT_TRUE(response.received) << response.error;
    EXPECT_EQ(response.body, "ok");
    EXPECT_GE(held_ms, kHoldMs - 100) << "the request was not held";
    EXPECT_GE(figures.sent, 14);  // one every 100 ms plus its answer: more when answered
    EXPECT_EQ(figures.unanswered, 0) << "of " << figures.sent << " WM_NULL";
    std::printf("WM_NULL: %d sent over %ld ms, %d unanswered within 500 ms, slowest answer %ld ms\n", figures.sent,
                held_ms, figures.unanswered, figures.slowest_ms);
}

// Its close button and Alt+F4 do nothing: the window goes when the work ends. (A WM_CLOSE
// from outside, as Task Manager's end task sends it, ends the run: tarnivex_exe_end_task.)
TEST(UpdatingWindow, StaysOpenWhenAskedToClose) {
    auto ui = win32::make_win32_ui();
    for (const bool preparing : {false, true}) {
        auto updating = preparing ? ui->show_preparing_window() : ui->show_updating_window();
        HWND window = FindWindowW(preparing ? L"TarnivexPreparing" : L"TarnivexUpdating", nullptr);
        ASSERT_NE(window, nullptr) << preparing;
        SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
        ui->answer_pending();
        EXPECT_TRUE(IsWindow(window)) << preparing;
        updating.reset();
        EXPECT_FALSE(IsWindow(window)) << preparing;
    }
}
