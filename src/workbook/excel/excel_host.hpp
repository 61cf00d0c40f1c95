#pragma once
// The spreadsheet host over Microsoft Excel, driven through its automation interface
// with late binding only. Needs the program's COM apartment (win::ComApartment).
#include <memory>
#include <optional>
#include <string>

#include "common/windows/busy_retry.hpp"
#include "workbook/host.hpp"

namespace tarnivex::excel {

// Takes the active workbook afresh at every active_workbook(), of the Excel instance found
// at the first: the instance of the workbook named in TARNIVEX_WORKBOOK (its full name, as
// the workbook's buttons pass it), else the one found as attach_running_excel says. Its absence is a HostError that names
// Excel; so is an active workbook other than the one named. Calls Excel rejects as busy are
// retried under `busy`, the run's one budget (the one its message filter shares).
std::unique_ptr<SpreadsheetHost> make_excel_host(win::BusyRetry busy = win::BusyRetry());

// Works over this Application object instead of looking one up; a reference is kept.
// Calls rejected as busy are retried as `busy` says; `clicked` is the full name the buttons
// would pass.
std::unique_ptr<SpreadsheetHost> make_excel_host(IDispatch* application, win::BusyRetry busy = win::BusyRetry(),
                                                 std::optional<std::wstring> clicked = std::nullopt);

}  // namespace tarnivex::excel
