// Excel's objects over the in-memory model, as its object model documents them.
#include <cwchar>

#include "common/windows/utf16.hpp"
#include "dispatch_object.hpp"
#include "workbook/a1.hpp"

namespace tarnivex::excel_double {

// Sheet bounds used by End's edge test.
constexpr int kLastRow = 1048576;
constexpr int kLastColumn = 16384;
constexpr SCODE kExcelFailure = static_cast<SCODE>(0x800A03EC);

namespace {

// Builds the VARIANT a get returns; the caller owns any BSTR in it. Value2 gives dates and
// currency as plain VT_R8, while Value gives VT_DATE and VT_CY; an empty cell stays VT_EMPTY from
// VariantInit.
VARIANT value_of(const Cell& c, bool value2) {
    VARIANT v;
    VariantInit(&v);
    switch (c.kind) {
        case Cell::Kind::empty: break;
        case Cell::Kind::number: v.vt = VT_R8; v.dblVal = c.number; break;
        case Cell::Kind::text:
            v.vt = VT_BSTR;
            v.bstrVal = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
            break;
        case Cell::Kind::date:
            if (value2) { v.vt = VT_R8; v.dblVal = c.number; } else { v.vt = VT_DATE; v.date = c.number; }
            break;
        case Cell::Kind::currency:
            if (value2) {
                v.vt = VT_R8;
                v.dblVal = c.number;
            } else {
                v.vt = VT_CY;
                // CY holds the amount times 10000 as an integer, rounded half away from zero:
                // 1.23456 becomes 12346 and -1.23456 becomes -12346.
                v.cyVal.int64 = static_cast<LONGLONG>(c.number * 10000.0 + (c.number < 0 ? -0.5 : 0.5));
            }
            break;
        case Cell::Kind::boolean: v.vt = VT_BOOL; v.boolVal = c.number != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        // The CVErr code goes in the low word; cell_of masks it back out with 0xFFFF.
        case Cell::Kind::error: v.vt = VT_ERROR; v.scode = static_cast<SCODE>(0x800A0000 | c.error); break;
        // Formulas are not evaluated here, but for ="" whose result Excel gives as an empty
        // BSTR; any other reads as #NAME?, which no literal text does.
        case Cell::Kind::formula:
            if (c.text == L"=\"\"") {
                v.vt = VT_BSTR;
                v.bstrVal = SysAllocString(L"");
            } else {
                v.vt = VT_ERROR;
                v.scode = static_cast<SCODE>(0x800A0000 | 2029);
            }
            break;
    }
    return v;
}

// What assigning one VARIANT to Range.Value stores.
Cell cell_of(const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL: return Cell{};
        // Strings go through typed_input, so assigning "=A1" stores a formula and "5%" the number
        // 0.05, as typing them would.
        case VT_BSTR: return typed_input(std::wstring(v.bstrVal, SysStringLen(v.bstrVal)));
        case VT_DATE: return Cell::of_date(v.date);
        case VT_CY: return Cell::of_currency(static_cast<double>(v.cyVal.int64) / 10000.0);
        case VT_BOOL: return Cell::of_boolean(v.boolVal != VARIANT_FALSE);
        case VT_ERROR: return Cell::of_error(v.scode & 0xFFFF);
        default: break;
    }
    // Any other type, such as an integer, is coerced to a double; a value that cannot be coerced
    // raises a type mismatch.
    VARIANT number;
    VariantInit(&number);
    if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&v), 0, VT_R8))) throw Fault{DISP_E_TYPEMISMATCH, L"型が一致しません。"};
    return Cell::of_number(number.dblVal);
}

// Answers for the rectangle r_ on sheet sheet_ of wb_. The sheet is looked up by index on every
// access, so the object sees later changes to the model.
class RangeObject : public DispatchObject {
public:
    RangeObject(std::shared_ptr<ExcelModel> m, std::shared_ptr<WorkbookModel> wb, std::size_t sheet, RangeRef r)
        : DispatchObject(std::move(m), {L"Value", L"Value2", L"End", L"Row", L"Column", L"Count", L"Address"}),
          wb_(std::move(wb)), sheet_(sheet), r_(r) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args, const VARIANT* value,
                VARIANT& out) override {
        // An empty member name is treated as Value, for both get and put.
        if (member.empty() || _wcsicmp(member.c_str(), L"Value") == 0 || _wcsicmp(member.c_str(), L"Value2") == 0) {
            if (put) return assign(*value);
            return read(out, _wcsicmp(member.c_str(), L"Value2") == 0);
        }
        // Every other member is read-only, so a put to it reports no such member.
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"End") == 0) {
            if (args.size() != 1) throw Fault{DISP_E_BADPARAMCOUNT, L"引数の数が一致していません。"};
            // End moves from the top-left cell only and yields a one-cell range at the cell it
            // reaches.
            return give(out, new RangeObject(model_, wb_, sheet_, RangeRef{end(int_of(*args[0])), end(int_of(*args[0]))}));
        }
        if (_wcsicmp(member.c_str(), L"Row") == 0) return integer(out, r_.first.row);
        if (_wcsicmp(member.c_str(), L"Column") == 0) return integer(out, r_.first.column);
        // Cells in the rectangle: A1:C2 gives 6.
        if (_wcsicmp(member.c_str(), L"Count") == 0) return integer(out, r_.rows() * r_.columns());
        if (_wcsicmp(member.c_str(), L"Address") == 0) return text(out, win::to_utf16(r_.a1()));
        no_member(member);
    }

private:
    SheetModel& sheet() { return wb_->sheets.at(sheet_); }

    // One cell reads as a scalar. More cells read as a 1-based rows-by-columns array, so B2:C3
    // gives (1,1)=B2 and (2,2)=C3.
    void read(VARIANT& out, bool value2) {
        if (r_.rows() == 1 && r_.columns() == 1) {
            out = value_of(sheet().at(r_.first.row, r_.first.column), value2);
            return;
        }
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(r_.rows()), 1}, {static_cast<ULONG>(r_.columns()), 1}};
        SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
        for (LONG i = 1; i <= r_.rows(); ++i) {
            for (LONG j = 1; j <= r_.columns(); ++j) {
                VARIANT v = value_of(sheet().at(r_.first.row + i - 1, r_.first.column + j - 1), value2);
                LONG index[2] = {i, j};
                // SafeArrayPutElement copies the VARIANT, so the local copy is cleared afterwards.
                SafeArrayPutElement(array, index, &v);
                VariantClear(&v);
            }
        }
        out.vt = VT_ARRAY | VT_VARIANT;
        out.parray = array;
    }

    // An array fills the range from its top-left; cells the array does not reach get
    // #N/A, and a single value fills every cell, as in Excel.
    void assign(const VARIANT& value) {
        if (!(value.vt & VT_ARRAY)) {
            const Cell c = cell_of(value);
            for (int i = r_.first.row; i <= r_.last.row; ++i)
                for (int j = r_.first.column; j <= r_.last.column; ++j) sheet().set(i, j, c);
            return;
        }
        // A by-reference array is reached through pparray.
        SAFEARRAY* array = (value.vt & VT_BYREF) ? *value.pparray : value.parray;
        if (SafeArrayGetDim(array) != 2) throw Fault{kExcelFailure, L"この double は 2 次元配列だけを受け付けます。"};
        LONG lr = 0, ur = 0, lc = 0, uc = 0;
        SafeArrayGetLBound(array, 1, &lr);
        SafeArrayGetUBound(array, 1, &ur);
        SafeArrayGetLBound(array, 2, &lc);
        SafeArrayGetUBound(array, 2, &uc);
        // Indices count from the array's own lower bounds, so 0-based and 1-based arrays both put
        // their first element at the range's top-left, and elements beyond the range are ignored.
        // Writing a 1×2 array to A1:B2 fills A1 and B1 and leaves #N/A in A2 and B2.
        for (int i = 0; i < r_.rows(); ++i) {
            for (int j = 0; j < r_.columns(); ++j) {
                Cell c = Cell::of_error(2042);
                if (lr + i <= ur && lc + j <= uc) {
                    VARIANT v;
                    VariantInit(&v);
                    LONG index[2] = {lr + i, lc + j};
                    // The element is copied out, converted like a single value, and then freed.
                    SafeArrayGetElement(array, index, &v);
                    c = cell_of(v);
                    VariantClear(&v);
                }
                sheet().set(r_.first.row + i, r_.first.column + j, c);
            }
        }
    }

    bool filled(int row, int column) { return sheet().at(row, column).kind != Cell::Kind::empty; }

    // Ctrl+arrow from the range's top-left cell: along the data to its edge, or over the
    // gap to the next filled cell, or to the sheet's edge.
    CellRef end(int direction) {
        int dr = 0, dc = 0;
        switch (direction) {
            case -4121: dr = 1; break;   // xlDown
            case -4162: dr = -1; break;  // xlUp
            case -4161: dc = 1; break;   // xlToRight
            case -4159: dc = -1; break;  // xlToLeft
            default: throw Fault{kExcelFailure, L"'End' メソッドは失敗しました: 'Range' オブジェクト"};
        }
        // Hidden rows are stepped over as if they were not there: under a filter, End(xlUp)
        // from below the data stops at the lowest visible filled cell.
        auto inside = [](int row, int column) { return row >= 1 && row <= kLastRow && column >= 1 && column <= kLastColumn; };
        // Vertical steps skip hidden rows but stop at the sheet's edge; horizontal steps stay in
        // their row whatever is hidden.
        auto step = [&](CellRef from) {
            CellRef next{from.row + dr, from.column + dc};
            while (dr != 0 && inside(next.row, next.column) && sheet().hidden_rows.count(next.row)) next.row += dr;
            return next;
        };
        CellRef at = r_.first;
        CellRef next = step(at);
        // Already at the sheet's edge in this direction: End stays where it started.
        if (!inside(next.row, next.column)) return at;
        // Start and neighbour both filled: run along the block to its last filled cell. With A1:A3
        // filled and A4 empty, End(xlDown) from A1 gives A3.
        if (filled(at.row, at.column) && filled(next.row, next.column)) {
            while (inside(next.row, next.column) && filled(next.row, next.column)) {
                at = next;
                next = step(at);
            }
            return at;
        }
        // Otherwise cross the gap to the next filled cell, or to the last cell before the edge.
        // From A3, with A4:A6 empty and A7 filled, xlDown gives A7; down an empty column from A1
        // it gives row 1048576.
        for (;;) {
            at = next;
            next = step(at);
            if (!inside(next.row, next.column) || filled(at.row, at.column)) return at;
        }
    }

    std::shared_ptr<WorkbookModel> wb_;
    std::size_t sheet_;
    RangeRef r_;
};

// A worksheet, or a chart sheet: that has a name and a place among the sheets, but no cells.
class WorksheetObject : public DispatchObject {
public:
    // A chart sheet's member-name list leaves out Range and Cells.
    WorksheetObject(std::shared_ptr<ExcelModel> m, std::shared_ptr<WorkbookModel> wb, std::size_t index)
        : DispatchObject(std::move(m), wb->sheets.at(index).chart
                                           ? std::vector<std::wstring>{L"Name", L"Activate", L"Index"}
                                           : std::vector<std::wstring>{L"Name", L"Activate", L"Range", L"Cells", L"Index"}),
          wb_(std::move(wb)), index_(index) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args, const VARIANT*,
                VARIANT& out) override {
        // Every member of a sheet is read-only.
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"Name") == 0) return text(out, wb_->sheets.at(index_).name);
        // Index is 1-based: the first sheet gives 1.
        if (_wcsicmp(member.c_str(), L"Index") == 0) return integer(out, static_cast<int>(index_ + 1));
        if (_wcsicmp(member.c_str(), L"Activate") == 0) {
            // Activating only moves the workbook's active index, which ActiveSheet reads.
            wb_->active = index_;
            return;
        }
        if (_wcsicmp(member.c_str(), L"Range") == 0) {
            if (args.empty() || args.size() > 2) throw Fault{DISP_E_BADPARAMCOUNT, L"引数の数が一致していません。"};
            try {
                RangeRef r = RangeRef::parse(win::to_utf8(text_of(*args[0])));
                // With two arguments the second gives the far corner: Range("A1", "C3") is A1:C3.
                if (args.size() == 2) r.last = RangeRef::parse(win::to_utf8(text_of(*args[1]))).last;
                return give(out, new RangeObject(model_, wb_, index_, r));
            } catch (const Fault&) {
                throw;
            } catch (const std::exception&) {
                throw Fault{kExcelFailure, L"'Range' メソッドは失敗しました: '_Worksheet' オブジェクト"};
            }
        }
        // Cells(row, column) needs exactly two arguments; any other count falls through to
        // no_member.
        if (_wcsicmp(member.c_str(), L"Cells") == 0 && args.size() == 2) {
            const CellRef c{int_of(*args[0]), int_of(*args[1])};
            return give(out, new RangeObject(model_, wb_, index_, RangeRef{c, c}));
        }
        no_member(member);
    }

private:
    std::shared_ptr<WorkbookModel> wb_;
    std::size_t index_;
};

}  // namespace

DispatchObject* new_sheet(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, std::size_t index) {
    return new WorksheetObject(std::move(model), std::move(wb), index);
}

// Declared here so that WorkbookObject's Application member can make an Application before that
// class is defined below.
DispatchObject* new_application(std::shared_ptr<ExcelModel> model);

namespace {

class WorkbookObject : public DispatchObject {
public:
    WorkbookObject(std::shared_ptr<ExcelModel> m, std::shared_ptr<WorkbookModel> wb)
        : DispatchObject(std::move(m), {L"Name", L"Worksheets", L"Sheets", L"ActiveSheet", L"FullName", L"Path",
                                        L"Application"}),
          wb_(std::move(wb)) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args, const VARIANT*,
                VARIANT& out) override {
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"Name") == 0) return text(out, wb_->name);
        if (_wcsicmp(member.c_str(), L"FullName") == 0) return text(out, wb_->full_name());
        if (_wcsicmp(member.c_str(), L"Path") == 0) return text(out, wb_->path);
        // Each read makes a new Application object over the same model, so the objects differ but
        // share their state.
        if (_wcsicmp(member.c_str(), L"Application") == 0) return give(out, new_application(model_));
        if (_wcsicmp(member.c_str(), L"ActiveSheet") == 0) return give(out, new_sheet(model_, wb_, wb_->active));
        const bool sheets = _wcsicmp(member.c_str(), L"Sheets") == 0;
        if (sheets || _wcsicmp(member.c_str(), L"Worksheets") == 0) {
            // Sheets(index): the collection's default member, Item.
            if (args.empty()) return give(out, new_sheets(model_, wb_, sheets));
            // Only the first argument is used as the item's index.
            return give(out, sheet_item(model_, wb_, sheets, *args[0]));
        }
        no_member(member);
    }

private:
    std::shared_ptr<WorkbookModel> wb_;
};

class Application : public DispatchObject {
public:
    explicit Application(std::shared_ptr<ExcelModel> m)
        : DispatchObject(std::move(m), {L"Name", L"ActiveWorkbook", L"ActiveSheet", L"Run", L"Calculation",
                                        L"EnableEvents"}) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args, const VARIANT* value,
                VARIANT& out) override {
        if (_wcsicmp(member.c_str(), L"Calculation") == 0) {
            if (!put) return integer(out, model_->calculation);
            const int mode = int_of(*value);
            // Besides the two constants, only the value 2 is accepted.
            if (mode != kCalculationAutomatic && mode != kCalculationManual && mode != 2)
                throw Fault{kExcelFailure, L"Application クラスの Calculation プロパティを設定できません。"};
            model_->calculation = mode;
            return;
        }
        if (_wcsicmp(member.c_str(), L"EnableEvents") == 0) {
            if (put) {
                // Any non-zero integer turns events on; zero turns them off.
                model_->events = int_of(*value) != 0;
                return;
            }
            out.vt = VT_BOOL;
            out.boolVal = model_->events ? VARIANT_TRUE : VARIANT_FALSE;
            return;
        }
        // From here on every member is read-only.
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"Name") == 0) return text(out, L"Microsoft Excel");
        auto wb = model_->active_workbook;
        if (_wcsicmp(member.c_str(), L"ActiveWorkbook") == 0) {
            if (!wb) {  // Nothing
                out.vt = VT_DISPATCH;
                out.pdispVal = nullptr;
                return;
            }
            return give(out, new WorkbookObject(model_, wb));
        }
        // With no workbook open, ActiveSheet falls through to no_member.
        if (_wcsicmp(member.c_str(), L"ActiveSheet") == 0 && wb) return give(out, new_sheet(model_, wb, wb->active));
        if (_wcsicmp(member.c_str(), L"Run") == 0) return run(args);
        no_member(member);
    }

private:
    // Run(Macro, Arg1, ...): 'Book.xlsm'!Name (or Book.xlsm!Name) in that open workbook
    // alone; a bare name in the first open workbook that has such a macro, whichever is
    // active, as Excel may.
    void run(const std::vector<const VARIANT*>& args) {
        if (args.empty()) throw Fault{DISP_E_BADPARAMCOUNT, L"引数の数が一致していません。"};
        const std::wstring given = text_of(*args[0]);
        std::wstring name = given;
        std::vector<std::shared_ptr<WorkbookModel>> open = model_->workbooks;
        // When no list of open workbooks is kept, only the active one is searched.
        if (open.empty() && model_->active_workbook) open.push_back(model_->active_workbook);
        std::shared_ptr<WorkbookModel> wb;
        // The last '!' splits the workbook from the macro name.
        if (const std::size_t bang = given.rfind(L'!'); bang != std::wstring::npos) {
            std::wstring book = given.substr(0, bang);
            name = given.substr(bang + 1);
            // A quoted name loses its outer quotes and each doubled quote becomes one: 'A''s.xlsm'
            // becomes A's.xlsm.
            if (book.size() >= 2 && book.front() == L'\'' && book.back() == L'\'') {
                std::wstring unquoted;
                for (std::size_t i = 1; i + 1 < book.size(); ++i) {
                    unquoted += book[i];
                    if (book[i] == L'\'' && book[i + 1] == L'\'') ++i;
                }
                book = unquoted;
            }
            // Workbook names match case-insensitively and the loop does not stop, so if two open
            // workbooks share a name the later one is taken.
            for (const auto& candidate : open) {
                if (_wcsicmp(candidate->name.c_str(), book.c_str()) == 0) wb = candidate;
            }
            // A named workbook without the macro counts as not found; macro names match
            // case-sensitively, as std::map keys.
            if (wb && wb->macros.find(name) == wb->macros.end()) wb.reset();
        } else {
            for (const auto& candidate : open) {
                if (!wb && candidate->macros.find(name) != candidate->macros.end()) wb = candidate;
            }
        }
        // The iterator is used only after the null check below.
        auto it = wb ? wb->macros.find(name) : decltype(wb->macros.end()){};
        if (!wb) {
            throw Fault{kExcelFailure, L"マクロ '" + given +
                                           L"' を実行できません。このブックでマクロが使用できないか、"
                                           L"またはすべてのマクロが無効になっている可能性があります。"};
        }
        // The run is logged with the arguments that follow the macro name, and a non-date
        // argument's serial is 0. The entry is appended before the macro runs, so the macro can
        // see its own entry.
        MacroRun log{name, given, {}, {}};
        for (std::size_t i = 1; i < args.size(); ++i) {
            log.argument_types.push_back(args[i]->vt);
            log.argument_serials.push_back(args[i]->vt == VT_DATE ? args[i]->date : 0.0);
        }
        wb->runs.push_back(log);
        // The macro gets the workbook by reference and may change its sheets and cells.
        it->second(*wb);
    }
};

}  // namespace


DispatchObject* new_application(std::shared_ptr<ExcelModel> model) { return new Application(std::move(model)); }

win::ComRef<IDispatch> make_application(std::shared_ptr<ExcelModel> model) {
    return win::ComRef<IDispatch>::adopt(new Application(std::move(model)));
}

win::ComRef<IDispatch> make_workbook(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> workbook) {
    return win::ComRef<IDispatch>::adopt(new WorkbookObject(std::move(model), std::move(workbook)));
}

}  // namespace tarnivex::excel_double
