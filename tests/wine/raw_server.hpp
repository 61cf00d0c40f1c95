#pragma once
// A plain TCP server on loopback for the WinHTTP tests, started inside the test: it keeps
// the head of every request exactly as it arrived (to see the header lines WinHTTP really
// sent, once each) and answers each with one fixed HTTP answer. As a proxy stand-in it shows
// the absolute request line a client sends to its proxy.
#include <winsock2.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wintest {

class RawServer {
public:
    // `hold_ms` is how long it waits before answering (cut short when it is stopped).
    explicit RawServer(std::string answer, int hold_ms = 0);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::vector<std::string> heads();

private:
    void serve();

    std::string answer_;
    int hold_ms_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> heads_;
    std::thread thread_;
};

// "HTTP/1.1 200 OK" with `body`, closing the connection after it.
std::string http_answer(const std::string& body);

}  // namespace wintest
