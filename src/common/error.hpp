#pragma once
// The one small hierarchy of failures. Each carries a description: the host's, the
// service's, or the program's own Japanese text. They are caught only where the
// workbook's rules say a step is guarded; everything else travels to the top level.
#include <stdexcept>
#include <string>

#include "common/failure_kind.hpp"

namespace tarnivex {

class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description, FailureKind kind = FailureKind::other)
        : std::runtime_error(description), kind_(kind) {}
    std::string description() const { return what(); }
    // Why it failed; the description is only its detail for a person.
    FailureKind kind() const { return kind_; }

private:
    FailureKind kind_;
};

// The spreadsheet host failed: no host, no active workbook, a missing sheet or macro,
// a range that cannot be read or written.
class HostError : public Error {
public:
    using Error::Error;
};

// The market data could not be had: no connection, an unknown symbol, a service error,
// an answer that could not be understood.
class MarketError : public Error {
public:
    using Error::Error;
};

// The service answered and does not know the symbol: the ticker is wrong, not the service
// or the network. Every other MarketError of a quote counts as the service's or the
// network's, a failure that may pass by the next run.
class UnknownSymbol : public MarketError {
public:
    explicit UnknownSymbol(const std::string& description)
        : MarketError(description, FailureKind::not_found) {}
};

// A value in the workbook is not what a step needs (a text that is not a number, an
// address that is not A1, a cell that is not a date).
class ValueError : public Error {
public:
    using Error::Error;
};

// The program's own refusal of a request, with its own text (an unsupported sheet name).
class ProgramError : public Error {
public:
    using Error::Error;
};

}  // namespace tarnivex
