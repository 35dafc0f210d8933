/*
 * Builds launcher command lines, runs them as child processes and turns what they leave into a
 * JobResult. A job goes from options to a word list, then to a forked child whose output goes to
 * two files in outputDir, and finishJob waits for it and reads those files back. RunningJob
 * carries the process id, the write end of the input pipe and the file paths between these steps.
 * Input must be sent before finishJob, which closes the pipe. The rest probes the machine and
 * brings script-made environments up and down around a test.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "e2e_config.h"

namespace e2e {

// The path members are initialised in declaration order before this body runs, so scratch has to
// stay declared ahead of the folders built from it.
ScratchTest::ScratchTest() {
    fs::create_directory(workDir);
    fs::create_directory(outputDir);
}

std::vector<std::string> jobCommand(const JobOptions& options) {
    std::vector<std::string> command = options.launcherPrefix;
    if (options.launcher.empty()) {
        command.push_back(kLauncherPath);
        command.insert(command.end(), kLauncherFlags.begin(), kLauncherFlags.end());
        command.insert(command.end(), options.launcherArgs.begin(), options.launcherArgs.end());
        command.push_back(kLauncherProcessFlag);
        command.push_back(std::to_string(options.processes));
    } else {
        command.insert(command.end(), options.launcher.begin(), options.launcher.end());
    }
    command.insert(command.end(), options.wrapper.begin(), options.wrapper.end());
    command.push_back(kProgramPath);
    return command;
}

std::vector<std::string> launcherFor(int processes) {
    JobOptions options;
    options.processes = processes;
    std::vector<std::string> command = jobCommand(options);
    command.pop_back();  // the program: the caller puts its own command there
    return command;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

RunningJob startJob(const JobOptions& options, const fs::path& workDir, const fs::path& outputDir) {
    return startCommand(jobCommand(options), options.input.has_value(), workDir, outputDir);
}

RunningJob startCommand(const std::vector<std::string>& command, bool piped, const fs::path& workDir,
                        const fs::path& outputDir) {
    RunningJob job;
    job.consoleFile = outputDir / "console.txt";
    job.errorFile = outputDir / "errors.txt";

    int pipeFds[2] = {-1, -1};
    if (piped && pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");

    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leads a process group numbered like its pid, which lets finishJob kill the
        // launcher together with the processes still in that group.
        setpgid(0, 0);
        // As a user's shell starts commands: whatever the test runner ignores (a runner started
        // in the background ignores SIGINT) is not ignored by the programs under test.
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) std::signal(signal, SIG_DFL);
        // A blocked-signal mask survives exec just as ignored signals do, so it is emptied too.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
        // the test process. Status 126 means the child's setup failed, 127 below that exec did.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        const int in = piped ? pipeFds[0] : open("/dev/null", O_RDONLY);
        const int out = open(job.consoleFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(job.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (piped) {
            // If the child kept its copy of the write end, reading standard input would never
            // reach the end, even after finishJob closes the parent's copy.
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        std::vector<char*> argv;
        for (const auto& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // execv does not search PATH, and it returns only on failure.
        execv(argv[0], argv.data());
        _exit(127);
    }
    job.pid = pid;
    if (piped) {
        close(pipeFds[0]);
        job.inputFd = pipeFds[1];
    }
    return job;
}

void sendInput(RunningJob& job, const std::string& text) {
    if (job.inputFd < 0) return;
    ssize_t written = write(job.inputFd, text.data(), text.size());
    (void)written;
}

namespace {

// Reads the whole file again about every 50 ms, so text that arrives in several writes is still
// found. With a limit of 0 seconds the file is not looked at.
bool waitForText(const RunningJob& job, const fs::path& file, const std::string& text, int seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(file).find(text) != std::string::npos) return true;
        int status = 0;
        if (waitpid(job.pid, &status, WNOHANG) == job.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace

bool waitForConsole(const RunningJob& job, const std::string& text, int seconds) {
    return waitForText(job, job.consoleFile, text, seconds);
}

bool waitForErrors(const RunningJob& job, const std::string& text, int seconds) {
    return waitForText(job, job.errorFile, text, seconds);
}

JobResult finishJob(RunningJob& job, int seconds) {
    // Closing the pipe gives the job its end of input; a program that reads to the end would
    // otherwise wait until the time limit.
    if (job.inputFd >= 0) {
        close(job.inputFd);
        job.inputFd = -1;
    }
    JobResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(job.pid, &status, WNOHANG);
        if (done == job.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            // The negative pid addresses the whole process group made in startCommand.
            kill(-job.pid, SIGKILL);
            waitpid(job.pid, &status, 0);
            result.errors = "job killed after " + std::to_string(seconds) + " s\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Follows the shell's convention: exit 3 gives 3, and death by SIGKILL (9) gives 128 + 9 =
    // 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.console = readFile(job.consoleFile);
    // Appended, so that the message about a killed job stays in front of the job's own errors.
    result.errors += readFile(job.errorFile);
    return result;
}

JobResult runJob(const JobOptions& options, const fs::path& workDir, const fs::path& outputDir) {
    RunningJob job = startJob(options, workDir, outputDir);
    if (options.input) sendInput(job, *options.input);
    return finishJob(job, 300);
}

JobResult runCommand(const std::vector<std::string>& command, const fs::path& workDir,
                     const fs::path& outputDir) {
    RunningJob job = startCommand(command, false, workDir, outputDir);
    return finishJob(job, 120);
}

// Empty lines are kept and a final line end adds none: "a\n\nb\n" gives "a", "" and "b", and empty
// text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));  // a last line without its line end
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The order is whatever the directory iterator yields, so a caller that compares lists has to
// sort.
std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    }
    return names;
}

bool fileIsOpenAnywhere(const fs::path& file) {
    // The links under /proc show resolved paths, so the wanted path is resolved before comparing.
    const fs::path wanted = fs::weakly_canonical(file);
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string pidText = process.path().filename().string();
        if (pidText.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code fdError;
        // With an error code, a folder that cannot be opened yields an empty range, so a process
        // that has just ended is passed over instead of throwing.
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", fdError)) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (!linkError && target == wanted) return true;
        }
    }
    return false;
}

fs::path writeScript(const fs::path& file, const std::string& body) {
    writeFile(file, "#!/bin/sh\n" + body);
    // Replaces the mode with 0744: only the owner may execute the script.
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    return file;
}

std::string hostName() {
    char name[256] = {};
    // The last byte is held back and stays zero, so a name cut to fit is still terminated.
    gethostname(name, sizeof name - 1);
    return name;
}

// Tries it for real: the write happens inside the new namespace, so the machine's own name stays.
// A missing unshare or a refused write gives a non-zero status, hence false.
bool canSetHostNamePerProcess() {
    return std::system("unshare --uts sh -c 'printf %s probe > /proc/sys/kernel/hostname' "
                       ">/dev/null 2>&1") == 0;
}

namespace {
// Single quotes keep blanks and $ literal; the word must not contain a single quote itself.
std::string shellQuoted(const std::string& word) { return "'" + word + "'"; }
}  // namespace

bool EnvironmentTest::bringUpEnvironment(const std::string& script,
                                         const std::vector<std::string>& arguments,
                                         const std::string& whatItNeeds) {
    const fs::path log = scratch.path / "environment.log";
    std::string command = "sh " + shellQuoted(script) + " up " + shellQuoted(environmentDir.string());
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    command += " >" + shellQuoted(log.string()) + " 2>&1";
    if (std::system(command.c_str()) == 0) {
        // Remembered only after success, since TearDown takes an empty script_ to mean there is
        // nothing to bring down.
        script_ = script;
        return true;
    }
    const std::string why = "cannot make the test environment here (" + whatItNeeds + "): " + readFile(log);
    if (environmentMustBeMade()) {
        ADD_FAILURE() << why;
    } else {
        // GTEST_SKIP returns from the function it stands in without a value, which the lambda
        // allows and this bool function would not.
        [&] { GTEST_SKIP() << why; }();  // marks the test skipped; SetUp returns on false
    }
    return false;
}

void EnvironmentTest::TearDown() {
    if (script_.empty()) return;
    const std::string command = "sh " + shellQuoted(script_) + " down " + shellQuoted(environmentDir.string());
    EXPECT_EQ(std::system(command.c_str()), 0) << "bringing the test environment down failed";
}

// CI only has to be set; its value does not matter.
bool environmentMustBeMade() { return std::getenv("CI") != nullptr && geteuid() == 0; }

// The first variable that is set and not empty wins: with only PMI_RANK=2 the script gets rank=2,
// and with none of them rank=0.
std::string rankVariableScript() {
    // Open MPI names the rank OMPI_COMM_WORLD_RANK, MPICH's launcher PMI_RANK, Slurm SLURM_PROCID.
    return "rank=${OMPI_COMM_WORLD_RANK:-${PMI_RANK:-${SLURM_PROCID:-0}}}\n";
}

}  // namespace e2e
