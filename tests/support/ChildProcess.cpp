#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

extern char** environ;

namespace testing_support {
namespace {

// Replaces an entry of the same name, or adds one.
void Set(std::vector<std::string>& env, const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (std::string& e : env) {
        if (e.compare(0, name.size(), name) == 0) {
            e = entry;
            return;
        }
    }
    env.push_back(entry);
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Writes the input and reads both outputs at once, so that no pipe fills while this
// side waits on another.
void Exchange(int in, int out, int err, const std::string& input, ChildResult& result) {
    std::size_t written = 0;
    if (input.empty()) {
        ::close(in);
        in = -1;
    }
    while (in >= 0 || out >= 0 || err >= 0) {
        pollfd watch[3] = {{in, POLLOUT, 0}, {out, POLLIN, 0}, {err, POLLIN, 0}};
        if (::poll(watch, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (in >= 0 && (watch[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(in, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) {
                ::close(in);
                in = -1;
            }
        }
        for (int k : {1, 2}) {
            int& fd = k == 1 ? out : err;
            if (fd < 0 || (watch[k].revents & (POLLIN | POLLERR | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (k == 1 ? result.output : result.errors)
                    .append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        }
    }
    if (in >= 0)
        ::close(in);
}

}  // namespace

bool ChildResult::Succeeded() const {
    return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ChildResult::Describe() const {
    if (status < 0)
        return "not started";
    if (WIFEXITED(status))
        return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

int ChildResult::ExitCode() const {
    if (status < 0)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : m_options(options) {
    // Close-on-exec: a server the program starts must not hold these pipes open.
    int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
    const bool errorPipe =
        options.separateErrors && options.errorFile.empty() && !options.inheritErrors;
    if ((options.inputFile.empty() && ::pipe2(in, O_CLOEXEC) != 0) ||
        (options.outputFile.empty() && ::pipe2(out, O_CLOEXEC) != 0) ||
        (errorPipe && ::pipe2(err, O_CLOEXEC) != 0)) {
        m_failure = std::string("pipe: ") + std::strerror(errno);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.inputFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.inputFile.c_str(),
                                         O_RDONLY, 0);
    }
    if (options.outputFile.empty()) {
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    if (!options.errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (errorPipe) {
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    } else if (!options.separateErrors && !options.inheritErrors) {
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    if (options.inheritEnv) {
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
    }
    for (const std::string& entry : options.env)
        Set(env, entry);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    const int spawned = posix_spawnp(&m_pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    m_in = in[1];
    m_out = out[0];
    m_err = err[0];
    if (spawned != 0) {
        m_pid = -1;
        m_failure = "cannot run " + argv.front() + ": " + std::strerror(spawned);
        Close();
    }
}

Child::~Child() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    Close();
}

Child::Child(Child&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_in(std::exchange(other.m_in, -1)),
      m_out(std::exchange(other.m_out, -1)),
      m_err(std::exchange(other.m_err, -1)),
      m_options(std::move(other.m_options)),
      m_pending(std::move(other.m_pending)),
      m_failure(std::move(other.m_failure)) {}

void Child::Close() {
    for (int* fd : {&m_in, &m_out, &m_err}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void Child::CloseInput() {
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

bool Child::Signal(int signal) const {
    return m_pid > 0 && ::kill(m_pid, signal) == 0;
}

std::optional<std::string> Child::ReadLine() {
    while (m_pending.find('\n') == std::string::npos && m_out >= 0) {
        char buffer[4096];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n > 0) {
            m_pending.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            ::close(m_out);
            m_out = -1;
        }
    }
    if (m_pending.empty())
        return std::nullopt;
    const std::size_t end = m_pending.find('\n');
    std::string line = m_pending.substr(0, end);
    m_pending.erase(0, end == std::string::npos ? end : end + 1);
    return line;
}

void Child::Collect(const std::string& input, ChildResult& result) {
    result.output = std::move(m_pending);
    m_pending.clear();
    // A child that ends before reading its input must not end this process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Exchange(m_in, m_out, m_err, input, result);
    std::signal(SIGPIPE, previous);
    m_in = m_out = m_err = -1;
}

ChildResult Child::Wait(const std::string& input) {
    ChildResult result;
    if (m_pid <= 0) {
        (m_options.separateErrors || !m_options.errorFile.empty() ? result.errors : result.output) =
            m_failure;
        return result;
    }
    Collect(input, result);
    rusage usage{};
    while (::wait4(m_pid, &result.status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    result.peakKiB = usage.ru_maxrss;
    return result;
}

std::optional<ChildResult> Child::TryWait() {
    if (m_pid <= 0)
        return Wait();
    ChildResult result;
    rusage usage{};
    if (::wait4(m_pid, &result.status, WNOHANG, &usage) != m_pid)
        return std::nullopt;
    m_pid = -1;
    result.peakKiB = usage.ru_maxrss;
    Collect({}, result);
    return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    Child child(argv, options);
    return child.Wait(options.input);
}

}  // namespace testing_support
