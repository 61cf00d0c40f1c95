#pragma once
// The in-memory spreadsheet host: a real backend with the sheet operations' rules, for
// the tests and the demo. Macros are callables registered by name, and every run is
// logged in order with its argument.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "workbook/host.hpp"

namespace tarnivex {

class MemoryWorkbook;

class MemorySheet : public Sheet, public std::enable_shared_from_this<MemorySheet> {
public:
    MemorySheet(MemoryWorkbook& workbook, std::string name) : workbook_(workbook), name_(std::move(name)) {}

    std::string name() override { return name_; }
    void activate() override;
    CellValue read_cell(const CellRef& cell) override;
    void write_cell(const CellRef& cell, const CellValue& value) override;
    ValueBlock read_block(const RangeRef& range) override;
    void write_column(int column, int first_row, const std::vector<CellValue>& values,
                      Texts texts = Texts::typed) override;
    void write_block(const CellRef& top_left, const ValueBlock& block, Texts texts = Texts::typed) override;
    int filled_run_down(const CellRef& start) override;
    int last_filled_row_up(int column, int start_row) override;
    RangeRef table_from_corner(const CellRef& corner) override;

    // Stores exactly this value, with no typed-input rule: how a fixture puts a text
    // "03" or a formula-looking text into a cell, as a user with a leading ' would.
    void put(const CellRef& cell, const CellValue& value);
    void put(const std::string& a1, const CellValue& value) { put(CellRef::parse(a1), value); }
    // Stores the empty text itself, as a formula giving "" leaves it: the cell reads as
    // the empty text and counts as filled for the runs and jumps.
    void put_empty_text(const CellRef& cell);
    CellValue get(const std::string& a1) const;
    CellValue get(int row, int column) const;
    // The lowest row holding anything (0 when the sheet is empty).
    int used_rows() const;

private:
    void store(int row, int column, const CellValue& value);

    MemoryWorkbook& workbook_;
    std::string name_;
    std::map<std::pair<int, int>, CellValue> cells_;  // (row, column) -> non-empty value
};

struct MacroRun {
    std::string name;
    std::optional<DateTime> argument;
    bool operator==(const MacroRun&) const = default;
};

class MemoryWorkbook : public Workbook {
public:
    using Macro = std::function<void(MemoryWorkbook&, const std::optional<DateTime>&)>;

    // Sheets in tab order; the first added is the first sheet and starts active.
    std::shared_ptr<MemorySheet> add_sheet(const std::string& name);
    void add_macro(const std::string& name, Macro body);
    // A macro that only returns, for the names the test does not care about.
    void add_macros_doing_nothing(const std::vector<std::string>& names);
    const std::vector<MacroRun>& macro_log() const { return macro_log_; }
    std::vector<std::string> macro_names_run() const;
    std::shared_ptr<MemorySheet> memory_sheet(const std::string& name);

    std::shared_ptr<Sheet> sheet(const std::string& name) override;
    std::shared_ptr<Sheet> first_sheet() override;
    std::shared_ptr<Sheet> active_sheet() override;
    void run_macro(const std::string& name, const std::optional<DateTime>& argument) override;
    std::string full_name() override { return full_name_; }
    HostSettings read_settings() override { return settings; }
    void restore_setting(HostSetting which, const HostSettings& to) override {
        if (which == HostSetting::calculation) settings.calculation = to.calculation;
        if (which == HostSetting::events) settings.events = to.events;
    }

    void set_full_name(std::string name) { full_name_ = std::move(name); }
    // The application's calculation mode and events, as the workbook's macros set them.
    HostSettings settings;

private:
    friend class MemorySheet;
    std::string full_name_ = "memory:Velmora.xlsm";
    std::vector<std::shared_ptr<MemorySheet>> sheets_;
    std::size_t active_ = 0;
    std::map<std::string, Macro> macros_;
    std::vector<MacroRun> macro_log_;
};

class MemoryHost : public SpreadsheetHost {
public:
    // No workbook is active until one is set.
    void set_active(std::shared_ptr<MemoryWorkbook> workbook) { active_ = std::move(workbook); }
    std::shared_ptr<Workbook> active_workbook() override;

private:
    std::shared_ptr<MemoryWorkbook> active_;
};

// The typed-input rule shared by the hosts that must imitate it: what a text typed into
// a cell is stored as (a number when it reads as one; the empty cell for the blank;
// otherwise the text itself, also when it looks like a formula).
CellValue typed_input(const CellValue& value);

}  // namespace tarnivex
