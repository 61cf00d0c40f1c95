#pragma once
// The workbook and sheets of the Calc host over one spreadsheet document.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/table/CellRangeAddress.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>

#include "workbook/host.hpp"

namespace tarnivex::calc {

// What the sheets of one document share: its number formats (dates are told by them)
// and its null date (serials count from it).
class CalcDocument {
public:
    explicit CalcDocument(css::uno::Reference<css::sheet::XSpreadsheetDocument> document);

    const css::uno::Reference<css::sheet::XSpreadsheetDocument>& document() const { return document_; }
    css::uno::Reference<css::frame::XModel> model() const;

    bool is_date_format(sal_Int32 key);
    // The format written with a date: ISO date, or date and time when it has a time.
    sal_Int32 date_format(bool with_time);
    // Between the document's serials and the 1899-12-30 serials of the core.
    double to_document_serial(double serial) const { return serial - null_date_offset_; }
    double from_document_serial(double serial) const { return serial + null_date_offset_; }

private:
    css::uno::Reference<css::sheet::XSpreadsheetDocument> document_;
    css::uno::Reference<css::util::XNumberFormats> formats_;
    double null_date_offset_ = 0;
    std::map<sal_Int32, bool> date_keys_;
    std::optional<sal_Int32> date_key_, date_time_key_;
};

class CalcSheet : public Sheet {
public:
    CalcSheet(std::shared_ptr<CalcDocument> document, css::uno::Reference<css::sheet::XSpreadsheet> sheet);

    std::string name() override;
    void activate() override;
    CellValue read_cell(const CellRef& cell) override;
    void write_cell(const CellRef& cell, const CellValue& value) override;
    ValueBlock read_block(const RangeRef& range) override;
    void write_column(int column, int first_row, const std::vector<CellValue>& values,
                      Texts texts = Texts::typed) override;
    void write_block(const CellRef& top_left, const ValueBlock& block, Texts texts = Texts::typed) override;
    int filled_run_down(const CellRef& start) override;
    int last_filled_row_up(int column, int start_row) override;
    RangeRef table_from_corner(const CellRef& corner) override;

private:
    std::string where(const std::string& a1);
    css::table::CellRangeAddress limits();
    // The filled runs of a one-row or one-column strip, merged, as 0-based address ranges
    // along the strip.
    std::vector<std::pair<sal_Int32, sal_Int32>> filled_runs(sal_Int32 left, sal_Int32 top, sal_Int32 right,
                                                             sal_Int32 bottom, bool down);
    void write_range(const CellRef& top_left, const ValueBlock& block, Texts texts);

    std::shared_ptr<CalcDocument> document_;
    css::uno::Reference<css::sheet::XSpreadsheet> sheet_;
    std::optional<css::table::CellRangeAddress> limits_;
    std::string name_;
};

class CalcWorkbook : public Workbook {
public:
    explicit CalcWorkbook(css::uno::Reference<css::sheet::XSpreadsheetDocument> document);

    std::shared_ptr<Sheet> sheet(const std::string& name) override;
    std::shared_ptr<Sheet> first_sheet() override;
    std::shared_ptr<Sheet> active_sheet() override;
    void run_macro(const std::string& name, const std::optional<DateTime>& argument) override;
    // The document's URL; "untitled:" and its title for one never saved.
    std::string full_name() override;
    // Calc's automatic calculation of the document; events are left as read.
    HostSettings read_settings() override;
    void restore_setting(HostSetting which, const HostSettings& settings) override;

private:
    // "Library.Module.Name" of every public Sub and Function of the document's Basic,
    // keyed by the name in lower case, as Basic compares names.
    const std::map<std::string, std::string>& macro_index();

    std::shared_ptr<CalcDocument> document_;
    std::optional<std::map<std::string, std::string>> macros_;
};

}  // namespace tarnivex::calc
