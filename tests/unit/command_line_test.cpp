/*
 * Checks how the words of a command line become a request, an exchange and an error text. Two
 * table tests hand readCommandLine a word count and a pointer, the way main receives them, and
 * compare fields of the result with those of the row. The last test looks at the texts that
 * helpText and versionText return. Each row is read afresh, so rows and tests do not depend on
 * their order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/command_line.h"

TEST(CommandLine, HelpAndVersionAreAnsweredEverythingElseRunsTheBenchmark) {
    const struct {
        // The vector holds no null pointer after its last word, unlike the argv of main, so the
        // count alone tells the reader where to stop.
        std::vector<const char*> arguments;
        CommandLineRequest request;
    } cases[] = {
        {{"cluster-membench"}, CommandLineRequest::RunBenchmark},
        {{"cluster-membench", "--help"}, CommandLineRequest::ShowHelp},
        {{"cluster-membench", "-h"}, CommandLineRequest::ShowHelp},
        {{"cluster-membench", "--version"}, CommandLineRequest::ShowVersion},
        {{"cluster-membench", "x", "--version"}, CommandLineRequest::ShowVersion},
        {{"cluster-membench", "--helpful", "-help", "help", "-v"}, CommandLineRequest::RunBenchmark},
        // Answered even when another word is wrong.
        {{"cluster-membench", "--exchange=bogus", "--help"}, CommandLineRequest::ShowHelp},
        {{"cluster-membench", "--exchange"}, CommandLineRequest::RunBenchmark},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data()).request, c.request)
            << c.arguments.back();
    }
}

TEST(CommandLine, TheExchangeIsChosenByItsOptionAndAWrongOneIsRefusedInOneLine) {
    const struct {
        std::vector<const char*> arguments;
        ExchangeKind exchange;
        // Empty where the line is accepted. Every refused row expects Tables, even
        // --exchnage=compact, whose value is not applied. When the option is given twice the later
        // one counts: compact, then tables, gives Tables.
        std::string error;
    } cases[] = {
        {{"cluster-membench"}, ExchangeKind::Tables, ""},
        {{"cluster-membench", "--exchange", "compact"}, ExchangeKind::Compact, ""},
        {{"cluster-membench", "--exchange=compact"}, ExchangeKind::Compact, ""},
        {{"cluster-membench", "--exchange=compact", "--exchange", "tables"}, ExchangeKind::Tables, ""},
        // Arguments that are not its own are passed over, as MPI_Init may want them.
        {{"cluster-membench", "-x", "--mca", "btl", "self", "--exchange=compact"}, ExchangeKind::Compact, ""},
        {{"cluster-membench", "--exchange", "compakt"}, ExchangeKind::Tables,
         "cluster-membench: --exchange takes tables or compact, not 'compakt' (did you mean compact?; see --help)"},
        {{"cluster-membench", "--exchange="}, ExchangeKind::Tables,
         "cluster-membench: --exchange takes tables or compact, not '' (see --help)"},
        {{"cluster-membench", "--exchange"}, ExchangeKind::Tables,
         "cluster-membench: --exchange needs a value, tables or compact (see --help)"},
        {{"cluster-membench", "--exchnage=compact"}, ExchangeKind::Tables,
         "cluster-membench: unknown option --exchnage (did you mean --exchange?; see --help)"},
    };
    for (const auto& c : cases) {
        const CommandLine line = readCommandLine(static_cast<int>(c.arguments.size()), c.arguments.data());
        EXPECT_EQ(line.exchange, c.exchange) << c.arguments.back();
        EXPECT_EQ(line.error, c.error) << c.arguments.back();
    }
}

TEST(CommandLine, HelpSaysHowToStartItAndHowNotToWaitForEnter) {
    const std::string help = helpText();
    for (const char* part : {"mpirun -np", "srun --mpi=pmix", "results_memory_windows_clusters @ ",
                             "waits for Enter", "/dev/null", "cluster-membench --help | --version"}) {
        // Each part is looked for by itself, so the wording and order around the parts can change
        // freely.
        EXPECT_NE(help.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(help.back(), '\n');
    // With position 0, rfind can match at the very start and nowhere else, so this asks for a
    // prefix and leaves the rest of the version open.
    EXPECT_EQ(versionText().rfind("cluster-membench 1.", 0), 0u) << versionText();
}
