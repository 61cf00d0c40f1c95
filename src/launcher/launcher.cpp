#include "launcher/launcher.hpp"

#include <exception>
#include <ostream>

#include "common/described.hpp"
#include "common/error.hpp"
#include "launcher/closing_box.hpp"
#include "launcher/describe_failure.hpp"
#include "launcher/messages.hpp"
#include "launcher/rate.hpp"
#include "launcher/settings_repair.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

void SelectionActions::refresh(int choice) {
    switch (choice) {
        case 1: updaters_.all.run(price_); return;
        case 2: workbook_.sheet(names::kHoldingsSheet)->activate(); updaters_.holdings.run(price_); return;
        case 3: workbook_.sheet(names::kProfitLossSheet)->activate(); updaters_.profit_loss.run(price_); return;
        case 4: workbook_.sheet(names::kBuyWatchSheet)->activate(); updaters_.buy_watch.run(price_); return;
        case 5: workbook_.sheet(names::kSellWatchSheet)->activate(); updaters_.sell_watch.run(price_); return;
        default: throw ProgramError(fill(messages::kUnknownChoice, {std::to_string(choice)}));
    }
}

void SelectionActions::run_selected(int choice) {
    auto updating = ui_.show_updating_window();
    switch (choice) {
        // The update-all's order (zenkousin14).
        case 1: chosen_sheets_ = {names::kSellWatchSheet, names::kBuyWatchSheet, names::kProfitLossSheet, names::kHoldingsSheet}; break;
        case 2: chosen_sheets_ = {names::kHoldingsSheet}; break;
        case 3: chosen_sheets_ = {names::kProfitLossSheet}; break;
        case 4: chosen_sheets_ = {names::kBuyWatchSheet}; break;
        case 5: chosen_sheets_ = {names::kSellWatchSheet}; break;
        default: break;
    }
    try {
        refresh(choice);
    } catch (const std::exception& e) {
        ui_.show_error(messages::kErrorTitle, std::string(messages::kErrorDuringWork) + "\n" + describe_failure(e));
        stopped_ = true;
        stopped_kind_ = told_kind(e);
    }
    updating.reset();
}

namespace {

bool is_contract_sheet(const std::string& name) {
    for (const char* sheet : names::kContractSheets) {
        if (name == sheet) return true;
    }
    return false;
}

// A direct refresh of one sheet works on the active sheet. When that is another of the
// workbook's own sheets, the refresh would write its columns over that sheet's data
// (the trade records, a history): refused before anything but the sheet's name is read.
// A sheet of another name, a copy of a watch list say, is refreshed as the user asked.
void refuse_another_workbook_sheet(Workbook& workbook, const std::string& my_name) {
    const std::string active = workbook.active_sheet()->name();
    if (active != my_name && is_contract_sheet(active)) {
        throw ProgramError(fill(messages::kWrongActiveSheet, {my_name, active, my_name}));
    }
}

}  // namespace

SheetUpdater* Launcher::direct_action(const std::string& my_name) {
    if (my_name == "all") return &updaters_.all;
    if (my_name == names::kHoldingsSheet) return &updaters_.holdings;
    if (my_name == names::kProfitLossSheet) return &updaters_.profit_loss;
    if (my_name == names::kBuyWatchSheet) return &updaters_.buy_watch;
    if (my_name == names::kSellWatchSheet) return &updaters_.sell_watch;
    if (my_name == names::kTickerListName) return &updaters_.all;
    return nullptr;
}

void Launcher::run(const std::optional<std::string>& my_name) {
    // On screen at once, before the rate is asked for (several seconds when the service is
    // slow): a person who sees nothing clicks again. Gone before the dialog or a refusal,
    // replaced by the updating window without a gap.
    auto preparing = ui_.show_preparing_window();
    // The run's one Japan-time reading, before its first request: the rate's target day and
    // the day recorded both come from it.
    const std::optional<DateTime> reading = run_ ? run_->begin() : std::nullopt;
    const Price price = previous_close_rate(market_, clock_, ui_, reading, &rate_told_);
    const std::string name = my_name.value_or("");
    const std::shared_ptr<Workbook> workbook = host_.active_workbook();

    if (workbook->first_sheet()->name() != names::kTradeHistorySheet) {
        preparing.reset();
        ui_.show_information(messages::kConfirmTitle, not_active_);
        return;
    }
    // Settings a run ended in the middle of its refresh left off in this workbook: put back
    // before this run reads them, and told in its closing box.
    const std::string repaired = told_repair(repair_ended_run(*workbook));

    if (SheetUpdater* action = direct_action(name)) {
        if (action != &updaters_.all) refuse_another_workbook_sheet(*workbook, name);
        {
            // Closed by its owner also when the action fails; the failure then ends the run.
            auto updating = ui_.show_updating_window();
            preparing.reset();
            action->run(price);
        }
        show_closing(nullptr, repaired);
    } else {
        preparing.reset();
        SelectionActions actions(*workbook, updaters_, ui_, price);
        ui_.run_selection_dialog(actions);
        show_closing(&actions, repaired);
    }
}

// "終了しました", and below it what the run's refreshes did when one was not complete; a sheet
// that got not one quote is no success, and its エラー box comes first. What the rate box or the
// dialog's エラー box already said is not said again; what this start put back of an ended run
// is told too.
void Launcher::show_closing(const SelectionActions* actions, const std::string& repaired) {
    if (!report_) {
        ui_.show_information(messages::kConfirmTitle, with_repair_told(messages::kFinished, repaired));
        return;
    }
    EarlierBoxes earlier;
    earlier.rate = rate_told_;
    if (actions && actions->stopped()) {
        earlier.stopped = true;
        earlier.stopped_kind = actions->stopped_kind();
        earlier.chosen_sheets = actions->chosen_sheets();
    }
    const ClosingBoxes boxes = closing_boxes(*report_, earlier);
    if (boxes.error) ui_.show_error(messages::kErrorTitle, *boxes.error);
    ui_.show_information(messages::kConfirmTitle, with_repair_told(boxes.information, repaired));
}

int run_reporting_failure(Launcher& launcher, UserInterface& ui, const std::optional<std::string>& my_name,
                          std::ostream& err) {
    std::string description;
    try {
        launcher.run(my_name);
        return 0;
    } catch (const std::exception& e) {
        description = describe_failure(e);
    } catch (...) {

        description = messages::kUnknownFailure;

    }
    std::string line = description;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    err << "Tarnivex: " << line << std::endl;
    try {
        ui.report_fatal(description);
    } catch (...) {
        // The line on standard error already carries the report.
    }
    return 1;
}

}  // namespace tarnivex
