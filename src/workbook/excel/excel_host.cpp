#include "workbook/excel/excel_host.hpp"

#include <algorithm>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/utf16.hpp"
#include "workbook/messages.hpp"
#include "workbook/workbook_name.hpp"
#include "workbook/excel/automation.hpp"
#include "workbook/excel/excel_attach.hpp"
#include "workbook/excel/excel_values.hpp"

namespace tarnivex::excel {

namespace {

// Excel's XlDirection constants for Range.End.
constexpr int kXlDown = -4121;
constexpr int kXlToRight = -4161;

// Excel's run-time error 1004, as an automation client receives it.
constexpr HRESULT kExcelError1004 = static_cast<HRESULT>(0x800A03EC);

// Excel's XlCalculation constants for Application.Calculation.
constexpr int kXlCalculationAutomatic = -4105;
constexpr int kXlCalculationManual = -4135;
constexpr int kXlCalculationSemiautomatic = 2;

// A macro of this very workbook, 'Velmora.xlsm'!name: Application.Run given a bare name may
// find a namesake in another open workbook.
std::string qualified_macro(const std::string& workbook_name, const std::string& macro) {
    std::string quoted;
    for (const char c : workbook_name) {
        quoted += c;
        if (c == '\'') quoted += '\'';
    }
    return "'" + quoted + "'!" + macro;
}

class ExcelSheet : public Sheet {
public:
    explicit ExcelSheet(Automation sheet) : sheet_(std::move(sheet)) {}

    // Read once: the descriptions of every later failure name the sheet.
    std::string name() override {
        if (!name_) name_ = text_of(sheet_.get(L"Name", {}, "the sheet's name"));
        return *name_;
    }
    void activate() override { sheet_.call(L"Activate", {}, "activating sheet " + name()); }

    CellValue read_cell(const CellRef& cell) override { return read_block(RangeRef{cell, cell})[0][0]; }
    void write_cell(const CellRef& cell, const CellValue& value) override {
        const std::string where = doing("writing", cell.a1());
        range(cell.a1(), where).put(L"Value", {}, to_variant(value), where);
    }

    // Value keeps dates as dates; a currency cell it cuts to four decimals (123.456789 reads
    // 123.4568), so those cells, when there are any, are taken from Value2, which is exact.
    ValueBlock read_block(const RangeRef& r) override {
        const std::string where = doing("reading", r.a1());
        Automation cells = range(r.a1(), where);
        Variant values = cells.get(L"Value", {}, where);
        ValueBlock block = block_from_variant(*values.get(), r.rows(), r.columns(), where);
        const auto currency = currency_cells(*values.get(), r.rows(), r.columns());
        if (currency.empty()) return block;
        Variant exact = cells.get(L"Value2", {}, where);
        const ValueBlock digits = block_from_variant(*exact.get(), r.rows(), r.columns(), where);
        for (const auto& [row, column] : currency) block[row][column] = digits[row][column];
        return block;
    }
    void write_column(int column, int first_row, const std::vector<CellValue>& values, Texts texts) override {
        ValueBlock block;
        block.reserve(values.size());
        for (const auto& v : values) block.push_back({v});
        write_block(CellRef{first_row, column}, block, texts);
    }
    void write_block(const CellRef& top_left, const ValueBlock& block, Texts texts) override {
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
        range(r.a1(), where).put(L"Value", {}, block_to_variant(block, texts), where);
    }

    int filled_run_down(const CellRef& start) override { return run_end(start, 1, 0, kXlDown); }
    // End(xlUp) stops at the lowest visible cell: under a filter left on a history sheet it
    // would land above hidden rows and the next row would be written over them. The column's
    // cells above the start are read in one call instead and the lowest filled one taken,
    // hidden or not.
    int last_filled_row_up(int column, int start_row) override {
        if (start_row <= 1) return 1;
        const RangeRef above{CellRef{1, column}, CellRef{std::min(start_row, kMaxRows + 1) - 1, column}};
        const std::string where = doing("looking up from", CellRef{start_row, column}.a1());
        Variant values = range(above.a1(), where).get(L"Value2", {}, where);
        const int lowest = lowest_filled_row(*values.get(), above.rows());
        return lowest > 0 ? lowest : 1;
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
    ExcelWorkbook(Automation application, Automation workbook, win::BusyRetry busy)
        : application_(std::move(application)), workbook_(std::move(workbook)), busy_(busy),
          thread_(GetCurrentThreadId()) {
        // Kept for a call from another thread; without the table only this thread calls.
        if (SUCCEEDED(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_IGlobalInterfaceTable, reinterpret_cast<void**>(table_.put()))) &&
            FAILED(table_->RegisterInterfaceInGlobal(application_.get(), IID_IDispatch, &cookie_)))
            cookie_ = 0;
    }
    ~ExcelWorkbook() override {
        if (cookie_) table_->RevokeInterfaceFromGlobal(cookie_);
    }
    ExcelWorkbook(const ExcelWorkbook&) = delete;
    ExcelWorkbook& operator=(const ExcelWorkbook&) = delete;

    // A name Excel does not know (a renamed sheet) fails with Excel's "subscript out of range"
    // (DISP_E_BADINDEX, given directly or inside its EXCEPINFO): told as the sheet that is
    // not there, as on every host, since trying again cannot mend it.
    std::shared_ptr<Sheet> sheet(const std::string& name) override {
        const std::string where = "sheet \"" + name + "\"";
        Automation sheets = worksheets(where);
        try {
            return std::make_shared<ExcelSheet>(sheets.get_object(L"Item", {text_arg(name)}, where));
        } catch (const ExcelFailure& e) {
            if (e.code != DISP_E_BADINDEX) throw;
            throw HostError(with_detail(fill(messages::kNoSheet, {name}), detail_of(e.what())));
        }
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
        if (!name_) name_ = text_of(workbook_.get(L"Name", {}, "the workbook's name"));
        std::vector<Variant> args;
        args.push_back(text_arg(qualified_macro(*name_, name)));
        if (argument) args.push_back(to_variant(CellValue(*argument)));
        const std::string given = qualified_macro(*name_, name);
        try {
            application_.call(L"Run", std::move(args), "running macro " + name);
        } catch (const ExcelFailure& e) {
            // Excel's "cannot run the macro '<name as given>'" (error 1004): the macro is not in
            // the workbook or macros are disabled. A 1004 raised inside the macro itself does
            // not name it so, and stays Excel's failure.
            if (e.code != kExcelError1004 || e.excel_text.find(given) == std::string::npos) throw;
            throw HostError(with_detail(fill(messages::kNoMacro, {name}), detail_of(e.what())));
        }
    }
    std::string full_name() override { return text_of(workbook_.get(L"FullName", {}, "the workbook's full name")); }
    HostSettings read_settings() override {
        const std::string where = "Excel's calculation mode and events";
        HostSettings settings;
        const double mode = number_of(application_.get(L"Calculation", {}, where), where);
        settings.calculation = mode == kXlCalculationManual          ? Calculation::manual
                               : mode == kXlCalculationSemiautomatic ? Calculation::semiautomatic
                                                                     : Calculation::automatic;
        settings.events = number_of(application_.get(L"EnableEvents", {}, where), where) != 0;
        return settings;
    }
    // Each setting in a call of its own, retried while Excel is busy. Called from another
    // thread (the run ended from outside while this one waits), the call goes out from
    // there through the apartment's table of interfaces. A refusal says what is still off
    // and how to put it back; a setting the user had off anyway is left so.
    void restore_setting(HostSetting which, const HostSettings& settings) override {
        const bool calculation = which == HostSetting::calculation;
        const std::string where = calculation ? "restoring Excel's calculation mode" : "restoring Excel's events";
        const int mode = settings.calculation == Calculation::manual          ? kXlCalculationManual
                         : settings.calculation == Calculation::semiautomatic ? kXlCalculationSemiautomatic
                                                                              : kXlCalculationAutomatic;
        try {
            const Automation application = application_here();
            if (calculation) {
                application.put(L"Calculation", {}, int_arg(mode), where);
            } else {
                Variant events;
                events->vt = VT_BOOL;
                events->boolVal = settings.events ? VARIANT_TRUE : VARIANT_FALSE;
                application.put(L"EnableEvents", {}, std::move(events), where);
            }
        } catch (const HostError& e) {
            // What the user had off is off still: nothing to tell.
            if (calculation ? settings.calculation == Calculation::manual : !settings.events) return;
            const std::string sentence =
                calculation ? fill(messages::kExcelCalculationLeftManual,
                                   {settings.calculation == Calculation::semiautomatic ? messages::kExcelCalculationSemiautomatic
                                                                                       : messages::kExcelCalculationAutomatic})
                            : std::string(messages::kExcelEventsLeftOff);
            throw HostError(with_detail(sentence, detail_of(e.what())));
        }
    }

private:
    static std::string text_of(Variant v) {
        const CellValue value = from_variant(*v.get(), "a name");
        return value.is_text() ? value.text() : value.describe();
    }
    static double number_of(Variant v, const std::string& where) {
        return to_number(from_variant(*v.get(), where), where);
    }

    Automation worksheets(const std::string& where) { return workbook_.get_object(L"Worksheets", {}, where); }

    // The Application as this thread may call it.
    Automation application_here() const {
        if (GetCurrentThreadId() == thread_) return application_;
        ComRef<IDispatch> here;
        const HRESULT hr = cookie_ ? table_->GetInterfaceFromGlobal(cookie_, IID_IDispatch, reinterpret_cast<void**>(here.put()))
                                   : E_NOINTERFACE;
        if (FAILED(hr)) raise_host_error("Excel's Application on another thread", hr, nullptr);
        return Automation(std::move(here), busy_);
    }

    Automation application_;
    Automation workbook_;
    win::BusyRetry busy_;
    DWORD thread_;
    ComRef<IGlobalInterfaceTable> table_;
    DWORD cookie_ = 0;
    std::optional<std::string> name_;
};

// The two workbooks as the box names them: their file names, or their whole paths when the
// names alone are the same (a copy in another folder).
std::string not_the_clicked(const std::string& clicked, const std::string& active) {
    std::string first = workbook_file_name(clicked);
    std::string second = workbook_file_name(active);
    if (CompareStringOrdinal(win::to_utf16(first).c_str(), -1, win::to_utf16(second).c_str(), -1, TRUE) == CSTR_EQUAL) {
        first = readable_full_name(clicked);
        second = readable_full_name(active);
    }
    return fill(messages::kNotTheClickedWorkbook, {first, second});
}

// Windows compares paths without regard to case.
bool same_path(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

class ExcelHost : public SpreadsheetHost {
public:
    ExcelHost(ComRef<IDispatch> application, win::BusyRetry busy, std::optional<std::wstring> clicked)
        : given_(std::move(application)), busy_(busy), clicked_(std::move(clicked)), front_(GetForegroundWindow()) {}

    std::shared_ptr<Workbook> active_workbook() override {
        // The instance is chosen once, at the run's first attach: the program's own windows
        // take the foreground once it shows them, and the object table may name another
        // instance, so a later unit would find another Excel. Its active workbook is taken
        // afresh at every attach.
        if (!given_) given_ = ComRef<IDispatch>::share(attach_running_excel(busy_, clicked_, front_).get());
        Automation application(given_, busy_);
        Variant workbook = application.get(L"ActiveWorkbook", {}, "Excel's active workbook");
        if (workbook->vt != VT_DISPATCH || !workbook->pdispVal)
            throw HostError(with_detail(messages::kExcelNoWorkbook, "Excel's active workbook: Nothing"));
        auto active = std::make_shared<ExcelWorkbook>(
            application, application.object_of(std::move(workbook), "Excel's active workbook"), busy_);
        if (clicked_ && !clicked_->empty()) {
            const std::string full_name = active->full_name();
            if (!same_path(win::to_utf16(full_name), *clicked_))
                throw HostError(with_detail(
                    not_the_clicked(win::to_utf8(*clicked_), full_name),
                    "TARNIVEX_WORKBOOK: " + readable_full_name(win::to_utf8(*clicked_)) +
                        ", ActiveWorkbook.FullName: " + readable_full_name(full_name)));
        }
        return active;
    }

private:
    ComRef<IDispatch> given_;
    win::BusyRetry busy_;
    std::optional<std::wstring> clicked_;
    // The window in front when the program started, before its own windows took the
    // foreground: the Excel whose button was pressed, or the one the user looked at.
    HWND front_;
};

// The full name the workbook's buttons pass in TARNIVEX_WORKBOOK; nullopt when the program
// was started by hand.
std::optional<std::wstring> clicked_workbook() {
    const DWORD size = GetEnvironmentVariableW(L"TARNIVEX_WORKBOOK", nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(L"TARNIVEX_WORKBOOK", value.data(), size);
    value.resize(length);
    if (value.empty()) return std::nullopt;
    return value;
}

}  // namespace

std::unique_ptr<SpreadsheetHost> make_excel_host(win::BusyRetry busy) {
    return std::make_unique<ExcelHost>(ComRef<IDispatch>(), busy, clicked_workbook());
}

std::unique_ptr<SpreadsheetHost> make_excel_host(IDispatch* application, win::BusyRetry busy,
                                                 std::optional<std::wstring> clicked) {
    return std::make_unique<ExcelHost>(ComRef<IDispatch>::share(application), busy, std::move(clicked));
}

}  // namespace tarnivex::excel
