// The workbook's sheets as Excel's object model has them: Sheets holds every sheet in the
// order of the tabs, chart sheets too; Worksheets holds the worksheets alone, so
// Worksheets(1) skips a chart sheet in front.
#include "dispatch_object.hpp"

namespace tarnivex::excel_double {

namespace {

// The places in the tabs of the collection's sheets.
std::vector<std::size_t> in_collection(const WorkbookModel& wb, bool charts_too) {
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
        if (charts_too || !wb.sheets[i].chart) places.push_back(i);
    }
    return places;
}

class SheetsObject : public DispatchObject {
public:
    SheetsObject(std::shared_ptr<ExcelModel> m, std::shared_ptr<WorkbookModel> wb, bool charts_too)
        : DispatchObject(std::move(m), {L"Item", L"Count"}), wb_(std::move(wb)), charts_too_(charts_too) {}

protected:
    void handle(const std::wstring& member, bool put, const std::vector<const VARIANT*>& args, const VARIANT*,
                VARIANT& out) override {
        if (put) no_member(member);
        if (_wcsicmp(member.c_str(), L"Count") == 0)
            return integer(out, static_cast<int>(in_collection(*wb_, charts_too_).size()));
        if (!member.empty() && _wcsicmp(member.c_str(), L"Item") != 0) no_member(member);
        if (args.size() != 1) throw Fault{DISP_E_BADPARAMCOUNT, L"引数の数が一致していません。"};
        give(out, sheet_item(model_, wb_, charts_too_, *args[0]));
    }

private:
    std::shared_ptr<WorkbookModel> wb_;
    bool charts_too_;
};

}  // namespace

DispatchObject* new_sheets(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, bool charts_too) {
    return new SheetsObject(std::move(model), std::move(wb), charts_too);
}

DispatchObject* sheet_item(std::shared_ptr<ExcelModel> model, std::shared_ptr<WorkbookModel> wb, bool charts_too,
                           const VARIANT& which) {
    int index = -1;
    if (which.vt == VT_BSTR) {
        const int found = wb->sheet_index(text_of(which));
        if (found >= 0 && (charts_too || !wb->sheets[static_cast<std::size_t>(found)].chart)) index = found;
    } else {
        const std::vector<std::size_t> places = in_collection(*wb, charts_too);
        const int n = int_of(which);
        if (n >= 1 && static_cast<std::size_t>(n) <= places.size()) index = static_cast<int>(places[n - 1]);
    }
    if (index < 0) throw Fault{DISP_E_BADINDEX, L"インデックスが有効範囲にありません。"};
    return new_sheet(std::move(model), std::move(wb), static_cast<std::size_t>(index));
}

}  // namespace tarnivex::excel_double
