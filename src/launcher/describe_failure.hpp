#pragma once
// The description a person reads for a failure caught where a box reports it.
#include <exception>
#include <optional>
#include <string>

#include "common/described.hpp"
#include "common/error.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

// The reason and the advice of a kind of failure, or nullptr for a kind the table leaves to the
// failure's own sentence.
inline const messages::FailureText* failure_text(FailureKind kind) {
    for (const messages::FailureText& text : messages::kFailureTexts) {
        if (text.kind == kind) return &text;
    }
    return nullptr;
}

// The kind whose table words describe a failure in a box: a failure of the market data with a
// kind of its own. A "not found" names its symbol in its own sentence, a ticker cell its cell,
// and the program's and the host's failures say their own; those keep their sentence.
inline std::optional<FailureKind> told_kind(const std::exception& failure) {
    const auto* error = dynamic_cast<const Error*>(&failure);
    if (error == nullptr) return std::nullopt;
    switch (error->kind()) {
        case FailureKind::other:
        case FailureKind::not_found:
        case FailureKind::not_a_ticker: return std::nullopt;
        default: break;
    }
    if (failure_text(error->kind()) == nullptr) return std::nullopt;
    return error->kind();
}

// The program's own failures carry their Japanese sentence; a failure of the market data is
// told by its kind, with its own text's detail kept; anything else (the standard library's, a
// toolkit's) is only a technical text, shown as the detail of the sentence for an unknown
// failure.
inline std::string describe_failure(const std::exception& failure) {
    if (const std::optional<FailureKind> kind = told_kind(failure)) {
        const messages::FailureText& text = *failure_text(*kind);
        const std::string detail = detail_of(failure.what());
        return with_detail(std::string(text.reason) + text.advice, detail.empty() ? sentence_of(failure.what()) : detail);
    }
    if (dynamic_cast<const Error*>(&failure) != nullptr) return failure.what();
    return with_detail(messages::kUnknownFailure, failure.what());
}

}  // namespace tarnivex
