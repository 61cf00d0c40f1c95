#pragma once
// The one refresh body of the holdings, profit-and-loss and watch sheets, driven by a table per
// sheet: its macros, which rows are asked and which are held, the fields and the columns they
// write, and what a kept row keeps. The verdict of a refresh is built here and nowhere else.
#include <cstddef>
#include <vector>

#include "history/run_judgment.hpp"
#include "history/snapshot_gate.hpp"
#include "market/market_data.hpp"
#include "updaters/quote_outcome.hpp"
#include "updaters/sheet_updater.hpp"
#include "workbook/host.hpp"

namespace tarnivex {

// A value of the record the sheet writes.
enum class Field { price, yield, sector, low, high };

// Where an output cell's value comes from: the row's own cell (written back as read), a cell
// of the block shown before the refresh, or the record.
struct Source {
    enum class From { row, shown, record } from;
    std::size_t index = 0;  // the cell in the row's block or in the shown block
    Field field = Field::price;
};

struct Output {
    Source fresh;  // a row whose record came
    Source kept;   // a row whose quote failed, and a field not learned this run
};

struct SheetTable {
    // The workbook's macros, each run when its step comes; null where the sheet has none. A
    // sheet without `filter_off` does nothing at all when its first ticker cell is empty.
    const char* filter_off;
    const char* start;        // after the first ticker cell is found filled
    const char* sort_before;  // before the rows are read
    const char* finish;       // after the write-back
    CellRef first_ticker;
    int last_column;  // the rows are read from the ticker's column to this one
    // A block read after the handles, from `shown_first` to `shown_last` (0: none).
    int shown_first = 0;
    int shown_last = 0;
    std::size_t quantity = 0;         // the quantity's cell in the row's block
    bool (*asked)(const ValueRow& row);  // the rows whose quote is asked; the others are blanked
    bool holds_stocks = false;        // its held rows count in a day's figures
    QuoteFields fields = QuoteFields::market;
    // The columns written, in the order written, and their values; as one block from the
    // first when `one_block`, else a column write each.
    std::vector<int> columns;
    std::vector<Output> outputs;
    std::vector<Texts> texts;  // per column, or the block's one
    bool one_block = false;
};

struct RefreshServices {
    SpreadsheetHost& host;
    MarketData& market;
    RefreshReport* report;
    RunJudgment& run;
    SnapshotGate* gate;  // for the sheets with a history
};

// One refresh of the active sheet by its table.
void refresh_sheet(const SheetTable& table, RefreshServices services, Price price);

}  // namespace tarnivex
