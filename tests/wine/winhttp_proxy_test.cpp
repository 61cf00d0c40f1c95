// The proxy the user's settings name, under Wine: both ways of finding it open a session that
// answers, a fixed proxy of the Internet Explorer settings is used with its bypass list, and
// a PAC script is asked. A loopback server started here stands in for the proxy. Wine keeps those
// settings where Windows does, in the current user's DefaultConnectionSettings; Wine's WinINet
// does not write them there, so the test does.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <vector>

#include "market/browser_identity.hpp"
#include "raw_server.hpp"
#include "winhttp_fixture.hpp"

using namespace tarnivex;

namespace {

constexpr const wchar_t* kConnections = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
constexpr DWORD kDirect = 1, kFixed = 2, kScript = 4;  // PROXY_TYPE_* of wininet.h

// The user's proxy settings for the life of this object; the earlier ones come back after.
class IeProxySettings {
public:
    IeProxySettings(DWORD flags, const std::string& proxy, const std::string& bypass, const std::string& script) {
        RegCreateKeyExW(HKEY_CURRENT_USER, kConnections, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
        DWORD size = 0;
        had_ = RegQueryValueExW(key_, L"DefaultConnectionSettings", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS;
        saved_.resize(size);
        if (had_) RegQueryValueExW(key_, L"DefaultConnectionSettings", nullptr, nullptr, saved_.data(), &size);
        std::vector<BYTE> blob;
        const auto word = [&](DWORD v) {
            for (int i = 0; i < 4; ++i) blob.push_back(static_cast<BYTE>(v >> (8 * i)));
        };
        const auto text = [&](const std::string& s) {
            word(static_cast<DWORD>(s.size()));
            blob.insert(blob.end(), s.begin(), s.end());
        };
        word(0x46);  // the layout's version
        word(1);     // how often the settings were saved
        word(flags);
        text(proxy);
        text(bypass);
        text(script);
        blob.resize(blob.size() + 32);
        RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
    }
    ~IeProxySettings() {
        if (had_) {
            RegSetValueExW(key_, L"DefaultConnectionSettings", 0, REG_BINARY, saved_.data(),
                           static_cast<DWORD>(saved_.size()));
        } else {
            RegDeleteValueW(key_, L"DefaultConnectionSettings");
        }
        RegCloseKey(key_);
    }

private:
    HKEY key_ = nullptr;
    bool had_ = false;
    std::vector<BYTE> saved_;
};

std::string loopback(int port) { return "127.0.0.1:" + std::to_string(port); }

// The request line a proxy got, with the default port Wine spells out (":80") left out.
std::string request_line(const std::string& head) {
    std::string line = head.substr(0, head.find("\r\n"));
    if (const std::size_t port = line.find(":80/"); port != std::string::npos) line.erase(port, 3);
    return line;
}

}  // namespace

// Windows 8.1's own detection where WinHTTP has it (Wine takes the access type and goes
// directly), and the settings of the user otherwise (Wine's say "detect automatically": the
// lookup fails or is cut off, and the run goes on directly).
TEST(WinHttpProxy, EitherLookupOpensASessionThatAnswers) {
    const std::string base = wintest::env("TARNIVEX_TEST_STANDIN");
    ASSERT_FALSE(base.empty());
    for (const auto lookup : {winhttp::ProxyLookup::automatic, winhttp::ProxyLookup::ie_settings}) {
        const auto start = std::chrono::steady_clock::now();
        auto transport = winhttp::make_winhttp_transport({}, lookup);
        const auto responses = transport->get_all(std::vector<HttpRequest>(3, HttpRequest{base + "/", {}}));
        for (const auto& r : responses) {
            EXPECT_TRUE(r.received) << r.error;
            EXPECT_EQ(r.status, 404);
        }
        std::printf("%s lookup: 3 answers in %.0f ms\n", lookup == winhttp::ProxyLookup::automatic ? "automatic" : "IE",
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
}

// A fixed proxy: requests go to it in the absolute form a proxy is asked, with the client's
// headers; a host on the bypass list is asked directly.
TEST(WinHttpProxy, AFixedProxyAndItsBypassListAreUsed) {
    const std::string base = wintest::env("TARNIVEX_TEST_STANDIN");
    ASSERT_FALSE(base.empty());
    wintest::RawServer proxy(wintest::http_answer("proxied"));
    IeProxySettings settings(kFixed | kDirect, loopback(proxy.port()), "127.0.0.1;<local>", "");
    auto transport = winhttp::make_winhttp_transport({}, winhttp::ProxyLookup::ie_settings);

    const std::string remote = "http://query1.finance.example/v7/finance/quote?symbols=7203.T";
    const HttpResponse r = transport->get({remote, {{"Accept-Language", kBrowserAcceptLanguage}}});
    ASSERT_TRUE(r.received) << r.error;
    EXPECT_EQ(r.body, "proxied");
    const auto heads = proxy.heads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(request_line(heads[0]), "GET " + remote + " HTTP/1.1");
    EXPECT_NE(heads[0].find(std::string("User-Agent: ") + kBrowserUserAgent), std::string::npos) << heads[0];
    EXPECT_NE(heads[0].find("Accept-Language: en-US,en;q=0.9"), std::string::npos) << heads[0];

    const HttpResponse bypassed = transport->get({base + "/", {}});
    EXPECT_EQ(bypassed.status, 404) << bypassed.error << bypassed.body;
    EXPECT_EQ(proxy.heads().size(), 1u) << "the bypassed host was asked directly";
}

// A PAC script of the settings is fetched and asked for each request, which then goes on.
// Windows sends it to the proxy the script names; Wine runs the script but ignores a proxy
// set on one request (WINHTTP_OPTION_PROXY is a FIXME there), so it asks directly.
TEST(WinHttpProxy, APacScriptOfTheSettingsIsAskedForEachRequest) {
    const std::string base = wintest::env("TARNIVEX_TEST_STANDIN");
    ASSERT_FALSE(base.empty());
    wintest::RawServer proxy(wintest::http_answer("proxied"));
    wintest::RawServer script(wintest::http_answer("function FindProxyForURL(url, host) { return \"PROXY " +
                                                   loopback(proxy.port()) + "\"; }"));
    IeProxySettings settings(kScript | kDirect, "", "", "http://" + loopback(script.port()) + "/proxy.pac");
    auto transport = winhttp::make_winhttp_transport({}, winhttp::ProxyLookup::ie_settings);
    for (int i = 0; i < 2; ++i) {
        const HttpResponse r = transport->get({base + "/", {}});
        ASSERT_TRUE(r.received) << r.error;
        const bool proxied = r.body == "proxied";
        EXPECT_TRUE(proxied || r.status == 404) << r.status << " " << r.body;
        EXPECT_EQ(proxy.heads().size(), proxied ? static_cast<std::size_t>(i + 1) : 0u);
        std::printf("request %d: %s\n", i + 1, proxied ? "through the proxy" : "directly (Wine)");
    }
    EXPECT_GE(script.heads().size(), 1u) << "the script was fetched (WinHTTP may keep it for later requests)";
}

// A PAC script that does not come (a server that holds its answer) costs the first request
// the lookup's bound, then the run asks no more and goes directly.
TEST(WinHttpProxy, ASlowPacScriptIsGivenUpAfterItsBound) {
    const std::string base = wintest::env("TARNIVEX_TEST_STANDIN");
    ASSERT_FALSE(base.empty());
    wintest::RawServer script(wintest::http_answer("function FindProxyForURL(url, host) { return \"DIRECT\"; }"),
                              30000);
    IeProxySettings settings(kScript | kDirect, "", "", "http://" + loopback(script.port()) + "/proxy.pac");
    auto transport = winhttp::make_winhttp_transport({}, winhttp::ProxyLookup::ie_settings);
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse r = transport->get({base + "/", {}});
        EXPECT_EQ(r.status, 404) << r.error;
        std::printf("request %d answered in %.1f s\n", i + 1,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    EXPECT_EQ(script.heads().size(), 1u) << "asked once, then given up";
}
