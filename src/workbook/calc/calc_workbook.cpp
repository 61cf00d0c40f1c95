/*
 * Implements a Calc workbook over one spreadsheet document. Sheets are found by name, by index 0
 * or through the current view, and each is wrapped as a CalcSheet sharing one CalcDocument. Macros
 * are run by name through the document's script provider. Before that, an index of callable Subs
 * and Functions is built once from the source text of every Basic module. The workbook also
 * reports its URL or title, reads the document's automatic calculation, and restores only that
 * setting.
 */
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/sheet/XCalculatable.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/XScriptProvider.hpp>
#include <com/sun/star/script/provider/XScriptProviderSupplier.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>

#include <cctype>
#include <sstream>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"
#include "workbook/calc/calc_document.hpp"
#include "workbook/calc/uno_support.hpp"

namespace tarnivex::calc {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;

namespace {

std::string lower_ascii(std::string text) {
    // The cast through unsigned char keeps bytes above 127 valid input for tolower.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips `word` and the blanks after it from the front of `line` (lower case ASCII).
bool take_word(std::string& line, const std::string& word) {
    // Matches only a whole word followed by a blank: "sub" matches "sub main" but not "subtotal"
    // or a bare "sub". The blanks after the word are erased too.
    if (line.rfind(word, 0) != 0 || line.size() == word.size() ||
        (line[word.size()] != ' ' && line[word.size()] != '\t')) {
        return false;
    }
    line.erase(0, line.find_first_not_of(" \t", word.size()));
    return true;
}

// The Subs and Functions a Basic module declares that a caller outside it can run.
void index_module(const std::string& qualifier, const std::string& source, std::map<std::string, std::string>& index) {
    std::istringstream lines(source);
    std::string raw;
    while (std::getline(lines, raw)) {
        // Blank lines are skipped, and leading blanks are cut so keywords sit at the front.
        const auto start = raw.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        std::string line = raw.substr(start);
        std::string lowered = lower_ascii(line);
        // A Private declaration is left out; an optional Public and then Static may come before
        // Sub or Function.
        if (take_word(lowered, "private")) continue;
        take_word(lowered, "public");
        take_word(lowered, "static");
        if (!take_word(lowered, "sub") && !take_word(lowered, "function")) continue;
        // The name ends at a blank, tab, bracket, carriage return or comment quote. Example:
        // "Function Total(x)" gives "total".
        const auto end = lowered.find_first_of(" \t(\r'");
        const std::string name = lowered.substr(0, end);
        if (name.empty()) continue;
        // The original spelling sits at the same place in the line.
        const std::string original = line.substr(line.size() - lowered.size(), name.size());
        // emplace keeps the first declaration of a name, so a later one with the same lower-case
        // name in any module is ignored.
        index.emplace(name, qualifier + "." + original);
    }
}

}  // namespace

CalcWorkbook::CalcWorkbook(Reference<css::sheet::XSpreadsheetDocument> document)
    : document_(std::make_shared<CalcDocument>(std::move(document))) {}

std::shared_ptr<Sheet> CalcWorkbook::sheet(const std::string& name) {
    // A missing name gives an empty reference instead of a throw inside guarded, so the caller can
    // raise the kNoSheet message.
    auto found = guarded("finding the sheet " + name, [&]() -> Reference<css::sheet::XSpreadsheet> {
        Reference<css::sheet::XSpreadsheets> sheets = document_->document()->getSheets();
        const rtl::OUString wanted = to_uno(name);
        if (!sheets->hasByName(wanted)) return {};
        return Reference<css::sheet::XSpreadsheet>(sheets->getByName(wanted), UNO_QUERY_THROW);
    });
    if (!found.is()) throw HostError(fill(messages::kNoSheet, {name}));
    return std::make_shared<CalcSheet>(document_, found);
}

std::shared_ptr<Sheet> CalcWorkbook::first_sheet() {
    auto found = guarded("finding the first sheet", [&] {
        Reference<css::container::XIndexAccess> sheets(document_->document()->getSheets(), UNO_QUERY_THROW);
        return Reference<css::sheet::XSpreadsheet>(sheets->getByIndex(0), UNO_QUERY_THROW);
    });
    return std::make_shared<CalcSheet>(document_, found);
}

std::shared_ptr<Sheet> CalcWorkbook::active_sheet() {
    auto found = guarded("finding the active sheet", [&] {
        // UNO_QUERY_THROW makes a missing controller, or one that is not a spreadsheet view, throw
        // inside guarded.
        Reference<css::sheet::XSpreadsheetView> view(document_->model()->getCurrentController(), UNO_QUERY_THROW);
        return view->getActiveSheet();
    });
    return std::make_shared<CalcSheet>(document_, found);
}

const std::map<std::string, std::string>& CalcWorkbook::macro_index() {
    // The index is built on first use and kept for the workbook's lifetime.
    if (macros_) return *macros_;
    macros_ = guarded("reading the workbook's Basic libraries", [&] {
        std::map<std::string, std::string> index;
        Reference<css::beans::XPropertySet> settings(document_->document(), UNO_QUERY_THROW);
        Reference<css::script::XLibraryContainer> libraries(settings->getPropertyValue("BasicLibraries"),
                                                            UNO_QUERY_THROW);
        Reference<css::container::XNameAccess> by_name(libraries, UNO_QUERY_THROW);
        for (const rtl::OUString& library : by_name->getElementNames()) {
            // Libraries not yet loaded are loaded so their modules' source text can be read.
            if (!libraries->isLibraryLoaded(library)) libraries->loadLibrary(library);
            Reference<css::container::XNameAccess> modules(by_name->getByName(library), UNO_QUERY_THROW);
            for (const rtl::OUString& module : modules->getElementNames()) {
                rtl::OUString source;
                modules->getByName(module) >>= source;
                index_module(from_uno(library) + "." + from_uno(module), from_uno(source), index);
            }
        }
        return index;
    });
    return *macros_;
}

void CalcWorkbook::run_macro(const std::string& name, const std::optional<DateTime>& argument) {
    const auto& index = macro_index();
    // Lookup is case-insensitive, as in Basic, while the stored value keeps the declared spelling.
    auto it = index.find(lower_ascii(name));
    if (it == index.end()) throw HostError(fill(messages::kNoMacroCalc, {name}));

    // The name comes from the document's own module text, so the URL holds nothing else.
    const std::string url = "vnd.sun.star.script:" + it->second + "?language=Basic&location=document";
    guarded("running the macro " + name, [&] {
        Reference<css::script::provider::XScriptProviderSupplier> supplier(document_->document(), UNO_QUERY_THROW);
        Reference<css::script::provider::XScript> script = supplier->getScriptProvider()->getScript(to_uno(url));
        // Without an argument, the macro is invoked with an empty argument list.
        Sequence<Any> arguments;
        // Basic receives a date as the serial from 1899-12-30, whatever the document's null date.
        if (argument) {
            const Any serial(to_serial(*argument));
            arguments = Sequence<Any>(&serial, 1);
        }
        Sequence<sal_Int16> out_index;
        Sequence<Any> out;
        // out_index and out receive any output parameters, which are not used.
        script->invoke(arguments, out_index, out);
    });
}

std::string CalcWorkbook::full_name() {
    return guarded("reading the workbook's location", [&] {
        const rtl::OUString url = document_->model()->getURL();
        // An empty URL means the document has never been saved; its title is used instead.
        if (!url.isEmpty()) return from_uno(url);
        Reference<css::frame::XTitle> title(document_->document(), UNO_QUERY_THROW);
        return "untitled:" + from_uno(title->getTitle());
    });
}

HostSettings CalcWorkbook::read_settings() {
    HostSettings settings;
    settings.calculation = guarded("reading the workbook's automatic calculation", [&] {
        // Only the calculation field is set here.
        Reference<css::sheet::XCalculatable> calculation(document_->document(), UNO_QUERY_THROW);
        return calculation->isAutomaticCalculationEnabled() ? Calculation::automatic : Calculation::manual;
    });
    return settings;
}

// Calc has no events to switch; its automatic calculation is the document's. A refusal
// says the calculation is still manual and how to switch it on again.
void CalcWorkbook::restore_setting(HostSetting which, const HostSettings& settings) {
    // No other setting has anything to restore in Calc.
    if (which != HostSetting::calculation) return;
    try {
        guarded("restoring the workbook's automatic calculation", [&] {
            Reference<css::sheet::XCalculatable> calculation(document_->document(), UNO_QUERY_THROW);
            // Any value other than manual switches automatic calculation on.
            calculation->enableAutomaticCalculation(settings.calculation != Calculation::manual);
        });
    } catch (const HostError& e) {
        // When the wanted state was manual, the original error is rethrown. When switching back to
        // automatic fails, the error says calculation was left manual and keeps the original
        // detail.
        if (settings.calculation == Calculation::manual) throw;
        throw HostError(with_detail(messages::kOfficeCalculationLeftManual, detail_of(e.what())));
    }
}

}  // namespace tarnivex::calc
