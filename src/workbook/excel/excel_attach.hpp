#pragma once
// Finding the running Excel: the instance registered in the Running Object Table, or,
// when it has not registered itself yet, through its windows. Office registers an
// application only once it first loses the focus, so an Excel just opened by a
// double-click, whose button started the program, is not in the table.
#include <optional>
#include <string>

#include "workbook/excel/automation.hpp"

namespace tarnivex::excel {

// The Application object of the running Excel, called under `busy`. With several instances
// the object table gives the first registered, not the one whose button was pressed, so:
// the instance of `workbook` (the full name the workbook's buttons pass) when the object
// table holds that workbook under its file moniker; else the instance behind the foreground
// main window (the one the user looks at: `front`, the window in front when the program
// started), else the registered one, else behind any other main window. Raises HostError
// naming Excel when there is none, and saying so when Excel runs as administrator.
Automation attach_running_excel(const win::BusyRetry& busy, const std::optional<std::wstring>& workbook = std::nullopt,
                                HWND front = GetForegroundWindow());

}  // namespace tarnivex::excel
