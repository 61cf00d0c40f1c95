// How the double meets other processes as Excel does: through the windows of a workbook
// window, which hand out its Window object, and through the message filter of the
// apartment that serves it, which turns calls away while Excel is busy.
#include <oleacc.h>

#include "common/windows/com_object.hpp"
#include "dispatch_object.hpp"

namespace tarnivex::excel_double {

namespace {

// A workbook window: its Application is the instance.
class WindowObject : public DispatchObject {
public:
    WindowObject(std::shared_ptr<ExcelModel> m, win::ComRef<IDispatch> application)
        : DispatchObject(std::move(m), {L"Application", L"Caption"}), application_(std::move(application)) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>&, const VARIANT*,
                VARIANT& out) override {
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"Application") == 0) {
            out.vt = VT_DISPATCH;
            out.pdispVal = win::ComRef<IDispatch>(application_).detach();
            return;
        }
        if (_wcsicmp(member.c_str(), L"Caption") == 0)
            return text(out, model_->active_workbook ? model_->active_workbook->name : L"Microsoft Excel");
        no_member(member);
    }

private:
    win::ComRef<IDispatch> application_;
};

// Excel's own filter while it is busy: RETRYLATER or REJECTED for an automation call.
class BusyFilter final : public win::ComObject<IMessageFilter> {
public:
    explicit BusyFilter(std::shared_ptr<ExcelModel> model) : ComObject(IID_IMessageFilter), model_(std::move(model)) {}

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO info) override {
        if (!info || info->iid != IID_IDispatch) return SERVERCALL_ISHANDLED;
        const HRESULT answer = model_->reject(nullptr, false);
        if (answer == RPC_E_SERVERCALL_RETRYLATER) return SERVERCALL_RETRYLATER;
        return FAILED(answer) ? SERVERCALL_REJECTED : SERVERCALL_ISHANDLED;
    }
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD, DWORD) override { return static_cast<DWORD>(-1); }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    std::shared_ptr<ExcelModel> model_;
};

HWND child(HWND parent, const wchar_t* cls, WNDPROC proc, void* param) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = cls;
    RegisterClassExW(&wc);  // fails harmlessly once it is registered
    const DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_OVERLAPPEDWINDOW;
    return CreateWindowExW(0, cls, parent ? L"" : L"Microsoft Excel", style, 0, 0, 400, 300, parent, nullptr,
                           GetModuleHandleW(nullptr), param);
}

}  // namespace

win::ComRef<IDispatch> make_window(std::shared_ptr<ExcelModel> model, win::ComRef<IDispatch> application) {
    return win::ComRef<IDispatch>::adopt(new WindowObject(std::move(model), std::move(application)));
}

win::ComRef<IMessageFilter> make_busy_filter(std::shared_ptr<ExcelModel> model) {
    return win::ComRef<IMessageFilter>::adopt(new BusyFilter(std::move(model)));
}

ExcelWindows::ExcelWindows(std::shared_ptr<ExcelModel> model, win::ComRef<IDispatch> application, bool reachable)
    : window_(make_window(std::move(model), std::move(application))), reachable_(reachable) {
    main_ = child(nullptr, L"XLMAIN", DefWindowProcW, nullptr);
    HWND desk = main_ ? child(main_, L"XLDESK", DefWindowProcW, nullptr) : nullptr;
    if (!desk || !child(desk, L"EXCEL7", book_proc, this)) {
        if (main_) DestroyWindow(main_);
        main_ = nullptr;
    }
}

ExcelWindows::~ExcelWindows() {
    if (main_) DestroyWindow(main_);
}

LRESULT CALLBACK ExcelWindows::book_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams));
    }
    auto* self = reinterpret_cast<ExcelWindows*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The object id arrives as a DWORD in lParam.
    if (msg == WM_GETOBJECT && self && self->reachable_ && static_cast<LONG>(lp) == OBJID_NATIVEOM) {
        ++self->requests_;
        return LresultFromObject(IID_IDispatch, wp, self->window_.get());
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace tarnivex::excel_double
