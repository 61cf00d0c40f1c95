#pragma once
// The contract every HTTP transport keeps (market/http_transport.hpp, market/transport_rules.hpp),
// as one suite run against each backend: libcurl on Linux, WinHTTP under Wine. Each backend's
// test program links transport_contract.cpp and defines the one function below.
#include <memory>

#include "market/http_transport.hpp"

namespace tarnivex::contract {

// The backend under test, its whole request deadline `deadline_ms` (the contract scales it down
// from the program's 20 s so the suite runs in seconds).
std::unique_ptr<HttpTransport> make_contract_transport(long deadline_ms);

}  // namespace tarnivex::contract
