#pragma once
// The sheet operations' rules, as one suite that every spreadsheet host backend passes:
// the in-memory host, LibreOffice Calc, the Excel backend against its automation double.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "workbook/host.hpp"

namespace tarnivex::testing {

class HostFixture {
public:
    virtual ~HostFixture() = default;
    // A new workbook with these sheets in this order, the first active, made the host's
    // active workbook. It has no macros.
    virtual std::shared_ptr<Workbook> open_workbook(const std::vector<std::string>& sheet_names) = 0;
    virtual SpreadsheetHost& host() = 0;
    // Puts into a cell of the open workbook, bypassing the host, a formula whose result is
    // the empty text (="", as a user's IF(...,"",...) gives it).
    virtual void put_empty_text_formula(const std::string& sheet, const std::string& a1) = 0;
    // Makes the application behind the host busy with its user for its next `calls`
    // calls (kStaysBusy: for good), as Excel is while a cell is being edited, and gives
    // the description a call fails with while it stays so; nullopt for a host that is
    // never busy.
    // Hides rows first to last of a sheet of the open workbook, bypassing the host, as a
    // filter left on by the user does; nothing for a host that shows no rows.
    virtual void hide_rows(const std::string& /*sheet*/, int /*first*/, int /*last*/) {}
    static constexpr int kStaysBusy = -1;
    virtual std::optional<std::string> make_busy(int /*calls*/) { return std::nullopt; }
    // Ends what make_busy began: the application answers again.
    virtual void make_free() {}
};

struct HostBackend {
    std::string name;
    std::function<std::unique_ptr<HostFixture>()> make;
};

inline std::string PrintToString(const HostBackend& backend) { return backend.name; }
inline void PrintTo(const HostBackend& backend, std::ostream* out) { *out << backend.name; }

class HostContract : public ::testing::TestWithParam<HostBackend> {
protected:
    void SetUp() override;
    // Opens the standard test workbook: sheets "取引履歴", "保有株管理", "損益管理".
    std::shared_ptr<Sheet> holdings();
    std::unique_ptr<HostFixture> fixture_;
    std::shared_ptr<Workbook> workbook_;
};

}  // namespace tarnivex::testing

// In a backend's test file:
//   INSTANTIATE_TEST_SUITE_P(Memory, HostContract, ::testing::Values(HostBackend{"memory", ...}),
//                            [](const auto& info) { return info.param.name; });
