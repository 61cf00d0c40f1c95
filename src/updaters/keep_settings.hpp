#pragma once
// A refresh that fails between the macro that switches calculation (or events) off and the
// one that switches it on again would leave Excel's calculation on manual for every open
// workbook, or its events off, with no hint. Each refresh reads the application's settings
// at its start and puts them back when it fails; the workbook's later macros are still not
// run.
#include <functional>

#include "workbook/host.hpp"

namespace tarnivex {

// Runs `refresh`; on a failure restores what read_settings() gave before it, then lets the
// failure travel on (a failure of the restoring itself is dropped: the first one tells).
void keeping_settings(Workbook& workbook, const std::function<void()>& refresh);

}  // namespace tarnivex
