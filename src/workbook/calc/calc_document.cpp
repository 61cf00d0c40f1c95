/*
 * Holds what every sheet of one Calc document shares: its number formats, a cache saying which
 * format keys are dates, the two ISO formats used when writing dates, and the gap between the
 * document's null date and 1899-12-30. The constructor reads the formats and the null date once.
 * is_date_format and date_format then answer from their caches after the first UNO call for each
 * key or kind. Sheets convert serials in both directions with the offset computed here.
 */
#include "workbook/calc/calc_document.hpp"

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/lang/Locale.hpp>
#include <com/sun/star/util/Date.hpp>
#include <com/sun/star/util/NumberFormat.hpp>
#include <com/sun/star/util/XNumberFormatsSupplier.hpp>

#include "workbook/calc/uno_support.hpp"
#include "workbook/date_time.hpp"

namespace tarnivex::calc {

using css::uno::Reference;
using css::uno::UNO_QUERY_THROW;

CalcDocument::CalcDocument(Reference<css::sheet::XSpreadsheetDocument> document) : document_(std::move(document)) {
    guarded("reading the workbook's number formats", [&] {
        Reference<css::util::XNumberFormatsSupplier> supplier(document_, UNO_QUERY_THROW);
        formats_ = supplier->getNumberFormats();
        Reference<css::beans::XPropertySet> settings(document_, UNO_QUERY_THROW);
        css::util::Date null_date;
        settings->getPropertyValue("NullDate") >>= null_date;
        // Example: a document whose null date is 1900-01-01 gives an offset of 2, so a core serial
        // of 2 is stored as 0 in that document and read back as 2.
        null_date_offset_ = static_cast<double>(days_from_civil(null_date.Year, null_date.Month, null_date.Day) -
                                                days_from_civil(1899, 12, 30));
    });
}

Reference<css::frame::XModel> CalcDocument::model() const {
    return guarded("reading the workbook's view", [&] {
        return Reference<css::frame::XModel>(document_, UNO_QUERY_THROW);
    });
}

bool CalcDocument::is_date_format(sal_Int32 key) {
    auto it = date_keys_.find(key);
    if (it != date_keys_.end()) return it->second;
    // Each key's answer is cached, so a key costs one UNO call however many blocks use it. A read
    // that throws leaves nothing cached.
    const bool is_date = guarded("reading a number format", [&] {
        Reference<css::beans::XPropertySet> format = formats_->getByKey(key);
        sal_Int16 type = 0;
        format->getPropertyValue("Type") >>= type;
        // DATETIME carries the DATE bit too.
        return (type & css::util::NumberFormat::DATE) != 0;
    });
    date_keys_.emplace(key, is_date);
    return is_date;
}

sal_Int32 CalcDocument::date_format(bool with_time) {
    std::optional<sal_Int32>& cached = with_time ? date_time_key_ : date_key_;
    if (cached) return *cached;
    cached = guarded("making a date format", [&] {
        const rtl::OUString code = with_time ? rtl::OUString("YYYY-MM-DD HH:MM:SS") : rtl::OUString("YYYY-MM-DD");
        const css::lang::Locale locale("en", "US", "");
        sal_Int32 key = formats_->queryKey(code, locale, false);
        if (key == -1) key = formats_->addNew(code, locale);
        return key;
    });
    return *cached;
}

}  // namespace tarnivex::calc
