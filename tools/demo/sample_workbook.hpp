#pragma once
// A sample Velmora workbook in memory: the eight sheets in their tab order with plausible
// headings and data, and the workbook's macros as callables that do what such macros do
// (the sorts sort, the recalculation refreshes the totals). For the demo and the benchmark.
#include <memory>
#include <string>
#include <vector>

#include "workbook/date_time.hpp"
#include "workbook/memory/memory_host.hpp"

namespace tarnivex::sample {

// The dozen US stocks and funds the sample holds and watches.
struct SampleTicker {
    const char* symbol;
    const char* name;
    const char* sector;  // "" for a fund
    bool fund;
    double price;
    double dividend_yield;  // a fraction; 0 when none is paid
    double low52, high52;
};
const std::vector<SampleTicker>& sample_tickers();

// `rows` holdings on the holdings and the profit-and-loss sheets and `rows` tickers on each
// watch list (the dozen repeated when more are asked for); a few history rows before
// `today`. The first sheet is active.
std::shared_ptr<MemoryWorkbook> make_sample_workbook(int rows, const DateTime& today);

}  // namespace tarnivex::sample
