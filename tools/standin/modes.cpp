#include "modes.hpp"

#include "answers.hpp"
#include "fault_answers.hpp"

namespace standin {

namespace {

constexpr std::int64_t kChrome133 = 1738627200;  // Chrome 133 reached stable on 2025-02-04
constexpr int kAnsweredReleasesBack = 6;          // about six months of four-week releases

int chrome_major(const std::string& agent) {
    const std::size_t at = agent.find("Chrome/");
    if (at == std::string::npos) return -1;
    int major = 0;
    for (std::size_t i = at + 7; i < agent.size() && agent[i] >= '0' && agent[i] <= '9' && major < 100000; ++i) {
        major = major * 10 + (agent[i] - '0');
    }
    return major;
}

void answer(httplib::Response& res, int status, const std::string& body, const char* type) {
    res.status = status;
    res.set_content(body, type);
}

const char* const kDeadRoute = R"({"finance":{"result":null,"error":{"code":"Not Found","description":"HTTP 404 Not Found"}}})";

}  // namespace

int newest_chrome_at(std::int64_t now) {
    return now <= kChrome133 ? 133 : 133 + static_cast<int>((now - kChrome133) / 86'400 / 28);
}

bool valid_mode(const std::string& mode) {
    for (const char* m : {"a", "b", "c", "d", "d401", "e", "f", "g", "h", "i"}) {
        if (mode == m) return true;
    }
    return false;
}

bool mode_accepts_agent(const std::string& mode, const std::string& agent) { return mode == "b" && agent == "Mozilla/5.0"; }

bool mode_answer(const std::string& mode, const std::string& route, const httplib::Request& req, std::int64_t now,
                 httplib::Response& res) {
    const bool data = route == "quote" || route == "summary" || route == "chart";
    const std::string agent = req.get_header_value("User-Agent");
    if (mode == "a" && chrome_major(agent) < newest_chrome_at(now) - kAnsweredReleasesBack) {
        answer(res, 429, "Too Many Requests", "text/plain");
        return true;
    }
    if (mode == "b" && route == "crumb" && chrome_major(agent) >= 0) {
        answer(res, 429, "Too Many Requests", "text/plain");
        return true;
    }
    if ((mode == "d" || mode == "e") && route == "quote") {
        answer(res, 404, kDeadRoute, "application/json");
        return true;
    }
    if ((mode == "d401" && route == "quote") || (mode == "i" && data)) {
        answer(res, 401, kUnauthorized, "application/json");
        return true;
    }
    if (mode == "e" && route == "summary") {
        answer(res, 404, kDeadRoute, "application/json");
        return true;
    }
    if (mode == "f" && data) {
        answer(res, 429, "Edge: Too Many Requests", "text/html");
        return true;
    }
    if (mode == "g" && route == "chart" && req.has_param("range") && req.get_param_value("range") == "7d") {
        answer(res, 400,
               R"({"chart":{"result":null,"error":{"code":"Bad Request","description":"Invalid input - range 7d"}}})",
               "application/json");
        return true;
    }
    return false;
}

std::string mode_batch(const std::string& mode, std::string body) {
    if (mode != "h") return body;
    const std::size_t at = body.find("\"symbol\":");
    if (at != std::string::npos) body.insert(at, "\"sharesOutstanding\":1e400,");
    return body;
}

}  // namespace standin
