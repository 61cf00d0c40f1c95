/*
 * Converts between the VARIANTs that Excel's automation interface passes and the program's cell
 * values. from_variant and to_variant handle one cell. block_from_variant and block_to_variant
 * handle a block held in one two-dimensional SAFEARRAY, walking it column by column.
 * currency_cells and lowest_filled_row inspect the raw VARIANT types directly, because a CellValue
 * no longer shows them. Each SafeArrayAccessData that succeeds is paired with a
 * SafeArrayUnaccessData, on a throw as well.
 */
#include "workbook/excel/excel_values.hpp"

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/messages.hpp"
#include "workbook/messages.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex::excel {

namespace {

// Excel's error values, as CVErr codes in the low word of a VT_ERROR.
const char* error_text(SCODE code) {
    // Only the low 16 bits carry the code, so any higher bits in the scode are ignored; a code not
    // listed reads as "#ERROR!".
    switch (code & 0xFFFF) {
        case 2000: return "#NULL!";
        case 2007: return "#DIV/0!";
        case 2015: return "#VALUE!";
        case 2023: return "#REF!";
        case 2029: return "#NAME?";
        case 2036: return "#NUM!";
        case 2042: return "#N/A";
        default: return "#ERROR!";
    }
}

// What typed into a cell would start a formula: = always; + - @ unless the rest is a
// plain number (typed "-1.5" is the number); and their full-width forms "＝" "＋" "－"
// "＠" always, which Japanese Excel may take for the ASCII ones as they are typed.
bool starts_formula(const std::string& text) {
    if (text.empty()) return false;
    // rfind from position 0 can only match at the start, so this is a prefix test on the UTF-8
    // bytes of each full-width sign.
    for (const char* wide : {"＝", "＋", "－", "＠"}) {
        if (text.rfind(wide, 0) == 0) return true;
    }
    const char c = text.front();
    if (c == '=') return true;
    // "-1.5" is accepted by parse_decimal and stays a number; "-x" is not, so it counts as a
    // formula start.
    return (c == '+' || c == '-' || c == '@') && !parse_decimal(text);
}

}  // namespace

CellValue from_variant(const VARIANT& v, const std::string& where) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL: return CellValue();
        case VT_R8: return CellValue(v.dblVal);
        // CY is an integer scaled by 10000: an int64 of 1234568 gives 123.4568.
        case VT_CY: return CellValue(static_cast<double>(v.cyVal.int64) / 10000.0);
        case VT_DATE: return CellValue(from_serial(v.date));
        case VT_BSTR: return CellValue(win::to_utf8(std::wstring_view(v.bstrVal, SysStringLen(v.bstrVal))));
        // Any nonzero boolVal, VARIANT_TRUE included, gives 1.0.
        case VT_BOOL: return CellValue(v.boolVal ? 1.0 : 0.0);
        case VT_ERROR: return CellValue(error_text(v.scode));
        default: break;
    }
    VARIANT number;
    VariantInit(&number);
    // Other types (integers, decimals) are coerced to a double; because the result is a plain
    // VT_R8, `number` needs no clearing.
    if (SUCCEEDED(VariantChangeType(&number, const_cast<VARIANT*>(&v), 0, VT_R8))) return CellValue(number.dblVal);
    throw HostError(with_detail(messages::kExcelOddAnswer, where + ": a cell value of VARIANT type " + std::to_string(v.vt)));
}

win::Variant to_variant(const CellValue& value, Texts texts) {
    win::Variant out;
    if (value.is_number()) {
        out->vt = VT_R8;
        out->dblVal = value.number();
    } else if (value.is_date()) {
        out->vt = VT_DATE;
        out->date = to_serial(value.date());
    } else if (value.is_text() && !value.text().empty()) {
        const std::string& text = value.text();
        // Texts::kept quotes every text; typed texts are quoted only when starts_formula holds.
        const bool literal = texts == Texts::kept || starts_formula(text);
        const std::wstring wide = win::to_utf16(literal ? "'" + text : text);
        out->vt = VT_BSTR;
        out->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!out->bstrVal) throw HostError(with_detail(messages::kOutOfMemory, "a BSTR"));
    }
    return out;  // empty, and the blank: VT_EMPTY clears the cell
}

ValueBlock block_from_variant(const VARIANT& v, int rows, int columns, const std::string& where) {
    if (!(v.vt & VT_ARRAY)) {
        if (rows == 1 && columns == 1) return ValueBlock{{from_variant(v, where)}};
        throw HostError(with_detail(messages::kExcelOddAnswer, where + ": Excel returned one value for a range of several cells"));
    }
    // A VT_BYREF array is reached through pparray, one level further.
    SAFEARRAY* array = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
    if ((v.vt & VT_TYPEMASK) != VT_VARIANT || !array || SafeArrayGetDim(array) != 2)
        throw HostError(with_detail(messages::kExcelOddAnswer, where + ": Excel returned an array that is not two-dimensional"));
    LONG low_r = 0, high_r = 0, low_c = 0, high_c = 0;
    SafeArrayGetLBound(array, 1, &low_r);
    SafeArrayGetUBound(array, 1, &high_r);
    SafeArrayGetLBound(array, 2, &low_c);
    SafeArrayGetUBound(array, 2, &high_c);
    // Only the counts are compared, not the lower bounds: bounds 1..3 by 1..2 give 3x2.
    const LONG n_rows = high_r - low_r + 1, n_cols = high_c - low_c + 1;
    if (n_rows != rows || n_cols != columns)
        throw HostError(with_detail(messages::kExcelOddAnswer, where + ": Excel returned " + std::to_string(n_rows) + "x" + std::to_string(n_cols) +
                        " values for a " + std::to_string(rows) + "x" + std::to_string(columns) + " range"));
    VARIANT* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    if (FAILED(hr)) throw HostError(with_detail(messages::kExcelOddAnswer, where + ": " + win::hresult_text(hr)));
    // The element for row r and column c sits at r + c*rows: with 3 rows, row 1 of column 2 is
    // data[7].
    ValueBlock block(static_cast<std::size_t>(rows), ValueRow(static_cast<std::size_t>(columns)));
    try {
        // A SAFEARRAY is laid out with its first dimension varying fastest.
        for (int c = 0; c < columns; ++c)
            for (int r = 0; r < rows; ++r) block[r][c] = from_variant(data[r + static_cast<std::size_t>(c) * rows], where);
    } catch (...) {
        // The data is unaccessed before rethrowing, so the array's lock is not left held.
        SafeArrayUnaccessData(array);
        throw;
    }
    SafeArrayUnaccessData(array);
    return block;
}

std::vector<std::pair<int, int>> currency_cells(const VARIANT& v, int rows, int columns) {
    std::vector<std::pair<int, int>> found;
    if (!(v.vt & VT_ARRAY)) {
        if (v.vt == VT_CY) found.emplace_back(0, 0);
        return found;
    }
    SAFEARRAY* array = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
    VARIANT* data = nullptr;
    // An array that cannot be accessed yields no cells, and read_block then keeps the Value
    // results.
    if (!array || FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) return found;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            if (data[r + static_cast<std::size_t>(c) * rows].vt == VT_CY) found.emplace_back(r, c);
    SafeArrayUnaccessData(array);
    return found;
}

int lowest_filled_row(const VARIANT& v, int rows) {
    // A scalar comes from a single-cell read, so a filled cell there is row 1.
    if (!(v.vt & VT_ARRAY)) return v.vt == VT_EMPTY ? 0 : 1;
    SAFEARRAY* array = (v.vt & VT_BYREF) ? *v.pparray : v.parray;
    VARIANT* data = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data))))
        throw HostError(with_detail(messages::kExcelOddAnswer, "a column read from Excel cannot be accessed"));
    int lowest = 0;
    // Scans up from the bottom. With 5 rows and cells 2 and 4 filled, the result is 4; an empty
    // string still counts as filled.
    for (int r = rows - 1; r >= 0; --r) {
        if (data[r].vt != VT_EMPTY) {
            lowest = r + 1;
            break;
        }
    }
    SafeArrayUnaccessData(array);
    return lowest;
}

win::Variant block_to_variant(const ValueBlock& block, Texts texts) {
    const ULONG rows = static_cast<ULONG>(block.size());
    // Zero rows gives a 0 by 0 array.
    const ULONG columns = rows ? static_cast<ULONG>(block.front().size()) : 0;
    // Each bound is {count, lower bound 1}, matching the 1-based bounds of Range.Value.
    SAFEARRAYBOUND bounds[2] = {{rows, 1}, {columns, 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array) throw HostError(with_detail(messages::kOutOfMemory, "a block of " + std::to_string(rows) + " rows"));
    win::Variant out;
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;  // owned by `out` from here on
    VARIANT* data = nullptr;
    const HRESULT hr = SafeArrayAccessData(array, reinterpret_cast<void**>(&data));
    if (FAILED(hr)) throw HostError(with_detail(messages::kExcelOddAnswer, "a block for Excel: " + win::hresult_text(hr)));
    try {
        for (ULONG c = 0; c < columns; ++c)
            for (ULONG r = 0; r < rows; ++r) data[r + c * rows] = to_variant(block[r][c], texts).release();
    } catch (...) {
        SafeArrayUnaccessData(array);
        throw;
    }
    SafeArrayUnaccessData(array);
    return out;
}

}  // namespace tarnivex::excel
