#pragma once
// The spreadsheet host: the sheet operations the logic needs, and nothing else. Backends:
// the in-memory host (tests and demo), LibreOffice Calc over UNO, Excel over COM.
// Every method raises HostError carrying the host's own description on any failure of
// the host; none retries, none shows anything to the user.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/a1.hpp"
#include "workbook/cell_value.hpp"

namespace tarnivex {

// How a written text is stored. `typed`: as typed input (the rules of write_cell). `kept`:
// as the very text, for values read from the sheet and written back, so a text "7203",
// "TRUE" or "1/2" that a cell held stays that text and does not become a number, a logical
// or a date.
enum class Texts { typed, kept };

// What the workbook's macros switch off for the length of a refresh and switch on again at
// its end: Excel's calculation mode and its events (for every open workbook), Calc's
// automatic calculation of the document. Read before a refresh so one that fails can put
// them back; a host without the setting leaves its field as read.
enum class Calculation { automatic, manual, semiautomatic };
struct HostSettings {
    Calculation calculation = Calculation::automatic;
    bool events = true;
    bool operator==(const HostSettings&) const = default;
};
enum class HostSetting { calculation, events };

class Sheet {
public:
    virtual ~Sheet() = default;

    // The sheet's name as the workbook shows it on its tab.
    virtual std::string name() = 0;
    // Makes this sheet the active one of its workbook.
    virtual void activate() = 0;

    // The cell's stored value (a formula's result), never its formula or display text.
    virtual CellValue read_cell(const CellRef& cell) = 0;
    // Stores a number as a number, a date as a date, a text as typed input of that text
    // (a numeric-looking text becomes a number) except that a text that would start a
    // formula is stored as literal text; the blank clears what the cell shows.
    virtual void write_cell(const CellRef& cell, const CellValue& value) = 0;

    // A block of exactly the range's shape, rows of cells, in one call to the host.
    virtual ValueBlock read_block(const RangeRef& range) = 0;
    // values[i] written into (first_row + i, column), in one call; the rules of write_cell.
    virtual void write_column(int column, int first_row, const std::vector<CellValue>& values,
                              Texts texts = Texts::typed) = 0;
    // The block written with block[0][0] at top_left, in one call; rows must be equally
    // long (raises ValueError otherwise, before anything is written).
    virtual void write_block(const CellRef& top_left, const ValueBlock& block, Texts texts = Texts::typed) = 0;

    // The last row of the contiguous run of non-empty cells that starts at `start` and
    // goes down; start.row itself when the cell below is empty.
    virtual int filled_run_down(const CellRef& start) = 0;
    // The row of the lowest non-empty cell of `column` above `start_row`, as the host's
    // jump upward to the edge of the data; 1 when there is none. Rows a filter or the user
    // hid count as any other: the history sheets are appended below their last row.
    virtual int last_filled_row_up(int column, int start_row) = 0;
    // Rows from the corner's row to the end of the filled run starting below it, columns
    // from the corner's column to the end of the filled run starting right of it.
    virtual RangeRef table_from_corner(const CellRef& corner) = 0;
};

class Workbook {
public:
    virtual ~Workbook() = default;

    // The sheet of exactly that name; raises HostError when there is none.
    virtual std::shared_ptr<Sheet> sheet(const std::string& name) = 0;
    // The leftmost sheet.
    virtual std::shared_ptr<Sheet> first_sheet() = 0;
    // The sheet that is active now.
    virtual std::shared_ptr<Sheet> active_sheet() = 0;
    // Runs the workbook's macro of that bare name and returns when it has finished;
    // raises HostError when the workbook has no such macro.
    virtual void run_macro(const std::string& name, const std::optional<DateTime>& argument) = 0;

    // The workbook's full name as its host knows it (Excel's FullName, the document's URL):
    // the same at every attach to the same workbook, different for another workbook.
    virtual std::string full_name() = 0;
    virtual HostSettings read_settings() = 0;
    // Puts back the one setting `which` as `settings` holds it, in a call of its own. Raises
    // HostError when the host refuses (a busy Excel that stays busy); its description then
    // says that the setting is still off and how the user puts it back. A host without the
    // setting does nothing.
    virtual void restore_setting(HostSetting which, const HostSettings& settings) = 0;
    // Both, calculation first; the first refusal raises.
    void restore_settings(const HostSettings& settings) {
        restore_setting(HostSetting::calculation, settings);
        restore_setting(HostSetting::events, settings);
    }
};

class SpreadsheetHost {
public:
    virtual ~SpreadsheetHost() = default;

    // The workbook active in the running host; raises HostError when no host runs or
    // no workbook is active.
    virtual std::shared_ptr<Workbook> active_workbook() = 0;
};

}  // namespace tarnivex
