#pragma once
// A forwarding wrapper around any spreadsheet host that logs every call made through it
// and can make the Nth call fail, once or from then on.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "workbook/host.hpp"

namespace tarnivex::testing {

struct CallLog {
    std::vector<std::string> calls;  // "sheet(保有株管理)", "保有株管理.read_cell(B5)", ...
    int fail_at = 0;                 // 1-based call number to fail; 0 never
    bool fail_from_then_on = false;
    // What each write_cell that went through stored: ("保有株管理.write_cell(A2)", value).
    std::vector<std::pair<std::string, CellValue>> cell_writes;
    // What each write_block that went through stored: ("資産推移.write_block(C16)", block).
    std::vector<std::pair<std::string, ValueBlock>> block_writes;

    // Settings whose putting back the host refuses, as a busy Excel that stays busy: raises
    // HostError with `refusal` (a sentence of what is still off, then its detail).
    std::vector<HostSetting> refused_restores;
    std::string refusal;
    // Counts a call; raises HostError when it is the one to fail.
    void count(const std::string& call);
    bool any_write() const;
};

class InstrumentedHost : public SpreadsheetHost {
public:
    InstrumentedHost(SpreadsheetHost& inner, std::shared_ptr<CallLog> log) : inner_(inner), log_(std::move(log)) {}
    std::shared_ptr<Workbook> active_workbook() override;

private:
    SpreadsheetHost& inner_;
    std::shared_ptr<CallLog> log_;
};

}  // namespace tarnivex::testing
