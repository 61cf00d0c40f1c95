// The closing boxes print the run's verdicts: "終了しました" alone after complete refreshes;
// otherwise the sheets kept and the one reason, the tickers kept and left blank (ten, then the
// count), whether each day's history was recorded and until when a retry still records it, the
// unknown tickers named; an エラー box first for a sheet that got not one quote.
#include <gtest/gtest.h>

#include <functional>

#include "launcher/closing_box.hpp"
#include "launcher/messages.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;

namespace {

RowVerdict row(const std::string& ticker, RowResult result, Trouble trouble = Trouble::server_error) {
    RowVerdict r;
    r.ticker = ticker;
    r.held = true;
    r.result = result;
    r.trouble = trouble;
    return r;
}

RefreshVerdict verdict(const std::string& sheet, std::vector<RowVerdict> rows, bool rate_came = true) {
    return RefreshVerdict{sheet, DateTime{2026, 7, 15, 7, 10, 0}, rate_came, std::move(rows)};
}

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

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    out.push_back(text.substr(at));
    return out;
}

struct Case {
    const char* name;
    std::function<void(RefreshReport&)> fill;
    std::vector<std::string> lines;        // the 確認 box's, in order
    std::optional<std::string> error;      // the エラー box's
};

}  // namespace

TEST(ClosingBox, PrintsTheVerdictOnceInJapanese) {
    const std::string holdings = names::kHoldingsSheet, profit = names::kProfitLossSheet;
    const std::string assets = names::kAssetHistorySheet, stocks = names::kStockHistorySheet;
    const Case cases[] = {
        {"complete and recorded",
         [&](RefreshReport& r) {
             r.note(verdict(profit, {row("AAPL", RowResult::priced)}), recording(stocks, Recording::Status::recorded));
             r.note(verdict(holdings, {row("AAPL", RowResult::priced)}), recording(assets, Recording::Status::recorded));
         },
         {"終了しました"},
         std::nullopt},
        {"a quote refused as too many requests on two sheets",
         [&](RefreshReport& r) {
             r.note(verdict(profit, {row("AAPL", RowResult::priced), row("KO", RowResult::kept, Trouble::too_many_requests)}),
                    recording(stocks, Recording::Status::held_back, Blocker::rows_missing));
             r.note(verdict(holdings, {row("AAPL", RowResult::priced), row("KO", RowResult::kept, Trouble::too_many_requests)}),
                    recording(assets, Recording::Status::held_back, Blocker::rows_missing));
         },
         {"終了しました",
          "Yahoo Finance から問い合わせが多すぎると断られたため、次のシートでは前の株価をそのまま残しています: 「損益管理」「保有株管理」",
          "前の株価のままの銘柄: KO",
          "個別株推移: 株価がそろわなかったため、7/14 の行は記録していません。22:30 までにもう一度実行すると記録されます",
          "資産推移: 株価がそろわなかったため、7/14 の行は記録していません。22:30 までにもう一度実行すると記録されます",
          "30 分から 1 時間ほど待ってから、もう一度実行してください。"},
         std::nullopt},
        {"twelve tickers kept: ten named, then the count",
         [&](RefreshReport& r) {
             std::vector<RowVerdict> rows{row("AAPL", RowResult::priced)};
             for (int i = 0; i < 12; ++i) rows.push_back(row("T" + std::to_string(10 + i), RowResult::kept, Trouble::no_connection));
             r.note(verdict(holdings, rows), recording(assets, Recording::Status::window_over, Blocker::rows_missing));
         },
         {"終了しました",
          "Yahoo Finance と通信できなかったため、次のシートでは前の株価をそのまま残しています: 「保有株管理」",
          "前の株価のままの銘柄: T10、T11、T12、T13、T14、T15、T16、T17、T18、T19（ほか 2 銘柄）",
          "資産推移: 株価がそろわなかったため、7/14 の行は記録していません。今日の記録時間は過ぎました",
          "インターネット接続を確かめてから、もう一度実行してください。"},
         std::nullopt},
        // Exactly ten fit: no count of others follows.
        {"ten tickers kept: all named, no count",
         [&](RefreshReport& r) {
             std::vector<RowVerdict> rows{row("AAPL", RowResult::priced)};
             for (int i = 0; i < 10; ++i) rows.push_back(row("T" + std::to_string(10 + i), RowResult::kept, Trouble::no_connection));
             r.note(verdict(holdings, rows), recording(assets, Recording::Status::window_over, Blocker::rows_missing));
         },
         {"終了しました",
          "Yahoo Finance と通信できなかったため、次のシートでは前の株価をそのまま残しています: 「保有株管理」",
          "前の株価のままの銘柄: T10、T11、T12、T13、T14、T15、T16、T17、T18、T19",
          "資産推移: 株価がそろわなかったため、7/14 の行は記録していません。今日の記録時間は過ぎました",
          "インターネット接続を確かめてから、もう一度実行してください。"},
         std::nullopt},
        // Running again cannot give a refresh that stopped before its quotes a reading, nor an
        // empty table a rate: no retry is promised.
        {"held back for a missing reading or an unwritten rate: no retry promised",
         [&](RefreshReport& r) {
             r.note(verdict(profit, {}), recording(stocks, Recording::Status::held_back, Blocker::no_reading));
             r.note(verdict(holdings, {}), recording(assets, Recording::Status::held_back, Blocker::rate_not_written));
         },
         {"終了しました", "個別株推移: 株価を問い合わせる前に止まったため、7/14 の行は記録していません。",
          "資産推移: 表にデータがなく、今回のドル円レートをシートに書き込まなかったため、7/14 の行は記録していません。"},
         std::nullopt},
        // The day is recorded, but the box names the held stock the per-stock rows left out,
        // the fields kept from an earlier run, and (on a machine not on Japan time) that its
        // times are Japan time.
        {"recorded with a held stock left out and a sector kept, on a machine on UTC",
         [&](RefreshReport& r) {
             RefreshVerdict v = verdict(profit, {row("AAPL", RowResult::priced), row("KO", RowResult::priced)});
             v.rows[1].kept_fields = {"sector"};
             v.zone_differs = true;
             Recording rec = recording(stocks, Recording::Status::recorded);
             rec.written = Written{1, {LeftOut{"KO", LeftOut::Reason::not_a_number, "V6"}}};
             r.note(v, rec);
         },
         {"終了しました", "前回の値のままにした項目: KO（セクター）", "個別株推移: 7/14 の行を記録しました",
          "個別株推移に記録しなかった保有銘柄: KO（V6 が数値ではない）", "表示している時刻はすべて日本時間です。"},
         std::nullopt},
        {"a confirmed unknown, recorded without it",
         [&](RefreshReport& r) {
             r.note(verdict(holdings, {row("AAPL", RowResult::priced), row("ZZZZ", RowResult::unknown)}),
                    recording(assets, Recording::Status::recorded));
         },
         {"終了しました", "見つからず空欄にした銘柄: ZZZZ", "資産推移: 7/14 の行を記録しました",
          "ZZZZ は Yahoo Finance に見つかりませんでした。ティッカーを確かめてください。"},
         std::nullopt},
        {"the rate failed on a Saturday",
         [&](RefreshReport& r) {
             r.note(verdict(holdings, {row("AAPL", RowResult::priced)}, false),
                    recording(assets, Recording::Status::held_back, Blocker::rate_failed, true));
         },
         {"終了しました",
          "資産推移: ドル円レートを取得できなかったため、7/14 の行は記録していません。月曜の 22:30 までにもう一度実行すると記録されます"},
         std::nullopt},
        {"prices asked before the US close",
         [&](RefreshReport& r) {
             r.note(verdict(holdings, {row("AAPL", RowResult::priced)}), recording(assets, Recording::Status::before_close));
         },
         {"終了しました",
          "資産推移: 米国市場の取引時間中に問い合わせたため、7/14 の行は記録していません。05:00 を過ぎてから実行すると記録されます"},
         std::nullopt},
        {"a complete refresh after the next open",
         [&](RefreshReport& r) {
             r.note(verdict(holdings, {row("AAPL", RowResult::priced)}), recording(assets, Recording::Status::window_over));
         },
         {"終了しました", "資産推移: 7/14 の行は記録していません。今日の記録時間は過ぎました"},
         std::nullopt},
        {"an outage of \"not found\" on a watch sheet",
         [&](RefreshReport& r) {
             r.note(verdict(names::kBuyWatchSheet, {row("AAPL", RowResult::kept, Trouble::not_found),
                                                    row("KO", RowResult::kept, Trouble::not_found),
                                                    row("VOO", RowResult::kept, Trouble::not_found)}));
         },
         {"終了しました",
          "Yahoo Finance がほぼすべてのティッカーに「見つからない」と答えた（Yahoo Finance 側の障害とみられます）ため、"
          "次のシートでは前の株価をそのまま残しています: 「買いウォッチ」",
          "前の株価のままの銘柄: AAPL、KO、VOO", "時間をおいてから、もう一度実行してください。"},
         "Yahoo Finance がほぼすべてのティッカーに「見つからない」と答えた（Yahoo Finance 側の障害とみられます）ため、"
         "次のシートの株価を更新できませんでした（表示中の株価はそのまま残しています）: 「買いウォッチ」\n"
         "時間をおいてから、もう一度実行してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefreshReport report;
        c.fill(report);
        const ClosingBoxes boxes = closing_boxes(report);
        EXPECT_EQ(lines_of(boxes.information), c.lines);
        EXPECT_EQ(boxes.error, c.error);
    }
}

TEST(ClosingBox, NoAdviceContradictsItsReason) {
    const std::pair<Trouble, bool> cases[] = {{Trouble::too_many_requests, false}, {Trouble::server_error, false},
                                              {Trouble::unreadable, false}, {Trouble::not_found, false},
                                              {Trouble::no_connection, true}};
    for (const auto& [trouble, connection] : cases) {
        RefreshReport report;
        report.note(verdict(names::kHoldingsSheet, {row("AAPL", RowResult::kept, trouble)}),
                    recording(names::kAssetHistorySheet, Recording::Status::held_back, Blocker::outage));
        const ClosingBoxes boxes = closing_boxes(report);
        ASSERT_TRUE(boxes.error.has_value());
        for (const std::string& text : {*boxes.error, boxes.information}) {
            EXPECT_EQ(text.find("インターネット接続") != std::string::npos, connection) << text;
        }
        EXPECT_EQ(boxes.information.rfind("終了しました\n", 0), 0u) << "the first line stays";
    }
}
