// The per-stock history recorder: the kept rows, the thirteen columns with their
// conversions, the keys, one block appended, and its quiet stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "common/error.hpp"
#include "history/kobetukabu2.hpp"
#include "instrumented_host.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Serves both as the run date and as the expected column-A value, because the history gets the run
// date with its time dropped to 00:00:00.
const DateTime kMarch = DateTime::date(2026, 3, 10);  // month serial 12 × 2026 + 3 = 24315

// Builds a fresh book whose profit-and-loss sheet has a heading row and a rate, with helpers that
// fill stock rows and read history rows back; last_column narrows the table, so 21 ends it at U.
struct StockRig {
    // A heading row B4:V4 and the rate in A2.
    explicit StockRig(int last_column = 22) {
        // Every heading cell gets a non-empty text, so the table found from B4 spans column B
        // through last_column.
        for (int c = 2; c <= last_column; ++c) source()->put(CellRef{4, c}, "h" + std::to_string(c));
        source()->put("A2", 151.25);
    }
    // Each call looks the named sheet up in the book again; the rig holds no sheet of its own.
    std::shared_ptr<MemorySheet> source() { return book.sheet(names::kProfitLossSheet); }
    std::shared_ptr<MemorySheet> history() { return book.sheet(names::kStockHistorySheet); }
    // B code, F quantity, G price, J, K, U, V.
    void stock(int row, CellValue code, CellValue f, CellValue g, CellValue j = 1.0, CellValue k = 2.0,
               CellValue u = 3.0, CellValue v = 4.0) {
        // Columns 2, 6, 7, 10, 11, 21 and 22 are B, F, G, J, K, U and V; all seven cells are
        // written on every call, so a defaulted figure still lands as a number.
        const std::pair<int, CellValue> cells[] = {{2, code}, {6, f}, {7, g}, {10, j}, {11, k}, {21, u}, {22, v}};
        for (const auto& [column, value] : cells) source()->put(CellRef{row, column}, value);
    }
    // Columns A to M are the thirteen history columns, so one ValueRow compares a whole written
    // row.
    ValueRow history_row(int r) {
        ValueRow out;
        for (int c = 1; c <= 13; ++c) out.push_back(history()->get(r, c));
        return out;
    }
    // A new kobetukabu2 is built on every call, on the given host when one is passed (such as an
    // instrumented wrapper) and on the book's own host otherwise.
    Written run(const DateTime& date = kMarch, SpreadsheetHost* host = nullptr) {
        kobetukabu2 unit({host ? *host : book.host});
        return unit.run(date);
    }
    VelmoraBook book;
};

// Each TEST_F gets a new rig, so no book is shared between tests.
struct StockHistoryTest : ::testing::Test, StockRig {};

}  // namespace

// Of the seven rows, SOLD, GONE and EMPTYTEXT are not held and vanish silently; NOPRICE and BADV
// are held but skipped and reported; ABC and 7203 are written.
TEST_F(StockHistoryTest, WritesOneRowPerHeldStockWithItsKeysFromRowTwoOfAnEmptyHistory) {
    stock(5, "ABC", 10, 120.5, 1200, 1300, 0.5, 0.25);
    stock(6, "SOLD", 0, 50.0);                  // numeric zero: not held
    stock(7, "GONE", CellValue(), 50.0);        // empty quantity: not held
    stock(8, 7203, "20", "99.5", 5, 6, 7, 8);   // a numeric code, numbers as texts
    stock(9, "NOPRICE", 3, CellValue());        // an empty G skips its row
    stock(10, "BADV", 3, 1.0, 1, 2, 3, "n/a");  // so does any figure that is not a number
    stock(11, "EMPTYTEXT", 1, 1.0);             // an empty-text quantity: not held either
    source()->put_empty_text(CellRef{11, 6});
    // The run carries 15:45, yet every written date below is kMarch at midnight.
    const Written written = run(DateTime{2026, 3, 10, 15, 45, 0});
    // What it wrote and which held rows it left out, and why: the box names them.
    EXPECT_EQ(written.rows, 2);
    // The left-out entries follow sheet order, NOPRICE on row 9 before BADV on row 10, and only
    // the number failure names its cell.
    ASSERT_EQ(written.left_out.size(), 2u);
    EXPECT_EQ(written.left_out[0].ticker, "NOPRICE");
    EXPECT_EQ(written.left_out[0].reason, LeftOut::Reason::no_price);
    EXPECT_EQ(written.left_out[1].ticker, "BADV");
    EXPECT_EQ(written.left_out[1].reason, LeftOut::Reason::not_a_number);
    EXPECT_EQ(written.left_out[1].cell, "V10");

    EXPECT_EQ(book.workbook->macro_log(),
              (std::vector<MacroRun>{{names::kStockHistoryMacro, kMarch}}))
        << "the macro gets the date at 00:00:00";
    EXPECT_EQ(history_row(2), (ValueRow{kMarch, "ABC", 10.0, 120.5, 1200.0, 1300.0, 151.25, 0.5, 0.25, 2026.0,
                                         24315.0, "ABC24315", "ABC2026"}));
    // The keys "7203.024315" and "7203.02026" are written as texts; like typed input, the
    // sheet stores a numeric-looking text as the number.
    EXPECT_EQ(history_row(3), (ValueRow{kMarch, 7203.0, 20.0, 99.5, 5.0, 6.0, 151.25, 7.0, 8.0, 2026.0, 24315.0,
                                         7203.024315, 7203.02026}));
    // Only two rows qualified, so the block stops at row 3.
    EXPECT_TRUE(history()->get("A4").is_empty());
}

// Column A is filled through row 3, so the first run writes rows 4 and 5 and the second, seeing
// row 5 filled, writes 6 and 7; a repeated date is not merged.
TEST_F(StockHistoryTest, AppendsBelowTheLastFilledRowAndTwiceForOneDateCalledTwice) {
    history()->put("A1", "日付");
    history()->put("A2", DateTime::date(2026, 3, 9));
    history()->put("A3", DateTime::date(2026, 3, 9));
    stock(5, "ABC", 10, 120.5);
    stock(6, "XYZ", 5, 30.0);
    run();
    run();
    // Rows 4 and 6 start each block with ABC; the row after each holds XYZ.
    for (int r : {4, 6}) {
        EXPECT_EQ(history()->get(r, 2), CellValue("ABC")) << r;
        EXPECT_EQ(history()->get(r + 1, 2), CellValue("XYZ")) << r;
    }
    // An empty row 8 shows exactly two blocks of two rows.
    EXPECT_TRUE(history()->get("A8").is_empty());
}

// Every written row copies the same rate into column G: an empty or empty-text A2 gives 0, and a
// numeric text is read as its number.
TEST_F(StockHistoryTest, TheRateInGFollowsA2) {
    struct Case {
        const char* name;
        CellValue a2;
        bool empty_text;
        double rate;
    } const cases[] = {
        {"empty A2", CellValue(), false, 0.0},
        {"empty-text A2", CellValue(), true, 0.0},
        {"a number", 149.5, false, 149.5},
        {"a text that reads as a number", "148.75", false, 148.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A rig of its own per case keeps the cases from sharing a book.
        StockRig t;
        t.stock(5, "ABC", 10, 120.5);
        t.stock(6, "XYZ", 5, 30.0);
        t.source()->put("A2", c.a2);
        // CellRef{2, 1} is A2; put_empty_text turns it from empty into an empty text.
        if (c.empty_text) t.source()->put_empty_text(CellRef{2, 1});
        t.run();
        EXPECT_EQ(t.history()->get("G2"), CellValue(c.rate));
        EXPECT_EQ(t.history()->get("G3"), CellValue(c.rate));
    }
}

// The history's first data row stays empty, so the A2 failure comes before any write.
TEST_F(StockHistoryTest, ANonNumericTextInA2IsAFailureWithNothingWritten) {
    stock(5, "ABC", 10, 120.5);
    source()->put("A2", "取得失敗");
    EXPECT_THROW(run(), ValueError);
    EXPECT_TRUE(history()->get("A2").is_empty());
}

// Each case ends without an exception and writes nothing, yet the history macro still ran once, so
// the macro runs before the rows are looked at.
TEST_F(StockHistoryTest, StopsQuietlyWithNothingToWrite) {
    struct Case {
        const char* name;
        std::function<void(StockRig&)> setup;
    };
    const Case cases[] = {
        {"only the heading row", [](StockRig&) {}},
        {"no stock held", [](StockRig& t) { t.stock(5, "SOLD", 0, 10.0); }},
        {"every row skipped", [](StockRig& t) { t.stock(5, "NOPRICE", 3, CellValue()); }},
        {"narrow table, but every kept row skipped before the missing cell",
         [](StockRig& t) {
             // Clearing V4 ends the heading at U; the only held row fails on its G text before
             // column V is read, so the narrow table never faults.
             t.source()->put("V4", CellValue());
             t.stock(5, "NOPRICE", 3, "n/a", 1, 2, 3, CellValue());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StockRig t;
        c.setup(t);
        EXPECT_NO_THROW(t.run());
        EXPECT_EQ(t.history()->used_rows(), 0);
        EXPECT_EQ(t.book.workbook->macro_names_run(), std::vector<std::string>{names::kStockHistoryMacro});
    }
}

// A clean first pass records the host calls and finds where the table is delimited from B4; the
// second pass fails exactly that call.
TEST_F(StockHistoryTest, AHostThatCannotDelimitTheTableStopsItQuietly) {
    stock(5, "ABC", 10, 120.5);
    std::vector<std::string> calls;
    {
        StockRig clean;
        clean.stock(5, "ABC", 10, 120.5);
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(clean.book.host, log);
        clean.run(kMarch, &host);
        calls = log->calls;
    }
    const auto at = std::find(calls.begin(), calls.end(), "損益管理.table_from_corner(B4)");
    ASSERT_NE(at, calls.end());
    auto log = std::make_shared<CallLog>();
    // fail_at counts calls from 1, hence the index plus one.
    log->fail_at = static_cast<int>(at - calls.begin()) + 1;
    InstrumentedHost host(book.host, log);
    // Failing to delimit the table is a quiet stop: no exception, nothing written, and the failed
    // call is the last one made.
    EXPECT_NO_THROW(run(kMarch, &host));
    EXPECT_EQ(history()->used_rows(), 0);
    EXPECT_EQ(log->calls.back(), "損益管理.table_from_corner(B4)");
}

// Row 5 is skipped for its empty G before V is read; row 6 is the first kept row whose earlier
// figures convert, so it reaches the missing column V and fails with nothing written.
TEST_F(StockHistoryTest, ATableNarrowerThanVFailsAtTheFirstKeptRowWhoseEarlierFiguresConvert) {
    StockRig narrow(21);  // B4:U4
    narrow.stock(5, "NOPRICE", 3, CellValue());  // skipped before reaching V
    narrow.stock(6, "ABC", 10, 120.5);
    try {
        narrow.run();
        ADD_FAILURE() << "a table without column V was accepted";
    } catch (const ValueError& e) {
        EXPECT_NE(e.description().find("column V"), std::string::npos) << e.description();
    }
    EXPECT_EQ(narrow.history()->used_rows(), 0);
}

// This workbook has the profit-and-loss sheet but no history sheet; the HostError comes with an
// empty macro log, so the sheets are looked up before the macro runs.
TEST_F(StockHistoryTest, AMissingSheetFailsBeforeTheMacroRuns) {
    MemoryHost host;
    auto workbook = std::make_shared<MemoryWorkbook>();
    workbook->add_sheet(names::kProfitLossSheet);
    workbook->add_macros_doing_nothing(velmora_macro_names());
    host.set_active(workbook);
    kobetukabu2 unit({host});
    EXPECT_THROW(unit.run(kMarch), HostError);
    EXPECT_TRUE(workbook->macro_log().empty());
}

// Row 100000 is where the search for the last row starts: a block may end on 99999, never on
// 100000, which the next search would not see.
TEST(StockHistoryBound, ABlockMayEndOnRow99999AndNotOnRow100000) {
    // The last written row is last_filled + stocks and must be at most 99999; for example 99998 +
    // 2 = 100000 is refused.
    const struct {
        int last_filled;
        int stocks;
        bool written;
    } cases[] = {
        {99997, 2, true},   // rows 99998 and 99999
        {99998, 1, true},   // row 99999
        {99998, 2, false},  // would end exactly on 100000
        {99999, 1, false},  // row 100000 alone
        {99997, 3, false},  // would run past it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.last_filled) + " + " + std::to_string(c.stocks));
        VelmoraBook book;
        auto pl = book.sheet(names::kProfitLossSheet);
        // Headings from column 2 to 22, B through V, give the full-width table.
        for (int col = 2; col <= 22; ++col) pl->put(CellRef{4, col}, "h");
        for (int i = 0; i < c.stocks; ++i) {
            pl->put(CellRef{5 + i, 2}, "S" + std::to_string(i));
            // Every figure column F, G, J, K, U and V gets 1.0, so each row converts and is
            // written.
            for (int col : {6, 7, 10, 11, 21, 22}) pl->put(CellRef{5 + i, col}, 1.0);
        }
        auto history = book.sheet(names::kStockHistorySheet);
        // A single date at last_filled makes that row the last filled one in column A.
        history->put(CellRef{c.last_filled, 1}, DateTime::date(2026, 3, 2));
        kobetukabu2 unit({book.host});
        if (c.written) {
            EXPECT_NO_THROW(unit.run(DateTime::date(2026, 3, 3)));
            // The last stock, S(stocks−1), lands on last_filled + stocks; for 99997 + 2, S1 is on
            // 99999.
            EXPECT_EQ(history->get(c.last_filled + c.stocks, 2), CellValue("S" + std::to_string(c.stocks - 1)));
        } else {
            EXPECT_THROW(unit.run(DateTime::date(2026, 3, 3)), ProgramError);
            // A refused block throws ProgramError and leaves the used rows at last_filled.
            EXPECT_EQ(history->used_rows(), c.last_filled) << "nothing written";
        }
    }
}

// The first run fills 99998 and 99999; the second would start on 100000 and must fail naming that
// row, with A100000 left empty.
TEST_F(StockHistoryTest, TheHistoryStaysAboveRow100000) {
    stock(5, "ABC", 10, 120.5);
    stock(6, "XYZ", 5, 30.0);
    history()->put("A99997", kMarch);
    run();  // rows 99998 and 99999
    EXPECT_EQ(history()->get("B99999"), CellValue("XYZ"));
    try {
        run();
        ADD_FAILURE() << "rows from 100000 were accepted";
    } catch (const ProgramError& e) {
        EXPECT_NE(e.description().find("100000"), std::string::npos) << e.description();
    }
    EXPECT_TRUE(history()->get("A100000").is_empty());
}

// Texts pass through unchanged and an empty value gives an empty text; whole numbers keep a
// trailing ".0" even where the shortest form would switch to an exponent.
TEST(StockCodeText, IsTheShortestDecimalFixedFrom1eMinus4ToBelow1e16AndInExponentFormOutside) {
    const std::pair<CellValue, std::string> cases[] = {
        {7203.0, "7203.0"}, {0.1, "0.1"}, {1234.5, "1234.5"}, {"ABC", "ABC"}, {"7203", "7203"}, {CellValue(), ""},
        // Whole numbers that the shortest form would give in exponent form.
        {100000.0, "100000.0"}, {12000000.0, "12000000.0"}, {-100000.0, "-100000.0"},
        {1e15, "1000000000000000.0"}, {9999999999999998.0, "9999999999999998.0"}, {123456.789, "123456.789"},
        // The lower bound is fixed; below it and from 1e16 up, the shortest exponent form.
        {0.0001, "0.0001"}, {0.00012, "0.00012"}, {0.00001, "1e-05"}, {0.000015, "1.5e-05"},
        {1e16, "1e+16"}, {1.5e17, "1.5e+17"}, {-1e16, "-1e+16"}, {1e22, "1e+22"},
        {0.0, "0.0"},
    };
    // Streaming the code names the failing case in the message.
    for (const auto& [code, text] : cases) EXPECT_EQ(stock_code_text(code), text) << code;
}
