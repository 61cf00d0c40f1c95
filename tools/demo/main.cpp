// One update-all run of the program over the sample workbook in memory, a sample market
// and a clock fixed inside the snapshot window; the refreshed sheets and both history
// sheets are printed before and after.
#include <iostream>

#include "console_ui.hpp"
#include "clock/clock.hpp"
#include "launcher/program.hpp"
#include "sample_market.hpp"
#include "sample_workbook.hpp"
#include "text_table.hpp"
#include "workbook/names.hpp"

using namespace tarnivex;

namespace {

struct Shown {
    const char* sheet;
    int heading_row;  // a row of headings only, whose columns alone are not shown
};
constexpr Shown kShown[] = {
    {names::kHoldingsSheet, 0},    {names::kProfitLossSheet, 4},   {names::kBuyWatchSheet, 0},
    {names::kSellWatchSheet, 0},   {names::kAssetHistorySheet, 0}, {names::kStockHistorySheet, 0},
};

void print_workbook(MemoryWorkbook& workbook, const char* when) {
    std::cout << "\n==== " << when << " ====\n";
    for (const Shown& s : kShown) {
        std::cout << "\n";
        demo::print_sheet(std::cout, *workbook.memory_sheet(s.sheet), s.heading_row);
    }
}

}  // namespace

int main() {
    // Wednesday 16 December 2026 at 07:10 in Japan: after Tuesday's US close, so both
    // snapshots of Tuesday are due.
    const DateTime now{2026, 12, 16, 7, 10, 0};
    FixedClock clock = FixedClock::japan(now);
    auto workbook = sample::make_sample_workbook(8, now.date_part());
    MemoryHost host;
    host.set_active(workbook);
    sample::SampleMarket market(now.date_part());
    demo::ConsoleUi ui(std::cout);

    std::cout << "Tarnivex in-memory demo: MY_NAME=all at " << to_text(now) << " (Japan time)\n";
    print_workbook(*workbook, "before");

    Platform platform{host, market, ui, clock};
    const int status = run_tarnivex(platform, std::string("all"), std::cerr);

    print_workbook(*workbook, "after");
    std::cout << "\nmacros run, in order:\n";
    for (const MacroRun& run : workbook->macro_log()) {
        std::cout << "  " << run.name << (run.argument ? " (" + to_text(*run.argument) + ")" : "") << "\n";
    }
    std::cout << "tickers announced: " << market.announced() << ", quote records asked for: " << market.quotes()
              << "\nexit status " << status << "\n";
    return status;
}
