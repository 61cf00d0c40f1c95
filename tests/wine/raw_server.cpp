/*
 * Serves loopback HTTP from one thread: the constructor binds a listener to a port the system
 * chooses and starts serve, which takes one connection at a time, records its request head under
 * mutex_, waits hold_ms_, sends answer_ and closes. heads() copies that record under the same
 * lock. The destructor sets stopping_, then closes the listener so the blocked accept fails and
 * the thread can be joined.
 */
#include "raw_server.hpp"

#include <ws2tcpip.h>

#include <stdexcept>

namespace wintest {

RawServer::RawServer(std::string answer, int hold_ms) : answer_(std::move(answer)), hold_ms_(hold_ms) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at zero so the system picks a free one; getsockname then reads it back into
    // address.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (listener_ == INVALID_SOCKET || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("cannot listen on loopback");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
    stopping_ = true;
    closesocket(listener_);  // ends the accept
    thread_.join();
    WSACleanup();
}

std::vector<std::string> RawServer::heads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heads_;
}

void RawServer::serve() {
    while (!stopping_) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) return;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const int n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Stored without its blank line; if the peer closed before one came, find gives npos
            // and the whole text is kept.
            heads_.push_back(head.substr(0, head.find("\r\n\r\n")));
        }
        // Waits in 50 ms steps so that stopping cuts it short; a hold of 120 sleeps three times,
        // 150 ms in all.
        for (int waited = 0; waited < hold_ms_ && !stopping_; waited += 50) Sleep(50);
        send(client, answer_.data(), static_cast<int>(answer_.size()), 0);
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

std::string http_answer(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace wintest
