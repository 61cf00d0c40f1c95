#pragma once
// What the WinHTTP tests share: the stand-ins' bases (started around the test program by
// with_standin.sh) and a second transport to steer the plain one by its control routes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "market/winhttp/winhttp_transport.hpp"

namespace wintest {

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

class WinHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = env("TARNIVEX_TEST_STANDIN");
        ASSERT_FALSE(base_.empty()) << "run through with_standin.sh";
        control("/__control/reset");
        control("/__control/latency?ms=0");
    }
    void TearDown() override {
        control("/__control/latency?ms=0");
        control("/__control/reset");
    }
    tarnivex::HttpResponse control(const std::string& path) { return control_->get({base_ + path, {}}); }
    static const tarnivex::HttpHeaders::value_type* header(const tarnivex::HttpResponse& r, const std::string& name) {
        for (const auto& h : r.headers) {
            if (_stricmp(h.first.c_str(), name.c_str()) == 0) return &h;
        }
        return nullptr;
    }

    std::string base_;
    std::unique_ptr<tarnivex::HttpTransport> control_ = tarnivex::winhttp::make_winhttp_transport();
    std::unique_ptr<tarnivex::HttpTransport> transport_ = tarnivex::winhttp::make_winhttp_transport();
};

}  // namespace wintest
