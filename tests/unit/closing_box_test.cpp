// The boxes of a run, through the launcher: the rate box, the dialog's エラー box, the closing
// エラー box and the 確認 box, each as its full text, in order. A reason and its advice are said
// once in the whole run, a ticker once, under what its row became, a sheet only where something
// happened on it; each advice is the one of its kind; every line ends as a sentence ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "common/error.hpp"
#include "fake_market.hpp"
#include "fake_ui.hpp"
#include "history/messages.hpp"
#include "launcher/closing_box.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/launcher.hpp"
#include "launcher/messages.hpp"
#include "workbook/memory/memory_host.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Short names for the sheets the cases build verdicts and recordings for; the expected texts write
// the same sheets out in Japanese.
const std::string kSell = names::kSellWatchSheet, kBuy = names::kBuyWatchSheet, kProfit = names::kProfitLossSheet,
                  kHoldings = names::kHoldingsSheet, kAssets = names::kAssetHistorySheet,
                  kStocks = names::kStockHistorySheet;

// Every row built here is marked held, and its trouble kind is set whatever its result. priced and
// kept are the two shorthands the cases use most.
RowVerdict row(const std::string& ticker, RowResult result, FailureKind kind = FailureKind::server_error) {
    RowVerdict r;
    r.ticker = ticker;
    r.held = true;
    r.result = result;
    r.trouble = kind;
    return r;
}
RowVerdict priced(const std::string& ticker) { return row(ticker, RowResult::priced); }
RowVerdict kept(const std::string& ticker, FailureKind kind) { return row(ticker, RowResult::kept, kind); }

// Every verdict carries the same refresh time, 2026-07-15 07:10, which is also the fixed clock's
// time in run_boxes. Passing rate_came as false marks a refresh whose rate did not arrive, as the
// 429 case does for every sheet.
RefreshVerdict verdict(const std::string& sheet, std::vector<RowVerdict> rows, bool rate_came = true) {
    return RefreshVerdict{sheet, DateTime{2026, 7, 15, 7, 10, 0}, rate_came, std::move(rows)};
}

// Every recording is for the day 7/14, with a window from 05:00 until 22:30, so the expected texts
// say "7/14" and "22:30 まで". Setting monday sets until_monday, which the Saturday case expects to
// turn the deadline into "月曜の 22:30".
Recording recording(const std::string& history, Recording::Status status, Blocker blocker = Blocker::none,
                    bool monday = false) {
    Recording r;
    r.history_sheet = history;
    r.status = status;
    r.blocker = blocker;
    r.day = DateTime::date(2026, 7, 14);
    r.from = "05:00";
    r.until = "22:30";
    r.until_monday = monday;
    return r;
}

// A refresh as the run's judgment leaves it: notes its verdict and what the gate did, or fails.
struct Step {
    // A step with no verdict notes nothing and only fails, as the narrow-table case does.
    std::optional<RefreshVerdict> verdict;
    std::optional<Recording> recording;
    std::function<void()> fail;  // raised after the verdict is noted, or instead of it
};

// Stands in for a sheet updater. It touches no cell; instead it replays its steps into the shared
// RefreshReport, so the launcher builds its boxes from verdicts it never computed.
class ScriptedUpdater : public SheetUpdater {
public:
    ScriptedUpdater(RefreshReport& report, std::vector<Step> steps) : report_(report), steps_(std::move(steps)) {}
    // The price is ignored. Steps are noted in order, and a fail that throws ends the loop, so any
    // step after it is never noted.
    void run(Price) override {
        for (const Step& step : steps_) {
            if (step.verdict) report_.note(*step.verdict, step.recording);
            if (step.fail) step.fail();
        }
    }

private:
    // The same report the launcher is given, so it must outlive both updaters built in run_boxes.
    RefreshReport& report_;
    std::vector<Step> steps_;
};

// The rate's history fails with the kind the client reports.
class RateFailing : public FakeMarket {
public:
    // Left empty, the history request passes through to FakeMarket and the rate is found.
    std::optional<FailureKind> kind;
    std::vector<DailyBar> daily_history(const Symbol& symbol, std::string_view period, std::string_view interval) override {
        // The detail "Yahoo Finance: HTTP 429" is what the 429 case expects after "詳細: " in the
        // rate box.
        if (kind) throw MarketError(with_detail("…", "Yahoo Finance: HTTP 429"), *kind);
        return FakeMarket::daily_history(symbol, period, interval);
    }
};

// One whole launcher run and the complete, ordered list of boxes it must show.
struct RunCase {
    const char* name;
    std::optional<FailureKind> rate_failure;
    std::string my_name;          // "" for the dialog, answered with Return (update-all)
    // The sheet made active before the run; a name not among the five standard sheets is added to
    // the book.
    std::string active = kHoldings;
    std::vector<Step> steps;      // what the chosen refresh does
    std::vector<ShownBox> boxes;  // every box of the run, in order
};

// Builds a fresh in-memory book and market for each case, so no case sees another's state.
// USDJPY=X gets a single bar of 153.456 on 7/14 unless rate_failure makes its history throw. The
// run must return 0; if it does not, whatever was written to err is printed with the failure.
std::vector<ShownBox> run_boxes(const RunCase& c) {
    MemoryHost host;
    auto workbook = std::make_shared<MemoryWorkbook>();
    std::vector<std::string> sheets{names::kTradeHistorySheet, kHoldings, kProfit, kBuy, kSell};
    // A name is added only when it is missing, so "保有株管理 (2)" becomes a sixth sheet while
    // kHoldings is not added twice.
    if (std::find(sheets.begin(), sheets.end(), c.active) == sheets.end()) sheets.push_back(c.active);
    for (const std::string& name : sheets) workbook->add_sheet(name);
    host.set_active(workbook);
    workbook->sheet(c.active)->activate();
    RateFailing market;
    market.kind = c.rate_failure;
    market.set_history("USDJPY=X", {{DateTime::date(2026, 7, 14), 153.456}});
    FakeUi ui;
    // With no name, the launcher shows its dialog, and the queued Return answers it with
    // update-all.
    if (c.my_name.empty()) ui.queue(FakeUi::Input::return_key);
    // The clock reads 7/15 07:10 Japan time, after the 05:00 start of the window, so the day being
    // recorded is 7/14.
    FixedClock clock = FixedClock::japan(DateTime{2026, 7, 15, 7, 10, 0});
    RefreshReport report;
    // The first two Updaters slots share the scripted updater and the other three replay nothing,
    // so the steps are noted only when the launcher runs one of the first two slots.
    ScriptedUpdater action(report, c.steps), none(report, {});
    Updaters updaters{action, action, none, none, none};
    // The report is passed by address, so the launcher can build its closing boxes from what the
    // scripted updater noted into it.
    Launcher launcher(host, market, ui, clock, updaters, &report);
    std::ostringstream err;
    EXPECT_EQ(run_reporting_failure(launcher, ui, c.my_name.empty() ? std::nullopt : std::optional(c.my_name), err), 0)
        << err.str();
    // The boxes come back in the order they were shown, which is the order every case lists them
    // in.
    return ui.boxes();
}

// Information boxes carry the 確認 title; error boxes carry the エラー title.
ShownBox info(const std::string& text) { return {BoxKind::information, messages::kConfirmTitle, text}; }
ShownBox error(const std::string& text) { return {BoxKind::error, messages::kErrorTitle, text}; }
// Joins a kind's reason and advice with no separator between them, as the rate box shows them on
// one line.
std::string said(FailureKind kind) { return std::string(failure_text(kind)->reason) + failure_text(kind)->advice; }
// Kept as separate halves for boxes that put a sheet line between the reason and the advice.
std::string reason(FailureKind kind) { return failure_text(kind)->reason; }
std::string advice(FailureKind kind) { return failure_text(kind)->advice; }

// Counts matches that do not overlap, because each search resumes after the end of the previous
// match. For example, "KO、" occurs twice in "KO、KO、".
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

const FailureKind kTooMany = FailureKind::too_many_requests, kNotFound = FailureKind::not_found,
                  kServer = FailureKind::server_error, kOffline = FailureKind::no_connection;

}  // namespace

// Each run is compared box for box with its expected texts. Then the joined text of all its boxes
// must hold each failure reason and each listed ticker at most once, and every line of the closing
// boxes must end as a sentence ends.
TEST(ClosingBox, EachRunsBoxesSayEachThingOnceAndTrueOfTheCells) {
    // Seven runs: a 429 on the rate, a partial not-found outage, a dialog run stopped by a thrown
    // error, a kept row shown blank, two sheets failing for two reasons, a window already over,
    // and a refreshed copy of the holdings sheet.
    const RunCase runs[] = {
        {"the 429 run: the rate box gave the reason, the sheets all kept", kTooMany, "all", kHoldings,
         {{verdict(kSell, {kept("VOO", kTooMany)}, false), std::nullopt, nullptr},
          {verdict(kBuy, {kept("KO", kTooMany)}, false), std::nullopt, nullptr},
          {verdict(kProfit, {kept("AAPL", kTooMany), kept("KO", kTooMany)}, false),
           recording(kStocks, Recording::Status::held_back, Blocker::outage), nullptr},
          {verdict(kHoldings, {kept("AAPL", kTooMany)}, false),
           recording(kAssets, Recording::Status::held_back, Blocker::outage), nullptr}},
         {info("ドル円レートが取得できません！\n" + said(kTooMany) + "\n詳細: Yahoo Finance: HTTP 429"),
          error("「売りウォッチ」「買いウォッチ」「損益管理」「保有株管理」シートの株価は更新していません（表示中の株価をそのまま残しています）。"),
          info("終了しました\n前の株価のまま残した銘柄: VOO、KO、AAPL。\n"
               "「個別株推移」「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。"
               "22:30 までにもう一度実行すると記録されます。")}},
        {"a partial not-found outage: one sheet all kept, some rows of two others", std::nullopt, "all", kHoldings,
         {{verdict(kSell, {kept("XOM", kNotFound), kept("BRK-B", kNotFound), kept("T1", kNotFound)}), std::nullopt, nullptr},
          {verdict(kBuy, {priced("MSFT")}), std::nullopt, nullptr},
          {verdict(kProfit, {priced("MSFT"), kept("XOM", kNotFound)}),
           recording(kStocks, Recording::Status::held_back, Blocker::rows_missing), nullptr},
          {verdict(kHoldings, {priced("MSFT"), kept("XOM", kNotFound), kept("BRK-B", kNotFound)}),
           recording(kAssets, Recording::Status::held_back, Blocker::rows_missing), nullptr}},
         {error(reason(kNotFound) + "\n「売りウォッチ」シートの株価は更新していません（表示中の株価をそのまま残しています）。\n" +
                advice(kNotFound)),
          info("終了しました\n「損益管理」「保有株管理」シートの一部の行は、前の株価のままです。\n"
               "前の株価のまま残した銘柄: XOM、BRK-B、T1。\n"
               "「個別株推移」「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。"
               "22:30 までにもう一度実行すると記録されます。")}},
        {"the dialog's update-all stopped by a narrow profit-and-loss table", std::nullopt, "", kHoldings,
         {{verdict(kSell, {priced("VOO")}), std::nullopt, nullptr},
          {verdict(kBuy, {priced("KO")}), std::nullopt, nullptr},
          {std::nullopt, std::nullopt,
           [] {
               // Thrown in place of the profit-and-loss verdict. The expected boxes show the
               // filled message with its detail in the error box, and both the profit-and-loss and
               // holdings sheets reported as unfinished in the closing box.
               throw ValueError(with_detail(fill(messages::kTableTooNarrow, {names::kProfitLossSheet}),
                                            "the table from B4 ends at column U"));
           }}},
         {error("処理中にエラーが発生しました:\n"
                "「損益管理」シートの表（B4 から）が V 列まで届いていません。シートの列が消えていないか確かめてください。\n"
                "詳細: the table from B4 ends at column U"),
          info("終了しました\n更新が途中で止まったため、「損益管理」「保有株管理」シートの更新は終わっていません。\n"
               "「個別株推移」「資産推移」シートには、この実行では何も記録していません。")}},
        {"a kept row that showed no price", std::nullopt, kHoldings, kHoldings,
         {{verdict(kHoldings, {priced("AAPL"), [] { RowVerdict r = kept("T100", kOffline); r.shown_blank = true; return r; }()}),
           recording(kAssets, Recording::Status::held_back, Blocker::rows_missing), nullptr}},
         {info("終了しました\n" + reason(kOffline) + "\n株価を取得できず、株価の欄が空欄のままの銘柄: T100。\n" + advice(kOffline) +
               "\n「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。22:30 までにもう一度実行すると記録されます。")}},
        {"two sheets failing for two reasons", std::nullopt, "all", kHoldings,
         {{verdict(kSell, {kept("KO", kNotFound), kept("VOO", kNotFound), kept("XOM", kNotFound)}), std::nullopt, nullptr},
          {verdict(kBuy, {kept("KO", kNotFound), kept("VOO", kNotFound), kept("XOM", kNotFound)}), std::nullopt, nullptr},
          {verdict(kProfit, {priced("AAPL")}), recording(kStocks, Recording::Status::recorded), nullptr},
          {verdict(kHoldings, {kept("AAPL", kServer), kept("MSFT", kServer)}),
           recording(kAssets, Recording::Status::held_back, Blocker::outage), nullptr}},
         {error(reason(kNotFound) + "\n「売りウォッチ」「買いウォッチ」シートの株価は更新していません（表示中の株価をそのまま残しています）。\n" +
                advice(kNotFound) + "\n" + reason(kServer) +
                "\n「保有株管理」シートの株価は更新していません（表示中の株価をそのまま残しています）。\n" + advice(kServer)),
          info("終了しました\n前の株価のまま残した銘柄: KO、VOO、XOM、AAPL、MSFT。\n「個別株推移」シートに 7/14 の行を記録しました。\n"
               "「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。22:30 までにもう一度実行すると記録されます。")}},
        {"a day past its time to record", std::nullopt, "all", kHoldings,
         {{verdict(kProfit, {priced("AAPL")}), recording(kStocks, Recording::Status::window_over), nullptr},
          {verdict(kHoldings, {priced("AAPL")}), recording(kAssets, Recording::Status::window_over), nullptr}},
         {info("終了しました\n「個別株推移」「資産推移」シートの 7/14 の行は、記録できる時間（22:30 まで）を過ぎていたため、"
               "記録していません。次の行は、明日の 5:00 を過ぎてから実行すると記録されます。")}},
        {"the refreshed copy of the holdings sheet", std::nullopt, kHoldings, "保有株管理 (2)",
         {{verdict("保有株管理 (2)", {priced("AAPL")}), [] { Recording r; r.status = Recording::Status::other_sheet; return r; }(),
           nullptr}},
         {info("終了しました\n「保有株管理 (2)」シートの株価は更新しましたが、このシートの分は履歴に記録していません。"
               "履歴に記録するときは、「保有株管理」シートか「損益管理」シートを表示してから、もう一度実行してください。")}},
    };
    // SCOPED_TRACE tags every failure inside the loop with the case's name.
    for (const RunCase& c : runs) {
        SCOPED_TRACE(c.name);
        const std::vector<ShownBox> boxes = run_boxes(c);
        EXPECT_EQ(boxes, c.boxes);
        std::string all;
        // The boxes are joined with newlines so the counts below run over the whole run, not one
        // box at a time.
        for (const ShownBox& box : boxes) all += box.text + "\n";
        // No reason said twice, nor a ticker; every line of the closing boxes a sentence.
        for (const messages::FailureText& text : messages::kFailureTexts) {
            // The bound is at most one rather than exactly one, because a run with no failure of a
            // kind never says its reason.
            EXPECT_LE(occurrences(all, text.reason), 1u) << text.reason;
        }
        // Matching "KO、" rather than "KO" counts only entries followed by that separator, not
        // every place the letters occur. "MSFT。" likewise counts only where it ends a list.
        for (const char* ticker : {"VOO、", "KO、", "XOM、", "BRK-B", "T100", "MSFT。"}) {
            EXPECT_LE(occurrences(all, ticker), 1u) << ticker;
        }
        // A rate-failure run's first box is skipped, since its opening line "ドル円レートが取得できません！" ends
        // with ！.
        for (std::size_t b = (c.rate_failure ? 1 : 0); b < boxes.size(); ++b) {
            std::istringstream lines(boxes[b].text);
            for (std::string line; std::getline(lines, line);) {
                // The heading lines and the "詳細: " line, which carries the service's own text, are
                // exempt from the sentence rule.
                if (line == messages::kFinished || line == messages::kErrorDuringWork || line.rfind("詳細: ", 0) == 0) continue;
                // The last three bytes are compared because 。 takes three bytes in UTF-8 source.
                EXPECT_EQ(line.substr(line.size() - 3), "。") << line;
            }
        }
    }
}

// Every kind's own advice, whichever box says it first, and nothing about the network where the
// network did not fail.
TEST(ClosingBox, EachKindGetsItsOwnAdvice) {
    // For each failure kind, the same report is built twice over: holdings entirely kept, and
    // profit-and-loss partly kept. Only the wholly kept holdings sheet is named in the error box,
    // and the kind's advice must appear exactly once across both boxes.
    for (const messages::FailureText& text : messages::kFailureTexts) {
        SCOPED_TRACE(kind_name(text.kind));
        RefreshReport report;
        // AAPL is the only row on holdings, so the whole sheet stays at its old prices.
        report.note(verdict(kHoldings, {kept("AAPL", text.kind)}), recording(kAssets, Recording::Status::held_back, Blocker::outage));
        report.note(verdict(kProfit, {priced("AAPL"), kept("KO", text.kind)}),
                    recording(kStocks, Recording::Status::held_back, Blocker::rows_missing));
        const ClosingBoxes boxes = closing_boxes(report);
        ASSERT_TRUE(boxes.error.has_value());
        EXPECT_EQ(*boxes.error, std::string(text.reason) + "\n「保有株管理」シートの株価は更新していません（表示中の株価をそのまま残しています）。\n" +
                                    text.advice);
        // The error box and the closing box are searched as one text, so a reason or advice
        // repeated across the two would be caught.
        const std::string both = *boxes.error + boxes.information;
        EXPECT_EQ(occurrences(both, text.advice), 1u);
        // Only no_connection and name_not_resolved may mention インターネット, and only clock_wrong may
        // mention 日付と時刻; any other kind's text containing them fails.
        const bool network = text.kind == kOffline || text.kind == FailureKind::name_not_resolved;
        EXPECT_EQ(both.find("インターネット") != std::string::npos, network) << both;
        EXPECT_EQ(both.find("日付と時刻") != std::string::npos, text.kind == FailureKind::clock_wrong) << both;
        // The rate box gave it: the closing boxes say neither again.
        const ClosingBoxes after_rate = closing_boxes(report, EarlierBoxes{text.kind, false, std::nullopt, {}});
        // Neither half may now repeat the reason, nor the advice checked on the next line.
        EXPECT_EQ((*after_rate.error + after_rate.information).find(text.reason), std::string::npos);
        EXPECT_EQ((*after_rate.error + after_rate.information).find(text.advice), std::string::npos);
    }
}

// Reports are filled directly, without the launcher. Each case fixes every line of the closing 確認
// box, and none of them may produce an error box.
TEST(ClosingBox, PrintsEachOtherOutcomeAsOneSentence) {
    struct Case {
        const char* name;
        // Notes verdicts and recordings into a fresh report.
        std::function<void(RefreshReport&)> fill;
        std::vector<std::string> lines;  // the 確認 box's, after "終了しました"
    };
    const Case cases[] = {
        {"complete and recorded",
         [](RefreshReport& r) {
             // Complete refreshes that are all recorded leave nothing to say after kFinished.
             r.note(verdict(kProfit, {priced("AAPL")}), recording(kStocks, Recording::Status::recorded));
             r.note(verdict(kHoldings, {priced("AAPL")}), recording(kAssets, Recording::Status::recorded));
         },
         {}},
        {"twelve tickers kept: ten named, then the count",
         [](RefreshReport& r) {
             std::vector<RowVerdict> rows{priced("AAPL")};
             // Twelve kept tickers, T10 through T21. The box names the first ten and adds "（ほか 2
             // 銘柄）" for the 12 − 10 = 2 left over.
             for (int i = 0; i < 12; ++i) rows.push_back(kept("T" + std::to_string(10 + i), kOffline));
             // window_over combined with rows_missing gives the sentence saying the time ran out
             // while prices were still incomplete.
             r.note(verdict(kHoldings, rows), recording(kAssets, Recording::Status::window_over, Blocker::rows_missing));
         },
         {reason(kOffline), "「保有株管理」シートの一部の行は、前の株価のままです。",
          "前の株価のまま残した銘柄: T10、T11、T12、T13、T14、T15、T16、T17、T18、T19（ほか 2 銘柄）。", advice(kOffline),
          "「資産推移」シートの 7/14 の行は、株価がそろわないまま記録できる時間（22:30 まで）を過ぎたため、記録していません。"
          "次の行は、明日の 5:00 を過ぎてから実行すると記録されます。"}},
        // Exactly ten fit: no count of others follows.
        {"ten tickers kept: all named, no count",
         [](RefreshReport& r) {
             std::vector<RowVerdict> rows{priced("AAPL")};
             // Exactly ten tickers, T10 through T19, so every one is named and nothing is counted.
             for (int i = 0; i < 10; ++i) rows.push_back(kept("T" + std::to_string(10 + i), kOffline));
             r.note(verdict(kHoldings, rows), recording(kAssets, Recording::Status::window_over, Blocker::rows_missing));
         },
         {reason(kOffline), "「保有株管理」シートの一部の行は、前の株価のままです。",
          "前の株価のまま残した銘柄: T10、T11、T12、T13、T14、T15、T16、T17、T18、T19。", advice(kOffline),
          "「資産推移」シートの 7/14 の行は、株価がそろわないまま記録できる時間（22:30 まで）を過ぎたため、記録していません。"
          "次の行は、明日の 5:00 を過ぎてから実行すると記録されます。"}},
        // Running again cannot give an empty table a rate: no retry is promised.
        {"held back for an unwritten rate: no retry promised",
         [](RefreshReport& r) {
             // A verdict with no rows, held back because the rate was not written; no retry time
             // is promised.
             r.note(verdict(kHoldings, {}), recording(kAssets, Recording::Status::held_back, Blocker::rate_not_written));
         },
         {"「資産推移」シートには、表にデータがなく、今回のドル円レートをシートに書き込まなかったため、7/14 の行を記録していません。"}},
        // The day is recorded, but the box names the held stock the per-stock rows left out,
        // the fields kept from an earlier run, and (on a machine not on Japan time) that its
        // times are Japan time.
        {"recorded with a held stock left out and a sector kept, on a machine on UTC",
         [](RefreshReport& r) {
             RefreshVerdict v = verdict(kProfit, {priced("AAPL"), priced("KO")});
             // A sector kept from an earlier run shows as "KO（セクター）" in the kept-fields sentence.
             v.rows[1].kept_fields = {"sector"};
             // zone_differs appends the Japan-time sentence as the last line.
             v.zone_differs = true;
             Recording rec = recording(kStocks, Recording::Status::recorded);
             // One row was written, and KO was left out because cell V6 was not a number; the box
             // names both the ticker and the cell.
             rec.written = Written{1, {LeftOut{"KO", LeftOut::Reason::not_a_number, "V6"}}};
             r.note(v, rec);
         },
         {"一部の値が届かず、その欄を前の値のまま残した銘柄: KO（セクター）。次の更新で取り込みます。",
          "「個別株推移」シートに 7/14 の行を記録しました。",
          "「個別株推移」シートには、次の保有銘柄の行を記録していません: KO（V6 が数値でないため）。",
          std::string(messages::kTimesAreJapanTime)}},
        {"a confirmed unknown on two sheets, named once with what to do",
         [](RefreshReport& r) {
             // The same unknown ticker on two sheets is listed once, together with the advice to
             // check the ticker.
             r.note(verdict(kProfit, {priced("AAPL"), row("ZZZZ", RowResult::unknown)}), recording(kStocks, Recording::Status::recorded));
             r.note(verdict(kHoldings, {priced("AAPL"), row("ZZZZ", RowResult::unknown)}), recording(kAssets, Recording::Status::recorded));
         },
         {"Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: ZZZZ。シートのティッカーを確かめてください。",
          "「個別株推移」「資産推移」シートに 7/14 の行を記録しました。"}},
        {"blank on one sheet, kept on another: listed once, as blank",
         [](RefreshReport& r) {
             // Noted with no recording, so the buy watch sheet adds no history sentence.
             r.note(verdict(kBuy, {priced("AAPL"), kept("XOM", kServer)}));
             // XOM is kept on the buy watch sheet but unknown here. The expected lines list it
             // once, among the blank tickers, and never among the kept ones.
             r.note(verdict(kHoldings, {priced("AAPL"), row("XOM", RowResult::unknown)}), recording(kAssets, Recording::Status::recorded));
         },
         {reason(kServer), "「買いウォッチ」シートの一部の行は、前の株価のままです。", advice(kServer),
          "Yahoo Finance に見つからず、株価の欄を空欄にした銘柄: XOM。シートのティッカーを確かめてください。",
          "「資産推移」シートに 7/14 の行を記録しました。"}},
        {"a record without a price, one lacking its range, one without a dividend",
         [](RefreshReport& r) {
             RowVerdict range = priced("KO");
             // The 52-week range is missing and also kept, so KO is named with both fields.
             range.missing = {quote_keys::kHigh, quote_keys::kLow};
             // Fields missing from the record and kept in their cells are named, unlike VZ's
             // missing dividend below.
             range.kept_fields = range.missing;  // not learned this run: the cells kept
             // Absent from the record because the service says it has none: written blank, not named.
             RowVerdict no_dividend = priced("VZ");
             no_dividend.missing = {quote_keys::kDividendYield};
             // FUND, with no price, gets the no_price kind's own advice.
             r.note(verdict(kHoldings, {row("FUND", RowResult::no_price), range, no_dividend}), recording(kAssets, Recording::Status::held_back, Blocker::rows_missing));
         },
         {"Yahoo Finance が株価を返さず、株価の欄を空欄にした銘柄: FUND。" + advice(FailureKind::no_price),
          "一部の値が届かず、その欄を前の値のまま残した銘柄: KO（52 週高値、52 週安値）。次の更新で取り込みます。",
          "「資産推移」シートには、株価がそろわなかったため、7/14 の行を記録していません。22:30 までにもう一度実行すると記録されます。"}},
        {"the rate failed on a Saturday",
         [](RefreshReport& r) {
             // The rate did not come (false) and monday is set, so the retry deadline reads "月曜の
             // 22:30".
             r.note(verdict(kHoldings, {priced("AAPL")}, false), recording(kAssets, Recording::Status::held_back, Blocker::rate_failed, true));
         },
         {"「資産推移」シートには、ドル円レートを取得できなかったため、7/14 の行を記録していません。月曜の 22:30 までにもう一度実行すると記録されます。"}},
        {"prices asked before the US close",
         [](RefreshReport& r) { r.note(verdict(kHoldings, {priced("AAPL")}), recording(kAssets, Recording::Status::before_close)); },
         {"「資産推移」シートには、米国市場の取引時間中に問い合わせたため、7/14 の行を記録していません。5:00 を過ぎてから実行すると記録されます。"}},
        {"no reading: no day to name",
         [](RefreshReport& r) {
             // With no reading, no day is known, so the sentence names no 7/14.
             r.note(verdict(kHoldings, {}), recording(kAssets, Recording::Status::held_back, Blocker::no_reading));
         },
         {"「資産推移」シートには、株価を問い合わせる前に止まったため、記録していません。"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshReport report;
        c.fill(report);
        // Built with no EarlierBoxes argument, so nothing counts as already said.
        const ClosingBoxes boxes = closing_boxes(report);
        std::string expected = messages::kFinished;
        // Each expected line follows kFinished after a newline.
        for (const std::string& line : c.lines) expected += "\n" + line;
        EXPECT_EQ(boxes.information, expected);
        EXPECT_FALSE(boxes.error.has_value());
    }
}

TEST(ClosingBox, WritesTimesWithoutALeadingZero) {
    // Only a leading zero in the hour is dropped: "05:00" becomes "5:00", and a two-digit hour is
    // unchanged.
    EXPECT_EQ(clock_text("05:00"), "5:00");
    EXPECT_EQ(clock_text("22:30"), "22:30");
    EXPECT_EQ(clock_text("06:00"), "6:00");
}
