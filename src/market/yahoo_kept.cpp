// What the client keeps between runs: the sectors and kinds the summaries gave, and the
// session. A kept answer only ever saves a question; whatever cannot be used is asked afresh.
#include <algorithm>

#include "market/yahoo_client.hpp"
#include "market/yahoo_endpoints.hpp"

namespace tarnivex {

namespace {

bool younger_than(std::int64_t then, std::int64_t now, std::int64_t seconds) {
    // An instant after now (the clock was set back since) is not trusted to be young.
    return then <= now && now - then < seconds;
}

const std::string* text_of(const QuoteRecord& record, const char* key) {
    const QuoteValue* value = record.find(key);
    return value ? std::get_if<std::string>(value) : nullptr;
}

}  // namespace

void YahooClient::keep_in(KeptAnswers& store) {
    store_ = &store;
    kept_ = store.read();
    // Answers of another service (a stand-in's, a proxy's) are nothing to this one.
    if (kept_.service != endpoints_.crumb_url) kept_ = Kept{};
    kept_.service = endpoints_.crumb_url;
    const std::int64_t now = now_();
    std::erase_if(kept_.symbols, [now](const auto& item) {
        return now - item.second.asked >= kForgetSectorSeconds;
    });
    kept_at_start_ = kept_;
    // The identity that opened the kept session asks first while that session is young: the
    // service answered it last (a session got under the bare Mozilla/5.0 where the full
    // browser was refused is used again, not asked for anew behind a refused crumb).
    if (kept_.session && younger_than(kept_.session->obtained, now, kKeptSessionSeconds)) {
        auto it = std::find(identities_.begin(), identities_.end(), kept_.session->identity);
        if (it != identities_.end() && it != identities_.begin()) {
            std::rotate(identities_.begin(), it, it + 1);
            use_identity(0);
        }
    }
}

// A symbol answered "not found": its sector is kept no more, and the instant a run first heard
// it is remembered.
void YahooClient::learn_unknown(const std::string& symbol) {
    kept_.symbols.erase(symbol);
    kept_.unknown.emplace(symbol, now_());
}

void YahooClient::learn_priced(const std::string& symbol) { kept_.unknown.erase(symbol); }

std::optional<DateTime> YahooClient::unknown_since(const Symbol& symbol) {
    // Heard by an earlier run (this run's own first hearing is no "since"), and not priced since.
    if (!kept_.unknown.count(symbol.text)) return std::nullopt;
    const auto it = kept_at_start_.unknown.find(symbol.text);
    if (it == kept_at_start_.unknown.end()) return std::nullopt;
    const DateTime japan = from_unix_seconds(it->second, 9 * 3600);  // Japan keeps no summer time
    return DateTime::date(japan.year, japan.month, japan.day);
}

// The kept session, when this run may use it: not after a 401 renewed the session, only when
// it was obtained under this run's own identity (one the user has just set, or the date's new
// Chrome, asks afresh), and while it is young. Its cookies go with every request, as
// the transport's own jar would send them; a renewal drops them.
bool YahooClient::use_kept_session() {
    if (session_renewed_) {
        if (kept_session_used_) {
            std::erase_if(headers_, [](const auto& header) { return header.first == "Cookie"; });
            kept_session_used_ = false;
            kept_.session.reset();
        }
        return false;
    }
    if (!kept_.session) return false;
    const KeptSession& session = *kept_.session;
    if (session.identity != identities_.front() || !younger_than(session.obtained, now_(), kKeptSessionSeconds)) {
        kept_.session.reset();
        return false;
    }
    use_identity(0);
    std::string cookies;
    for (const auto& [name, value] : session.cookies) {
        cookies += (cookies.empty() ? "" : "; ") + name + "=" + value;
        if (secrets_.size() < kMaxSecrets) secrets_.push_back(value);
    }
    headers_.emplace_back("Cookie", std::move(cookies));
    crumb_ = session.crumb;
    secrets_.insert(secrets_.begin(), {crumb_, url_encode(crumb_)});
    kept_session_used_ = true;
    return true;
}

// The symbols whose sector must be asked: those never kept, and as many kept too long as the
// run still may ask again; every other one gets its kept sector and kind at once.
std::vector<std::string> YahooClient::sectors_to_ask(const std::vector<std::string>& symbols) {
    const std::int64_t now = now_();
    std::vector<std::string> ask;
    std::vector<std::string> stale;
    for (const std::string& symbol : symbols) {
        const auto kept = kept_.symbols.find(symbol);
        if (kept == kept_.symbols.end()) {
            ask.push_back(symbol);
        } else if (younger_than(kept->second.asked, now, kKeptSectorSeconds)) {
            sector_not_had(symbol, false);
        } else {
            stale.push_back(symbol);
        }
    }
    // The longest kept first, so every entry comes round in turn.
    std::stable_sort(stale.begin(), stale.end(), [this](const std::string& a, const std::string& b) {
        return kept_.symbols.at(a).asked < kept_.symbols.at(b).asked;
    });
    for (const std::string& symbol : stale) {
        if (stale_sectors_asked_ < kStaleSectorsPerRun) {
            ++stale_sectors_asked_;
            ask.push_back(symbol);
        } else {
            sector_not_had(symbol, false);
        }
    }
    return ask;
}

// What a summary said of a symbol's sector and kind, kept: a stock's summary without a sector
// is a passing gap of the service, not a fact worth a month, so it is not kept.
void YahooClient::learn_sector(const std::string& symbol, const QuoteRecord& summary) {
    KeptSymbol kept;
    if (const std::string* sector = text_of(summary, quote_keys::kSector); sector && !sector->empty()) kept.sector = *sector;
    if (const std::string* type = text_of(summary, quote_keys::kQuoteType)) kept.quote_type = *type;
    if (!kept.sector && (kept.quote_type.empty() || kept.quote_type == "EQUITY")) return;
    kept.asked = now_();
    kept_.symbols[symbol] = std::move(kept);
}

// No sector came for the symbol this run: a symbol the service does not know is kept no more;
// otherwise what was kept stands in (a failed question costs nothing kept).
void YahooClient::sector_not_had(const std::string& symbol, bool not_found) {
    Entry& entry = entries_[symbol];
    entry.sector_fetched = true;
    const auto kept = kept_.symbols.find(symbol);
    if (kept != kept_.symbols.end() && not_found) {
        kept_.symbols.erase(kept);
        return;
    }
    if (!entry.record) return;
    if (kept != kept_.symbols.end()) {
        if (kept->second.sector && !entry.record->find(quote_keys::kSector)) {
            entry.record->set(quote_keys::kSector, *kept->second.sector);
        }
        if (!kept->second.quote_type.empty() && !entry.record->find(quote_keys::kQuoteType)) {
            entry.record->set(quote_keys::kQuoteType, kept->second.quote_type);
        }
    }
    // What neither the summary nor the kept answers gave this run is not known: the sheet keeps
    // what it showed. A summary's 404 says the symbol has none.
    if (not_found) return;
    for (const char* key : {quote_keys::kSector, quote_keys::kQuoteType}) {
        if (!entry.record->find(key)) entry.record->mark_unlearned(key);
    }
}

void YahooClient::keep_answers() {
    if (store_ == nullptr) return;
    // The session this run obtained, under the identity that got its crumb; else the kept one
    // as it was, unless a 401 refused it and no new one came.
    if (session_obtained_ && !session_cookies_.empty()) {
        kept_.session = KeptSession{identity(), session_cookies_, crumb_, session_obtained_at_};
    }
    // A run that learnt nothing new writes nothing.
    if (kept_ == kept_at_start_) return;
    try {
        // Laid over what another run may have written meanwhile: both runs' sectors stay.
        store_->update([this](Kept current) { return merged_kept(kept_at_start_, kept_, std::move(current)); });
    } catch (...) {
        // A store that cannot be written costs the next run its questions, nothing more.
    }
}

}  // namespace tarnivex
