// The in-memory host passes the shared host suite, and models macros faithfully.
#include <gtest/gtest.h>

#include "common/error.hpp"
#include "host_contract.hpp"
#include "workbook/memory/memory_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

// Adapts the in-memory host to the shared HostContract suite. It builds a MemoryWorkbook with the
// requested sheets, makes it the host's active workbook, and keeps a typed handle for the
// memory-only operations the suite needs.
class MemoryFixture : public HostFixture {
public:
    std::shared_ptr<Workbook> open_workbook(const std::vector<std::string>& sheet_names) override {
        auto workbook = std::make_shared<MemoryWorkbook>();
        for (const auto& name : sheet_names) workbook->add_sheet(name);
        // Set active before returning so that the suite's host() calls find this workbook; with no
        // active workbook, active_workbook throws HostError, as the test below shows.
        host_.set_active(workbook);
        workbook_ = workbook;
        return workbook;
    }
    SpreadsheetHost& host() override { return host_; }
    // The memory host keeps no formulas: the cell holds what the formula would leave.
    void put_empty_text_formula(const std::string& sheet, const std::string& a1) override {
        workbook_->memory_sheet(sheet)->put_empty_text(CellRef::parse(a1));
    }

private:
    MemoryHost host_;
    // Held as MemoryWorkbook rather than Workbook so that memory_sheet is reachable. It is set
    // only by open_workbook, which must run before put_empty_text_formula.
    std::shared_ptr<MemoryWorkbook> workbook_;
};

}  // namespace

// The name generator returns the backend's name, so each contract test is listed under "memory".
INSTANTIATE_TEST_SUITE_P(Memory, HostContract,
                         ::testing::Values(HostBackend{"memory", [] { return std::make_unique<MemoryFixture>(); }}),
                         [](const auto& info) { return info.param.name; });

TEST(MemoryHost, NoActiveWorkbookIsAHostFailure) {
    MemoryHost host;
    EXPECT_THROW(host.active_workbook(), HostError);
}

TEST(MemoryHost, MacrosRunInOrderWithTheirArgumentsAndCanReorderRows) {
    MemoryWorkbook wb;
    auto sheet = wb.add_sheet("保有株管理");
    sheet->put("B5", "MSFT");
    sheet->put("B6", "AAPL");
    wb.add_macro("vqSort", [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        auto s = w.memory_sheet("保有株管理");
        CellValue a = s->get("B5"), b = s->get("B6");
        s->put("B5", b);
        s->put("B6", a);
    });
    wb.add_macros_doing_nothing({"vqA"});
    // A dated run and an undated run are both logged, and each log entry compares by name and date
    // together.
    const DateTime d = DateTime::date(2026, 3, 6);
    wb.run_macro("vqA", d);
    wb.run_macro("vqSort", std::nullopt);
    EXPECT_EQ(wb.macro_log(), (std::vector<MacroRun>{{"vqA", d}, {"vqSort", std::nullopt}}));
    EXPECT_EQ(sheet->get("B5"), CellValue("AAPL"));
    // An unknown macro name throws HostError and leaves the log at its two entries.
    EXPECT_THROW(wb.run_macro("vqNone", std::nullopt), HostError);
    EXPECT_EQ(wb.macro_log().size(), 2u) << "a missing macro is not logged as run";
}

TEST(MemoryHost, PutStoresLiterallyWhereWritesApplyTypedInput) {
    MemoryWorkbook wb;
    auto s = wb.add_sheet("x");
    // put keeps the text "03" as text, while write_cell converts it as typed input would and
    // stores the number 3.
    s->put("A1", "03");
    s->write_cell(CellRef::parse("A2"), CellValue("03"));
    EXPECT_EQ(s->get("A1"), CellValue("03"));
    EXPECT_EQ(s->get("A2"), CellValue(3.0));
}
