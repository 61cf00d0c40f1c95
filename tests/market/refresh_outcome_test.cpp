// A refresh through the real client over loopback HTTP, where the service fails part or all
// of the way: the day's history keeps what a complete refresh recorded, a sheet that got no
// quote keeps the prices it showed, and the closing box says what happened.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "clock/clock.hpp"
#include "fake_ui.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/messages.hpp"
#include "launcher/program.hpp"
#include "loopback_support.hpp"
#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "standin_process.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::FakeUi;
using testing::StandIn;
using testing::VelmoraBook;
using testing::kNow;

constexpr int kHeld = 60;  // two quote batches: 50 and 10
constexpr double kPrice = 10.0;
constexpr double kQuantity = 100.0;

std::string ticker(int i) { return "T" + std::to_string(100 + i); }

json market() {
    json symbols = json::object();
    for (int i = 0; i < kHeld; ++i) symbols[ticker(i)] = {{"quoteType", "EQUITY"}, {"regularMarketPrice", kPrice}};
    symbols["USDJPY=X"] = {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.2}, {"closes", {153.9, 154.236, 155.2}}};
    return {{"symbols", symbols}};
}

// The holdings sheet of `rows` holdings; its sort macro sums the rows' values into I2 as the
// workbook's formulas do, blank prices counting nothing.
void hold(VelmoraBook& book, int rows) {
    auto holdings = book.sheet(names::kHoldingsSheet);
    holdings->put("A2", 150.0);
    for (int i = 0; i < rows; ++i) {
        holdings->put(CellRef{5 + i, 2}, ticker(i));
        holdings->put(CellRef{5 + i, 6}, kQuantity);
    }
    for (const char* cell : {"J2", "K2", "L2", "O2", "P2", "Q2", "R2"}) holdings->put(cell, 1.0);
    book.workbook->add_macro(names::kHoldingsSortAfter, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        auto sheet = w.memory_sheet(names::kHoldingsSheet);
        double sum = 0;
        for (int row = 5; !sheet->get(row, 2).is_empty(); ++row) {
            const CellValue price = sheet->get(row, 7);
            if (price.is_number()) sum += price.number() * sheet->get(row, 6).number();
        }
        sheet->put("I2", sum);
    });
}

struct Run {
    // One start of the program at `local` Japan time, as the button would start it.
    static int at(VelmoraBook& book, const std::string& bases, DateTime local, const std::string& my_name, FakeUi& ui) {
        auto transport = make_curl_transport({});
        YahooClient client(*transport, YahooEndpoints::from_base(bases), [] { return testing::kNowUnix; });
        FixedClock clock = FixedClock::japan(local);
        Platform platform{book.host, client, ui, clock};
        std::ostringstream err;
        const int status = run_tarnivex(platform, my_name, err);
        EXPECT_EQ(err.str(), "");
        return status;
    }
};

const DateTime kTuesday = DateTime::date(2026, 7, 14);  // recorded by a Wednesday morning refresh

int blank_prices(VelmoraBook& book) {
    int blanks = 0;
    for (int i = 0; i < kHeld; ++i) blanks += book.sheet(names::kHoldingsSheet)->get(5 + i, 7).is_empty() ? 1 : 0;
    return blanks;
}

TEST(RefreshOutcome, ASecondRefreshMissingABatchLeavesTheDaysAssetRowAsTheCompleteOneRecordedIt) {
    StandIn standin(market(), {"--now", kNow, "--second-host", "up"});
    const std::string bases = standin.base() + "," + standin.second_base();
    VelmoraBook book;
    hold(book, kHeld);
    book.activate(names::kHoldingsSheet);
    auto history = book.sheet(names::kAssetHistorySheet);

    FakeUi first;
    ASSERT_EQ(Run::at(book, bases, DateTime{2026, 7, 15, 7, 10, 0}, names::kHoldingsSheet, first), 0);
    ASSERT_EQ(history->get("D16"), CellValue(kHeld * kPrice * kQuantity)) << "the complete refresh records the day";
    EXPECT_EQ(history->get("C16"), CellValue(kTuesday));
    EXPECT_EQ(first.boxes().back().text, messages::kFinished);

    // The second quote request to arrive fails with 503, and so do its repetition on the
    // other host and the batch asked once more (of each host): one of the two batches (which
    // one arrives second is the network's) is lost. The summary and the chart, the second and
    // third sources of a quote, fail as well, so those prices cannot be had at all.
    standin.control("fail?fault=quote:503:2:4");
    standin.control("fail?fault=summary:503:1:0");
    standin.control("fail?fault=chart:503:1:0");
    FakeUi second;
    ASSERT_EQ(Run::at(book, bases, DateTime{2026, 7, 15, 7, 40, 0}, names::kHoldingsSheet, second), 0);
    EXPECT_EQ(blank_prices(book), 0) << "a row whose quote failed keeps the price it showed";
    EXPECT_EQ(book.sheet(names::kHoldingsSheet)->get("I2"), CellValue(kHeld * kPrice * kQuantity))
        << "the rows kept still count with their earlier prices";

    EXPECT_EQ(history->get("D16"), CellValue(kHeld * kPrice * kQuantity)) << "the day's row as the complete refresh left it";
    EXPECT_TRUE(history->get("C17").is_empty());
    const std::string text = second.boxes().back().text;
    EXPECT_EQ(second.boxes().back().title, messages::kConfirmTitle);
    EXPECT_EQ(text.substr(0, text.find('\n')), messages::kFinished);
    // Which batch was lost is the network's: 10 or 50 tickers kept, ten named, the rest counted.
    const std::string kept_label = "\n前の株価のまま残した銘柄: ";
    const std::size_t at = text.find(kept_label);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string kept = text.substr(at + kept_label.size(), text.find('\n', at + 1) - at - kept_label.size());
    std::size_t named = 1;
    for (std::size_t p = kept.find("、"); p != std::string::npos; p = kept.find("、", p + 1)) ++named;
    EXPECT_EQ(named, 10u) << kept;
    const bool more = kept.find("（ほか 40 銘柄）") != std::string::npos;
    EXPECT_TRUE(more || kept.find("（ほか") == std::string::npos) << kept;
    EXPECT_EQ(kept.find("T1"), 0u) << kept;
    // The reason is said once: the rate's box (its history failed as the quotes did, with the same
    // kind) says it, the closing box does not repeat it.
    std::string all;
    for (const auto& box : second.boxes()) all += box.text + "\n";
    const std::string reason = failure_text(FailureKind::server_error)->reason;
    ASSERT_NE(all.find(reason), std::string::npos) << all;
    EXPECT_EQ(all.find(reason, all.find(reason) + 1), std::string::npos) << all;
    EXPECT_NE(text.find("\n「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。22:30 までにもう一度実行すると記録されます。"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("インターネット接続"), std::string::npos) << "the service answered: no advice about the connection";
}

// Every sheet of an update-all with its tickers, the watch sheets showing a price in C and
// the one before it in D.
void fill_every_sheet(VelmoraBook& book) {
    hold(book, 3);
    auto profit = book.sheet(names::kProfitLossSheet);
    for (int i = 0; i < 3; ++i) {
        profit->put(CellRef{5 + i, 2}, ticker(i));
        profit->put(CellRef{5 + i, 6}, kQuantity);
        profit->put(CellRef{5 + i, 7}, 9.5);
        book.sheet(names::kHoldingsSheet)->put(CellRef{5 + i, 7}, 9.5);
    }
    for (const char* name : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
        auto watch = book.sheet(name);
        for (int i = 0; i < 2; ++i) {
            watch->put(CellRef{5 + i, 1}, ticker(i));
            watch->put(CellRef{5 + i, 3}, 9.5);
            watch->put(CellRef{5 + i, 4}, 9.25);
        }
    }
}

TEST(RefreshOutcome, AnOutageKeepsEverySheetsPricesAndEndsWithABoxNamingTheSheets) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // the stand-in's
        bool dead_host;                 // the client pointed at a port that refuses connections
        FailureKind reason;             // said once, for every sheet
    };
    const Case cases[] = {
        {"every quote refused with 503, by each of its sources",
         {"--fail", "quote:503:1:0", "--fail", "summary:503:1:0", "--fail", "chart:503:1:0"}, false, FailureKind::server_error},
        {"too many requests: the breaker trips on the first", {"--fail", "quote:429:1:0"}, false, FailureKind::too_many_requests},
        {"no connection", {"--second-host", "down"}, true, FailureKind::no_connection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"--now", kNow};
        args.insert(args.end(), c.args.begin(), c.args.end());
        StandIn standin(market(), args);
        VelmoraBook book;
        fill_every_sheet(book);
        FakeUi ui;
        ASSERT_EQ(Run::at(book, c.dead_host ? standin.second_base() : standin.base(), DateTime{2026, 7, 15, 7, 10, 0},
                          "all", ui),
                  0);

        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(book.sheet(names::kHoldingsSheet)->get(5 + i, 7), CellValue(9.5)) << "holdings row " << 5 + i;
            EXPECT_EQ(book.sheet(names::kProfitLossSheet)->get(5 + i, 7), CellValue(9.5)) << "profit row " << 5 + i;
        }
        for (const char* name : {names::kBuyWatchSheet, names::kSellWatchSheet}) {
            EXPECT_EQ(book.sheet(name)->get("C5"), CellValue(9.5)) << name << ": the last price stays";
            EXPECT_EQ(book.sheet(name)->get("D5"), CellValue(9.25)) << name << ": C is not moved into D";
        }
        EXPECT_TRUE(book.sheet(names::kAssetHistorySheet)->get("C16").is_empty()) << "no day recorded";
        EXPECT_TRUE(book.sheet(names::kStockHistorySheet)->get("A2").is_empty()) << "no stock rows recorded";
        const auto macros = book.workbook->macro_names_run();
        EXPECT_EQ(macros.back(), names::kHoldingsSortAfter) << "all four sheets went through their macros";
        EXPECT_EQ(std::count(macros.begin(), macros.end(), std::string(names::kBuyEventsResume)), 1);

        // The エラー box with the reason first, then the 確認 box as after any refresh.
        ASSERT_GE(ui.boxes().size(), 2u);
        const testing::ShownBox& error = ui.boxes()[ui.boxes().size() - 2];
        EXPECT_EQ(error.kind, BoxKind::error);
        const testing::ShownBox& closing = ui.boxes().back();
        EXPECT_EQ(closing.title, messages::kConfirmTitle);
        EXPECT_EQ(closing.text.rfind(std::string(messages::kFinished) + "\n", 0), 0u) << closing.text;
        for (const char* name : {names::kSellWatchSheet, names::kBuyWatchSheet, names::kProfitLossSheet,
                                 names::kHoldingsSheet}) {
            EXPECT_NE(error.text.find(std::string("「") + name + "」"), std::string::npos) << name << error.text;
        }
        // The reason said once in the closing boxes (the rate box may have said it first, and
        // then they do not), the sheets in one line.
        std::string all;
        for (const testing::ShownBox& box : ui.boxes()) all += box.text + "\n";
        const std::string reason = failure_text(c.reason)->reason;
        EXPECT_NE(all.find(reason), std::string::npos) << all;
        const std::string closing_boxes = error.text + "\n" + closing.text;
        EXPECT_EQ(closing_boxes.find(reason), closing_boxes.rfind(reason)) << closing_boxes;
        EXPECT_EQ(closing.text.find(reason), std::string::npos) << closing.text;
        EXPECT_NE(closing.text.find("「個別株推移」「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません"),
                  std::string::npos)
            << closing.text;
    }
}

}  // namespace
}  // namespace tarnivex
