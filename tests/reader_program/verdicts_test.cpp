// compare, reference and check as an administrator runs them, on results files of chosen
// figures: the verdicts, the exit statuses, and references that are not references.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "reader/results_fixture.h"
#include "reader_program/reader_test.h"
#include "support/run_program.h"
#include "support/test_files.h"

namespace fs = std::filesystem;
using testfiles::readFile;
using testfiles::runProgram;
using testfiles::writeFile;

namespace {

constexpr int kCheckFailed = 4;
constexpr int kCheckNotMeasured = 5;

class Verdicts : public ReaderTest {
protected:

    // One results file per time in `seconds`, in the folder: rank 0 on "head", one worker on each
    // of hosts a, b and c, every process taking that time for every workload, except the hosts
    // given their own factor.
    void writeRuns(const std::string& folder, const std::vector<double>& seconds,
                   const std::map<std::string, double>& hostFactor = {}, const std::vector<std::string>& hosts = {"a", "b", "c"}) {
        fs::create_directories(scratch.path / folder);
        for (std::size_t run = 0; run < seconds.size(); ++run) {
            std::vector<FixtureProcess> workers;
            for (const std::string& host : hosts) {
                const auto factor = hostFactor.find(host);
                const double t = seconds[run] * (factor == hostFactor.end() ? 1.0 : factor->second);
                workers.push_back({host, {t, t, t}});
            }
            const std::string stamp = "2026.12.0" + std::to_string(run + 1) + " time 10.00.00.txt";
            writeFile(scratch.path / folder / ("results_memory_windows_clusters @ head @ local date " + stamp),
                      resultsText({"head", {seconds[run], seconds[run], seconds[run]}}, workers));
        }
    }
};

const std::vector<double> kFive = {1.00, 1.02, 0.98, 1.01, 0.99};

// The verdict column of a comparison's CSV row for this label, workload and role (its 11th).
std::string verdictIn(const std::string& csv, const std::string& rowStart) {
    const std::size_t at = csv.find("\n" + rowStart + ",");
    if (at == std::string::npos) return "(no row " + rowStart + ")";
    std::istringstream row(csv.substr(at + 1, csv.find('\n', at + 1) - at - 1));
    std::string field;
    for (int column = 0; column < 11; ++column) std::getline(row, field, ',');
    return field;
}

TEST_F(Verdicts, CompareSaysFasterSlowerNoDifferenceAndTooFewRuns) {
    writeRuns("glibc", kFive);
    writeRuns("jemalloc", {0.25, 0.26, 0.24, 0.255, 0.245});
    writeRuns("slow", {2.0, 2.02, 1.98, 2.01, 1.99});
    writeRuns("noise", {1.005, 0.985, 1.015, 0.995, 1.0});
    const testfiles::ProgramResult csv = reader({"compare", "--format", "csv", "glibc", "jemalloc", "slow", "noise"});
    ASSERT_EQ(csv.exitStatus, 0) << csv.err;
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "label,workload,role,processor,base_runs,runs,base_median_millions_per_second,median_millions_per_second,"
              "ratio,p_value,verdict,noise");
    EXPECT_EQ(verdictIn(csv.out, "jemalloc,AllocateAndKeep,worker,,5,5,16.7772,67.1089,4.00001,0.00793651"), "faster") << csv.out;
    EXPECT_EQ(verdictIn(csv.out, "slow,FillArray,baseline,,5,5,16.7772,8.38861,0.500001,0.00793651"), "slower");
    EXPECT_EQ(verdictIn(csv.out, "noise,AllocateAndFree,worker"), "no difference") << csv.out;

    const testfiles::ProgramResult text = reader({"compare", "glibc", "jemalloc", "noise"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find("jemalloc against glibc:\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("+300.0 %  (p=0.008 n=5+5)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("~       (p="), std::string::npos) << text.out;

    const testfiles::ProgramResult json = reader({"compare", "--format", "json", "--alpha", "0.001", "glibc", "jemalloc"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    const auto rows = nlohmann::json::parse(json.out);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0]["verdict"], "too few runs") << "five runs each cannot reach p below 0.001";

    writeRuns("three", {1.0, 1.01, 0.99});
    writeRuns("three-fast", {0.5, 0.51, 0.49});
    const testfiles::ProgramResult few = reader({"compare", "three", "three-fast"});
    ASSERT_EQ(few.exitStatus, 0) << few.err;
    EXPECT_NE(few.out.find("too few runs  (p>=0.100 at best with n=3+3; needs 4 runs each)"), std::string::npos)
        << few.out;
}

// A reference holds later runs to its figures: runs that scatter, or were made beside other
// processes' load, are refused with one line naming each figure above its limit, and nothing on
// standard output; asked to (--accept-noisy), it is made, records why, and check says so.
TEST_F(Verdicts, AReferenceOfNoisyRunsIsRefusedUnlessAskedAndThenSaysWhy) {
    writeRuns("scattered", {1.0, 1.3, 0.8, 1.2, 0.9});
    const testfiles::ProgramResult refused = reader({"reference", "scattered"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
    EXPECT_EQ(refused.err.rfind("cluster-membench-results: no reference of runs too noisy for one: spread 0.25 of ", 0), 0u)
        << refused.err;
    EXPECT_NE(refused.err.find(", above 0.1; "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("give --accept-noisy to make it all the same"), std::string::npos) << refused.err;
    EXPECT_EQ(reader({"reference", "--max-spread", "0.3", "scattered"}).exitStatus, 0) << "a limit of one's own";

    const testfiles::ProgramResult accepted = reader({"reference", "--accept-noisy", "scattered"});
    ASSERT_EQ(accepted.exitStatus, 0) << accepted.err;
    EXPECT_EQ(accepted.err.rfind("cluster-membench-results: warning: a reference of runs too noisy for one, as "
                                 "--accept-noisy asks: spread 0.25 of ",
                                 0),
              0u)
        << accepted.err;
    const auto reference = nlohmann::json::parse(accepted.out);
    ASSERT_TRUE(reference.contains("accepted_noisy")) << accepted.out;
    EXPECT_EQ(reference["accepted_noisy"].size(), 12u) << "every row of the four hosts and three workloads";
    writeFile(scratch.path / "noisy-ref.json", accepted.out);
    const testfiles::ProgramResult described = reader({"check", "--reference", "noisy-ref.json"});
    EXPECT_EQ(described.exitStatus, 0) << described.err;
    EXPECT_NE(described.out.find(", from runs accepted as noisy (spread 0.25 of "), std::string::npos) << described.out;

    // Quiet figures, but one run of host b made while other processes kept two CPUs busy: what
    // its ranks' recorder took before and after the run says so.
    writeRuns("loaded", kFive);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(scratch.path / "loaded")) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // One run per folder, so that its facts belong to it.
    fs::create_directories(scratch.path / "loaded-runs" / "run-1");
    fs::rename(files[0], scratch.path / "loaded-runs" / "run-1" / files[0].filename());
    const auto record = [&](int rank, const std::string& host, double busy) {
        writeFile(scratch.path / "loaded-runs" / "run-1" / ("facts.rank-" + std::to_string(rank) + ".json"),
                  "{\"rank\": " + std::to_string(rank) + ", \"host\": \"" + host +
                      "\", \"run\": {\"seconds\": 10, \"cpu_seconds\": 9.5, \"host_busy_cpu_seconds\": " +
                      std::to_string(busy) + "}}");
    };
    record(0, "head", 10);
    record(1, "a", 12);
    record(2, "b", 30);  // 30 - 9.5 = 20.5 CPU seconds of others over 10 s
    record(3, "c", 9.6);
    const testfiles::ProgramResult loaded = reader({"reference", "loaded-runs"});
    EXPECT_EQ(loaded.exitStatus, 1);
    EXPECT_NE(loaded.err.find("other processes took 2 CPUs on b beside its run, above 0.5"), std::string::npos)
        << loaded.err;
    EXPECT_EQ(loaded.err.find(" on a "), std::string::npos) << "0.25 CPUs beside a run is within the limit\n" << loaded.err;
    EXPECT_EQ(reader({"reference", "--max-other-cpus", "3", "loaded-runs"}).exitStatus, 0);
}

// A difference between runs that scatter, or that were made beside a load, is noisy with why,
// never a bare faster or slower.
TEST_F(Verdicts, ADifferenceBetweenNoisyRunsIsNoisyWithWhy) {
    writeRuns("quiet", kFive);
    // 0.8 times the time, scattering by a quarter: not a change to trust.
    writeRuns("scattered", {0.6, 0.95, 0.8, 0.65, 0.9});
    const testfiles::ProgramResult text = reader({"compare", "quiet", "scattered"});
    ASSERT_EQ(text.exitStatus, 0) << text.err;
    EXPECT_NE(text.out.find(" % noisy  (p=0.008 n=5+5; runs of scattered spread 0.23)"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("faster"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\n\"noisy\": the test sees a difference, but the runs of one side scatter more than 0.1 "
                            "(by a third of the change or more) or were made beside other processes taking more than "
                            "0.5 CPUs: no evidence of a change."),
              std::string::npos)
        << text.out;
    const testfiles::ProgramResult csv = reader({"compare", "--format", "csv", "quiet", "scattered"});
    EXPECT_EQ(verdictIn(csv.out, "scattered,FillArray,worker"), "noisy") << csv.out;
    EXPECT_NE(csv.out.find(",noisy,runs of scattered spread 0.23\n"), std::string::npos) << csv.out;

    // Four times as fast, scattering by a fifth: the change is far beyond the scatter.
    writeRuns("fast", {0.2, 0.25, 0.3, 0.22, 0.28});
    const testfiles::ProgramResult fast = reader({"compare", "--format", "csv", "quiet", "fast"});
    EXPECT_EQ(verdictIn(fast.out, "fast,FillArray,worker"), "faster") << fast.out;
}

TEST_F(Verdicts, RunsPassAgainstTheirOwnReference) {
    writeRuns("after-maintenance", kFive);
    const testfiles::ProgramResult made = reader({"reference", "after-maintenance"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const auto reference = nlohmann::json::parse(made.out);
    EXPECT_EQ(reference["format"], "cluster-membench-reference");
    EXPECT_EQ(reference["version"], 1);
    EXPECT_EQ(reference["labels"], nlohmann::json::array({"after-maintenance"}));
    EXPECT_EQ(reference["rows"].size(), 3u * 4);
    writeFile(scratch.path / "ref.json", made.out);

    const testfiles::ProgramResult check = reader({"check", "--reference", "ref.json", "after-maintenance"});
    EXPECT_EQ(check.exitStatus, 0) << check.out << check.err;
    EXPECT_EQ(check.out.find("FAIL"), std::string::npos);
    EXPECT_NE(check.out.find("Tolerance 0.10: a row fails below 0.90 x its reference median"), std::string::npos)
        << check.out;
}

TEST_F(Verdicts, ASlowOrMissingHostFailsTheCheckWithItsOwnStatus) {
    writeRuns("good", kFive);
    writeFile(scratch.path / "ref.json", reader({"reference", "good"}).out);
    // Host b at half its speed, host c gone, host d new.
    writeRuns("later", kFive, {{"b", 2.0}}, {"a", "b", "d"});
    const testfiles::ProgramResult text = reader({"check", "--reference", "ref.json", "later"});
    EXPECT_EQ(text.exitStatus, kCheckFailed) << text.err;
    EXPECT_EQ(text.out.rfind("FAIL b AllocateAndFree worker: 8.39 M/s, reference 16.8 (0.50x, below 0.90)\n", 0), 0u)
        << text.out;
    EXPECT_NE(text.out.find("\nMISSING c FillArray worker: no runs, reference 16.8\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("FAIL a "), std::string::npos);
    EXPECT_EQ(text.out.find("FAIL d "), std::string::npos) << "a new host is no failure";

    const testfiles::ProgramResult csv = reader({"check", "--format", "csv", "--reference", "ref.json", "later"});
    EXPECT_EQ(csv.exitStatus, kCheckFailed);
    EXPECT_EQ(csv.out.substr(0, csv.out.find('\n')),
              "processor,workload,role,reference_millions_per_second,millions_per_second,ratio,runs,verdict,differences");
    EXPECT_NE(csv.out.find("\nb,AllocateAndKeep,worker,16.7772,8.38861,0.500001,5,fail,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\nd,AllocateAndKeep,worker,,16.7772,,5,new,"), std::string::npos) << csv.out;

    // A looser tolerance lets host b pass; host c is still missing: not measured, never a pass.
    const testfiles::ProgramResult loose = reader({"check", "--tolerance", "0.6", "--reference", "ref.json", "later"});
    EXPECT_EQ(loose.exitStatus, kCheckNotMeasured);
    EXPECT_EQ(loose.out.find("FAIL b"), std::string::npos) << loose.out;
}

TEST_F(Verdicts, AReferenceThatIsNoReferenceIsRefusedWithOneLine) {
    writeRuns("runs", kFive);
    writeFile(scratch.path / "good.json", reader({"reference", "runs"}).out);
    auto edited = [&](const std::function<void(nlohmann::json&)>& edit) {
        nlohmann::json json = nlohmann::json::parse(readFile(scratch.path / "good.json"));
        edit(json);
        return json.dump();
    };
    const struct {
        std::string text;
        std::string problem;
    } cases[] = {
        {"not json {", "it is not JSON"},
        // Refused on its text, before a JSON library builds a million nested arrays.
        {std::string(1u << 20, '['), "it nests deeper than any reference"},
        {"{\"format\": \"" + std::string(100, '[') + "\"}", "its format is \"" + std::string(100, '[') + "\""},
        {"[1, 2]", "it is not a JSON object"},
        {edited([](nlohmann::json& j) { j["format"] = "something-else"; }), "its format is \"something-else\""},
        {edited([](nlohmann::json& j) { j["version"] = 2; }), "its version is 2; this program reads version 1"},
        {edited([](nlohmann::json& j) { j.erase("rows"); }), "it has no \"rows\""},
        {edited([](nlohmann::json& j) { j["rows"][3].erase("workload"); }), "row 4 has no \"workload\""},
        {edited([](nlohmann::json& j) { j["rows"][0]["median_millions_per_second"] = "fast"; }),
         "row 1 \"median_millions_per_second\" is not a number"},
    };
    for (const auto& c : cases) {
        writeFile(scratch.path / "ref.json", c.text);
        const testfiles::ProgramResult result = reader({"check", "--reference", "ref.json", "runs"});
        EXPECT_EQ(result.exitStatus, 1) << c.problem;
        EXPECT_EQ(result.out, "") << c.problem;
        EXPECT_EQ(result.err, "cluster-membench-results: ref.json: not a reference of cluster-membench: " + c.problem + "\n");
    }
}

// A tolerance tighter than the reference's own scatter supports (twice its largest spread) is
// said in one line naming the tolerance that would do, also when the scatter is below the
// tolerance itself but near it; a tolerance that the scatter supports is not.
TEST_F(Verdicts, ATolerancesTighterThanTheReferencesScatterSupportsIsSaidWithTheOneThatWould) {
    writeRuns("noisy", {1.0, 1.3, 0.8, 1.2, 0.9});
    writeRuns("near", {1.0, 1.08, 0.92, 1.04, 0.96});
    const struct {
        const char* runs;
        const char* tolerance;
        std::string said;  // empty: nothing said
    } cases[] = {
        {"noisy", "0.1", "use --tolerance 0.50 or more (twice the largest scatter)"},
        {"near", "0.1", "use --tolerance 0.13 or more (twice the largest scatter)"},
        {"near", "0.13", ""},
    };
    for (const auto& c : cases) {
        // Runs that scatter this much make a reference only when asked to.
        writeFile(scratch.path / "ref.json", reader({"reference", "--accept-noisy", c.runs}).out);
        const testfiles::ProgramResult result =
            reader({"check", "--reference", "ref.json", "--tolerance", c.tolerance, c.runs});
        EXPECT_EQ(result.exitStatus, 0) << result.out;
        if (c.said.empty()) {
            EXPECT_EQ(result.err, "") << c.runs;
            continue;
        }
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind(std::string("cluster-membench-results: warning: the tolerance ") + c.tolerance +
                                       " is tighter than the reference's own scatter supports (",
                                   0),
                  0u)
            << result.err;
        EXPECT_NE(result.err.find("healthy rows may fail on noise alone; " + c.said), std::string::npos) << result.err;
    }
}

// A host that would fail but whose recorded facts show it was busy during its run (a load
// above its CPUs) is named busy, with how, not slow; with a higher --busy-load it fails.
TEST_F(Verdicts, AHostBusyDuringItsRunsIsNamedBusyRatherThanSlow) {
    writeRuns("good", kFive);
    writeFile(scratch.path / "ref.json", reader({"reference", "good"}).out);
    writeRuns("later", {1.0}, {{"c", 2.0}});
    writeFile(scratch.path / "later" / "facts.rank-3.json",
              R"({"rank": 3, "host": "c", "threads": "2", "load_average": "6.5"})");
    writeFile(scratch.path / "later" / "facts.rank-1.json",
              R"({"rank": 1, "host": "a", "threads": "2", "load_average": "0.5"})");
    const testfiles::ProgramResult busy = reader({"check", "--reference", "ref.json", "later"});
    EXPECT_EQ(busy.exitStatus, kCheckNotMeasured) << "a busy host was not measured, and has not passed";
    EXPECT_NE(busy.out.find("\nBUSY c AllocateAndKeep worker: "), std::string::npos) << busy.out;
    EXPECT_NE(busy.out.find("\n  c: busy during its runs (load 6.5 on 2 CPUs)"), std::string::npos) << busy.out;
    EXPECT_EQ(busy.out.find("FAIL "), std::string::npos) << busy.out;
    EXPECT_NE(busy.out.find(" 0 failing, 0 missing, 3 of busy hosts, "), std::string::npos) << busy.out;
    const testfiles::ProgramResult csv = reader({"check", "--reference", "ref.json", "--format", "csv", "later"});
    EXPECT_NE(csv.out.find("\nc,AllocateAndKeep,worker,"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find(",busy,busy during its runs (load 6.5 on 2 CPUs)"), std::string::npos) << csv.out;

    const testfiles::ProgramResult slow =
        reader({"check", "--reference", "ref.json", "--busy-load", "10", "later"});
    EXPECT_EQ(slow.exitStatus, kCheckFailed);
    EXPECT_NE(slow.out.find("\nFAIL c AllocateAndKeep worker: "), std::string::npos) << slow.out;
    EXPECT_EQ(slow.out.find("BUSY"), std::string::npos) << slow.out;
}

// A failing ratio is shown with the digits that show why it fails: never "0.90x, below 0.90".
TEST_F(Verdicts, AFailingRatioIsShownBelowItsFloor) {
    writeRuns("good", kFive);
    writeFile(scratch.path / "ref.json", reader({"reference", "good"}).out);
    writeRuns("later", {1.0}, {{"c", 1.0 / 0.8959}});
    const testfiles::ProgramResult result = reader({"check", "--reference", "ref.json", "later"});
    EXPECT_EQ(result.exitStatus, kCheckFailed) << result.out;
    EXPECT_NE(result.out.find("(0.896x, below 0.90)"), std::string::npos) << result.out;
}

}  // namespace
