/*
 * Turns text typed into a cell into the Cell Excel would store, and does the small bookkeeping of
 * the in-memory model: cell lookup and storage, sheet lookup by name, and the busy-Excel rejection
 * check. typed_input tries its readings in a fixed order: apostrophe, formula, number, boolean,
 * full date, month/day, error value, then plain text. Each parsing helper returns nullopt unless
 * the whole string fits its form. ExcelModel::reject is consulted once per call and changes the
 * counters of the rejection it applies.
 */
#include "excel_double.hpp"

#include "dispatch_object.hpp"

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <ostream>

#include "common/windows/utf16.hpp"
#include "workbook/a1.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex::excel_double {

const CLSID kExcelApplicationClsid = {0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

namespace {

// Accepts only a whole-string decimal number, optionally signed and optionally ending in %, which
// scales by 0.01: "5%" gives 0.05, "-.5" gives -0.5, and " 5" gives nullopt.
std::optional<double> number_of(const std::wstring& text) {
    if (text.empty() || std::iswspace(text.front())) return std::nullopt;
    std::wstring body = text;
    double scale = 1;
    if (body.back() == L'%') {
        body.pop_back();
        scale = 0.01;
    }
    if (body.empty()) return std::nullopt;
    const wchar_t* start = body.c_str();
    const wchar_t* digits = start + ((*start == L'+' || *start == L'-') ? 1 : 0);
    // A digit, or a point then a digit, must follow the sign, so "inf", "nan" and a lone "." fail
    // before wcstod could accept them.
    if (!(std::iswdigit(*digits) || (*digits == L'.' && std::iswdigit(digits[1])))) return std::nullopt;
    wchar_t* end = nullptr;
    const double v = std::wcstod(start, &end);
    // The whole string must be consumed, and hexadecimal forms such as "0x1A", which wcstod would
    // read, are refused.
    if (*end != L'\0' || body.find_first_of(L"xXpP") != std::wstring::npos) return std::nullopt;
    return v * scale;
}

std::optional<double> date_of(const std::wstring& text) {
    int y = 0, m = 0, d = 0;
    wchar_t sep1 = 0, sep2 = 0, extra = 0;
    // Exactly five conversions means nothing trails the day; a sixth field read into extra rejects
    // the text.
    if (std::swscanf(text.c_str(), L"%d%lc%d%lc%d%lc", &y, &sep1, &m, &sep2, &d, &extra) != 5) return std::nullopt;
    if (sep1 != sep2 || (sep1 != L'/' && sep1 != L'-') || y < 1900 || m < 1 || m > 12 || d < 1 || d > 31)
        return std::nullopt;
    return to_serial(DateTime::date(y, m, d));
}

// "1/2": 2 January of this year, as Japanese Excel takes a month and day typed alone.
std::optional<double> month_day_of(const std::wstring& text) {
    int m = 0, d = 0;
    wchar_t sep = 0, extra = 0;
    // Exactly three conversions with a slash: "1/2" passes, "1-2" does not, and "2026/3/6" reads a
    // fourth field and fails here.
    if (std::swscanf(text.c_str(), L"%d%lc%d%lc", &m, &sep, &d, &extra) != 3 || sep != L'/' || m < 1 || m > 12 ||
        d < 1 || d > 31)
        return std::nullopt;
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return to_serial(DateTime::date(now.wYear, m, d));
}

// The error values typed as such, with their CVErr codes.
std::optional<SCODE> error_of(const std::wstring& text) {
    static const std::pair<const wchar_t*, SCODE> kErrors[] = {{L"#NULL!", 2000}, {L"#DIV/0!", 2007}, {L"#VALUE!", 2015},
                                                               {L"#REF!", 2023},  {L"#NAME?", 2029},  {L"#NUM!", 2036},
                                                               {L"#N/A", 2042}};
    for (const auto& [name, code] : kErrors) {
        if (_wcsicmp(text.c_str(), name) == 0) return code;
    }
    return std::nullopt;
}

std::wstring upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

}  // namespace

Cell typed_input(const std::wstring& typed) {
    if (typed.empty()) return Cell{};
    std::wstring t = typed;
    for (const auto& [wide, ascii] : {std::pair{L'＝', L'='}, {L'＋', L'+'}, {L'－', L'-'}, {L'＠', L'@'}}) {
        if (t.front() == wide) t.front() = ascii;
    }
    if (t.front() == L'\'') return Cell::of_text(t.substr(1));
    // Computed before the formula test so that "+5" and "-3" stay numbers while "-x" and "@x"
    // become formulas.
    const auto number = number_of(t);
    if (t.front() == L'=' || ((t.front() == L'+' || t.front() == L'-' || t.front() == L'@') && !number))
        return Cell{Cell::Kind::formula, 0, t, 0};
    if (number) return Cell::of_number(*number);
    if (upper(t) == L"TRUE") return Cell::of_boolean(true);
    if (upper(t) == L"FALSE") return Cell::of_boolean(false);
    if (auto serial = date_of(t)) return Cell::of_date(*serial);
    if (auto serial = month_day_of(t)) return Cell::of_date(*serial);
    if (auto code = error_of(t)) return Cell::of_error(*code);
    return Cell::of_text(t);
}

void PrintTo(const Cell& cell, std::ostream* out) {
    // Indexed by the Kind value, so the names must stay in the enum's order.
    static const char* const kinds[] = {"empty", "number", "text", "date", "currency", "boolean", "error", "formula"};
    *out << kinds[static_cast<int>(cell.kind)] << "(" << cell.number << ", \"" << win::to_utf8(cell.text) << "\", "
         << cell.error << ")";
}

Cell SheetModel::at(int row, int column) const {
    auto it = cells.find({row, column});
    return it == cells.end() ? Cell{} : it->second;
}

void SheetModel::set(int row, int column, Cell cell) {
    // Storing an empty cell erases the entry, which keeps the map to non-empty cells.
    if (cell.kind == Cell::Kind::empty) {
        cells.erase({row, column});
    } else {
        cells[{row, column}] = std::move(cell);
    }
}

// The first rejection that applies answers the call. Spent ones (count 0, or past until_tick) are
// skipped, and so are member-specific ones on a name look-up, on another member, or on a get when
// puts_only. kForever is never decremented. Example: {member "Value", puts_only, count 2} rejects
// two puts of Value, then lets everything through.
HRESULT ExcelModel::reject(const wchar_t* member, bool put) {
    for (auto& r : rejections) {
        if (r.count == 0 || (r.until_tick != 0 && GetTickCount64() >= r.until_tick)) continue;
        if (!r.member.empty() && (!member || _wcsicmp(r.member.c_str(), member) != 0 || (r.puts_only && !put))) continue;
        if (r.count > 0) --r.count;
        ++rejected;
        return r.answer;
    }
    return S_OK;
}

int WorkbookModel::sheet_index(const std::wstring& wanted) const {
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (_wcsicmp(sheets[i].name.c_str(), wanted.c_str()) == 0) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace tarnivex::excel_double
