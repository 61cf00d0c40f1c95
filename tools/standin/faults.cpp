/*
 * Parses fault specs of the form "ROUTE:KIND[:NTH[:TIMES]]" into Fault records and keeps them in a
 * mutex-guarded list. For each request, next walks every fault aimed at that route or at "any",
 * counts the request and returns the kind of the first fault whose window covers it.
 */
#include "faults.hpp"

#include <algorithm>
#include <sstream>

namespace standin {

bool valid_kind(const std::string& kind) {
    static const char* const kKinds[] = {"html", "cut", "truncated", "empty", "edge429", "edge429-status", "429-garbled", "echo",
                                         "range7d", "slow", "huge", "bomb", "drip",
                                         "omit-first", "noprice-first", "zero-first", "none-first", "result-empty",
                                         "result-null", "notfound", "hang", "page4mb", "echo404", "echo401", "echo-page"};
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds)) return true;
    // Besides the named kinds, any three digits starting with 4 or 5 is a status kind, such as
    // "429" or "503"; "600" and "42" are refused.
    return kind.size() == 3 && (kind[0] == '4' || kind[0] == '5') &&
           std::all_of(kind.begin(), kind.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<Fault> parse_fault(const std::string& text) {
    std::vector<std::string> parts;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
    if (parts.size() < 2 || parts.size() > 4) return std::nullopt;
    Fault fault{parts[0], parts[1]};
    const bool route_known =
        fault.route == "any" || fault.route == "home" ||
        std::find(kRoutes.begin(), kRoutes.end(), fault.route) != kRoutes.end();
    if (!route_known || !valid_kind(fault.kind)) return std::nullopt;
    try {
        // A part that is not a number throws and is caught below, so the whole spec is rejected.
        if (parts.size() > 2) fault.nth = std::stoi(parts[2]);
        if (parts.size() > 3) fault.times = std::stoi(parts[3]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (fault.nth < 1 || fault.times < 0) return std::nullopt;
    return fault;
}

void FaultPlan::add(Fault fault) {
    std::lock_guard lock(mutex_);
    faults_.push_back(std::move(fault));
}

void FaultPlan::clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<std::string> FaultPlan::next(const std::string& route) {
    std::lock_guard lock(mutex_);
    std::optional<std::string> hit;
    for (Fault& fault : faults_) {
        if (fault.route != route && fault.route != "any") continue;
        const int n = ++fault.seen;
        // With nth 3 and times 2, the window covers requests 3 and 4; with times 0, it covers
        // every request from the 3rd on.
        const bool in_range = n >= fault.nth && (fault.times == 0 || n < fault.nth + fault.times);
        // Faults after the first hit still count this request, so each keeps its own tally, and
        // the order of adding decides which fault wins.
        if (in_range && !hit) hit = fault.kind;
    }
    return hit;
}

}  // namespace standin
