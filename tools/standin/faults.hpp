#pragma once
// What the stand-in can be told to do wrong, and when: "quote:429" answers the next batch
// quote with a 429; "summary:html:3:0" answers every summary from the third one on with HTML.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// The routes a fault can aim at; "any" matches each of them.
inline const std::vector<std::string> kRoutes = {"cookie", "crumb", "quote", "summary", "chart"};
// The kinds a fault can be: a status (401 also forgets the session; 429 answers the plain text
// the service sends; any other 4xx or 5xx a short JSON error), "html" (a web page with 200),
// "cut" (200 with the JSON cut in half), "truncated" (the connection dropped mid-body),
// "empty" (200 with no body), "edge429" (200 with "Edge: Too Many Requests"), "edge429-status"
// (the same text with 429), "429-garbled" (that text/html with 429, announced as gzip but not),
// "echo" (a 500 whose error text repeats the request target and its cookies), "range7d" (a request asking range=7d refused with the service's 400 Invalid input),
// "slow" (the right answer a second late), "huge" (200 with 64 MiB of JSON), "bomb" (a gzip body
// of about 1 MiB that inflates to 1 GiB), "drip" (a long answer at one byte every 500 ms).
// On the batch quote, the right answer changed in its first record: "omit-first" (left out),
// "noprice-first" (no regularMarketPrice), "zero-first" (a price of 0), "none-first" (quoteType
// NONE and almost no fields); or with no record at all: "result-empty" ([]), "result-null".
// "notfound": the route's own 404 for a symbol it does not know ("Quote not found", "No data found").
// "hang": the request held unanswered (a host or a route that swallows it) for a minute or until
// the stand-in ends; "page4mb": 200 with an HTML page of 4,000,000 bytes (a portal answering for
// the service); "echo404", "echo401": the route's own "not found" or "Invalid Crumb" whose text
// repeats the request and its cookies; "echo-page": 200 with an HTML page that does the same.
// The route "home" is the next cookie host's page ("/home"), which "any" does not match.
struct Fault {
    std::string route;
    std::string kind;
    int nth = 1;    // counted from when the fault is set: 1 is the next request of the route
    int times = 1;  // how many requests in a row it hits; 0 is every one from the nth on
    int seen = 0;
};

// "ROUTE:KIND[:NTH[:TIMES]]"; nullopt when it does not read so.
std::optional<Fault> parse_fault(const std::string& text);
bool valid_kind(const std::string& kind);

class FaultPlan {
public:
    void add(Fault fault);
    void clear();
    // The kind to answer this request of `route` with, if a fault hits it.
    std::optional<std::string> next(const std::string& route);

private:
    std::mutex mutex_;
    std::vector<Fault> faults_;
};

}  // namespace standin
