/*
 * Builds the benchmark's symbol lists, a JSON market that answers for every one of them, and an
 * in-memory workbook that lists them, then counts the rows a refresh priced. bench_symbols comes
 * first, and its lists feed both bench_market and bench_workbook, so the market knows each ticker
 * the workbook holds. priced_rows reads the price columns back after a run and relies on the data
 * rows starting at row 5, as bench_workbook writes them.
 */
#include "bench_workbook.hpp"

#include "workbook/names.hpp"

namespace bench {

using nlohmann::json;
using namespace tarnivex;
using namespace tarnivex::names;

// Example, rows = 50: fifth = 10, so held is 40 HS names and then 10 HE names. Buy takes held[0],
// held[5] … held[45] and sell takes held[2] … held[47]. Each list then gets 40 names of its own,
// so it ends up with 50.
BenchSymbols bench_symbols(int rows) {
    BenchSymbols s;
    auto name = [](const char* prefix, int i) { return prefix + std::to_string(1000 + i); };
    const int fifth = rows / 5;
    for (int i = 0; i < rows - fifth; ++i) s.held.push_back(name("HS", i));
    for (int i = 0; i < fifth; ++i) s.held.push_back(name("HE", i));  // ETFs
    for (int i = 0; i < fifth; ++i) {
        // Since i < rows / 5, i * 5 + 2 is at most rows - 3, so both indices stay inside held. The
        // offsets differ by 2, so no held symbol is in both watch lists.
        s.buy_watch.push_back(s.held[static_cast<std::size_t>(i * 5)]);
        s.sell_watch.push_back(s.held[static_cast<std::size_t>(i * 5 + 2)]);
    }
    for (int i = 0; i < rows - fifth; ++i) {
        s.buy_watch.push_back(name("BW", i));
        s.sell_watch.push_back(name("SW", i));
    }
    return s;
}

json bench_market(const BenchSymbols& s) {
    json symbols = json::object();
    auto add = [&](const std::string& symbol, int i) {
        // rfind at position 0 is a starts-with test. Only HE symbols are ETFs, and those get no
        // sector below.
        const bool etf = symbol.rfind("HE", 0) == 0;
        // The price comes from the order in which distinct symbols are added: the first is 20.0,
        // the third 22.74. The yield cycles through 1.0 to 4.0 every seven symbols.
        const double price = 20.0 + i * 1.37;
        json item = {{"quoteType", etf ? "ETF" : "EQUITY"}, {"regularMarketPrice", price},
                     {"regularMarketPreviousClose", price - 0.4}, {"fiftyTwoWeekHigh", price * 1.2},
                     {"fiftyTwoWeekLow", price * 0.75}, {"currency", "USD"}, {"dividendYield", 1.0 + (i % 7) * 0.5}};
        if (!etf) item["sector"] = i % 2 ? "Industrials" : "Technology";
        symbols[symbol] = item;
    };
    int i = 0;
    for (const auto* list : {&s.held, &s.buy_watch, &s.sell_watch}) {
        for (const auto& symbol : *list) {
            // A held symbol that reappears in a watch list keeps its first entry, and i counts
            // only distinct symbols. With 50 rows that is 0 to 129.
            if (!symbols.contains(symbol)) add(symbol, i++);
        }
    }
    // The currency pair is added after the loop, so it is present whatever the lists contain.
    symbols["USDJPY=X"] = {{"quoteType", "CURRENCY"}, {"regularMarketPrice", 155.12},
                           {"regularMarketPreviousClose", 154.87},
                           {"closes", {154.21, 154.66, 155.03, 154.42, 154.87, 155.12}}};
    return {{"symbols", symbols}};
}

std::shared_ptr<MemoryWorkbook> bench_workbook(const BenchSymbols& s) {
    auto workbook = std::make_shared<MemoryWorkbook>();
    workbook->add_sheet(kTradeHistorySheet);
    auto holdings = workbook->add_sheet(kHoldingsSheet);
    auto profit_loss = workbook->add_sheet(kProfitLossSheet);
    auto buy = workbook->add_sheet(kBuyWatchSheet);
    auto sell = workbook->add_sheet(kSellWatchSheet);
    workbook->add_sheet(kAssetHistorySheet);
    workbook->add_sheet(kStockHistorySheet);
    for (std::size_t i = 0; i < s.held.size(); ++i) {
        // Row i of held goes to row i + 5 on both holdings and profit and loss. Quantities start
        // at 10, so no row has a zero quantity.
        const int row = static_cast<int>(i) + 5;
        for (const auto& sheet : {holdings, profit_loss}) {
            sheet->put(CellRef{row, 2}, CellValue(s.held[i]));  // B: ticker
            sheet->put(CellRef{row, 6}, CellValue(10.0 + static_cast<double>(i)));  // F: quantity
        }
    }
    // The watch lists keep their ticker in column A, not column B.
    for (std::size_t i = 0; i < s.buy_watch.size(); ++i) buy->put(CellRef{static_cast<int>(i) + 5, 1}, CellValue(s.buy_watch[i]));
    for (std::size_t i = 0; i < s.sell_watch.size(); ++i) sell->put(CellRef{static_cast<int>(i) + 5, 1}, CellValue(s.sell_watch[i]));
    // Every macro the updaters call is registered to do nothing, so no sort moves a row and
    // priced_rows can count the same rows from row 5.
    workbook->add_macros_doing_nothing({kHoldingsFilterOff, kHoldingsAutoCalcOff, kHoldingsSortBefore, kHoldingsSortAfter,
                                        kProfitLossFilterOff, kProfitLossAutoCalcOff, kProfitLossSortBefore,
                                        kProfitLossSortAfter, kBuyEventsStop, kBuyEventsResume, kSellEventsStop,
                                        kSellEventsResume, kStockHistoryMacro});
    return workbook;
}

// Adds one for each numeric cell in G on holdings and profit and loss and in C on the watch lists,
// over rows 5 to 4 + rows. With every row priced, the count is 4 × rows.
int priced_rows(MemoryWorkbook& workbook, int rows) {
    int count = 0;
    for (const auto& [sheet, column] : {std::pair{kHoldingsSheet, 7}, {kProfitLossSheet, 7}, {kBuyWatchSheet, 3},
                                        {kSellWatchSheet, 3}}) {
        auto memory = workbook.memory_sheet(sheet);
        for (int row = 5; row < 5 + rows; ++row) count += memory->get(row, column).is_number();
    }
    return count;
}

}  // namespace bench
