#include "updaters/sheet_hoyuukabu16.hpp"

#include <optional>

#include "updaters/keep_settings.hpp"
#include "updaters/quote_steps.hpp"
#include "workbook/names.hpp"

namespace tarnivex {

namespace {

const CellRef kRate{2, 1};         // A2
const CellRef kFirstTicker{5, 2};  // B5
constexpr int kFirstRow = 5;
constexpr int kLastColumn = 24;    // X: the block runs B to X

// Cells of a data row, counted from B.
constexpr std::size_t kTicker = 0;    // B
constexpr std::size_t kD = 2;
constexpr std::size_t kE = 3;
constexpr std::size_t kQuantity = 4;  // F
constexpr std::size_t kG = 5;
constexpr std::size_t kU = 19;
constexpr std::size_t kX = 22;

// The columns written back, in the order they are written.
constexpr int kOutputColumns[] = {2, 4, 5, 7, 21, 24};  // B, D, E, G, U, X
constexpr std::size_t kPriceOutput = 3;                  // G among them
constexpr std::size_t kYieldOutput = 4;                  // U

// Zero, the empty cell or the empty text: the holding is gone and its row is cleared.
bool holds_nothing(const CellValue& quantity) {
    return quantity.is_blank() || (quantity.is_number() && quantity.number() == 0);
}

}  // namespace

void sheet_hoyuukabu16::run(Price price) {
    const std::shared_ptr<Workbook> workbook = s_.host.active_workbook();
    // The sheet the caller made active: worked on to the end, whatever the macros activate.
    const std::shared_ptr<Sheet> sheet = workbook->active_sheet();

    keeping_settings(*workbook, [&] {
        workbook->run_macro(names::kHoldingsFilterOff, std::nullopt);
        RefreshVerdict verdict{sheet->name(), std::nullopt, price.has_value(), {}};
        if (!sheet->read_cell(kFirstTicker).is_empty()) {
            workbook->run_macro(names::kHoldingsAutoCalcOff, std::nullopt);
            if (price) sheet->write_cell(kRate, *price);
            workbook->run_macro(names::kHoldingsSortBefore, std::nullopt);

            const int last = sheet->filled_run_down(kFirstTicker);
            const ValueBlock rows = sheet->read_block(RangeRef::of(kFirstTicker, CellRef{last, kLastColumn}));

            // Handles first, in row order, so the market can fetch every held ticker at once;
            // a ticker that cannot be a symbol ends the refresh here, before any write-back.
            std::vector<std::optional<Symbol>> handles(rows.size());
            std::vector<Symbol> announced;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (holds_nothing(rows[i][kQuantity])) continue;
                handles[i] = handle_at(s_.market, rows[i][kTicker], *sheet, CellRef{kFirstRow + static_cast<int>(i), kFirstTicker.column});
                announced.push_back(*handles[i]);
            }
            if (s_.clock) verdict.clock = s_.clock->local_now();
            s_.market.announce(announced, QuoteFields::market);

            // One record per row feeds both G and U; each value is taken from it on its own, a
            // missing key blanking that cell only.
            std::vector<std::optional<QuoteRecord>> records(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!handles[i]) continue;
                QuoteAttempt attempt = attempt_quote(s_.market, *handles[i], QuoteFields::market);
                verdict.rows.push_back(
                    row_verdict(*handles[i], true, attempt, {quote_keys::kPrice, quote_keys::kDividendYield}));
                records[i] = std::move(attempt.record);
            }
            apply_not_found_outage(verdict);

            ValueBlock outputs;  // B, D, E, G, U, X of each row
            outputs.reserve(rows.size());
            std::size_t asked = 0;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const ValueRow& row = rows[i];
                if (!handles[i]) {
                    outputs.push_back(ValueRow(6, CellValue::blank()));
                    continue;
                }
                // A row whose quote failed for the service or the network keeps the price and
                // the yield it showed: the last real price is not lost to a passing failure.
                if (RowVerdict& v = verdict.rows[asked++]; v.result == RowResult::kept) {
                    v.shown_blank = row[kG].is_blank();  // nothing to call kept: the box says so
                    outputs.push_back(ValueRow{row[kTicker], row[kD], row[kE], row[kG], row[kU], row[kX]});
                    continue;
                }
                const CellValue price_now = records[i] ? value_or_blank(*records[i], quote_keys::kPrice) : CellValue::blank();
                const CellValue yield = records[i] ? value_or_blank(*records[i], quote_keys::kDividendYield) : CellValue::blank();
                outputs.push_back(ValueRow{row[kTicker], row[kD], row[kE], price_now, yield, row[kX]});
            }

            // Not one quote: the sheet is left exactly as it shows; the macros run as in any
            // refresh.
            if (!verdict.kept_whole()) {
                for (std::size_t c = 0; c < std::size(kOutputColumns); ++c) {
                    // B, D, E and X carry what the row held: written back as they read, a text
                    // stays a text.
                    const Texts texts = c == kPriceOutput || c == kYieldOutput ? Texts::typed : Texts::kept;
                    sheet->write_column(kOutputColumns[c], kFirstRow, column_of(outputs, c), texts);
                }
            }
            workbook->run_macro(names::kHoldingsSortAfter, std::nullopt);
        } else if (s_.clock) {
            verdict.clock = s_.clock->local_now();
        }
        // The gate decides from the verdict alone whether the day's asset row is recorded.
        const Recording recording = s_.gate.run(verdict);
        if (s_.report) s_.report->note(std::move(verdict), recording);
    });
}

}  // namespace tarnivex
