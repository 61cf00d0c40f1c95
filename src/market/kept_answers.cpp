/*
 * Turns a Kept into its versioned JSON text and back, and merges one run's changes into what
 * another run has stored. Reading first checks the format name, the version and the service, and
 * gives an empty Kept on any mismatch. It then filters entries one by one, so a bad symbol or
 * cookie drops only itself, while a malformed session drops the whole session. merged_kept works
 * on three snapshots: what this run read, what it knows now, and what is stored now.
 */
#include "market/kept_answers.hpp"

#include <nlohmann/json.hpp>

#include "market/yahoo_parse.hpp"

namespace tarnivex {

namespace {

using nlohmann::json;

constexpr const char* kFormatName = "tarnivex kept answers";
// These limits bind only on reading; kept_to_text writes whatever it is given.
constexpr std::size_t kMaxSymbolBytes = 64;
constexpr std::size_t kMaxSectorBytes = 200;
constexpr std::size_t kMaxQuoteTypeBytes = 32;
constexpr std::size_t kMaxIdentityBytes = 1024;
constexpr std::size_t kMaxCookieBytes = 4096;
constexpr std::size_t kMaxCookies = 32;

// Printable, no control character (a sector goes into a cell, an identity into a header).
bool plain_text(const std::string& text, std::size_t max_bytes) {
    // Bytes from 0x80 up pass, so UTF-8 text is kept; only C0 controls and DEL are refused.
    if (text.size() > max_bytes) return false;
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// A cookie's name is a token, its value cookie octets: nothing that could end the Cookie
// header or add another.
bool cookie_name(const std::string& name) {
    // Letters, digits and the token punctuation below are allowed; a space, '=', ';' or any byte
    // past ASCII fails.
    if (name.empty() || name.size() > 256) return false;
    for (const unsigned char c : name) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok) return false;
    }
    return true;
}

bool cookie_value(const std::string& value) {
    if (value.size() > kMaxCookieBytes) return false;
    for (const unsigned char c : value) {
        // Space, double quote, comma, semicolon, backslash and anything outside printable ASCII
        // are refused; an empty value passes.
        if (c < 0x21 || c > 0x7E || c == '"' || c == ',' || c == ';' || c == '\\') return false;
    }
    return true;
}

std::optional<KeptSymbol> symbol_of(const json& item) {
    if (!item.is_object()) return std::nullopt;
    KeptSymbol kept;
    const auto asked = item.find("asked");
    if (asked == item.end() || !asked->is_number_integer()) return std::nullopt;
    kept.asked = asked->get<std::int64_t>();
    const auto sector = item.find("sector");
    // The sector key must be present: null means the symbol has no sector, while a missing key or
    // an empty string drops the entry.
    if (sector == item.end()) return std::nullopt;
    if (sector->is_string()) {
        kept.sector = sector->get<std::string>();
        if (kept.sector->empty() || !plain_text(*kept.sector, kMaxSectorBytes)) return std::nullopt;
    } else if (!sector->is_null()) {
        return std::nullopt;
    }
    // quoteType may be absent, and then it stays empty.
    if (const auto type = item.find("quoteType"); type != item.end()) {
        if (!type->is_string()) return std::nullopt;
        kept.quote_type = type->get<std::string>();
        if (!plain_text(kept.quote_type, kMaxQuoteTypeBytes)) return std::nullopt;
    }
    return kept;
}

std::optional<KeptSession> session_of(const json& item) {
    if (!item.is_object()) return std::nullopt;
    KeptSession session;
    const auto identity = item.find("identity");
    const auto crumb = item.find("crumb");
    const auto obtained = item.find("obtained");
    const auto cookies = item.find("cookies");
    // Any missing or wrongly typed field, or a cookie list that is empty or longer than
    // kMaxCookies, drops the whole session.
    if (identity == item.end() || !identity->is_string() || crumb == item.end() || !crumb->is_string() ||
        obtained == item.end() || !obtained->is_number_integer() || cookies == item.end() || !cookies->is_array() ||
        cookies->empty() || cookies->size() > kMaxCookies) {
        return std::nullopt;
    }
    session.identity = identity->get<std::string>();
    session.crumb = crumb->get<std::string>();
    session.obtained = obtained->get<std::int64_t>();
    if (session.identity.empty() || !plain_text(session.identity, kMaxIdentityBytes)) return std::nullopt;
    // The crumb goes into every query: only what the service's own crumb answer may be.
    if (check_crumb(session.crumb) != CrumbAnswer::valid) return std::nullopt;
    for (const json& cookie : *cookies) {
        // A malformed entry drops the whole session, unlike one that is well shaped but has bad
        // characters.
        if (!cookie.is_array() || cookie.size() != 2 || !cookie[0].is_string() || !cookie[1].is_string()) return std::nullopt;
        std::string name = cookie[0].get<std::string>();
        std::string value = cookie[1].get<std::string>();
        // One the Cookie header could not carry is left out; the others still make the session.
        if (cookie_name(name) && cookie_value(value)) session.cookies.emplace_back(std::move(name), std::move(value));
    }
    // When every cookie is refused there is nothing to send, so there is no session.
    if (session.cookies.empty()) return std::nullopt;
    return session;
}

}  // namespace

// Writes every field as it stands, a missing sector as null, and the session only when there is
// one.
std::string kept_to_text(const Kept& kept) {
    json symbols = json::object();
    for (const auto& [symbol, item] : kept.symbols) {
        symbols[symbol] = {{"sector", item.sector ? json(*item.sector) : json(nullptr)},
                           {"quoteType", item.quote_type},
                           {"asked", item.asked}};
    }
    json unknown = json::object();
    for (const auto& [symbol, since] : kept.unknown) unknown[symbol] = since;
    json out = {{"format", kFormatName}, {"version", kKeptFormatVersion}, {"service", kept.service},
                {"symbols", std::move(symbols)}, {"unknown", std::move(unknown)}};
    if (kept.session) {
        json cookies = json::array();
        for (const auto& [name, value] : kept.session->cookies) cookies.push_back({name, value});
        out["session"] = {{"identity", kept.session->identity},
                          {"cookies", std::move(cookies)},
                          {"crumb", kept.session->crumb},
                          {"obtained", kept.session->obtained}};
    }
    // Bytes that are not UTF-8 (none should reach here) are replaced rather than refused:
    // a write that cannot be made only costs the next run its questions.
    return out.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

Kept kept_from_text(std::string_view text) {
    Kept kept;
    // Parses without exceptions: bad JSON comes back as a discarded value and reads as an empty
    // Kept.
    const json in = json::parse(text, nullptr, false);
    if (in.is_discarded() || !in.is_object()) return kept;
    const auto format = in.find("format");
    const auto version = in.find("version");
    // A format that is not exactly this name (a non-string included), or any version but this one,
    // gives an empty result.
    if (format == in.end() || *format != kFormatName || version == in.end() || !version->is_number_integer() ||
        version->get<std::int64_t>() != kKeptFormatVersion) {
        return kept;
    }
    const auto service = in.find("service");
    if (service == in.end() || !service->is_string()) return kept;
    kept.service = service->get<std::string>();
    if (const auto symbols = in.find("symbols"); symbols != in.end() && symbols->is_object()) {
        for (const auto& [symbol, item] : symbols->items()) {
            // A bad symbol key or entry is skipped on its own; the rest are still read.
            if (symbol.empty() || !plain_text(symbol, kMaxSymbolBytes)) continue;
            if (auto found = symbol_of(item)) kept.symbols.emplace(symbol, std::move(*found));
        }
    }
    // Written since the format's first version: a file without it has heard of no unknown symbol.
    if (const auto unknown = in.find("unknown"); unknown != in.end() && unknown->is_object()) {
        for (const auto& [symbol, since] : unknown->items()) {
            if (symbol.empty() || !plain_text(symbol, kMaxSymbolBytes) || !since.is_number_integer()) continue;
            kept.unknown.emplace(symbol, since.get<std::int64_t>());
        }
    }
    // A session that fails session_of reads as nullopt; the symbols already read stay.
    if (const auto session = in.find("session"); session != in.end()) kept.session = session_of(*session);
    return kept;
}

Kept merged_kept(const Kept& before, const Kept& after, Kept current) {
    // Answers of another service are nothing to this run's: its own replace them whole.
    if (current.service != after.service) current = Kept{after.service, {}, std::nullopt, {}};
    // Symbols unchanged since before are left as current has them. Example: before has AAA asked
    // at 10 and after has it asked at 50; if current has 60, that stands; if current has 40, it
    // becomes 50.
    for (const auto& [symbol, item] : after.symbols) {
        auto was = before.symbols.find(symbol);
        if (was != before.symbols.end() && was->second == item) continue;
        // Learnt this run; another run's answer asked later stands.
        auto now = current.symbols.find(symbol);
        if (now == current.symbols.end() || now->second.asked <= item.asked) current.symbols[symbol] = item;
    }
    for (const auto& [symbol, item] : before.symbols) {
        if (!after.symbols.count(symbol)) current.symbols.erase(symbol);  // forgotten this run
    }
    // An unknown symbol keeps the earliest instant heard: after saying 200 against current's 150
    // leaves 150.
    for (const auto& [symbol, since] : after.unknown) {
        auto now = current.unknown.find(symbol);
        if (now == current.unknown.end() || since < now->second) current.unknown[symbol] = since;
    }
    for (const auto& [symbol, since] : before.unknown) {
        if (!after.unknown.count(symbol)) current.unknown.erase(symbol);  // priced again this run
    }
    // Compared whole: only a session that changed this run, including one dropped to nullopt,
    // replaces the stored one.
    if (after.session != before.session) current.session = after.session;
    return current;
}

// Only the exact text "0" turns keeping off; an unset setting or any other value keeps it on.
bool keeping_wanted(const std::optional<std::string>& setting) { return !setting || *setting != "0"; }

}  // namespace tarnivex
