#pragma once
// An in-memory workbook with the sheets and macros the program relies on, for the tests of
// the updaters and recorders; plus a gate and a recorder that note how they were called.
#include <memory>
#include <string>
#include <vector>

#include "history/snapshot_gate.hpp"
#include "workbook/memory/memory_host.hpp"

namespace tarnivex::testing {

// The eight sheets in the workbook's tab order, "取引履歴" first.
const std::vector<std::string>& velmora_sheet_names();
// Every macro of the workbook, "vq個別株" included.
const std::vector<std::string>& velmora_macro_names();

struct VelmoraBook {
    // Every sheet empty, every macro doing nothing, the workbook active in `host`, the
    // first sheet active.
    VelmoraBook();

    std::shared_ptr<MemorySheet> sheet(const std::string& name) { return workbook->memory_sheet(name); }
    void activate(const std::string& name) { workbook->memory_sheet(name)->activate(); }
    // `values` from `first_column` of `row` rightwards, each stored exactly as given.
    void put_row(const std::string& sheet_name, int row, int first_column, const ValueRow& values);

    MemoryHost host;
    std::shared_ptr<MemoryWorkbook> workbook = std::make_shared<MemoryWorkbook>();
};

// A macro body that sorts the rows of the filled run down from (5, key_column) by that
// column, moving columns first_column to last_column of each row together: a sort that
// moves rows, as the workbook's own sort macros do.
MemoryWorkbook::Macro sort_rows_macro(std::string sheet_name, int key_column, int first_column, int last_column,
                                      bool descending);

// The verdict of a complete refresh of `sheet` read at `reading`: every row priced, the rate came.
RefreshVerdict complete_verdict(const std::string& sheet, const DateTime& reading);

class RecordingGate : public SnapshotGate {
public:
    // Notes the verdict and answers `answer` (a day recorded, by default).
    Recording run(const RefreshVerdict& verdict) override;
    std::vector<std::string> sheets;  // every name handed over, in order
    std::vector<RefreshVerdict> verdicts;
    Recording answer;
    std::string fail_with;            // raises a ProgramError with this text when set
};

class RecordingRecorder : public HistoryRecorder {
public:
    explicit RecordingRecorder(std::string label = "", std::vector<std::string>* shared_log = nullptr)
        : label_(std::move(label)), shared_log_(shared_log) {}
    // Notes the date and answers `answer` (one row written, by default).
    Written run(const DateTime& myDate) override;
    std::vector<DateTime> dates;
    Written answer{1, {}};

private:
    std::string label_;
    std::vector<std::string>* shared_log_;
};

}  // namespace tarnivex::testing
