// The metrics of summary and check in the tools administrators run: Prometheus's own promtool
// judges the text, and a real node_exporter, started by the test on a loopback port with its
// textfile collector on a folder of the test, serves our samples. Both from Debian's packages
// (prometheus, prometheus-node-exporter), which the test command installs.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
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

const std::string kPromtool = "/usr/bin/promtool";
const std::string kNodeExporter = "/usr/bin/prometheus-node-exporter";

// Host names that the text format must escape, or that are not UTF-8.
const std::vector<std::string> kHostileHosts = {"quote\"host", "back\\slash", std::string("\xff\xfe-bytes"), "plain"};

class Metrics : public ReaderTest {
protected:

    void SetUp() override {
        for (const std::string& tool : {kPromtool, kNodeExporter}) {
            if (fs::exists(tool)) continue;
            const std::string why = tool + " is missing (Debian packages prometheus, prometheus-node-exporter)";
            // Where CI runs, as root, the test command has installed them: missing is a failure.
            if (std::getenv("CI") != nullptr && geteuid() == 0) FAIL() << why;
            GTEST_SKIP() << why;
        }
        // Three runs whose workers stand on the hostile hosts, in a folder whose name holds a
        // line end (a label value).
        const fs::path folder = scratch.path / "lab\nel";
        fs::create_directories(folder);
        for (int run = 0; run < 3; ++run) {
            std::vector<FixtureProcess> workers;
            for (const std::string& host : kHostileHosts) workers.push_back({host, {0.5, 1.0, 0.25}});
            writeFile(folder / ("results_memory_windows_clusters @ head @ local date 2026.12.0" + std::to_string(run + 1) +
                                " time 10.00.00.txt"),
                      resultsText({"head", {0.5, 1.0, 0.25}}, workers));
        }
        writeFile(scratch.path / "ref.json", reader({"reference", "lab\nel"}).out);
    }

};

// The alert rules the package ships, as Prometheus loads them (promtool check rules), and as
// their unit tests (tests/prometheus) expect them to fire, and not to fire, on given series.
TEST(AlertRules, LoadAndFireAsTheirTestsExpect) {
    if (!fs::exists(kPromtool)) {
        const std::string why = kPromtool + " is missing (Debian package prometheus)";
        if (std::getenv("CI") != nullptr && geteuid() == 0) FAIL() << why;
        GTEST_SKIP() << why;
    }
    const fs::path rules = MEMBENCH_RULES_FILE;
    const testfiles::ProgramResult checked = runProgram({kPromtool, "check", "rules", rules.string()}, rules.parent_path());
    EXPECT_EQ(checked.exitStatus, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("SUCCESS: 8 rules found"), std::string::npos) << checked.out;
    const fs::path tests = MEMBENCH_RULES_TEST_FILE;
    const testfiles::ProgramResult tested = runProgram({kPromtool, "test", "rules", tests.string()}, tests.parent_path());
    EXPECT_EQ(tested.exitStatus, 0) << tested.out << tested.err;
    EXPECT_NE(tested.out.find("SUCCESS"), std::string::npos) << tested.out;
}

// promtool's judgement of a text, read from its standard input.
testfiles::ProgramResult promtoolCheck(const fs::path& file) {
    return runProgram({"/bin/sh", "-c", kPromtool + " check metrics < '" + file.string() + "'"}, file.parent_path());
}

TEST_F(Metrics, PromtoolAcceptsTheMetricsOfSummaryAndCheck) {
    for (const std::vector<std::string>& verb :
         {std::vector<std::string>{"summary", "--format", "prometheus", "lab\nel"},
          std::vector<std::string>{"check", "--reference", "ref.json", "--format", "prometheus", "lab\nel"}}) {
        const testfiles::ProgramResult metrics = reader(verb);
        ASSERT_EQ(metrics.exitStatus, 0) << metrics.err;
        writeFile(scratch.path / "metrics.prom", metrics.out);
        const testfiles::ProgramResult judged = promtoolCheck(scratch.path / "metrics.prom");
        EXPECT_EQ(judged.exitStatus, 0) << verb[0] << ":\n" << judged.out << judged.err << metrics.out;
        EXPECT_EQ(judged.out + judged.err, "") << "no lint complaints";
    }
    const std::string summary = reader({"summary", "--format", "prometheus", "lab\nel"}).out;
    EXPECT_NE(summary.find("{label=\"lab\\nel\",workload=\"AllocateAndFree\",host=\"quote\\\"host\",role=\"worker\"} "
                           "33554400\n"),
              std::string::npos)
        << summary;
    EXPECT_NE(summary.find("host=\"back\\\\slash\","), std::string::npos);
    EXPECT_NE(summary.find("host=\"\\\\xff\\\\xfe-bytes\","), std::string::npos) << "bytes that are not UTF-8";
}

// A check of some hosts updates the metrics file of all (--update): its hosts' series are
// replaced, every other host's stay, the counts are made over all; promtool accepts the
// result. A file that holds metrics no check writes is not updated, and stays as it was.
TEST_F(Metrics, ACheckOfSomeHostsUpdatesTheirSeriesAndKeepsTheOthers) {
    const fs::path file = scratch.path / "check.prom";
    ASSERT_EQ(reader({"check", "--reference", "ref.json", "--format", "prometheus", "--output", file.string(), "lab\nel"})
                  .exitStatus,
              0);
    const std::string before = readFile(file);
    // "plain" alone, against a reference ten times faster: it fails, and only its series change.
    std::string fast = readFile(scratch.path / "ref.json");
    for (std::size_t at = fast.find("\"median_millions_per_second\": "); at != std::string::npos;
         at = fast.find("\"median_millions_per_second\": ", at + 1)) {
        fast.insert(at + 30, "9");
    }
    writeFile(scratch.path / "fast.json", fast);
    const testfiles::ProgramResult updated = reader({"check", "--reference", "fast.json", "--hosts", "plain", "--format",
                                                     "prometheus", "--output", file.string(), "--update", "lab\nel"});
    EXPECT_EQ(updated.exitStatus, 4) << updated.err;
    const std::string after = readFile(file);
    EXPECT_NE(after.find("cluster_membench_check_pass{host=\"plain\",workload=\"FillArray\",role=\"worker\"} 0\n"),
              std::string::npos)
        << after;
    EXPECT_EQ(after.find("cluster_membench_check_pass{host=\"plain\",workload=\"FillArray\",role=\"worker\"} 1\n"),
              std::string::npos)
        << "the host's earlier series are gone\n" << after;
    for (const std::string& kept : {std::string("cluster_membench_check_pass{host=\"quote\\\"host\",workload=\"FillArray\",role=\"worker\"} 1\n"),
                                    std::string("cluster_membench_check_pass{host=\"\\\\xff\\\\xfe-bytes\",workload=\"FillArray\",role=\"worker\"} 1\n"),
                                    std::string("cluster_membench_check_pass{host=\"head\",workload=\"FillArray\",role=\"baseline\"} 1\n")}) {
        EXPECT_NE(before.find(kept), std::string::npos) << kept << before;
        EXPECT_NE(after.find(kept), std::string::npos) << kept << after;
    }
    EXPECT_NE(after.find("\ncluster_membench_check_failing_hosts 1\n"), std::string::npos) << after;
    const testfiles::ProgramResult judged = promtoolCheck(file);
    EXPECT_EQ(judged.exitStatus, 0) << judged.out << judged.err << after;
    EXPECT_EQ(judged.out + judged.err, "");

    // The summary's metrics are no check's: refused, left as they were.
    const fs::path summary = scratch.path / "summary.prom";
    ASSERT_EQ(reader({"summary", "--format", "prometheus", "--output", summary.string(), "lab\nel"}).exitStatus, 0);
    const std::string summaryText = readFile(summary);
    const testfiles::ProgramResult refused = reader({"check", "--reference", "ref.json", "--format", "prometheus", "--output",
                                                     summary.string(), "--update", "lab\nel"});
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err, "cluster-membench-results: " + summary.string() +
                               ": holds cluster_membench_runs, which no check writes: not "
                               "updated\n");
    EXPECT_EQ(readFile(summary), summaryText);
}

// A port on the loopback address that nothing listens on just now.
int freeLoopbackPort() {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// The body of GET /metrics on the loopback port, or empty when nothing answers.
std::string getMetrics(int port) {
    const int connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string response;
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET /metrics HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (write(connection, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buffer[65536];
            for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) response.append(buffer, got);
        }
    }
    close(connection);
    const std::size_t body = response.find("\r\n\r\n");
    return body == std::string::npos ? "" : response.substr(body + 4);
}

TEST_F(Metrics, NodeExporterServesTheSamplesItsTextfileCollectorReads) {
    const fs::path textfiles = scratch.path / "textfiles";
    fs::create_directories(textfiles);
    ASSERT_EQ(reader({"summary", "--format", "prometheus", "--output", (textfiles / "membench.prom").string(), "lab\nel"})
                  .exitStatus,
              0);
    ASSERT_EQ(reader({"check", "--reference", "ref.json", "--format", "prometheus", "--output",
                      (textfiles / "membench-check.prom").string(), "lab\nel"})
                  .exitStatus,
              0);
    const int port = freeLoopbackPort();
    const pid_t exporter = fork();
    ASSERT_GE(exporter, 0);
    if (exporter == 0) {
        const std::string listen = "--web.listen-address=127.0.0.1:" + std::to_string(port);
        const std::string folder = "--collector.textfile.directory=" + textfiles.string();
        if (freopen("/dev/null", "w", stdout) == nullptr ||
            freopen((scratch.path / "exporter.log").c_str(), "w", stderr) == nullptr) {
            _exit(126);
        }
        execl(kNodeExporter.c_str(), kNodeExporter.c_str(), listen.c_str(), "--collector.disable-defaults",
              "--collector.textfile", folder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string served;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (served.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        served = getMetrics(port);
    }
    kill(exporter, SIGTERM);
    waitpid(exporter, nullptr, 0);
    ASSERT_FALSE(served.empty()) << "node_exporter did not answer on 127.0.0.1:" << port << "\n"
                                 << readFile(scratch.path / "exporter.log");
    EXPECT_NE(served.find("\nnode_textfile_scrape_error 0\n"), std::string::npos) << served;
    EXPECT_NE(served.find("cluster_membench_rate_median_operations_per_second{host=\"quote\\\"host\",label=\"lab\\nel\","
                          "role=\"worker\",workload=\"AllocateAndFree\"} 3.35544e+07\n"),
              std::string::npos)
        << served;
    EXPECT_NE(served.find("cluster_membench_check_pass{host=\"back\\\\slash\",role=\"worker\",workload=\"FillArray\"} 1\n"),
              std::string::npos)
        << served;
    EXPECT_NE(served.find("\ncluster_membench_check_failing_hosts 0\n"), std::string::npos);
}

TEST_F(Metrics, AWriteThatFailsLeavesTheOldFileAndSaysSoInOneLine) {
    const fs::path textfiles = scratch.path / "textfiles";
    fs::create_directories(textfiles);
    // What stands at the output's place cannot be replaced (a folder with a file in it): it stays
    // as it was, and nothing written beside it is left behind.
    const fs::path metrics = textfiles / "membench.prom";
    fs::create_directories(metrics);
    writeFile(metrics / "last-good", "# the collector's last good file\n");
    const testfiles::ProgramResult failed =
        reader({"summary", "--format", "prometheus", "--output", metrics.string(), "lab\nel"});
    EXPECT_EQ(failed.exitStatus, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
    EXPECT_EQ(readFile(metrics / "last-good"), "# the collector's last good file\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(textfiles), fs::directory_iterator()), 1);

    // A folder that cannot be written at all, even by root.
    const testfiles::ProgramResult unwritable =
        reader({"check", "--reference", "ref.json", "--format", "prometheus", "--output", "/proc/membench.prom", "lab\nel"});
    EXPECT_EQ(unwritable.exitStatus, 1);
    EXPECT_EQ(unwritable.err.rfind("cluster-membench-results: the output: cannot write beside /proc/membench.prom: ", 0), 0u)
        << unwritable.err;
    EXPECT_EQ(std::count(unwritable.err.begin(), unwritable.err.end(), '\n'), 1) << unwritable.err;
}

}  // namespace
