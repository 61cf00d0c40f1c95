/*
 * Reads the command line as flag and value pairs into an Options that starts from its defaults. It
 * gives nullopt for an unknown flag, a value it rejects, or a flag left without a value.
 */
#include "options.hpp"

#include "modes.hpp"

namespace standin {

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Every flag takes a value, so a flag at the end of argv fails the whole parse.
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        // stoi and stoll throw on text with no leading number, and the throw is caught below;
        // trailing text after the digits is accepted, so "80x" reads as 80. A negative burst limit
        // or an unlisted mode falls through to the final else and fails the parse.
        try {
            if (flag == "--port") o.port = std::stoi(value);
            else if (flag == "--data") o.data = value;
            else if (flag == "--latency-ms") o.latency_ms = std::stoi(value);
            else if (flag == "--crumb") o.crumb = value;
            else if (flag == "--now") o.now = std::stoll(value);
            else if (flag == "--cert") o.cert = value;
            else if (flag == "--key") o.key = value;
            else if (flag == "--browser-only" && (value == "on" || value == "off")) o.browser_only = value == "on";
            else if (flag == "--burst-limit" && std::stoi(value) >= 0) o.burst_limit = std::stoi(value);
            else if (flag == "--second-host" && (value == "up" || value == "down")) o.second_host = value;
            else if (flag == "--mode" && valid_mode(value)) o.mode = value;
            else if (flag == "--fail") {
                // --fail may be repeated and each fault is appended; every other flag keeps its
                // last value.
                auto fault = parse_fault(value);
                if (!fault) return std::nullopt;
                o.faults.push_back(*fault);
            } else return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    // --cert and --key must be given together or not at all.
    if (o.cert.empty() != o.key.empty()) return std::nullopt;
    return o;
}

}  // namespace standin
