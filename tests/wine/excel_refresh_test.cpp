// Refreshes through the Excel backend against the automation double: the digits of a
// currency cell and the texts a row held survive the write-back, the calculation mode and
// events come back after a failure (a busy Excel included), the macros of this very
// workbook run, and a workbook other than the one clicked is not refreshed.
#include <gtest/gtest.h>

#include "common/described.hpp"
#include "common/error.hpp"
#include "common/windows/com.hpp"
#include "common/windows/utf16.hpp"
#include "excel_double.hpp"
#include "fake_market.hpp"
#include "updaters/sheet_hoyuukabu16.hpp"
#include "updaters/sheet_kai11.hpp"
#include "velmora_book.hpp"
#include "workbook/excel/automation.hpp"
#include "workbook/excel/excel_host.hpp"
#include "workbook/messages.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;
namespace dbl = tarnivex::excel_double;

namespace {

constexpr DWORD kBudgetMs = 1500;  // Excel's 10 s would make the busy case slow

struct ExcelRig {
    ExcelRig() : apartment(std::make_unique<win::ComApartment>()), model(std::make_shared<dbl::ExcelModel>()) {
        model->active_workbook = velmora();
        app = dbl::make_application(model);
        host = excel::make_excel_host(app.get(), win::BusyRetry(kBudgetMs));
        market.add_quote("AAPL", record({{"regularMarketPrice", 195.5}, {"dividendYield", 0.0051}}));
    }
    static std::shared_ptr<dbl::WorkbookModel> velmora() {
        auto wb = std::make_shared<dbl::WorkbookModel>();
        for (const auto& name : velmora_sheet_names()) wb->sheets.push_back(dbl::SheetModel{win::to_utf16(name), {}});
        for (const auto& name : velmora_macro_names()) wb->macros[win::to_utf16(name)] = [](dbl::WorkbookModel&) {};
        return wb;
    }
    dbl::SheetModel& sheet(const char* name) {
        auto& wb = *model->active_workbook;
        return wb.sheets.at(static_cast<std::size_t>(wb.sheet_index(win::to_utf16(name))));
    }
    void activate(const char* name) {
        model->active_workbook->active = static_cast<std::size_t>(model->active_workbook->sheet_index(win::to_utf16(name)));
    }
    void refresh_holdings() { sheet_hoyuukabu16({*host, market, gate}).run(151.0); }

    std::unique_ptr<win::ComApartment> apartment;
    std::shared_ptr<dbl::ExcelModel> model;
    win::ComRef<IDispatch> app;
    std::unique_ptr<SpreadsheetHost> host;
    FakeMarket market;
    RecordingGate gate;
};

}  // namespace

TEST(ExcelRefresh, TheHoldingsWriteBackKeepsCurrencyDigitsAndTextsAsTheyWere) {
    ExcelRig rig;
    rig.activate(names::kHoldingsSheet);
    auto& holdings = rig.sheet(names::kHoldingsSheet);
    holdings.set(5, 2, dbl::Cell::of_text(L"AAPL"));
    holdings.set(5, 4, dbl::Cell::of_currency(123.456789));  // D: Value gives 123.4568
    holdings.set(5, 5, dbl::Cell::of_text(L"TRUE"));         // E: a text, as the user typed '
    holdings.set(5, 6, dbl::Cell::of_number(10));
    holdings.set(5, 24, dbl::Cell::of_currency(-0.000049));  // X
    holdings.set(6, 2, dbl::Cell::of_text(L"7203"));          // a code kept as text, quantity 0
    holdings.set(6, 4, dbl::Cell::of_text(L"1/2"));
    holdings.set(6, 5, dbl::Cell::of_text(L"#N/A"));
    holdings.set(6, 6, dbl::Cell::of_number(0));
    const DateTime bought{2026, 3, 6, 13, 45, 10};
    holdings.set(7, 2, dbl::Cell::of_text(L"AAPL"));
    holdings.set(7, 4, dbl::Cell::of_date(to_serial(bought)));  // a date stays a date
    holdings.set(7, 6, dbl::Cell::of_number(1));
    rig.refresh_holdings();

    EXPECT_EQ(holdings.at(5, 4), dbl::Cell::of_number(123.456789)) << "all the digits, not Value's four decimals";
    EXPECT_EQ(holdings.at(5, 5), dbl::Cell::of_text(L"TRUE")) << "a text, not a logical";
    EXPECT_EQ(holdings.at(5, 24), dbl::Cell::of_number(-0.000049));
    EXPECT_EQ(holdings.at(5, 7), dbl::Cell::of_number(195.5));
    EXPECT_EQ(holdings.at(6, 2), dbl::Cell{}) << "quantity 0: cleared";
    EXPECT_EQ(holdings.at(7, 4), dbl::Cell::of_date(to_serial(bought)));
    EXPECT_EQ(holdings.at(7, 2), dbl::Cell::of_text(L"AAPL"));

    // The texts a watch sheet showed in C move into D as texts.
    rig.activate(names::kBuyWatchSheet);
    auto& watch = rig.sheet(names::kBuyWatchSheet);
    watch.set(5, 1, dbl::Cell::of_text(L"AAPL"));
    watch.set(5, 3, dbl::Cell::of_text(L"1/2"));
    sheet_kai11({*rig.host, rig.market}).run(151.0);
    EXPECT_EQ(watch.at(5, 4), dbl::Cell::of_text(L"1/2")) << "not 2 January";
}

TEST(ExcelRefresh, AFailedRefreshPutsBackCalculationAndEventsAlsoWhenExcelStaysBusy) {
    struct Case {
        const char* name;
        bool busy;  // Excel turns every Run away once the workbook switched off
        int users_calculation;
    };
    const Case cases[] = {
        {"a ticker that cannot be a symbol", false, dbl::kCalculationAutomatic},
        {"Excel busy for good after the switching off", true, dbl::kCalculationAutomatic},
        {"a user who keeps calculation semiautomatic", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExcelRig rig;
        rig.model->calculation = c.users_calculation;
        rig.activate(names::kHoldingsSheet);
        auto& holdings = rig.sheet(names::kHoldingsSheet);
        holdings.set(5, 2, c.busy ? dbl::Cell::of_text(L"AAPL") : dbl::Cell::of_date(46087));
        holdings.set(5, 6, dbl::Cell::of_number(10));
        auto model = rig.model;
        const bool busy = c.busy;
        rig.model->active_workbook->macros[win::to_utf16(names::kHoldingsAutoCalcOff)] = [model, busy](dbl::WorkbookModel&) {
            model->calculation = dbl::kCalculationManual;
            model->events = false;
            if (busy) model->rejections.push_back(dbl::Rejection{L"Run", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED});
        };
        try {
            rig.refresh_holdings();
            ADD_FAILURE() << "the refresh went through";
        } catch (const Error& e) {
            if (c.busy) {
                EXPECT_NE(std::string(e.what()).find(excel::kExcelBusy), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(rig.model->calculation, c.users_calculation) << "calculation as the refresh found it";
        EXPECT_TRUE(rig.model->events) << "events on again";
    }
}

// Excel with a dialog open rejects every call, the puts that restore included. Each setting
// is put back under its own guard and its own wait; one still refused is told in the
// failure, with what to do in Excel, and does not keep the other one off.
TEST(ExcelRefresh, ASettingExcelStillRefusesIsToldAndDoesNotKeepTheOtherOff) {
    struct Case {
        const char* name;
        dbl::Rejection busy;  // from the switching off on
        int users_calculation;
        int calculation_after;
        bool events_after;
        std::vector<std::string> told;
    };
    const std::string to_automatic = fill(messages::kExcelCalculationLeftManual, {messages::kExcelCalculationAutomatic});
    const Case cases[] = {
        {"every call rejected for good", {L"", false, dbl::Rejection::kForever, RPC_E_CALL_REJECTED},
         dbl::kCalculationAutomatic, dbl::kCalculationManual, false, {to_automatic, messages::kExcelEventsLeftOff}},
        {"every call answered retry later, for good", {L"", false, dbl::Rejection::kForever, RPC_E_SERVERCALL_RETRYLATER},
         2, dbl::kCalculationManual, false,
         {fill(messages::kExcelCalculationLeftManual, {messages::kExcelCalculationSemiautomatic}),
          messages::kExcelEventsLeftOff}},
        {"only the events refused", {L"EnableEvents", true, dbl::Rejection::kForever, RPC_E_CALL_REJECTED},
         dbl::kCalculationAutomatic, dbl::kCalculationAutomatic, false, {messages::kExcelEventsLeftOff}},
        {"only the calculation mode refused", {L"Calculation", true, dbl::Rejection::kForever, RPC_E_CALL_REJECTED},
         dbl::kCalculationAutomatic, dbl::kCalculationManual, true, {to_automatic}},
        {"a user who keeps calculation manual: nothing to tell of it", {L"", false, dbl::Rejection::kForever,
         RPC_E_CALL_REJECTED}, dbl::kCalculationManual, dbl::kCalculationManual, false, {messages::kExcelEventsLeftOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExcelRig rig;
        // Every case waits out one budget, the failing call's and both restores' together: a short one.
        rig.host = excel::make_excel_host(rig.app.get(), win::BusyRetry(400));
        rig.model->calculation = c.users_calculation;
        rig.activate(names::kHoldingsSheet);
        auto& holdings = rig.sheet(names::kHoldingsSheet);
        holdings.set(5, 2, dbl::Cell::of_text(L"AAPL"));
        holdings.set(5, 6, dbl::Cell::of_number(10));
        auto model = rig.model;
        const dbl::Rejection busy = c.busy;
        // The refresh itself fails on a call of its own after the switching off: its write
        // of A2 when only a setting is refused, any call when every one is.
        const bool all = busy.member.empty();
        rig.model->active_workbook->macros[win::to_utf16(names::kHoldingsAutoCalcOff)] = [model, busy, all](dbl::WorkbookModel&) {
            model->calculation = dbl::kCalculationManual;
            model->events = false;
            model->rejections.push_back(busy);
            if (!all) model->rejections.push_back(dbl::Rejection{L"Value", true, dbl::Rejection::kForever, RPC_E_CALL_REJECTED});
        };
        try {
            rig.refresh_holdings();
            ADD_FAILURE() << "the refresh went through";
        } catch (const HostError& e) {
            const std::string text = e.what();
            EXPECT_EQ(text.rfind(excel::kExcelBusy, 0), 0u) << "the failure's own sentence first: " << text;
            std::string told;
            for (const std::string& t : c.told) told += "\n" + t;
            EXPECT_EQ(sentence_of(text), std::string(excel::kExcelBusy) + told) << text;
            EXPECT_FALSE(detail_of(text).empty()) << text;
        }
        EXPECT_EQ(rig.model->calculation, c.calculation_after);
        EXPECT_EQ(rig.model->events, c.events_after);
    }
}

TEST(ExcelRefresh, TheMacrosRunAreThisWorkbooksNotANamesakeInAnother) {
    ExcelRig rig;
    auto other = ExcelRig::velmora();
    other->name = L"Velmora (old copy).xlsm";
    // Opened first: Run given the bare name would find its macro before Velmora.xlsm's.
    rig.model->workbooks = {other, rig.model->active_workbook};
    rig.activate(names::kBuyWatchSheet);
    rig.sheet(names::kBuyWatchSheet).set(5, 1, dbl::Cell::of_text(L"AAPL"));
    sheet_kai11({*rig.host, rig.market}).run(151.0);
    EXPECT_TRUE(other->runs.empty()) << "nothing of the other workbook ran";
    ASSERT_EQ(rig.model->active_workbook->runs.size(), 2u);
    EXPECT_EQ(rig.model->active_workbook->runs[0].as_given, L"'Velmora.xlsm'!" + win::to_utf16(names::kBuyEventsStop));

    // An apostrophe in the workbook's name is doubled inside the quotes.
    rig.model->active_workbook->name = L"Kim's Velmora.xlsm";
    rig.host->active_workbook()->run_macro(names::kBuyEventsResume, std::nullopt);
    EXPECT_EQ(rig.model->active_workbook->runs.back().as_given, L"'Kim''s Velmora.xlsm'!" + win::to_utf16(names::kBuyEventsResume));
}

TEST(ExcelRefresh, AnActiveWorkbookOtherThanTheOneClickedIsNotRefreshed) {
    ExcelRig rig;
    const std::wstring clicked = L"c:\\users\\user\\documents\\VELMORA.xlsm";  // as the button passes it, any case
    auto host = excel::make_excel_host(rig.app.get(), win::BusyRetry(kBudgetMs), clicked);
    EXPECT_EQ(host->active_workbook()->first_sheet()->name(), names::kTradeHistorySheet) << "the same path";
    rig.model->active_workbook->path = L"C:\\Users\\user\\Desktop";
    try {
        host->active_workbook();
        ADD_FAILURE() << "attached to another workbook than the one clicked";
    } catch (const HostError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("VELMORA.xlsm"), std::string::npos) << text;
        EXPECT_NE(text.find("Desktop\\Velmora.xlsm"), std::string::npos) << text;
    }
}
