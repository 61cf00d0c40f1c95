/*
 * Keeps, under one mutex, a map from each issued cookie to its crumb. open() issues a cookie with
 * no crumb yet; crumb_for() fixes the crumb on the first ask and returns the same one afterwards;
 * valid() accepts only a matching pair. expire() forgets every cookie at once, so older cookies
 * then get no crumb and fail validation, while last() still reports the most recent pair.
 */
#pragma once
// The session the service keeps: the A3 cookies it has set, each with the crumb it gave.
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace standin {

// Draws `length` characters from the 62 letters and digits, leaving out the string's terminating
// NUL; the engine is seeded once and shared by every call.
inline std::string token(std::size_t length) {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 engine{std::random_device{}()};
    std::string out;
    for (std::size_t i = 0; i < length; ++i) out += kChars[engine() % (sizeof(kChars) - 1)];
    return out;
}

class Sessions {
public:
    explicit Sessions(std::string fixed_crumb) : fixed_crumb_(std::move(fixed_crumb)) {}
    std::string open() {
        std::lock_guard lock(mutex_);
        std::string cookie = token(24);
        // An empty crumb marks a cookie whose crumb has not been asked for yet, and valid()
        // refuses it until then.
        crumbs_[cookie] = "";
        return last_cookie_ = cookie;
    }
    std::optional<std::string> crumb_for(const std::string& cookie) {
        std::lock_guard lock(mutex_);
        auto it = crumbs_.find(cookie);
        if (it == crumbs_.end()) return std::nullopt;
        // A crumb with '/' and '.' in it, as the service's often are, so encoding shows.
        if (it->second.empty()) it->second = fixed_crumb_.empty() ? token(4) + "/" + token(3) + "." + token(3) : fixed_crumb_;
        // Every cookie gets the fixed crumb when one was given; otherwise it gets 12 characters in
        // the form xxxx/xxx.xxx, kept for later calls.
        return last_crumb_ = it->second;
    }
    bool valid(const std::string& cookie, const std::string& crumb) {
        std::lock_guard lock(mutex_);
        auto it = crumbs_.find(cookie);
        return it != crumbs_.end() && !it->second.empty() && it->second == crumb;
    }
    void expire() {
        std::lock_guard lock(mutex_);
        crumbs_.clear();
    }
    nlohmann::json last() {
        std::lock_guard lock(mutex_);
        return {{"cookie", last_cookie_}, {"crumb", last_crumb_}};
    }

private:
    std::mutex mutex_;
    std::string fixed_crumb_;
    std::map<std::string, std::string> crumbs_;
    std::string last_cookie_, last_crumb_;
};

}  // namespace standin
