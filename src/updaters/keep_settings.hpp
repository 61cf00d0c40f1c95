#pragma once
// A refresh that fails between the macro that switches calculation (or events) off and the
// one that switches it on again would leave Excel's calculation on manual for every open
// workbook, or its events off, with no hint. Each refresh reads the application's settings
// at its start and puts them back when it fails; the workbook's later macros are still not
// run. Each setting is put back on its own, so a refused calculation mode does not leave
// the events off too; one that still cannot be put back is told with the failure.
//
// A run can also end where nothing of it runs any more (a sign-out, an end task, a crash).
// So before the first setting is changed, a small note of what the run may switch off (the
// workbook, the settings as found, the run's start) is written beside the kept answers; it
// is removed once they are back. What an ending could not put back stays in the note, and
// the next start puts it back in that workbook and says so.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workbook/host.hpp"

namespace tarnivex {

// Runs `refresh`; on a failure puts back each setting read_settings() gave before it, then
// lets the failure travel on, of its own kind. When a setting could not be put back, the
// failure's description says so (the host's sentence of what is still off and how to put
// it back) after its own sentence, before its detail. The refresh counts as running (for
// put_back_running_settings) until its own putting back is done.
void keeping_settings(Workbook& workbook, const std::function<void()>& refresh);

// Puts back now the settings of every refresh that is running (the run is being ended from
// outside: the session ends, the program's window is closed) and returns the descriptions
// of what could not be put back; those stay in the note for the next start. May be called
// from another thread while the refresh's own thread waits, in its refresh or in its own
// putting back (a setting put back twice is the same); the host's calls then go out from
// that thread. From then on only this call changes the note: the process is ending.
std::vector<std::string> put_back_running_settings();

// The description with these descriptions of settings not put back added: their sentences
// after its sentence, their details after its detail.
std::string with_settings_not_put_back(const std::string& description, const std::vector<std::string>& not_put_back);

// One workbook's entry of the note: what an unfinished run found and may have left off.
struct SettingsNote {
    std::string workbook;         // its full name, as Workbook::full_name() gives it
    HostSettings found;           // as the run found them
    bool calculation = false;     // still to be put back
    bool events = false;
    std::int64_t started = 0;     // the run's start, seconds since 1970 UTC
    bool operator==(const SettingsNote&) const = default;
};

// The note's one format, versioned; a text of another version or shape reads as no note.
inline constexpr int kSettingsNoteVersion = 1;
std::string notes_to_text(const std::vector<SettingsNote>& notes);
std::vector<SettingsNote> notes_from_text(std::string_view text);

// Where the note lives: a small file beside the kept answers (src/app/linux, src/app/windows),
// or memory for tests.
class SettingsNoteStore {
public:
    virtual ~SettingsNoteStore() = default;
    // The note's text; nullopt when there is none or it cannot be read. Never raises.
    virtual std::optional<std::string> read() = 0;
    // Replaces the note whole. Never raises: a note that cannot be written costs only the
    // next start's repair.
    virtual void replace(const std::string& text) = 0;
    // Removes it; nothing when there is none. Never raises.
    virtual void remove() = 0;
    // Keeps other processes from changing the note from lock() to unlock(), around each
    // read, change and write of it: two offices on Linux may each run a refresh of their own
    // workbook at once. Never raises; a store that cannot lock goes on without.
    virtual void lock() {}
    virtual void unlock() {}
};

class MemorySettingsNoteStore : public SettingsNoteStore {
public:
    std::optional<std::string> read() override { return text_; }
    void replace(const std::string& text) override { text_ = text; }
    void remove() override { text_.reset(); }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

// The store the refreshes of this run keep their note in (nullptr: none), and the run's
// start written into it.
void keep_settings_note_in(SettingsNoteStore* store, std::int64_t run_started);

// What the start of a run did with the note an ended run left for `workbook`.
struct SettingsRepair {
    std::vector<HostSetting> put_back;  // put back now
    std::vector<std::string> refused;   // descriptions of those the host still refused
};

// At a run's start (no refresh of this run has begun; the run's lock keeps other runs off):
// puts back what the note lists for this workbook, each setting on its own, removes the
// entry once all is back and keeps what the host refused. nullopt when the note lists
// nothing for this workbook. Never raises.
std::optional<SettingsRepair> repair_ended_run(Workbook& workbook);

}  // namespace tarnivex
