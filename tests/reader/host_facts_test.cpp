// The facts of hosts gathered from their runs, and what names a slow host's differences.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "reader/figures/host_facts.h"
#include "reader/figures/summary.h"
#include "reader/input/facts_file.h"
#include "reader/input/results_parser.h"
#include "reader/output/facts_reports.h"
#include "records/host_facts_record.h"
#include "results_fixture.h"
#include "support/test_files.h"

namespace {

// A run of rank 0 on "head" and one worker on each of a, b, c and d (d four times slower when
// `slowD`), with the facts given per host (rank 0 shares a's).
LabelledRun runWithFacts(const std::map<std::string, RankFacts>& factsByHost, bool slowD) {
    const std::vector<std::string> hosts = {"a", "b", "c", "d"};
    std::vector<FixtureProcess> workers;
    for (const std::string& host : hosts) {
        const double t = slowD && host == "d" ? 4.0 : 1.0;
        workers.push_back({host, {t, t, t}});
    }
    LabelledRun run{"x", parseResults(resultsFileName("head"), resultsText({"head", {1, 1, 1}}, workers)), {}};
    for (std::size_t rank = 0; rank < hosts.size(); ++rank) {
        const auto facts = factsByHost.find(hosts[rank]);
        if (facts != factsByHost.end()) run.factsByRank[static_cast<int>(rank) + 1] = facts->second;
    }
    return run;
}

RankFacts factsWith(const std::string& host, const std::string& thp, const std::string& governor, const std::string& cpus,
                    const std::string& load) {
    RankFacts facts;
    facts[Fact::Host] = host;
    facts[Fact::TransparentHugepages] = thp;
    facts[Fact::CpuGovernor] = governor;
    facts[Fact::CpusAllowed] = cpus;
    facts[Fact::LoadAverage] = load;
    facts[Fact::Kernel] = "6.1.0-18-amd64";
    return facts;  // the CPU model unknown
}

const std::map<std::string, RankFacts> kFacts = {
    {"a", factsWith("a", "madvise", "performance", "0", "0.1")},
    {"b", factsWith("b", "madvise", "performance", "1", "0.2")},
    {"c", factsWith("c", "madvise", "performance", "2", "0.1")},
    {"d", factsWith("d", "never", "powersave", "3", "5.5")},
};

}  // namespace

TEST(HostFacts, NameWhereAHostDiffersFromMostOfTheOthers) {
    const HostFactTable facts = hostFactTable(hostFacts({runWithFacts(kFacts, false)}, false));
    // The CPUs each rank may use differ everywhere: no majority, nothing named. The kernel is
    // the same everywhere. The load is compared by size.
    EXPECT_EQ(factDifferences(facts, "x", "d"),
              "transparent huge pages never (others madvise); governor powersave (others performance); "
              "load average 5.5 (others 0.1)");
    EXPECT_EQ(factDifferences(facts, "x", "b"), "no difference in the recorded facts");
    EXPECT_EQ(factDifferences(facts, "x", "head"), "facts unknown") << "rank 0 recorded nothing";
    const HostFactSet* d = factsOfHost(facts, "x", "d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(factValue(*d, Fact::CpuModel), "") << "a fact the rank did not know stays unknown";

    // A host whose ranks disagree shows both values.
    std::map<std::string, RankFacts> twoRuns = kFacts;
    LabelledRun first = runWithFacts(kFacts, false);
    twoRuns["d"][Fact::TransparentHugepages] = "always";
    const HostFactTable mixed = hostFactTable(hostFacts({first, runWithFacts(twoRuns, false)}, false));
    EXPECT_EQ(factValue(*factsOfHost(mixed, "x", "d"), Fact::TransparentHugepages), "always | never");
    const std::vector<HostFactSet> byRun = hostFactsByRun({first, runWithFacts(twoRuns, false)});
    EXPECT_EQ(std::count_if(byRun.begin(), byRun.end(), [](const HostFactSet& set) { return set.host == "d"; }), 2)
        << "a row per run for the host whose runs differ";
    EXPECT_EQ(std::count_if(byRun.begin(), byRun.end(), [](const HostFactSet& set) { return set.host == "a"; }), 1);
}

TEST(HostFacts, GoWithTheSummarysRowsAndExplainItsSlowHost) {
    const std::vector<SummaryRow> rows = summarise({runWithFacts(kFacts, true)});
    std::size_t slow = 0;
    for (const SummaryRow& row : rows) {
        if (row.host == "d" && row.role == Role::Worker) {
            ++slow;
            EXPECT_TRUE(row.slow);
            EXPECT_NE(row.differences.find("transparent huge pages never (others madvise)"), std::string::npos)
                << row.differences;
        } else {
            EXPECT_EQ(row.differences, "") << row.host;
        }
        if (row.host == "a" || row.host == "head") {
            EXPECT_EQ(row.factsRecorded, row.host == "a");
        }
    }
    EXPECT_EQ(slow, 3u);

    // Without facts the summary is as it was, and the slow host's facts are unknown.
    for (const SummaryRow& row : summarise({runWithFacts({}, true)})) {
        EXPECT_FALSE(row.factsRecorded);
        EXPECT_EQ(row.differences, row.slow ? "facts unknown" : "");
    }
}

// The others' middle load leaves the host itself out, for an odd and an even number of others,
// and the others' shared value is one that more than half of the others (not of all) hold.
TEST(HostFacts, ComparesAHostWithTheOthersAloneWhateverTheirNumber) {
    const struct {
        std::vector<std::string> loads;  // of a, b, c, d
        const char* differences;         // of d
    } cases[] = {
        {{"0.5", "3", "4", "9"}, "load average 9 (others 3)"},     // others 0.5 3 4: the middle one
        {{"", "2", "4", "9"}, "load average 9 (others 3)"},         // a does not know: two others
        {{"0.5", "3", "4", "5"}, "no difference in the recorded facts"},  // not twice the others' 3
        {{"1", "2", "2", "4.5"}, "load average 4.5 (others 2)"},
    };
    for (const auto& c : cases) {
        std::map<std::string, RankFacts> facts = kFacts;
        for (std::size_t host = 0; host < 4; ++host) {
            auto& load = facts[std::string(1, static_cast<char>('a' + host))][Fact::LoadAverage];
            load = c.loads[host].empty() ? std::nullopt : std::optional<std::string>(c.loads[host]);
        }
        facts["d"][Fact::TransparentHugepages] = "madvise";
        facts["d"][Fact::CpuGovernor] = "performance";
        const HostFactTable table = hostFactTable(hostFacts({runWithFacts(facts, false)}, false));
        EXPECT_EQ(factDifferences(table, "x", "d"), c.differences) << c.loads[3];
    }

    // Two of the three others share "never", the host itself "madvise": most others differ.
    std::map<std::string, RankFacts> facts = kFacts;
    facts["a"][Fact::TransparentHugepages] = "never";
    facts["b"][Fact::TransparentHugepages] = "never";
    facts["d"][Fact::TransparentHugepages] = "madvise";
    facts["d"][Fact::CpuGovernor] = "performance";
    facts["d"][Fact::LoadAverage] = "0.1";
    const HostFactTable table = hostFactTable(hostFacts({runWithFacts(facts, false)}, false));
    EXPECT_EQ(factDifferences(table, "x", "d"), "transparent huge pages madvise (others never)");
    EXPECT_EQ(factDifferences(table, "x", "c"), "transparent huge pages madvise (others never)");
    EXPECT_EQ(factDifferences(table, "x", "a"), "transparent huge pages never (others madvise)")
        << "of a's others, c and d share madvise";
}

// An even split of the others is no majority, and nothing is named for it; memory available is
// compared by size (under half the others' middle value), where the others need not agree.
TEST(HostFacts, AnEvenSplitIsNoMajorityAndLittleMemoryAvailableIsNamedBySize) {
    std::map<std::string, RankFacts> facts = kFacts;
    facts["a"][Fact::TransparentHugepages] = std::nullopt;
    facts["b"][Fact::TransparentHugepages] = "never";
    facts["c"][Fact::TransparentHugepages] = "always";
    facts["d"][Fact::TransparentHugepages] = "madvise";
    facts["d"][Fact::CpuGovernor] = "performance";
    facts["d"][Fact::LoadAverage] = "0.1";
    HostFactTable table = hostFactTable(hostFacts({runWithFacts(facts, false)}, false));
    EXPECT_EQ(factDifferences(table, "x", "d"), "no difference in the recorded facts") << "never 1, always 1";

    const struct {
        const char* memory;       // d's available memory, against 16, 17 and 18 GB
        const char* differences;  // of d
    } cases[] = {
        {"4000000000", "memory available 3.73 GiB (others 15.8 GiB)"},
        {"12000000000", "no difference in the recorded facts"},
    };
    for (const auto& c : cases) {
        facts["a"][Fact::MemoryAvailable] = "16000000000";
        facts["b"][Fact::MemoryAvailable] = "17000000000";
        facts["c"][Fact::MemoryAvailable] = "18000000000";
        facts["d"][Fact::MemoryAvailable] = c.memory;
        facts["d"][Fact::TransparentHugepages] = std::nullopt;
        table = hostFactTable(hostFacts({runWithFacts(facts, false)}, false));
        EXPECT_EQ(factDifferences(table, "x", "d"), c.differences) << c.memory;
    }
}

// The facts object stands in the record's order, whatever order its facts come in; an empty
// value is no fact: left out of the summary's object, null in the facts verb's.
TEST(HostFactsObject, StandsInTheRecordsOrderWithEmptyValuesUnknown) {
    const std::vector<std::pair<Fact, std::string>> known = {
        {Fact::Kernel, "6.1.0"}, {Fact::CpuModel, ""}, {Fact::Host, "n1"}, {Fact::Cores, "2"}};
    EXPECT_EQ(factsObject(true, known, UnknownFacts::LeftOut).dump(),
              R"({"host":"n1","cores":"2","kernel":"6.1.0"})");
    const nlohmann::ordered_json every = factsObject(true, known, UnknownFacts::Null);
    ASSERT_EQ(every.size(), kFactCount);
    EXPECT_EQ(every.begin().key(), "host");
    EXPECT_TRUE(every.at("cpu_model").is_null());
    EXPECT_EQ(every.at("kernel"), "6.1.0");
    EXPECT_TRUE(factsObject(false, known, UnknownFacts::Null).is_null());
}

// What the recorder writes, the reader reads whole: a fact holding bytes that are not UTF-8 (an
// overlong form, bytes that lead nothing, an encoded surrogate) is written as "\xNN" text, so the
// record stays valid JSON and every other fact of the rank stays known.
namespace fs = std::filesystem;

TEST(HostFactsRecord, AFactThatIsNotUtf8LeavesEveryOtherFactOfTheRankKnown) {
    HostFacts recorded;
    for (const FactName& name : kFactNames) recorded[name.fact] = std::string("value of ") + name.key;
    recorded[Fact::CpuModel] = std::string("Xeon \xC0\x80 \xFF\xFE \xED\xA0\x80 \"quoted\"\t\\");
    testfiles::ScratchFolder scratch;
    const fs::path file = scratch.path / factsFileName(2);
    EXPECT_EQ(file.filename(), "facts.rank-2.json");
    testfiles::writeFile(file, hostFactsJson(recorded, 2));

    const RankFacts read = readFactsFile(file.string());
    for (const FactName& name : kFactNames) {
        ASSERT_TRUE(read[name.fact].has_value()) << name.key;
        if (name.fact != Fact::CpuModel) {
            EXPECT_EQ(*read[name.fact], std::string("value of ") + name.key);
        }
    }
    EXPECT_EQ(*read[Fact::CpuModel], "Xeon \\xc0\\x80 \\xff\\xfe \\xed\\xa0\\x80 \"quoted\"\t\\");
}
