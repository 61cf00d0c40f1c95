#pragma once
// The value of one worksheet cell as the logic sees it, and the rectangular blocks that
// are read from and written to ranges.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "workbook/date_time.hpp"

namespace tarnivex {

class CellValue {
public:
    CellValue() = default;  // empty
    CellValue(double number) : value_(number) {}
    CellValue(int number) : value_(static_cast<double>(number)) {}
    CellValue(std::string text) : value_(std::move(text)) {}
    CellValue(const char* text) : value_(std::string(text)) {}
    CellValue(DateTime date) : value_(date) {}

    // The empty text the updaters write to clear what a cell shows.
    static CellValue blank() { return CellValue(std::string()); }

    bool is_empty() const { return std::holds_alternative<std::monostate>(value_); }
    bool is_number() const { return std::holds_alternative<double>(value_); }
    bool is_text() const { return std::holds_alternative<std::string>(value_); }
    bool is_date() const { return std::holds_alternative<DateTime>(value_); }
    // Empty, or the empty text: what a spreadsheet shows as nothing.
    bool is_blank() const { return is_empty() || (is_text() && text().empty()); }

    double number() const { return std::get<double>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }
    const DateTime& date() const { return std::get<DateTime>(value_); }

    bool operator==(const CellValue&) const = default;

    // A short readable form for descriptions and test output: 12.5, "AAPL", 2026-03-02, empty.
    std::string describe() const;

private:
    std::variant<std::monostate, double, std::string, DateTime> value_;
};

using ValueRow = std::vector<CellValue>;
using ValueBlock = std::vector<ValueRow>;

// A text that reads as a decimal number ("12", "-0.5", " 3e2 ", "03"), without the
// words inf or nan; nullopt for anything else.
std::optional<double> parse_decimal(std::string_view text);

// A cell's value as a number: a number unchanged, a text that reads as a decimal number
// as that number; anything else, the empty cell included, is a ValueError naming `what`.
double to_number(const CellValue& value, std::string_view what);
// The same for the cell `a1` of the sheet named `sheet`, which the description names
// (「保有株管理」シートのセル I2).
double to_number(const CellValue& value, std::string_view sheet, std::string_view a1);

// The shortest decimal form that reads back as the same double, with ".0" when whole
// (7203 gives "7203.0", 0.1 gives "0.1").
std::string shortest_decimal(double value);

std::ostream& operator<<(std::ostream& out, const CellValue& value);

}  // namespace tarnivex
