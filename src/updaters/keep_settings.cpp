#include "updaters/keep_settings.hpp"

namespace tarnivex {

void keeping_settings(Workbook& workbook, const std::function<void()>& refresh) {
    const HostSettings before = workbook.read_settings();
    try {
        refresh();
    } catch (...) {
        try {
            workbook.restore_settings(before);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace tarnivex
