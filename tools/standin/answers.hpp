#pragma once
// The stand-in's answers, built from its data file in the shapes the real service uses.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace standin {

// The data file: {"symbols": {"AAPL": {...}, ...}}. Each symbol's fields go verbatim into its
// batch quote item, except these, which the stand-in reads itself:
//   "sector"    the summary's assetProfile.sector (absent: an ETF-like profile)
//   "closes"    daily closes, oldest first, for the last weekdays up to today in the zone
//   "timezone"  the exchange zone (default Europe/London for CURRENCY, else America/New_York)
//   "summary"   a verbatim quoteSummary result item, replacing the built one
//   "chart"     a verbatim chart result item, replacing the built one
// dividendYield is given in percent, as the batch answers it; the summary carries a fraction.
class Answers {
public:
    explicit Answers(nlohmann::json data) : data_(std::move(data)) {}

    // The batch answer for the symbols (unknown ones left out).
    std::string quote(const std::vector<std::string>& symbols) const;
    // The summary answer with only the `modules` named (comma-separated), or nullopt for an
    // unknown symbol (answered 404 by the caller).
    std::optional<std::string> summary(const std::string& symbol, const std::string& modules) const;
    // The daily history as of `now_unix`, or nullopt for an unknown symbol. A `span` of
    // [period1, period2] (epoch seconds) keeps only the generated bars stamped inside it.
    std::optional<std::string> chart(const std::string& symbol, std::int64_t now_unix,
                                     std::optional<std::pair<std::int64_t, std::int64_t>> span = std::nullopt) const;

    static std::string summary_not_found(const std::string& symbol);
    static std::string chart_not_found();

private:
    const nlohmann::json* find(const std::string& symbol) const;
    nlohmann::json data_;
};

}  // namespace standin
