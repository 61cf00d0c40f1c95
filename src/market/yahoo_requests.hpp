#pragma once
// What the client's request and session files share.
#include <string>

namespace tarnivex {

// The description after a 429: the same for every request of the run that follows it.
std::string too_many_requests_text();
// The host of an http(s) URL ("fc.yahoo.com"), empty for anything else.
std::string host_of(const std::string& url);
// Whether a request ended on the service's consent pages.
bool is_consent_host(const std::string& url);

}  // namespace tarnivex
