#include "common/windows/busy_retry.hpp"

#include <algorithm>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/messages.hpp"
#include "common/windows/com_object.hpp"

namespace tarnivex::win {

namespace {

constexpr DWORD kFirstPauseMs = 100;
constexpr DWORD kLongestPauseMs = 1000;

class Filter final : public ComObject<IMessageFilter> {
public:
    explicit Filter(BusyRetry retry) : ComObject(IID_IMessageFilter), retry_(retry) {}

    DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) override {
        return SERVERCALL_ISHANDLED;
    }
    // dwTickCount is the time since the call first went out, on top of what the run had
    // waited before it. 100 ms or more is a pause before the next try; (DWORD)-1 gives up
    // and the caller gets the rejection.
    DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK, DWORD elapsed_ms, DWORD) override {
        const auto pause = retry_.pause(retry_.waited_ms() + elapsed_ms);
        return pause ? std::max<DWORD>(*pause, kFirstPauseMs) : static_cast<DWORD>(-1);
    }
    DWORD STDMETHODCALLTYPE MessagePending(HTASK, DWORD, DWORD) override { return PENDINGMSG_WAITDEFPROCESS; }

private:
    BusyRetry retry_;
};

// A wait may end a little before its time (the system timer's granularity, seen under Wine
// too); a pause counted as waited must have been waited, or the busy budget ends early.
// Messages other threads and processes send meanwhile (Windows' sign-out or shutdown, its
// pings of a window that may hang) are answered, as COM's own wait for a busy callee does;
// posted ones stay queued for the program's loops.
void sleep_at_least(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(until - now), QS_SENDMESSAGE, 0);
        MSG msg;
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

bool is_busy_rejection(HRESULT hr) { return hr == RPC_E_CALL_REJECTED || hr == RPC_E_SERVERCALL_RETRYLATER; }

std::optional<DWORD> BusyRetry::pause(ULONGLONG elapsed_ms) const {
    if (elapsed_ms >= budget_ms_) return std::nullopt;
    const ULONGLONG grown = std::clamp<ULONGLONG>(elapsed_ms, kFirstPauseMs, kLongestPauseMs);
    return static_cast<DWORD>(std::min<ULONGLONG>(grown, budget_ms_ - elapsed_ms));
}

namespace {
thread_local const BusyRetry* this_threads_budget = nullptr;
}  // namespace

BusyBudgetOnThisThread::BusyBudgetOnThisThread(DWORD budget_ms) : budget_(budget_ms), previous_(this_threads_budget) {
    this_threads_budget = &budget_;
}

BusyBudgetOnThisThread::~BusyBudgetOnThisThread() { this_threads_budget = previous_; }

BusyCall::BusyCall(const BusyRetry& retry) : retry_(this_threads_budget ? *this_threads_budget : retry) {}

HRESULT BusyCall::run(const std::function<HRESULT()>& attempt) {
    for (;;) {
        const ULONGLONG started = GetTickCount64();
        const HRESULT hr = attempt();
        if (!is_busy_rejection(hr)) {
            // Excel took the call: it is free again, and a later spell of busyness is waited
            // for anew.
            retry_.reset_waited();
            return hr;
        }
        retry_.add_waited(GetTickCount64() - started);
        const auto pause = retry_.pause(retry_.waited_ms());
        if (!pause) return hr;
        sleep_at_least(*pause);
        retry_.add_waited(*pause);
    }
}

BusyMessageFilter::BusyMessageFilter(BusyRetry retry) {
    IMessageFilter* filter = new Filter(retry);
    const HRESULT hr = CoRegisterMessageFilter(filter, &previous_);
    filter->Release();  // COM holds its own reference from here on
    if (FAILED(hr)) throw HostError(with_detail(messages::kComUnavailable, "CoRegisterMessageFilter: " + hresult_text(hr)));
}

BusyMessageFilter::~BusyMessageFilter() {
    IMessageFilter* ours = nullptr;
    CoRegisterMessageFilter(previous_, &ours);
    if (ours) ours->Release();
    if (previous_) previous_->Release();
}

}  // namespace tarnivex::win
