#pragma once
// How the stand-in answers a request a fault has hit, in the shapes the service and the
// networks between use.
#include <httplib.h>

#include <string>

#include "sessions.hpp"

namespace standin {

inline constexpr const char* kUnauthorized =
    R"({"finance":{"result":null,"error":{"code":"Unauthorized","description":"Invalid Crumb"}}})";

// Does what a fault of `kind` does before the answer (a "slow" one waits a second) and says
// whether it replaces the answer: "slow" never does, "range7d" only for a request asking
// range=7d, every other kind always.
bool prepare_fault(const std::string& kind, const httplib::Request& req);

// Replaces `res` with the fault's answer; `body` is the right answer the route made.
void answer_fault(const std::string& kind, const httplib::Request& req, httplib::Response& res, Sessions& sessions,
                  const std::string& body);

}  // namespace standin
