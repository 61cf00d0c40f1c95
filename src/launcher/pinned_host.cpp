/*
 * Pins a run to one workbook: the first call records the active workbook's full name, and each
 * later call returns the active workbook only when its full name is that same name.
 */
#include "launcher/pinned_host.hpp"

#include "common/described.hpp"
#include "common/error.hpp"
#include "launcher/messages.hpp"
#include "workbook/workbook_name.hpp"

namespace tarnivex {

std::shared_ptr<Workbook> PinnedHost::active_workbook() {
    std::shared_ptr<Workbook> workbook = inner_.active_workbook();
    const std::string name = workbook->full_name();
    if (!pinned_) {
        pinned_ = name;
    } else if (name != *pinned_) {
        // The box names only the pinned workbook's file; both full paths go in the detail.
        throw ProgramError(with_detail(fill(messages::kAnotherWorkbookActive, {workbook_file_name(*pinned_)}),
                                       "the run began with " + readable_full_name(*pinned_) +
                                           ", the active workbook is " + readable_full_name(name)));
    }
    return workbook;
}

}  // namespace tarnivex
