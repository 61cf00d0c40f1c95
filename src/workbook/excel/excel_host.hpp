#pragma once
// The spreadsheet host over Microsoft Excel, driven through its automation interface
// with late binding only. Needs the program's COM apartment (win::ComApartment).
#include <memory>

#include "workbook/host.hpp"

struct IDispatch;

namespace tarnivex::excel {

// Attaches afresh to the running Excel at every active_workbook(): the instance that
// registered itself as active ("Excel.Application"). Its absence is a HostError that
// names Excel.
std::unique_ptr<SpreadsheetHost> make_excel_host();

// Works over this Application object instead of looking one up; a reference is kept.
std::unique_ptr<SpreadsheetHost> make_excel_host(IDispatch* application);

}  // namespace tarnivex::excel
