// The real tarnivex against the sample workbook in a real headless office, the market
// stand-in on loopback, the windows on a virtual display answered with keys, the clock
// fixed on Wednesday 2026-12-16 07:10 in Tokyo: winter, inside the window after the US
// close, so Tuesday 2026-12-15 is the day recorded.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <fstream>
#include <nlohmann/json.hpp>

#include "office_session.hpp"
#include "program_driver.hpp"
#include "common/described.hpp"
#include "launcher/messages.hpp"
#include "workbook/messages.hpp"
#include "workbook/calc/calc_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

const char* const kInWindow = "2026-12-16 07:10:00";
const DateTime kRecorded = DateTime::date(2026, 12, 15);
// The month serial the history rows hold, year times 12 plus month: 2026 * 12 + 12 = 24324. The
// per-stock keys end in the same number, as in "AAPL24324".
constexpr double kMonthSerial = 2026 * 12 + 12;
// The sample's A2 before any run. A fetched rate must differ from it, and with the market down A2
// must still hold it.
constexpr double kRateBefore = 154.20;

const nlohmann::json& sample_quotes() {
    // Parsed once and kept for the whole binary; only the "symbols" object, keyed by ticker.
    static const nlohmann::json data = nlohmann::json::parse(std::ifstream(TARNIVEX_STANDIN_SAMPLE))["symbols"];
    return data;
}
// at() throws for a ticker or field the sample lacks, so the test fails instead of reading a
// default.
double price_of(const std::string& ticker) { return sample_quotes().at(ticker).at("regularMarketPrice").get<double>(); }

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both the session and the host connect to the office the fixture started; without that
        // office every test stops here.
        ASSERT_FALSE(test_office_connection().empty()) << "run through ctest: the office fixture is missing";
        dir_ = make_temp_dir("tarnivex-e2e-");
        session_ = std::make_unique<OfficeSession>(test_office_connection());
        host_ = std::make_unique<CalcHost>(test_office_connection());
    }
    void TearDown() override {
        // The session is reset first, so its documents are closed before their files are removed.
        session_.reset();
        remove_tree(dir_);
    }

    // A fresh copy of the sample, loaded hidden, made current, with `sheet` active.
    void open_sample(const std::string& sheet) {
        const std::string copy = dir_ + "/Velmora.ods";
        // A fresh copy each time keeps every run's writes out of the sample. Overwriting lets a
        // test open the sample again inside a loop.
        std::filesystem::copy_file(TARNIVEX_SAMPLE_WORKBOOK, copy, std::filesystem::copy_options::overwrite_existing);
        session_->load(copy);
        workbook()->sheet(sheet)->activate();
    }
    // The host's active workbook is the document the session last made current.
    std::shared_ptr<Workbook> workbook() { return host_->active_workbook(); }
    ValueBlock read(const std::string& sheet, const std::string& range) {
        return workbook()->sheet(sheet)->read_block(RangeRef::parse(range));
    }
    // The single value of a one-cell range.
    CellValue cell(const std::string& sheet, const std::string& a1) { return read(sheet, a1)[0][0]; }

    // The hidden sheet the workbook's macros append to: "name" or "name(argument)".
    std::vector<std::string> macro_log() {
        std::vector<std::string> out;
        // Stops at the first blank name, so at most 59 entries are read. A name in B with
        // "2026-12-15" in C reads as "vq個別株(2026-12-15)".
        for (const auto& row : read("vqログ", "B2:C60")) {
            if (row[0].is_blank()) break;
            out.push_back(row[0].text() + (row[1].is_blank() ? "" : "(" + row[1].text() + ")"));
        }
        return out;
    }

    ProgramRun run(std::optional<std::string> my_name, std::string market_url = "", std::vector<std::string> keys = {"Return"},
                   std::string local_time = kInWindow) {
        if (market_url.empty()) {
            standin_ = std::make_unique<StandIn>(dir_, std::vector<std::string>{"--now", std::to_string(japan_unix_seconds(kInWindow))});
            market_url = standin_->url();
        }
        ProgramOptions options;
        options.my_name = std::move(my_name);
        options.office = test_office_connection();
        options.market_url = market_url;
        options.local_time = std::move(local_time);
        options.dialog_keys = std::move(keys);
        ProgramRun result = run_program(options, dir_);
        standin_.reset();
        return result;
    }

    std::string dir_;
    std::unique_ptr<OfficeSession> session_;
    std::unique_ptr<CalcHost> host_;
    std::unique_ptr<StandIn> standin_;
};

// The nine held tickers in sorted order, the order B5:B13 must show after the holdings sort.
const std::vector<std::string> kHeld = {"AAPL", "BRK-B", "JNJ", "KO", "MSFT", "PG", "VOO", "VYM", "XOM"};
// The entries one holdings refresh adds to the macro log, in order; the profit-and-loss list ends
// with the per-stock macro and its date.
const std::vector<std::string> kHoldingsMacros = {"vq保有株管理フィルタ解除", "vq保有株管理自動計算解除",
                                                  "vq保有株管理ソート2", "vq保有株管理ソート"};
const std::vector<std::string> kProfitLossMacros = {"vq損益管理フィルタ解除", "vq損益管理自動計算解除",
                                                    "vq損益管理ソート2", "vq損益管理ソート", "vq個別株(2026-12-15)"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The title of the last window the run showed: its closing box.
std::string last_title(const ProgramRun& run) { return run.windows.empty() ? "(no window)" : run.windows.back().title; }

// A2 holds the fetched rate, rounded to hundredths.
void expect_rate_written(const CellValue& a2) {
    // ASSERT, because number() below needs a number.
    ASSERT_TRUE(a2.is_number()) << a2;
    EXPECT_NE(a2.number(), kRateBefore);
    // The rate has at most two decimals: 154.37 * 100 is within 1e-6 of 15437.
    EXPECT_NEAR(a2.number() * 100, std::round(a2.number() * 100), 1e-6) << a2;
}

}  // namespace

TEST_F(ProgramTest, HoldingsDirectRefreshesTheRowsAndRecordsTheAssetRow) {
    open_sample("保有株管理");
    const ProgramRun result = run("保有株管理");
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(last_title(result), "確認");
    EXPECT_EQ(macro_log(), kHoldingsMacros);

    expect_rate_written(cell("保有株管理", "A2"));
    // In B5:X14, index 0 is B (ticker), 4 is F (quantity), 5 is G (price), 19 is U (yield) and 22
    // is X (purchase date). Row index 9 is row 14.
    const ValueBlock rows = read("保有株管理", "B5:X14");
    for (std::size_t i = 0; i < kHeld.size(); ++i) {
        SCOPED_TRACE(kHeld[i]);
        EXPECT_EQ(rows[i][0], CellValue(kHeld[i])) << "sorted by ticker after the write-back";
        EXPECT_EQ(rows[i][5], CellValue(price_of(kHeld[i])));
        const auto& quote = sample_quotes().at(kHeld[i]);
        if (quote.contains("dividendYield")) {
            ASSERT_TRUE(rows[i][19].is_number()) << rows[i][19];
            // The sample gives the yield in percent, and the cell holds it as a fraction: 3.2 in
            // the sample becomes 0.032.
            EXPECT_NEAR(rows[i][19].number(), quote.at("dividendYield").get<double>() / 100, 1e-9);
        } else {
            EXPECT_TRUE(rows[i][19].is_empty()) << "no yield in the record (BRK-B pays none): " << rows[i][19];
        }
        EXPECT_TRUE(rows[i][22].is_date()) << "the purchase date is rewritten as a date: " << rows[i][22];
    }
    // T was sold (quantity 0): its ticker, values and quote are cleared, and the sort moved it last.
    EXPECT_TRUE(rows[9][0].is_empty() && rows[9][5].is_empty() && rows[9][19].is_empty() && rows[9][22].is_empty());
    // The cleared row keeps its zero quantity in F.
    EXPECT_EQ(rows[9][4], CellValue(0.0));

    const ValueBlock totals = read("保有株管理", "I2:R2");
    // In C19:O20, C holds the date and D..G the totals of I..L. H holds the rate, I..L the totals
    // of O..R, and M..O the year, month and month serial. Row 20 must stay empty.
    const ValueBlock history = read("資産推移", "C19:O20");
    EXPECT_EQ(history[0][0], CellValue(kRecorded));
    EXPECT_EQ(history[0][5], cell("保有株管理", "A2")) << "H holds the rate";
    EXPECT_EQ((ValueRow{history[0][1], history[0][2], history[0][3], history[0][4]}),
              (ValueRow{totals[0][0], totals[0][1], totals[0][2], totals[0][3]}));
    EXPECT_EQ((ValueRow{history[0][6], history[0][7], history[0][8], history[0][9]}),
              (ValueRow{totals[0][6], totals[0][7], totals[0][8], totals[0][9]}));
    EXPECT_EQ((ValueRow{history[0][10], history[0][11], history[0][12]}),
              (ValueRow{CellValue(2026.0), CellValue(12.0), CellValue(kMonthSerial)}));
    EXPECT_TRUE(history[1][0].is_empty());
    EXPECT_EQ(cell("資産推移", "C6"), CellValue(kRecorded));
}

TEST_F(ProgramTest, ASecondRunInTheSameWindowOverwritesTheAssetRow) {
    open_sample("保有株管理");
    const ProgramRun first = run("保有株管理");
    ASSERT_EQ(first.exit_status, 0) << first.output;
    const CellValue first_value = cell("資産推移", "D19");
    // A changed quantity changes the totals, so the second run's row can be told from the first's.
    workbook()->sheet("保有株管理")->write_cell(CellRef::parse("F5"), CellValue(40.0));  // AAPL bought again

    const ProgramRun second = run("保有株管理");
    EXPECT_EQ(second.exit_status, 0) << second.output;
    EXPECT_EQ(cell("資産推移", "C19"), CellValue(kRecorded));
    EXPECT_EQ(cell("資産推移", "D19"), cell("保有株管理", "I2")) << "the row holds the second run's figures";
    EXPECT_NE(cell("資産推移", "D19"), first_value);
    EXPECT_TRUE(cell("資産推移", "C20").is_empty()) << "the day is recorded once";
    // Each run adds the holdings macros to the log once more.
    EXPECT_EQ(macro_log(), concat({kHoldingsMacros, kHoldingsMacros}));
}

// A second click on the menu while a refresh is under way: the second run is refused before it
// touches the workbook, with the fatal report, and the first ends as it would alone. Every
// answer of the market is held 2 s, so the first is mid-refresh when the second starts.
TEST_F(ProgramTest, ASecondRunWhileOneRefreshesIsRefusedAndTheFirstEndsAsAlone) {
    open_sample("保有株管理");
    // Every answer is held 2 s and the second program starts 2 s after the first, so the first is
    // still waiting on the market.
    StandIn slow(dir_, {"--now", std::to_string(japan_unix_seconds(kInWindow)), "--latency-ms", "2000"});
    ProgramOptions options;
    options.my_name = "保有株管理";
    options.office = test_office_connection();
    options.market_url = slow.url();
    options.local_time = kInWindow;
    // Both runs use the same options. The first logs to tarnivex-first.log, the second to
    // tarnivex.log.
    const auto [first, second] = run_second_program_during_first(options, options, std::chrono::milliseconds(2000), dir_);

    EXPECT_EQ(second.exit_status, 0) << "a refusal told, not a failure:\n" << second.output;
    EXPECT_EQ(second.titles(), std::vector<std::string>{"確認"}) << "an information box, not the fatal report";
    ASSERT_EQ(second.boxes().size(), 1u) << second.output;
    EXPECT_EQ(second.boxes()[0].text, messages::kAlreadyRunning) << second.output;
    EXPECT_EQ(first.exit_status, 0) << first.output;
    EXPECT_EQ(last_title(first), "確認");
    EXPECT_EQ(macro_log(), kHoldingsMacros) << "the workbook's macros ran for the first run only";
    EXPECT_EQ(cell("資産推移", "C19"), CellValue(kRecorded));
    EXPECT_TRUE(cell("資産推移", "C20").is_empty()) << "one asset row";

    // Once the first has ended, a run goes ahead again.
    const ProgramRun third = run("保有株管理");
    EXPECT_EQ(third.exit_status, 0) << third.output;
    EXPECT_EQ(last_title(third), "確認");
}

TEST_F(ProgramTest, ProfitLossDirectRefreshesPricesAndSectorsAndRecordsEachHeldStock) {
    open_sample("損益管理");
    const ProgramRun result = run("損益管理");
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(macro_log(), kProfitLossMacros);
    expect_rate_written(cell("損益管理", "A2"));

    // In B5:AI15, index 4 is F (quantity), 5 is G (price) and 33 is AI (sector).
    const ValueBlock rows = read("損益管理", "B5:AI15");
    std::map<std::string, ValueRow> by_ticker;
    // Rows are keyed by their ticker text; blank rows all share the empty key, which is never
    // looked up.
    for (const auto& row : rows) by_ticker[row[0].text()] = row;
    EXPECT_EQ(by_ticker.at("AAPL")[5], CellValue(price_of("AAPL")));
    EXPECT_EQ(by_ticker.at("AAPL")[33], CellValue("Technology"));
    EXPECT_EQ(by_ticker.at("VOO")[33], CellValue("ETF")) << "a fund is ETF whatever its sector";
    EXPECT_EQ(by_ticker.at("HDV")[5], CellValue(price_of("HDV"))) << "an empty quantity is still priced";
    EXPECT_TRUE(by_ticker.at("T")[5].is_empty() && by_ticker.at("T")[33].is_empty()) << "quantity 0: G and AI blank";

    // One row per held stock, after the three already there; HDV (no quantity) and T (0) are not held.
    const ValueBlock history = read("個別株推移", "A5:M14");
    const CellValue rate = cell("損益管理", "A2");
    for (std::size_t i = 0; i < kHeld.size(); ++i) {
        SCOPED_TRACE(kHeld[i]);
        EXPECT_EQ(history[i][0], CellValue(kRecorded));
        EXPECT_EQ(history[i][1], CellValue(kHeld[i]));
        EXPECT_EQ(history[i][2], by_ticker.at(kHeld[i])[4]);
        EXPECT_EQ(history[i][3], CellValue(price_of(kHeld[i])));
        EXPECT_EQ(history[i][6], rate);
        EXPECT_EQ((ValueRow{history[i][9], history[i][10], history[i][11], history[i][12]}),
                  (ValueRow{CellValue(2026.0), CellValue(kMonthSerial), CellValue(kHeld[i] + "24324"),
                            CellValue(kHeld[i] + "2026")}));
    }
    EXPECT_TRUE(history[9][0].is_empty());
    EXPECT_EQ(cell("個別株推移", "P1"), CellValue("2026-12-15")) << "vq個別株 received the date";
}

TEST_F(ProgramTest, WatchSheetsDirectWriteThePriceTheOldPriceAndTheRange) {
    open_sample("買いウォッチ");
    const ValueBlock buy_before = read("買いウォッチ", "A5:F7");
    const ProgramRun buy = run("買いウォッチ");
    ASSERT_EQ(buy.exit_status, 0) << buy.output;
    // A direct refresh is refused unless its own sheet is active (see the trade-history test), so
    // the sell sheet is activated before its run.
    workbook()->sheet("売りウォッチ")->activate();
    const ValueBlock sell_before = read("売りウォッチ", "A5:F8");
    const ProgramRun result = run("売りウォッチ");
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(macro_log(), (std::vector<std::string>{"vq買いイベント停止", "vq買いイベント再開", "vq売りイベント停止",
                                                      "vq売りイベント再開"}));

    for (const auto& [sheet, before] : {std::pair{"買いウォッチ", buy_before}, std::pair{"売りウォッチ", sell_before}}) {
        SCOPED_TRACE(sheet);
        expect_rate_written(cell(sheet, "A2"));
        // As many rows as were read before: three for the buy sheet (A5:F7), four for the sell
        // sheet (A5:F8).
        const ValueBlock after = read(sheet, "A5:F" + std::to_string(4 + before.size()));
        for (std::size_t i = 0; i < before.size(); ++i) {
            const auto& quote = sample_quotes().at(before[i][0].text());
            EXPECT_EQ(after[i][2], CellValue(quote.at("regularMarketPrice").get<double>()));
            // Index 2 is C (the price) and 3 is D, which must now hold the C value read before the
            // run.
            EXPECT_EQ(after[i][3], before[i][2]) << "D holds what C showed before";
            EXPECT_EQ(after[i][4], CellValue(quote.at("fiftyTwoWeekLow").get<double>()));
            EXPECT_EQ(after[i][5], CellValue(quote.at("fiftyTwoWeekHigh").get<double>()));
        }
    }
    EXPECT_EQ(read("vqログ", "F2:F3"), (ValueBlock{{CellValue("有効")}, {CellValue("有効")}})) << "events back on";
    EXPECT_TRUE(cell("資産推移", "C19").is_empty() && cell("個別株推移", "A5").is_empty()) << "no snapshot";
}

// The parameter is the MY_NAME each run gets.
class UpdateAllTest : public ProgramTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(UpdateAllTest, RefreshesEverySheetInOrderAndRecordsBothSnapshots) {
    open_sample("取引履歴");
    const ProgramRun result = run(std::string(GetParam()));
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(last_title(result), "確認");
    std::cout << "update-all of the sample: " << result.seconds_to_last_window()
              << " s from the program's start to its closing box (clock faked)" << std::endl;
    // Sell watch, then buy watch, then profit and loss, then holdings; the holdings sheet is also
    // the one left active.
    EXPECT_EQ(macro_log(), concat({{"vq売りイベント停止", "vq売りイベント再開", "vq買いイベント停止", "vq買いイベント再開"},
                                   kProfitLossMacros, kHoldingsMacros}));
    EXPECT_EQ(cell("売りウォッチ", "C5"), CellValue(price_of("AAPL")));
    EXPECT_EQ(cell("買いウォッチ", "C5"), CellValue(price_of("SPYD")));
    EXPECT_EQ(cell("損益管理", "G5"), CellValue(price_of("AAPL")));
    EXPECT_EQ(cell("保有株管理", "G5"), CellValue(price_of("AAPL")));
    EXPECT_EQ(cell("資産推移", "C19"), CellValue(kRecorded));
    // A13 is the ninth per-stock row, the last of the nine held stocks.
    EXPECT_EQ(cell("個別株推移", "A13"), CellValue(kRecorded));
    EXPECT_EQ(workbook()->active_sheet()->name(), "保有株管理") << "the last sheet activated";
}

// Googletest parameter names may hold only ASCII letters, digits and underscores, so the second
// parameter gets an ASCII name.
INSTANTIATE_TEST_SUITE_P(DirectPaths, UpdateAllTest, ::testing::Values("all", "ティッカー一覧"),
                         [](const auto& info) { return info.index == 0 ? std::string("all") : std::string("ticker_list"); });

TEST_F(ProgramTest, TheDialogRunsUpdateAllOnReturnAndNothingOnEscape) {
    open_sample("取引履歴");
    // "ALL" in capitals, unlike the direct "all", brings up the selection dialog; Escape closes it
    // and nothing is done.
    ProgramRun cancelled = run(std::string("ALL"), "", {"Escape"});
    EXPECT_EQ(cancelled.exit_status, 0) << cancelled.output;
    EXPECT_EQ(cancelled.titles(), (std::vector<std::string>{"更新選択", "確認"}));
    EXPECT_TRUE(macro_log().empty()) << "nothing refreshed";

    // With no name the dialog appears as well; Return chooses update-all in the same workbook the
    // cancelled run left untouched.
    ProgramRun chosen = run(std::nullopt, "", {"Return"});
    EXPECT_EQ(chosen.exit_status, 0) << chosen.output;
    ASSERT_FALSE(chosen.titles().empty()) << chosen.output;
    EXPECT_EQ(chosen.titles().front(), "更新選択");
    EXPECT_EQ(last_title(chosen), "確認");
    // Four watch-sheet entries plus five and four, so 13 entries in all.
    EXPECT_EQ(macro_log().size(), 4u + kProfitLossMacros.size() + kHoldingsMacros.size()) << "update-all ran";
    EXPECT_EQ(cell("資産推移", "C19"), CellValue(kRecorded));
}

TEST_F(ProgramTest, AWorkbookWhoseFirstSheetIsAnotherIsRefusedUntouched) {
    // A workbook built here, not the sample: two sheets and one ticker.
    session_->new_spreadsheet({"保有株管理", "取引履歴"});
    workbook()->sheet("保有株管理")->write_cell(CellRef::parse("B5"), CellValue("AAPL"));
    const ProgramRun result = run("保有株管理");
    EXPECT_EQ(result.exit_status, 0) << result.output;
    EXPECT_EQ(result.titles(), std::vector<std::string>{"確認"});
    ASSERT_EQ(result.boxes().size(), 1u) << result.output;
    EXPECT_EQ(result.boxes()[0].text, messages::kNotActiveLinux) << "names Calc's 株価更新 menu, not an exe to start";
    // Only B5 holds a value in A2:G5, exactly as written before the run, so nothing was written.
    EXPECT_EQ(read("保有株管理", "A2:G5"), (ValueBlock{{CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue()},
                                                       {CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue()},
                                                       {CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue(), CellValue()},
                                                       {CellValue(), CellValue("AAPL"), CellValue(), CellValue(), CellValue(), CellValue(), CellValue()}}));
}

// No quote at all (the service out of reach): the sheet keeps the prices it showed, and the
// run ends with the error box naming the sheet, not with "終了しました".
TEST_F(ProgramTest, WithTheMarketDownTheRateBoxShowsA2AndThePricesShownAreKept) {
    open_sample("保有株管理");
    // A port nothing listens on: the stand-in started and stopped again.
    std::string closed_url;
    {
        StandIn gone(dir_);
        closed_url = gone.url();
    }
    const ValueBlock before = read("保有株管理", "B5:X13");
    const ProgramRun result = run("保有株管理", closed_url);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    std::vector<std::string> boxes = result.titles();
    // The updating window is dropped before the comparison, since whether a pass sees it at all
    // depends on timing.
    std::erase(boxes, "更新中");
    EXPECT_EQ(boxes, (std::vector<std::string>{"確認", "エラー", "確認"}))
        << "the rate box, the box of the kept prices, then the closing box that tells the day was not recorded";
    EXPECT_EQ(cell("保有株管理", "A2"), CellValue(kRateBefore));
    EXPECT_EQ(read("保有株管理", "B5:X13"), before) << "nothing written back: no price blanked";
    bool priced = false;
    // Guards the check above: at least one G cell held a number, so the kept prices were actually
    // tested.
    for (const auto& row : before) priced = priced || row[5].is_number();
    EXPECT_TRUE(priced) << "the sample shows prices to keep";
    EXPECT_EQ(macro_log(), kHoldingsMacros);
    EXPECT_TRUE(cell("資産推移", "C19").is_empty()) << "no day's row from the sums of blanks, inside the window";
}

// The service as it changed after this release (the stand-in's modes): the holdings are still
// priced. (a) two years on, only a Chrome of about that date is answered; (d) the batch quote
// route is gone and the summaries answer; (e) batch and summary are gone and the chart answers.
TEST_F(ProgramTest, TheHoldingsArePricedThroughTheServicesChanges) {
    struct Mode { const char* mode; const char* local_time; bool yield; };
    // (e): the chart carries no yield, and the summary that would have failed: the yield is not
    // learnt this run, so the row keeps the one it showed.
    const Mode modes[] = {{"a", "2028-12-13 07:10:00", true}, {"d", kInWindow, true}, {"e", kInWindow, true}};
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.mode);
        // Each mode opens a fresh copy over the previous one.
        open_sample("保有株管理");
        StandIn standin(dir_, {"--now", std::to_string(japan_unix_seconds(m.local_time)), "--mode", m.mode});
        const ProgramRun result = run("保有株管理", standin.url(), {"Return"}, m.local_time);
        EXPECT_EQ(result.exit_status, 0) << result.output;
        std::vector<std::string> boxes = result.titles();
        std::erase(boxes, "更新中");
        EXPECT_EQ(boxes, std::vector<std::string>{"確認"}) << "no rate box: only the closing box";
        expect_rate_written(cell("保有株管理", "A2"));
        const ValueBlock rows = read("保有株管理", "B5:X14");
        for (std::size_t i = 0; i < kHeld.size(); ++i) {
            SCOPED_TRACE(kHeld[i]);
            EXPECT_EQ(rows[i][0], CellValue(kHeld[i]));
            EXPECT_EQ(rows[i][5], CellValue(price_of(kHeld[i])));
            // A stock's summary carries its yield; with the chart alone it is kept as it was.
            const bool paid = sample_quotes().at(kHeld[i]).contains("dividendYield") &&
                              sample_quotes().at(kHeld[i]).value("quoteType", "") != "ETF";
            if (paid) EXPECT_EQ(rows[i][19].is_number(), m.yield) << rows[i][19];
        }
    }
}

TEST_F(ProgramTest, ASheetsDirectRefreshWithTheTradeHistoryActiveLeavesTheWorkbookUntouched) {
    open_sample("取引履歴");
    // Snapshots of three sheets, compared after the run to show that nothing was written.
    const char* const ranges[][2] = {{"取引履歴", "A1:Z60"}, {"保有株管理", "A1:X20"}, {"資産推移", "A1:O30"}};
    std::vector<ValueBlock> before;
    for (const auto& [sheet, range] : ranges) before.push_back(read(sheet, range));
    const ProgramRun result = run("保有株管理");
    // Status 1 marks a failed run, unlike the refusals above that end with 0.
    EXPECT_EQ(result.exit_status, 1) << result.output;
    EXPECT_EQ(last_title(result), "Tarnivex") << "ended as a failed direct refresh, without 終了しました";
    ASSERT_EQ(result.boxes().size(), 1u) << result.output;
    // The message is filled with the requested sheet, the active sheet and the requested sheet
    // again.
    EXPECT_EQ(result.boxes()[0].text, fill(messages::kWrongActiveSheet, {"保有株管理", "取引履歴", "保有株管理"}));
    EXPECT_TRUE(macro_log().empty()) << "no macro ran";
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(read(ranges[i][0], ranges[i][1]), before[i]) << ranges[i][0];
    }
    // The run did not switch the active sheet either.
    EXPECT_EQ(workbook()->active_sheet()->name(), "取引履歴");
}

TEST_F(ProgramTest, ASectorThatStartsWithEqualsIsStoredAsText) {
    open_sample("損益管理");
    nlohmann::json data = nlohmann::json::parse(std::ifstream(TARNIVEX_STANDIN_SAMPLE));
    const std::string hostile = "=WEBSERVICE(\"http://127.0.0.1:9/\")";
    data["symbols"]["XOM"]["sector"] = hostile;
    const std::string path = dir_ + "/quotes.json";
    std::ofstream(path) << data.dump();
    standin_ = std::make_unique<StandIn>(dir_, std::vector<std::string>{"--data", path, "--now", std::to_string(japan_unix_seconds(kInWindow))});
    const std::string url = standin_->url();
    const ProgramRun result = run("損益管理", url);
    EXPECT_EQ(result.exit_status, 0) << result.output;
    const ValueBlock rows = read("損益管理", "B5:AI15");
    bool seen = false;
    for (const auto& row : rows) {
        if (row[0] == CellValue("XOM")) {
            // A cell stored as a formula would read back as its result, not as this text.
            EXPECT_EQ(row[33], CellValue(hostile)) << "a formula would read as its result";
            seen = true;
        }
    }
    EXPECT_TRUE(seen);
}

// What a stand-in was asked, for the message of a failing check: its request log.
static std::string standin_log(const std::string& url) {
    std::string out;
    if (FILE* pipe = ::popen(("curl -s --max-time 5 '" + url + "/__control/log'").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// The sectors one run learnt are written by the next from the user's cache folder: the same
// service, its sectors since renamed, is not asked for them. With keeping off the renamed ones
// are written, so the kept file is what made the difference.
TEST_F(ProgramTest, TheNextRunWritesTheSectorsKeptInTheUsersCacheFolder) {
    const std::string cache = dir_ + "/cache";
    const std::string now = std::to_string(japan_unix_seconds(kInWindow));
    // Each run's clock starts where the test sets it and then runs on, so the next run starts
    // half an hour later: started at the same instant, a run that asks sooner than the first
    // learnt would find the kept sectors "from the future", which are rightly not trusted.
    auto refresh = [&](const std::string& url, const std::string& cache_home, const char* local_time) {
        open_sample("損益管理");
        ProgramOptions options;
        options.my_name = "損益管理";
        options.office = test_office_connection();
        options.market_url = url;
        options.local_time = local_time;
        // An empty cache_home means TARNIVEX_CACHE=0, with the cache folder inside the test's own
        // folder.
        options.cache_home = cache_home;
        const ProgramRun result = run_program(options, dir_);
        EXPECT_EQ(result.exit_status, 0) << result.output;
        std::vector<std::string> sectors;
        for (const auto& row : read("損益管理", "B5:AI15")) {
            if (!row[0].is_blank()) sectors.push_back(row[33].is_text() ? row[33].text() : "(not a text)");
        }
        return sectors;
    };
    auto first = std::make_unique<StandIn>(dir_, std::vector<std::string>{"--now", now});
    const std::string url = first->url();
    const std::vector<std::string> learnt = refresh(url, cache, kInWindow);
    first.reset();
    ASSERT_NE(std::find(learnt.begin(), learnt.end(), "Technology"), learnt.end()) << "a sector was written";
    struct stat st{};
    // The kept file must be owner-only (0600), and its folder 0700.
    ASSERT_EQ(::stat((cache + "/tarnivex/kept-answers.json").c_str(), &st), 0) << "the program kept its answers";
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((cache + "/tarnivex").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    nlohmann::json data = nlohmann::json::parse(std::ifstream(TARNIVEX_STANDIN_SAMPLE));
    for (auto& [symbol, quote] : data["symbols"].items()) {
        // Every sector gains the prefix "Renamed ", so a written sector shows which source it came
        // from.
        if (quote.contains("sector")) quote["sector"] = "Renamed " + quote["sector"].get<std::string>();
    }
    const std::string path = dir_ + "/renamed.json";
    std::ofstream(path) << data.dump();
    // The same address, so the same service: a new stand-in on the first one's port.
    StandIn renamed(dir_, {"--port", url.substr(url.rfind(':') + 1), "--data", path, "--now", now});
    ASSERT_EQ(renamed.url(), url);
    // Half an hour after the first run and with the same cache folder, the kept sectors must be
    // written.
    EXPECT_EQ(refresh(url, cache, "2026-12-16 07:40:00"), learnt) << "the kept sectors, not the service's new ones; what the service was asked:\n"
                                           << standin_log(url);
    // An hour after the first run, with keeping off, the service's renamed sectors must appear.
    const std::vector<std::string> asked = refresh(url, "", "2026-12-16 08:10:00");
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Renamed Technology"), asked.end()) << "without the kept file";
}

TEST_F(ProgramTest, WithNoOfficeTheRunEndsWithStatusOneAndTheDescription) {
    StandIn standin(dir_, {"--now", std::to_string(japan_unix_seconds(kInWindow))});
    ProgramOptions options;
    options.my_name = "all";
    // A pipe name built from this process's id, which no office listens on.
    options.office = "pipe,name=tarnivex-nobody-" + std::to_string(getpid());
    options.market_url = standin.url();
    options.local_time = kInWindow;
    const ProgramRun result = run_program(options, dir_);
    EXPECT_EQ(result.exit_status, 1);
    ASSERT_EQ(result.boxes().size(), 1u) << result.output;
    const std::string text = result.boxes()[0].text;
    // rfind from 0 tests a prefix: the text must begin with the message.
    EXPECT_EQ(text.rfind(messages::kOfficeNotListening, 0), 0u) << text;
    EXPECT_NE(text.find("\"" + options.office + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("\nsoffice --accept=\"" + options.office + ";urp;\""), std::string::npos)
        << "the option on a line of its own, not wrapped:\n" << text;
    EXPECT_NE(text.find("unopkg add /usr/share/tarnivex/tarnivex.oxt"), std::string::npos)
        << "the way the package makes the office listen:\n" << text;

    // The fatal report must be the only window.
    EXPECT_EQ(result.titles(), std::vector<std::string>{"Tarnivex"}) << "the fatal report for a user without a console";
}
