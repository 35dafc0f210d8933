/*
 * Forks and runs a program, waits for it and works out what the host's CPUs did meanwhile.
 * runMeasured reads the host's busy time before the fork and after the wait, and takes the child's
 * own usage from wait4. The wait status it returns is in the form endAs decodes. The child's pid
 * is shared with the signal handler through a file-level variable.
 */
#include "facts/measured_run.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "facts/host_facts.h"

namespace {

// Stays 0 until the fork has returned, so handOn sends nothing before there is a child.
volatile sig_atomic_t child = 0;

constexpr int kHandedOn[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};

void handOn(int signal) {
    if (child > 0) kill(child, signal);
}

std::optional<double> hostBusySeconds() {
    std::ifstream in("/proc/stat");
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) return std::nullopt;
    return busyCpuSeconds(text.str(), sysconf(_SC_CLK_TCK));
}

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; }

}  // namespace

MeasuredRun runMeasured(char* const* argv) {
    const pid_t parent = getpid();
    const std::optional<double> busyBefore = hostBusySeconds();
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "cluster-membench-facts: cannot start %s: %s\n", argv[0], std::strerror(errno));
        // The layout of a wait status for exit code 127, so endAs ends with 127 here too.
        return {127 << 8, std::nullopt};
    }
    if (pid == 0) {
        // Killed with the recorder: a launcher that ends the recorder by SIGKILL ends the run.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent pid reveals that.
        if (getppid() != parent) _exit(127);
        execvp(argv[0], argv);
        // Saved first, since fprintf may change errno.
        const int error = errno;
        std::fprintf(stderr, "cluster-membench-facts: cannot run %s: %s\n", argv[0], std::strerror(error));
        _exit(error == ENOENT ? 127 : 126);
    }
    child = pid;
    struct sigaction action {};
    action.sa_handler = handOn;
    sigemptyset(&action.sa_mask);
    for (const int signal : kHandedOn) sigaction(signal, &action, nullptr);
    int status = 0;
    rusage usage{};
    // A handed-on signal interrupts the wait with EINTR, so it is resumed until the child is
    // reaped.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    MeasuredRun run;
    run.waitStatus = status;
    const std::optional<double> busyAfter = hostBusySeconds();
    if (busyBefore && busyAfter && *busyAfter >= *busyBefore) {
        run.conditions = RunConditions{wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), *busyAfter - *busyBefore};
    }
    return run;
}

void endAs(int waitStatus) {
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        // runMeasured may have left handOn installed, and raise would then only call it instead of
        // ending the process.
        std::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        // No core of the recorder for the program's crash.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        raise(signal);
        // Reached only if the raised signal did not end the process; SIGTERM (15) gives 143.
        std::_Exit(128 + signal);
    }
    std::_Exit(WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 1);
}
