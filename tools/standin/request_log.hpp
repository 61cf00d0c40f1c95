#pragma once
// What the stand-in received, in order: each request's target, the port it came to and the
// headers it carried (a repeated one with its values joined by ", "), when
// it arrived and when its answer was made (milliseconds since the stand-in started), and the
// status it was answered with; and the most requests it has held at once.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

class RequestLog {
public:
    // Notes an arrival; the number to hand to answered() once the answer is made.
    std::size_t arrived(const std::string& target, int port, nlohmann::json headers) {
        std::lock_guard lock(mutex_);
        entries_.push_back(Entry{target, port, std::move(headers), now_ms(), -1, 0});
        return generation_ * kPerGeneration + entries_.size() - 1;
    }
    void answered(std::size_t number, int status) {
        std::lock_guard lock(mutex_);
        // An entry from before the last clear() is gone.
        if (number / kPerGeneration != generation_ || number % kPerGeneration >= entries_.size()) return;
        Entry& entry = entries_[number % kPerGeneration];
        entry.answered_ms = now_ms();
        entry.status = status;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        entries_.clear();
        ++generation_;
        max_in_flight = 0;
    }
    // {"count", "requests": [targets], "timeline": [{"target", "port", "headers": {name: value},
    // "received_ms", "answered_ms" (-1 while unanswered), "status"}], "max_in_flight"}
    nlohmann::json to_json() {
        std::lock_guard lock(mutex_);
        nlohmann::json requests = nlohmann::json::array(), timeline = nlohmann::json::array();
        for (const Entry& e : entries_) {
            requests.push_back(e.target);
            timeline.push_back({{"target", e.target}, {"port", e.port}, {"headers", e.headers}, {"received_ms", e.received_ms},
                                {"answered_ms", e.answered_ms}, {"status", e.status}});
        }
        return {{"count", entries_.size()}, {"requests", requests}, {"timeline", timeline},
                {"max_in_flight", max_in_flight.load()}};
    }

    std::atomic<int> in_flight{0};
    std::atomic<int> max_in_flight{0};

private:
    struct Entry {
        std::string target;
        int port;
        nlohmann::json headers;
        double received_ms;
        double answered_ms;
        int status;
    };
    static constexpr std::size_t kPerGeneration = std::size_t{1} << 40;
    double now_ms() const {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
    }

    std::mutex mutex_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::vector<Entry> entries_;
    std::size_t generation_ = 0;
};

}  // namespace standin
