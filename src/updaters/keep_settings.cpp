#include "updaters/keep_settings.hpp"

#include <algorithm>
#include <exception>
#include <mutex>

#include "common/described.hpp"
#include "common/error.hpp"

namespace tarnivex {

namespace {

struct Running {
    Workbook* workbook;
    HostSettings before;
};

// The refreshes running now, innermost last. Reached from another thread only while the
// refresh's own thread is held in a wait (an end of the run from outside).
std::mutex running_lock;
std::vector<Running> running;

class RunningRefresh {
public:
    RunningRefresh(Workbook& workbook, const HostSettings& before) {
        std::lock_guard<std::mutex> guard(running_lock);
        running.push_back(Running{&workbook, before});
    }
    RunningRefresh(const RunningRefresh&) = delete;
    RunningRefresh& operator=(const RunningRefresh&) = delete;
    ~RunningRefresh() {
        std::lock_guard<std::mutex> guard(running_lock);
        running.pop_back();
    }
};

// Each setting under a guard of its own; the descriptions of those the host refused.
std::vector<std::string> put_back(Workbook& workbook, const HostSettings& before) {
    std::vector<std::string> refused;
    for (const HostSetting which : {HostSetting::calculation, HostSetting::events}) {
        try {
            workbook.restore_setting(which, before);
        } catch (const std::exception& e) {
            refused.push_back(e.what());
        } catch (...) {
            refused.push_back(std::string());
        }
    }
    refused.erase(std::remove(refused.begin(), refused.end(), std::string()), refused.end());
    return refused;
}

// The failure in flight thrown again, of its own kind, with another description.
[[noreturn]] void rethrow_described(const std::exception_ptr& failure, const std::string& description) {
    try {
        std::rethrow_exception(failure);
    } catch (const UnknownSymbol&) {
        throw UnknownSymbol(description);
    } catch (const MarketError&) {
        throw MarketError(description);
    } catch (const HostError&) {
        throw HostError(description);
    } catch (const ValueError&) {
        throw ValueError(description);
    } catch (const ProgramError&) {
        throw ProgramError(description);
    } catch (const Error&) {
        throw Error(description);
    } catch (...) {
        throw HostError(description);
    }
}

std::string description_of(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        return e.what();
    } catch (const std::exception& e) {
        // Not one of the program's own: its text is only a detail.
        return std::string("\n") + messages::kDetail + e.what();
    } catch (...) {
        return std::string();
    }
}

}  // namespace

void keeping_settings(Workbook& workbook, const std::function<void()>& refresh) {
    const HostSettings before = workbook.read_settings();
    std::exception_ptr failure;
    {
        RunningRefresh registered(workbook, before);
        try {
            refresh();
            return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    const std::vector<std::string> refused = put_back(workbook, before);
    if (refused.empty()) std::rethrow_exception(failure);
    rethrow_described(failure, with_settings_not_put_back(description_of(failure), refused));
}

std::vector<std::string> put_back_running_settings() {
    std::vector<Running> now;
    {
        std::lock_guard<std::mutex> guard(running_lock);
        now = running;
    }
    std::vector<std::string> refused;
    // Innermost first: each refresh found the settings its caller's had left.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        for (std::string& r : put_back(*it->workbook, it->before)) refused.push_back(std::move(r));
    }
    return refused;
}

std::string with_settings_not_put_back(const std::string& description, const std::vector<std::string>& not_put_back) {
    std::string sentences = sentence_of(description);
    std::string details = detail_of(description);
    for (const std::string& d : not_put_back) {
        const std::string sentence = sentence_of(d);
        if (!sentence.empty()) sentences += (sentences.empty() ? "" : "\n") + sentence;
        const std::string detail = detail_of(d);
        if (!detail.empty()) details += (details.empty() ? "" : "; ") + detail;
    }
    return with_detail(sentences, details);
}

}  // namespace tarnivex
