// tarnivex-standin: a local stand-in of the Yahoo Finance service for tests, the demo and the
// benchmark. It answers the session and data routes from a data file, checks the cookie and
// crumb as the service does, and can be told to be slow or to fail. Loopback only.
#include <httplib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "answers.hpp"
#include "faults.hpp"
#include "sessions.hpp"

namespace {

using nlohmann::json;

constexpr const char* kUsage =
    "usage: tarnivex-standin [--port N] [--data FILE] [--latency-ms N] [--fail ROUTE:KIND[:NTH[:TIMES]]]...\n"
    "                        [--crumb TEXT] [--now UNIX_SECONDS] [--cert FILE --key FILE]\n";

struct Options {
    int port = 0;
    std::string data = TARNIVEX_STANDIN_SAMPLE;
    int latency_ms = 0;
    std::vector<standin::Fault> faults;
    std::string crumb;
    std::optional<std::int64_t> now;
    std::string cert, key;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        try {
            if (flag == "--port") o.port = std::stoi(value);
            else if (flag == "--data") o.data = value;
            else if (flag == "--latency-ms") o.latency_ms = std::stoi(value);
            else if (flag == "--crumb") o.crumb = value;
            else if (flag == "--now") o.now = std::stoll(value);
            else if (flag == "--cert") o.cert = value;
            else if (flag == "--key") o.key = value;
            else if (flag == "--fail") {
                auto fault = standin::parse_fault(value);
                if (!fault) return std::nullopt;
                o.faults.push_back(*fault);
            } else return std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    if (o.cert.empty() != o.key.empty()) return std::nullopt;
    return o;
}

std::string cookie_value(const httplib::Request& req, const std::string& name) {
    const std::string header = req.get_header_value("Cookie");
    for (std::size_t at = 0; at < header.size();) {
        std::size_t end = header.find(';', at);
        if (end == std::string::npos) end = header.size();
        std::string part = header.substr(at, end - at);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
        if (part.rfind(name + "=", 0) == 0) return part.substr(name.size() + 1);
        at = end + 1;
    }
    return {};
}

const char* kUnauthorized = R"({"finance":{"result":null,"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})";

void answer_fault(const std::string& kind, const httplib::Request& req, httplib::Response& res, standin::Sessions& sessions,
                  const std::string& body) {
    if (kind == "echo") {
        // A careless server that repeats the request, secrets and all, in its error text.
        res.status = 500;
        const json error = {{"code", "Error"},
                            {"description", "cannot serve " + req.target + " for " + req.get_header_value("Cookie")}};
        res.set_content(json{{"finance", {{"result", nullptr}, {"error", error}}}}.dump(), "application/json");
    } else if (kind == "html") {
        res.set_content("<!DOCTYPE html><html><body><h1>Will be right back...</h1></body></html>", "text/html");
    } else if (kind == "cut") {
        res.set_content(body.substr(0, body.size() / 2), "application/json");
    } else if (kind == "empty") {
        res.set_content("", "application/json");
    } else if (kind == "edge429") {
        res.set_content("Edge: Too Many Requests", "text/plain");
    } else if (kind == "truncated") {
        // Announces the whole body, sends half of it and drops the connection.
        const std::string half = body.substr(0, body.size() / 2);
        res.set_content_provider(body.size() + 1, "application/json",
                                 [half](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     if (offset != 0 || half.empty()) return false;
                                     sink.write(half.data(), half.size());
                                     return true;
                                 });
    } else {
        res.status = std::stoi(kind);
        if (res.status == 401) {
            sessions.expire();
            res.set_content(kUnauthorized, "application/json");
        } else if (res.status == 429) {
            res.set_content("Too Many Requests", "text/plain");
        } else {
            res.set_content(R"({"finance":{"result":null,"error":{"code":"Error","description":"Service error )" + kind +
                                R"("}}})",
                            "application/json");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A test or script that is killed outright (a timeout) cannot stop its stand-in; ending
    // with whoever started it keeps no stray server on loopback.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;

    const std::optional<Options> options = parse_options(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream file(options->data);
    json data = json::parse(file, nullptr, false);
    if (!file || data.is_discarded() || !data.contains("symbols")) {
        std::cerr << "tarnivex-standin: cannot read the data file " << options->data << "\n";
        return 2;
    }
    const standin::Answers answers(std::move(data));
    standin::FaultPlan faults;
    for (const auto& fault : options->faults) faults.add(fault);
    standin::Sessions sessions(options->crumb);
    std::atomic<int> latency_ms{options->latency_ms};
    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};
    std::mutex log_mutex;
    std::vector<std::string> log;

    std::unique_ptr<httplib::Server> server;
    if (options->cert.empty()) {
        server = std::make_unique<httplib::Server>();
    } else {
        server = std::make_unique<httplib::SSLServer>(options->cert.c_str(), options->key.c_str());
        if (!server->is_valid()) {
            std::cerr << "tarnivex-standin: cannot use the certificate or key\n";
            return 2;
        }
    }
    // Keep-alive connections each hold a worker; leave room for eight of them and the tests.
    server->new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
    // tens of milliseconds to every answer.
    server->set_tcp_nodelay(true);

    // Every route of the service goes through here: logged, delayed, perhaps failed, and for
    // the data routes the session checked, before `produce` makes the real answer.
    auto route = [&](const std::string& name, bool data_route,
                     std::function<void(const httplib::Request&, httplib::Response&, std::string&)> produce) {
        return [&, name, data_route, produce](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(log_mutex);
                log.push_back(req.target);
            }
            const int now_in_flight = ++in_flight;
            for (int seen = max_in_flight; now_in_flight > seen && !max_in_flight.compare_exchange_weak(seen, now_in_flight);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms.load()));
            --in_flight;
            if (req.get_header_value("User-Agent").empty()) {
                // As the service does with a request that names no client.
                res.status = 429;
                res.set_content("Too Many Requests", "text/plain");
                return;
            }
            std::string body;
            const std::optional<std::string> fault = faults.next(name);
            if (data_route && !fault && !sessions.valid(cookie_value(req, "A3"), req.get_param_value("crumb"))) {
                res.status = 401;
                res.set_content(kUnauthorized, "application/json");
                return;
            }
            produce(req, res, body);
            if (fault) {
                res = httplib::Response();
                answer_fault(*fault, req, res, sessions, body);
            }
        };
    };

    server->Get("/", route("cookie", false, [&](const auto&, auto& res, std::string&) {
                    const std::string cookie = sessions.open();
                    res.status = 404;
                    res.set_header("Set-Cookie", "A3=" + cookie + "; Max-Age=31557600; Path=/; HttpOnly");
                    res.set_header("Set-Cookie", "A1=" + cookie + "; Max-Age=31557600; Path=/; HttpOnly");
                    res.set_content("<html><body>Not Found</body></html>", "text/html");
                }));
    server->Get("/v1/test/getcrumb", route("crumb", false, [&](const auto& req, auto& res, std::string& body) {
                    const auto crumb = sessions.crumb_for(cookie_value(req, "A3"));
                    if (!crumb) {
                        res.status = 401;
                        res.set_content(kUnauthorized, "application/json");
                        return;
                    }
                    body = *crumb;
                    res.set_content(*crumb, "text/plain");
                }));
    server->Get("/v7/finance/quote", route("quote", true, [&](const auto& req, auto& res, std::string& body) {
                    std::vector<std::string> symbols;
                    std::stringstream in(req.get_param_value("symbols"));
                    for (std::string s; std::getline(in, s, ',');) symbols.push_back(s);
                    if (symbols.size() > 50) {
                        res.status = 400;
                        res.set_content(R"({"finance":{"result":null,"error":{"code":"Bad Request","description":"more than 50 symbols"}}})",
                                        "application/json");
                        return;
                    }
                    body = answers.quote(symbols);
                    res.set_content(body, "application/json");
                }));
    auto now = [&] {
        return options->now ? *options->now
                            : std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
    };
    server->Get(R"(/v10/finance/quoteSummary/([^/]+))",
                route("summary", true, [&](const auto& req, auto& res, std::string& body) {
                    const std::string symbol = req.matches[1];
                    const auto found = answers.summary(symbol);
                    if (!found) res.status = 404;
                    body = found ? *found : standin::Answers::summary_not_found(symbol);
                    res.set_content(body, "application/json");
                }));
    server->Get(R"(/v8/finance/chart/([^/]+))", route("chart", true, [&](const auto& req, auto& res, std::string& body) {
                    const auto found = answers.chart(req.matches[1], now());
                    if (!found) res.status = 404;
                    body = found ? *found : standin::Answers::chart_not_found();
                    res.set_content(body, "application/json");
                }));

    // The control routes, for tests and scripts on the same machine.
    server->Get("/__control/fail", [&](const auto& req, auto& res) {
        const auto fault = standin::parse_fault(req.get_param_value("fault"));
        if (!fault) {
            res.status = 400;
            return;
        }
        faults.add(*fault);
        res.set_content("ok", "text/plain");
    });
    server->Get("/__control/latency", [&](const auto& req, auto& res) {
        latency_ms = std::stoi(req.get_param_value("ms"));
        res.set_content("ok", "text/plain");
    });
    server->Get("/__control/redirect", [&](const auto& req, auto& res) {
        res.set_redirect(req.get_param_value("to"));
    });
    server->Get("/__control/expire", [&](const auto&, auto& res) {
        sessions.expire();
        res.set_content("ok", "text/plain");
    });
    server->Get("/__control/reset", [&](const auto&, auto& res) {
        faults.clear();
        max_in_flight = 0;
        std::lock_guard lock(log_mutex);
        log.clear();
        res.set_content("ok", "text/plain");
    });
    server->Get("/__control/log", [&](const auto&, auto& res) {
        std::lock_guard lock(log_mutex);
        res.set_content(json{{"count", log.size()}, {"requests", log}, {"max_in_flight", max_in_flight.load()}}.dump(),
                        "application/json");
    });
    server->Get("/__control/session", [&](const auto&, auto& res) {
        res.set_content(sessions.last().dump(), "application/json");
    });

    const int port = options->port == 0 ? server->bind_to_any_port("127.0.0.1")
                                        : (server->bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port < 0) {
        std::cerr << "tarnivex-standin: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }
    std::printf("listening 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    return server->listen_after_bind() ? 0 : 1;
}
