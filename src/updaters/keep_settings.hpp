#pragma once
// A refresh that fails between the macro that switches calculation (or events) off and the
// one that switches it on again would leave Excel's calculation on manual for every open
// workbook, or its events off, with no hint. Each refresh reads the application's settings
// at its start and puts them back when it fails; the workbook's later macros are still not
// run. Each setting is put back on its own, so a refused calculation mode does not leave
// the events off too; one that still cannot be put back is told with the failure.
#include <functional>
#include <string>
#include <vector>

#include "workbook/host.hpp"

namespace tarnivex {

// Runs `refresh`; on a failure puts back each setting read_settings() gave before it, then
// lets the failure travel on, of its own kind. When a setting could not be put back, the
// failure's description says so (the host's sentence of what is still off and how to put
// it back) after its own sentence, before its detail.
void keeping_settings(Workbook& workbook, const std::function<void()>& refresh);

// Puts back now the settings of every refresh that is running (the run is being ended from
// outside: the session ends, the program's window is closed) and returns the descriptions
// of what could not be put back. May be called from another thread while the refresh's own
// thread waits; the host's calls then go out from that thread.
std::vector<std::string> put_back_running_settings();

// The description with these descriptions of settings not put back added: their sentences
// after its sentence, their details after its detail.
std::string with_settings_not_put_back(const std::string& description, const std::vector<std::string>& not_put_back);

}  // namespace tarnivex
