/*
 * Connects to a running office over a UNO connection string and drives it for the end-to-end
 * tests. Every document it loads or creates is pushed onto a stack in Impl, and cell, module,
 * format, store and dispatch calls act on the last one pushed, so new_spreadsheet or load must
 * come before them. Each operation runs inside guarded with a description of what was being done.
 * addon_menu, find_script and call_function read the office's own configuration and scripts
 * through the remote context, not through any document. close_all, also run by the destructor,
 * closes the documents newest first and empties the stack.
 */
#include "office_session.hpp"

#include <com/sun/star/beans/PropertyValue.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/bridge/UnoUrlResolver.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/container/XNameContainer.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/configuration/theDefaultProvider.hpp>
#include <com/sun/star/frame/Desktop.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/script/XLibraryContainer.hpp>
#include <com/sun/star/script/provider/XScript.hpp>
#include <com/sun/star/script/provider/theMasterScriptProviderFactory.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheets.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XColumnRowRange.hpp>
#include <com/sun/star/table/XTableRows.hpp>
#include <com/sun/star/table/XCellRange.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XNumberFormats.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "workbook/calc/uno_support.hpp"

namespace tarnivex::testing {

using css::uno::Any;
using css::uno::Reference;
using css::uno::Sequence;
using css::uno::UNO_QUERY_THROW;
using calc::guarded;
using calc::from_uno;
using calc::to_uno;

namespace {

// Reads the file named by TARNIVEX_E2E_STATE afresh on each call; an unset variable gives an empty
// map. Lines are split at their first '=', so "connection=pipe,name=x" gives the key "connection"
// and the value "pipe,name=x". Lines without '=' are skipped, and a repeated key keeps its last
// value.
std::map<std::string, std::string> read_state() {
    std::map<std::string, std::string> state;
    const char* path = std::getenv("TARNIVEX_E2E_STATE");
    if (path == nullptr) return state;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) state[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return state;
}

// The name goes through createFromAscii, so only ASCII names belong here.
css::beans::PropertyValue property(const char* name, Any value) {
    css::beans::PropertyValue p;
    p.Name = rtl::OUString::createFromAscii(name);
    p.Value = std::move(value);
    return p;
}

std::string file_url(const std::string& path) { return "file://" + path; }

}  // namespace

// An absent key and an unset state file both give the empty string, so callers cannot tell them
// apart.
std::string test_office_state(const std::string& key) {
    auto state = read_state();
    auto it = state.find(key);
    return it == state.end() ? std::string() : it->second;
}

std::string test_office_connection() { return test_office_state("connection"); }

// documents works as a stack whose back is the current document. context is the office's remote
// context, used for configuration, scripts and dispatch.
struct OfficeSession::Impl {
    Reference<css::uno::XComponentContext> context;
    Reference<css::frame::XDesktop2> desktop;
    std::vector<Reference<css::lang::XComponent>> documents;

    // Needs at least one opened document, and UNO_QUERY_THROW throws if the newest one is not a
    // spreadsheet.
    Reference<css::sheet::XSpreadsheetDocument> current() {
        return Reference<css::sheet::XSpreadsheetDocument>(documents.back(), UNO_QUERY_THROW);
    }
    // a1 may name a whole range, and the range's top-left cell is taken, so "B2:C3" gives B2. A
    // sheet name the document lacks makes getByName throw.
    Reference<css::table::XCell> cell(const std::string& sheet, const std::string& a1) {
        Reference<css::sheet::XSpreadsheet> s(current()->getSheets()->getByName(to_uno(sheet)), UNO_QUERY_THROW);
        return Reference<css::table::XCellRange>(s, UNO_QUERY_THROW)->getCellRangeByName(to_uno(a1))->getCellByPosition(0, 0);
    }
    void open(const std::string& url) {
        // MacroExecutionMode 4: always allow, as the user's own trusted workbook.
        const css::beans::PropertyValue props[] = {property("Hidden", Any(true)),
                                                   property("MacroExecutionMode", Any(sal_Int16(4)))};
        Sequence<css::beans::PropertyValue> args(props, 2);
        Reference<css::frame::XComponentLoader> loader(desktop, UNO_QUERY_THROW);
        // "_blank" gives every load a frame of its own, so several copies can be open at once.
        Reference<css::lang::XComponent> doc = loader->loadComponentFromURL(to_uno(url), "_blank", 0, args);
        // The document is tracked before its frame is activated, so close_all still closes it if
        // activation throws.
        documents.push_back(doc);
        // A hidden document becomes the current component only once its frame is activated.
        Reference<css::frame::XModel>(doc, UNO_QUERY_THROW)->getCurrentController()->getFrame()->activate();
    }
};

OfficeSession::OfficeSession(const std::string& connection) : impl_(std::make_unique<Impl>()) {
    guarded("connecting the test session", [&] {
        auto resolver = css::bridge::UnoUrlResolver::create(calc::local_context());
        Reference<css::uno::XComponentContext> remote;
        // The office, loaded by other runs, can drop a connection in its handshake: make it again.
        for (int attempt = 1;; ++attempt) {
            try {
                // "pipe,name=tarnivex" becomes
                // "uno:pipe,name=tarnivex;urp;StarOffice.ComponentContext".
                remote.set(resolver->resolve(to_uno("uno:" + connection + ";urp;StarOffice.ComponentContext")),
                           UNO_QUERY_THROW);
                break;
            } catch (const css::lang::DisposedException&) {
                if (attempt == 3) throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(200 * attempt));
            }
        }
        impl_->context = remote;
        impl_->desktop = css::frame::Desktop::create(remote);
    });
}

// Any exception from close_all is swallowed here, since a destructor must not throw.
OfficeSession::~OfficeSession() {
    try {
        close_all();
    } catch (...) {
    }
}

// The new document's first sheet is renamed to sheet_names[0], and each later name is inserted at
// its own index, so the sheets follow the vector's order. An empty vector makes at(0) throw.
void OfficeSession::new_spreadsheet(const std::vector<std::string>& sheet_names) {
    guarded("making a test spreadsheet", [&] {
        impl_->open("private:factory/scalc");
        Reference<css::sheet::XSpreadsheets> sheets = impl_->current()->getSheets();
        Reference<css::container::XIndexAccess> by_index(sheets, UNO_QUERY_THROW);
        Reference<css::container::XNamed>(by_index->getByIndex(0), UNO_QUERY_THROW)->setName(to_uno(sheet_names.at(0)));
        for (std::size_t i = 1; i < sheet_names.size(); ++i) {
            sheets->insertNewByName(to_uno(sheet_names[i]), static_cast<sal_Int16>(i));
        }
    });
}

void OfficeSession::load(const std::string& path) {
    guarded("loading " + path, [&] { impl_->open(file_url(path)); });
}

// Works on the current document's Basic libraries and creates the library when it is absent. A
// module name already present in the library makes insertByName throw.
void OfficeSession::add_basic_module(const std::string& library, const std::string& module, const std::string& source) {
    guarded("adding a Basic module", [&] {
        Reference<css::beans::XPropertySet> doc(impl_->current(), UNO_QUERY_THROW);
        Reference<css::script::XLibraryContainer> libraries(doc->getPropertyValue("BasicLibraries"), UNO_QUERY_THROW);
        const rtl::OUString name = to_uno(library);
        Reference<css::container::XNameAccess> by_name(libraries, UNO_QUERY_THROW);
        Reference<css::container::XNameContainer> lib(
            by_name->hasByName(name) ? by_name->getByName(name) : Any(libraries->createLibrary(name)), UNO_QUERY_THROW);
        lib->insertByName(to_uno(module), Any(to_uno(source)));
    });
}

// The format code is looked up and added under en-US, so its separators are read the en-US way, as
// in "#,##0.00". queryKey returns -1 for an unknown code, and only then is the code added.
void OfficeSession::put_formatted_number(const std::string& sheet, const std::string& a1, double value,
                                         const std::string& format_code) {
    guarded("putting a formatted number", [&] {
        auto target = impl_->cell(sheet, a1);
        target->setValue(value);
        auto formats = Reference<css::util::XNumberFormatsSupplier>(impl_->current(), UNO_QUERY_THROW)->getNumberFormats();
        const css::lang::Locale locale("en", "US", "");
        sal_Int32 key = formats->queryKey(to_uno(format_code), locale, false);
        if (key == -1) key = formats->addNew(to_uno(format_code), locale);
        Reference<css::beans::XPropertySet>(target, UNO_QUERY_THROW)->setPropertyValue("NumberFormat", Any(key));
    });
}

void OfficeSession::put_formula(const std::string& sheet, const std::string& a1, const std::string& formula) {
    guarded("putting a formula", [&] { impl_->cell(sheet, a1)->setFormula(to_uno(formula)); });
}

// first and last are 1-based and inclusive: rows 3 to 5 become the 0-based indices 2 to 4. A
// single column is enough, because the rows of a range are whole sheet rows.
void OfficeSession::hide_rows(const std::string& sheet, int first, int last) {
    guarded("hiding rows", [&] {
        Reference<css::sheet::XSpreadsheet> s(impl_->current()->getSheets()->getByName(to_uno(sheet)), UNO_QUERY_THROW);
        Reference<css::table::XColumnRowRange> range(
            s->getCellRangeByPosition(0, first - 1, 0, last - 1), UNO_QUERY_THROW);
        Reference<css::beans::XPropertySet>(range->getRows(), UNO_QUERY_THROW)->setPropertyValue("IsVisible", Any(false));
    });
}

// The cell's text is the string as displayed with its number format, not its underlying value.
std::string OfficeSession::shown(const std::string& sheet, const std::string& a1) {
    return guarded("reading what a cell shows", [&] {
        return calc::from_uno(Reference<css::text::XText>(impl_->cell(sheet, a1), UNO_QUERY_THROW)->getString());
    });
}

// storeToURL writes a copy and leaves the loaded document as it was. Overwrite replaces an
// existing file, and the filter name picks the file format.
void OfficeSession::store(const std::string& path, const std::string& filter) {
    guarded("storing " + path, [&] {
        const css::beans::PropertyValue props[] = {property("FilterName", Any(to_uno(filter))),
                                                   property("Overwrite", Any(true))};
        Sequence<css::beans::PropertyValue> args(props, 2);
        Reference<css::frame::XStorable>(impl_->current(), UNO_QUERY_THROW)->storeToURL(to_uno(file_url(path)), args);
    });
}

// Only top-level add-on menus whose Title equals title are read. When several menus match, their
// entries are concatenated in the order the root returns them. Each entry gets the Context of its
// menu, and separators are returned like any other entry.
std::vector<MenuEntry> OfficeSession::addon_menu(const std::string& title) {
    return guarded("reading the add-on menus", [&] {
        std::vector<MenuEntry> entries;
        auto provider = css::configuration::theDefaultProvider::get(impl_->context);
        const Any path(property("nodepath", Any(rtl::OUString("/org.openoffice.Office.Addons/AddonUI/OfficeMenuBar"))));
        Reference<css::container::XNameAccess> menus(
            provider->createInstanceWithArguments("com.sun.star.configuration.ConfigurationAccess", Sequence<Any>(&path, 1)),
            UNO_QUERY_THROW);
        auto text = [](const Reference<css::container::XNameAccess>& node, const char* name) {
            return calc::from_uno(node->getByName(rtl::OUString::createFromAscii(name)).get<rtl::OUString>());
        };
        for (const rtl::OUString& name : menus->getElementNames()) {
            Reference<css::container::XNameAccess> menu(menus->getByName(name), UNO_QUERY_THROW);
            if (text(menu, "Title") != title) continue;
            Reference<css::container::XNameAccess> submenu(menu->getByName("Submenu"), UNO_QUERY_THROW);
            Sequence<rtl::OUString> items = submenu->getElementNames();
            std::vector<rtl::OUString> sorted(items.begin(), items.end());
            std::sort(sorted.begin(), sorted.end());  // the office orders a menu by its node names
            for (const rtl::OUString& item : sorted) {
                Reference<css::container::XNameAccess> entry(submenu->getByName(item), UNO_QUERY_THROW);
                entries.push_back({text(entry, "Title"), text(entry, "URL"), text(menu, "Context")});
            }
        }
        return entries;
    });
}

// Only the lookup matters: getScript throws when the URL names no script, and guarded reports it.
void OfficeSession::find_script(const std::string& url) {
    guarded("finding the script " + url, [&] {
        auto factory = css::script::provider::theMasterScriptProviderFactory::get(impl_->context);
        factory->createScriptProvider(Any(rtl::OUString()))->getScript(to_uno(url));
    });
}

// Passes one string argument and ignores the out parameters. A result that is not a string leaves
// text empty, so the call returns "".
std::string OfficeSession::call_function(const std::string& url, const std::string& argument) {
    return guarded("calling the script " + url, [&] {
        auto factory = css::script::provider::theMasterScriptProviderFactory::get(impl_->context);
        const Reference<css::script::provider::XScript> script =
            factory->createScriptProvider(Any(rtl::OUString()))->getScript(to_uno(url));
        css::uno::Sequence<sal_Int16> out_index;
        css::uno::Sequence<Any> out;
        const Any given(to_uno(argument));
        const css::uno::Sequence<Any> arguments(&given, 1);
        const Any result = script->invoke(arguments, out_index, out);
        rtl::OUString text;
        result >>= text;
        return from_uno(text);
    });
}

// The URL is dispatched to the frame of the newest document, so a menu entry acts on the last one
// loaded. The call returns when the dispatch returns, not when anything it started has finished.
void OfficeSession::dispatch(const std::string& url) {
    guarded("dispatching " + url, [&] {
        Reference<css::frame::XModel> doc(impl_->current(), UNO_QUERY_THROW);
        Reference<css::frame::XDispatchProvider> frame(doc->getCurrentController()->getFrame(), UNO_QUERY_THROW);
        css::frame::DispatchHelper::create(impl_->context)->executeDispatch(frame, to_uno(url), "", 0, {});
    });
}

// Each document is popped before it is closed, so a close that throws is neither retried nor left
// on the stack. close(true) hands ownership to any listener that vetoes the close.
void OfficeSession::close_all() {
    while (!impl_->documents.empty()) {
        auto doc = impl_->documents.back();
        impl_->documents.pop_back();
        guarded("closing a test document", [&] {
            Reference<css::util::XCloseable>(doc, UNO_QUERY_THROW)->close(true);
        });
    }
}

}  // namespace tarnivex::testing
