#include "updaters/watch_sheet.hpp"

#include <optional>

#include "updaters/keep_settings.hpp"
#include "updaters/quote_steps.hpp"

namespace tarnivex {

namespace {

const CellRef kRate{2, 1};         // A2
const CellRef kFirstTicker{5, 1};  // A5
const CellRef kFirstOutput{5, 3};  // C5
constexpr int kLastOutputColumn = 6;  // F: the block runs C to F

struct Range52 {
    CellValue price, low, high;
};

// One guarded step for all three: a failure to obtain the record blanks them all.
Range52 range_of(const QuoteAttempt& attempt) {
    if (!attempt.record) return Range52{CellValue::blank(), CellValue::blank(), CellValue::blank()};
    const QuoteRecord& record = *attempt.record;
    return Range52{value_or_blank(record, quote_keys::kPrice), value_or_blank(record, quote_keys::kLow),
                   value_or_blank(record, quote_keys::kHigh)};
}

}  // namespace

void refresh_watch_sheet(UpdaterServices& services, const WatchMacros& macros, Price price) {
    const std::shared_ptr<Workbook> workbook = services.host.active_workbook();
    // The sheet the caller made active: worked on to the end, whatever the macros activate.
    const std::shared_ptr<Sheet> sheet = workbook->active_sheet();
    if (sheet->read_cell(kFirstTicker).is_empty()) return;

    keeping_settings(*workbook, [&] {
        workbook->run_macro(macros.stop_events, std::nullopt);
        if (price) sheet->write_cell(kRate, *price);

        const int last = sheet->filled_run_down(kFirstTicker);
        const ValueBlock tickers = sheet->read_block(RangeRef::of(kFirstTicker, CellRef{last, kFirstTicker.column}));

        // Handles first, in row order, so the market can fetch every ticker at once; a ticker
        // that cannot be a symbol ends the refresh here, before C to F are touched.
        std::vector<Symbol> handles;
        handles.reserve(tickers.size());
        for (std::size_t i = 0; i < tickers.size(); ++i) {
            const CellRef cell{kFirstTicker.row + static_cast<int>(i), kFirstTicker.column};
            handles.push_back(handle_at(services.market, tickers[i][0], *sheet, cell));
        }
        services.market.announce(handles, QuoteFields::market);

        // C to F of every listed row as shown before this refresh, in one read: nothing is
        // written between it and the block write, so each row's C is still what it read.
        const ValueBlock shown_before = sheet->read_block(RangeRef::of(kFirstOutput, CellRef{last, kLastOutputColumn}));

        RefreshVerdict verdict{"", std::nullopt, price.has_value(), {}};
        std::vector<QuoteAttempt> attempts;
        attempts.reserve(handles.size());
        for (const Symbol& handle : handles) {
            attempts.push_back(attempt_quote(services.market, handle, QuoteFields::market));
            verdict.rows.push_back(row_verdict(handle, false, attempts.back(),
                                               {quote_keys::kPrice, quote_keys::kLow, quote_keys::kHigh}));
        }
        apply_not_found_outage(verdict);

        ValueBlock outputs;
        outputs.reserve(handles.size());
        for (std::size_t i = 0; i < handles.size(); ++i) {
            // A row whose quote failed for the service or the network keeps C to F as shown: a
            // write would move its blank C into D and lose the last price for good.
            if (verdict.rows[i].result == RowResult::kept) {
                verdict.rows[i].shown_blank = shown_before[i][0].is_blank();  // nothing to call kept
                outputs.push_back(shown_before[i]);
                continue;
            }
            const Range52 quote = range_of(attempts[i]);
            outputs.push_back(ValueRow{quote.price, shown_before[i][0], quote.low, quote.high});
        }
        // D carries the price C showed, and a kept row what it showed: written back as read.
        if (!verdict.kept_whole()) sheet->write_block(kFirstOutput, outputs, Texts::kept);
        if (services.report) {
            verdict.sheet = sheet->name();
            services.report->note(std::move(verdict));
        }
        workbook->run_macro(macros.resume_events, std::nullopt);
    });
}

}  // namespace tarnivex
