#pragma once
// An in-process stand-in for Excel's automation objects, written from Excel's documented
// object model: Application (ActiveWorkbook, Run), Workbook (Name, Worksheets,
// ActiveSheet), Worksheets (Item, Count), Worksheet (Name, Activate, Range), Range
// (Value, Value2, End, Row, Column), each a plain late-bound IDispatch over an in-memory
// workbook. It is what the Excel backend is tested against under Wine.
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/windows/com.hpp"

namespace tarnivex::excel_double {

// What one cell holds, with the VARIANT types Range.Value gives for each.
struct Cell {
    enum class Kind { empty, number, text, date, currency, boolean, error, formula };
    Kind kind = Kind::empty;
    double number = 0;   // number, date serial, currency, boolean (0/1)
    std::wstring text;   // text; the formula as typed
    SCODE error = 0;     // CVErr code (2042 is #N/A)

    static Cell of_number(double v) { return Cell{Kind::number, v, {}, 0}; }
    static Cell of_text(std::wstring t) { return Cell{Kind::text, 0, std::move(t), 0}; }
    static Cell of_date(double serial) { return Cell{Kind::date, serial, {}, 0}; }
    static Cell of_currency(double v) { return Cell{Kind::currency, v, {}, 0}; }
    static Cell of_boolean(bool v) { return Cell{Kind::boolean, v ? 1.0 : 0.0, {}, 0}; }
    static Cell of_error(SCODE code) { return Cell{Kind::error, 0, {}, code}; }
    bool operator==(const Cell&) const = default;
};
void PrintTo(const Cell& cell, std::ostream* out);

// What Excel stores for a text typed into a cell: "" nothing; a leading apostrophe the
// rest as literal text; "=..." (and "+..." "-..." "@..." that are not numbers) a formula;
// a number (also "5%"); TRUE/FALSE; a date "2026/3/6" or "2026-03-06"; else the text.
Cell typed_input(const std::wstring& text);

struct SheetModel {
    std::wstring name;
    std::map<std::pair<int, int>, Cell> cells;  // (row, column), non-empty only
    Cell at(int row, int column) const;
    void set(int row, int column, Cell cell);
};

struct MacroRun {
    std::wstring name;
    std::vector<VARTYPE> argument_types;
    std::vector<double> argument_serials;  // VT_DATE arguments as serials
};

struct WorkbookModel {
    std::wstring name = L"Velmora.xlsm";
    std::vector<SheetModel> sheets;
    std::size_t active = 0;
    std::map<std::wstring, std::function<void(WorkbookModel&)>> macros;
    std::vector<MacroRun> runs;
    int sheet_index(const std::wstring& name) const;  // -1 when there is none
};

struct ExcelModel {
    std::shared_ptr<WorkbookModel> active_workbook;  // null: no workbook open
    int calls = 0;                                   // Invoke calls, to check the one-call rules
};

// The Application object over the model.
win::ComRef<IDispatch> make_application(std::shared_ptr<ExcelModel> model);

// Excel's CLSID for "Excel.Application", under which the running instance registers.
extern const CLSID kExcelApplicationClsid;

}  // namespace tarnivex::excel_double
