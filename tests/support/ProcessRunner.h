#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmar::test {

// How a child process is started.
struct ProcessOptions {
    // "NAME=VALUE" entries added to (or replacing in) the test's environment.
    std::vector<std::string> env;
    // Variables removed from the child's environment.
    std::vector<std::string> unset = {"VELMAR_PLUGIN_PATH"};
    // Bytes written to the child's standard input (then closed); none: /dev/null.
    std::optional<std::string> input;
    // Standard output goes to this file (opened for writing, e.g. "/dev/full") instead of
    // being captured.
    std::string outputFile;
    // Working folder of the child; empty: the test's own.
    std::string workingDirectory;
};

// What a finished child did.
struct ProcessResult {
    int status = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it, or 0
    std::string out, err;
    // The child's peak resident memory (ru_maxrss). Linux carries the peak of the forked copy
    // of this process across exec, so the figure is never below this process's resident size
    // at the call: a bound in a test must leave room for it.
    long peakKilobytes = 0;
};

namespace detail {

inline void applyEnvironment(const ProcessOptions& options) {
    for (const auto& name : options.unset)
        ::unsetenv(name.c_str());
    for (const auto& entry : options.env) {
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            ::setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
}

// Replaces the calling (child) process; only returns to _exit on failure.
[[noreturn]] inline void execute(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    _exit(127);
}

}  // namespace detail

// Runs `argv` (argv[0] looked up in PATH when it has no slash) to its end, feeding its
// standard input and collecting standard output and error without ever blocking on a full
// pipe.
inline ProcessResult runProcess(const std::vector<std::string>& argv,
                                const ProcessOptions& options = {}) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
        ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (options.input) {
            ::dup2(in[0], 0);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
        }
        if (!options.outputFile.empty()) {
            const int file = ::open(options.outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0)
                _exit(126);
            ::dup2(file, 1);
        } else {
            ::dup2(out[1], 1);
        }
        ::dup2(err[1], 2);
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0)
            _exit(126);
        detail::applyEnvironment(options);
        detail::execute(argv);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    const std::string input = options.input.value_or("");
    std::size_t written = 0;
    int inFd = in[1];
    if (!options.input || input.empty()) {
        ::close(inFd);
        inFd = -1;
    } else {
        ::fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    int outFd = out[0], errFd = err[0];
    // Writing to a child that exited early must not kill the test.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    while (outFd >= 0 || errFd >= 0 || inFd >= 0) {
        pollfd fds[3];
        int count = 0;
        int outAt = -1, errAt = -1, inAt = -1;
        if (outFd >= 0)
            fds[outAt = count++] = {outFd, POLLIN, 0};
        if (errFd >= 0)
            fds[errAt = count++] = {errFd, POLLIN, 0};
        if (inFd >= 0)
            fds[inAt = count++] = {inFd, POLLOUT, 0};
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        auto drain = [](int& fd, std::string& text) {
            char buffer[65536];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fd);
                fd = -1;
            }
        };
        if (outAt >= 0 && fds[outAt].revents != 0)
            drain(outFd, result.out);
        if (errAt >= 0 && fds[errAt].revents != 0)
            drain(errFd, result.err);
        if (inAt >= 0 && fds[inAt].revents != 0) {
            const ssize_t n = ::write(inFd, input.data() + written, input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.peakKilobytes = usage.ru_maxrss;
    if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    return result;
}

// A child that runs in the background while the test goes on (a server), ended with
// SIGTERM when the object goes. Its standard output can be read line by line.
class BackgroundProcess {
public:
    explicit BackgroundProcess(const std::vector<std::string>& argv,
                               const ProcessOptions& options = {}) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(out[1], 1);
            detail::applyEnvironment(options);
            detail::execute(argv);
        }
        ::close(out[1]);
        m_out = out[0];
    }
    ~BackgroundProcess() { stop(); }
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line the child prints, without its newline; empty once its output ends.
    std::string readLine() {
        std::string line;
        char c = 0;
        while (true) {
            const ssize_t n = ::read(m_out, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || c == '\n')
                return line;
            line += c;
        }
    }

    pid_t pid() const { return m_pid; }

    void stop() {
        if (m_out >= 0) {
            ::close(m_out);
            m_out = -1;
        }
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

}  // namespace velmar::test
