#pragma once
// The Linux program's own words to the user, in the descriptions it raises itself.
#include <string>

namespace tarnivex::linux_messages {

// The run's lock could not be made: no run is started, nothing of the workbook touched.
inline std::string lock_failed(const std::string& detail) {
    return "ほかの Tarnivex が動いていないかを確かめられなかったため、更新しませんでした。"
           "ログインし直してから、もう一度実行してください。(" + detail + ")";
}

}  // namespace tarnivex::linux_messages
