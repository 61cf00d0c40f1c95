#pragma once
// The stand-in server as a child process of a test or the benchmark: started on a free loopback port (read
// from its first line of output), asked through its control routes, stopped by its pid.
#include <string>
#include <sys/types.h>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnivex::testing {

class StandIn {
public:
    // `data` is written to a file of its own and served; `args` are further flags.
    explicit StandIn(const nlohmann::json& data, std::vector<std::string> args = {});
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const { return port_; }
    std::string base(const char* scheme = "http") const;
    // With "--second-host up|down" among the flags: the other API host, serving the same
    // service or refusing every connection.
    int second_port() const { return second_port_; }
    std::string second_base(const char* scheme = "http") const;
    // GET /__control/<what> (e.g. "fail?fault=quote:429"); the body of the answer.
    std::string control(const std::string& what) const;
    // The request targets received so far, in order.
    std::vector<std::string> requests() const;
    nlohmann::json log() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
    int second_port_ = 0;
    std::string data_path_;
};

// A temporary directory for the test's own files, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tarnivex::testing
