#pragma once
// Calls that another application rejected because it is busy with its user (a cell being
// edited, a dialog of its own open) are tried again for a while: by COM through a message
// filter for calls that cross to its process, and by the caller for a rejection it is
// handed back. Both follow one rule, so a call waits the same in all either way.
#include <functional>
#include <optional>

#include "common/windows/com.hpp"

namespace tarnivex::win {

// RPC_E_CALL_REJECTED and RPC_E_SERVERCALL_RETRYLATER: the callee could not take the call now.
bool is_busy_rejection(HRESULT hr);

// The pauses between the tries of one call: from 100 ms, as long as the call has
// waited so far, at most 1 s each, until it has waited the budget in all. The budget is
// the 30 s Microsoft advises a client to retry a rejected call silently before it tells
// its user: a dialog Excel shows for 20 s is waited out, not reported.
class BusyRetry {
public:
    static constexpr DWORD kBudgetMs = 30000;
    explicit BusyRetry(DWORD budget_ms = kBudgetMs) : budget_ms_(budget_ms) {}
    // The pause before the next try, `elapsed_ms` after the call first went out;
    // nullopt once the budget is spent.
    std::optional<DWORD> pause(ULONGLONG elapsed_ms) const;
    DWORD budget_ms() const { return budget_ms_; }

private:
    DWORD budget_ms_;
};

// The tries of one call against its budget. What counts as waited is the pauses between
// tries and the tries' own time, so a try that COM already retried through the message
// filter for the whole budget is not retried again.
class BusyCall {
public:
    explicit BusyCall(const BusyRetry& retry) : retry_(retry) {}
    // Runs `attempt` until it returns something other than a busy rejection or the
    // budget is spent, and returns its last HRESULT. A call made of several steps (a
    // name look-up, then the invocation) runs each here, on one budget.
    HRESULT run(const std::function<HRESULT()>& attempt);

private:
    BusyRetry retry_;
    ULONGLONG waited_ms_ = 0;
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
