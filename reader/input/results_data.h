#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workloads/workload_facts.h"

// What one results file says: one typed row per workload and process, as the parser read it.

// Rank 0 measures each workload alone first, as the baseline; ranks 1 and up are the workers of
// the cluster sections.
enum class Role { Baseline, Worker };

constexpr const char* roleName(Role role) { return role == Role::Baseline ? "baseline" : "worker"; }

// The role a name names, as roleName writes it, or nothing.
inline std::optional<Role> roleNamed(const std::string& name) {
    for (Role role : {Role::Baseline, Role::Worker}) {
        if (name == roleName(role)) return role;
    }
    return std::nullopt;
}

// One process's figure of one workload: the rate that every verdict is made of. Rows are many
// (workloads x processes x files), so a row holds no text of its own: its host is an index into
// the run's names.
struct ResultRow {
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Baseline;
    int rank = 0;
    std::uint32_t host = 0;  // the run's hosts[host]
    double millionsPerSecond = 0;
};

// A row's other figures as the file writes them (six significant digits), and their values:
// kept only where they are written out again (the rows verb).
struct WrittenFigures {
    std::string spentSecondsText;
    std::string millionsPerSecondText;
    std::string megabytesPerSecondText;  // empty where the workload has none
    double spentSeconds = 0;
    std::optional<double> megabytesPerSecond;
};

struct ResultsRun {
    std::string file;       // as given on the command line
    std::string host;  // rank 0's, from the file name; empty if the name was changed
    std::string date;       // YYYY-MM-DD from the file name, or empty
    std::string time;       // HH:MM:SS from the file name, or empty
    int processes = 0;
    // Each processor name once, in the order first seen; hosts[0] is rank 0's (`host`).
    std::vector<std::string> hosts;
    std::vector<std::uint32_t> hostOfRank;  // by rank: where each rank ran, as its first section says
    std::vector<ResultRow> rows;  // workload by workload; rank 0 first, then workers in rank order
    std::vector<WrittenFigures> written;  // per row, when asked for; otherwise empty

    const std::string& hostOf(const ResultRow& row) const { return hosts[row.host]; }
};
