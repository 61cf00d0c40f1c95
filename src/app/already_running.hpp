#pragma once
// A second run refused while one refreshes the same workbook: not a failure, so the
// programs tell it in an information box instead of the fatal report.
#include "common/error.hpp"
#include "launcher/messages.hpp"

namespace tarnivex {

class AlreadyRunning : public Error {
public:
    AlreadyRunning() : Error(messages::kAlreadyRunning) {}
};

}  // namespace tarnivex
