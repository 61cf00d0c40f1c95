#pragma once
// What the pieces of the WinHTTP transport share: ownership of a WinHTTP handle, and a
// failure as the client shows it.
#include <windows.h>
#include <winhttp.h>

#include <string>
#include <utility>

#include "market/http_transport.hpp"

namespace tarnivex::winhttp {

class Handle {
public:
    Handle() = default;
    explicit Handle(HINTERNET h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Handle& operator=(Handle&& o) noexcept {
        std::swap(h_, o.h_);
        return *this;
    }
    ~Handle() { close(); }
    void close() {
        if (h_) WinHttpCloseHandle(std::exchange(h_, nullptr));
    }
    HINTERNET get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    HINTERNET h_ = nullptr;
};

// "HOST: STEP failed: [timed out; | TLS refused; ]WinHTTP error N: text". The host only,
// since the path and query carry the crumb.
std::string failure(const std::wstring& host, const char* step, DWORD code);
// The kind of that failure, as the client tells them apart.
NetworkFailure failure_kind(DWORD code);

}  // namespace tarnivex::winhttp
