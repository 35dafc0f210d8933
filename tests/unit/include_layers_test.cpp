// The layers of the code, as the folders hold them: a file includes only headers of its own
// folder and of the folders below it. The benchmark's side: workloads, cluster, report, driver,
// with records (what the programs and the reader share) over workloads and under report, and the
// facts recorder over records; the reader's: input, figures, output, verbs, the program, over
// workloads, records and report (never the driver, the facts recorder or the cluster exchange,
// so that it builds and runs without MPI). An include that goes up a layer, or across to the
// other side, fails here with the file and the line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::set<std::string>> kMayInclude = {
    {"workloads", {"workloads"}},
    {"records", {"workloads", "records"}},
    {"cluster", {"workloads", "cluster"}},
    {"report", {"workloads", "records", "cluster", "report"}},
    {"driver", {"workloads", "records", "cluster", "report", "driver"}},
    {"facts", {"workloads", "records", "facts"}},
    {"reader/input", {"workloads", "records", "report", "reader/input"}},
    {"reader/figures", {"workloads", "records", "report", "reader/input", "reader/figures"}},
    {"reader/output", {"workloads", "records", "report", "reader/input", "reader/figures", "reader/output"}},
    {"reader/verbs",
     {"workloads", "records", "report", "reader/input", "reader/figures", "reader/output", "reader/verbs"}},
    {"reader",
     {"workloads", "records", "report", "reader/input", "reader/figures", "reader/output", "reader/verbs", "reader"}},
};

// The folder of a project header named in an include ("reader/figures/summary.h" is in
// "reader/figures"), or "" for a header that is not the project's (<vector>, a generated one).
std::string folderOf(const std::string& header) {
    const std::size_t slash = header.rfind('/');
    return slash == std::string::npos ? "" : header.substr(0, slash);
}

}  // namespace

TEST(IncludeLayers, NoFileIncludesALayerAboveItsOwn) {
    const fs::path root = MEMBENCH_SOURCE_DIR;
    int files = 0;
    for (const auto& [folder, allowed] : kMayInclude) {
        for (const auto& entry : fs::directory_iterator(root / folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".h" && extension != ".cpp") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                if (line.rfind("#include \"", 0) != 0) continue;
                const std::string header = line.substr(10, line.find('"', 10) - 10);
                const std::string included = folderOf(header);
                if (included.empty() || !kMayInclude.count(included)) continue;
                EXPECT_TRUE(allowed.count(included))
                    << folder << "/" << entry.path().filename().string() << ":" << number << " includes " << header;
            }
        }
    }
    EXPECT_GT(files, 50) << "the folders were found";
}
