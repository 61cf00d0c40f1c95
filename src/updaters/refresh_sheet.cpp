#include "updaters/refresh_sheet.hpp"

#include <optional>

#include "updaters/keep_settings.hpp"
#include "updaters/quote_steps.hpp"

namespace tarnivex {

namespace {

const CellRef kRate{2, 1};  // A2
constexpr int kFirstRow = 5;

const char* key_of(Field field) {
    switch (field) {
        case Field::price: return quote_keys::kPrice;
        case Field::yield: return quote_keys::kDividendYield;
        case Field::sector: return quote_keys::kSector;
        case Field::low: return quote_keys::kLow;
        case Field::high: return quote_keys::kHigh;
    }
    return quote_keys::kPrice;
}

// A field's value as the service gave it, the blank when the service answered it absent, or
// nothing when it was not learned this run: then the cell keeps what it showed.
std::optional<CellValue> value_of(const QuoteRecord& record, const std::string& key) {
    if (const QuoteValue* value = record.find(key)) return to_cell(*value);
    if (record.unlearned(key)) return std::nullopt;
    return CellValue::blank();
}

// "ETF" for a fund whatever its sector; otherwise the sector.
std::optional<CellValue> field_of(const QuoteRecord& record, Field field) {
    if (field != Field::sector) return value_of(record, key_of(field));
    const QuoteValue* type = record.find(quote_keys::kQuoteType);
    if (!type) return record.unlearned(quote_keys::kQuoteType) ? std::nullopt : std::optional(CellValue::blank());
    if (const auto* text = std::get_if<std::string>(type); text && *text == "ETF") return CellValue("ETF");
    return value_of(record, quote_keys::kSector);
}

// The keys the sheet writes, for the verdict's `missing`: the sector is written from the kind.
std::vector<const char*> written_keys(const SheetTable& table) {
    std::vector<const char*> keys;
    for (const Output& out : table.outputs) {
        if (out.fresh.from != Source::From::record) continue;
        keys.push_back(out.fresh.field == Field::sector ? quote_keys::kQuoteType : key_of(out.fresh.field));
    }
    return keys;
}

CellValue cell_of(const Source& source, const ValueRow& row, const ValueRow* shown) {
    if (source.from == Source::From::row) return row[source.index];
    if (source.from == Source::From::shown && shown) return (*shown)[source.index];
    return CellValue::blank();
}

}  // namespace

void refresh_sheet(const SheetTable& table, RefreshServices s, Price price) {
    const std::shared_ptr<Workbook> workbook = s.host.active_workbook();
    // The sheet the caller made active: worked on to the end, whatever the macros activate.
    const std::shared_ptr<Sheet> sheet = workbook->active_sheet();
    if (!table.filter_off && sheet->read_cell(table.first_ticker).is_empty()) return;

    keeping_settings(*workbook, [&] {
        RefreshVerdict verdict;
        verdict.rate_came = price.has_value();
        bool filled = true;  // a sheet without the filter macro has just been found filled
        if (table.filter_off) {
            workbook->run_macro(table.filter_off, std::nullopt);
            verdict.sheet = sheet->name();
            filled = !sheet->read_cell(table.first_ticker).is_empty();
        }
        if (filled) {
            workbook->run_macro(table.start, std::nullopt);
            if (price) {
                sheet->write_cell(kRate, *price);
                verdict.rate_written = true;
            }
            if (table.sort_before) workbook->run_macro(table.sort_before, std::nullopt);

            const int last = sheet->filled_run_down(table.first_ticker);
            const ValueBlock rows = sheet->read_block(RangeRef::of(table.first_ticker, CellRef{last, table.last_column}));

            // Handles first, in row order, so the market can fetch every ticker at once; a ticker
            // that cannot be a symbol ends the refresh here, before any write-back.
            std::vector<std::optional<Symbol>> handles(rows.size());
            std::vector<Symbol> announced;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!table.asked(rows[i])) continue;
                const CellRef cell{kFirstRow + static_cast<int>(i), table.first_ticker.column};
                handles[i] = handle_at(s.market, rows[i][0], *sheet, cell);
                announced.push_back(*handles[i]);
            }
            // The run's reading before its first request (the launcher's, when it took one).
            verdict.clock = s.run.begin();
            verdict.zone_differs = s.run.zone_differs();
            s.market.announce(announced, table.fields);

            // C to F of every listed row as shown before this refresh, in one read: nothing is
            // written between it and the write-back, so each row's C is still what it read.
            ValueBlock shown;
            if (table.shown_first > 0) {
                shown = sheet->read_block(RangeRef::of(CellRef{kFirstRow, table.shown_first}, CellRef{last, table.shown_last}));
            }

            // One record per row feeds every cell of the row.
            const std::vector<const char*> keys = written_keys(table);
            std::vector<std::optional<QuoteRecord>> records(rows.size());
            std::vector<std::size_t> verdict_of(rows.size(), 0);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                if (!handles[i]) continue;
                QuoteAttempt attempt = attempt_quote(s.market, *handles[i], table.fields);
                const bool held = table.holds_stocks && is_held(rows[i][table.quantity]);
                verdict_of[i] = verdict.rows.size();
                verdict.rows.push_back(row_verdict(*handles[i], held, attempt, keys));
                records[i] = std::move(attempt.record);
            }
            verdict.clock_after = s.run.reading();
            // The rows' handles are those announced, in the same order.
            s.run.judge(verdict.rows, announced, s.market);

            ValueBlock outputs;
            outputs.reserve(rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const ValueRow* shown_row = shown.empty() ? nullptr : &shown[i];
                if (!handles[i]) {
                    outputs.push_back(ValueRow(table.outputs.size(), CellValue::blank()));
                    continue;
                }
                RowVerdict& row = verdict.rows[verdict_of[i]];
                // A row whose quote failed for the service or the network, or whose answer the
                // run cannot believe, keeps what it showed: the last real price is not lost to a
                // passing failure, and a watch row's blank C is not moved into D.
                const bool kept = row.result == RowResult::kept;
                ValueRow out;
                for (const Output& o : table.outputs) {
                    if (kept) {
                        out.push_back(cell_of(o.kept, rows[i], shown_row));
                        // A kept row whose price cell showed nothing kept no price: the box says so.
                        if (o.fresh.from == Source::From::record && o.fresh.field == Field::price) {
                            row.shown_blank = out.back().is_blank();
                        }
                    } else if (o.fresh.from != Source::From::record) {
                        out.push_back(cell_of(o.fresh, rows[i], shown_row));
                    } else if (!records[i]) {
                        out.push_back(CellValue::blank());
                    } else if (std::optional<CellValue> value = field_of(*records[i], o.fresh.field)) {
                        out.push_back(*value);
                    } else {
                        // A field not learned this run keeps its cell; the verdict names it.
                        out.push_back(cell_of(o.kept, rows[i], shown_row));
                        row.kept_fields.emplace_back(key_of(o.fresh.field));
                    }
                }
                outputs.push_back(std::move(out));
            }

            // Not one quote: the sheet is left exactly as it shows; the macros run as in any
            // refresh.
            if (!verdict.kept_whole()) {
                if (table.one_block) {
                    sheet->write_block(CellRef{kFirstRow, table.columns.front()}, outputs, table.texts.front());
                } else {
                    for (std::size_t c = 0; c < table.columns.size(); ++c) {
                        sheet->write_column(table.columns[c], kFirstRow, column_of(outputs, c), table.texts[c]);
                    }
                }
            }
            if (!s.gate && s.report) {
                verdict.sheet = sheet->name();
                s.report->note(verdict);
            }
            workbook->run_macro(table.finish, std::nullopt);
        } else {
            // No row to price: the run's reading still stands for the gate.
            verdict.clock = s.run.begin();
            verdict.clock_after = s.run.reading();
            verdict.zone_differs = s.run.zone_differs();
        }
        if (!s.gate) return;
        // The gate decides from the verdict alone whether the day is recorded.
        const Recording recording = s.gate->run(verdict);
        if (s.report) s.report->note(std::move(verdict), recording);
    });
}

}  // namespace tarnivex
