// The asset history recorder: append or overwrite by the last row's date, the first row at
// 16, the year, month and month serial of a new row, and no partly written row.
#include <gtest/gtest.h>

#include <functional>

#include "common/error.hpp"
#include "history/sisan1.hpp"
#include "history/youbi1.hpp"
#include "instrumented_host.hpp"
#include "velmora_book.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// 2026-03-10 falls on a Tuesday, and it is the date most tests record.
const DateTime kTuesday = DateTime::date(2026, 3, 10);

// Each rig owns its own book, so a test can build a fresh rig for every call it makes fail.
struct AssetRig {
    AssetRig() {
        holdings_row2({151.25, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000});
        history()->put("C3", "日付");  // the heading area
        // An old date in C6, which lets the tests see whether a run moved it to the recorded date.
        history()->put("C6", DateTime::date(2020, 1, 1));
    }
    std::shared_ptr<MemorySheet> holdings() { return book.sheet(names::kHoldingsSheet); }
    std::shared_ptr<MemorySheet> history() { return book.sheet(names::kAssetHistorySheet); }
    // A2, I2, J2, K2, L2, O2, P2, Q2, R2 of the holdings sheet.
    void holdings_row2(const std::vector<CellValue>& v) {
        const char* cells[] = {"A2", "I2", "J2", "K2", "L2", "O2", "P2", "Q2", "R2"};
        for (std::size_t i = 0; i < 9; ++i) holdings()->put(cells[i], v[i]);
    }
    // C to O of a history row, described.
    std::vector<std::string> row(int r) {
        std::vector<std::string> out;
        // Columns 3 to 15 are C to O, thirteen values in the same order as Row.
        for (int c = 3; c <= 15; ++c) out.push_back(history()->get(r, c).describe());
        return out;
    }
    Written run(const DateTime& date, SpreadsheetHost* host = nullptr) {
        // A new sisan1 is made for every run, so nothing carries from one run to the next except
        // what is on the sheets.
        sisan1 unit({host ? *host : book.host});
        return unit.run(date);
    }

    VelmoraBook book;
};

struct AssetHistoryTest : ::testing::Test, AssetRig {};

using Row = std::vector<std::string>;

}  // namespace

TEST_F(AssetHistoryTest, TheFirstRowGoesToRow16WithYearMonthAndMonthSerial) {
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    run(kTuesday, &host);
    // The month serial is 2026 × 12 + 3 = 24315. The year and month read back as the numbers
    // 2026.0 and 3.0.
    EXPECT_EQ(row(16), (Row{"2026-03-10", "1000.0", "2000.0", "3000.0", "4000.0", "151.25", "5000.0", "6000.0",
                            "7000.0", "8000.0", "2026.0", "3.0", "24315.0"}));
    EXPECT_EQ(history()->get("C6"), CellValue(kTuesday));
    // C to N in one block, the values in their sheet columns and the year and the month as
    // texts ("03", with its zero); then O from M and N read back, then C6.
    std::vector<std::string> on_history;
    // Keeps only the calls on the asset history sheet, found by its label prefix.
    for (const std::string& call : log->calls) {
        if (call.rfind("資産推移.", 0) == 0) on_history.push_back(call);
    }
    EXPECT_EQ(on_history, (std::vector<std::string>{"資産推移.last_filled_row_up(C10000)", "資産推移.write_block(C16)",
                                                    "資産推移.read_block(M16:N16)", "資産推移.write_cell(O16)",
                                                    "資産推移.write_cell(C6)"}));
    ASSERT_EQ(log->block_writes.size(), 1u);
    EXPECT_EQ(log->block_writes[0].second,
              (ValueBlock{{CellValue(kTuesday), 1000.0, 2000.0, 3000.0, 4000.0, 151.25, 5000.0, 6000.0, 7000.0,
                           8000.0, CellValue("2026"), CellValue("03")}}));
}

// The day's row overwritten by a second refresh: a failure at any call (Excel staying busy, the
// workbook closed) leaves the row either as the first refresh recorded it or as the second
// would, never a day mixed of the two.
TEST_F(AssetHistoryTest, AnOverwriteIsOneWriteAndAFailureLeavesTheOldRowWhole) {
    // Each call builds a fresh rig with Tuesday recorded once and the holdings then changed. Every
    // replay therefore starts from the same row 16 and would overwrite it with different values.
    auto recorded_once = [] {
        auto t = std::make_unique<AssetRig>();
        t->run(kTuesday);
        t->holdings_row2({152.5, 1, 2, 3, 4, 5, 6, 7, 8});
        return t;
    };
    Row first, second;
    std::vector<std::string> calls;
    {
        auto t = recorded_once();
        first = t->row(16);
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(t->book.host, log);
        t->run(kTuesday, &host);
        second = t->row(16);
        calls = log->calls;
    }
    ASSERT_NE(first, second);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("資産推移.write", 0) == 0; }), 1)
        << "the nine values in one write";
    // The overwrite writes from D16, which leaves the date in C16 untouched.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "資産推移.write_block(D16)"), calls.end());
    // Replays the overwrite, failing at each call number from 1 up to the count the clean run
    // made. Every replay must throw HostError and must leave row 16 exactly as `first`.
    for (std::size_t n = 1; n <= calls.size(); ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n) + ": " + calls[n - 1]);
        auto t = recorded_once();
        auto log = std::make_shared<CallLog>();
        log->fail_at = static_cast<int>(n);
        InstrumentedHost host(t->book.host, log);
        EXPECT_THROW(t->run(kTuesday, &host), HostError);
        EXPECT_EQ(t->row(16), first) << "the row the first refresh recorded, whole";
    }
}

TEST_F(AssetHistoryTest, AFailureAtAnyCallLeavesNoDatedRowWithoutItsYearMonthAndSerial) {
    // With no history yet and after a row of another day: the new row is whole, or has no
    // date, unless the failing call was of O's own step (reading M and N back, writing O).
    for (const int existing : {0, 1}) {
        // Row 16 when there is no history yet, or row 17 after a row for 2026-03-09 placed at C16.
        const int row = 16 + existing;
        // Counted from a run with no failure, which bounds the number of failing replays.
        std::size_t calls = 0;
        {
            AssetRig t;
            if (existing) t.history()->put("C16", DateTime::date(2026, 3, 9));
            auto log = std::make_shared<CallLog>();
            InstrumentedHost host(t.book.host, log);
            t.run(kTuesday, &host);
            calls = log->calls.size();
        }
        int dated = 0, undated = 0;
        for (std::size_t n = 1; n <= calls; ++n) {
            AssetRig t;
            if (existing) t.history()->put("C16", DateTime::date(2026, 3, 9));
            auto log = std::make_shared<CallLog>();
            log->fail_at = static_cast<int>(n);
            InstrumentedHost host(t.book.host, log);
            EXPECT_THROW(t.run(kTuesday, &host), HostError);
            // CallLog::count logs a call before it throws, so the last entry is the call that
            // failed.
            const std::string failed = log->calls.back();
            SCOPED_TRACE("row " + std::to_string(row) + ", failing call " + std::to_string(n) + ": " + failed);
            if (!t.history()->get(row, 3).is_date()) {
                // The used rows stay where the setup left them: 6 from C6, or 16 from C16. So no
                // cell of the new row was written.
                EXPECT_EQ(t.history()->used_rows(), existing ? 16 : 6) << "no part of the row";
                ++undated;
                continue;
            }
            ++dated;
            EXPECT_FALSE(t.history()->get(row, 13).is_empty()) << "M";
            EXPECT_FALSE(t.history()->get(row, 14).is_empty()) << "N";
            const std::string r = std::to_string(row);
            // Failing while reading M and N back, or while writing O, can leave O empty. Any other
            // failure that leaves a dated row must have O equal to 2026 × 12 + 3.
            if (failed != "資産推移.read_block(M" + r + ":N" + r + ")" && failed != "資産推移.write_cell(O" + r + ")") {
                EXPECT_EQ(t.history()->get(row, 15), CellValue(2026.0 * 12 + 3)) << "O";
            }
        }
        // A dated row is left only by failures that come after the block write landed: the read of
        // M and N, the write of O, and the write of C6. That makes exactly three.
        EXPECT_EQ(dated, 3) << "failing at the read of M and N, the write of O or of C6";
        // Every call up to and including the block write leaves no dated row.
        EXPECT_GT(undated, 10);
    }
}

TEST_F(AssetHistoryTest, TheMonthSerialIsComputedFromTheYearAndMonthAsTheSheetHoldsThem) {
    // December: "12" has no zero to lose, and O follows what M and N hold.
    run(DateTime::date(2026, 12, 1));
    // 2026 × 12 + 12 = 24324.
    EXPECT_EQ(history()->get("O16"), CellValue(2026.0 * 12 + 12));
    EXPECT_EQ(history()->get("N16"), CellValue(12.0));
}

TEST_F(AssetHistoryTest, TwoRefreshesOfOneDayGiveOneRowWithTheSecondsValues) {
    run(kTuesday);
    // These texts are placed after the first run. The expected row keeps "kept" in M while D to L
    // change, which shows the overwrite writes D to L only.
    history()->put("M16", "kept");  // what an overwrite must leave alone
    history()->put("C6", "kept");
    holdings_row2({152.5, 1, 2, 3, 4, 5, 6, 7, 8});
    // The same day with a zero time is matched to Tuesday's row rather than appended.
    run(DateTime{2026, 3, 10, 0, 0, 0});
    EXPECT_EQ(row(16), (Row{"2026-03-10", "1.0", "2.0", "3.0", "4.0", "152.5", "5.0", "6.0", "7.0", "8.0",
                            "\"kept\"", "3.0", "24315.0"}));
    EXPECT_TRUE(history()->get("C17").is_empty());
    // A text in C6 is left as it was by an overwrite.
    EXPECT_EQ(history()->get("C6"), CellValue("kept"));
}

TEST_F(AssetHistoryTest, MondayOverwritesTheFridayRecordedOnSaturday) {
    sisan1 assets({book.host});
    RecordingRecorder stocks;
    FixedClock clock = FixedClock::japan(DateTime{2026, 3, 14, 9, 0, 0});
    // On Saturday 2026-03-14, youbi1 hands sisan1 Friday 2026-03-13, as C16 shows.
    youbi1({clock, assets, stocks}).run(complete_verdict(names::kHoldingsSheet, DateTime{2026, 3, 14, 9, 0, 0}));
    holdings_row2({149.0, 9, 9, 9, 9, 9, 9, 9, 9});
    // On Monday 2026-03-16 at 08:00 the row is still Friday's, so it is overwritten with H = 149
    // and no row 17 appears.
    youbi1({clock, assets, stocks}).run(complete_verdict(names::kHoldingsSheet, DateTime{2026, 3, 16, 8, 0, 0}));
    EXPECT_EQ(history()->get("C16"), CellValue(DateTime::date(2026, 3, 13)));
    EXPECT_EQ(history()->get("H16"), CellValue(149.0));
    EXPECT_TRUE(history()->get("C17").is_empty());
}

// An earlier date is appended below the last row, not inserted in date order, and C6 follows the
// date most recently recorded.
TEST_F(AssetHistoryTest, ADifferentDateIsAppendedAfterTheLastRowEvenWhenEarlier) {
    run(kTuesday);
    run(DateTime::date(2026, 3, 5));
    EXPECT_EQ(history()->get("C17"), CellValue(DateTime::date(2026, 3, 5)));
    EXPECT_EQ(history()->get("C16"), CellValue(kTuesday));
    EXPECT_EQ(history()->get("C6"), CellValue(DateTime::date(2026, 3, 5)));
}

TEST_F(AssetHistoryTest, ATextThatReadsAsANumberIsTakenAsThatNumber) {
    // Spaces around " 12 " and the exponent in "8e2" (which gives 800) are still read as numbers.
    holdings_row2({"151.5", " 12 ", "-3.5", 3, 4, 5, 6, 7, "8e2"});
    run(kTuesday);
    EXPECT_EQ(history()->get("H16"), CellValue(151.5));
    EXPECT_EQ(history()->get("D16"), CellValue(12.0));
    EXPECT_EQ(history()->get("E16"), CellValue(-3.5));
    EXPECT_EQ(history()->get("L16"), CellValue(800.0));
}

TEST_F(AssetHistoryTest, NothingIsWrittenWhenNoRowExistsAndA2IsEmpty) {
    // With no history row yet and A2 empty, the run writes nothing.
    holdings()->put("A2", CellValue());
    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    run(kTuesday, &host);
    EXPECT_FALSE(log->any_write());
}

TEST_F(AssetHistoryTest, AFailureBeforeTheFirstWriteLeavesTheSheetUntouched) {
    struct Case {
        const char* name;
        std::function<void(AssetRig&)> setup;
        DateTime date;
        const char* says;  // the sentence, naming the sheet and the cell
    };
    // Each case must raise a ValueError whose message starts with the given sentence, and no write
    // may come before it. A number such as 46091 in C16 is not taken as a date.
    const Case cases[] = {
        {"a text that is no number in K2, new row", [](AssetRig& t) { t.holdings()->put("K2", "n/a"); }, kTuesday,
         "「保有株管理」シートのセル K2 が数値ではありません。"},
        {"an empty R2, new row", [](AssetRig& t) { t.holdings()->put("R2", CellValue()); }, kTuesday,
         "「保有株管理」シートのセル R2 が数値ではありません。"},
        {"a date in P2, overwrite",
         [](AssetRig& t) {
             t.history()->put("C16", kTuesday);
             t.holdings()->put("P2", DateTime::date(2026, 1, 1));
         },
         kTuesday, "「保有株管理」シートのセル P2 が数値ではありません。"},
        {"an empty P2 after a row of another date",
         [](AssetRig& t) {
             t.history()->put("C16", DateTime::date(2026, 3, 9));
             t.holdings()->put("P2", CellValue());
         },
         kTuesday, "「保有株管理」シートのセル P2 が数値ではありません。"},
        {"a last row whose C is not a date", [](AssetRig& t) { t.history()->put("C16", "合計"); }, kTuesday,
         "「資産推移」シートの最後の行の日付（セル C16）が日付ではありません。"},
        {"a last row whose C is a number", [](AssetRig& t) { t.history()->put("C16", 46091.0); }, kTuesday,
         "「資産推移」シートの最後の行の日付（セル C16）が日付ではありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssetRig t;
        c.setup(t);
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(t.book.host, log);
        try {
            t.run(c.date, &host);
            ADD_FAILURE() << "no failure";
        } catch (const ValueError& e) {
            // rfind at position 0 checks that the message starts with the sentence. Anything after
            // the sentence is allowed.
            EXPECT_EQ(std::string(e.what()).rfind(c.says, 0), 0u) << e.what();
        }
        EXPECT_FALSE(log->any_write());
    }
}

TEST_F(AssetHistoryTest, TheHistoryStaysAboveRow10000) {
    // The last row is searched upward from C10000, so 9999 is the last row a new date can take.
    history()->put("C9998", DateTime::date(2026, 3, 9));
    run(kTuesday);  // row 9999 is still above the search start
    EXPECT_EQ(history()->get("C9999"), CellValue(kTuesday));

    auto log = std::make_shared<CallLog>();
    InstrumentedHost host(book.host, log);
    try {
        // A new row would fall at 10000. That raises a ProgramError naming 10000, and it does so
        // before any write.
        run(DateTime::date(2026, 3, 11), &host);
        ADD_FAILURE() << "a row at 10000 was accepted";
    } catch (const ProgramError& e) {
        EXPECT_NE(e.description().find("10000"), std::string::npos) << e.description();
    }
    EXPECT_FALSE(log->any_write());
    // The last row of that date can still be overwritten.
    holdings_row2({155.0, 1, 2, 3, 4, 5, 6, 7, 8});
    // The same date overwrites row 9999, because an overwrite needs no new row.
    run(kTuesday);
    EXPECT_EQ(history()->get("H9999"), CellValue(155.0));
}

TEST_F(AssetHistoryTest, SaysWhetherItWroteARow) {
    holdings()->put("A2", CellValue());
    // `rows` is 0 when nothing was written and 1 for either an appended or an overwritten row.
    EXPECT_EQ(run(kTuesday).rows, 0) << "no row yet and A2 empty: nothing written";
    holdings()->put("A2", 151.25);
    EXPECT_EQ(run(kTuesday).rows, 1);
    EXPECT_EQ(run(kTuesday).rows, 1) << "the day's row overwritten";
}

TEST_F(AssetHistoryTest, ADaysRowWhoseWriteStoppedIsCompletedByTheNextRefresh) {
    // What a write that stopped leaves: M and N, or O, or C6 not yet written.
    const struct {
        const char* name;
        std::vector<const char*> cleared;
        bool c6_earlier;
    } cases[] = {
        {"O missing", {"O16"}, true},
        {"M, N and O missing", {"M16", "N16", "O16"}, true},
        {"C6 still the day before", {}, true},
        {"nothing missing", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssetRig t;
        t.run(kTuesday);
        const Row whole = t.row(16);
        // Emptying cells leaves the state a stopped write would have left behind.
        for (const char* cell : c.cleared) t.history()->put(cell, CellValue());
        if (c.c6_earlier) t.history()->put("C6", DateTime::date(2026, 3, 9));
        auto log = std::make_shared<CallLog>();
        InstrumentedHost host(t.book.host, log);
        t.run(kTuesday, &host);
        EXPECT_EQ(t.row(16), whole);
        EXPECT_EQ(t.history()->get("C6"), CellValue(kTuesday));
        const auto writes = std::count_if(log->calls.begin(), log->calls.end(),
                                          [](const std::string& call) { return call.rfind("資産推移.write", 0) == 0; });
        // One block write of D to L always happens. If M, N and O are missing, two more writes
        // follow; if only O is missing, one more. C6 adds one when it is earlier. For example, "M,
        // N and O missing" gives 1 + 2 + 1 = 4.
        EXPECT_EQ(writes, 1 + (c.cleared.size() == 3 ? 2 : c.cleared.empty() ? 0 : 1) + (c.c6_earlier ? 1 : 0))
            << "D to L, then only what is missing";
        EXPECT_TRUE(t.history()->get("C17").is_empty());
    }
}
