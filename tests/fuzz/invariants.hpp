#pragma once
// What every reader of the service's answers promises whatever the body: it fails only with
// MarketError, every number it gives is finite and every text valid UTF-8, since each goes
// into a cell or a description as it stands; a record's text also fits a cell. A broken
// promise aborts, so libFuzzer keeps the input that broke it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <variant>

#include "common/error.hpp"
#include "market/market_data.hpp"

namespace tarnivex::fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void require(bool holds, const char* what) {
    if (!holds) broken(what);
}

// Calls each(code point) over well-formed UTF-8 (RFC 3629): no stray continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF, no sequence cut short. False at the
// first byte that breaks it.
template <class Each>
bool each_code_point(std::string_view text, Each&& each) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t point = lead;
        unsigned char low = 0x80, high = 0xBF;  // the range of the byte after the lead
        if (lead < 0x80) {
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return false;
            point = (point << 6) | (c & 0x3F);
        }
        each(point);
        i += length;
    }
    return true;
}

inline bool valid_utf8(std::string_view text) {
    return each_code_point(text, [](char32_t) {});
}

inline void check_text(std::string_view text) { require(valid_utf8(text), "a text is not valid UTF-8"); }

// A text written into a cell: valid UTF-8, no control character (C0, DEL, C1), at most the
// 32,767 UTF-16 units a cell holds.
inline void check_cell_text(std::string_view text) {
    std::size_t units = 0;
    bool control = false;
    check_text(text);
    each_code_point(text, [&](char32_t point) {
        control = control || point < 0x20 || (point >= 0x7F && point <= 0x9F);
        units += point > 0xFFFF ? 2 : 1;
    });
    require(!control, "a record's text holds a control character");
    require(units <= 32767, "a record's text is longer than a cell holds");
}

inline void check_number(double value) { require(std::isfinite(value), "a number is not finite"); }

inline void check_record(const QuoteRecord& record) {
    for (const auto& [key, value] : record.values()) {
        if (const double* number = std::get_if<double>(&value)) {
            check_number(*number);
        } else {
            check_cell_text(std::get<std::string>(value));
        }
    }
}

// Runs a reader over a body; MarketError is its one way to refuse it, and its description
// is shown to the user like any other text.
template <class Reader>
void read_only_failing_with_market_error(Reader&& reader) {
    try {
        reader();
    } catch (const MarketError& e) {
        check_text(e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "escaped: %s\n", e.what());
        broken("an exception other than MarketError escaped");
    } catch (...) {
        broken("a non-standard exception escaped");
    }
}

inline std::string_view body_of(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace tarnivex::fuzz
