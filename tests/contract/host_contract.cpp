/*
 * The same value-parameterised tests run against every host backend. For each test, the parameter
 * builds a fixture that opens a workbook with three named sheets, and the test then drives only
 * the Sheet and Workbook interfaces. What the interface cannot do, such as a formula giving the
 * empty text, hiding rows or keeping the application busy, the fixture does in its own host's way.
 * Tests that need a busy application skip or end early when the fixture cannot make it busy.
 */
#include "host_contract.hpp"

#include <algorithm>

#include "common/error.hpp"
#include "workbook/a1.hpp"

namespace tarnivex::testing {

void HostContract::SetUp() {
    // A new fixture for each test keeps cells and settings from carrying over between tests; the
    // first name listed becomes the first sheet and the one that starts active.
    fixture_ = GetParam().make();
    workbook_ = fixture_->open_workbook({"取引履歴", "保有株管理", "損益管理"});
}

// The sheet is looked up by name on every call, so each call also exercises the host's sheet
// lookup.
std::shared_ptr<Sheet> HostContract::holdings() { return workbook_->sheet("保有株管理"); }

TEST_P(HostContract, CellsKeepTheValueModel) {
    auto s = holdings();
    // One value is a date alone and one a date with a time of day; each must read back equal to
    // exactly what was written.
    const DateTime friday = DateTime::date(2026, 3, 6);
    const DateTime stamped{2026, 3, 6, 13, 45, 10};
    s->write_cell(CellRef::parse("A1"), CellValue(147.12));
    s->write_cell(CellRef::parse("A2"), CellValue("Technology"));
    s->write_cell(CellRef::parse("A3"), CellValue(friday));
    s->write_cell(CellRef::parse("A4"), CellValue(stamped));
    s->write_cell(CellRef::parse("A5"), CellValue("保有株管理"));
    EXPECT_EQ(s->read_cell(CellRef::parse("A1")), CellValue(147.12));
    EXPECT_EQ(s->read_cell(CellRef::parse("A2")), CellValue("Technology"));
    EXPECT_EQ(s->read_cell(CellRef::parse("A3")), CellValue(friday));
    EXPECT_EQ(s->read_cell(CellRef{4, 1}), CellValue(stamped));
    EXPECT_EQ(s->read_cell(CellRef{5, 1}), CellValue("保有株管理"));
    // A cell that was never written reads as the empty cell.
    EXPECT_EQ(s->read_cell(CellRef::parse("A9")), CellValue());

    s->write_cell(CellRef::parse("A1"), CellValue::blank());
    EXPECT_EQ(s->read_cell(CellRef::parse("A1")), CellValue()) << "the blank clears the cell";
}

TEST_P(HostContract, TextsAreTypedInputButNeverFormulas) {
    auto s = holdings();
    // Each case is a text written into column C, one row per case, with the value expected back.
    // Numeric texts become numbers, and "03" loses its zero. Texts that start with =, +, - or @
    // stay literal, although "-1.5" is a number.
    const std::pair<const char*, CellValue> cases[] = {
        {"2026", CellValue(2026.0)},        {"03", CellValue(3.0)},          {"-1.5", CellValue(-1.5)},
        {"=1+1", CellValue("=1+1")},        {"=HYPERLINK(\"x\")", CellValue("=HYPERLINK(\"x\")")},
        {"+A1", CellValue("+A1")},          {"-A1", CellValue("-A1")},       {"@SUM(A1)", CellValue("@SUM(A1)")},
        {"ETF", CellValue("ETF")},
    };
    int row = 1;
    for (const auto& [text, expected] : cases) {
        s->write_cell(CellRef{row, 3}, CellValue(text));
        EXPECT_EQ(s->read_cell(CellRef{row, 3}), expected) << text;
        ++row;
    }
    // The same rules hold for the column and block writes.
    s->write_column(4, 1, {CellValue("03"), CellValue("=2*2")});
    s->write_block(CellRef::parse("E1"), {{CellValue("2026"), CellValue("=A1")}});
    EXPECT_EQ(s->read_block(RangeRef::parse("D1:D2")), (ValueBlock{{CellValue(3.0)}, {CellValue("=2*2")}}));
    EXPECT_EQ(s->read_block(RangeRef::parse("E1:F1")), (ValueBlock{{CellValue(2026.0), CellValue("=A1")}}));
}

TEST_P(HostContract, AFormulaGivingTheEmptyTextReadsAsTheEmptyTextAndCountsAsFilled) {
    auto s = holdings();
    s->write_cell(CellRef::parse("B5"), CellValue("AAPL"));
    fixture_->put_empty_text_formula("保有株管理", "F5");
    // The empty text is CellValue::blank() and the empty cell is CellValue(); these are different
    // values, and the cells on either side of F5 must stay the empty cell.
    EXPECT_EQ(s->read_cell(CellRef::parse("F5")), CellValue::blank()) << "the empty text, not the empty cell";
    EXPECT_EQ(s->read_block(RangeRef::parse("E5:G5")), (ValueBlock{{CellValue(), CellValue::blank(), CellValue()}}));
    fixture_->put_empty_text_formula("保有株管理", "B6");
    EXPECT_EQ(s->read_block(RangeRef::parse("B5:B7")), (ValueBlock{{CellValue("AAPL")}, {CellValue::blank()}, {CellValue()}}));
    // B5 holds text, B6 the formula and B7 nothing, so the run from B5 ends at 6.
    EXPECT_EQ(s->filled_run_down(CellRef::parse("B5")), 6) << "the run goes on through the formula's cell";
    // F5 is the only filled cell in column F, so the jump up from row 10000 lands on 5.
    EXPECT_EQ(s->last_filled_row_up(6, 10000), 5);
}

TEST_P(HostContract, BlocksHaveTheRangesShape) {
    auto s = holdings();
    s->write_block(CellRef::parse("B5"), {{CellValue("AAPL"), CellValue(), CellValue(10.0)},
                                          {CellValue("MSFT"), CellValue(2.0), CellValue::blank()}});
    // The empty value at C5 left C5 empty, and the blank at D6 reads back as the empty cell, not
    // as the empty text.
    EXPECT_EQ(s->read_block(RangeRef::parse("B5:D6")),
              (ValueBlock{{CellValue("AAPL"), CellValue(), CellValue(10.0)}, {CellValue("MSFT"), CellValue(2.0), CellValue()}}));
    EXPECT_EQ(s->read_block(RangeRef::parse("B5:D5")), (ValueBlock{{CellValue("AAPL"), CellValue(), CellValue(10.0)}}));
    EXPECT_EQ(s->read_block(RangeRef::parse("B5:B6")), (ValueBlock{{CellValue("AAPL")}, {CellValue("MSFT")}}));
    // A single-cell range gives a block of one row holding one value.
    EXPECT_EQ(s->read_block(RangeRef::parse("B5")), (ValueBlock{{CellValue("AAPL")}}));

    s->write_column(7, 5, {CellValue(1.5), CellValue::blank(), CellValue("x")});
    // The blank in the middle leaves G6 empty, and G4 and G8 on either side stay untouched.
    EXPECT_EQ(s->read_block(RangeRef::parse("G4:G8")),
              (ValueBlock{{CellValue()}, {CellValue(1.5)}, {CellValue()}, {CellValue("x")}, {CellValue()}}));

    // The rows are two values and one value long, so ValueError must come before any write, and
    // K1, where the first row would start, stays empty.
    EXPECT_THROW(s->write_block(CellRef::parse("K1"), {{CellValue(1.0), CellValue(2.0)}, {CellValue(3.0)}}), ValueError);
    EXPECT_EQ(s->read_cell(CellRef::parse("K1")), CellValue()) << "a ragged block writes nothing";
}

// A day's row is overwritten in one block write, D to L: a write that fails must leave every
// cell of the row as it was, never a row mixed of two refreshes.
TEST_P(HostContract, ABlockWriteThatFailsLeavesTheRowAsItWas) {
    auto s = holdings();
    // Each row holds nine values, for columns D through L, the same width that row_at reads.
    const ValueRow old_row{1.0, 2.0, 3.0, 4.0, 147.12, 5.0, 6.0, 7.0, 8.0};
    const ValueRow new_row{9.0, 9.0, 9.0, 9.0, 150.5, 9.0, 9.0, 9.0, 9.0};
    auto row_at = [&](int row) { return s->read_block(RangeRef{CellRef{row, 4}, CellRef{row, 12}}).front(); };

    // The sheet's last row: a block of two rows from it runs off the sheet. A host that wrote
    // cell by cell would have overwritten the last row before failing.
    const int last = kMaxRows;
    s->write_block(CellRef{last, 4}, {old_row});
    // One row at kMaxRows fits, but two rows from there run one row past the sheet, so the write
    // must raise and the last row must keep its old values.
    EXPECT_THROW(s->write_block(CellRef{last, 4}, {new_row, new_row}), Error);
    EXPECT_EQ(row_at(last), old_row);
    // A block running past the last column from the row's own columns.
    s->write_block(CellRef{16, kMaxColumns - 8}, {old_row});
    // Nine columns from kMaxColumns - 8 end exactly at the last column; ten run one column past,
    // so the write must raise and the nine old values must stay.
    EXPECT_THROW(s->write_block(CellRef{16, kMaxColumns - 8}, {ValueRow(10, CellValue(9.0))}), Error);
    EXPECT_EQ(s->read_block(RangeRef{CellRef{16, kMaxColumns - 8}, CellRef{16, kMaxColumns}}).front(), old_row);

    // Where the application can stay busy with its user, the refused block writes nothing.
    s->write_block(CellRef{16, 4}, {old_row});
    // An empty answer means this host cannot stay busy, and the test ends here with the off-sheet
    // checks already passed.
    if (!fixture_->make_busy(HostFixture::kStaysBusy)) return;
    EXPECT_THROW(s->write_block(CellRef{16, 4}, {new_row}), HostError);
    // The application is freed first because the read back is itself a call to the host.
    fixture_->make_free();
    EXPECT_EQ(row_at(16), old_row);
}

TEST_P(HostContract, FilledRunDownStopsAtTheFirstEmptyCell) {
    auto s = holdings();
    s->write_column(2, 5, {CellValue("AAPL")});
    s->write_cell(CellRef::parse("B9"), CellValue("FAR"));
    // B5 is filled and B6 empty, so the run is 5 even though B9 is filled; after B6 and B7 are
    // filled it is 7, and B8 then joins the run up to B9.
    EXPECT_EQ(s->filled_run_down(CellRef::parse("B5")), 5) << "B6 empty gives row 5 alone";
    s->write_column(2, 6, {CellValue("MSFT"), CellValue("KO")});
    EXPECT_EQ(s->filled_run_down(CellRef::parse("B5")), 7);
    s->write_cell(CellRef::parse("B8"), CellValue("PG"));
    EXPECT_EQ(s->filled_run_down(CellRef::parse("B5")), 9) << "the run now reaches B9";
}

TEST_P(HostContract, LastFilledRowUpwardIsTheLowestFilledCellAbove) {
    auto s = holdings();
    // An empty column gives 1, the same answer as a column whose only filled cell is row 1.
    EXPECT_EQ(s->last_filled_row_up(3, 10000), 1) << "an empty column gives 1";
    s->write_cell(CellRef::parse("C6"), CellValue(DateTime::date(2026, 3, 6)));
    EXPECT_EQ(s->last_filled_row_up(3, 10000), 6);
    s->write_column(3, 16, {CellValue(1.0), CellValue(2.0), CellValue(3.0)});
    s->write_cell(CellRef::parse("C30"), CellValue(4.0));
    // C6, C16 to C18 and C30 are filled; the answer is the lowest one, 30, whatever the gaps
    // between them.
    EXPECT_EQ(s->last_filled_row_up(3, 10000), 30) << "gaps above do not matter";
    EXPECT_EQ(s->last_filled_row_up(4, 10000), 1);
}

TEST_P(HostContract, LastFilledRowUpwardCountsTheRowsAFilterHid) {
    // A user looking at one stock on a history sheet: the rows below it hidden.
    auto s = holdings();
    // C16 to C20 are filled. Hiding row 17 and rows 19 to 20 leaves 18 as the last visible filled
    // row, but the answer must still be 20.
    s->write_column(3, 16, {CellValue("AAPL"), CellValue("KO"), CellValue("AAPL"), CellValue("KO"), CellValue("KO")});
    fixture_->hide_rows("保有株管理", 17, 17);
    fixture_->hide_rows("保有株管理", 19, 20);
    EXPECT_EQ(s->last_filled_row_up(3, 10000), 20) << "not 18, the last row left visible";
    fixture_->hide_rows("保有株管理", 16, 20);
    EXPECT_EQ(s->last_filled_row_up(3, 10000), 20) << "every filled row hidden";
    // A start at row 20 looks only above it, so the answer is 19.
    EXPECT_EQ(s->last_filled_row_up(3, 20), 19);
}

TEST_P(HostContract, KeptTextsStayTheTextsWhereTypedOnesFollowTypedInput) {
    auto s = holdings();
    const std::vector<CellValue> texts = {CellValue("7203"), CellValue("TRUE"), CellValue("1/2"), CellValue("#N/A"),
                                          CellValue("2026-03-06"), CellValue("=1+1"), CellValue("'quoted"),
                                          CellValue("AAPL"), CellValue::blank()};
    s->write_column(4, 1, texts, Texts::kept);
    // The expected values are the texts as written, with the final blank replaced by the empty
    // cell.
    std::vector<CellValue> expected(texts.begin(), texts.end() - 1);
    expected.push_back(CellValue());  // the blank still clears
    ValueBlock read = s->read_block(RangeRef{CellRef{1, 4}, CellRef{static_cast<int>(texts.size()), 4}});
    // Values are compared one by one, and a failure names the written value through its describe
    // text.
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(read[i][0], expected[i]) << texts[i].describe();
    s->write_block(CellRef::parse("E1"), {{CellValue("03"), CellValue("FALSE")}}, Texts::kept);
    EXPECT_EQ(s->read_block(RangeRef::parse("E1:F1")), (ValueBlock{{CellValue("03"), CellValue("FALSE")}}));
    // The default, Texts::typed, still converts the same text to the number 7203.
    s->write_column(7, 1, {CellValue("7203")});
    EXPECT_EQ(s->read_cell(CellRef::parse("G1")), CellValue(7203.0)) << "a typed text is still typed input";
}

TEST_P(HostContract, TheCalculationModeReadIsTheOneRestored) {
    const HostSettings found = workbook_->read_settings();
    EXPECT_EQ(found.calculation, Calculation::automatic) << "a new workbook calculates by itself";
    workbook_->restore_settings(HostSettings{Calculation::manual, found.events});
    EXPECT_EQ(workbook_->read_settings().calculation, Calculation::manual);
    // A fresh active_workbook call must see manual too, so the setting belongs to the host's
    // workbook and not to this object.
    EXPECT_EQ(fixture_->host().active_workbook()->read_settings().calculation, Calculation::manual) << "at a new attach";
    workbook_->restore_settings(found);
    // Restoring what was read first must give back every field, events included.
    EXPECT_EQ(workbook_->read_settings(), found);
    EXPECT_EQ(workbook_->full_name(), fixture_->host().active_workbook()->full_name()) << "the same workbook";
}

TEST_P(HostContract, TableFromCornerFollowsTheRunsBelowAndRight) {
    auto s = holdings();
    s->write_block(CellRef::parse("B4"), {{CellValue("code"), CellValue("name"), CellValue("qty")}});
    // B5 is empty, so the table is one row high across its three header columns.
    EXPECT_EQ(s->table_from_corner(CellRef::parse("B4")), RangeRef::parse("B4:D4")) << "B5 empty: row 4 alone";
    s->write_column(2, 5, {CellValue("AAPL"), CellValue("MSFT")});
    s->write_cell(CellRef::parse("F4"), CellValue("beyond a gap"));
    // F4 lies past the empty E4, so the columns stop at D, while the rows reach 6 through B5:B6.
    EXPECT_EQ(s->table_from_corner(CellRef::parse("B4")), RangeRef::parse("B4:D6"));
    // H4 is empty with nothing below it or to its right, so the result is that single cell.
    EXPECT_EQ(s->table_from_corner(CellRef::parse("H4")), RangeRef::parse("H4")) << "an empty corner alone";
}

TEST_P(HostContract, SheetsByNameFirstActiveAndActivation) {
    EXPECT_EQ(workbook_->first_sheet()->name(), "取引履歴");
    EXPECT_EQ(workbook_->active_sheet()->name(), "取引履歴");
    workbook_->sheet("損益管理")->activate();
    EXPECT_EQ(workbook_->active_sheet()->name(), "損益管理");
    // The activation must also show through a new attach to the active workbook.
    EXPECT_EQ(fixture_->host().active_workbook()->active_sheet()->name(), "損益管理");
    EXPECT_EQ(workbook_->first_sheet()->name(), "取引履歴") << "activation does not reorder the sheets";
    try {
        workbook_->sheet("資産推移");
        ADD_FAILURE() << "found a sheet that does not exist";
    } catch (const HostError& e) {
        // The message must name the missing sheet.
        EXPECT_NE(std::string(e.what()).find("資産推移"), std::string::npos) << e.what();
    }
}

TEST_P(HostContract, AMissingMacroIsAFailureNamingIt) {
    try {
        workbook_->run_macro("vq存在しない", std::nullopt);
        ADD_FAILURE() << "ran a macro that does not exist";
    } catch (const HostError& e) {
        // The message must name the missing macro.
        EXPECT_NE(std::string(e.what()).find("vq存在しない"), std::string::npos) << e.what();
    }
}

TEST_P(HostContract, ABusyApplicationIsWaitedForThenReportedBusy) {
    auto s = holdings();
    s->write_cell(CellRef::parse("A1"), CellValue("before"));
    // An empty answer means this host cannot be made busy; otherwise it holds the sentence the
    // host gives for a busy application.
    const auto busy = fixture_->make_busy(2);
    if (!busy) GTEST_SKIP() << "this host's application is never busy";
    s->write_cell(CellRef::parse("A1"), CellValue(147.12));
    // The write made while busy must still land once the application is free, so the host must
    // wait instead of failing at once.
    EXPECT_EQ(s->read_cell(CellRef::parse("A1")), CellValue(147.12)) << "taken once the application was free";

    // With kStaysBusy the application never becomes free, so the write must raise.
    fixture_->make_busy(HostFixture::kStaysBusy);
    try {
        s->write_cell(CellRef::parse("A2"), CellValue("x"));
        ADD_FAILURE() << "a call went through to an application that stays busy";
    } catch (const HostError& e) {
        const std::string text = e.what();
        // The host's sentence for a busy application first, its technical detail after it.
        EXPECT_EQ(text.rfind(*busy, 0), 0u) << text;

    }
}

}  // namespace tarnivex::testing
