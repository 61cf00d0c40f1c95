#include "launcher/settings_repair.hpp"

#include "common/described.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

std::string told_repair(const std::optional<SettingsRepair>& repair) {
    if (!repair) return std::string();
    std::string told;
    std::string settings;
    for (const HostSetting which : repair->put_back) {
        if (!settings.empty()) settings += messages::kSettingsJoin;
        settings += which == HostSetting::calculation ? messages::kSettingCalculation : messages::kSettingEvents;
    }
    if (!settings.empty()) told = fill(messages::kSettingsRepaired, {settings});
    if (!repair->refused.empty()) {
        if (!told.empty()) told += "\n";
        told += messages::kSettingsNotRepaired;
        // The host's sentence says what is still off and where the user puts it back; its
        // technical detail is not for this box.
        for (const std::string& refusal : repair->refused) {
            const std::string sentence = sentence_of(refusal);
            if (!sentence.empty()) told += "\n" + sentence;
        }
    }
    return told;
}

std::string with_repair_told(const std::string& text, const std::string& told) {
    if (told.empty()) return text;
    return text + "\n\n" + told;
}

}  // namespace tarnivex
