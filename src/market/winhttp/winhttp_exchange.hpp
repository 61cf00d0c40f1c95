#pragma once
// One request and its answer over an asynchronous WinHTTP session, waited for by the
// calling worker up to a deadline. Asynchronous because only then can a worker walk away:
// a synchronous call blocked on a server that drips its answer is not woken by closing its
// handle (Wine), while an abandoned asynchronous request is closed and its last callback
// still finds its state.
#include <chrono>
#include <functional>
#include <string>

#include "market/http_transport.hpp"
#include "market/transport_rules.hpp"
#include "market/winhttp/winhttp_handle.hpp"
#include "market/winhttp/winhttp_transport.hpp"

namespace tarnivex::winhttp {

using Clock = std::chrono::steady_clock;

// The most of a decoded body read: the service's largest answers are a few hundred KiB.
inline constexpr std::size_t kMaxBody = transport_rules::kMaxBodyBytes;

struct ExchangeSettings {
    HINTERNET session = nullptr;  // opened with WINHTTP_FLAG_ASYNC and on_status installed
    Timeouts timeouts;
    bool decompression = false;   // whether the session decodes gzip and deflate
    // Sets the proxy of one request, where the system's settings name one per URL.
    std::function<void(HINTERNET request, const std::wstring& url)> route;
};

// The status callback every asynchronous session of the transport carries.
void CALLBACK on_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length);
inline constexpr DWORD kStatusFlags =
    WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES | WINHTTP_CALLBACK_FLAG_SECURE_FAILURE;

// `total_ms`: the request's whole time, as the deadline's description says it.
// Never raises for the network: a failure, the deadline, or an answer beyond kMaxBody is a
// response with `error` set.
HttpResponse exchange(const std::string& url, const HttpHeaders& headers, const ExchangeSettings& settings,
                      Clock::time_point deadline, int total_ms);

}  // namespace tarnivex::winhttp
