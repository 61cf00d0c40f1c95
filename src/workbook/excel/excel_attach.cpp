#include "workbook/excel/excel_attach.hpp"

#include <oleacc.h>

#include <vector>

#include "common/error.hpp"

namespace tarnivex::excel {

namespace {

const std::string kAttaching = "attaching to the running Microsoft Excel (Excel.Application)";

bool has_class(HWND hwnd, const wchar_t* name) {
    wchar_t found[32] = {};
    return GetClassNameW(hwnd, found, 32) > 0 && lstrcmpW(found, name) == 0;
}

// Excel's main windows (XLMAIN), the one the user looks at first.
std::vector<HWND> main_windows(HWND front) {
    std::vector<HWND> found;
    if (front && IsWindow(front) && has_class(front, L"XLMAIN")) found.push_back(front);
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, L"XLMAIN", nullptr)) != nullptr;) {
        if (w != front) found.push_back(w);
    }
    return found;
}

// A main window's desk (XLDESK) holds one EXCEL7 per workbook window; asked for its
// native object model, that window gives its Window object, whose Application is the
// instance. Null when the window does not answer so.
ComRef<IDispatch> workbook_window_object(HWND main_window) {
    HWND desk = FindWindowExW(main_window, nullptr, L"XLDESK", nullptr);
    HWND book = desk ? FindWindowExW(desk, nullptr, L"EXCEL7", nullptr) : nullptr;
    ComRef<IDispatch> window;
    if (!book ||
        FAILED(AccessibleObjectFromWindow(book, static_cast<DWORD>(OBJID_NATIVEOM), IID_IDispatch,
                                          reinterpret_cast<void**>(window.put()))))
        return {};
    return window;
}

// The workbook registered in the object table under the file moniker of its full name, as
// Excel registers every workbook it opens; null when it is not there. Only the table is asked:
// binding the moniker itself would start Excel and open the file were it not running.
ComRef<IDispatch> running_workbook(const std::wstring& full_name, const win::BusyRetry& busy) {
    ComRef<IRunningObjectTable> table;
    ComRef<IMoniker> moniker;
    ComRef<IUnknown> object;
    if (FAILED(GetRunningObjectTable(0, table.put())) || FAILED(CreateFileMoniker(full_name.c_str(), moniker.put())) ||
        FAILED(table->GetObject(moniker.get(), object.put())))
        return {};
    ComRef<IDispatch> workbook;
    const HRESULT hr = win::BusyCall(busy).run(
        [&] { return object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(workbook.put())); });
    return SUCCEEDED(hr) ? workbook : ComRef<IDispatch>();
}

// An Excel main window whose process this program may not open to read: Excel runs as
// administrator and this program does not (started from Explorer). Windows then keeps it
// out of this program's object table and its windows do not answer WM_GETOBJECT, so it
// would look as if no Excel ran. (Querying its name alone is allowed across that line.)
bool excel_out_of_reach(const std::vector<HWND>& windows) {
    for (HWND w : windows) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        if (pid == 0 || pid == GetCurrentProcessId()) continue;
        HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
        if (process) {
            CloseHandle(process);
            continue;
        }
        if (GetLastError() == ERROR_ACCESS_DENIED) return true;
    }
    return false;
}

}  // namespace

Automation attach_running_excel(const win::BusyRetry& busy, const std::optional<std::wstring>& workbook, HWND front) {
    if (workbook && !workbook->empty()) {
        if (ComRef<IDispatch> book = running_workbook(*workbook, busy))
            return Automation(std::move(book), busy).get_object(L"Application", {}, kAttaching);
    }
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(L"Excel.Application", &clsid);
    if (FAILED(hr)) raise_host_error(kAttaching + ", which is not installed", hr, nullptr, messages::kExcelNotInstalled);
    const std::vector<HWND> windows = main_windows(front);
    if (!windows.empty() && windows.front() == front) {
        if (ComRef<IDispatch> window = workbook_window_object(front))
            return Automation(std::move(window), busy).get_object(L"Application", {}, kAttaching);
    }
    ComRef<IUnknown> running;
    const HRESULT registered = GetActiveObject(clsid, nullptr, running.put());
    if (SUCCEEDED(registered)) {
        ComRef<IDispatch> application;
        hr = win::BusyCall(busy).run([&] {
            return running->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(application.put()));
        });
        if (FAILED(hr)) raise_host_error(kAttaching, hr, nullptr);
        return Automation(std::move(application), busy);
    }
    for (HWND main_window : windows) {
        if (ComRef<IDispatch> window = workbook_window_object(main_window))
            return Automation(std::move(window), busy).get_object(L"Application", {}, kAttaching);
    }
    if (excel_out_of_reach(windows))
        raise_host_error(kAttaching + ": an XLMAIN window whose process cannot be opened (Excel runs as administrator)",
                         E_ACCESSDENIED, nullptr, messages::kExcelElevated);
    raise_host_error(kAttaching + ", which is not running", registered, nullptr, messages::kExcelNotRunning);

}

}  // namespace tarnivex::excel
