#pragma once
// Where the Yahoo client sends each of its requests, and how a value goes into a URL.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnivex {

struct YahooEndpoints {
    std::string cookie_url;  // answers 404 but sets the session cookies
    std::string crumb_url;   // answers the crumb as plain text
    std::string api_base;    // the quote, summary and chart routes hang below it
    // The other API host, serving the same paths with the same cookie and crumb; empty when
    // there is none.
    std::string other_api_base;
    // Where the cookie is taken from when cookie_url cannot be reached, in order: fc.yahoo.com is
    // on common ad-blocking DNS lists, and the service's home page sets the same cookie.
    std::vector<std::string> next_cookie_urls;

    // The real service's hosts when `base` is nullopt or empty (query1, and query2 as the
    // other API host); otherwise every route below that one base (a local stand-in such as
    // http://127.0.0.1:8765, or a proxy), and below a second base after a comma
    // ("http://127.0.0.1:A,http://127.0.0.1:B") as the other host.
    static YahooEndpoints from_base(const std::optional<std::string>& base);

    // The same request of the other API host: `url` with api_base and other_api_base
    // swapped at its start; nullopt for a URL below neither, or without another host.
    std::optional<std::string> on_other_host(const std::string& url) const;

    // The batch quote of up to 50 symbols.
    std::string quote_url(const std::vector<std::string>& symbols, std::string_view crumb) const;
    // The per-symbol summary with the modules that hold the sector and the quote type.
    std::string summary_url(std::string_view symbol, std::string_view crumb) const;
    // The chart of one day, whose meta is a quote's last source.
    std::string chart_meta_url(std::string_view symbol, std::string_view crumb) const;
    // The daily bars of a symbol over a period ("7d") at an interval ("1d").
    std::string chart_url(std::string_view symbol, std::string_view period, std::string_view interval,
                          std::string_view crumb) const;
    // The same over an explicit span, [period1, period2] in seconds since 1970 UTC.
    std::string chart_url_between(std::string_view symbol, std::int64_t period1, std::int64_t period2,
                                  std::string_view interval, std::string_view crumb) const;
};

// Percent-encodes everything but the unreserved characters (letters, digits, - . _ ~), so a
// symbol or a crumb can never add a path segment, a query parameter or a fragment.
std::string url_encode(std::string_view text);

}  // namespace tarnivex
