#pragma once
// The kept answers as one file, kept-answers.json, in the user's cache folder, readable by
// the user alone: written whole to a temporary file beside it and renamed over it, so a run
// that ends half-way leaves the old file or the new one, never a mix. A file that is missing,
// unreadable, of another version, corrupt or not the user's alone reads as nothing kept, and
// the run's end writes it anew; a write that fails is given up. Two runs that end at once
// take turns under a lock on the folder (Linux), each laying its answers over the other's.
// Backends: src/app/linux, src/app/windows.
#include <memory>
#include <optional>
#include <string>

#include "market/kept_answers.hpp"
#include "updaters/keep_settings.hpp"

namespace tarnivex {

inline constexpr const char* kKeptFileName = "kept-answers.json";

// The store in `folder` (UTF-8), made when missing: on Linux 0700, its file 0600, the folder
// checked as the run's lock folder is; on Windows below the user's own local application data.
std::unique_ptr<KeptAnswers> make_kept_file(const std::string& folder);

// The note of the settings a run switched off in the workbook's application, beside the
// kept answers, kept the same way (whatever TARNIVEX_CACHE says: it is not the service's).
inline constexpr const char* kSettingsNoteFileName = "settings-note.json";
std::unique_ptr<SettingsNoteStore> make_settings_note_file(const std::string& folder);

// The user's folder for it: %LOCALAPPDATA%\Tarnivex on Windows; $XDG_CACHE_HOME/tarnivex
// on Linux, ~/.cache/tarnivex when that is unset or not an absolute path. nullopt when the
// system names no such place.
std::optional<std::string> kept_folder();

}  // namespace tarnivex
