#pragma once
// One workbook for the whole run: every unit attaches afresh at its start, and should the
// user click another workbook's window meanwhile (during an update-all, say), the host would
// hand that one over. The first workbook attached to is the one the launcher checked; a
// later attach that finds another active stops the run before it is touched.
#include <memory>
#include <optional>
#include <string>

#include "workbook/host.hpp"

namespace tarnivex {

class PinnedHost : public SpreadsheetHost {
public:
    explicit PinnedHost(SpreadsheetHost& inner) : inner_(inner) {}
    // The active workbook; raises ProgramError naming both when it is another than the one
    // the first call gave.
    std::shared_ptr<Workbook> active_workbook() override;

private:
    SpreadsheetHost& inner_;
    std::optional<std::string> pinned_;
};

}  // namespace tarnivex
