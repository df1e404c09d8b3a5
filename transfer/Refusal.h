#pragma once
// Why a file (or the whole run) cannot go on: the message is complete and names what the
// user can do about it. Thrown by the readers; caught by the command, which then changes
// nothing.

#include <stdexcept>
#include <string>

namespace transfer {

class Refusal : public std::runtime_error {
  public:
    explicit Refusal(const std::string& message) : std::runtime_error(message) {}
};

// A stop asked for by a signal (Ctrl+C, SIGTERM, SIGHUP).
class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int number) : std::runtime_error("interrupted"), signal(number) {}
    int signal;
};

}  // namespace transfer
