#include "updaters/keep_settings.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <utility>

#include <nlohmann/json.hpp>

#include "common/described.hpp"
#include "common/error.hpp"

namespace tarnivex {

namespace {

struct Running {
    Workbook* workbook;
    HostSettings before;
    std::string noted;  // the outermost refresh: the workbook its note entry is of; else empty
};

// The refreshes running now, innermost last. Reached from another thread only while the
// refresh's own thread is held in a wait (an end of the run from outside).
std::mutex running_lock;
std::vector<Running> running;

// The note and its store. `ending` is set once the run is being ended from outside: from
// then on the ending thread alone writes the note, and the refresh's own thread, which may
// still finish a put back meanwhile, leaves it as the ending left it.
std::mutex note_lock;
SettingsNoteStore* note_store = nullptr;
std::int64_t note_run_started = 0;
bool ending = false;

// The store held against other processes while the note is read, changed and written.
class StoreLocked {
public:
    StoreLocked() {
        if (note_store) note_store->lock();
    }
    ~StoreLocked() {
        if (note_store) note_store->unlock();
    }
    StoreLocked(const StoreLocked&) = delete;
    StoreLocked& operator=(const StoreLocked&) = delete;
};

class RunningRefresh {
public:
    explicit RunningRefresh(Running entry) {
        std::lock_guard<std::mutex> guard(running_lock);
        running.push_back(std::move(entry));
    }
    RunningRefresh(const RunningRefresh&) = delete;
    RunningRefresh& operator=(const RunningRefresh&) = delete;
    ~RunningRefresh() {
        std::lock_guard<std::mutex> guard(running_lock);
        running.pop_back();
    }
};

bool running_none() {
    std::lock_guard<std::mutex> guard(running_lock);
    return running.empty();
}

struct Refusal {
    HostSetting which;
    std::string description;
};

// Each setting under a guard of its own; those the host refused.
std::vector<Refusal> put_back(Workbook& workbook, const HostSettings& before, bool calculation = true,
                              bool events = true) {
    std::vector<Refusal> refused;
    for (const HostSetting which : {HostSetting::calculation, HostSetting::events}) {
        if (!(which == HostSetting::calculation ? calculation : events)) continue;
        try {
            workbook.restore_setting(which, before);
        } catch (const std::exception& e) {
            refused.push_back(Refusal{which, e.what()});
        } catch (...) {
            refused.push_back(Refusal{which, std::string()});
        }
    }
    return refused;
}

std::vector<std::string> descriptions(const std::vector<Refusal>& refused) {
    std::vector<std::string> out;
    for (const Refusal& r : refused) {
        if (!r.description.empty()) out.push_back(r.description);
    }
    return out;
}

bool refused_of(const std::vector<Refusal>& refused, HostSetting which) {
    return std::any_of(refused.begin(), refused.end(), [which](const Refusal& r) { return r.which == which; });
}

// The note as the store holds it; nothing when there is no store or no note.
std::vector<SettingsNote> read_notes() {
    if (!note_store) return {};
    const std::optional<std::string> text = note_store->read();
    return text ? notes_from_text(*text) : std::vector<SettingsNote>{};
}

void write_notes(const std::vector<SettingsNote>& notes) {
    if (!note_store) return;
    if (notes.empty()) {
        note_store->remove();
    } else {
        note_store->replace(notes_to_text(notes));
    }
}

SettingsNote* entry_of(std::vector<SettingsNote>& notes, const std::string& workbook) {
    for (SettingsNote& n : notes) {
        if (n.workbook == workbook) return &n;
    }
    return nullptr;
}

// The workbook's entry made `note`, or taken out once nothing of it is left to put back.
void set_entry(std::vector<SettingsNote>& notes, const SettingsNote& note) {
    notes.erase(std::remove_if(notes.begin(), notes.end(), [&](const SettingsNote& n) { return n.workbook == note.workbook; }),
                notes.end());
    if (note.calculation || note.events) notes.push_back(note);
}

// What is still off of the workbook's entry after a put back: only what the host refused.
// Not once the run is being ended from outside: the ending writes the note then.
void note_left_off(const std::string& workbook, const std::vector<Refusal>& refused) {
    std::lock_guard<std::mutex> guard(note_lock);
    if (!note_store || ending) return;
    const StoreLocked locked;
    std::vector<SettingsNote> notes = read_notes();
    SettingsNote* entry = entry_of(notes, workbook);
    if (!entry) return;
    SettingsNote left = *entry;
    left.calculation = left.calculation && refused_of(refused, HostSetting::calculation);
    left.events = left.events && refused_of(refused, HostSetting::events);
    set_entry(notes, left);
    write_notes(notes);
}

// The failure in flight thrown again, of its own kind, with another description.
[[noreturn]] void rethrow_described(const std::exception_ptr& failure, const std::string& description) {
    try {
        std::rethrow_exception(failure);
    } catch (const UnknownSymbol&) {
        throw UnknownSymbol(description);
    } catch (const MarketError& e) {
        throw MarketError(description, e.kind());
    } catch (const HostError& e) {
        throw HostError(description, e.kind());
    } catch (const ValueError& e) {
        throw ValueError(description, e.kind());
    } catch (const ProgramError& e) {
        throw ProgramError(description, e.kind());
    } catch (const Error& e) {
        throw Error(description, e.kind());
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

const char* calculation_name(Calculation c) {
    switch (c) {
        case Calculation::manual: return "manual";
        case Calculation::semiautomatic: return "semiautomatic";
        case Calculation::automatic: break;
    }
    return "automatic";
}

}  // namespace

void keeping_settings(Workbook& workbook, const std::function<void()>& refresh) {
    HostSettings before = workbook.read_settings();
    std::string noted;
    // The outermost refresh notes what it may switch off before its first macro runs.
    if (note_store && running_none()) {
        const std::string name = workbook.full_name();
        std::lock_guard<std::mutex> guard(note_lock);
        if (!ending) {
            const StoreLocked locked;
            std::vector<SettingsNote> notes = read_notes();
            SettingsNote note{name, before, before.calculation != Calculation::manual, before.events, note_run_started};
            // An ended run's settings that are not back yet: the user's own are those it found.
            if (const SettingsNote* earlier = entry_of(notes, name)) {
                if (earlier->calculation) {
                    note.found.calculation = earlier->found.calculation;
                    note.calculation = true;
                }
                if (earlier->events) {
                    note.found.events = earlier->found.events;
                    note.events = true;
                }
                before = note.found;
            }
            set_entry(notes, note);
            write_notes(notes);
            noted = name;
        }
    }
    std::exception_ptr failure;
    std::vector<Refusal> refused;
    {
        RunningRefresh registered(Running{&workbook, before, noted});
        try {
            refresh();
        } catch (...) {
            failure = std::current_exception();
        }
        // Still registered: an ending from outside that comes now puts back too.
        if (failure) refused = put_back(workbook, before);
        // Ended well, the workbook's last macros switched them on again.
        if (!noted.empty()) note_left_off(noted, refused);
    }
    if (!failure) return;
    if (refused.empty()) std::rethrow_exception(failure);
    rethrow_described(failure, with_settings_not_put_back(description_of(failure), descriptions(refused)));
}

std::vector<std::string> put_back_running_settings() {
    {
        std::lock_guard<std::mutex> guard(note_lock);
        ending = true;
    }
    std::vector<Running> now;
    {
        std::lock_guard<std::mutex> guard(running_lock);
        now = running;
    }
    std::vector<Refusal> refused;
    // Innermost first: each refresh found the settings its caller's had left.
    for (auto it = now.rbegin(); it != now.rend(); ++it) {
        for (Refusal& r : put_back(*it->workbook, it->before)) refused.push_back(std::move(r));
    }
    // What is still off stays in the note for the next start.
    std::lock_guard<std::mutex> guard(note_lock);
    if (note_store) {
        const StoreLocked locked;
        std::vector<SettingsNote> notes = read_notes();
        bool changed = false;
        for (const Running& r : now) {
            SettingsNote* entry = r.noted.empty() ? nullptr : entry_of(notes, r.noted);
            if (!entry) continue;
            SettingsNote left = *entry;
            left.calculation = left.calculation && refused_of(refused, HostSetting::calculation);
            left.events = left.events && refused_of(refused, HostSetting::events);
            set_entry(notes, left);
            changed = true;
        }
        if (changed) write_notes(notes);
    }
    return descriptions(refused);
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

std::string notes_to_text(const std::vector<SettingsNote>& notes) {
    nlohmann::json entries = nlohmann::json::array();
    for (const SettingsNote& n : notes) {
        nlohmann::json left = nlohmann::json::array();
        if (n.calculation) left.push_back("calculation");
        if (n.events) left.push_back("events");
        entries.push_back({{"workbook", n.workbook},
                           {"calculation", calculation_name(n.found.calculation)},
                           {"events", n.found.events},
                           {"put_back", left},
                           {"started", n.started}});
    }
    return nlohmann::json{{"version", kSettingsNoteVersion}, {"notes", entries}}.dump(2) + "\n";
}

std::vector<SettingsNote> notes_from_text(std::string_view text) {
    const nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    std::vector<SettingsNote> notes;
    if (!doc.is_object() || doc.value("version", nlohmann::json()) != kSettingsNoteVersion) return notes;
    const auto list = doc.find("notes");
    if (list == doc.end() || !list->is_array()) return notes;
    for (const nlohmann::json& e : *list) {
        if (!e.is_object()) continue;
        const auto workbook = e.find("workbook");
        const auto calculation = e.find("calculation");
        const auto events = e.find("events");
        const auto left = e.find("put_back");
        const auto started = e.find("started");
        if (workbook == e.end() || !workbook->is_string() || workbook->get<std::string>().empty() ||
            calculation == e.end() || !calculation->is_string() || events == e.end() || !events->is_boolean() ||
            left == e.end() || !left->is_array())
            continue;
        SettingsNote n;
        n.workbook = workbook->get<std::string>();
        const std::string mode = calculation->get<std::string>();
        if (mode == "manual") {
            n.found.calculation = Calculation::manual;
        } else if (mode == "semiautomatic") {
            n.found.calculation = Calculation::semiautomatic;
        } else if (mode != "automatic") {
            continue;
        }
        n.found.events = events->get<bool>();
        for (const nlohmann::json& which : *left) {
            if (which == "calculation") n.calculation = n.found.calculation != Calculation::manual;
            if (which == "events") n.events = n.found.events;
        }
        if (started != e.end() && started->is_number_integer()) n.started = started->get<std::int64_t>();
        if (n.calculation || n.events) notes.push_back(std::move(n));
    }
    return notes;
}

void keep_settings_note_in(SettingsNoteStore* store, std::int64_t run_started) {
    std::lock_guard<std::mutex> guard(note_lock);
    note_store = store;
    note_run_started = run_started;
    ending = false;
}

std::optional<SettingsRepair> repair_ended_run(Workbook& workbook) {
    try {
        SettingsNote entry;
        {
            std::lock_guard<std::mutex> guard(note_lock);
            if (!note_store || ending) return std::nullopt;
            const StoreLocked locked;
            std::vector<SettingsNote> notes = read_notes();
            if (notes.empty()) return std::nullopt;
            const SettingsNote* found = entry_of(notes, workbook.full_name());
            if (!found) return std::nullopt;
            entry = *found;
        }
        // Through the host's own wait for a busy application, outside the lock: an ending
        // from outside meanwhile finds no refresh and leaves the note as it is.
        const std::vector<Refusal> refused = put_back(workbook, entry.found, entry.calculation, entry.events);
        SettingsRepair repair;
        for (const HostSetting which : {HostSetting::calculation, HostSetting::events}) {
            const bool listed = which == HostSetting::calculation ? entry.calculation : entry.events;
            if (listed && !refused_of(refused, which)) repair.put_back.push_back(which);
        }
        repair.refused = descriptions(refused);
        note_left_off(entry.workbook, refused);
        return repair;
    } catch (...) {
        // The workbook could not even be named: the note stays for a later start.
        return std::nullopt;
    }
}

}  // namespace tarnivex
