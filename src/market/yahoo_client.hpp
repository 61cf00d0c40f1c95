#pragma once
// The market data from the Yahoo Finance service over an HTTP transport. One record per
// symbol per run: the first ask fetches it (with every other symbol announced alongside it),
// every later ask of the run is answered from what was fetched, failures included. Every
// request speaks as the run's browser identity; a 429 stops every request of the run not yet
// started, those handed to the transport together included; a request whose host cannot be
// reached or fails with 5xx is asked once more of the other API host; a quote the batch cannot
// give is asked of the next source in kQuoteSources.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "market/http_transport.hpp"
#include "market/kept_answers.hpp"
#include "market/market_data.hpp"
#include "market/messages.hpp"
#include "market/network_judgment.hpp"
#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

// Where a quote record comes from, in the order they are asked: the batch of up to 50 symbols;
// for a symbol the batch could not give (its route refused, failed or unreadable, the symbol
// left out of the answer, a record without a usable price; but not "too many requests"), its
// summary, which carries every field the updaters write; should that fail too, the chart's
// meta (price, previous close, 52-week range). A symbol is unknown only when the summary
// answers "Quote not found" or the chart "No data found".
enum class QuoteSource { batch, summary, chart_meta };
inline constexpr QuoteSource kQuoteSources[] = {QuoteSource::batch, QuoteSource::summary, QuoteSource::chart_meta};

// The cookie host's own deadline, a quarter of the request's (5 s of the program's 20 s), never
// below kCookieDeadlineAtLeast (a loaded machine answers a loopback page in tenths of a second): a
// name pointed at an address that drops packets costs this, then the next cookie host is asked.
inline constexpr int kCookieDeadlineDivisor = 4;
inline constexpr std::chrono::milliseconds kCookieDeadlineAtLeast{1000};
inline constexpr std::chrono::milliseconds kCookieDeadline{5000};
// The run stops for a dead network only when two hosts have swallowed a request (no answer
// began within the deadline) and nothing of the run has answered for one request's deadline
// (20 s with the program's transport; a transport with shorter deadlines has a shorter quiet).
inline constexpr std::chrono::milliseconds kDeadNetworkQuiet{20'000};
// The answers held at one time: a wave's requests are handed to the transport this many at a
// time (two round trips of four), each read and let go before the next are asked, so a run of
// 240 summaries answered with 4 MiB pages holds a few of them, never all.
inline constexpr std::size_t kAnswersAtOnce = 8;

// At most this many crumb requests in a run, whatever identities and renewals ask.
inline constexpr int kMaxCrumbRequests = 3;
// The pause before the crumb is asked again as the next identity.
inline constexpr std::chrono::milliseconds kIdentityPause{500};
// Cookie values kept for masking: the service sets a handful; a flood of them is not all kept.
inline constexpr std::size_t kMaxSecrets = 32;

// What earlier runs learnt (keep_in): a symbol's sector and kind younger than this are used
// instead of its summary request; older ones are asked again, at most kStaleSectorsPerRun a run
// beyond the symbols the run meets for the first time, so a month's expiry is spread over runs.
inline constexpr std::int64_t kKeptSectorSeconds = 30 * 86'400;
inline constexpr int kStaleSectorsPerRun = 10;
// Older than this, a kept sector is forgotten: the symbol counts as new.
inline constexpr std::int64_t kForgetSectorSeconds = 180 * 86'400;
// A kept session younger than this is used first (its cookie lives a year; a 401 renews it).
inline constexpr std::int64_t kKeptSessionSeconds = 30 * 86'400;

class YahooClient : public MarketData {
public:
    // Seconds since 1970 UTC, for a history asked by its span and for the identity's date;
    // the system clock by default.
    using UnixNow = std::function<std::int64_t()>;
    using Pause = std::function<void(std::chrono::milliseconds)>;
    // The steady clock the quiet of a dead network is measured by.
    using Ticks = std::function<std::chrono::steady_clock::time_point()>;
    // `identities` in the order they are tried at the crumb (identities_for_run); empty: the
    // Chrome of the clock's date, then a bare Mozilla/5.0.
    YahooClient(HttpTransport& transport, YahooEndpoints endpoints, UnixNow now = {},
                std::vector<std::string> identities = {});

    Symbol make_handle(const CellValue& ticker) override;
    // Fetches the records not yet had: batches of at most 50 symbols, all in flight together,
    // then, for a caller that writes the sector, one summary per symbol that is not an ETF.
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override;
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override;
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period,
                                        std::string_view interval) override;

    // The requests the transport has started for this client so far in the run.
    std::size_t requests_sent() const { return requests_sent_; }
    // The User-Agent every request now carries.
    const std::string& identity() const { return identities_[identity_]; }
    void set_pause(Pause pause) { pause_ = std::move(pause); }
    // Reads what earlier runs kept, once, before the first request: their sectors and kinds,
    // and their session when this run speaks as the identity it was obtained under.
    void keep_in(KeptAnswers& store);
    // Replaces what is kept with what this run knows (the sectors it asked, the session it
    // used), when keep_in named a store. Never raises.
    void keep_answers();
    void set_ticks(Ticks ticks) { judgment_.set_ticks(std::move(ticks)); }
    // How long nothing must have answered before two swallowing hosts stop the run (one
    // request's deadline of the transport: kDeadNetworkQuiet with the program's).
    void set_dead_network_quiet(std::chrono::milliseconds quiet) { judgment_.set_quiet(quiet); }
    // Each cookie host's own deadline (a quarter of the transport's: kCookieDeadline with the
    // program's).
    void set_cookie_deadline(std::chrono::milliseconds deadline) { cookie_deadline_ = deadline; }
    // The Japan-time day an earlier run first heard "not found" for the symbol, from the kept
    // answers; absent once this run or a later one has priced it again.
    std::optional<DateTime> unknown_since(const Symbol& symbol) override;
    const NetworkJudgment& judgment() const { return judgment_; }

private:
    struct Entry {
        bool fetched = false;
        std::optional<QuoteRecord> record;
        ClientFailure failure;
        bool unknown = false;  // a source answered "not found" for the symbol
        bool sector_fetched = false;
    };
    struct History {
        std::optional<std::vector<DailyBar>> bars;
        ClientFailure failure;
        bool unknown = false;  // the service answered that it has no such symbol
    };
    // A data request's URL, built anew from the crumb, so it can be repeated after the
    // session has been renewed.
    using UrlFor = std::function<std::string(const std::string& crumb)>;
    // An answer the client can read (its status and body), or why not.
    struct Outcome {
        bool answered = false;
        long status = 0;
        std::string body;
        ClientFailure failure;
    };
    // Each outcome of a fetch, by the index of its URL, handed over as soon as its part of the
    // wave is in: the body is the consumer's to read and let go.
    using Consume = std::function<void(std::size_t index, Outcome& outcome)>;
    // What one source made of a symbol: a record, or a failure that is final (too many
    // requests, not found) or lets the next source be asked.
    struct Fetched {
        std::optional<QuoteRecord> record;
        ClientFailure failure;
        bool final = false;
        bool unknown = false;  // a source answered "not found" for the symbol
        bool batch_failed = false;  // its batch of more than two failed (not: left out of the answer)
    };

    void fetch(const std::vector<UrlFor>& urls, Route route, const Consume& consume);
    std::vector<Outcome> fetch_part(const std::vector<UrlFor>& urls, Route route);
    // The requests together, each whose host failed once more of the other host, the route's
    // failures counted once per request.
    std::vector<HttpResponse> send(const std::vector<std::string>& urls, bool trips = true,
                                   std::optional<Route> route = std::nullopt,
                                   std::chrono::milliseconds deadline = std::chrono::milliseconds{0});
    std::vector<HttpResponse> send_once(const std::vector<std::string>& urls, bool trips, std::optional<Route> route,
                                        std::chrono::milliseconds deadline, bool* held = nullptr);
    Outcome classify(HttpResponse&& response, Route route);
    // The URL on the host to ask first: the other API host when this one was demoted.
    std::string preferred(const std::string& url) const;
    Outcome fetch_history(const std::string& symbol, const std::string& period, const std::string& interval);
    void open_session();
    void take_cookie(bool asked_before = false);
    void take_crumb();
    [[noreturn]] void stop(ClientFailure why);
    void use_identity(std::size_t index);
    // The one mask every text from the service or the transport goes through before it reaches
    // a description: the cookies and the crumb hidden, then cut to a readable length.
    std::string shown(std::string_view text) const;
    ClientFailure network_failure(const HttpResponse& response) const;
    std::string status_text(const std::string& body, long status) const;
    ClientFailure answered_failure(const Outcome& outcome, const std::string& what) const;
    ClientFailure consent_failure(const std::string& url) const;
    ClientFailure not_started_failure(Route route) const;
    void fetch_records(const std::vector<std::string>& symbols);
    std::map<std::string, Fetched> fetch_batches(const std::vector<std::string>& symbols);
    std::map<std::string, Fetched> fetch_each(QuoteSource source, const std::vector<std::string>& symbols);
    void fetch_sectors(const std::vector<std::string>& symbols);
    bool wants_sector(const std::string& symbol) const;
    bool use_kept_session();
    std::vector<std::string> sectors_to_ask(const std::vector<std::string>& symbols);
    void learn_sector(const std::string& symbol, const QuoteRecord& summary);
    void sector_not_had(const std::string& symbol, bool not_found);
    void learn_unknown(const std::string& symbol);
    void learn_priced(const std::string& symbol);

    HttpTransport& transport_;
    YahooEndpoints endpoints_;
    UnixNow now_;
    std::vector<std::string> identities_;
    std::size_t identity_ = 0;
    int crumb_requests_ = 0;
    Pause pause_;
    HttpHeaders headers_;
    std::string crumb_;
    std::vector<std::string> secrets_;  // the crumb and cookie values, kept out of every description
    bool session_open_ = false;
    bool session_renewed_ = false;
    NetworkJudgment judgment_;
    ClientFailure not_started_;  // why a wave's requests were not started, when not a 429
    std::chrono::milliseconds cookie_deadline_ = kCookieDeadline;
    bool asking_fallback_ = false;       // the requests being sent stand in for others
    std::string cookie_host_;            // the cookie URL that gave the session's cookie
    std::map<std::string, Entry> entries_;
    std::map<std::string, History> histories_;
    std::size_t requests_sent_ = 0;
    // What earlier runs kept, updated through this run, and where it goes at the end.
    KeptAnswers* store_ = nullptr;
    Kept kept_;
    Kept kept_at_start_;
    int stale_sectors_asked_ = 0;
    bool kept_session_used_ = false;
    bool session_obtained_ = false;  // a handshake of this run gave a crumb
    std::int64_t session_obtained_at_ = 0;
    std::vector<std::pair<std::string, std::string>> session_cookies_;  // of the cookie answer
};

}  // namespace tarnivex
