#pragma once
// The description a person reads for a failure caught where a box reports it.
#include <exception>
#include <string>

#include "common/described.hpp"
#include "common/error.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

// The program's own failures carry their Japanese sentence; anything else (the standard
// library's, a toolkit's) is only a technical text, shown as the detail of the sentence
// for an unknown failure.
inline std::string describe_failure(const std::exception& failure) {
    if (dynamic_cast<const Error*>(&failure) != nullptr) return failure.what();
    return with_detail(messages::kUnknownFailure, failure.what());
}

}  // namespace tarnivex
