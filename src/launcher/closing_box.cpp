#include "launcher/closing_box.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "common/described.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/messages.hpp"
#include "market/market_data.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

constexpr std::size_t kTickersShown = 10;
constexpr const char* kTickerSeparator = "、";  // between tickers, as a Japanese list writes them

void add_unique(std::vector<std::string>& to, const std::string& item) {
    if (std::find(to.begin(), to.end(), item) == to.end()) to.push_back(item);
}

bool contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

std::string joined(const std::vector<std::string>& items, std::size_t at_most = kTickersShown) {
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

const messages::FailureText& text_of(FailureKind kind) {
    if (const messages::FailureText* text = failure_text(kind)) return *text;
    return *failure_text(FailureKind::other);
}

const char* field_name(const std::string& key) {
    if (key == quote_keys::kPrice) return messages::kFieldPrice;
    if (key == quote_keys::kDividendYield) return messages::kFieldYield;
    if (key == quote_keys::kHigh) return messages::kFieldHigh;
    if (key == quote_keys::kLow) return messages::kFieldLow;
    return messages::kFieldSector;  // the sector and the quote type both feed the sector cell
}

// The reason kRecordRules gives for the rule; the quotes' when no rule was broken.
const char* because(Blocker blocker) {
    return blocker == Blocker::none ? messages::kBecauseQuotesMissing : rule_of(blocker).because;
}

std::string left_out_text(const LeftOut& left) {
    const std::string why = left.reason == LeftOut::Reason::no_price ? std::string(messages::kLeftOutNoPrice)
                                                                     : fill(messages::kLeftOutNotANumber, {left.cell});
    return left.ticker + "（" + why + "）";
}

// One recording's line, for the history sheets `sheets` (several when their outcome is the same).
std::string history_line(const Recording& r, const std::string& sheets, const std::string& refreshed) {
    const std::string day = day_text(r.day);
    if (r.status == Recording::Status::other_sheet) return fill(messages::kCopyNotRecorded, {refreshed});
    if (r.blocker == Blocker::no_reading) return fill(messages::kNoReadingNotRecorded, {sheets});
    switch (r.status) {
        case Recording::Status::recorded: return fill(messages::kDayRecorded, {sheets, day});
        case Recording::Status::held_back:
            // A retry can mend nothing here: the line promises none.
            return fill(messages::kDayNotRecorded,
                        {sheets, because(r.blocker), day,
                         !rule_of(r.blocker).retry_helps
                             ? std::string()
                             : fill(r.until_monday ? messages::kRetryUntilMonday : messages::kRetryUntil, {clock_text(r.until)})});
        case Recording::Status::before_close:
            return fill(messages::kDayNotRecorded, {sheets, messages::kBecauseMarketOpen, day,
                                                    fill(messages::kRetryFrom, {clock_text(r.from)})});
        case Recording::Status::other_sheet: break;
        case Recording::Status::window_over:
            return fill(r.blocker == Blocker::none ? messages::kDayMissed : messages::kDayMissedIncomplete,
                        {sheets, day, clock_text(r.until), clock_text(r.from)});
    }
    return "";
}

// The history each refreshed sheet records on.
const char* history_of(const std::string& sheet) {
    if (sheet == names::kHoldingsSheet) return names::kAssetHistorySheet;
    if (sheet == names::kProfitLossSheet) return names::kStockHistorySheet;
    return nullptr;
}

// What a ticker's rows became over the run, the one it is listed under: a blank the user must
// mend before a kept price, a kept price before a kept field.
enum class Became { unknown, no_price, kept_blank, kept, field_kept };

struct KindGroup {
    FailureKind kind;
    std::vector<std::string> whole_sheets;    // got not one quote
    std::vector<std::string> partial_sheets;  // some rows kept
    std::vector<std::string> tickers;         // kept for this kind
    std::vector<std::string> blank_tickers;   // failed for this kind on rows that showed no price
};

}  // namespace

std::string clock_text(const std::string& hh_mm) {
    if (hh_mm.size() == 5 && hh_mm[0] == '0') return hh_mm.substr(1);
    return hh_mm;
}

ClosingBoxes closing_boxes(const RefreshReport& report, const EarlierBoxes& earlier) {
    // Each ticker once, in the order it first appears, under the most pressing thing it became.
    std::vector<std::string> order;
    std::map<std::string, Became> became;
    std::map<std::string, FailureKind> kept_kind;
    std::map<std::string, std::vector<std::string>> fields;
    std::vector<KindGroup> groups;
    auto group = [&](FailureKind kind) -> KindGroup& {
        for (KindGroup& g : groups) {
            if (g.kind == kind) return g;
        }
        groups.push_back(KindGroup{kind, {}, {}, {}, {}});
        return groups.back();
    };
    auto note = [&](const std::string& ticker, Became what) {
        if (!became.count(ticker)) {
            order.push_back(ticker);
            became[ticker] = what;
        } else {
            became[ticker] = std::min(became[ticker], what);
        }
    };

    bool complete = !earlier.stopped;
    bool zone_differs = false;
    std::vector<std::string> left_out;
    std::vector<std::string> noted_sheets;
    for (const RefreshReport::Entry& entry : report.entries()) {
        const RefreshVerdict& v = entry.verdict;
        noted_sheets.push_back(v.sheet);
        complete = complete && v.complete();
        const bool whole = v.kept_whole();
        for (const RowVerdict& row : v.rows) {
            switch (row.result) {
                case RowResult::unknown: note(row.ticker, Became::unknown); break;
                case RowResult::no_price: note(row.ticker, Became::no_price); break;
                case RowResult::kept: {
                    note(row.ticker, row.shown_blank ? Became::kept_blank : Became::kept);
                    if (!kept_kind.count(row.ticker)) kept_kind[row.ticker] = row.trouble;
                    KindGroup& g = group(row.trouble);
                    // A row that showed no price kept nothing: its sheet is not called kept for it.
                    if (whole) add_unique(g.whole_sheets, v.sheet);
                    else if (!row.shown_blank) add_unique(g.partial_sheets, v.sheet);
                    break;
                }
                case RowResult::priced: break;
            }
            // A field this run could not learn kept what its cell showed (a field the service
            // answered as absent, an ETF's sector, was written blank and is not named).
            if (row.result != RowResult::kept) {
                for (const std::string& key : row.kept_fields) {
                    complete = false;
                    note(row.ticker, Became::field_kept);
                    add_unique(fields[row.ticker], field_name(key));
                }
            }
        }
        zone_differs = zone_differs || v.zone_differs;
        if (entry.recording) {
            const Recording& r = *entry.recording;
            complete = complete && r.status == Recording::Status::recorded && r.written.left_out.empty();
            std::vector<std::string> names;
            for (const LeftOut& left : r.written.left_out) add_unique(names, left_out_text(left));
            if (!names.empty()) {
                left_out.push_back(fill(messages::kLeftOut, {sheet_list({r.history_sheet}), joined(names)}));
            }
        }
    }

    ClosingBoxes boxes;
    boxes.information = messages::kFinished;
    if (complete) return boxes;

    std::set<FailureKind> told;
    if (earlier.rate) told.insert(*earlier.rate);
    if (earlier.stopped_kind) told.insert(*earlier.stopped_kind);

    std::vector<std::string> unknown, without_price, with_fields;
    for (const std::string& ticker : order) {
        switch (became[ticker]) {
            case Became::unknown: unknown.push_back(ticker); break;
            case Became::no_price: without_price.push_back(ticker); break;
            case Became::kept: group(kept_kind[ticker]).tickers.push_back(ticker); break;
            case Became::kept_blank: group(kept_kind[ticker]).blank_tickers.push_back(ticker); break;
            case Became::field_kept: {
                std::string fs;
                for (const std::string& f : fields[ticker]) fs += (fs.empty() ? "" : kTickerSeparator) + f;
                with_fields.push_back(ticker + "（" + fs + "）");
                break;
            }
        }
    }

    // The エラー box: the sheets that got not one quote, by the reason each had.
    std::vector<std::string> error_lines;
    for (KindGroup& g : groups) {
        if (g.whole_sheets.empty()) continue;
        const messages::FailureText& text = text_of(g.kind);
        const bool say = !told.count(g.kind);
        if (say) error_lines.push_back(text.reason);
        error_lines.push_back(fill(messages::kSheetsNotRefreshed, {sheet_list(g.whole_sheets)}));
        if (say) error_lines.push_back(text.advice);
        told.insert(g.kind);
    }

    // The 確認 box: the rows kept, with the reason and advice of each kind not said yet. The
    // kinds already told share one line of sheets and one of tickers.
    std::vector<std::string> lines;
    auto kept_lines = [&](const std::vector<const KindGroup*>& of) {
        std::vector<std::string> partial, tickers, blank;
        for (const KindGroup* g : of) {
            for (const std::string& sheet : g->partial_sheets) {
                if (!contains(g->whole_sheets, sheet)) add_unique(partial, sheet);
            }
            for (const std::string& t : g->tickers) add_unique(tickers, t);
            for (const std::string& t : g->blank_tickers) add_unique(blank, t);
        }
        if (!partial.empty()) lines.push_back(fill(messages::kSomeRowsKept, {sheet_list(partial)}));
        if (!tickers.empty()) lines.push_back(fill(messages::kTickersKept, {joined(tickers)}));
        if (!blank.empty()) lines.push_back(fill(messages::kTickersStillBlank, {joined(blank)}));
    };
    std::vector<const KindGroup*> already;
    for (const KindGroup& g : groups) {
        if (told.count(g.kind)) already.push_back(&g);
    }
    kept_lines(already);
    for (const KindGroup& g : groups) {
        if (told.count(g.kind)) continue;
        const std::size_t before = lines.size();
        kept_lines({&g});
        if (lines.size() == before) continue;
        const messages::FailureText& text = text_of(g.kind);
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(before), text.reason);
        lines.push_back(text.advice);
        told.insert(g.kind);
    }
    if (!unknown.empty()) lines.push_back(fill(messages::kTickersUnknown, {joined(unknown)}));
    if (!without_price.empty()) {
        const bool say = !told.count(FailureKind::no_price);
        lines.push_back(fill(messages::kTickersWithoutPrice,
                             {joined(without_price), say ? text_of(FailureKind::no_price).advice : ""}));
    }
    if (!with_fields.empty()) lines.push_back(fill(messages::kFieldsKept, {joined(with_fields)}));

    if (earlier.stopped) {
        std::vector<std::string> unfinished, unrecorded;
        for (const std::string& sheet : earlier.chosen_sheets) {
            if (contains(noted_sheets, sheet)) continue;
            unfinished.push_back(sheet);
            if (const char* history = history_of(sheet)) unrecorded.push_back(history);
        }
        if (!unfinished.empty()) lines.push_back(fill(messages::kStoppedSheets, {sheet_list(unfinished)}));
        if (!unrecorded.empty()) lines.push_back(fill(messages::kStoppedNotRecorded, {sheet_list(unrecorded)}));
    }

    // The history lines, two sheets with the same outcome on one line.
    std::vector<std::pair<std::string, std::vector<std::string>>> outcomes;  // the line with a hole, its sheets
    for (const RefreshReport::Entry& entry : report.entries()) {
        if (!entry.recording) continue;
        const std::string shape = history_line(*entry.recording, "{}", entry.verdict.sheet);
        auto same = std::find_if(outcomes.begin(), outcomes.end(), [&](const auto& o) { return o.first == shape; });
        if (same == outcomes.end()) {
            outcomes.push_back({shape, {entry.recording->history_sheet}});
        } else {
            add_unique(same->second, entry.recording->history_sheet);
        }
    }
    for (const auto& [shape, sheets] : outcomes) lines.push_back(fill(shape, {sheet_list(sheets)}));
    lines.insert(lines.end(), left_out.begin(), left_out.end());
    // The times above are Japan time whatever the machine's zone; said once.
    if (zone_differs && !outcomes.empty()) lines.push_back(messages::kTimesAreJapanTime);

    for (const std::string& line : lines) boxes.information += "\n" + line;
    if (!error_lines.empty()) {
        std::string error;
        for (const std::string& line : error_lines) error += (error.empty() ? "" : "\n") + line;
        boxes.error = error;
    }
    return boxes;
}

}  // namespace tarnivex
