/*
 * Forks a child whose output goes to two files in a scratch folder, polls until it ends or its
 * time is up, then reads the files back. Since these are files and not pipes, a talkative child
 * cannot block on a full pipe while the parent only polls.
 */
#include "run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "test_files.h"

namespace testfiles {

ProgramResult runProgram(const std::vector<std::string>& command, const std::filesystem::path& workDir,
                         const std::vector<std::string>& environment, int seconds) {
    ScratchFolder outputs;
    const std::filesystem::path outFile = outputs.path / "out";
    const std::filesystem::path errFile = outputs.path / "err";
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Gives the child a process group numbered by its pid, so that kill(-pid) below also
        // reaches processes it started that stayed in the group.
        setpgid(0, 0);
        // Whatever the test runner ignores (one started in the background ignores SIGINT) is
        // not ignored by the program under test.
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM}) ::signal(signal, SIG_DFL);
        // _exit runs no destructors, so the child's copy of `outputs` does not remove the folder
        // the parent still needs. Status 126 means the setup failed, 127 that execv did.
        if (chdir(workDir.c_str()) != 0) _exit(126);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        // No PATH search takes place, and a relative program path is resolved against workDir,
        // because chdir came first.
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(-pid, SIGKILL);
            // Reaps the killed child and fills `status`, which then yields 128 + 9 = 137.
            waitpid(pid, &status, 0);
            result.err = "killed after " + std::to_string(seconds) + " s\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readFile(outFile);
    // Appends, so that the timeout message stays ahead of the program's own text.
    result.err += readFile(errFile);
    return result;
}

}  // namespace testfiles
