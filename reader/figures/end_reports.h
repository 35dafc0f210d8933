#pragma once

#include <optional>
#include <string>

// What the launchers and MPI libraries write on standard error when a process of a job ends
// badly, read back from a run's record:
//   Open MPI   "[n2:13814] Signal: Segmentation fault (11)" (its own signal handler), "mpirun
//              noticed that process rank 1 ... exited on signal 11", "Exit code:    139"
//   MPICH      "KILLED BY SIGNAL: 11", "EXIT STRING: Segmentation fault (signal 11)",
//              "EXIT CODE: 139"
//   UCX        "Caught signal 11 (Segmentation fault: ...)" (under either library)
//   Slurm      "srun: error: n2: task 1: Segmentation fault", "... Exited with exit code 139"
// An exit status of 128 + N is the status a shell (a wrapper script) ends with when its child
// was killed by signal N, and is read as that signal.

// The first signal the record reports a process was killed by, leaving out SIGKILL and SIGTERM:
// those are what launchers send the other processes once one has failed, and say nothing of the
// fault. Empty when no report names another signal.
std::optional<int> crashSignal(const std::string& record);

// The first exit status srun reports for a task that exited by itself (not by a signal, nor with
// a status that stands for one). Empty when srun reported none.
std::optional<int> taskExitStatus(const std::string& record);

// The signal an exit status stands for (128 + N, N from 1 to 64), or empty.
std::optional<int> signalOfStatus(int status);
