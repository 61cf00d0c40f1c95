#include "updaters/sheet_soneki16.hpp"

#include <optional>

#include "updaters/keep_settings.hpp"
#include "updaters/quote_steps.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

const CellRef kRate{2, 1};         // A2
const CellRef kFirstTicker{5, 2};  // B5
constexpr int kFirstRow = 5;
constexpr int kLastColumn = 35;    // AI: the block runs B to AI
constexpr int kPriceColumn = 7;    // G
constexpr int kSectorColumn = 35;  // AI

constexpr std::size_t kTicker = 0;    // B
constexpr std::size_t kQuantity = 4;  // F
constexpr std::size_t kG = 5;
constexpr std::size_t kAI = 33;

// Unlike the holdings sheet, an empty quantity cell is still priced here: only a zero or
// a quantity cleared to the empty text leaves the row blank.
bool is_priced(const ValueRow& row) {
    if (row[kTicker].is_blank()) return false;
    const CellValue& quantity = row[kQuantity];
    if (quantity.is_number() && quantity.number() == 0) return false;
    if (quantity.is_text() && quantity.text().empty()) return false;
    return true;
}

// A quantity neither empty nor zero: the row the per-stock history records.
bool is_held(const ValueRow& row) {
    const CellValue& quantity = row[kQuantity];
    return !quantity.is_blank() && !(quantity.is_number() && quantity.number() == 0);
}

CellValue sector_of(const QuoteRecord& record) {
    const QuoteValue* type = record.find(quote_keys::kQuoteType);
    if (!type) return CellValue::blank();
    if (const auto* text = std::get_if<std::string>(type); text && *text == "ETF") return CellValue("ETF");
    return value_or_blank(record, quote_keys::kSector);
}

}  // namespace

void sheet_soneki16::run(Price price) {
    const std::shared_ptr<Workbook> workbook = s_.host.active_workbook();
    // The sheet the caller made active: worked on to the end, whatever the macros activate.
    const std::shared_ptr<Sheet> sheet = workbook->active_sheet();

    keeping_settings(*workbook, [&] {
        workbook->run_macro(names::kProfitLossFilterOff, std::nullopt);
        RefreshVerdict verdict{sheet->name(), std::nullopt, price.has_value(), {}};
        if (!sheet->read_cell(kFirstTicker).is_empty()) {
            workbook->run_macro(names::kProfitLossAutoCalcOff, std::nullopt);
            if (price) sheet->write_cell(kRate, *price);
            workbook->run_macro(names::kProfitLossSortBefore, std::nullopt);

            const int last = sheet->filled_run_down(kFirstTicker);
            const ValueBlock rows = sheet->read_block(RangeRef::of(kFirstTicker, CellRef{last, kLastColumn}));

            // Handles first, in row order, so the market can fetch every listed ticker at once;
            // a ticker that cannot be a symbol ends the refresh here, before any write-back.
            std::vector<std::optional<Symbol>> handles(rows.size());
            std::vector<Symbol> announced;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!is_priced(rows[i])) continue;
                handles[i] = handle_at(s_.market, rows[i][kTicker], *sheet, CellRef{kFirstRow + static_cast<int>(i), kFirstTicker.column});
                announced.push_back(*handles[i]);
            }
            if (s_.clock) verdict.clock = s_.clock->local_now();
            s_.market.announce(announced, QuoteFields::with_sector);

            // One record per row feeds both G and AI.
            std::vector<std::optional<QuoteRecord>> records(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!handles[i]) continue;
                QuoteAttempt attempt = attempt_quote(s_.market, *handles[i], QuoteFields::with_sector);
                // Only a row with a quantity is recorded on the per-stock history.
                verdict.rows.push_back(row_verdict(*handles[i], is_held(rows[i]), attempt,
                                                   {quote_keys::kPrice, quote_keys::kQuoteType}));
                records[i] = std::move(attempt.record);
            }
            apply_not_found_outage(verdict);

            // One value per data row in each list, so both stay aligned with the rows.
            std::vector<CellValue> prices, sectors;
            std::size_t asked = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!handles[i]) {
                    prices.push_back(CellValue::blank());
                    sectors.push_back(CellValue::blank());
                    continue;
                }
                // A row whose quote failed for the service or the network keeps what it showed.
                if (RowVerdict& v = verdict.rows[asked++]; v.result == RowResult::kept) {
                    v.shown_blank = rows[i][kG].is_blank();  // nothing to call kept: the box says so
                    prices.push_back(rows[i][kG]);
                    sectors.push_back(rows[i][kAI]);
                    continue;
                }
                prices.push_back(records[i] ? value_or_blank(*records[i], quote_keys::kPrice) : CellValue::blank());
                sectors.push_back(records[i] ? sector_of(*records[i]) : CellValue::blank());
            }

            // Not one quote: G and AI are left exactly as they show.
            if (!verdict.kept_whole()) {
                sheet->write_column(kPriceColumn, kFirstRow, prices);
                sheet->write_column(kSectorColumn, kFirstRow, sectors);
            }
            workbook->run_macro(names::kProfitLossSortAfter, std::nullopt);
        } else if (s_.clock) {
            verdict.clock = s_.clock->local_now();
        }
        // The gate decides from the verdict alone whether the per-stock rows are recorded.
        const Recording recording = s_.gate.run(verdict);
        if (s_.report) s_.report->note(std::move(verdict), recording);
    });
}

}  // namespace tarnivex
