#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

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
    while (out >= 0 || err >= 0) {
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

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    ChildResult result;
    // Close-on-exec: a server the program starts must not hold these pipes open.
    int in[2], out[2], err[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        (options.separateErrors && ::pipe2(err, O_CLOEXEC) != 0)) {
        result.errors = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, options.separateErrors ? err[1] : out[1],
                                     STDERR_FILENO);
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    if (options.inheritEnv) {
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back(*e);
    }
    for (const std::string& entry : options.env)
        Set(env, entry);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {in[0], out[1], err[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (spawned != 0) {
        for (int fd : {in[1], out[0], err[0]}) {
            if (fd >= 0)
                ::close(fd);
        }
        (options.separateErrors ? result.errors : result.output) =
            "cannot run " + argv.front() + ": " + std::strerror(spawned);
        return result;
    }
    // A child that ends before reading its input must not end this process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    Exchange(in[1], out[0], err[0], options.input, result);
    std::signal(SIGPIPE, previous);
    while (::waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

}  // namespace testing_support
