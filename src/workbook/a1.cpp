/*
 * Converts between A1 notation and 1-based row and column numbers, bounded by kMaxRows and
 * kMaxColumns. Column letters are bijective base 26, with no zero digit. Parse failures throw
 * ValueError with kNotA1, naming the whole input.
 */
#include "workbook/a1.hpp"

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"

namespace tarnivex {

namespace {
[[noreturn]] void malformed(std::string_view a1) {
    throw ValueError(fill(messages::kNotA1, {a1}));
}
}  // namespace

std::string column_letters(int column) {
    if (column < 1 || column > kMaxColumns) {
        throw ValueError(fill(messages::kColumnOutOfRange, {std::to_string(column)}));
    }
    std::string out;
    // Each step takes the last letter from column-1, so 28 gives rem 1 ('B'), then 1 gives rem 0
    // ('A'): "AB". 26 gives "Z" and stops.
    while (column > 0) {
        const int rem = (column - 1) % 26;
        out.insert(out.begin(), static_cast<char>('A' + rem));
        column = (column - 1) / 26;
    }
    return out;
}

int column_number(std::string_view letters) {
    if (letters.empty() || letters.size() > 3) malformed(letters);
    int n = 0;
    for (char c : letters) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') malformed(letters);
        // "AB" gives 1*26 + 2 = 28; lowercase letters count as uppercase.
        n = n * 26 + (c - 'A' + 1);
    }
    if (n > kMaxColumns) malformed(letters);
    return n;
}

CellRef CellRef::parse(std::string_view a1) {
    std::size_t i = 0;
    while (i < a1.size() && ((a1[i] >= 'A' && a1[i] <= 'Z') || (a1[i] >= 'a' && a1[i] <= 'z'))) ++i;
    // The input needs one to three letters followed by at least one more character, so "A" and
    // "ABCD1" fail.
    if (i == 0 || i > 3 || i == a1.size()) malformed(a1);
    int column = 0;
    try {
        column = column_number(a1.substr(0, i));
    } catch (const ValueError&) {
        // The letters' own error is replaced by one naming the whole input.
        malformed(a1);
    }
    // A leading zero is refused, so both "A0" and "A05" fail.
    if (a1[i] == '0') malformed(a1);
    long row = 0;
    for (std::size_t j = i; j < a1.size(); ++j) {
        if (a1[j] < '0' || a1[j] > '9') malformed(a1);
        row = row * 10 + (a1[j] - '0');
        // Checked after each digit, so a long run of digits fails before it can overflow.
        if (row > kMaxRows) malformed(a1);
    }
    return CellRef{static_cast<int>(row), column};
}

std::string CellRef::a1() const { return column_letters(column) + std::to_string(row); }

RangeRef RangeRef::parse(std::string_view a1) {
    const auto colon = a1.find(':');
    if (colon == std::string_view::npos) {
        const CellRef c = CellRef::parse(a1);
        return RangeRef{c, c};
    }
    CellRef first, last;
    try {
        first = CellRef::parse(a1.substr(0, colon));
        last = CellRef::parse(a1.substr(colon + 1));
    } catch (const ValueError&) {
        malformed(a1);
    }
    // A reversed range such as "B2:A1" is refused, not swapped.
    if (last.row < first.row || last.column < first.column) malformed(a1);
    return RangeRef{first, last};
}

RangeRef RangeRef::of(CellRef first, CellRef last) {
    // Built from numbers, not text; the error describes the bad rows and columns.
    if (first.row < 1 || first.column < 1 || last.row < first.row || last.column < first.column ||
        last.row > kMaxRows || last.column > kMaxColumns) {
        throw ValueError(with_detail(messages::kNotARange, "rows " + std::to_string(first.row) + "-" +
                                                              std::to_string(last.row) + ", columns " +
                                                              std::to_string(first.column) + "-" +
                                                              std::to_string(last.column)));
    }
    return RangeRef{first, last};
}

std::string RangeRef::a1() const {
    if (first == last) return first.a1();
    return first.a1() + ":" + last.a1();
}

}  // namespace tarnivex
