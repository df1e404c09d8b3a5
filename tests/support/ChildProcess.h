#pragma once
// Runs another program as the tests and benchmarks need it: to its end, with input given
// and output and errors collected (RunChild), or started and waited for later, its pipes
// kept open meanwhile or its output in files (Child). The environment is this process's
// with some variables set, or only those given.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct ChildOptions {
    // Written to its standard input, which is then closed (RunChild).
    std::string input;
    // "NAME=value" entries set over this process's environment, or instead of it.
    std::vector<std::string> env;
    bool inheritEnv = true;
    // Standard error apart from the output rather than mixed into it; or left as this
    // process's own.
    bool separateErrors = false;
    bool inheritErrors = false;
    // Files instead of pipes: standard input read from inputFile; output (and errors,
    // unless separateErrors or errorFile) written to outputFile, made anew, and left
    // there for the caller. A file is the way for output too large to sit in a pipe
    // nobody reads until the end.
    std::string inputFile, outputFile, errorFile;
};

struct ChildResult {
    int status = -1;  // the wait status; -1 when the program could not be started
    std::string output;
    std::string errors;  // with separateErrors only
    long peakKiB = 0;    // the most memory it held at once (its maximum resident set)
    bool Succeeded() const;
    // "exit 0", "signal 9", "not started".
    std::string Describe() const;
    // The exit status, or 128 + the signal that ended it; -1 when not started.
    int ExitCode() const;
};

// A program started and not yet waited for. argv[0] is looked up on PATH when it has no
// slash. Ending a Child that still runs kills it and waits for it.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&&) = delete;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The pipes, -1 where a file (or nothing) took their place.
    int Input() const { return m_in; }
    int Output() const { return m_out; }
    int Errors() const { return m_err; }
    // Reads the output pipe up to the end of a line (or of the output), without it.
    std::optional<std::string> ReadLine();
    void CloseInput();
    bool Signal(int signal) const;

    // Writes `input` to a pipe still open, closes it, reads the pipes to their end and
    // waits for the program.
    ChildResult Wait(const std::string& input = {});
    // Answers the result when the program has ended (its pipes then read to their end),
    // nothing while it runs.
    std::optional<ChildResult> TryWait();

  private:
    // Writes the input, reads the pipes to their end and closes them.
    void Collect(const std::string& input, ChildResult& result);
    void Close();

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1, m_err = -1;
    ChildOptions m_options;
    std::string m_pending;  // read by ReadLine beyond the line it answered
    std::string m_failure;  // why it could not be started
};

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

}  // namespace testing_support
