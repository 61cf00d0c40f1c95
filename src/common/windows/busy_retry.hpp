#pragma once
// Calls that another application rejected because it is busy with its user (a cell being
// edited, a dialog of its own open) are tried again for a while: by COM through a message
// filter for calls that cross to its process, and by the caller for a rejection it is
// handed back. Both follow one rule, so a call waits the same in all either way.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "common/windows/com.hpp"

namespace tarnivex::win {

// RPC_E_CALL_REJECTED and RPC_E_SERVERCALL_RETRYLATER: the callee could not take the call now.
bool is_busy_rejection(HRESULT hr);

// How long a busy application is waited for: from 100 ms, as long as it has been waited for
// so far, at most 1 s each, until it has been waited for the budget in all. The budget is
// the 30 s Microsoft advises a client to retry a rejected call silently before it tells
// its user: a dialog Excel shows for 20 s is waited out, not reported. It is the run's, not
// each call's: every call since Excel last took one shares it, so the call that failed and the
// puts that restore the settings after it wait 30 s together and the user sees the failure
// 30 s after Excel first turned a call away, not 90 s. A call Excel takes starts it anew.
// Copies share what has been waited.
class BusyRetry {
public:
    static constexpr DWORD kBudgetMs = 30000;
    explicit BusyRetry(DWORD budget_ms = kBudgetMs)
        : budget_ms_(budget_ms), waited_ms_(std::make_shared<std::atomic<ULONGLONG>>(0)) {}
    // The pause before the next try, `elapsed_ms` after Excel first turned a call away;
    // nullopt once the budget is spent.
    std::optional<DWORD> pause(ULONGLONG elapsed_ms) const;
    DWORD budget_ms() const { return budget_ms_; }
    // What the calls under this budget have waited since Excel last took one.
    ULONGLONG waited_ms() const { return *waited_ms_; }
    void add_waited(ULONGLONG ms) const { *waited_ms_ += ms; }
    void reset_waited() const { *waited_ms_ = 0; }

private:
    DWORD budget_ms_;
    std::shared_ptr<std::atomic<ULONGLONG>> waited_ms_;
};

// The calls this thread makes while it lives wait under a budget of their own instead: the
// putting back when the run is ended from outside, which must be done within the few seconds
// Windows gives a program that is ending, whatever the run has waited before.
class BusyBudgetOnThisThread {
public:
    explicit BusyBudgetOnThisThread(DWORD budget_ms);
    ~BusyBudgetOnThisThread();
    BusyBudgetOnThisThread(const BusyBudgetOnThisThread&) = delete;
    BusyBudgetOnThisThread& operator=(const BusyBudgetOnThisThread&) = delete;

private:
    BusyRetry budget_;
    const BusyRetry* previous_;
};

// The tries of one call against the shared budget (or this thread's). What counts as waited
// is the pauses between tries and the time of the tries Excel turned away, so a try that COM
// already retried through the message filter for the whole budget is not retried again.
class BusyCall {
public:
    explicit BusyCall(const BusyRetry& retry);
    // Runs `attempt` until it returns something other than a busy rejection or the
    // budget is spent (then once), and returns its last HRESULT. A call made of several
    // steps (a name look-up, then the invocation) runs each here.
    HRESULT run(const std::function<HRESULT()>& attempt);

private:
    BusyRetry retry_;
};

// A message filter for the calling thread's apartment, registered for as long as this
// lives: COM retries a call the callee rejected as busy as `retry` says, then hands the
// rejection to the caller. It serves no calls of its own, so incoming ones are taken.
// (Wine does not consult it and hands the rejection straight back; BusyCall waits then.)
class BusyMessageFilter {
public:
    explicit BusyMessageFilter(BusyRetry retry = BusyRetry());  // raises HostError when COM refuses it
    BusyMessageFilter(const BusyMessageFilter&) = delete;
    BusyMessageFilter& operator=(const BusyMessageFilter&) = delete;
    ~BusyMessageFilter();  // puts back the filter there was before

private:
    IMessageFilter* previous_ = nullptr;
};

}  // namespace tarnivex::win
