// Asking the market for every handle at once, before the row loop, changes nothing in the
// outcome: the same cells, the same macros, the same failure at the same host call as a
// market that is asked one row at a time.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "instrumented_host.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "updaters/zenkousin14.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Fetches every announced record (or its failure) when told, then answers only from
// what it fetched, as a client that asks the service once for the whole list does.
class BatchingMarket : public MarketData {
public:
    // Wraps another MarketData and forwards handle making and history to it unchanged; only
    // quoting is batched.
    explicit BatchingMarket(MarketData& service) : service_(service) {}
    Symbol make_handle(const CellValue& ticker) override { return service_.make_handle(ticker); }
    // Asks the wrapped service for every announced symbol right away. It stores either the record
    // or, on a MarketError, its description, keyed by symbol text and fields. A second announce of
    // the same key overwrites the first.
    void announce(const std::vector<Symbol>& symbols, QuoteFields fields) override {
        for (const Symbol& s : symbols) {
            try {
                fetched_[{s.text, fields}] = service_.quote(s, fields);
            } catch (const MarketError& e) {
                fetched_[{s.text, fields}] = e.description();
            }
        }
    }
    // Answers only from what announce stored. A symbol never announced with these fields is logged
    // to unannounced and throws. A stored failure is thrown again as a MarketError carrying the
    // same description.
    QuoteRecord quote(const Symbol& symbol, QuoteFields fields) override {
        auto it = fetched_.find({symbol.text, fields});
        if (it == fetched_.end()) {
            unannounced.push_back(symbol.text);
            throw MarketError("not announced: " + symbol.text);
        }
        if (auto* failure = std::get_if<std::string>(&it->second)) throw MarketError(*failure);
        return std::get<QuoteRecord>(it->second);
    }
    std::vector<DailyBar> daily_history(const Symbol& s, std::string_view p, std::string_view i) override {
        return service_.daily_history(s, p, i);
    }
    // run_all expects this list to be empty after every run.
    std::vector<std::string> unannounced;

private:
    MarketData& service_;
    // The key includes the fields as well as the symbol, so a record fetched for one field set
    // never answers a quote that asks for another.
    std::map<std::pair<std::string, QuoteFields>, std::variant<QuoteRecord, std::string>> fetched_;
};

// The holdings and profit-and-loss sheets get the five tickers in column 2 of rows 5 to 9, with
// quantity 10 in column 6, except MSFT (i == 2), which gets 0. The watch sheets get the tickers in
// reverse order in column 1. with_bad_ticker puts a date in B8, where DOWN sits on the
// profit-and-loss sheet.
void fill(VelmoraBook& book, bool with_bad_ticker) {
    const char* tickers[] = {"AAPL", "ZZZZ", "MSFT", "DOWN", "KO"};
    for (const char* sheet : {names::kHoldingsSheet, names::kProfitLossSheet}) {
        for (int i = 0; i < 5; ++i) {
            book.sheet(sheet)->put(CellRef{5 + i, 2}, tickers[i]);
            book.sheet(sheet)->put(CellRef{5 + i, 6}, i == 2 ? 0 : 10);
        }
    }
    for (const char* sheet : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
        for (int i = 0; i < 5; ++i) book.sheet(sheet)->put(CellRef{5 + i, 1}, tickers[4 - i]);
    }
    if (with_bad_ticker) book.sheet(names::kProfitLossSheet)->put("B8", DateTime::date(2026, 1, 5));
}

// AAPL has every field, MSFT and KO only some, DOWN fails with HTTP 500, and ZZZZ is never added.
FakeMarket service() {
    FakeMarket m;
    m.add_quote("AAPL", record({{"regularMarketPrice", 195.5}, {"dividendYield", 0.005}, {"quoteType", "EQUITY"},
                                {"sector", "Technology"}, {"fiftyTwoWeekLow", 164.0}, {"fiftyTwoWeekHigh", 237.0}}));
    m.add_quote("MSFT", record({{"regularMarketPrice", 410.0}, {"quoteType", "EQUITY"}}));
    m.add_quote("KO", record({{"regularMarketPrice", 62.0}, {"fiftyTwoWeekHigh", 73.0}}));
    m.fail_quote("DOWN", "HTTP 500 from the service");
    return m;
}

struct Outcome {
    std::vector<std::string> host_calls;
    std::vector<std::string> macros;
    std::map<std::string, std::vector<std::string>> sheets;
    std::string failure;
    std::vector<std::string> gate;
};

// Runs the whole update at rate 151.23 through the instrumented host, either on the fake market
// directly or through BatchingMarket. A thrown Error is kept as its description. It captures the
// host calls, the macros run, the sheets that reached the gate, and the first 40 columns of each
// sheet's used rows as text.
Outcome run_all(bool together, bool with_bad_ticker) {
    VelmoraBook book;
    fill(book, with_bad_ticker);
    FakeMarket fake = service();
    BatchingMarket batching(fake);
    // The static_cast gives both branches of the conditional one type, so either market binds to
    // the same reference.
    MarketData& market = together ? static_cast<MarketData&>(batching) : fake;
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    RecordingGate gate;
    sheet_hoyuukabu16 holdings({host, market, gate});
    sheet_soneki16 profit_loss({host, market, gate});
    sheet_kai11 buy({host, market});
    sheet_uri10 sell({host, market});
    zenkousin14 all({host, sell, buy, profit_loss, holdings});
    Outcome out;
    try {
        all.run(151.23);
    } catch (const Error& e) {
        out.failure = e.description();
    }
    // In per-row mode the batching market is never used, so this check only has force in the
    // together run.
    EXPECT_TRUE(batching.unannounced.empty()) << "every quote asked for was announced first";
    out.host_calls = log->calls;
    out.macros = book.workbook->macro_names_run();
    out.gate = gate.sheets;
    for (const auto& name : velmora_sheet_names()) {
        auto sheet = book.sheet(name);
        for (int r = 1; r <= sheet->used_rows(); ++r) {
            for (int c = 1; c <= 40; ++c) out.sheets[name].push_back(sheet->get(r, c).describe());
        }
    }
    return out;
}

}  // namespace

TEST(FetchTogether, GivesTheOutcomeOfAskingOneRowAtATime) {
    for (bool bad_ticker : {false, true}) {
        SCOPED_TRACE(bad_ticker ? "a ticker that cannot be a symbol" : "some symbols failing");
        const Outcome per_row = run_all(false, bad_ticker);
        const Outcome together = run_all(true, bad_ticker);
        EXPECT_EQ(together.host_calls, per_row.host_calls);
        EXPECT_EQ(together.macros, per_row.macros);
        EXPECT_EQ(together.sheets, per_row.sheets);
        EXPECT_EQ(together.failure, per_row.failure);
        EXPECT_EQ(together.gate, per_row.gate);
        // Only the bad-ticker run ends in a failure; DOWN's HTTP 500 alone does not stop the
        // update.
        EXPECT_EQ(per_row.failure.empty(), !bad_ticker);
    }
}

TEST(FetchTogether, AnnouncesEveryHandleInRowOrderBeforeTheFirstQuote) {
    VelmoraBook book;
    fill(book, false);
    FakeMarket market = service();
    RecordingGate gate;
    sheet_hoyuukabu16 holdings({book.host, market, gate});
    sheet_soneki16 profit_loss({book.host, market, gate});
    sheet_kai11 buy({book.host, market});
    sheet_uri10 sell({book.host, market});
    zenkousin14 all({book.host, sell, buy, profit_loss, holdings});
    all.run(151.23);

    // Keeps only the lines of the market's log that begin with "announce".
    std::vector<std::string> announces;
    for (const auto& line : market.log()) {
        if (line.rfind("announce", 0) == 0) announces.push_back(line);
    }
    // Sell watch, buy watch, profit and loss (with sectors, no MSFT: zero quantity), holdings.
    EXPECT_EQ(announces, (std::vector<std::string>{"announce KO,DOWN,MSFT,ZZZZ,AAPL", "announce KO,DOWN,MSFT,ZZZZ,AAPL",
                                                   "announce+sector AAPL,ZZZZ,DOWN,KO", "announce AAPL,ZZZZ,DOWN,KO"}));
    // Each announce comes before the quotes of its sheet.
    std::string last_announce;
    // A non-announce line's symbol follows its first space; it must appear in the most recent
    // announce, the one for the sheet being quoted.
    for (const auto& line : market.log()) {
        if (line.rfind("announce", 0) == 0) {
            last_announce = line;
        } else {
            const std::string symbol = line.substr(line.find(' ') + 1);
            EXPECT_NE(last_announce.find(symbol), std::string::npos) << line << " after " << last_announce;
        }
    }
}
