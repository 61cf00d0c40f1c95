#pragma once
// What the service said in earlier runs that a run may use again instead of asking: each
// symbol's sector and kind (they change perhaps once in years, and cost one summary request
// each), and the session's cookie and crumb (the cookie lives a year). Read whole at the start
// of a run, replaced whole at its end. Never the price or the yield, never a holding: those
// come fresh every run and live only in the workbook.
//
// Backends: a file in the user's cache folder (src/app/linux, src/app/windows), and the
// in-memory one below for tests and the demo.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnivex {

// What the summary said of one symbol, and when it was asked.
struct KeptSymbol {
    std::optional<std::string> sector;  // nullopt: it has none (an ETF, a fund)
    std::string quote_type;             // empty when the summary did not say
    std::int64_t asked = 0;             // seconds since 1970 UTC
    bool operator==(const KeptSymbol&) const = default;
};

// A session of the service: its cookies, its crumb, and the User-Agent they were obtained
// under (a different identity asks afresh). Secrets: never in a description, a log or a box.
struct KeptSession {
    std::string identity;
    std::vector<std::pair<std::string, std::string>> cookies;  // name, value
    std::string crumb;
    std::int64_t obtained = 0;  // seconds since 1970 UTC
    bool operator==(const KeptSession&) const = default;
};

struct Kept {
    // Where the answers came from (the crumb's URL): a stand-in's are never taken for the
    // service's, nor the other way round.
    std::string service;
    std::map<std::string, KeptSymbol> symbols;
    std::optional<KeptSession> session;
    // Symbols the service answered "not found", each with the instant (seconds since 1970 UTC)
    // a run first heard it; forgotten once the symbol is priced again.
    std::map<std::string, std::int64_t> unknown;
    bool operator==(const Kept&) const = default;
};

class KeptAnswers {
public:
    virtual ~KeptAnswers() = default;
    // Everything kept; empty when nothing is, or when what is kept cannot be read (missing,
    // unreadable, of another version, corrupt, not the user's alone). Never raises.
    virtual Kept read() = 0;
    // Replaces everything kept with `kept`, whole. Never raises: a store that cannot be
    // written is left as it was (a failed write costs the next run its questions, nothing more).
    virtual void replace(const Kept& kept) = 0;
    // Reads what is kept now, lets `change` make of it what is to be kept, and replaces it with
    // that, as one step against another run doing the same at once (a file store holds a lock
    // over the three); so a run's change is laid over what another run wrote meanwhile, not
    // over what it read at its start. Never raises.
    virtual void update(const std::function<Kept(Kept)>& change) { replace(change(read())); }
};

// This run's changes (from `before`, what it read at its start, to `after`, what it knows now)
// laid over `current`, what is kept now: the symbols it learnt or forgot, the unknown symbols it
// heard or saw priced, its session when it has a new one; what another run wrote to anything
// else stands.
Kept merged_kept(const Kept& before, const Kept& after, Kept current);

// The one format of the kept answers, versioned: a text of another version, or one that is
// not of this shape, reads as nothing kept. An entry that could not have come from the service
// (a symbol, sector or cookie that a request or a cell must not carry) is left out on reading.
inline constexpr int kKeptFormatVersion = 1;
std::string kept_to_text(const Kept& kept);
Kept kept_from_text(std::string_view text);

// Whether the user wants answers kept at all: TARNIVEX_CACHE=0 turns it off.
bool keeping_wanted(const std::optional<std::string>& setting);

// Kept in memory as the file would hold it, so the format is the file's.
class MemoryKeptAnswers : public KeptAnswers {
public:
    Kept read() override { return kept_from_text(text_); }
    void replace(const Kept& kept) override { text_ = kept_to_text(kept); }
    const std::string& text() const { return text_; }
    void set_text(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

}  // namespace tarnivex
