/*
 * Wraps any host so that each sheet and workbook operation goes through CallLog::count, which logs
 * the call and may throw before the inner call runs. The host wraps each workbook it returns. The
 * workbook wraps each sheet it returns under a label: the sheet's name, or "first" or "active".
 * Every wrapper holds the same CallLog through shared_ptr, so one numbering runs across the whole
 * test run. The identity and settings calls skip the count, and restore_setting instead checks the
 * refusals the log lists.
 */
#include "instrumented_host.hpp"

#include "common/error.hpp"

namespace tarnivex::testing {

void CallLog::count(const std::string& call) {
    calls.push_back(call);
    const int n = static_cast<int>(calls.size());
    // The call is recorded before the check, so a failing call is always the last entry of calls.
    // With fail_at 3, call 3 throws. With fail_from_then_on, calls 4, 5 and later throw too. A
    // fail_at of 0 never fails.
    if (fail_at > 0 && (n == fail_at || (fail_from_then_on && n > fail_at))) {
        throw HostError("injected failure at call " + std::to_string(n) + ": " + call);
    }
}

bool CallLog::any_write() const {
    for (const auto& c : calls) {
        // A write is any write_ method, a macro run or an activation, matched as substrings of the
        // logged text. A call that was made to fail is logged, so it still counts here.
        if (c.find(".write_") != std::string::npos || c.find("run_macro") != std::string::npos ||
            c.find(".activate") != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {

class InstrumentedSheet : public Sheet {
public:
    InstrumentedSheet(std::shared_ptr<Sheet> inner, std::shared_ptr<CallLog> log, std::string label)
        : inner_(std::move(inner)), log_(std::move(log)), label_(std::move(label)) {}

    std::string name() override {
        log_->count(label_ + ".name()");
        return inner_->name();
    }
    void activate() override {
        log_->count(label_ + ".activate()");
        inner_->activate();
    }
    CellValue read_cell(const CellRef& cell) override {
        log_->count(label_ + ".read_cell(" + cell.a1() + ")");
        return inner_->read_cell(cell);
    }
    void write_cell(const CellRef& cell, const CellValue& value) override {
        const std::string call = label_ + ".write_cell(" + cell.a1() + ")";
        log_->count(call);
        inner_->write_cell(cell, value);
        // The call and value are noted only after the inner write returns, so a write that was
        // made to fail leaves no entry in cell_writes.
        log_->cell_writes.emplace_back(call, value);
    }
    ValueBlock read_block(const RangeRef& range) override {
        log_->count(label_ + ".read_block(" + range.a1() + ")");
        return inner_->read_block(range);
    }
    void write_column(int column, int first_row, const std::vector<CellValue>& values,
                      Texts texts = Texts::typed) override {
        // The label is the column's letters followed by the first row, in the same form as the A1
        // labels of the other calls.
        log_->count(label_ + ".write_column(" + column_letters(column) + std::to_string(first_row) + ")");
        inner_->write_column(column, first_row, values, texts);
    }
    void write_block(const CellRef& top_left, const ValueBlock& block, Texts texts = Texts::typed) override {
        const std::string call = label_ + ".write_block(" + top_left.a1() + ")";
        log_->count(call);
        inner_->write_block(top_left, block, texts);
        log_->block_writes.emplace_back(call, block);
    }
    int filled_run_down(const CellRef& start) override {
        log_->count(label_ + ".filled_run_down(" + start.a1() + ")");
        return inner_->filled_run_down(start);
    }
    int last_filled_row_up(int column, int start_row) override {
        log_->count(label_ + ".last_filled_row_up(" + column_letters(column) + std::to_string(start_row) + ")");
        return inner_->last_filled_row_up(column, start_row);
    }
    RangeRef table_from_corner(const CellRef& corner) override {
        log_->count(label_ + ".table_from_corner(" + corner.a1() + ")");
        return inner_->table_from_corner(corner);
    }

private:
    std::shared_ptr<Sheet> inner_;
    std::shared_ptr<CallLog> log_;
    std::string label_;
};

class InstrumentedWorkbook : public Workbook {
public:
    InstrumentedWorkbook(std::shared_ptr<Workbook> inner, std::shared_ptr<CallLog> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}

    std::shared_ptr<Sheet> sheet(const std::string& name) override {
        log_->count("sheet(" + name + ")");
        // The sheet is labelled by the name asked for, so its calls log as "保有株管理.read_cell(B5)".
        return wrap(inner_->sheet(name), name);
    }
    std::shared_ptr<Sheet> first_sheet() override {
        log_->count("first_sheet()");
        return wrap(inner_->first_sheet(), "first");
    }
    std::shared_ptr<Sheet> active_sheet() override {
        log_->count("active_sheet()");
        return wrap(inner_->active_sheet(), "active");
    }
    void run_macro(const std::string& name, const std::optional<DateTime>& argument) override {
        log_->count("run_macro(" + name + ")");
        inner_->run_macro(name, argument);
    }
    // Not among the sheet operations the log counts and fails: the identity and settings
    // of the application around them.
    std::string full_name() override { return inner_->full_name(); }
    HostSettings read_settings() override { return inner_->read_settings(); }
    void restore_setting(HostSetting which, const HostSettings& settings) override {
        // This call is not counted. A setting listed in refused_restores throws before the inner
        // host is reached, so that setting is left as it was. The message is `refusal` followed by
        // " (calculation)" or " (events)".
        for (const HostSetting refused : log_->refused_restores) {
            if (refused == which)
                throw HostError(log_->refusal + (which == HostSetting::calculation ? " (calculation)" : " (events)"));
        }
        inner_->restore_setting(which, settings);
    }

private:
    std::shared_ptr<Sheet> wrap(std::shared_ptr<Sheet> sheet, const std::string& label) {
        return std::make_shared<InstrumentedSheet>(std::move(sheet), log_, label);
    }
    std::shared_ptr<Workbook> inner_;
    std::shared_ptr<CallLog> log_;
};

}  // namespace

// Counted before the inner host is asked. Each call returns a new wrapper, but all of them share
// the same log.
std::shared_ptr<Workbook> InstrumentedHost::active_workbook() {
    log_->count("active_workbook()");
    return std::make_shared<InstrumentedWorkbook>(inner_.active_workbook(), log_);
}

}  // namespace tarnivex::testing
