/*
 * Formats text for a fixed-width terminal. UTF-8 is decoded into code points, each counted as one
 * or two columns, and fit cuts or pads a string to an exact column count so that cells and box
 * lines line up. print_box frames a title and the lines of a text, sized to the widest line.
 * print_sheet picks, among the first forty columns, those holding a value outside the heading row,
 * then prints each non-empty row of them in twelve-column cells with numbers right-aligned.
 */
#include "text_table.hpp"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <sstream>

namespace tarnivex::demo {

namespace {

// Columns past this are never printed, however far the sheet's data reaches.
constexpr int kLastColumnShown = 40;
constexpr int kCellWidth = 12;

// The code points of a UTF-8 text; bytes that do not decode count as one each.
std::vector<char32_t> code_points(const std::string& text) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the count of continuation bytes: 3 from 0xF0, 2 from 0xE0, 1 from
        // 0xC0; anything lower, a stray continuation byte included, stands alone.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        // A sequence that would run past the end is taken as a single byte, so the loop never
        // reads beyond the text.
        if (i + static_cast<std::size_t>(extra) >= text.size()) extra = 0;  // cut short
        // Keeps the payload bits of the lead byte: the mask 0x3F >> extra leaves 5, 4 or 3 bits
        // for 1, 2 or 3 continuation bytes.
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        // Each continuation byte adds six bits; e.g. E3 81 82 gives (3 << 12) | (1 << 6) | 2 =
        // 0x3042.
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

int width_of(char32_t cp) {
    // Code points in these ranges take two columns; every other code point takes one.
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6);
    return wide ? 2 : 1;
}

// Cut to `width` columns (with "…" when cut) and padded to exactly `width`.
std::string fit(const std::string& text, int width, bool right) {
    std::string out;
    int used = 0;
    std::size_t i = 0;
    const std::vector<char32_t> cps = code_points(text);
    // The whole text's width decides the cut, so a text of exactly `width` columns is padded, not
    // cut.
    const bool cut = display_width(text) > width;
    // When cutting, one column is kept back for the ellipsis; e.g. a 14-letter text at width 12
    // keeps 11 letters plus the ellipsis.
    const int room = cut ? width - 1 : width;
    for (char32_t cp : cps) {
        const int w = width_of(cp);
        // Stops at the first code point that would overflow, so a wide character never straddles
        // the edge; the padding fills the column it leaves.
        if (used + w > room) break;
        used += w;
        ++i;
    }
    // Re-encode the kept code points.
    for (std::size_t k = 0; k < i; ++k) {
        const char32_t cp = cps[k];
        // The UTF-8 length follows the code point's range: below 0x80 one byte, below 0x800 two,
        // below 0x10000 three, else four.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    if (cut) {
        out += "…";
        // The ellipsis counts as one column toward the padding.
        ++used;
    }
    // Clamped at zero so that a width below one never asks for a negative length.
    const std::string pad(static_cast<std::size_t>(std::max(0, width - used)), ' ');
    return right ? pad + out : out + pad;
}

std::string shown(const CellValue& v) {
    if (v.is_empty()) return "";
    if (v.is_text()) return v.text();
    if (v.is_date()) return to_text(v.date());
    const double x = v.number();
    // Whole numbers below 1e15 in magnitude print as integers, e.g. 42.0 as "42"; others go
    // through %.6g, e.g. 3.14159265 as "3.14159".
    if (x == static_cast<double>(static_cast<long long>(x)) && x < 1e15 && x > -1e15) {
        return std::to_string(static_cast<long long>(x));
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", x);
    return buf;
}

}  // namespace

int display_width(const std::string& text) {
    int w = 0;
    // Sums the per-code-point widths; e.g. three two-column characters followed by "AB" give 8.
    for (char32_t cp : code_points(text)) w += width_of(cp);
    return w;
}

void print_box(std::ostream& out, const std::string& title, const std::string& text) {
    // The empty second entry marks where the divider goes: the loop below draws the rule in its
    // place instead of a line.
    std::vector<std::string> lines{title, ""};
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    int width = 0;
    // The box is as wide as its widest line, so fit below only pads and never cuts.
    for (const auto& l : lines) width = std::max(width, display_width(l));
    std::string rule;
    // Two more than the width, covering the space on each side of every line.
    for (int i = 0; i < width + 2; ++i) rule += "─";
    out << "┌" << rule << "┐\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 1) {
            out << "├" << rule << "┤\n";
            continue;
        }
        out << "│ " << fit(lines[i], width, false) << " │\n";
    }
    out << "└" << rule << "┘\n";
}

void print_sheet(std::ostream& out, MemorySheet& sheet, int heading_row) {
    const int rows = sheet.used_rows();
    std::vector<int> columns;
    // A column is shown when any row other than heading_row holds a value; a heading_row of 0
    // matches no row, so every filled column counts.
    for (int c = 1; c <= kLastColumnShown; ++c) {
        for (int r = 1; r <= rows; ++r) {
            if (r != heading_row && !sheet.get(r, c).is_empty()) {
                columns.push_back(c);
                break;
            }
        }
    }
    out << "  [" << sheet.name() << "]\n";
    if (columns.empty()) {
        out << "  (empty)\n";
        return;
    }
    out << "      ";
    for (int c : columns) out << " " << fit(column_letters(c), kCellWidth, false);
    out << "\n";
    // Rows empty across all shown columns are skipped, so the printed row numbers may jump.
    for (int r = 1; r <= rows; ++r) {
        bool any = false;
        for (int c : columns) any = any || !sheet.get(r, c).is_empty();
        if (!any) continue;
        out << fit(std::to_string(r), 5, true) << " ";
        for (int c : columns) {
            const CellValue v = sheet.get(r, c);
            // Only numbers are right-aligned; text and dates sit at the left of their cell.
            out << " " << fit(shown(v), kCellWidth, v.is_number());
        }
        out << "\n";
    }
}

}  // namespace tarnivex::demo
