#include "market/curl/curl_transport.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <new>
#include "common/error.hpp"
#include "market/browser_identity.hpp"
#include "market/messages.hpp"
#include "market/transport_rules.hpp"

namespace tarnivex {

namespace {

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpResponse* response = nullptr;
    std::size_t max_body = 0;
    bool too_large = false;
    char error_buffer[CURL_ERROR_SIZE] = {};
};

// The body as curl hands it over, already decoded: beyond the limit the transfer is ended
// (a short count makes curl stop), so a gzip bomb is never inflated past it.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (transfer->response->body.size() + n > transfer->max_body) {
        transfer->too_large = true;
        return 0;
    }
    try {
        transfer->response->body.append(data, n);
    } catch (const std::bad_alloc&) {
        transfer->too_large = true;
        return 0;
    }
    return n;
}

// The encodings this libcurl can undo, in a browser's words and order: gzip and deflate
// always, br and zstd when it was built with them.
const std::string& accept_encoding() {
    static const std::string value = [] {
        const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
        std::string text = "gzip, deflate";
        if (info->features & CURL_VERSION_BROTLI) text += ", br";
        if (info->features & CURL_VERSION_ZSTD) text += ", zstd";
        return text;
    }();
    return value;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // Each answer of a redirect chain starts with its status line: keep only the last one's.
    if (line.rfind("HTTP/", 0) == 0) {
        transfer->response->headers.clear();
    } else if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        std::size_t start = colon + 1;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t')) ++start;
        transfer->response->headers.emplace_back(line.substr(0, colon), line.substr(start));
    }
    return size * count;
}

// The native failure in the core's terms: curl's own text for the code, and the detail its
// error buffer kept (the host, the certificate problem, the timeout).
std::string describe(CURLcode code, const char* buffer) {
    std::string text = std::string("curl: ") + curl_easy_strerror(code);
    std::string detail(buffer);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    if (!detail.empty()) text += ": " + detail;
    return text;
}

NetworkFailure kind_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST: return NetworkFailure::name_not_resolved;
        case CURLE_COULDNT_CONNECT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING: return NetworkFailure::connection;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE: return NetworkFailure::tls;
        case CURLE_OPERATION_TIMEDOUT: return NetworkFailure::timed_out;
        default: return NetworkFailure::other;
    }
}

// The issuer of the certificate a host presents, when verifying it failed: an inspecting proxy
// or antivirus names itself there. Found by a TLS handshake alone (nothing of the request is
// sent), with a short timeout; empty when it cannot be had.
std::string issuer_of(const std::string& url, const CurlOptions& options) {
    CURL* e = curl_easy_init();
    if (e == nullptr) return {};
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(e, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(options.connect_timeout_ms, 5000L));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, 5000L);
    std::string issuer;
    curl_certinfo* info = nullptr;
    if (curl_easy_perform(e) == CURLE_OK && curl_easy_getinfo(e, CURLINFO_CERTINFO, &info) == CURLE_OK && info &&
        info->num_of_certs > 0) {
        for (curl_slist* item = info->certinfo[0]; item != nullptr; item = item->next) {
            const std::string field = item->data;
            if (field.rfind("Issuer:", 0) == 0) issuer = field.substr(7, 200);
        }
    }
    curl_easy_cleanup(e);
    return issuer;
}

class CurlTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    explicit CurlTransport(CurlOptions options) : options_(options), multi_(curl_multi_init()), share_(curl_share_init()) {
        if (multi_ == nullptr || share_ == nullptr) throw std::bad_alloc();
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~CurlTransport() override {
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen& stop_when) override {
        std::vector<HttpResponse> responses(requests.size());
        std::vector<Transfer> transfers(requests.size());
        std::size_t next = 0;
        std::size_t active = 0;
        bool stopped = false;
        auto start_more = [&] {
            while (!stopped && next < requests.size() && active < kMaxRequestsInFlight) {
                const std::size_t i = next++;
                if (start(requests[i], responses[i], transfers[i])) {
                    ++active;
                } else if (stop_when && stop_when(responses[i])) {
                    stopped = true;
                }
            }
        };
        start_more();
        while (active > 0) {
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            // Every finished transfer is looked at before any other starts: a stop signal
            // among them holds for all that follow.
            bool finished = false;
            while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                Transfer* transfer = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&transfer));
                finish(*transfer, message->data.result);
                --active;
                finished = true;
                if (stop_when && stop_when(*transfer->response)) stopped = true;
            }
            if (finished) start_more();
            if (active > 0) {
                // With a hook, the wait is cut into steps of 100 ms, the windows answering between.
                const WhileWaiting& hook = while_waiting();
                curl_multi_poll(multi_, nullptr, 0, hook ? 100 : 1000, nullptr);
                if (hook) hook();
            }
        }
        for (std::size_t i = next; i < requests.size(); ++i) {
            responses[i].not_started = true;
            responses[i].error = "not started: the run was told to stop";
        }
        return responses;
    }

    std::chrono::milliseconds request_deadline() const override {
        return std::chrono::milliseconds{options_.request_timeout_ms};
    }

    void clear_cookies() override {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return;
        curl_easy_setopt(easy, CURLOPT_SHARE, share_);
        curl_easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
        curl_easy_cleanup(easy);
    }

private:
    // Starts one transfer; false (with the response saying why) when curl refused it.
    bool start(const HttpRequest& request, HttpResponse& response, Transfer& transfer) {
        transfer.response = &response;
        transfer.max_body = options_.max_body_bytes;
        transfer.easy = curl_easy_init();
        if (transfer.easy == nullptr) {
            response.error = "curl: cannot create a transfer";
            return false;
        }
        CURL* e = transfer.easy;
        for (const auto& [name, value] : request.headers) {
            transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
        }
        curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, transfer.headers);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        // A request made over https is never led onto plain http by a redirect.
        const bool secure = request.url.rfind("https://", 0) == 0;
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!options_.ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
        // A request's own deadline, where it has one, shortens the transport's.
        const long whole = transport_rules::deadline_ms(request, options_.request_timeout_ms);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(whole, options_.connect_timeout_ms));
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, whole);
        // Only what curl can undo is offered; the proxy, if any, comes from https_proxy,
        // HTTPS_PROXY, http_proxy and no_proxy as curl reads them itself.
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, accept_encoding().c_str());
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_SHARE, share_);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine, in memory only
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, transfer.error_buffer);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(e, CURLOPT_PRIVATE, &transfer);
        const CURLMcode added = curl_multi_add_handle(multi_, e);
        if (added != CURLM_OK) {
            response.error = std::string("curl: ") + curl_multi_strerror(added);
            release(transfer);
            return false;
        }
        return true;
    }

    void finish(Transfer& transfer, CURLcode result) {
        HttpResponse& response = *transfer.response;
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (result != CURLE_OK && transport_rules::answered_whatever_the_body(status) && !transfer.too_large) {
            // A 429 is the service's rate limit whatever follows its status line (a body that
            // cannot be decoded, a connection dropped): the client's breaker must see it.
            response.received = true;
            response.status = 429;
            response.body.clear();
        } else if (result == CURLE_OK) {
            response.received = true;
            curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.status);
            char* url = nullptr;
            curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
            if (url != nullptr) response.final_url = url;
        } else {
            response.received = false;
            response.failure = transfer.too_large ? NetworkFailure::too_large : kind_of(result);
            // An answer that began (its status line came) and then did not finish in time is a
            // slow answer, not a network that swallows what it is sent: the client then goes on.
            if (response.failure == NetworkFailure::timed_out) response.failure = transport_rules::after_deadline(status != 0);
            response.error = transfer.too_large ? transport_rules::too_large_text(options_.max_body_bytes) + " (" +
                                                      describe(result, transfer.error_buffer) + ")"
                                                : describe(result, transfer.error_buffer);
            // OpenSSL's verdicts 9 and 10: the certificate is not yet valid, or has expired, by
            // this computer's clock.
            long verdict = 0;
            if (result == CURLE_PEER_FAILED_VERIFICATION &&
                curl_easy_getinfo(transfer.easy, CURLINFO_SSL_VERIFYRESULT, &verdict) == CURLE_OK &&
                (verdict == 9 || verdict == 10)) {
                response.failure = NetworkFailure::certificate_date;
            } else if (result == CURLE_PEER_FAILED_VERIFICATION) {
                char* url = nullptr;
                curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &url);
                const std::string issuer = url ? issuer_of(url, options_) : std::string();
                // First, so that a description cut short still names it.
                if (!issuer.empty()) response.error = "the certificate was issued by " + issuer + "; " + response.error;
            }
            response.headers.clear();
            response.body.clear();
        }
        curl_multi_remove_handle(multi_, transfer.easy);
        release(transfer);
    }

    static void release(Transfer& transfer) {
        curl_easy_cleanup(transfer.easy);
        curl_slist_free_all(transfer.headers);
        transfer.easy = nullptr;
        transfer.headers = nullptr;
    }

    CurlOptions options_;
    CURLM* multi_;
    CURLSH* share_;
};

}  // namespace

std::unique_ptr<HttpTransport> make_curl_transport(CurlOptions options) {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK) {
        throw MarketError(market_texts::described(market_texts::Failure::unreachable, "curl: cannot be initialised"),
                          FailureKind::no_connection);
    }
    return std::make_unique<CurlTransport>(options);
}

}  // namespace tarnivex
