/*
 * Gives a cell value its readable form and turns cells into numbers. parse_decimal accepts only
 * plain decimal text, and to_number builds on it, raising a ValueError whose detail is the value's
 * describe() form. shortest_decimal is the number form that describe, and so every such detail,
 * uses.
 */
#include "workbook/cell_value.hpp"

#include <charconv>
#include <cmath>
#include <ostream>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"

namespace tarnivex {

std::string CellValue::describe() const {
    if (is_empty()) return "empty";
    if (is_number()) return shortest_decimal(number());
    if (is_date()) return to_text(date());
    // Text is quoted as it stands, with no escaping of quotes inside it.
    return "\"" + text() + "\"";
}

std::optional<double> parse_decimal(std::string_view text) {
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    std::string_view body = text;
    // The sign is taken off because from_chars reads a leading minus but not a plus. It is applied
    // again from the trimmed text, so "-.5" gives -0.5.
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    // from_chars alone would take "inf", "nan" and hex forms; a decimal number starts
    // with a digit or a point followed by a digit.
    if (body.empty()) return std::nullopt;
    const bool starts_digit = body.front() >= '0' && body.front() <= '9';
    const bool starts_point = body.front() == '.' && body.size() > 1 && body[1] >= '0' && body[1] <= '9';
    if (!starts_digit && !starts_point) return std::nullopt;
    double value = 0;
    const char* first = body.data();
    const char* last = body.data() + body.size();
    auto [ptr, ec] = std::from_chars(first, last, value, std::chars_format::general);
    // A partial read such as "12abc" leaves ptr short of last, and a value too large for a double
    // such as "1e999" reports an error; both give nullopt.
    if (ec != std::errc() || ptr != last || !std::isfinite(value)) return std::nullopt;
    return text.front() == '-' ? -value : value;
}

double to_number(const CellValue& value, std::string_view what) {
    if (value.is_number()) return value.number();
    if (value.is_text()) {
        if (auto parsed = parse_decimal(value.text())) return *parsed;
    }
    throw ValueError(with_detail(fill(messages::kNotANumber, {what}), value.describe()));

}

double to_number(const CellValue& value, std::string_view sheet, std::string_view a1) {
    try {
        return to_number(value, a1);
    } catch (const ValueError&) {
        // The first overload's ValueError is replaced so the message names both the sheet and the
        // cell.
        throw ValueError(with_detail(fill(messages::kNotANumberOnSheet, {sheet, a1}), value.describe()));
    }
}

std::string shortest_decimal(double value) {
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, ec == std::errc() ? ptr : buf);
    // 7203 prints as "7203" and gets ".0". 1e+20 already has an exponent, and inf is not finite,
    // so neither is changed.
    if (std::isfinite(value) && out.find_first_of(".eE") == std::string::npos) out += ".0";
    return out;
}

std::ostream& operator<<(std::ostream& out, const CellValue& value) { return out << value.describe(); }

}  // namespace tarnivex
