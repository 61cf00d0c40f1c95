#include "workbook/excel/excel_host.hpp"

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/excel/automation.hpp"
#include "workbook/excel/excel_attach.hpp"
#include "workbook/excel/excel_values.hpp"

namespace tarnivex::excel {

namespace {

// Excel's XlDirection constants for Range.End.
constexpr int kXlDown = -4121;
constexpr int kXlUp = -4162;
constexpr int kXlToRight = -4161;

class ExcelSheet : public Sheet {
public:
    explicit ExcelSheet(Automation sheet) : sheet_(std::move(sheet)) {}

    // Read once: the descriptions of every later failure name the sheet.
    std::string name() override {
        if (!name_) name_ = text_of(sheet_.get(L"Name", {}, "the sheet's name"));
        return *name_;
    }
    void activate() override { sheet_.call(L"Activate", {}, "activating sheet " + name()); }

    CellValue read_cell(const CellRef& cell) override {
        const std::string where = doing("reading", cell.a1());
        return from_variant(*range(cell.a1(), where).get(L"Value", {}, where).get(), where);
    }
    void write_cell(const CellRef& cell, const CellValue& value) override {
        const std::string where = doing("writing", cell.a1());
        range(cell.a1(), where).put(L"Value", {}, to_variant(value), where);
    }

    ValueBlock read_block(const RangeRef& r) override {
        const std::string where = doing("reading", r.a1());
        Variant values = range(r.a1(), where).get(L"Value", {}, where);
        return block_from_variant(*values.get(), r.rows(), r.columns(), where);
    }
    void write_column(int column, int first_row, const std::vector<CellValue>& values) override {
        ValueBlock block;
        block.reserve(values.size());
        for (const auto& v : values) block.push_back({v});
        write_block(CellRef{first_row, column}, block);
    }
    void write_block(const CellRef& top_left, const ValueBlock& block) override {
        if (block.empty() || block.front().empty()) return;
        for (const auto& row : block) {
            if (row.size() != block.front().size()) throw ValueError(messages::kUnevenBlock);
        }
        const CellRef last{top_left.row + static_cast<int>(block.size()) - 1,
                           top_left.column + static_cast<int>(block.front().size()) - 1};
        if (last.row > kMaxRows || last.column > kMaxColumns)
            throw HostError(with_detail(messages::kOffTheSheet, "a block to write from " + top_left.a1()));
        const RangeRef r = RangeRef::of(top_left, last);
        const std::string where = doing("writing", r.a1());
        range(r.a1(), where).put(L"Value", {}, block_to_variant(block), where);
    }

    int filled_run_down(const CellRef& start) override { return run_end(start, 1, 0, kXlDown); }
    int last_filled_row_up(int column, int start_row) override {
        const CellRef start{start_row, column};
        const std::string where = doing("looking up from", start.a1());
        return row_of(range(start.a1(), where).get_object(L"End", {int_arg(kXlUp)}, where), where);
    }
    RangeRef table_from_corner(const CellRef& corner) override {
        return RangeRef{corner, CellRef{run_end(corner, 1, 0, kXlDown), run_end(corner, 0, 1, kXlToRight)}};
    }

private:
    std::string doing(const char* what, const std::string& a1) {
        return std::string(what) + " " + a1 + " on sheet " + name();
    }
    static std::string text_of(Variant v) {
        const CellValue value = from_variant(*v.get(), "a name");
        return value.is_text() ? value.text() : value.describe();
    }
    Automation range(const std::string& a1, const std::string& where) {
        return sheet_.get_object(L"Range", {text_arg(a1)}, where);
    }
    static int row_of(const Automation& r, const std::string& where) {
        return static_cast<int>(to_number(from_variant(*r.get(L"Row", {}, where).get(), where), "a row"));
    }
    static int column_of(const Automation& r, const std::string& where) {
        return static_cast<int>(to_number(from_variant(*r.get(L"Column", {}, where).get(), where), "a column"));
    }

    // The row (or column) where the filled run starting next to `from` ends; from's own
    // when the next cell is empty. Range.End alone would jump over a gap to the next
    // filled cell, so it is used only once the run is known to be two cells long.
    int run_end(const CellRef& from, int down, int right, int direction) {
        const int own = down ? from.row : from.column;
        const int limit = down ? kMaxRows : kMaxColumns;
        if (own + 1 >= limit) return own;
        const CellRef next{from.row + down, from.column + right};
        const CellRef after{from.row + 2 * down, from.column + 2 * right};
        const RangeRef pair = RangeRef::of(next, after);
        const ValueBlock cells = read_block(pair);
        const CellValue& first = cells[0][0];
        const CellValue& second = down ? cells[1][0] : cells[0][1];
        if (first.is_empty()) return own;
        if (second.is_empty()) return own + 1;
        const std::string where = doing("following the data from", next.a1());
        Automation end = range(next.a1(), where).get_object(L"End", {int_arg(direction)}, where);
        return down ? row_of(end, where) : column_of(end, where);
    }

    Automation sheet_;
    std::optional<std::string> name_;
};

class ExcelWorkbook : public Workbook {
public:
    ExcelWorkbook(Automation application, Automation workbook)
        : application_(std::move(application)), workbook_(std::move(workbook)) {}

    std::shared_ptr<Sheet> sheet(const std::string& name) override {
        const std::string where = "sheet \"" + name + "\"";
        return std::make_shared<ExcelSheet>(worksheets(where).get_object(L"Item", {text_arg(name)}, where));
    }
    // The leftmost sheet of any kind: Sheets counts chart sheets, Worksheets skips them.
    std::shared_ptr<Sheet> first_sheet() override {
        const std::string where = "the first sheet";
        return std::make_shared<ExcelSheet>(
            workbook_.get_object(L"Sheets", {}, where).get_object(L"Item", {int_arg(1)}, where));
    }
    std::shared_ptr<Sheet> active_sheet() override {
        return std::make_shared<ExcelSheet>(workbook_.get_object(L"ActiveSheet", {}, "the active sheet"));
    }
    void run_macro(const std::string& name, const std::optional<DateTime>& argument) override {
        std::vector<Variant> args;
        args.push_back(text_arg(name));
        if (argument) args.push_back(to_variant(CellValue(*argument)));
        application_.call(L"Run", std::move(args), "running macro " + name);
    }

private:
    Automation worksheets(const std::string& where) { return workbook_.get_object(L"Worksheets", {}, where); }

    Automation application_;
    Automation workbook_;
};

class ExcelHost : public SpreadsheetHost {
public:
    ExcelHost(ComRef<IDispatch> application, win::BusyRetry busy) : given_(std::move(application)), busy_(busy) {}

    std::shared_ptr<Workbook> active_workbook() override {
        Automation application = given_ ? Automation(given_, busy_) : attach_running_excel(busy_);
        Variant workbook = application.get(L"ActiveWorkbook", {}, "Excel's active workbook");
        if (workbook->vt != VT_DISPATCH || !workbook->pdispVal)
            throw HostError(with_detail(messages::kExcelNoWorkbook, "Excel's active workbook: Nothing"));

        return std::make_shared<ExcelWorkbook>(application,
                                               application.object_of(std::move(workbook), "Excel's active workbook"));
    }

private:
    ComRef<IDispatch> given_;
    win::BusyRetry busy_;
};

}  // namespace

std::unique_ptr<SpreadsheetHost> make_excel_host() {
    return std::make_unique<ExcelHost>(ComRef<IDispatch>(), win::BusyRetry());
}

std::unique_ptr<SpreadsheetHost> make_excel_host(IDispatch* application, win::BusyRetry busy) {
    return std::make_unique<ExcelHost>(ComRef<IDispatch>::share(application), busy);
}

}  // namespace tarnivex::excel
