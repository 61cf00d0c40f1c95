#pragma once
// The stand-in's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "faults.hpp"

namespace standin {

inline constexpr const char* kUsage =
    "usage: tarnivex-standin [--port N] [--data FILE] [--latency-ms N] [--fail ROUTE:KIND[:NTH[:TIMES]]]...\n"
    "                        [--crumb TEXT] [--now UNIX_SECONDS] [--cert FILE --key FILE]\n"
    "                        [--browser-only on|off] [--second-host up|down] [--burst-limit N]\n"
    "                        [--mode a|a4|b|c|d|d401|e|f|g|h|i|hang1|hang-quote|hang-summary|meta-range|batch-partial|cookie503]\n";

struct Options {
    int port = 0;
    std::string data = TARNIVEX_STANDIN_SAMPLE;
    int latency_ms = 0;
    std::vector<Fault> faults;
    std::string crumb;
    std::optional<std::int64_t> now;
    std::string cert, key;
    bool browser_only = true;  // as the service: only a current desktop browser is answered
    std::string second_host;  // "", "up" or "down"
    // As the service: a request that finds this many others of the five routes already being
    // answered is refused with 429. 0 lifts the limit.
    int burst_limit = 4;
    std::string mode;  // a change of the service it replays (modes.hpp); "" for none
};

// nullopt when the command line does not read so.
std::optional<Options> parse_options(int argc, char** argv);

}  // namespace standin
