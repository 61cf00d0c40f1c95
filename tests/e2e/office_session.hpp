#pragma once
// The tests' own hands on the private office of the run: documents opened hidden and made
// the active one, as a user's click would, and closed again.
#include <memory>
#include <string>
#include <vector>

namespace tarnivex::testing {

// The connection of the office the run's fixture started (TARNIVEX_E2E_STATE names its
// state file); empty when the test runs without one.
std::string test_office_connection();
// A value of the state file ("pid", "pipe", "profile").
std::string test_office_state(const std::string& key);

// An entry of an add-on menu: what it shows, what it dispatches, and for which documents.
struct MenuEntry {
    std::string title;
    std::string url;
    std::string context;
};

class OfficeSession {
public:
    explicit OfficeSession(const std::string& connection);
    ~OfficeSession();  // closes every document it opened
    OfficeSession(const OfficeSession&) = delete;
    OfficeSession& operator=(const OfficeSession&) = delete;

    // A new spreadsheet with these sheets in this order, the first active, made the
    // office's current document.
    void new_spreadsheet(const std::vector<std::string>& sheet_names);
    // The file loaded hidden with its macros allowed, made the current document.
    void load(const std::string& path);
    // Adds a Basic module to the current spreadsheet (library created when missing).
    void add_basic_module(const std::string& library, const std::string& module, const std::string& source);
    // Puts a number with a number format given by its code into a cell of the current
    // spreadsheet, bypassing the host: how a user's own date cell looks.
    void put_formatted_number(const std::string& sheet, const std::string& a1, double value,
                              const std::string& format_code);
    // Writes a formula into a cell of the current spreadsheet, bypassing the host.
    void put_formula(const std::string& sheet, const std::string& a1, const std::string& formula);
    // Hides rows first to last (from 1) of a sheet of the current spreadsheet, as a filter does.
    void hide_rows(const std::string& sheet, int first, int last);
    // What a cell of the current spreadsheet shows, as formatted by the office.
    std::string shown(const std::string& sheet, const std::string& a1);
    // Saves the current document as `path` (the format from its extension's filter name).
    void store(const std::string& path, const std::string& filter);
    void close_all();

    // The entries of the add-on menu with this title in the office's menu bar, in the order
    // the office shows them (empty without such a menu).
    std::vector<MenuEntry> addon_menu(const std::string& title);
    // Throws unless the office finds the macro this vnd.sun.star.script URL names.
    void find_script(const std::string& url);
    // Runs the Basic function this vnd.sun.star.script URL names with one text argument; the
    // text it returns.
    std::string call_function(const std::string& url, const std::string& argument);
    // Dispatches a command URL on the current document's frame, as choosing a menu entry does.
    void dispatch(const std::string& url);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tarnivex::testing
