#pragma once

// Batch jobs on the tests' Slurm: submitted with sbatch and waited for by asking Slurm every
// half second (sbatch --wait asks ever more rarely, and would add seconds to every job).

#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

struct FinishedJob {
    std::string state;    // Slurm's: COMPLETED, FAILED, TIMEOUT, CANCELLED, ...
    int exitStatus = -1;  // the job script's
    std::string output;   // the job's output file
};

// `sbatch --parsable OPTIONS... SCRIPT` with SLURM_CONF and the settings in its environment,
// started in workDir; waits at most `minutes` for the job to end. An empty jobOutput leaves the
// output file to the script's own #SBATCH --output (the output is then not read).
FinishedJob runBatchJob(const fs::path& slurmConf, const std::vector<std::string>& settings,
                        const std::vector<std::string>& sbatchOptions, const std::string& script,
                        const fs::path& jobOutput, const fs::path& workDir, const fs::path& outputDir, int minutes = 5);

// A Slurm command's output (standard error too); a failing command is a test failure.
std::string slurmCommand(const fs::path& slurmConf, const std::string& arguments, const fs::path& outputDir);

}  // namespace e2e
