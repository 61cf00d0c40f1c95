#pragma once
// The workbook layer's own words to the user, in the descriptions its hosts raise.
#include <string>

namespace tarnivex::workbook_messages {

// The workbook whose button started the program is not the one active in its Excel: the
// run would refresh another workbook than the one the user clicked in.
inline std::string not_the_clicked_workbook(const std::string& clicked, const std::string& active) {
    return "ボタンを押したブック「" + clicked + "」ではなく「" + active +
           "」がアクティブになっているため、更新しませんでした。「" + clicked +
           "」をアクティブにしてから、もう一度ボタンを押してください。(TARNIVEX_WORKBOOK: " + clicked +
           ", ActiveWorkbook.FullName: " + active + ")";
}

}  // namespace tarnivex::workbook_messages
