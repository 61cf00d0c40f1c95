// bench/refresh: wall time and requests of an update-all (with the start-up rate) against the
// stand-in with 150 ms added to every answer, for this client's first run, for its repeat run
// on what the first kept (sectors, the session), and for the plain pattern.
// Prints figures; passes or fails nothing.
#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <cstdio>
#include <string>

#include <sys/resource.h>

#include "bench_workbook.hpp"
#include "clock/clock.hpp"
#include "launcher/rate.hpp"
#include "market/browser_identity.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/kept_answers.hpp"
#include "market/yahoo_client.hpp"
#include "plain_market.hpp"
#include "standin_process.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "updaters/zenkousin14.hpp"

namespace {

using namespace tarnivex;

// The benchmark measures the quotes; the daily snapshot is not its subject.
class NoSnapshot : public SnapshotGate {
public:
    Recording run(const RefreshVerdict&) override { return Recording{}; }
};

// A box is kept, not shown: the benchmark has no one to show it to.
class SilentUi : public UserInterface {
public:
    void run_selection_dialog(DialogActions&) override {}
    std::unique_ptr<UpdatingWindow> show_updating_window() override { return std::make_unique<UpdatingWindow>(); }
    std::string shown;

protected:
    struct Owner : BoxOwner {
        explicit Owner(std::string& into) : into_(into) {}
        void show_box(BoxKind, const std::string&, const std::string& text) override { into_ = text; }
        std::string& into_;
    };
    std::unique_ptr<BoxOwner> make_box_owner() override { return std::make_unique<Owner>(shown); }
};

// The real instant, so the rate looks for the day before today as it does in a run.
class WallClock : public Clock {
public:
    DateTime local_now() override { return from_unix_seconds(unix_seconds_now(), kJapanOffsetSeconds); }
    std::int64_t unix_seconds_now() override {
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    }
};

// Counts the round trips on the critical path: a batch of n requests handed over together takes
// ceil(n / kMaxRequestsInFlight) of them, the transport keeping that many in flight.
class CountingTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    explicit CountingTransport(std::unique_ptr<HttpTransport> inner) : inner_(std::move(inner)) {}
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen& stop_when) override {
        rounds += (requests.size() + kMaxRequestsInFlight - 1) / kMaxRequestsInFlight;
        return inner_->get_all(requests, stop_when);
    }
    void clear_cookies() override { inner_->clear_cookies(); }
    std::chrono::milliseconds request_deadline() const override { return inner_->request_deadline(); }
    std::size_t rounds = 0;

private:
    std::unique_ptr<HttpTransport> inner_;
};

struct Figures {
    double seconds = 0;
    std::size_t requests = 0;
    int priced = 0;
    std::string by_route;
};

Figures update_all(MarketData& market, const bench::BenchSymbols& symbols, testing::StandIn& standin,
                   const std::function<std::size_t()>& sent) {
    standin.control("reset");
    MemoryHost host;
    auto workbook = bench::bench_workbook(symbols);
    host.set_active(workbook);
    NoSnapshot gate;
    sheet_uri10 sell({host, market});
    sheet_kai11 buy({host, market});
    sheet_soneki16 profit_loss({host, market, gate});
    sheet_hoyuukabu16 holdings({host, market, gate});
    zenkousin14 all({host, sell, buy, profit_loss, holdings});
    WallClock clock;
    SilentUi ui;

    const auto start = std::chrono::steady_clock::now();
    const Price price = previous_close_rate(market, clock, ui);
    all.run(price);
    const auto end = std::chrono::steady_clock::now();

    Figures f;
    f.seconds = std::chrono::duration<double>(end - start).count();
    f.requests = sent();
    f.priced = bench::priced_rows(*workbook, static_cast<int>(symbols.held.size()));
    std::map<std::string, int> routes;
    for (const std::string& target : standin.requests()) {
        const std::string route = target == "/" ? "cookie"
                                  : target.rfind("/v1/", 0) == 0 ? "crumb"
                                  : target.rfind("/v7/", 0) == 0 ? "quote"
                                  : target.rfind("/v10/", 0) == 0 ? "summary"
                                  : "chart";
        ++routes[route];
    }
    for (const auto& [route, n] : routes) f.by_route += (f.by_route.empty() ? "" : ", ") + route + " " + std::to_string(n);
    if (!price) std::printf("  (rate not obtained: %s)\n", ui.shown.c_str());
    return f;
}

// The process's peak resident size so far, in MB (the stand-in is a process of its own).
double peak_resident_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux counts KiB
}

void print(const char* label, const Figures& f, std::size_t rounds, int latency_ms) {
    std::printf("%s wall %.2f s (%.1f x %d ms), %zu round trips, %zu requests (%s), %d rows priced, peak resident %.1f MB\n",
                label, f.seconds, f.seconds * 1000.0 / latency_ms, latency_ms, rounds, f.requests, f.by_route.c_str(),
                f.priced, peak_resident_mb());
}

}  // namespace

int main(int argc, char** argv) {
    int latency_ms = 150;
    int rows = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--latency-ms") latency_ms = std::stoi(argv[i + 1]);
        if (option == "--rows") rows = std::max(5, std::stoi(argv[i + 1]) / 5 * 5);
    }
    const bench::BenchSymbols symbols = bench::bench_symbols(rows);
    // The stand-in refuses what the service refuses: only a current browser is answered.
    testing::StandIn standin(bench::bench_market(symbols),
                             {"--latency-ms", std::to_string(latency_ms), "--browser-only", "on"});
    const YahooEndpoints endpoints = YahooEndpoints::from_base(standin.base());

    std::printf("workbook: 4 sheets x %d rows; holdings and profit-and-loss share %d symbols (%d ETFs);\n"
                "          each watch list %d, %d of them held; %d ms added to every answer\n",
                rows, rows, rows / 5, rows, rows / 5, latency_ms);
    // The first run keeps what it learnt, as the program does in the user's cache folder; the
    // repeat run is a new process's client (its own transport, an empty cookie jar) on it.
    MemoryKeptAnswers kept;
    CountingTransport client_transport(make_curl_transport());
    YahooClient client(client_transport, endpoints);
    client.keep_in(kept);
    const Figures ours = update_all(client, symbols, standin, [&] { return client.requests_sent(); });
    client.keep_answers();
    print("client:", ours, client_transport.rounds, latency_ms);

    CountingTransport repeat_transport(make_curl_transport());
    YahooClient repeat_client(repeat_transport, endpoints);
    repeat_client.keep_in(kept);
    const Figures repeat = update_all(repeat_client, symbols, standin, [&] { return repeat_client.requests_sent(); });
    repeat_client.keep_answers();
    print("repeat:", repeat, repeat_transport.rounds, latency_ms);

    CountingTransport plain_transport(make_curl_transport());
    bench::PlainMarket plain(plain_transport, endpoints);
    const Figures theirs = update_all(plain, symbols, standin, [&] { return plain.requests_sent(); });
    print("plain: ", theirs, plain_transport.rounds, latency_ms);
    std::printf("ratio:  %.1fx faster, %.1fx fewer requests\n", theirs.seconds / ours.seconds,
                static_cast<double>(theirs.requests) / static_cast<double>(ours.requests));
    std::printf("repeat ratio: %.1fx faster, %.1fx fewer requests than the plain pattern\n", theirs.seconds / repeat.seconds,
                static_cast<double>(theirs.requests) / static_cast<double>(repeat.requests));
    return 0;
}
