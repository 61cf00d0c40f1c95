#pragma once
// The benchmark's workbook and market: four sheets of 50 rows (or of a multiple of 50). The
// holdings and the profit-and-loss sheet share their symbols (a fifth of them ETFs); each
// watch list has as many, a fifth of them held, the others its own.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "workbook/memory/memory_host.hpp"

namespace bench {

struct BenchSymbols {
    std::vector<std::string> held, buy_watch, sell_watch;
};

BenchSymbols bench_symbols(int rows = 50);
// The stand-in's data file for those symbols and USD/JPY.
nlohmann::json bench_market(const BenchSymbols& symbols);
// A fresh workbook holding them, with every macro the updaters run doing nothing.
std::shared_ptr<tarnivex::MemoryWorkbook> bench_workbook(const BenchSymbols& symbols);
// How many rows got a price in G (holdings, profit and loss) or C (watch lists).
int priced_rows(tarnivex::MemoryWorkbook& workbook, int rows);

}  // namespace bench
