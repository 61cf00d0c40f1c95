// The transport contract against WinHTTP (run under Wine by the Windows build's tests).
#include "transport_contract.hpp"

#include "market/winhttp/winhttp_transport.hpp"

namespace tarnivex::contract {

std::unique_ptr<HttpTransport> make_contract_transport(long deadline_ms) {
    winhttp::Timeouts timeouts;
    const int ms = static_cast<int>(deadline_ms);
    timeouts.send_ms = ms;
    timeouts.receive_ms = ms;
    timeouts.total_ms = ms;
    return winhttp::make_winhttp_transport(timeouts);
}

}  // namespace tarnivex::contract
