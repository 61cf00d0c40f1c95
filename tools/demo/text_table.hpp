#pragma once
// Plain-text tables and boxes for a terminal, with East Asian wide characters counted as
// two columns so that Japanese headings line up.
#include <iosfwd>
#include <string>
#include <vector>

#include "workbook/memory/memory_host.hpp"

namespace tarnivex::demo {

// The columns a terminal needs to show a UTF-8 text.
int display_width(const std::string& text);

// The text in a box with a title line.
void print_box(std::ostream& out, const std::string& title, const std::string& text);

// The sheet's filled rows, with the columns that hold something outside `heading_row`
// (0 for none); row numbers on the left, column letters on top.
void print_sheet(std::ostream& out, MemorySheet& sheet, int heading_row);

}  // namespace tarnivex::demo
