// The transport contract against libcurl.
#include "transport_contract.hpp"

#include "market/curl/curl_transport.hpp"

namespace tarnivex::contract {

std::unique_ptr<HttpTransport> make_contract_transport(long deadline_ms) {
    CurlOptions options;
    options.request_timeout_ms = deadline_ms;
    return make_curl_transport(options);
}

}  // namespace tarnivex::contract
