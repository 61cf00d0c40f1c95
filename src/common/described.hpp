#pragma once
// How a description a person reads is put together: a Japanese sentence from its layer's
// table of texts (say what happened, then what to do), each "{}" filled in order, then on
// a line of its own the technical detail after "詳細: " (the host, the HTTP status, the
// Windows or UNO error text and code), kept as the system gave it for whoever helps.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "common/messages.hpp"

namespace tarnivex {

// The text with each "{}" replaced by the next value; a "{}" with no value left stays.
inline std::string fill(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    const std::string_view* next = values.begin();
    std::size_t at = 0;
    for (;;) {
        const std::size_t hole = text.find("{}", at);
        if (hole == std::string_view::npos || next == values.end()) break;
        out.append(text.substr(at, hole - at));
        out.append(*next++);
        at = hole + 2;
    }
    out.append(text.substr(at));
    return out;
}

// The sentence, then its technical detail on the next line; the sentence alone when there
// is no detail.
inline std::string with_detail(std::string sentence, std::string_view detail) {
    if (detail.empty()) return sentence;
    sentence += '\n';
    sentence += messages::kDetail;
    sentence.append(detail);
    return sentence;
}

// The technical detail of a description made by with_detail (what follows "詳細: "), and
// the sentence before it; a description without detail is all sentence.
inline std::string detail_of(std::string_view description) {
    const std::string marker = std::string("\n") + messages::kDetail;
    const std::size_t at = description.find(marker);
    return at == std::string_view::npos ? std::string() : std::string(description.substr(at + marker.size()));
}
inline std::string sentence_of(std::string_view description) {
    const std::string marker = std::string("\n") + messages::kDetail;
    return std::string(description.substr(0, description.find(marker)));
}

}  // namespace tarnivex
