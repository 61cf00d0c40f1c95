// tarnivex-standin: a local stand-in of the Yahoo Finance service for tests, the demo and the
// benchmark. It answers the session and data routes from a data file, checks the cookie and
// crumb as the service does, and can be told to be slow or to fail. Loopback only.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "agents.hpp"
#include "answers.hpp"
#include "fault_answers.hpp"
#include "faults.hpp"
#include "modes.hpp"
#include "options.hpp"
#include "request_log.hpp"
#include "sessions.hpp"

namespace {

using nlohmann::json;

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

// A loopback port bound and never listened on: a connection to it is refused at once, and
// nothing else can take the port while the stand-in runs.
int refusing_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return -1;
    }
    return ntohs(address.sin_port);  // the descriptor stays open for the process's life
}

}  // namespace

int main(int argc, char** argv) {
    // A test or script that is killed outright (a timeout) cannot stop its stand-in; ending
    // with whoever started it keeps no stray server on loopback.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 0;

    const std::optional<standin::Options> options = standin::parse_options(argc, argv);
    if (!options) {
        std::cerr << standin::kUsage;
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
    std::atomic<bool> browser_only{options->browser_only};
    standin::RequestLog log;
    auto now = [&] {
        return options->now ? *options->now
                            : std::chrono::duration_cast<std::chrono::seconds>(
                                  std::chrono::system_clock::now().time_since_epoch()).count();
    };

    // Every route of the service goes through here: logged, delayed, perhaps failed, and for
    // the data routes the session checked, before `produce` makes the real answer.
    std::atomic<bool> stopping{false};
    auto route = [&](const std::string& name, bool data_route,
                     std::function<void(const httplib::Request&, httplib::Response&, std::string&)> produce,
                     bool first_host) {
        return [&, name, data_route, produce, first_host](const httplib::Request& req, httplib::Response& res) {
            json headers = json::object();
            for (const auto& [header, value] : req.headers) {
                json& joined = headers[header];
                joined = joined.is_string() ? json(joined.get<std::string>() + ", " + value) : json(value);
            }
            const std::size_t entry = log.arrived(req.target, req.local_port, std::move(headers));
            const int now_in_flight = ++log.in_flight;
            for (int seen = log.max_in_flight;
                 now_in_flight > seen && !log.max_in_flight.compare_exchange_weak(seen, now_in_flight);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(latency_ms.load()));
            // Answered or swallowed, the request is no longer one the service is answering: a
            // request held unanswered long after its client gave up is no part of a burst.
            --log.in_flight;
            if (standin::mode_hangs(options->mode, name, first_host)) {
                // A host that swallows what it is sent: nothing of an answer goes out until the
                // client has long given up (a minute), or the stand-in ends.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!stopping && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
            }
            const std::string agent = req.get_header_value("User-Agent");
            std::string body;
            std::optional<std::string> fault;
            const bool burst = options->burst_limit > 0 && now_in_flight > options->burst_limit;
            const bool refused = burst || agent.empty() ||
                                 (browser_only && !standin::is_current_desktop_browser(agent) &&
                                  !standin::mode_accepts_agent(options->mode, agent));
            if (!refused) fault = faults.next(name);
            if (fault && *fault == "hang") {
                // Swallowed: held as a hanging host holds it, then let go unanswered.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!stopping && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                fault = "503";
            }
            if (fault && !standin::prepare_fault(*fault, req)) fault.reset();
            if (refused) {
                // As the service does with a burst, and with a request that names no client or
                // not a browser.
                res.status = 429;
                res.set_content("Too Many Requests", "text/plain");
            } else if (!fault && standin::mode_answer(options->mode, name, req, now(), res)) {
                // The service as it changed: see modes.hpp.
            } else if (data_route && !fault && !sessions.valid(cookie_value(req, "A3"), req.get_param_value("crumb"))) {
                res.status = 401;
                res.set_content(standin::kUnauthorized, "application/json");
            } else {
                produce(req, res, body);
                if (fault) {
                    res = httplib::Response();
                    standin::answer_fault(*fault, req, res, sessions, body);
                }
            }
            log.answered(entry, res.status == -1 ? 200 : res.status);
        };
    };

    // The routes of one API host; a second host serves the same service (sessions, faults, log).
    auto install = [&](httplib::Server& server, bool first_host) {
        // Keep-alive connections each hold a worker; leave room for four of them, the requests a
        // hanging host holds, and the tests.
        server.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Headers and body go out in separate writes: without this, Nagle and delayed ACKs add
        // tens of milliseconds to every answer.
        server.set_tcp_nodelay(true);
        const auto cookie_page = [&](const auto& req, auto& res, std::string&) {
                       // As the service: a client that comes with its A3 cookie keeps it (even one
                       // the service has forgotten); only one without gets a new one.
                       if (cookie_value(req, "A3").empty()) {
                           const std::string cookie = sessions.open();
                           res.set_header("Set-Cookie", "A3=" + cookie + "; Max-Age=31557600; Path=/; HttpOnly");
                           res.set_header("Set-Cookie", "A1=" + cookie + "; Max-Age=31557600; Path=/; HttpOnly");
                       }
                       if (options->mode == "c") {
                           // The home page, as https://finance.yahoo.com/ answers: large, with 200.
                           res.status = 200;
                           res.set_content("<!DOCTYPE html><html><body>" + std::string(1 << 20, ' ') + "</body></html>",
                                           "text/html");
                       } else {
                           res.status = 404;
                           res.set_content("<html><body>Not Found</body></html>", "text/html");
                       }
                   };
        server.Get("/", route("cookie", false, cookie_page, first_host));
        // The next cookie host (finance.yahoo.com's part), answering as "/" does.
        server.Get("/home", route("home", false, cookie_page, first_host));
        server.Get("/v1/test/getcrumb", route("crumb", false, [&](const auto& req, auto& res, std::string& body) {
                       const auto crumb = sessions.crumb_for(cookie_value(req, "A3"));
                       if (!crumb) {
                           res.status = 401;
                           res.set_content(standin::kUnauthorized, "application/json");
                           return;
                       }
                       body = *crumb;
                       res.set_content(*crumb, "text/plain");
                   }, first_host));
        server.Get("/v7/finance/quote", route("quote", true, [&](const auto& req, auto& res, std::string& body) {
                       std::vector<std::string> symbols;
                       std::stringstream in(req.get_param_value("symbols"));
                       for (std::string s; std::getline(in, s, ',');) symbols.push_back(s);
                       if (symbols.size() > 50) {
                           res.status = 400;
                           res.set_content(R"({"finance":{"result":null,"error":{"code":"Bad Request","description":"more than 50 symbols"}}})",
                                           "application/json");
                           return;
                       }
                       body = standin::mode_batch(options->mode,
                                                  answers.quote(standin::mode_batch_symbols(options->mode, symbols)));
                       res.set_content(body, "application/json");
                   }, first_host));
        server.Get(R"(/v10/finance/quoteSummary/([^/]+))",
                   route("summary", true, [&](const auto& req, auto& res, std::string& body) {
                       const std::string symbol = req.matches[1];
                       const auto found = answers.summary(symbol, req.get_param_value("modules"));
                       if (!found) res.status = 404;
                       body = found ? *found : standin::Answers::summary_not_found(symbol);
                       res.set_content(body, "application/json");
                   }, first_host));
        server.Get(R"(/v8/finance/chart/([^/]+))", route("chart", true, [&](const auto& req, auto& res, std::string& body) {
                       // By range, or by period1 (and period2, default now) in epoch seconds.
                       std::optional<std::pair<std::int64_t, std::int64_t>> span;
                       if (!req.has_param("range") && req.has_param("period1")) {
                           try {
                               span.emplace(std::stoll(req.get_param_value("period1")),
                                            req.has_param("period2") ? std::stoll(req.get_param_value("period2")) : now());
                           } catch (const std::exception&) {
                               res.status = 400;
                               res.set_content(R"({"chart":{"result":null,"error":{"code":"Bad Request","description":"Invalid input - period1"}}})",
                                               "application/json");
                               return;
                           }
                       }
                       const auto found = answers.chart(req.matches[1], now(), span);
                       if (!found) res.status = 404;
                       body = found ? standin::mode_chart(options->mode, *found) : standin::Answers::chart_not_found();
                       res.set_content(body, "application/json");
                   }, first_host));

        // The control routes, for tests and scripts on the same machine.
        server.Get("/__control/fail", [&](const auto& req, auto& res) {
            const auto fault = standin::parse_fault(req.get_param_value("fault"));
            if (!fault) {
                res.status = 400;
                return;
            }
            faults.add(*fault);
            res.set_content("ok", "text/plain");
        });
        server.Get("/__control/latency", [&](const auto& req, auto& res) {
            latency_ms = std::stoi(req.get_param_value("ms"));
            res.set_content("ok", "text/plain");
        });
        server.Get("/__control/browser-only", [&](const auto& req, auto& res) {
            browser_only = req.get_param_value("on") == "1";
            res.set_content("ok", "text/plain");
        });
        server.Get("/__control/redirect", [&](const auto& req, auto& res) { res.set_redirect(req.get_param_value("to")); });
        server.Get("/__control/expire", [&](const auto&, auto& res) {
            sessions.expire();
            res.set_content("ok", "text/plain");
        });
        server.Get("/__control/reset", [&](const auto&, auto& res) {
            faults.clear();
            browser_only = options->browser_only;
            log.clear();
            res.set_content("ok", "text/plain");
        });
        server.Get("/__control/log", [&](const auto&, auto& res) { res.set_content(log.to_json().dump(), "application/json"); });
        server.Get("/__control/session", [&](const auto&, auto& res) {
            res.set_content(sessions.last().dump(), "application/json");
        });
    };

    auto make_server = [&]() -> std::unique_ptr<httplib::Server> {
        if (options->cert.empty()) return std::make_unique<httplib::Server>();
        return std::make_unique<httplib::SSLServer>(options->cert.c_str(), options->key.c_str());
    };
    const std::unique_ptr<httplib::Server> server = make_server();
    if (!server->is_valid()) {
        std::cerr << "tarnivex-standin: cannot use the certificate or key\n";
        return 2;
    }
    install(*server, true);
    const int port = options->port == 0 ? server->bind_to_any_port("127.0.0.1")
                                        : (server->bind_to_port("127.0.0.1", options->port) ? options->port : -1);
    if (port < 0) {
        std::cerr << "tarnivex-standin: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }
    std::printf("listening 127.0.0.1:%d\n", port);

    // The other API host: up, it serves the same service on a port of its own; down, its port
    // is held (bound, never listening) so that every connection to it is refused.
    std::unique_ptr<httplib::Server> second;
    std::thread second_thread;
    if (!options->second_host.empty()) {
        int second_port = -1;
        if (options->second_host == "up") {
            second = make_server();
            install(*second, false);
            second_port = second->bind_to_any_port("127.0.0.1");
            if (second_port > 0) second_thread = std::thread([&] { second->listen_after_bind(); });
        } else {
            second_port = refusing_port();
        }
        if (second_port <= 0) {
            std::cerr << "tarnivex-standin: cannot bind the second host\n";
            return 1;
        }
        std::printf("second 127.0.0.1:%d %s\n", second_port, options->second_host.c_str());
    }
    std::fflush(stdout);
    const bool listened = server->listen_after_bind();
    stopping = true;
    if (second) {
        second->stop();
        second_thread.join();
    }
    return listened ? 0 : 1;
}
