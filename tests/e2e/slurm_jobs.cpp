/*
 * Turns a batch job into a value a test can check: one function submits it and polls its state
 * through the other, which runs a Slurm command in a shell. Failures are recorded as non-fatal
 * expectations, so the caller still gets a result, with exitStatus left at -1 when no end was
 * seen.
 */
#include "slurm_jobs.h"

#include <chrono>
#include <cstdlib>
#include <regex>
#include <thread>

namespace e2e {

FinishedJob runBatchJob(const fs::path& slurmConf, const std::vector<std::string>& settings,
                        const std::vector<std::string>& sbatchOptions, const std::string& script,
                        const fs::path& jobOutput, const fs::path& workDir, const fs::path& outputDir, int minutes) {
    std::vector<std::string> command = {"/usr/bin/env", "SLURM_CONF=" + slurmConf.string()};
    command.insert(command.end(), settings.begin(), settings.end());
    command.insert(command.end(), {"sbatch", "--parsable"});
    if (!jobOutput.empty()) {
        // The job scripts append to their output: each job of a test gets a file of its own.
        std::error_code ignored;
        fs::remove(jobOutput, ignored);
        command.push_back("--output=" + jobOutput.string());
    }
    // Options must precede the script, as sbatch hands every word after it to the script.
    command.insert(command.end(), sbatchOptions.begin(), sbatchOptions.end());
    command.push_back(script);
    FinishedJob finished;
    const JobResult submitted = runCommand(command, workDir, outputDir);
    EXPECT_EQ(submitted.exitStatus, 0) << submitted.errors;
    if (submitted.exitStatus != 0) return finished;
    // With --parsable a cluster name may follow the number: "12;main\n" gives "12".
    const std::string job = submitted.console.substr(0, submitted.console.find_first_of(";\n"));

    // ExitCode is status:signal and only the status is kept, so "0:9" gives 0 and the state must
    // tell the rest.
    const std::regex state(R"(JobState=(\S+))"), exit(R"( ExitCode=(\d+):(\d+))");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(minutes);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string shown = slurmCommand(slurmConf, "scontrol show job -o " + job, outputDir);
        std::smatch match;
        if (std::regex_search(shown, match, state)) finished.state = match[1].str();
        // Any state but these four counts as ended; output without an ExitCode just means another
        // round.
        if (finished.state != "PENDING" && finished.state != "RUNNING" && finished.state != "COMPLETING" &&
            finished.state != "CONFIGURING" && std::regex_search(shown, match, exit)) {
            finished.exitStatus = std::stoi(match[1].str());
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    EXPECT_NE(finished.exitStatus, -1) << "job " << job << " did not end within " << minutes << " minutes";
    if (!jobOutput.empty()) finished.output = readFile(jobOutput);
    return finished;
}

std::string slurmCommand(const fs::path& slurmConf, const std::string& arguments, const fs::path& outputDir) {
    const fs::path out = outputDir / "slurm.txt";
    // The arguments stay unquoted so that the shell splits them and honours the caller's own
    // quotes.
    const std::string command =
        "SLURM_CONF='" + slurmConf.string() + "' " + arguments + " >'" + out.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << arguments << ": " << readFile(out);
    return readFile(out);
}

}  // namespace e2e
