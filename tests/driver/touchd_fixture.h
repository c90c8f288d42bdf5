// The driver's end-to-end fixtures: the stand-in controller on a
// pseudo-terminal, answering one command a line, and vlx_touchd on files of
// the test's choosing.
#pragma once

#include "testsupport.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace drivertest {

// vlx_touchctl with its standard input and output on pipes.
class Controller {
public:
    explicit Controller(const std::string& protocol = "binary5-low", const std::string& link = "", int speed = 9600);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;
    const std::string& path() const { return path_; }
    // Runs one command; true when it answered "ok". A hangup's "path" line
    // comes first and is kept in path().
    bool cmd(const std::string& line, int timeout_ms = 15000);
    // Runs one command and gives its answer ("ok", "error: ..."), or "" on
    // none in time.
    std::string answer(const std::string& line, int timeout_ms = 15000);
    // The command, then waits until the driver has read every byte.
    bool play(const std::string& line) { return cmd(line) && cmd("sync"); }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buf_, path_;
};

// An X server configuration naming port and speed for the touch screen.
std::string xconfig_for(const std::string& port, const std::string& speed = "9600");

// Settings whose raw readings are pixels on a 1024 x 768 screen.
ConfigData identity_settings(int32_t mode = 0);

// The user id start_driver runs the driver as where the test runs as root.
inline constexpr uid_t DRIVER_UID = 4243;

// vlx_touchd on these files; waits until it reads line (or any line when
// empty) and fails the test otherwise. Where the test runs as root, the
// driver runs in a user namespace as DRIVER_UID, which is root outside:
// a driver that is not root, on the files and pseudo-terminals of the test.
std::unique_ptr<vlxtest::Process> start_driver(const std::string& settings, const std::string& xconfig,
                                               const std::string& line, std::vector<std::string> extra = {},
                                               std::vector<std::string> env = {});

// start_driver as the test's own user, root where it is root.
std::unique_ptr<vlxtest::Process> start_root_driver(const std::string& settings, const std::string& xconfig,
                                                    const std::string& line);

// Times text occurs in s.
int count(const std::string& s, const std::string& text);

}  // namespace drivertest
