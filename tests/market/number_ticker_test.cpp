// A ticker typed as a number is asked for as the digits the cell shows, over real loopback
// HTTP: 100000 as "100000", never in exponent form, so its row is priced like any other.
#include <gtest/gtest.h>

#include "market/curl/curl_transport.hpp"
#include "market/yahoo_client.hpp"
#include "loopback_support.hpp"
#include "standin_process.hpp"

namespace tarnivex {
namespace {

using nlohmann::json;
using testing::StandIn;

TEST(NumberTicker, IsAskedForInFixedDigitsAndPriced) {
    struct Case {
        double cell;
        const char* symbol;
    };
    const Case cases[] = {
        {7203.0, "7203"},     {100000.0, "100000"},        {1000000.0, "1000000"}, {123456789012.0, "123456789012"},
        {1234.5, "1234.5"},   {0.0001, "0.0001"},          {-3.0, "-3"},
    };
    json symbols = json::object();
    for (const Case& c : cases) symbols[c.symbol] = {{"quoteType", "EQUITY"}, {"regularMarketPrice", 42.0}};
    StandIn standin(json{{"symbols", symbols}});
    auto transport = make_curl_transport({});
    YahooClient client(*transport, YahooEndpoints::from_base(standin.base()), [] { return testing::kNowUnix; });
    std::vector<Symbol> handles;
    for (const Case& c : cases) {
        handles.push_back(client.make_handle(CellValue(c.cell)));
        EXPECT_EQ(handles.back().text, c.symbol);
    }
    client.announce(handles, QuoteFields::market);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        const QuoteRecord record = client.quote(handles[i], QuoteFields::market);
        EXPECT_TRUE(record.find(quote_keys::kPrice)) << cases[i].symbol << " was asked for as it reads";
    }
    std::string asked;
    for (const std::string& target : standin.requests()) {
        if (target.rfind("/v7/finance/quote?", 0) == 0) asked = target;
    }
    EXPECT_NE(asked.find("symbols=7203,100000,1000000,123456789012,1234.5,0.0001,-3&"), std::string::npos) << asked;
}

}  // namespace
}  // namespace tarnivex
