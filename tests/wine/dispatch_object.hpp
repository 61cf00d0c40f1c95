#pragma once
// The base of the automation double's objects: a plain IDispatch whose members are found
// by name, case-insensitively as Excel finds them, and whose failures reach the caller as
// Excel's do, DISP_E_EXCEPTION with an EXCEPINFO.
#include <memory>
#include <string>
#include <vector>

#include "common/windows/com_object.hpp"
#include "excel_double.hpp"

namespace tarnivex::excel_double {

// A failure the way Excel reports it through IDispatch: DISP_E_EXCEPTION and an EXCEPINFO.
struct Fault {
    SCODE code;
    std::wstring description;
};

inline std::wstring text_of(const VARIANT& v) {
    if (v.vt != VT_BSTR) throw Fault{DISP_E_TYPEMISMATCH, L"型が一致しません。"};
    return std::wstring(v.bstrVal, SysStringLen(v.bstrVal));
}

inline int int_of(const VARIANT& v) {
    VARIANT out;
    VariantInit(&out);
    if (FAILED(VariantChangeType(&out, const_cast<VARIANT*>(&v), 0, VT_I4))) throw Fault{DISP_E_TYPEMISMATCH, L"型が一致しません。"};
    return out.lVal;
}

// The base of every object here: reference counting, names to DISPIDs, and the
// translation of a Fault into DISP_E_EXCEPTION with its EXCEPINFO.
class DispatchObject : public win::ComObject<IDispatch> {
public:
    DispatchObject(std::shared_ptr<ExcelModel> model, std::vector<std::wstring> members)
        : ComObject(IID_IDispatch), model_(std::move(model)), members_(std::move(members)) {}

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (const HRESULT busy = model_->reject(nullptr, false); FAILED(busy)) return busy;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (std::size_t m = 0; m < members_.size(); ++m) {
                if (_wcsicmp(members_[m].c_str(), names[i]) == 0) ids[i] = static_cast<DISPID>(m + 1);
            }
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* excep, UINT*) override {
        const bool known = id == DISPID_VALUE || (id >= 1 && static_cast<std::size_t>(id) <= members_.size());
        const std::wstring member = known && id != DISPID_VALUE ? members_[static_cast<std::size_t>(id - 1)] : std::wstring();
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (const HRESULT busy = model_->reject(known ? member.c_str() : nullptr, put); FAILED(busy)) return busy;
        ++model_->calls;
        if (!known) return DISP_E_MEMBERNOTFOUND;
        std::vector<const VARIANT*> args;
        const VARIANT* value = nullptr;
        const UINT n = params ? params->cArgs : 0;
        for (UINT i = 0; i < n; ++i) {
            const VARIANT* a = &params->rgvarg[n - 1 - i];
            if (a->vt == (VT_BYREF | VT_VARIANT)) a = a->pvarVal;
            if (put && n - 1 - i == 0 && params->cNamedArgs == 1) {
                value = a;
            } else if (a->vt != VT_ERROR || a->scode != DISP_E_PARAMNOTFOUND) {
                args.push_back(a);
            }
        }
        if (put && !value) return DISP_E_PARAMNOTFOUND;
        VARIANT out;
        VariantInit(&out);
        try {
            handle(member, put, args, value, out);
        } catch (const Fault& f) {
            VariantClear(&out);
            if (excep) {
                *excep = EXCEPINFO{};
                excep->bstrSource = SysAllocString(L"Microsoft Excel");
                excep->bstrDescription = SysAllocString(f.description.c_str());
                excep->scode = f.code;
            }
            return DISP_E_EXCEPTION;
        }
        if (result) {
            *result = out;
        } else {
            VariantClear(&out);
        }
        return S_OK;
    }

protected:
    // member "" is the default member (DISPID_VALUE); args left to right.
    virtual void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args,
                        const VARIANT* value, VARIANT& out) = 0;
    static void give(VARIANT& out, DispatchObject* object) {
        out.vt = VT_DISPATCH;
        out.pdispVal = object;  // born with one reference, handed to the caller
    }
    static void text(VARIANT& out, const std::wstring& s) {
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    }
    static void integer(VARIANT& out, int v) {
        out.vt = VT_I4;
        out.lVal = v;
    }
    [[noreturn]] static void no_member(const std::wstring& member) {
        throw Fault{DISP_E_MEMBERNOTFOUND, L"オブジェクトは、このプロパティまたはメソッドをサポートしていません。 (" + member + L")"};
    }

    std::shared_ptr<ExcelModel> model_;

private:
    std::vector<std::wstring> members_;
};

// The objects one file makes for another, each born with one reference. The sheet at
// this place in the tabs, a Worksheet or a Chart; the Sheets (charts too) or Worksheets
// collection; its Item(position or name), raising a Fault for none.
DispatchObject* new_sheet(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, std::size_t index);
DispatchObject* new_sheets(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, bool charts_too);
DispatchObject* sheet_item(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, bool charts_too,
                           const VARIANT& which);

}  // namespace tarnivex::excel_double
