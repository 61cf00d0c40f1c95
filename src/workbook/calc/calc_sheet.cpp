/*
 * Implements one sheet of a Calc document over UNO. Cell reads and writes go through whole-range
 * data arrays. Dates, which Calc stores as numbers, are recognised on read and given a date format
 * on write, both through the shared CalcDocument. Reads turn the array into CellValues, then make
 * one query for formula cells with a text result and one for the block's format groups, to correct
 * empty texts and dates. Extent searches ask the office for the content cells of a one-row or
 * one-column strip and merge the returned ranges into runs. The sheet's name and limits are
 * fetched once and cached.
 */
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/sheet/CellFlags.hpp>
#include <com/sun/star/sheet/FormulaResult.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeData.hpp>
#include <com/sun/star/sheet/XCellRangesQuery.hpp>
#include <com/sun/star/sheet/XSheetCellRanges.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUniqueCellFormatRangesSupplier.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/XText.hpp>

#include <algorithm>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"
#include "workbook/calc/calc_document.hpp"
#include "workbook/calc/uno_support.hpp"
#include "workbook/memory/memory_host.hpp"

namespace tarnivex::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

namespace {

// A cell counts as filled when it holds a number, date, text or formula; formatting alone does not
// fill it.
constexpr sal_Int16 kContent = css::sheet::CellFlags::VALUE | css::sheet::CellFlags::DATETIME |
                               css::sheet::CellFlags::STRING | css::sheet::CellFlags::FORMULA;

// Numbers go out as doubles and texts as OUStrings. Dates go out as serials shifted to the
// document's null date, so they read back through from_document_serial.
Any to_any(const CellValue& value, CalcDocument& document) {
    if (value.is_number()) return Any(value.number());
    if (value.is_date()) return Any(document.to_document_serial(to_serial(value.date())));
    if (value.is_text()) return Any(to_uno(value.text()));
    return Any(rtl::OUString());  // the empty text clears the cell
}

// Every value of `block` (read from `range`) that lies in `address`, a part of the range.
template <typename Visit>
void for_each_cell(const css::table::CellRangeAddress& address, const RangeRef& range, ValueBlock& block, Visit visit) {
    // Clamps the office's 0-based address to the 0-based rows and columns of `range` and indexes
    // `block` from the range's top-left. Example: range B5:C6 and address A5:B10 visit only rows 4
    // and 5 of column 1, as block[0][0] and block[1][0].
    for (sal_Int32 r = std::max<sal_Int32>(address.StartRow, range.first.row - 1);
         r <= std::min<sal_Int32>(address.EndRow, range.last.row - 1); ++r) {
        for (sal_Int32 c = std::max<sal_Int32>(address.StartColumn, range.first.column - 1);
             c <= std::min<sal_Int32>(address.EndColumn, range.last.column - 1); ++c) {
            visit(block[static_cast<std::size_t>(r - (range.first.row - 1))]
                       [static_cast<std::size_t>(c - (range.first.column - 1))]);
        }
    }
}

}  // namespace

CalcSheet::CalcSheet(std::shared_ptr<CalcDocument> document, Reference<css::sheet::XSpreadsheet> sheet)
    : document_(std::move(document)), sheet_(std::move(sheet)) {}

std::string CalcSheet::name() {
    // An empty name_ means the name has not been read yet; after the first read it is kept.
    if (name_.empty()) {
        name_ = guarded("reading a sheet's name", [&] {
            return from_uno(Reference<css::container::XNamed>(sheet_, UNO_QUERY_THROW)->getName());
        });
    }
    return name_;
}

std::string CalcSheet::where(const std::string& a1) { return a1 + " on the sheet " + name(); }

void CalcSheet::activate() {
    guarded("activating the sheet " + name(), [&] {
        // UNO_QUERY_THROW makes a missing controller, or one that is not a spreadsheet view, throw
        // inside guarded.
        Reference<css::sheet::XSpreadsheetView> view(document_->model()->getCurrentController(), UNO_QUERY_THROW);
        view->setActiveSheet(sheet_);
    });
}

// The sheet's full address range, 0-based, is read once. filled_run_down and table_from_corner use
// its EndRow and EndColumn as their search bounds.
css::table::CellRangeAddress CalcSheet::limits() {
    if (!limits_) {
        limits_ = guarded("reading the sheet's size", [&] {
            return Reference<css::sheet::XCellRangeAddressable>(sheet_, UNO_QUERY_THROW)->getRangeAddress();
        });
    }
    return *limits_;
}

// A single cell is read as a 1x1 block, so dates and empty formula results are recognised exactly
// as in read_block.
CellValue CalcSheet::read_cell(const CellRef& cell) { return read_block(RangeRef{cell, cell}).front().front(); }

// A single write goes through write_range with typed input, so a numeric-looking text becomes a
// number.
void CalcSheet::write_cell(const CellRef& cell, const CellValue& value) { write_range(cell, {{value}}, Texts::typed); }

ValueBlock CalcSheet::read_block(const RangeRef& range) {
    return guarded("reading " + where(range.a1()), [&] {
        // CellRef is 1-based, while getCellRangeByPosition takes 0-based column, row, column, row;
        // hence the minus ones.
        Reference<css::table::XCellRange> cells = sheet_->getCellRangeByPosition(
            range.first.column - 1, range.first.row - 1, range.last.column - 1, range.last.row - 1);
        const Sequence<Sequence<Any>> data = Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->getDataArray();

        // Cells the loop leaves untouched keep the default CellValue, which the later pass tests
        // with is_empty.
        ValueBlock block(static_cast<std::size_t>(data.getLength()));
        bool has_numbers = false;
        bool shows_nothing = false;  // a cell that may be empty or a formula giving ""
        for (sal_Int32 r = 0; r < data.getLength(); ++r) {
            ValueRow& row = block[static_cast<std::size_t>(r)];
            row.resize(static_cast<std::size_t>(data[r].getLength()));
            for (sal_Int32 c = 0; c < data[r].getLength(); ++c) {
                const Any& any = data[r][c];
                double number = 0;
                rtl::OUString text;
                // A double here is either a plain number or a date serial; the format pass below
                // decides which.
                if (any >>= number) {
                    row[static_cast<std::size_t>(c)] = CellValue(number);
                    has_numbers = true;
                } else if (any >>= text) {
                    // An empty cell and a formula giving "" both come as "": told apart below.
                    if (text.isEmpty()) {
                        // This flag lets the formula-cell query below be skipped when no cell read
                        // as "".
                        shows_nothing = true;
                    } else {
                        row[static_cast<std::size_t>(c)] = CellValue(from_uno(text));
                    }
                } else {
                    // An error value: read as the text the cell shows ("#DIV/0!", "Err:502").
                    Reference<css::text::XText> shown(cells->getCellByPosition(c, r), UNO_QUERY_THROW);
                    // getCellByPosition on `cells` takes a column then a row relative to the
                    // range, matching c and r.
                    row[static_cast<std::size_t>(c)] = CellValue(from_uno(shown->getString()));
                }
            }
        }
        // A formula whose result is "" reads as the empty text, as Excel gives it: one call
        // finds the formula cells of text result, among which the empty ones are those.
        if (shows_nothing) {
            // queryFormulaCells returns sheet addresses, which for_each_cell clamps to `range`. A
            // text-result formula cell still holding the default value is one that gave "", and it
            // becomes CellValue::blank().
            Reference<css::sheet::XCellRangesQuery> query(cells, UNO_QUERY_THROW);
            for (const auto& address :
                 query->queryFormulaCells(css::sheet::FormulaResult::STRING)->getRangeAddresses()) {
                for_each_cell(address, range, block, [](CellValue& value) {
                    if (value.is_empty()) value = CellValue::blank();
                });
            }
        }
        // Without any number there is no date to find, so the format query is skipped.
        if (!has_numbers) return block;

        // Dates are numbers with a date format: one call gives the formats of the whole block.
        Reference<css::sheet::XUniqueCellFormatRangesSupplier> formats(cells, UNO_QUERY_THROW);
        // Each group is a set of ranges sharing one cell format; its NumberFormat key is checked
        // once through the document's cache.
        Reference<css::container::XIndexAccess> groups = formats->getUniqueCellFormatRanges();
        for (sal_Int32 g = 0; g < groups->getCount(); ++g) {
            Reference<css::beans::XPropertySet> group(groups->getByIndex(g), UNO_QUERY_THROW);
            sal_Int32 key = 0;
            group->getPropertyValue("NumberFormat") >>= key;
            if (!document_->is_date_format(key)) continue;
            const auto addresses = Reference<css::sheet::XSheetCellRanges>(group, UNO_QUERY_THROW)->getRangeAddresses();
            for (const auto& address : addresses) {
                for_each_cell(address, range, block, [&](CellValue& value) {
                    // Only cells that read as numbers become dates, so text in a date-formatted
                    // cell stays text. The serial is shifted back to the core's 1899-12-30 base
                    // before conversion.
                    if (value.is_number()) value = CellValue(from_serial(document_->from_document_serial(value.number())));
                });
            }
        }
        return block;
    });
}

void CalcSheet::write_column(int column, int first_row, const std::vector<CellValue>& values, Texts texts) {
    // An empty column writes nothing and never reaches write_range, which reads block.front().
    if (values.empty()) return;
    ValueBlock block;
    block.reserve(values.size());
    // Each value becomes a one-cell row, so the block is values.size() rows by one column.
    for (const auto& value : values) block.push_back({value});
    write_range(CellRef{first_row, column}, block, texts);
}

void CalcSheet::write_block(const CellRef& top_left, const ValueBlock& block, Texts texts) {
    if (block.empty()) return;
    for (const auto& row : block) {
        // Every row must be as wide as the first; a ragged block raises ValueError before any cell
        // is written.
        if (row.size() != block.front().size()) throw ValueError(messages::kUnevenBlock);

    }
    // A block of empty rows writes nothing.
    if (block.front().empty()) return;
    write_range(top_left, block, texts);
}

void CalcSheet::write_range(const CellRef& top_left, const ValueBlock& block, Texts texts) {
    const auto rows = static_cast<sal_Int32>(block.size());
    const auto columns = static_cast<sal_Int32>(block.front().size());
    // Example: top-left B5 with 3 rows and 2 columns gives bottom-right C7.
    const CellRef bottom_right{top_left.row + rows - 1, top_left.column + columns - 1};
    guarded("writing " + where(RangeRef{top_left, bottom_right}.a1()), [&] {
        // Typed input is decided here, as Excel decides it: a numeric-looking text becomes a
        // number; any other text, also one starting with "=", is stored as literal text. A
        // kept text is stored as it is: setDataArray itself parses no string.
        Sequence<Sequence<Any>> data(rows);
        auto* out_rows = data.getArray();
        std::vector<std::pair<CellRef, bool>> dates;  // cell, has a time of day
        for (sal_Int32 r = 0; r < rows; ++r) {
            out_rows[r].realloc(columns);
            auto* out = out_rows[r].getArray();
            for (sal_Int32 c = 0; c < columns; ++c) {
                const CellValue& given = block[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                // With Texts::kept, a non-empty text skips typed_input and is stored verbatim. An
                // empty text and every non-text still go through typed_input.
                const CellValue value =
                    texts == Texts::kept && given.is_text() && !given.text().empty() ? given : typed_input(given);
                out[c] = to_any(value, *document_);
                if (value.is_date()) {
                    // Positions are kept 0-based relative to the block, because the format calls
                    // below address cells within `cells`. A date that differs from its date_part
                    // has a time of day, which selects the date-and-time format.
                    dates.push_back({CellRef{r, c}, value.date() != value.date().date_part()});
                }
            }
        }
        Reference<css::table::XCellRange> cells = sheet_->getCellRangeByPosition(
            top_left.column - 1, top_left.row - 1, bottom_right.column - 1, bottom_right.row - 1);
        // Values are written first and formats after; the format pass changes only number formats,
        // so the serials stored here stay as they are.
        Reference<css::sheet::XCellRangeData>(cells, UNO_QUERY_THROW)->setDataArray(data);

        // A date is a number with a date format: a format call or two per vertical run of dates.
        std::sort(dates.begin(), dates.end(), [](const auto& a, const auto& b) {
            // Sorting by column and then row puts each column's dates in order, so consecutive
            // rows form runs.
            return std::pair(a.first.column, a.first.row) < std::pair(b.first.column, b.first.row);
        });
        for (std::size_t i = 0; i < dates.size();) {
            std::size_t j = i + 1;
            // A run grows while the next date is in the same column, on the next row, and of the
            // same kind (with or without a time). Example: dates at rows 0, 1 and 3 of one column
            // give the runs 0–1 and 3.
            while (j < dates.size() && dates[j].first.column == dates[i].first.column &&
                   dates[j].first.row == dates[j - 1].first.row + 1 && dates[j].second == dates[i].second) {
                ++j;
            }
            const CellRef first = dates[i].first;
            const CellRef last = dates[j - 1].first;
            Reference<css::beans::XPropertySet> run(
                cells->getCellRangeByPosition(first.column, first.row, last.column, last.row), UNO_QUERY_THROW);
            // A date format the cells already have is the workbook's own: it stays, as in Excel.
            sal_Int32 current = 0;
            // When the run's NumberFormat gives no integer key, or a key that is not a date
            // format, the whole run gets the ISO format of its kind.
            if (!(run->getPropertyValue("NumberFormat") >>= current) || !document_->is_date_format(current)) {
                run->setPropertyValue("NumberFormat", Any(document_->date_format(dates[i].second)));
            }
            i = j;
        }
    });
}

std::vector<std::pair<sal_Int32, sal_Int32>> CalcSheet::filled_runs(sal_Int32 left, sal_Int32 top, sal_Int32 right,
                                                                    sal_Int32 bottom, bool down) {
    // All arguments are 0-based; the message converts them back to a 1-based A1 range.
    const auto addresses = guarded("finding the filled cells of " + where(RangeRef{CellRef{top + 1, left + 1},
                                                                                   CellRef{bottom + 1, right + 1}}
                                                                              .a1()),
                                   [&] {
                                       Reference<css::sheet::XCellRangesQuery> strip(
                                           sheet_->getCellRangeByPosition(left, top, right, bottom), UNO_QUERY_THROW);
                                       // The office answers with sheet addresses, and one run may
                                       // come back as several ranges.
                                       return strip->queryContentCells(kContent)->getRangeAddresses();
                                   });
    std::vector<std::pair<sal_Int32, sal_Int32>> spans;
    for (const auto& a : addresses) {
        // The office can answer with filled cells beside an empty strip: keep only the strip's.
        if (a.EndColumn < left || a.StartColumn > right || a.EndRow < top || a.StartRow > bottom) continue;
        if (down) {
            // Each range is clipped to the strip and reduced to its extent along the strip: rows
            // when `down`, columns otherwise.
            spans.emplace_back(std::max(a.StartRow, top), std::min(a.EndRow, bottom));
        } else {
            spans.emplace_back(std::max(a.StartColumn, left), std::min(a.EndColumn, right));
        }
    }
    std::sort(spans.begin(), spans.end());
    // The office may split one run by cell type; adjacent spans are one run here.
    std::vector<std::pair<sal_Int32, sal_Int32>> runs;
    for (const auto& span : spans) {
        // Spans that overlap or touch are merged. Example: (3,5) and (6,9) become (3,9), while
        // (3,5) and (7,9) stay apart.
        if (!runs.empty() && span.first <= runs.back().second + 1) {
            runs.back().second = std::max(runs.back().second, span.second);
        } else {
            runs.push_back(span);
        }
    }
    return runs;
}

int CalcSheet::filled_run_down(const CellRef& start) {
    const auto edge = limits();
    const sal_Int32 below = start.row;  // 0-based row of the cell under the start cell
    // A start on the sheet's last row has nothing below it, so the start row itself is returned.
    if (below > edge.EndRow) return start.row;
    // Only a run that begins right below the start extends it, and the result is that run's last
    // row, 1-based. Example: start A1 with A2:A7 and A9 filled gives first run (1,6) and result 7.
    for (const auto& run : filled_runs(start.column - 1, below, start.column - 1, edge.EndRow, true)) {
        if (run.first == below) return run.second + 1;
    }
    return start.row;
}

int CalcSheet::last_filled_row_up(int column, int start_row) {
    // Row 1 has nothing above it.
    if (start_row <= 1) return 1;
    // Searches 0-based rows 0 to start_row-2, which are 1-based rows 1 to start_row-1, and returns
    // the last filled row, or 1 when none is filled. Example: column C, start_row 10, with C3:C4
    // filled, gives 4.
    const auto runs = filled_runs(column - 1, 0, column - 1, start_row - 2, true);
    return runs.empty() ? 1 : runs.back().second + 1;
}

RangeRef CalcSheet::table_from_corner(const CellRef& corner) {
    const auto edge = limits();
    // The table's height is the filled run under the corner cell, as filled_run_down finds it.
    const int last_row = filled_run_down(corner);
    int last_column = corner.column;
    // corner.column, taken as a 0-based index, is the column right of the corner; a corner in the
    // sheet's last column has no column to its right.
    if (corner.column <= edge.EndColumn) {
        for (const auto& run : filled_runs(corner.column, corner.row - 1, edge.EndColumn, corner.row - 1, false)) {
            // Only a run starting right beside the corner widens the table. Example: corner B2
            // with C2:E2 filled gives the run (2,4) and last_column 5, column E.
            if (run.first == corner.column) last_column = run.second + 1;
        }
    }
    return RangeRef{corner, CellRef{last_row, last_column}};
}

}  // namespace tarnivex::calc
