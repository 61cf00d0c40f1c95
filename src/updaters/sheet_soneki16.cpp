#include "updaters/sheet_soneki16.hpp"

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
constexpr int kLastColumn = 35;    // AI: the block runs B to AI
constexpr int kPriceColumn = 7;    // G
constexpr int kSectorColumn = 35;  // AI

constexpr std::size_t kTicker = 0;    // B
constexpr std::size_t kQuantity = 4;  // F

// Unlike the holdings sheet, an empty quantity cell is still priced here: only a zero or
// a quantity cleared to the empty text leaves the row blank.
bool is_priced(const ValueRow& row) {
    if (row[kTicker].is_blank()) return false;
    const CellValue& quantity = row[kQuantity];
    if (quantity.is_number() && quantity.number() == 0) return false;
    if (quantity.is_text() && quantity.text().empty()) return false;
    return true;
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
        bool priced_none = false;  // rows to price, and not one price obtained for them
        QuoteTally tally;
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
            s_.market.announce(announced, QuoteFields::with_sector);

            // One value per data row in each list, so both stay aligned with the rows.
            std::vector<CellValue> prices, sectors;
            for (const std::optional<Symbol>& handle : handles) {
                if (!handle) {
                    prices.push_back(CellValue::blank());
                    sectors.push_back(CellValue::blank());
                    continue;
                }
                const QuoteAttempt attempt = attempt_quote(s_.market, *handle, QuoteFields::with_sector);
                tally.add(*handle, attempt);
                prices.push_back(attempt.record ? value_or_blank(*attempt.record, quote_keys::kPrice) : CellValue::blank());
                sectors.push_back(guarded_cell(s_.market, *handle, QuoteFields::with_sector, sector_of));
            }

            // Not one quote because of the service or the network: G and AI keep what they show.
            if (!tally.outage()) {
                sheet->write_column(kPriceColumn, kFirstRow, prices);
                sheet->write_column(kSectorColumn, kFirstRow, sectors);
            }
            workbook->run_macro(names::kProfitLossSortAfter, std::nullopt);
            priced_none = !announced.empty() &&
                          std::none_of(prices.begin(), prices.end(), [](const CellValue& p) { return !p.is_blank(); });
        }
        if (s_.report) s_.report->note(sheet->name(), tally);
        // A refresh that priced none of its rows, or missed some for a reason of the service or
        // the network, has no complete figures of the day to record.
        if (!priced_none && !tally.service_failed()) s_.gate.run(sheet->name());
    });
}

}  // namespace tarnivex
