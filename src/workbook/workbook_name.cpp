#include "workbook/workbook_name.hpp"

namespace tarnivex {

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX undone where XX is two hex digits; a lone % stays, and so does a control character's
// code (a box shows no line break or NUL taken from a name).
std::string percent_decoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_digit(text[i + 1]);
            const int low = hex_digit(text[i + 2]);
            if (high >= 0 && low >= 0 && high * 16 + low >= 0x20 && high * 16 + low != 0x7f) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (a != prefix[i]) return false;
    }
    return true;
}

}  // namespace

std::string readable_full_name(std::string_view full_name) {
    // Only an address is encoded; a Windows path may hold a % of its own (100%.xlsm).
    if (starts_with_nocase(full_name, "file:///")) return percent_decoded(full_name.substr(7));
    if (starts_with_nocase(full_name, "file://localhost/")) return percent_decoded(full_name.substr(16));
    if (full_name.find("://") != std::string_view::npos) return percent_decoded(full_name);
    return std::string(full_name);
}

std::string workbook_file_name(std::string_view full_name) {
    const std::string readable = readable_full_name(full_name);
    const std::size_t cut = readable.find_last_of("/\\");
    return cut == std::string::npos ? readable : readable.substr(cut + 1);
}

}  // namespace tarnivex
