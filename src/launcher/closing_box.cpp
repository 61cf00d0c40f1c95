#include "launcher/closing_box.hpp"

#include <algorithm>
#include <vector>

#include "common/described.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

namespace {

constexpr std::size_t kTickersShown = 10;
constexpr const char* kTickerSeparator = "、";  // between tickers, as a Japanese list writes them

const messages::TroubleText& text_of(Trouble trouble) {
    switch (trouble) {
        case Trouble::too_many_requests: return messages::kTooManyRequests;
        case Trouble::no_connection: return messages::kNoConnection;
        case Trouble::unreadable: return messages::kServiceUnreadable;
        case Trouble::not_found: return messages::kNearlyAllNotFound;
        default: break;
    }
    return messages::kServiceRefused;
}

void add_unique(std::vector<std::string>& to, const std::vector<std::string>& from) {
    for (const std::string& item : from) {
        if (std::find(to.begin(), to.end(), item) == to.end()) to.push_back(item);
    }
}

std::string joined(const std::vector<std::string>& items, std::size_t at_most) {
    std::string out;
    for (std::size_t i = 0; i < items.size() && i < at_most; ++i) {
        if (i > 0) out += kTickerSeparator;
        out += items[i];
    }
    if (items.size() > at_most) out += fill(messages::kTickersMore, {std::to_string(items.size() - at_most)});
    return out;
}

std::string sheet_list(const std::vector<std::string>& sheets) {
    std::string out;
    for (const std::string& sheet : sheets) out += "「" + sheet + "」";
    return out;
}

std::string day_text(const DateTime& day) { return std::to_string(day.month) + "/" + std::to_string(day.day); }

// The reason kRecordRules gives for the rule; the quotes' when no rule was broken.
const char* because(Blocker blocker) {
    const RecordRule& rule = rule_of(blocker);
    return blocker == Blocker::none ? messages::kBecauseQuotesMissing : rule.because;
}

const char* field_name(const std::string& key) {
    if (key == quote_keys::kSector) return messages::kFieldSector;
    if (key == quote_keys::kDividendYield) return messages::kFieldYield;
    if (key == quote_keys::kLow) return messages::kFieldLow;
    if (key == quote_keys::kHigh) return messages::kFieldHigh;
    return messages::kFieldPrice;
}

// "T101（セクター）": a ticker and the fields it kept, once per ticker over the run.
void add_kept_fields(std::vector<std::string>& to, const RefreshVerdict& v) {
    for (const RowVerdict& row : v.rows) {
        if (row.kept_fields.empty()) continue;
        std::string names;
        for (const std::string& key : row.kept_fields) {
            const std::string name = field_name(key);
            if (names.find(name) != std::string::npos) continue;
            if (!names.empty()) names += kTickerSeparator;
            names += name;
        }
        add_unique(to, {row.ticker + "（" + names + "）"});
    }
}

std::string left_out_text(const LeftOut& left) {
    const std::string why = left.reason == LeftOut::Reason::no_price ? std::string(messages::kLeftOutNoPrice)
                                                                     : fill(messages::kLeftOutNotANumber, {left.cell});
    return left.ticker + "（" + why + "）";
}

std::string history_line(const Recording& r) {
    const std::string day = day_text(r.day);
    switch (r.status) {
        case Recording::Status::recorded: return fill(messages::kDayRecorded, {r.history_sheet, day});
        case Recording::Status::held_back: {
            // A retry can mend nothing here: the box promises none.
            if (!rule_of(r.blocker).retry_helps) {
                return fill(messages::kDayNotRecorded, {r.history_sheet, because(r.blocker), day, ""});
            }
            const std::string retry =
                fill(r.until_monday ? messages::kRetryUntilMonday : messages::kRetryUntil, {r.until});
            return fill(messages::kDayNotRecorded, {r.history_sheet, because(r.blocker), day, retry});
        }
        case Recording::Status::before_close:
            return fill(messages::kDayNotRecorded, {r.history_sheet, messages::kBecauseMarketOpen, day,
                                                    fill(messages::kRetryFrom, {r.from})});
        case Recording::Status::window_over:
            if (r.blocker == Blocker::none) {
                return fill(messages::kDayNotRecordedPlain, {r.history_sheet, day, messages::kTimeOver});
            }
            return fill(messages::kDayNotRecorded, {r.history_sheet, because(r.blocker), day, messages::kTimeOver});
    }
    return "";
}

}  // namespace

ClosingBoxes closing_boxes(const RefreshReport& report) {
    std::vector<std::string> sheets_kept, sheets_out, kept, unknown, without_price, history, fields_kept, left_out;
    bool zone_differs = false;
    std::optional<Trouble> trouble;
    bool complete = true;
    for (const RefreshReport::Entry& entry : report.entries()) {
        const RefreshVerdict& v = entry.verdict;
        complete = complete && v.complete();
        if (!trouble) trouble = v.trouble();
        if (v.count(RowResult::kept) > 0) {
            sheets_kept.push_back(v.sheet);
            if (v.kept_whole()) sheets_out.push_back(v.sheet);
        }
        add_unique(kept, v.tickers(RowResult::kept));
        add_unique(unknown, v.tickers(RowResult::unknown));
        add_unique(without_price, v.tickers(RowResult::no_price));
        add_kept_fields(fields_kept, v);
        zone_differs = zone_differs || v.zone_differs;
        if (entry.recording) {
            const Recording& r = *entry.recording;
            complete = complete && r.status == Recording::Status::recorded && r.written.left_out.empty();
            history.push_back(history_line(r));
            std::vector<std::string> names;
            for (const LeftOut& left : r.written.left_out) add_unique(names, {left_out_text(left)});
            if (!names.empty()) left_out.push_back(fill(messages::kLeftOut, {r.history_sheet, joined(names, kTickersShown)}));
        }
    }

    ClosingBoxes boxes;
    boxes.information = messages::kFinished;
    if (complete) return boxes;

    std::vector<std::string> lines;
    const messages::TroubleText* reason = trouble ? &text_of(*trouble) : nullptr;
    if (reason && !sheets_kept.empty()) lines.push_back(fill(messages::kSheetsKept, {reason->because, sheet_list(sheets_kept)}));
    if (!kept.empty()) lines.push_back(fill(messages::kTickersKept, {joined(kept, kTickersShown)}));
    if (!unknown.empty()) lines.push_back(fill(messages::kTickersUnknown, {joined(unknown, kTickersShown)}));
    if (!without_price.empty()) lines.push_back(fill(messages::kTickersWithoutPrice, {joined(without_price, kTickersShown)}));
    if (!fields_kept.empty()) lines.push_back(fill(messages::kFieldsKept, {joined(fields_kept, kTickersShown)}));
    lines.insert(lines.end(), history.begin(), history.end());
    lines.insert(lines.end(), left_out.begin(), left_out.end());
    if (zone_differs && !history.empty()) lines.push_back(messages::kTimesAreJapanTime);
    if (!unknown.empty()) lines.push_back(fill(messages::kNotFoundTickers, {joined(unknown, kTickersShown)}));
    if (reason) lines.push_back(reason->advice);
    for (const std::string& line : lines) boxes.information += "\n" + line;

    if (reason && !sheets_out.empty()) {
        boxes.error = fill(messages::kOutage, {reason->because, sheet_list(sheets_out)}) + "\n" + reason->advice;
    }
    return boxes;
}

}  // namespace tarnivex
