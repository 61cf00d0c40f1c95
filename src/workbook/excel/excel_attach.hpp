#pragma once
// Finding the running Excel: the instance registered in the Running Object Table, or,
// when it has not registered itself yet, through its windows. Office registers an
// application only once it first loses the focus, so an Excel just opened by a
// double-click, whose button started the program, is not in the table.
#include "workbook/excel/automation.hpp"

namespace tarnivex::excel {

// The Application object of the running Excel, called under `busy`: the registered
// instance, else the one behind the foreground main window, else behind any other.
// Raises HostError naming Excel when there is none.
Automation attach_running_excel(const win::BusyRetry& busy);

}  // namespace tarnivex::excel
