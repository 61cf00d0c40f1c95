#pragma once
// One run at a time against one office: a second tarnivex started while one refreshes the
// workbook of the same office (a second click on the menu) would write the same rows at the
// same time, so it is refused before it touches anything.
#include <string>

namespace tarnivex {

class SingleRun {
public:
    // Throws Error(messages::kAlreadyRunning) while another run holds `connection`.
    explicit SingleRun(const std::string& connection);
    ~SingleRun();
    SingleRun(const SingleRun&) = delete;
    SingleRun& operator=(const SingleRun&) = delete;

private:
    int socket_ = -1;
};

}  // namespace tarnivex
