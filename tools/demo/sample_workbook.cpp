/*
 * Builds an in-memory sample workbook from a fixed table of twelve tickers: trade history,
 * holdings, profit and loss, two watch lists, a ticker list and two history sheets. Data rows
 * start at row 5 except on the trade, list and history sheets. Row i of each sheet takes ticker i
 * modulo the table size. The registered sort macros reorder rows by a key. The after-sort macros
 * also rebuild the values the sheets' formulas would show, using the recalculate helpers that
 * first ran at build time, so totals follow the refreshed prices.
 */
#include "sample_workbook.hpp"

#include <algorithm>
#include <string>

#include "workbook/names.hpp"

namespace tarnivex::sample {

const std::vector<SampleTicker>& sample_tickers() {
    static const std::vector<SampleTicker> tickers{
        {"AAPL", "Apple", "Technology", false, 211.18, 0.0047, 169.21, 260.10},
        {"MSFT", "Microsoft", "Technology", false, 447.20, 0.0073, 344.79, 468.35},
        {"NVDA", "NVIDIA", "Technology", false, 135.58, 0.0003, 86.62, 153.13},
        {"GOOGL", "Alphabet", "Communication Services", false, 175.84, 0.0046, 140.53, 207.05},
        {"AMZN", "Amazon.com", "Consumer Cyclical", false, 213.57, 0.0, 151.61, 242.52},
        {"KO", "Coca-Cola", "Consumer Defensive", false, 70.36, 0.0290, 57.93, 74.38},
        {"JNJ", "Johnson & Johnson", "Healthcare", false, 155.21, 0.0335, 140.68, 169.99},
        {"PG", "Procter & Gamble", "Consumer Defensive", false, 158.93, 0.0266, 149.91, 180.43},
        {"XOM", "Exxon Mobil", "Energy", false, 110.05, 0.0360, 97.80, 126.34},
        {"VOO", "Vanguard S&P 500 ETF", "", true, 556.34, 0.0123, 442.80, 563.92},
        {"QQQ", "Invesco QQQ Trust", "", true, 528.09, 0.0055, 402.39, 540.81},
        {"VYM", "Vanguard High Dividend Yield ETF", "", true, 131.03, 0.0285, 112.27, 135.59},
    };
    return tickers;
}

namespace {

constexpr int kFirstRow = 5;

using Macro = MemoryWorkbook::Macro;

void put_headings(MemorySheet& sheet, int row, int first_column, const std::vector<std::string>& headings) {
    for (std::size_t i = 0; i < headings.size(); ++i) {
        sheet.put(CellRef{row, first_column + static_cast<int>(i)}, headings[i]);
    }
}

double number_or_zero(const CellValue& v) { return v.is_number() ? v.number() : 0.0; }

// Sorts the data rows (the run in column B from row 5) by a key of the row, moving columns
// B to `last_column` together, as the workbook's sort macros do.
template <typename Key>
void sort_data_rows(MemorySheet& sheet, int last_column, Key key, bool descending) {
    // A sheet with nothing in B5 has no data rows to sort.
    if (sheet.get(kFirstRow, 2).is_empty()) return;
    // Only the contiguous run down column B from row 5 is sorted, and cells right of last_column
    // stay where they are.
    const int last = sheet.filled_run_down(CellRef{kFirstRow, 2});
    std::vector<ValueRow> rows;
    for (int r = kFirstRow; r <= last; ++r) {
        ValueRow row;
        // Index k of a ValueRow holds column k + 2, so row[0] is the ticker in B.
        for (int c = 2; c <= last_column; ++c) row.push_back(sheet.get(r, c));
        rows.push_back(std::move(row));
    }
    // The sort is stable, so rows with equal keys keep their order. Descending swaps the operands
    // rather than negating the key.
    std::stable_sort(rows.begin(), rows.end(), [&](const ValueRow& a, const ValueRow& b) {
        return descending ? key(b) < key(a) : key(a) < key(b);
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        for (int c = 2; c <= last_column; ++c) {
            sheet.put(CellRef{kFirstRow + static_cast<int>(i), c}, rows[i][static_cast<std::size_t>(c - 2)]);
        }
    }
}

// A ticker that is not text sorts as "~", which compares above letters and digits, so such rows go
// after the text tickers in ascending order.
std::string ticker_key(const ValueRow& row) { return row[0].is_text() ? row[0].text() : std::string("~"); }

// What the holdings sheet's formulas would show: each row's value and the totals of row 2.
void recalculate_holdings(MemorySheet& sheet) {
    // A2 holds the dollar-yen rate that converts the yen totals.
    const double rate = number_or_zero(sheet.get(2, 1));
    double cost = 0, value = 0, income = 0;
    int held = 0;
    // Stops at the first empty B cell. Reads E as the unit cost, F as the quantity, G as the price
    // and U as the yield.
    for (int r = kFirstRow; !sheet.get(r, 2).is_empty(); ++r) {
        const double quantity = number_or_zero(sheet.get(r, 6));
        const double price = number_or_zero(sheet.get(r, 7));
        const double yield = number_or_zero(sheet.get(r, 21));
        cost += quantity * number_or_zero(sheet.get(r, 5));
        value += quantity * price;
        income += quantity * price * yield;
        // Only rows with a positive quantity count toward R2, so a sold row with quantity 0 is
        // left out.
        if (quantity > 0) ++held;
    }
    // Rounds half away from zero to two places: -3.456 gives -346.1, which truncates to -346, so
    // the result is -3.46.
    auto round2 = [](double x) { return static_cast<double>(static_cast<long long>(x * 100 + (x < 0 ? -0.5 : 0.5))) / 100; };
    sheet.put("I2", round2(cost));
    sheet.put("J2", round2(value));
    sheet.put("K2", round2(value - cost));
    sheet.put("L2", round2(value * rate));
    sheet.put("O2", round2((value - cost) * rate));
    sheet.put("P2", round2(income));
    sheet.put("Q2", round2(income * rate));
    sheet.put("R2", held);
}

// What the profit-and-loss sheet's formulas would show: J cost, K value, U gain, V gain ratio.
void recalculate_profit_loss(MemorySheet& sheet) {
    // Per row, J = F × H is the cost and K = F × G is the value. Example: quantity 10, H 100 and G
    // 120 give a cost of 1000, a value of 1200, U 200 and V 0.2.
    for (int r = kFirstRow; !sheet.get(r, 2).is_empty(); ++r) {
        const double quantity = number_or_zero(sheet.get(r, 6));
        const double cost = quantity * number_or_zero(sheet.get(r, 8));
        const double value = quantity * number_or_zero(sheet.get(r, 7));
        sheet.put(CellRef{r, 10}, cost);
        sheet.put(CellRef{r, 11}, value);
        sheet.put(CellRef{r, 21}, value - cost);
        // A zero cost, as on a sold row, gives a ratio of 0 instead of dividing by zero.
        sheet.put(CellRef{r, 22}, cost > 0 ? (value - cost) / cost : 0.0);
    }
}

void add_macros(MemoryWorkbook& wb) {
    using names::kHoldingsSheet;
    using names::kProfitLossSheet;
    // Filter, calculation and event macros have nothing to do on an in-memory sheet.
    const auto nothing = [](MemoryWorkbook&, const std::optional<DateTime>&) {};
    for (const char* name : {names::kHoldingsFilterOff, names::kHoldingsAutoCalcOff, names::kProfitLossFilterOff,
                             names::kProfitLossAutoCalcOff, names::kBuyEventsStop, names::kBuyEventsResume,
                             names::kSellEventsStop, names::kSellEventsResume}) {
        wb.add_macro(name, nothing);
    }
    wb.add_macro(names::kHoldingsSortBefore, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        sort_data_rows(*w.memory_sheet(kHoldingsSheet), 24, ticker_key, false);
    });
    // Sorts by position value, where r[4] is F (quantity) and r[5] is G (price), and then rebuilds
    // the row 2 totals from the refreshed prices.
    wb.add_macro(names::kHoldingsSortAfter, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        auto sheet = w.memory_sheet(kHoldingsSheet);
        // Largest position first.
        sort_data_rows(*sheet, 24, [](const ValueRow& r) { return number_or_zero(r[4]) * number_or_zero(r[5]); }, true);
        recalculate_holdings(*sheet);
    });
    wb.add_macro(names::kProfitLossSortBefore, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        sort_data_rows(*w.memory_sheet(kProfitLossSheet), 35, ticker_key, false);
    });
    wb.add_macro(names::kProfitLossSortAfter, [](MemoryWorkbook& w, const std::optional<DateTime>&) {
        auto sheet = w.memory_sheet(kProfitLossSheet);
        // Gains are recalculated before sorting, because the sort key r[19] is column U and must
        // reflect the new prices.
        recalculate_profit_loss(*sheet);
        sort_data_rows(*sheet, 35, [](const ValueRow& r) { return number_or_zero(r[19]); }, true);  // by gain
    });
    // Stamps the date the per-stock figures are taken for, as the workbook's own macro does.
    wb.add_macro(names::kStockHistoryMacro, [](MemoryWorkbook& w, const std::optional<DateTime>& date) {
        // The date is written only when the macro is called with an argument.
        if (date) w.memory_sheet(kProfitLossSheet)->put("C2", *date);
    });
}

// What each holding was bought at, as a share of today's price.
double cost_factor(int i) { return 0.68 + 0.05 * (i % 7); }

const SampleTicker& ticker_at(int i) {
    const auto& all = sample_tickers();
    // Wraps around the table: with twelve tickers, i = 13 gives the second ticker again.
    return all[static_cast<std::size_t>(i) % all.size()];
}

}  // namespace

// rows is the number of data rows per sheet, and today anchors every date.
std::shared_ptr<MemoryWorkbook> make_sample_workbook(int rows, const DateTime& today) {
    auto wb = std::make_shared<MemoryWorkbook>();
    for (const char* name : {names::kTradeHistorySheet, names::kHoldingsSheet, names::kProfitLossSheet,
                             names::kBuyWatchSheet, names::kSellWatchSheet, names::kTickerListName,
                             names::kAssetHistorySheet, names::kStockHistorySheet}) {
        wb->add_sheet(name);
    }
    add_macros(*wb);

    const double rate = 150.12;
    auto trades = wb->memory_sheet(names::kTradeHistorySheet);
    put_headings(*trades, 1, 1, {"日付", "ティッカー", "売買", "数量", "単価"});
    for (int i = 0; i < rows; ++i) {
        const SampleTicker& t = ticker_at(i);
        // Dates start 400 days before today and advance 13 days per row: row 8 is 296 days back.
        trades->put(CellRef{2 + i, 1}, add_days(today, -400 + 13 * i));
        trades->put(CellRef{2 + i, 2}, t.symbol);
        trades->put(CellRef{2 + i, 3}, "買");
        // The quantity is 5 + (7i mod 40), e.g. i = 6 gives 7. Holdings and profit and loss use
        // the same formula, so the three sheets agree, apart from the last row of those two
        // sheets, where the quantity is 0.
        trades->put(CellRef{2 + i, 4}, 5 + (i * 7) % 40);
        // The cost factor runs from 0.68 to 0.98 in steps of 0.05 and repeats every seven rows: i
        // = 3 gives 0.83.
        trades->put(CellRef{2 + i, 5}, t.price * cost_factor(i));
    }

    // Holdings: the last row was sold (quantity 0) and is cleared by the refresh.
    auto holdings = wb->memory_sheet(names::kHoldingsSheet);
    holdings->put("A1", "ドル円");
    holdings->put("A2", rate);
    const std::pair<const char*, const char*> totals[] = {{"I1", "取得額"},  {"J1", "評価額"},   {"K1", "損益"},
                                                          {"L1", "評価額(円)"}, {"O1", "損益(円)"}, {"P1", "年間配当"},
                                                          {"Q1", "年間配当(円)"}, {"R1", "銘柄数"}};
    for (const auto& [cell, text] : totals) holdings->put(cell, text);
    put_headings(*holdings, 4, 2, {"ティッカー", "銘柄", "取得日", "取得単価", "数量", "現在値"});
    holdings->put("U4", "配当利回り");
    holdings->put("X4", "メモ");
    for (int i = 0; i < rows; ++i) {
        const SampleTicker& t = ticker_at(i);
        const int r = kFirstRow + i;
        holdings->put(CellRef{r, 2}, t.symbol);
        holdings->put(CellRef{r, 3}, t.name);
        holdings->put(CellRef{r, 4}, add_days(today, -400 + 13 * i));
        holdings->put(CellRef{r, 5}, t.price * cost_factor(i));
        holdings->put(CellRef{r, 6}, i == rows - 1 ? 0 : 5 + (i * 7) % 40);
        // G starts at 97% of the table price, so a refresh visibly changes it.
        holdings->put(CellRef{r, 7}, t.price * 0.97);
        holdings->put(CellRef{r, 21}, t.dividend_yield);
        holdings->put(CellRef{r, 24}, t.fund ? "積立" : "長期");
    }
    // Gives row 2 totals that match the rows as built, before any refresh.
    recalculate_holdings(*holdings);

    // Profit and loss: every column of the table from B4 has a heading, so the table
    // reaches AI; a sold stock keeps its row with quantity 0.
    auto pl = wb->memory_sheet(names::kProfitLossSheet);
    pl->put("A1", "ドル円");
    pl->put("A2", rate);
    pl->put("B2", "基準日");
    // Fills B to AI with placeholder headings. The named headings are written after this loop and
    // overwrite some of them, so the order matters.
    for (int c = 2; c <= 35; ++c) pl->put(CellRef{4, c}, "予備" + column_letters(c));
    put_headings(*pl, 4, 2, {"ティッカー", "銘柄", "取得日", "口座", "数量", "現在値", "取得単価", "通貨", "取得額", "評価額"});
    pl->put("U4", "損益");
    pl->put("V4", "損益率");
    pl->put("AI4", "セクター");
    for (int i = 0; i < rows; ++i) {
        const SampleTicker& t = ticker_at(i);
        const int r = kFirstRow + i;
        pl->put(CellRef{r, 2}, t.symbol);
        pl->put(CellRef{r, 3}, t.name);
        pl->put(CellRef{r, 4}, add_days(today, -400 + 13 * i));
        pl->put(CellRef{r, 5}, i % 3 == 0 ? "NISA" : "特定");
        pl->put(CellRef{r, 6}, i == rows - 1 ? 0 : 5 + (i * 7) % 40);
        pl->put(CellRef{r, 7}, t.price * 0.97);
        pl->put(CellRef{r, 8}, t.price * cost_factor(i));
        pl->put(CellRef{r, 9}, "USD");
    }
    // Fills J, K, U and V so the sheet starts with consistent figures.
    recalculate_profit_loss(*pl);

    // The buy list starts at the fourth ticker and the sell list at the first. With 8 rows, buy
    // covers table entries 3 to 10 and sell covers 0 to 7.
    const std::pair<const char*, int> watches[] = {{names::kBuyWatchSheet, 3}, {names::kSellWatchSheet, 0}};
    for (const auto& [name, offset] : watches) {
        auto watch = wb->memory_sheet(name);
        watch->put("A1", "ドル円");
        watch->put("A2", rate);
        put_headings(*watch, 4, 1, {"ティッカー", "銘柄", "現在値", "前回値", "52週安値", "52週高値"});
        for (int i = 0; i < rows; ++i) {
            const SampleTicker& t = ticker_at(i + offset);
            watch->put(CellRef{kFirstRow + i, 1}, t.symbol);
            watch->put(CellRef{kFirstRow + i, 2}, t.name);
            // C starts at 99% of the table price.
            watch->put(CellRef{kFirstRow + i, 3}, t.price * 0.99);
        }
    }

    auto list = wb->memory_sheet(names::kTickerListName);
    put_headings(*list, 1, 1, {"ティッカー", "銘柄", "セクター"});
    for (std::size_t i = 0; i < sample_tickers().size(); ++i) {
        const SampleTicker& t = sample_tickers()[i];
        // put_headings writes an ordinary data row here. Funds get "ETF" in place of their empty
        // sector.
        put_headings(*list, 2 + static_cast<int>(i), 1, {t.symbol, t.name, t.fund ? "ETF" : t.sector});
    }

    // Two days already recorded, the latest in C6.
    auto assets = wb->memory_sheet(names::kAssetHistorySheet);
    assets->put("B2", "資産推移");
    assets->put("B6", "最新記録日");
    put_headings(*assets, 15, 3, {"日付", "取得額", "評価額", "損益", "評価額(円)", "ドル円", "損益(円)", "年間配当",
                                  "年間配当(円)", "銘柄数", "年", "月", "月番号"});
    // Writes rows 16 and 17 for six and two days before today. C6 is rewritten on each pass, so it
    // ends with the later day.
    for (int k = 0; k < 2; ++k) {
        const DateTime day = add_days(today, k == 0 ? -6 : -2);
        const int r = 16 + k;
        assets->put(CellRef{r, 3}, day);
        const double values[] = {17000.0 + k * 10, 21500.0 + k * 40, 4500.0 + k * 30, 3.2e6 + k * 6000,
                                 149.8 + k * 0.2, 6.7e5 + k * 4000, 230.0, 34000.0 + k * 40, rows - 1.0};
        // Nine figures go into D to L, the last being rows - 1 held tickers, since one row was
        // sold. M gets the year, N the month and O year × 12 + month.
        for (int c = 0; c < 9; ++c) assets->put(CellRef{r, 4 + c}, values[c]);
        assets->put(CellRef{r, 13}, day.year);
        assets->put(CellRef{r, 14}, day.month);
        assets->put(CellRef{r, 15}, day.year * 12 + day.month);
        assets->put("C6", day);
    }

    auto stocks = wb->memory_sheet(names::kStockHistorySheet);
    put_headings(*stocks, 1, 1, {"日付", "コード", "数量", "現在値", "取得額", "評価額", "ドル円", "損益", "損益率",
                                 "年", "月番号", "月キー", "年キー"});
    const DateTime day = add_days(today, -2);
    const int serial = day.year * 12 + day.month;
    // Writes at most two rows, both dated two days before today.
    for (int i = 0; i < std::min(rows, 2); ++i) {
        const SampleTicker& t = ticker_at(i);
        const double quantity = 5 + (i * 7) % 40;
        // The value is taken at 96% of the table price against the same cost factor as holdings,
        // so the gain depends only on that factor.
        const double cost = quantity * t.price * cost_factor(i), value = quantity * t.price * 0.96;
        const ValueRow row{day,  t.symbol, quantity, t.price * 0.96, cost, value, 149.8, value - cost,
                           (value - cost) / cost, day.year, serial, t.symbol + std::to_string(serial),
                           t.symbol + std::to_string(day.year)};
        // Each ValueRow fills columns A to M of its row, starting at row 2.
        for (std::size_t c = 0; c < row.size(); ++c) stocks->put(CellRef{2 + i, 1 + static_cast<int>(c)}, row[c]);
    }
    return wb;
}

}  // namespace tarnivex::sample
