/*
 * Makes late-bound IDispatch calls on an Excel object. get, put and call all go through invoke,
 * which looks up the member's DISPID and then invokes it, both under one BusyCall. Arguments
 * arrive left to right and are reversed into DISPPARAMS. A failed HRESULT goes to
 * raise_host_error, which prefers the EXCEPINFO's code and text and throws ExcelFailure. object_of
 * wraps a returned object in a new Automation with the same retry rule.
 */
#include "workbook/excel/automation.hpp"

#include <algorithm>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/messages.hpp"
#include "common/windows/utf16.hpp"

namespace tarnivex::excel {

namespace {

// Frees the BSTRs Excel put in an EXCEPINFO, whichever way the call leaves.
struct ExcepInfo {
    EXCEPINFO info{};
    ~ExcepInfo() { clear(); }
    // SysFreeString does nothing for a null BSTR, and zeroing afterwards lets the same struct be
    // cleared again before each attempt.
    void clear() {
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        info = EXCEPINFO{};
    }
};

std::string bstr_text(BSTR b) { return b ? win::to_utf8(std::wstring_view(b, SysStringLen(b))) : std::string(); }

}  // namespace

void raise_host_error(const std::string& doing, HRESULT hr, EXCEPINFO* info, const char* sentence) {
    std::string description;
    HRESULT code = hr;
    // A busy rejection keeps Excel's HRESULT as the code but takes kExcelBusy as the sentence.
    if (win::is_busy_rejection(hr)) sentence = kExcelBusy;
    if (hr == DISP_E_EXCEPTION && info) {
        // A server may leave the EXCEPINFO to be filled only on demand through pfnDeferredFillIn.
        if (info->pfnDeferredFillIn) info->pfnDeferredFillIn(info);
        description = bstr_text(info->bstrDescription);
        // scode wins over wCode. When that code differs from hr and Excel gave no text, the system
        // text for Excel's own code is used rather than the one for DISP_E_EXCEPTION.
        if (info->scode || info->wCode) code = info->scode ? info->scode : static_cast<HRESULT>(info->wCode);
        if (description.empty() && code != hr) description = win::hresult_text(code);
    }
    if (description.empty()) description = win::hresult_text(hr);
    throw ExcelFailure(with_detail(sentence, doing + ": " + description), code, description);
}

Variant Automation::invoke(const wchar_t* member, WORD flags, std::vector<Variant>& args, bool put,
                           const std::string& doing) const {
    if (!object_) throw HostError(with_detail(messages::kExcelOddAnswer, doing + ": no object"));
    win::BusyCall call(busy_);
    DISPID id = 0;
    LPOLESTR name = const_cast<LPOLESTR>(member);
    HRESULT hr = call.run([&] { return object_->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_USER_DEFAULT, &id); });
    if (FAILED(hr)) raise_host_error(doing, hr, nullptr);

    // IDispatch takes its arguments right to left; a put's value comes first, named.
    std::vector<VARIANT> raw;
    raw.reserve(args.size());
    // Reversing puts the last left-to-right argument at rgvarg[0]. For a put that is the value,
    // which the single named DISPID_PROPERTYPUT marks.
    for (auto it = args.rbegin(); it != args.rend(); ++it) raw.push_back(*it->get());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{raw.data(), put ? &named : nullptr, static_cast<UINT>(raw.size()), put ? 1u : 0u};

    Variant result;
    ExcepInfo excep;
    UINT bad_arg = 0;
    // What the look-up waited counts against the same budget.
    hr = call.run([&] {
        // Each retry starts from an empty EXCEPINFO, freeing any strings a rejected attempt left
        // in it.
        excep.clear();
        // A put asks for no result VARIANT.
        return object_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : result.put(),
                               &excep.info, &bad_arg);
    });
    if (FAILED(hr)) raise_host_error(doing, hr, &excep.info);
    return result;
}

Variant Automation::get(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const {
    // Both flags let the name resolve whether Excel exposes it as a property or as a method.
    return invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, args, false, doing);
}

Automation Automation::get_object(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const {
    return object_of(get(member, std::move(args), doing), doing);
}

void Automation::put(const wchar_t* member, std::vector<Variant> args, Variant value, const std::string& doing) const {
    // The value goes last left to right, so first right to left, as the named argument.
    args.push_back(std::move(value));
    invoke(member, DISPATCH_PROPERTYPUT, args, true, doing);
}

Variant Automation::call(const wchar_t* member, std::vector<Variant> args, const std::string& doing) const {
    return invoke(member, DISPATCH_METHOD, args, false, doing);
}

Automation Automation::object_of(Variant value, const std::string& doing) const {
    // A null object (Nothing) falls through to the HostError, as does any VARIANT that holds no
    // object.
    if (value->vt == VT_DISPATCH && value->pdispVal) return Automation(ComRef<IDispatch>::share(value->pdispVal), busy_);
    if (value->vt == VT_UNKNOWN && value->punkVal) {
        ComRef<IDispatch> object;
        if (SUCCEEDED(value->punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.put()))))
            return Automation(std::move(object), busy_);
    }
    throw HostError(with_detail(messages::kExcelOddAnswer, doing + ": Excel returned no object"));
}

Variant text_arg(const std::string& utf8) {
    Variant v;
    const std::wstring wide = win::to_utf16(utf8);
    v->vt = VT_BSTR;
    // The explicit length keeps the whole UTF-16 text, embedded nulls included. A null result can
    // only mean the allocation failed.
    v->bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (!v->bstrVal) throw HostError(with_detail(messages::kOutOfMemory, "a BSTR"));

    return v;
}

Variant int_arg(int value) {
    Variant v;
    v->vt = VT_I4;
    v->lVal = value;
    return v;
}

}  // namespace tarnivex::excel
