#pragma once
// The program's top level: rate, attach, identity check, dispatch on MY_NAME, closing
// message.
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clock/clock.hpp"
#include "history/run_judgment.hpp"
#include "launcher/messages.hpp"
#include "market/market_data.hpp"
#include "ui/user_interface.hpp"
#include "updaters/quote_outcome.hpp"
#include "updaters/sheet_updater.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

// The selection dialog's two actions, bound to the workbook the launcher attached to.
class SelectionActions : public DialogActions {
public:
    SelectionActions(Workbook& workbook, Updaters& updaters, UserInterface& ui, Price price)
        : workbook_(workbook), updaters_(updaters), ui_(ui), price_(price) {}

    // Runs the chosen refresh inside the updating window; a failure is shown in the
    // "エラー" box and goes no further.
    void run_selected(int choice) override;
    void cancel() override {}

    // After the dialog: whether the chosen refresh was stopped by a failure, the kind whose
    // words its エラー box gave, and the sheets that refresh was to do, for the closing box.
    bool stopped() const { return stopped_; }
    std::optional<FailureKind> stopped_kind() const { return stopped_kind_; }
    std::vector<std::string> chosen_sheets() const { return chosen_sheets_; }

private:
    void refresh(int choice);
    bool stopped_ = false;
    std::optional<FailureKind> stopped_kind_;
    std::vector<std::string> chosen_sheets_;

    Workbook& workbook_;
    Updaters& updaters_;
    UserInterface& ui_;
    Price price_;
};

class Launcher {
public:
    // `report` is where the updaters note each refresh's verdict and what the gate did with
    // it; the closing message prints them. `not_active` is the box's text when the active
    // workbook is not Velmora's: the one that names the platform's way to start a refresh
    // (messages::kNotActive on Windows). `run`, when given, takes the run's Japan-time reading
    // before the rate is asked: the day recorded and its window are judged from it.
    Launcher(SpreadsheetHost& host, MarketData& market, UserInterface& ui, Clock& clock, Updaters& updaters,
             const RefreshReport* report = nullptr, const char* not_active = messages::kNotActive,
             RunJudgment* run = nullptr)
        : host_(host), market_(market), ui_(ui), clock_(clock), updaters_(updaters), report_(report),
          not_active_(not_active), run_(run) {}

    // One run. `my_name` is MY_NAME, nullopt when it is not set. Failures that end the
    // run (no host, a failed direct refresh) are raised to the caller.
    void run(const std::optional<std::string>& my_name);

private:
    SheetUpdater* direct_action(const std::string& my_name);
    // `repaired`: what the start put back of an ended run, added to the 確認 box.
    void show_closing(const SelectionActions* actions, const std::string& repaired);

    SpreadsheetHost& host_;
    MarketData& market_;
    UserInterface& ui_;
    Clock& clock_;
    Updaters& updaters_;
    const RefreshReport* report_;
    const char* not_active_;
    RunJudgment* run_;  // takes the run's reading before its first request, the rate's
    std::optional<FailureKind> rate_told_;  // the rate box's reason and advice
};

// Runs the launcher and reports a failure that ends the run: one line on `err`, the
// interface's fatal report, status 1. Returns the process's exit status.
int run_reporting_failure(Launcher& launcher, UserInterface& ui, const std::optional<std::string>& my_name,
                          std::ostream& err);

}  // namespace tarnivex
