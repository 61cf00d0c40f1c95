#pragma once
// Late-bound calls on an automation object: a member looked up by name, then invoked.
// Every failure (an HRESULT, Excel's EXCEPINFO) becomes a HostError here and only here.
// A call Excel rejects while it is busy with its user is tried again for a while first.
#include <string>
#include <vector>

#include "common/windows/busy_retry.hpp"
#include "common/error.hpp"
#include "common/windows/com.hpp"
#include "workbook/messages.hpp"

namespace tarnivex::excel {

using win::ComRef;
using win::Variant;

// What a call Excel kept rejecting as busy fails with (its sentence; the detail follows).
inline constexpr const char* kExcelBusy = messages::kExcelBusy;

// What raise_host_error raises: a HostError that keeps Excel's code (the EXCEPINFO's when
// it gave one, else the call's HRESULT) and Excel's own text, so a caller can tell a
// failure it has its own words for (a missing sheet or macro).
class ExcelFailure : public HostError {
public:
    ExcelFailure(const std::string& description, HRESULT code, std::string excel_text)
        : HostError(description), code(code), excel_text(std::move(excel_text)) {}
    HRESULT code;
    std::string excel_text;
};

// Raises ExcelFailure: the sentence (kExcelBusy for a busy rejection, else `sentence`), then
// as the detail `doing` (what the program was doing, naming the sheet, range or macro) and
// Excel's own description when it gave one, else the system's text.
[[noreturn]] void raise_host_error(const std::string& doing, HRESULT hr, EXCEPINFO* info,
                                   const char* sentence = messages::kExcelFailed);


// An automation object; arguments are given left to right. Each call (the name look-up
// and the invocation together) is retried as `busy` says while Excel rejects it as busy.
class Automation {
public:
    Automation() = default;
    Automation(ComRef<IDispatch> object, win::BusyRetry busy) : object_(std::move(object)), busy_(busy) {}

    Variant get(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;
    // A property that holds an object; raises HostError when it holds Nothing.
    Automation get_object(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;
    void put(const wchar_t* member, std::vector<Variant> args, Variant value, const std::string& doing) const;
    Variant call(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;

    // The object a VARIANT holds, called under the same rule; raises HostError naming
    // `doing` for anything else.
    Automation object_of(Variant value, const std::string& doing) const;

    IDispatch* get() const { return object_.get(); }
    explicit operator bool() const { return bool(object_); }

private:
    Variant invoke(const wchar_t* member, WORD flags, std::vector<Variant>& args, bool put,
                   const std::string& doing) const;
    ComRef<IDispatch> object_;
    win::BusyRetry busy_;
};

Variant text_arg(const std::string& utf8);
Variant int_arg(int value);

}  // namespace tarnivex::excel
