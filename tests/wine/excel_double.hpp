#pragma once
// An in-process stand-in for Excel's automation objects, written from Excel's documented
// object model: Application (ActiveWorkbook, Run), Workbook (Name, Sheets, Worksheets,
// ActiveSheet), Sheets and Worksheets (Item, Count; Sheets has the chart sheets too),
// Worksheet (Name, Activate, Range), Chart (Name, Activate), Range (Value, Value2, End,
// Row, Column), Window (Application), each a plain late-bound IDispatch over an
// in-memory workbook. It is what the Excel backend is tested against under Wine.
// Application also has Calculation and EnableEvents (for every open workbook, as in
// Excel); Workbook has FullName and Application; an instance may hold several workbooks,
// and Run finds a bare macro name in the first open workbook that has it, a name
// qualified by its workbook ('Velmora.xlsm'!vq...) in that workbook alone. Rows a filter
// hid are stepped over by End, as Ctrl+arrow does.
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <set>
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
// a number (also "5%"); TRUE/FALSE; an error value "#N/A", "#DIV/0!"...; a date
// "2026/3/6" or "2026-03-06", or "1/2" (2 January of this year); else the text.
// A leading full-width "＝" "＋" "－" "＠" counts as its ASCII form, as Japanese Excel
// with its input method may take it.
Cell typed_input(const std::wstring& text);

struct SheetModel {
    std::wstring name;
    std::map<std::pair<int, int>, Cell> cells;  // (row, column), non-empty only
    bool chart = false;                          // a chart sheet: in Sheets, not in Worksheets
    std::set<int> hidden_rows{};                 // hidden by a filter or by the user
    Cell at(int row, int column) const;
    void set(int row, int column, Cell cell);
};

struct MacroRun {
    std::wstring name;      // the macro's own name
    std::wstring as_given;  // as Run was given it, qualified by its workbook or not
    std::vector<VARTYPE> argument_types;
    std::vector<double> argument_serials;  // VT_DATE arguments as serials
};

struct WorkbookModel {
    std::wstring name = L"Velmora.xlsm";
    std::wstring path = L"C:\\Users\\user\\Documents";  // the folder; FullName is path\name
    std::vector<SheetModel> sheets;
    std::size_t active = 0;
    std::map<std::wstring, std::function<void(WorkbookModel&)>> macros;
    std::vector<MacroRun> runs;
    int sheet_index(const std::wstring& name) const;  // -1 when there is none
    std::wstring full_name() const { return path.empty() ? name : path + L"\\" + name; }
};

// Excel busy with its user (a cell being edited, a dialog of its own open): it rejects
// calls from outside, `count` of them (kForever: until told otherwise).
struct Rejection {
    static constexpr int kForever = -1;
    std::wstring member;  // "": any call, name look-ups too; else only this member's Invoke
    bool puts_only = false;
    int count = kForever;
    HRESULT answer = RPC_E_CALL_REJECTED;  // or RPC_E_SERVERCALL_RETRYLATER
    ULONGLONG until_tick = 0;  // when not 0: none rejected from this GetTickCount64() on (a dialog closed)
};

// Excel's XlCalculation values.
constexpr int kCalculationAutomatic = -4105;
constexpr int kCalculationManual = -4135;

struct ExcelModel {
    std::shared_ptr<WorkbookModel> active_workbook;  // null: no workbook open
    // Every open workbook in the order opened, the active one among them; empty: the
    // active one alone.
    std::vector<std::shared_ptr<WorkbookModel>> workbooks;
    int calculation = kCalculationAutomatic;  // Application.Calculation
    bool events = true;                       // Application.EnableEvents
    int calls = 0;                                   // Invoke calls answered, to check the one-call rules
    std::vector<Rejection> rejections;
    int rejected = 0;  // calls rejected so far
    // The rejection of a call to `member` (nullptr: a name look-up or a call whose member
    // is not known), counted; S_OK when the call is taken.
    HRESULT reject(const wchar_t* member, bool put);
};

// The Application object over the model.
win::ComRef<IDispatch> make_application(std::shared_ptr<ExcelModel> model);

// The Workbook object of one of the model's workbooks, as the object table holds it under
// the file moniker of its full name.
win::ComRef<IDispatch> make_workbook(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> workbook);

// A workbook window's Window object, whose Application is `application`.
win::ComRef<IDispatch> make_window(std::shared_ptr<ExcelModel> model, win::ComRef<IDispatch> application);

// A message filter for the apartment that serves the double to other processes: it
// rejects incoming automation calls as the model's any-call rejections say, as Excel's
// own filter does while it is busy.
win::ComRef<IMessageFilter> make_busy_filter(std::shared_ptr<ExcelModel> model);

// Excel's windows for one workbook window: a top-level XLMAIN holding an XLDESK holding
// an EXCEL7 that answers WM_GETOBJECT for OBJID_NATIVEOM with its Window object. Made
// on the calling thread, whose messages must be served; destroyed with this.
class ExcelWindows {
public:
    // `reachable` false: the EXCEL7 window ignores WM_GETOBJECT, as Windows keeps an Excel run
    // as administrator from answering a program that is not.
    ExcelWindows(std::shared_ptr<ExcelModel> model, win::ComRef<IDispatch> application, bool reachable = true);
    ExcelWindows(const ExcelWindows&) = delete;
    ExcelWindows& operator=(const ExcelWindows&) = delete;
    ~ExcelWindows();
    HWND main_window() const { return main_; }
    int object_requests() const { return requests_; }  // WM_GETOBJECT for OBJID_NATIVEOM answered

private:
    static LRESULT CALLBACK book_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    win::ComRef<IDispatch> window_;
    HWND main_ = nullptr;
    int requests_ = 0;
    bool reachable_ = true;
};

// Excel's CLSID for "Excel.Application", under which the running instance registers.
extern const CLSID kExcelApplicationClsid;

}  // namespace tarnivex::excel_double
