#pragma once
// The spreadsheet host over Microsoft Excel, driven through its automation interface
// with late binding only. Needs the program's COM apartment (win::ComApartment).
#include <memory>

#include "common/windows/busy_retry.hpp"
#include "workbook/host.hpp"

namespace tarnivex::excel {

// Attaches afresh to the running Excel at every active_workbook(): the instance that
// registered itself as active ("Excel.Application"), else the one found through its
// windows. Its absence is a HostError that names Excel. A call Excel rejects as busy is
// retried for up to 10 s.
std::unique_ptr<SpreadsheetHost> make_excel_host();

// Works over this Application object instead of looking one up; a reference is kept.
// Calls rejected as busy are retried as `busy` says.
std::unique_ptr<SpreadsheetHost> make_excel_host(IDispatch* application, win::BusyRetry busy = win::BusyRetry());

}  // namespace tarnivex::excel
