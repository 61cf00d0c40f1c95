#pragma once
// Late-bound calls on an automation object: a member looked up by name, then invoked.
// Every failure (an HRESULT, Excel's EXCEPINFO) becomes a HostError here and only here.
#include <string>
#include <vector>

#include "common/windows/com.hpp"

namespace tarnivex::excel {

using win::ComRef;
using win::Variant;

// Raises HostError: `doing` (what the program was doing, naming the sheet, range or
// macro), then Excel's own description when it gave one, else the system's text.
[[noreturn]] void raise_host_error(const std::string& doing, HRESULT hr, EXCEPINFO* info);

// An automation object; arguments are given left to right.
class Automation {
public:
    Automation() = default;
    explicit Automation(ComRef<IDispatch> object) : object_(std::move(object)) {}

    Variant get(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;
    // A property that holds an object; raises HostError when it holds Nothing.
    Automation get_object(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;
    void put(const wchar_t* member, std::vector<Variant> args, Variant value, const std::string& doing) const;
    Variant call(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const;

    IDispatch* get() const { return object_.get(); }
    explicit operator bool() const { return bool(object_); }

private:
    Variant invoke(const wchar_t* member, WORD flags, std::vector<Variant>& args, bool put,
                   const std::string& doing) const;
    ComRef<IDispatch> object_;
};

// The object a VARIANT holds; raises HostError naming `doing` for anything else.
Automation object_of(Variant value, const std::string& doing);

Variant text_arg(const std::string& utf8);
Variant int_arg(int value);

}  // namespace tarnivex::excel
