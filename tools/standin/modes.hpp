#pragma once
// The service as it changed between mid-2025 and late 2026, one mode each (--mode NAME), so a
// test can run the real client against each change and see what it would still write:
//   a  only a Chrome at most about six months old at the stand-in's date is answered
//   b  every Chrome identity refused at the crumb (429); a bare Mozilla/5.0 answered everywhere
//   c  the cookie from the home page: "/" answers 200 with a large page and the cookies, as
//      https://finance.yahoo.com/ does (the test names a first cookie host that does not resolve)
//   d  the batch quote route dead: 404 (d401: 401 Invalid Crumb, also after a new session)
//   e  the batch quote and summary routes dead (404); the chart answering
//   f  429 with the 23-byte text/html "Edge: Too Many Requests" on every data route
//   g  range=7d refused with the 400 Invalid input, also when a period is sent beside it
//   h  one number beyond a double (1e400) in a field of the batch answer the client never reads
//   i  "Invalid Crumb" (401) on every data request, also after a new handshake
//   a4 as a, but only a browser at most four releases behind the newest is answered
//   hang1       the first API host holds every request of the crumb and data routes unanswered
//               (a host swallowing what it is sent); the other host and the cookie answer
//   hang-quote  the batch quote route of the first API host holds its requests unanswered, the
//               session, the other routes and the other host answering
//   hang-summary  the same of the summary route
//   meta-range  the chart's meta carries the day's high and low as its 52-week range
//   batch-partial  the batch quote answers only every second symbol it is asked for
//   cookie503   "/" answers 503 without a cookie; "/home" (the next cookie host) answers as "/"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <httplib.h>

namespace standin {

bool valid_mode(const std::string& mode);

// Whether the mode takes this agent for a browser where the ordinary check would not (b: the
// bare Mozilla/5.0).
bool mode_accepts_agent(const std::string& mode, const std::string& agent);

// The answer the mode gives this request of `route` in place of the route's own, or false to
// answer as usual. `now` is the stand-in's clock.
bool mode_answer(const std::string& mode, const std::string& route, const httplib::Request& req, std::int64_t now,
                 httplib::Response& res);

// The batch answer as the mode changes it (h), else as it is.
std::string mode_batch(const std::string& mode, std::string body);
// The symbols the batch answers of those asked (batch-partial leaves every second one out).
std::vector<std::string> mode_batch_symbols(const std::string& mode, std::vector<std::string> symbols);
// The chart answer as the mode changes it (meta-range), else as it is.
std::string mode_chart(const std::string& mode, std::string body);
// Whether the mode holds this request of `route` unanswered; `first_host`: it came to the
// first API host's port.
bool mode_hangs(const std::string& mode, const std::string& route, bool first_host);

// The newest Chrome and Firefox major versions at `now` by their published calendars, as the
// service sees them: Chrome four-weekly to 152, two-weekly from 153 on 2026-09-08.
int newest_chrome_at(std::int64_t now);
int newest_firefox_at(std::int64_t now);

}  // namespace standin
