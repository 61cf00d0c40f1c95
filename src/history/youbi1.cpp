#include "history/youbi1.hpp"

#include "common/error.hpp"
#include "clock/messages.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

bool is_contract_sheet(const std::string& name) {
    for (const char* sheet : names::kContractSheets) {
        if (name == sheet) return true;
    }
    return false;
}

}  // namespace

Recording youbi1::run(const RefreshVerdict& verdict) {
    const std::string& mySheet = verdict.sheet;
    HistoryRecorder* recorder = nullptr;
    Recording out;
    if (mySheet == names::kHoldingsSheet) {
        recorder = &s_.assets;
        out.history_sheet = names::kAssetHistorySheet;
    } else if (mySheet == names::kProfitLossSheet) {
        recorder = &s_.stocks;
        out.history_sheet = names::kStockHistorySheet;
    } else if (!is_contract_sheet(mySheet)) {
        // A copy of a sheet ("保有株管理 (2)") refreshed as the user asked: its prices are in,
        // but no history follows it. The closing box says so and how to record.
        out.status = Recording::Status::other_sheet;
        return out;
    } else {
        throw ProgramError(std::string(messages::kUnsupportedSheet) + mySheet);
    }

    out.blocker = blocker_of(verdict);
    if (out.blocker == Blocker::no_reading) {
        out.status = Recording::Status::held_back;
        return out;
    }
    // The day and the window come from the reading before the first request; the reading after
    // the last answer must lie in the same window, or some answer may be of an open market.
    const Window w = window_of(*verdict.clock);
    out.day = w.d;
    out.from = std::string(w.close).substr(0, 5);
    out.until = std::string(w.open).substr(0, 5);
    out.until_monday = w.open_on_monday;
    if (w.before_close) {
        out.status = Recording::Status::before_close;
    } else if (rule_of(Blocker::market_open).breaks(verdict)) {
        const Window after = window_of(verdict.clock_after.value_or(*verdict.clock));
        out.status = after.before_close ? Recording::Status::before_close : Recording::Status::window_over;
    } else if (out.blocker != Blocker::none) {
        out.status = Recording::Status::held_back;
    } else {
        out.written = recorder->run(w.d);
        if (out.written.rows > 0) {
            out.status = Recording::Status::recorded;
        } else {
            out.status = Recording::Status::held_back;
            out.blocker = Blocker::nothing_written;
        }
    }
    return out;
}

}  // namespace tarnivex
