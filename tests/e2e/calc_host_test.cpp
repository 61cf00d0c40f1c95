// The Calc host against a real headless office: the shared host suite, and what only a
// real office shows (dates told by their format, macros found across Basic libraries,
// the failures a user meets when the office is not there).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/described.hpp"
#include "common/error.hpp"
#include "workbook/messages.hpp"
#include "host_contract.hpp"
#include "office_session.hpp"
#include "workbook/calc/calc_host.hpp"

using namespace tarnivex;
using namespace tarnivex::testing;

namespace {

class CalcFixture : public HostFixture {
public:
    CalcFixture() : session_(test_office_connection()), host_(test_office_connection()) {}
    std::shared_ptr<Workbook> open_workbook(const std::vector<std::string>& sheet_names) override {
        session_.new_spreadsheet(sheet_names);
        return host_.active_workbook();
    }
    SpreadsheetHost& host() override { return host_; }
    void put_empty_text_formula(const std::string& sheet, const std::string& a1) override {
        session_.put_formula(sheet, a1, "=\"\"");
    }
    void hide_rows(const std::string& sheet, int first, int last) override { session_.hide_rows(sheet, first, last); }
    OfficeSession& session() { return session_; }

private:
    OfficeSession session_;
    CalcHost host_;
};

std::unique_ptr<HostFixture> make_calc_fixture() { return std::make_unique<CalcFixture>(); }

class CalcHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(test_office_connection().empty()) << "run through ctest: the office fixture is missing";
        fixture_ = std::make_unique<CalcFixture>();
        workbook_ = fixture_->open_workbook({"取引履歴", "保有株管理", "損益管理"});
    }
    std::unique_ptr<CalcFixture> fixture_;
    std::shared_ptr<Workbook> workbook_;
};

}  // namespace

INSTANTIATE_TEST_SUITE_P(Calc, HostContract, ::testing::Values(HostBackend{"calc", make_calc_fixture}),
                         [](const auto& info) { return info.param.name; });

TEST_F(CalcHostTest, DatesAreToldByTheirNumberFormat) {
    auto& session = fixture_->session();
    // 46087 is 2026-03-06; 46087.5 its noon.
    session.put_formatted_number("保有株管理", "B2", 46087, "DD/MM/YYYY");
    session.put_formatted_number("保有株管理", "C2", 46087.5, "YYYY-MM-DD HH:MM");
    session.put_formatted_number("保有株管理", "D2", 46087, "#,##0.00");
    session.put_formula("保有株管理", "E2", "=D2+1");
    session.put_formatted_number("保有株管理", "F2", 0, "0");
    auto s = workbook_->sheet("保有株管理");
    EXPECT_EQ(s->read_block(RangeRef::parse("B2:F2")),
              (ValueBlock{{CellValue(DateTime::date(2026, 3, 6)), CellValue(DateTime{2026, 3, 6, 12, 0, 0}),
                           CellValue(46087.0), CellValue(46088.0), CellValue(0.0)}}))
        << "a formula's result is a number unless its cell has a date format";
    // The office gives a formula over a date cell a date format of its own, as it shows it.
    session.put_formula("保有株管理", "G2", "=B2+1");
    EXPECT_EQ(s->read_cell(CellRef::parse("G2")), CellValue(DateTime::date(2026, 3, 7)));
    EXPECT_EQ(s->read_cell(CellRef::parse("C2")), CellValue(DateTime{2026, 3, 6, 12, 0, 0}));

    // A cell's own date format stays when a date is written into it.
    s->write_cell(CellRef::parse("B2"), CellValue(DateTime::date(2026, 3, 9)));
    EXPECT_EQ(session.shown("保有株管理", "B2"), "09/03/2026");
    s->write_cell(CellRef::parse("D2"), CellValue(DateTime::date(2026, 3, 9)));
    EXPECT_EQ(session.shown("保有株管理", "D2"), "2026-03-09") << "a number format gives way to a date format";

    // A date written by the host reads back as a date, also in a column of dates.
    s->write_column(8, 2, {CellValue(DateTime::date(2026, 3, 9)), CellValue(7.5), CellValue(DateTime{2026, 3, 10, 6, 30, 0})});
    EXPECT_EQ(s->read_block(RangeRef::parse("H2:H4")),
              (ValueBlock{{CellValue(DateTime::date(2026, 3, 9))}, {CellValue(7.5)}, {CellValue(DateTime{2026, 3, 10, 6, 30, 0})}}));
}

TEST_F(CalcHostTest, AnErrorCellReadsAsTheTextItShows) {
    fixture_->session().put_formula("保有株管理", "B2", "=1/0");
    const CellValue value = workbook_->sheet("保有株管理")->read_cell(CellRef::parse("B2"));
    ASSERT_TRUE(value.is_text()) << value;
    EXPECT_EQ(value.text(), "#DIV/0!");
}

TEST_F(CalcHostTest, MacrosAreFoundByTheirBareNameInAnyLibraryAndModule) {
    auto& session = fixture_->session();
    session.add_basic_module("Standard", "Module1",
                             "Option Compatible\n"
                             "Private Sub vq隠し()\nEnd Sub\n"
                             "Sub vq保有株管理ソート()\n"
                             "  ThisComponent.Sheets.getByName(\"保有株管理\").getCellRangeByName(\"A1\").setString(\"sorted\")\n"
                             "End Sub\n");
    session.add_basic_module("Velmora", "履歴",
                             "Option Compatible\n"
                             "Public Sub VQ個別株(myDate As Date)\n"
                             "  Dim s : s = ThisComponent.Sheets.getByName(\"損益管理\")\n"
                             "  s.getCellRangeByName(\"A1\").setValue(Year(myDate) * 10000 + Month(myDate) * 100 + Day(myDate))\n"
                             "  s.getCellRangeByName(\"A2\").setString(TypeName(myDate))\n"
                             "End Sub\n");
    workbook_->run_macro("vq保有株管理ソート", std::nullopt);
    EXPECT_EQ(workbook_->sheet("保有株管理")->read_cell(CellRef::parse("A1")), CellValue("sorted"));

    workbook_->run_macro("vq個別株", DateTime::date(2026, 3, 6));
    auto pl = workbook_->sheet("損益管理");
    EXPECT_EQ(pl->read_cell(CellRef::parse("A1")), CellValue(20260306.0)) << "Basic names ignore ASCII case";
    EXPECT_EQ(pl->read_cell(CellRef::parse("A2")), CellValue("Date")) << "the argument arrives as a Basic Date";

    EXPECT_THROW(workbook_->run_macro("vq隠し", std::nullopt), HostError) << "a private Sub cannot be run from outside";
}

// Calc runs the workbook's macros whatever its macro security says: a missing macro is the
// macro's own matter there, and the box does not send the user to enable macros.
TEST_F(CalcHostTest, AMissingMacroIsNotBlamedOnMacroSecurity) {
    try {
        workbook_->run_macro("vq存在しない", std::nullopt);
        ADD_FAILURE() << "ran a macro that does not exist";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()), fill(messages::kNoMacroCalc, {"vq存在しない"}));
        EXPECT_EQ(std::string(e.what()).find("有効"), std::string::npos) << e.what();
    }
}

TEST_F(CalcHostTest, NoSpreadsheetCurrentIsNoActiveWorkbook) {
    fixture_->session().close_all();
    try {
        fixture_->host().active_workbook()->first_sheet();
        ADD_FAILURE() << "found a workbook with every document closed";
    } catch (const HostError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(messages::kOfficeNoSpreadsheet, 0), 0u) << e.what();

    }
}

TEST(CalcHostAlone, AnOfficeThatDoesNotAnswerIsNamedWithHowToStartIt) {
    const std::string connection = "pipe,name=tarnivex-nobody-" + std::to_string(getpid());
    CalcHost host(connection);
    try {
        host.active_workbook();
        ADD_FAILURE() << "attached to an office that does not run";
    } catch (const HostError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(connection), std::string::npos) << text;
        EXPECT_NE(text.find("soffice --accept=\"" + connection + ";urp;\""), std::string::npos) << text;
    }
}

TEST(CalcHostAlone, TheConnectionComesFromTheEnvironmentOrDefaults) {
    EXPECT_EQ(office_connection(nullptr), "pipe,name=tarnivex");
    EXPECT_EQ(office_connection(""), "pipe,name=tarnivex");
    EXPECT_EQ(office_connection("socket,host=127.0.0.1,port=2002"), "socket,host=127.0.0.1,port=2002");
}

namespace {

// A loopback port nothing listens on now.
int free_port() {
    const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(sock, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(sock);
        return 0;
    }
    ::close(sock);
    return ntohs(address.sin_port);
}

}  // namespace

// The run's lock of the office is taken on what the office says it is: over its pipe and
// over a socket it also listens on, one office says the same.
TEST(CalcHostAlone, OneOfficeNamesItselfTheSameOverItsPipeAndASocket) {
    const std::string pipe = test_office_connection();
    ASSERT_FALSE(pipe.empty()) << "run through ctest: the office fixture is missing";
    const std::string profile = test_office_state("profile");
    const int port = free_port();
    ASSERT_GT(port, 0);
    const std::string socket = "socket,host=127.0.0.1,port=" + std::to_string(port);
    // A second start on the office's profile hands its --accept to the running office and ends.
    const std::string user = "-env:UserInstallation=file://" + profile;
    const std::string accept = "--accept=" + socket + ";urp;";
    const char* argv[] = {"/usr/lib/libreoffice/program/soffice.bin", "--headless", "--invisible", "--nologo",
                          "--norestore", "--nodefault", "--nolockcheck", user.c_str(), accept.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The office starts listening a moment after the handover.
    std::string over_socket;
    for (int attempt = 0; attempt < 100 && over_socket.empty(); ++attempt) {
        try {
            over_socket = CalcHost(socket).office_identity();
        } catch (const HostError&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ASSERT_FALSE(over_socket.empty()) << "the office never listened on " << socket;
    const std::string over_pipe = CalcHost(pipe).office_identity();
    EXPECT_EQ(over_socket, over_pipe);
    EXPECT_EQ(over_pipe.rfind("file://" + profile + "/", 0), 0u) << over_pipe << " is not in " << profile;
    EXPECT_THROW(CalcHost("pipe,name=tarnivex-nobody-" + std::to_string(getpid())).office_identity(), HostError);
}
