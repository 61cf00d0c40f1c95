// The Excel backend against the automation double: the shared host suite, and what only
// Excel's automation has (VARIANT types, one array per block, Run, EXCEPINFO).
#include <gtest/gtest.h>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "dispatch_object.hpp"
#include "excel_double.hpp"
#include "host_contract.hpp"
#include "workbook/excel/automation.hpp"
#include "workbook/excel/excel_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;
namespace dbl = tarnivex::excel_double;

namespace {

class ComEnvironment : public ::testing::Environment {
public:
    void SetUp() override { apartment_ = std::make_unique<win::ComApartment>(); }
    void TearDown() override { apartment_.reset(); }

private:
    std::unique_ptr<win::ComApartment> apartment_;
};
const auto* const kCom = ::testing::AddGlobalTestEnvironment(new ComEnvironment);

std::shared_ptr<dbl::WorkbookModel> workbook_of(const std::vector<std::string>& names) {
    auto wb = std::make_shared<dbl::WorkbookModel>();
    for (const auto& n : names) wb->sheets.push_back(dbl::SheetModel{win::to_utf16(n), {}});
    return wb;
}

// Calls rejected as busy are retried for 2 s here, not Excel's 10 s: long enough for the
// few rejections a case makes, short enough for a case where Excel stays busy.
constexpr DWORD kTestBusyBudgetMs = 2000;

// Binds the shared host contract to the Excel backend. The host talks to the in-process automation
// double through its Application IDispatch, while the test changes the double's model directly to
// arrange cells, hidden rows and busy answers. model_ is public so that ExcelHostTest can reach
// the same model.
class ExcelFixture : public HostFixture {
public:
    ExcelFixture() : model_(std::make_shared<dbl::ExcelModel>()) {
        auto app = dbl::make_application(model_);
        // The short busy budget makes a host that stays busy fail after about 2 s instead of
        // holding up the suite.
        host_ = excel::make_excel_host(app.get(), win::BusyRetry(kTestBusyBudgetMs));
    }
    // Replaces the model's active workbook, then asks the host for it again, so the returned
    // Workbook reads the sheets just built.
    std::shared_ptr<Workbook> open_workbook(const std::vector<std::string>& sheet_names) override {
        model_->active_workbook = workbook_of(sheet_names);
        return host_->active_workbook();
    }
    SpreadsheetHost& host() override { return *host_; }
    // Stores what typing ="" would store, going straight into the model rather than through the
    // host. An unknown sheet name gives sheet_index -1, which casts to the largest size_t, so at()
    // throws out_of_range.
    void put_empty_text_formula(const std::string& sheet, const std::string& a1) override {
        auto& wb = *model_->active_workbook;
        const CellRef cell = CellRef::parse(a1);
        wb.sheets.at(static_cast<std::size_t>(wb.sheet_index(win::to_utf16(sheet)))).set(cell.row, cell.column,
                                                                                         dbl::typed_input(L"=\"\""));
    }
    // Hides rows first through last inclusive; with first greater than last nothing is added.
    void hide_rows(const std::string& sheet, int first, int last) override {
        auto& wb = *model_->active_workbook;
        auto& rows = wb.sheets.at(static_cast<std::size_t>(wb.sheet_index(win::to_utf16(sheet)))).hidden_rows;
        for (int r = first; r <= last; ++r) rows.insert(r);
    }
    // Queues one rejection that matches any member, answered RPC_E_CALL_REJECTED, for the given
    // number of calls or for good when kStaysBusy is passed. It returns the busy sentence the
    // contract expects to find in the failure.
    std::optional<std::string> make_busy(int calls) override {
        model_->rejections.push_back(
            dbl::Rejection{L"", false, calls == kStaysBusy ? dbl::Rejection::kForever : calls, RPC_E_CALL_REJECTED});
        return std::string(excel::kExcelBusy);
    }
    // Dropping every queued rejection lets the next call through at once.
    void make_free() override { model_->rejections.clear(); }
    std::shared_ptr<dbl::ExcelModel> model_;

private:
    std::unique_ptr<SpreadsheetHost> host_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Excel, HostContract,
                         ::testing::Values(HostBackend{"excel", [] { return std::make_unique<ExcelFixture>(); }}),
                         [](const auto& info) { return info.param.name; });

// Each test gets its own fixture and so a fresh model with the two sheets opened in SetUp.
// holdings() is index 1 because it was the second name given.
class ExcelHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        workbook_ = fixture_.open_workbook({"取引履歴", "保有株管理"});
        model_ = fixture_.model_->active_workbook;
    }
    dbl::SheetModel& holdings() { return model_->sheets[1]; }
    ExcelFixture fixture_;
    std::shared_ptr<Workbook> workbook_;
    std::shared_ptr<dbl::WorkbookModel> model_;
};

// Each case is written to columns B and C of its own row. read_cell on B checks the conversion of
// a single VARIANT, and the final read_block over B1:C9 checks the same conversions from one
// array. A boolean reads as 1.0, and a currency keeps its four decimals.
TEST_F(ExcelHostTest, EachVariantTypeReadsAsItsCellValue) {
    const DateTime stamped{2026, 3, 6, 13, 45, 10};
    const std::pair<dbl::Cell, CellValue> cases[] = {
        {dbl::Cell{}, CellValue()},
        {dbl::Cell::of_number(147.12), CellValue(147.12)},
        {dbl::Cell::of_text(L"保有株"), CellValue("保有株")},
        {dbl::Cell::of_date(to_serial(stamped)), CellValue(stamped)},
        {dbl::Cell::of_date(to_serial(DateTime::date(2026, 3, 6))), CellValue(DateTime::date(2026, 3, 6))},
        {dbl::Cell::of_currency(1234.5678), CellValue(1234.5678)},
        {dbl::Cell::of_boolean(true), CellValue(1.0)},
        {dbl::Cell::of_error(2042), CellValue("#N/A")},
        {dbl::Cell::of_error(2007), CellValue("#DIV/0!")},
    };
    int row = 1;
    ValueBlock expected;
    for (const auto& [cell, value] : cases) {
        holdings().set(row, 2, cell);
        holdings().set(row, 3, cell);
        EXPECT_EQ(workbook_->sheet("保有株管理")->read_cell(CellRef{row, 2}), value) << "row " << row;
        expected.push_back({value, value});
        ++row;
    }
    const RangeRef all = RangeRef::of(CellRef{1, 2}, CellRef{row - 1, 3});
    EXPECT_EQ(workbook_->sheet("保有株管理")->read_block(all), expected) << "the same types inside one array";
}

// name() is called before the first count so that any calls the sheet's first use makes fall
// before the counted ones. The block at B5 covers B5:D6: "03" becomes the number 3 in D6, and the
// blank clears D5.
TEST_F(ExcelHostTest, BlocksTravelAsOneArrayEachWay) {
    auto sheet = workbook_->sheet("保有株管理");
    sheet->name();
    const ValueBlock block{{CellValue("AAPL"), CellValue(2.0), CellValue::blank()},
                           {CellValue("MSFT"), CellValue(DateTime::date(2026, 3, 6)), CellValue("03")}};
    int before = fixture_.model_->calls;
    sheet->write_block(CellRef::parse("B5"), block);
    EXPECT_EQ(fixture_.model_->calls - before, 2) << "Range, then one Value assignment";
    EXPECT_EQ(holdings().at(6, 3), dbl::Cell::of_date(to_serial(DateTime::date(2026, 3, 6))));
    EXPECT_EQ(holdings().at(6, 4), dbl::Cell::of_number(3)) << "typed input";
    EXPECT_EQ(holdings().at(5, 4), dbl::Cell{}) << "the blank clears";

    before = fixture_.model_->calls;
    const ValueBlock read = sheet->read_block(RangeRef::parse("B5:D6"));
    EXPECT_EQ(fixture_.model_->calls - before, 2) << "Range, then one Value read";
    EXPECT_EQ(read, (ValueBlock{{CellValue("AAPL"), CellValue(2.0), CellValue()},
                                {CellValue("MSFT"), CellValue(DateTime::date(2026, 3, 6)), CellValue(3.0)}}));

    before = fixture_.model_->calls;
    // Writes down column 7 from row 5, so the third value, 2.5, lands at row 7, column 7.
    sheet->write_column(7, 5, {CellValue(1.5), CellValue("x"), CellValue(2.5)});
    EXPECT_EQ(fixture_.model_->calls - before, 2);
    EXPECT_EQ(holdings().at(7, 7), dbl::Cell::of_number(2.5));
}

// Texts that begin with = or - and are not numbers must stay text. "-1.5" and "+5" are numbers, so
// they are stored as numbers. The loop checks that no cell at all became a formula.
TEST_F(ExcelHostTest, FormulaLookingTextsAreStoredAsTheirLiteralText) {
    auto sheet = workbook_->sheet("保有株管理");
    sheet->write_column(2, 1, {CellValue("=HYPERLINK(\"http://x\")"), CellValue("-A1"), CellValue("-1.5"), CellValue("+5")});
    EXPECT_EQ(holdings().at(1, 2), dbl::Cell::of_text(L"=HYPERLINK(\"http://x\")"));
    EXPECT_EQ(holdings().at(2, 2), dbl::Cell::of_text(L"-A1"));
    EXPECT_EQ(holdings().at(3, 2), dbl::Cell::of_number(-1.5));
    EXPECT_EQ(holdings().at(4, 2), dbl::Cell::of_number(5));
    for (const auto& [key, cell] : holdings().cells) EXPECT_NE(cell.kind, dbl::Cell::Kind::formula);
}

// The first run passes a date, so the double records a single VT_DATE argument carrying that
// date's serial. The second run passes none, so no argument reaches Run.
TEST_F(ExcelHostTest, RunNamesTheMacroInItsOwnWorkbookAndPassesTheDateAsADate) {
    int runs = 0;
    model_->macros[L"vq個別株"] = [&](dbl::WorkbookModel&) { ++runs; };
    model_->macros[L"vq買いイベント停止"] = [&](dbl::WorkbookModel&) { ++runs; };
    workbook_->run_macro("vq個別株", DateTime::date(2026, 3, 6));
    workbook_->run_macro("vq買いイベント停止", std::nullopt);
    ASSERT_EQ(model_->runs.size(), 2u);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(model_->runs[0].name, L"vq個別株");
    EXPECT_EQ(model_->runs[0].as_given, L"'Velmora.xlsm'!vq個別株") << "qualified: no namesake elsewhere is run";
    EXPECT_EQ(model_->runs[0].argument_types, std::vector<VARTYPE>{VT_DATE});
    EXPECT_EQ(model_->runs[0].argument_serials, std::vector<double>{to_serial(DateTime::date(2026, 3, 6))});
    EXPECT_TRUE(model_->runs[1].argument_types.empty());
}

// description() returns the HostError text, or "no failure" if the step did not throw. Each
// rfind(…, 0) == 0 is a starts-with test: the host's sentence first, then "\n詳細: " and Excel's
// description.
TEST_F(ExcelHostTest, FailuresCarryExcelsOwnDescription) {
    const auto description = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const HostError& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    // A renamed sheet and a missing macro: what to mend, as on every host (trying again cannot
    // help), then Excel's own words as the detail.
    const std::string sheet = description([&] { workbook_->sheet("資産推移"); });
    EXPECT_EQ(sheet.rfind(fill(messages::kNoSheet, {"資産推移"}) + "\n詳細: ", 0), 0u) << sheet;
    EXPECT_NE(sheet.find("インデックスが有効範囲にありません"), std::string::npos) << sheet;
    const std::string macro = description([&] { workbook_->run_macro("vq存在しない", std::nullopt); });
    EXPECT_EQ(macro.rfind(fill(messages::kNoMacro, {"vq存在しない"}) + "\n詳細: ", 0), 0u) << macro;
    // As Excel says it, with the name as Run was given it: qualified by its workbook.
    EXPECT_NE(macro.find("マクロ ''Velmora.xlsm'!vq存在しない' を実行できません"), std::string::npos) << macro;
    // Excel's 1004 raised inside a macro that is there stays Excel's failure.
    model_->macros[L"vq保有株管理ソート"] = [](dbl::WorkbookModel&) {
        throw dbl::Fault{static_cast<SCODE>(0x800A03EC), L"'Sort' メソッドは失敗しました: 'Range' オブジェクト"};
    };
    // A Fault raised inside a macro that exists leads with kExcelFailed, not kNoMacro, so a
    // missing macro and a failing one stay apart.
    const std::string inside = description([&] { workbook_->run_macro("vq保有株管理ソート", std::nullopt); });
    EXPECT_EQ(inside.rfind(std::string(messages::kExcelFailed) + "\n詳細: ", 0), 0u) << inside;

    fixture_.model_->active_workbook.reset();
    const std::string none = description([&] { fixture_.host().active_workbook(); });
    EXPECT_EQ(none.rfind(messages::kExcelNoWorkbook, 0), 0u) << "the sentence first: " << none;

}

// The host is built without an application outside the try, so attaching happens at
// active_workbook. This case expects no Excel to be running on the test machine.
TEST(ExcelAttach, WithoutARunningExcelTheFailureNamesIt) {
    auto host = excel::make_excel_host();
    try {
        host->active_workbook();
        ADD_FAILURE() << "attached to an Excel that does not run";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("Excel.Application"), std::string::npos) << e.what();
    }
}

// Each case queues a single rejection, resets the counter and writes the case's name into B5. The
// two busy codes are retried until their count runs out, so the write completes after 3 or 2
// refusals. A disconnection or a server fault fails on the first refusal, without the busy
// sentence.
TEST_F(ExcelHostTest, RejectedCallsAreRetriedAndOtherFailuresAreNot) {
    struct BusyCase {
        const char* name;
        dbl::Rejection rejection;
        bool completes;
        int tries;  // calls the double turned away
    };
    const BusyCase cases[] = {
        {"any call rejected three times", {L"", false, 3, RPC_E_CALL_REJECTED}, true, 3},
        {"retry later, twice", {L"", false, 2, RPC_E_SERVERCALL_RETRYLATER}, true, 2},
        {"the assignment to Range.Value rejected twice", {L"Value", true, 2, RPC_E_CALL_REJECTED}, true, 2},
        {"a failure that is not busy", {L"Value", true, dbl::Rejection::kForever, RPC_E_DISCONNECTED}, false, 1},
        {"a server fault", {L"", false, dbl::Rejection::kForever, RPC_E_SERVERFAULT}, false, 1},
    };
    auto sheet = workbook_->sheet("保有株管理");
    // This resolves the sheet before any rejection is queued, so only the write is turned away.
    sheet->name();
    for (const auto& c : cases) {
        fixture_.model_->rejections = {c.rejection};
        fixture_.model_->rejected = 0;
        bool completed = true;
        try {
            sheet->write_cell(CellRef::parse("B5"), CellValue(c.name));
        } catch (const HostError& e) {
            completed = false;
            EXPECT_EQ(std::string(e.what()).find(excel::kExcelBusy), std::string::npos) << c.name << ": " << e.what();
        }
        EXPECT_EQ(completed, c.completes) << c.name;
        EXPECT_EQ(fixture_.model_->rejected, c.tries) << c.name;
        if (c.completes) {
            EXPECT_EQ(holdings().at(5, 2), dbl::Cell::of_text(win::to_utf16(c.name))) << c.name;
        }
    }
}

TEST_F(ExcelHostTest, AnExcelThatStaysBusyFailsOnceTheBudgetIsSpent) {
    auto sheet = workbook_->sheet("保有株管理");
    sheet->name();
    fixture_.model_->rejections = {{L"", false, dbl::Rejection::kForever, RPC_E_SERVERCALL_RETRYLATER}};
    // Timing around the failing read lets the check below prove that the whole budget was waited,
    // not that the host gave up early.
    const ULONGLONG started = GetTickCount64();
    try {
        sheet->read_cell(CellRef::parse("B5"));
        ADD_FAILURE() << "read from an Excel that stays busy";
    } catch (const HostError& e) {
        // The sentence, then the detail: the step and the system's text with its code.
        const std::string text = e.what();
        // The detail names the step and the sheet after the busy sentence.
        EXPECT_EQ(text.rfind(std::string(excel::kExcelBusy) + "\n詳細: reading B5 on sheet 保有株管理: ", 0), 0u) << text;
        EXPECT_NE(text.find("0x8001010A"), std::string::npos) << "RPC_E_SERVERCALL_RETRYLATER's code: " << text;

    }
    EXPECT_GE(GetTickCount64() - started, kTestBusyBudgetMs) << "the whole budget was waited";
    // Pauses from 100 ms, as long as waited so far, try at 0, 0.1, 0.2, 0.4, 0.8, 1.6
    // and 2 s of the pauses' time; a fixed 100 ms pause would try twenty-one times.
    EXPECT_EQ(fixture_.model_->rejected, 7) << "the pauses grow";
}

// first_sheet follows the tab order of Sheets, so a chart sheet in front is first. sheet(name)
// finds worksheets only, so the chart sheet's name throws. In every case the worksheet 保有株管理 is
// the last tab, which is where the write to A1 must land.
TEST_F(ExcelHostTest, TheFirstSheetIsTheLeftmostChartSheetsToo) {
    struct TabsCase {
        std::vector<std::pair<const wchar_t*, bool>> tabs;  // name, chart sheet
        std::string first;
    };
    const TabsCase cases[] = {
        {{{L"グラフ1", true}, {L"取引履歴", false}, {L"保有株管理", false}}, "グラフ1"},
        {{{L"取引履歴", false}, {L"グラフ1", true}, {L"保有株管理", false}}, "取引履歴"},
        {{{L"取引履歴", false}, {L"保有株管理", false}}, "取引履歴"},
    };
    for (const auto& c : cases) {
        auto wb = std::make_shared<dbl::WorkbookModel>();
        for (const auto& [name, chart] : c.tabs) {
            wb->sheets.push_back(dbl::SheetModel{name, {}});
            wb->sheets.back().chart = chart;
        }
        // Each case swaps in its own workbook and asks the host again, so every case works on its
        // own tabs.
        fixture_.model_->active_workbook = wb;
        auto workbook = fixture_.host().active_workbook();
        EXPECT_EQ(workbook->first_sheet()->name(), c.first);
        EXPECT_EQ(workbook->sheet("保有株管理")->name(), "保有株管理") << c.first;
        workbook->sheet("保有株管理")->write_cell(CellRef::parse("A1"), CellValue(1.0));
        EXPECT_EQ(wb->sheets.back().at(1, 1), dbl::Cell::of_number(1.0)) << "the worksheet by name, whatever is in front";
        EXPECT_THROW(workbook->sheet("グラフ1"), HostError) << "a chart sheet is no worksheet";
        if (c.first == "グラフ1") {
            EXPECT_THROW(workbook->first_sheet()->read_cell(CellRef::parse("A1")), HostError) << "a chart sheet has no cells";
        }
    }
}

// typed_input shows what typing each text would store: a formula for the full-width =, + and @
// starts and for －A1, and a number for －1.5. The host must still store the literal text, through
// write_cell and through write_block alike.
TEST_F(ExcelHostTest, FullWidthFormulaStartsStayTheirText) {
    const std::pair<const char*, dbl::Cell::Kind> cases[] = {
        {"＝SUM(A1:A3)", dbl::Cell::Kind::formula}, {"＋A1", dbl::Cell::Kind::formula},
        {"－1.5", dbl::Cell::Kind::number},         {"＠SUM(A1)", dbl::Cell::Kind::formula},
        {"－A1", dbl::Cell::Kind::formula},
    };
    auto sheet = workbook_->sheet("保有株管理");
    int row = 1;
    for (const auto& [text, typed] : cases) {
        EXPECT_EQ(dbl::typed_input(win::to_utf16(text)).kind, typed) << text << ": what typing it would store";
        sheet->write_cell(CellRef{row, 2}, CellValue(text));
        // The block fills column C for rows row and row+1, so the loop steps two rows to keep
        // cases apart.
        sheet->write_block(CellRef{row, 3}, {{CellValue(text)}, {CellValue(text)}});
        EXPECT_EQ(holdings().at(row, 2), dbl::Cell::of_text(win::to_utf16(text))) << text;
        EXPECT_EQ(holdings().at(row + 1, 3), dbl::Cell::of_text(win::to_utf16(text))) << text << " in a block";
        EXPECT_EQ(sheet->read_cell(CellRef{row, 2}), CellValue(text)) << text;
        row += 2;
    }
    sheet->write_cell(CellRef::parse("D1"), CellValue("Ｔｏｙｏｔａ＝７２０３"));
    EXPECT_EQ(holdings().at(1, 4), dbl::Cell::of_text(L"Ｔｏｙｏｔａ＝７２０３")) << "a full-width sign inside is plain text";
}
