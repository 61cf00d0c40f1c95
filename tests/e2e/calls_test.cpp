// How many calls each updater makes of the real Calc host, with a few data rows and with
// many: every updater reads its rows in blocks (the watch updaters their old prices too)
// and writes each output column or block once, so no count grows with the rows. The
// figures are printed for the record.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "fake_market.hpp"
#include "instrumented_host.hpp"
#include "office_session.hpp"
#include "processes.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "updaters/sheet_soneki16.hpp"
#include "updaters/sheet_uri10.hpp"
#include "workbook/calc/calc_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Answers every verdict with a default Recording; it is handed only to the holdings and
// profit-and-loss updaters, the two whose inputs take a gate.
class NoSnapshot : public SnapshotGate {
public:
    Recording run(const RefreshVerdict&) override { return Recording{}; }
};

// Spreadsheet calls logged while each updater ran, one field per measured sheet.
struct Counts {
    std::size_t holdings = 0, profit_loss = 0, buy_watch = 0, sell_watch = 0;
};

// The sample with `rows` data rows on the holdings, profit-and-loss and both watch sheets.
Counts count_calls(int rows) {
    // The updaters work on a copy in a fresh temporary directory, so the sample workbook itself is
    // never written.
    const std::string dir = make_temp_dir("tarnivex-calls-");
    const std::string copy = dir + "/Velmora.ods";
    std::filesystem::copy_file(TARNIVEX_SAMPLE_WORKBOOK, copy);
    OfficeSession session(test_office_connection());
    session.load(copy);
    CalcHost calc(test_office_connection());
    FakeMarket market;
    ValueBlock holdings, profit_loss, watch;
    // Row i gets ticker "T" followed by 1000+i, so row 0 is T1000 with price 10.0 and 52-week high
    // 20.0, and each ticker has a quote in the fake market.
    for (int i = 0; i < rows; ++i) {
        const std::string ticker = "T" + std::to_string(1000 + i);
        market.add_quote(ticker, record({{"regularMarketPrice", 10.0 + i}, {"dividendYield", 0.01},
                                         {"quoteType", "EQUITY"}, {"sector", "Energy"},
                                         {"fiftyTwoWeekHigh", 20.0 + i}, {"fiftyTwoWeekLow", 5.0}}));
        // A holdings row is 23 cells written from B5, so the ticker lands in column B and index 4,
        // holding 1.0+i, lands in column F.
        holdings.push_back(ValueRow(23));
        holdings.back()[0] = CellValue(ticker);
        holdings.back()[4] = CellValue(1.0 + i);
        profit_loss.push_back({CellValue(ticker), CellValue(), CellValue(), CellValue(), CellValue(2.0)});
        watch.push_back({CellValue(ticker)});
    }
    auto workbook = calc.active_workbook();
    // These writes go straight through calc, before any InstrumentedHost exists, so setting up the
    // rows is not counted.
    workbook->sheet("保有株管理")->write_block(CellRef::parse("B5"), holdings);
    workbook->sheet("損益管理")->write_block(CellRef::parse("B5"), profit_loss);
    workbook->sheet("買いウォッチ")->write_block(CellRef::parse("A5"), watch);
    workbook->sheet("売りウォッチ")->write_block(CellRef::parse("A5"), watch);

    Counts counts;
    NoSnapshot gate;
    // Activation also goes through calc rather than the instrumented host. Each updater gets its
    // own CallLog, so its count starts at zero and holds only its own calls.
    auto measure = [&](const std::string& sheet, auto&& make) {
        workbook->sheet(sheet)->activate();
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(calc, log);
        auto updater = make(host);
        updater.run(Price(150.0));
        return log->calls.size();
    };
    counts.holdings = measure("保有株管理", [&](SpreadsheetHost& h) { return sheet_hoyuukabu16({h, market, gate}); });
    counts.profit_loss = measure("損益管理", [&](SpreadsheetHost& h) { return sheet_soneki16({h, market, gate}); });
    counts.buy_watch = measure("買いウォッチ", [&](SpreadsheetHost& h) { return sheet_kai11({h, market}); });
    counts.sell_watch = measure("売りウォッチ", [&](SpreadsheetHost& h) { return sheet_uri10({h, market}); });
    // The documents are closed before the directory holding the loaded copy is removed.
    session.close_all();
    remove_tree(dir);
    return counts;
}

}  // namespace

TEST(CalcCalls, EveryUpdaterMakesAConstantNumberOfCalls) {
    ASSERT_FALSE(test_office_connection().empty()) << "run through ctest: the office fixture is missing";
    // With 10 and 300 rows, any call made once per row would make the two counts differ by at
    // least 290, so equal counts show that no count grows with the rows.
    const Counts few = count_calls(10);
    const Counts many = count_calls(300);
    std::cout << "spreadsheet calls per updater (10 rows / 300 rows): holdings " << few.holdings << " / "
              << many.holdings << ", profit and loss " << few.profit_loss << " / " << many.profit_loss
              << ", buy watch " << few.buy_watch << " / " << many.buy_watch << ", sell watch " << few.sell_watch
              << " / " << many.sell_watch << std::endl;
    EXPECT_EQ(few.holdings, many.holdings);
    EXPECT_EQ(few.profit_loss, many.profit_loss);
    EXPECT_EQ(few.buy_watch, many.buy_watch);
    EXPECT_EQ(few.sell_watch, many.sell_watch);
}
