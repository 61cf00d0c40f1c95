#pragma once
// A1 addresses: cells ("B5") and rectangular ranges ("B5:X40"), rows and columns counted
// from 1, column letters in the spreadsheet's scheme (Z, AA, ..., AI is 35).
#include <string>
#include <string_view>

namespace tarnivex {

constexpr int kMaxRows = 1048576;
constexpr int kMaxColumns = 16384;  // XFD

std::string column_letters(int column);
// Raises ValueError for anything but 1 to 3 letters naming a column up to XFD.
int column_number(std::string_view letters);

struct CellRef {
    int row = 1;
    int column = 1;

    // Raises ValueError naming the address when it is not a cell in A1 notation.
    static CellRef parse(std::string_view a1);
    std::string a1() const;
    bool operator==(const CellRef&) const = default;
};

struct RangeRef {
    CellRef first;
    CellRef last;

    // "B5:X40" or a single cell "B5"; raises ValueError naming the address when malformed
    // or when its corners are not top-left then bottom-right.
    static RangeRef parse(std::string_view a1);
    static RangeRef of(CellRef first, CellRef last);
    std::string a1() const;
    int rows() const { return last.row - first.row + 1; }
    int columns() const { return last.column - first.column + 1; }
    bool operator==(const RangeRef&) const = default;
};

}  // namespace tarnivex
