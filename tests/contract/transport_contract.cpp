// The transport contract, the same cases for each backend, against a plain TCP server on
// loopback started inside the test: it answers each connection as the case says, or holds it.
#include "transport_contract.hpp"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using Socket = SOCKET;
inline void close_socket(Socket s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
constexpr Socket INVALID_SOCKET = -1;
inline void close_socket(Socket s) { ::close(s); }
#endif

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "market/transport_rules.hpp"

namespace tarnivex::contract {
namespace {

using Clock = std::chrono::steady_clock;

// What the server does with each connection once the request's head has come: write `head`
// (the status line and headers), then `body` after `hold_ms`, or hold the connection unanswered
// (`hold_ms` < 0) until the test ends.
struct Behaviour {
    std::string head;
    std::string body;
    int hold_ms = 0;
};

class Loopback {
public:
    explicit Loopback(Behaviour behaviour) : behaviour_(std::move(behaviour)) {
#ifdef _WIN32
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(listener_, 16);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~Loopback() {
        stopping_ = true;
        // A connection of our own wakes the accept.
        Socket wake = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port_));
        ::connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
        close_socket(wake);
        thread_.join();
        for (std::thread& t : connections_) t.join();
        close_socket(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v7/finance/quote"; }
    int accepted() const { return accepted_; }

private:
    void serve() {
        for (;;) {
            const Socket client = ::accept(listener_, nullptr, nullptr);
            if (stopping_) {
                if (client != INVALID_SOCKET) close_socket(client);
                return;
            }
            if (client == INVALID_SOCKET) continue;
            ++accepted_;
            connections_.emplace_back([this, client] { answer(client); });
        }
    }
    void answer(Socket client) {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1) head += c;
        if (!behaviour_.head.empty()) send_all(client, behaviour_.head);
        if (behaviour_.hold_ms != 0) {
            const auto until = Clock::now() + std::chrono::milliseconds(behaviour_.hold_ms < 0 ? 60'000 : behaviour_.hold_ms);
            while (!stopping_ && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!stopping_) send_all(client, behaviour_.body);
        close_socket(client);
    }
    static void send_all(Socket client, const std::string& text) {
        for (std::size_t done = 0; done < text.size();) {
            const int n = ::send(client, text.data() + done, static_cast<int>(std::min<std::size_t>(text.size() - done, 1 << 16)), 0);
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }

    Behaviour behaviour_;
    Socket listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
    std::vector<std::thread> connections_;
};

constexpr long kDeadlineMs = 1500;

std::string ok_head(std::size_t length) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(length) +
           "\r\nConnection: close\r\n\r\n";
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A request no answer began for is swallowed at its deadline: the transport's, or its own
// shorter one (a cookie host's).
TEST(TransportContract, ARequestNoAnswerBeganForEndsAtItsDeadline) {
    struct Case { const char* name; long own_ms; double at_least, at_most; };
    const Case cases[] = {
        {"the transport's deadline", 0, 1.2, 4.0},
        {"its own shorter deadline", 400, 0.3, 1.2},
    };
    for (const Case& c : cases) {
        Loopback server(Behaviour{"", "", -1});
        auto transport = make_contract_transport(kDeadlineMs);
        const auto start = Clock::now();
        const HttpResponse r = transport->get(HttpRequest{server.url(), {}, std::chrono::milliseconds(c.own_ms)});
        const double took = seconds_since(start);
        EXPECT_FALSE(r.received) << c.name;
        EXPECT_EQ(r.failure, NetworkFailure::timed_out) << c.name << ": " << r.error;
        EXPECT_GE(took, c.at_least) << c.name;
        EXPECT_LE(took, c.at_most) << c.name;
    }
}

// An answer that began (its status line came) and then came too slowly is a slow answer, not a
// swallowed request.
TEST(TransportContract, AnAnswerThatBeganAndCameTooSlowlyIsASlowAnswer) {
    Loopback server(Behaviour{ok_head(100), std::string(100, ' '), -1});
    auto transport = make_contract_transport(kDeadlineMs);
    const HttpResponse r = transport->get(HttpRequest{server.url(), {}, {}});
    EXPECT_FALSE(r.received);
    EXPECT_NE(r.failure, NetworkFailure::timed_out) << r.error;
    EXPECT_EQ(r.failure, transport_rules::after_deadline(true));
}

// A 429 is an answer whatever its body: one announced as gzip that is not, included.
TEST(TransportContract, A429IsAnAnswerWhateverItsBody) {
    const std::string body = "Edge: Too Many Requests";
    Loopback server(Behaviour{"HTTP/1.1 429 Too Many Requests\r\nContent-Type: text/html\r\nContent-Encoding: gzip\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                              body, 0});
    auto transport = make_contract_transport(kDeadlineMs);
    const HttpResponse r = transport->get(HttpRequest{server.url(), {}, {}});
    EXPECT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.status, 429);
}

// An answer past the size cap ends at once as one failed request of its own kind.
TEST(TransportContract, AnAnswerPastTheCapIsTooLarge) {
    const std::size_t size = transport_rules::kMaxBodyBytes + (1 << 20);
    Loopback server(Behaviour{ok_head(size), std::string(size, ' '), 0});
    auto transport = make_contract_transport(kDeadlineMs);
    const HttpResponse r = transport->get(HttpRequest{server.url(), {}, {}});
    EXPECT_FALSE(r.received);
    EXPECT_EQ(r.failure, NetworkFailure::too_large) << r.error;
    EXPECT_TRUE(r.body.empty());
}

// After the stop signal no request starts: those not started say so, and are no answer.
TEST(TransportContract, NoRequestStartsAfterTheStopSignal) {
    Loopback server(Behaviour{ok_head(2), "{}", 50});
    auto transport = make_contract_transport(kDeadlineMs);
    const std::vector<HttpRequest> requests(8, HttpRequest{server.url(), {}, {}});
    const std::vector<HttpResponse> responses = transport->get_all(requests, [](const HttpResponse&) { return true; });
    ASSERT_EQ(responses.size(), requests.size());
    int started = 0;
    for (const HttpResponse& r : responses) {
        if (r.not_started) {
            EXPECT_FALSE(r.received);
        } else {
            ++started;
            EXPECT_TRUE(r.received) << r.error;
        }
    }
    EXPECT_GE(started, 1);
    EXPECT_LE(started, 4) << "at most the first four in flight";
    EXPECT_TRUE(responses.back().not_started);
    EXPECT_EQ(transport->request_deadline(), std::chrono::milliseconds(kDeadlineMs));
}

}  // namespace
}  // namespace tarnivex::contract
