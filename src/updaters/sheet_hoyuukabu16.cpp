#include "updaters/sheet_hoyuukabu16.hpp"

#include <algorithm>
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
        bool priced_none = false;  // held rows, and not one price obtained for them
        QuoteTally tally;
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
            s_.market.announce(announced, QuoteFields::market);

            ValueBlock outputs;  // B, D, E, G, U, X of each row
            outputs.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const ValueRow& row = rows[i];
                if (!handles[i]) {
                    outputs.push_back(ValueRow(6, CellValue::blank()));
                    continue;
                }
                // G and U each in a guarded step of its own; the price's tells why a row has none.
                const QuoteAttempt attempt = attempt_quote(s_.market, *handles[i], QuoteFields::market);
                tally.add(*handles[i], attempt);
                const CellValue price_now = attempt.record ? value_or_blank(*attempt.record, quote_keys::kPrice) : CellValue::blank();
                const CellValue yield = guarded_cell(s_.market, *handles[i], QuoteFields::market, [](const QuoteRecord& r) {
                    return value_or_blank(r, quote_keys::kDividendYield);
                });
                outputs.push_back(ValueRow{row[kTicker], row[kD], row[kE], price_now, yield, row[kX]});
            }

            // Not one quote because of the service or the network: the sheet keeps the prices it
            // shows rather than a portfolio worth nothing; the macros run as in any refresh.
            if (!tally.outage()) {
                for (std::size_t c = 0; c < std::size(kOutputColumns); ++c) {
                    // B, D, E and X carry what the row held: written back as they read, a text
                    // stays a text.
                    const Texts texts = c == kPriceOutput || c == kYieldOutput ? Texts::typed : Texts::kept;
                    sheet->write_column(kOutputColumns[c], kFirstRow, column_of(outputs, c), texts);
                }
            }
            workbook->run_macro(names::kHoldingsSortAfter, std::nullopt);
            priced_none = !announced.empty() && std::none_of(outputs.begin(), outputs.end(), [](const ValueRow& out) {
                return !out[kPriceOutput].is_blank();
            });
        }
        if (s_.report) s_.report->note(sheet->name(), tally);
        // Row 2 sums the rows' prices: a refresh that priced none of its held rows, or that missed
        // some for a reason of the service or the network, would record a day of wrong figures
        // over the complete one already recorded.
        if (!priced_none && !tally.service_failed()) s_.gate.run(sheet->name());
    });
}

}  // namespace tarnivex
