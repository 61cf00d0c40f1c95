// The client over a scripted transport: what needs no server to show.
#include <gtest/gtest.h>

#include <deque>

#include "common/error.hpp"
#include "market/yahoo_client.hpp"

namespace tarnivex {
namespace {

// Answers each request with the next scripted response, and keeps the URLs asked for.
class ScriptedTransport : public HttpTransport {
public:
    using HttpTransport::get_all;
    std::deque<HttpResponse> script;
    std::vector<std::string> asked;
    std::vector<HttpResponse> get_all(const std::vector<HttpRequest>& requests, const StopWhen&) override {
        std::vector<HttpResponse> out;
        for (const HttpRequest& r : requests) {
            asked.push_back(r.url);
            if (script.empty()) throw std::logic_error("unscripted request " + r.url);
            out.push_back(script.front());
            script.pop_front();
        }
        return out;
    }
    void clear_cookies() override {}
};

HttpResponse answer(long status, std::string body, std::string final_url = "https://query1.finance.yahoo.com/") {
    HttpResponse r;
    r.received = true;
    r.status = status;
    r.body = std::move(body);
    r.final_url = std::move(final_url);
    return r;
}

TEST(YahooClientHandle, TrimmedUpperCasedTextElseAFailureNamingTheValue) {
    ScriptedTransport transport;
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    EXPECT_EQ(client.make_handle(CellValue("  brk-b\t")).text, "BRK-B");
    struct Case { const char* name; CellValue value; const char* named; };
    const Case cases[] = {
        {"number", CellValue(7203.0), "7203"},
        {"empty", CellValue(), "empty"},
        {"blank text", CellValue("   "), "\"   \""},
        {"date", CellValue(DateTime::date(2026, 3, 2)), "2026-03-02"},
    };
    for (const Case& c : cases) {
        try {
            client.make_handle(c.value);
            ADD_FAILURE() << c.name;
        } catch (const MarketError& e) {
            EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << c.name << ": " << e.what();
        }
    }
    EXPECT_TRUE(transport.asked.empty()) << "making a handle never talks to the service";
}

TEST(YahooClientSession, ConsentRedirectIsADistinctFailure) {
    ScriptedTransport transport;
    transport.script.push_back(answer(200, "<html>consent</html>", "https://guce.yahoo.com/consent?x=1"));
    YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
    try {
        client.quote(Symbol{"KO"}, QuoteFields::market);
        ADD_FAILURE() << "accepted";
    } catch (const MarketError& e) {
        EXPECT_NE(std::string(e.what()).find("consent required"), std::string::npos) << e.what();
    }
    EXPECT_EQ(transport.asked, std::vector<std::string>{"https://fc.yahoo.com/"});
}

TEST(YahooClientSession, CrumbAnswersThatAreNoCrumb) {
    for (const char* body : {"", "<html>", "two words"}) {
        ScriptedTransport transport;
        transport.script.push_back(answer(404, ""));
        transport.script.push_back(answer(200, body));
        YahooClient client(transport, YahooEndpoints::from_base(std::nullopt));
        EXPECT_THROW(client.quote(Symbol{"KO"}, QuoteFields::market), MarketError) << body;
        EXPECT_THROW(client.daily_history(Symbol{"KO"}, "7d", "1d"), MarketError) << body;
        EXPECT_EQ(transport.asked.size(), 2u) << "no data request without a session: " << body;
    }
}

}  // namespace
}  // namespace tarnivex
