#pragma once
// LibreOffice Calc as the spreadsheet host: a running office reached over a UNO
// connection, its current component as the active workbook. No UNO type shows here.
#include <memory>
#include <string>

#include "workbook/host.hpp"

namespace tarnivex {

// The connection a user's office is started with:
//   soffice --accept="pipe,name=tarnivex;urp;"
inline constexpr const char* kDefaultOfficeConnection = "pipe,name=tarnivex";

class CalcHost : public SpreadsheetHost {
public:
    // `connection` is a UNO connection description ("pipe,name=tarnivex",
    // "socket,host=127.0.0.1,port=2002"). Nothing is contacted until a workbook is asked for.
    explicit CalcHost(std::string connection);
    ~CalcHost() override;
    CalcHost(const CalcHost&) = delete;
    CalcHost& operator=(const CalcHost&) = delete;

    // The office's current component when it is a spreadsheet; raises HostError naming the
    // connection and how to start the office when none answers, and HostError when the
    // current component is missing or not a spreadsheet.
    std::shared_ptr<Workbook> active_workbook() override;

    // What the office reached is, the same over each of its connections (its pipe, a socket
    // it also listens on): its profile folder's URL. Raises HostError as active_workbook does.
    std::string office_identity();

    const std::string& connection() const { return connection_; }

    struct Office;  // the UNO side, defined in the backend's sources

private:
    void connect();
    std::string connection_;
    std::unique_ptr<Office> office_;
};

// The connection description from the value of TARNIVEX_OFFICE (nullptr when it is not
// set): the value itself, or the default when it is unset or empty.
std::string office_connection(const char* env_value);

}  // namespace tarnivex
