// The wrong command lines of every command, with what each says.

#include "wrong_command_lines.h"

namespace e2e {
namespace {
// Pairs command lines that must be refused with the exact message each refusal gives, as plain
// data for a test to walk through. A row holds the command's name, the words passed to it and the
// expected text, so covering another mistake means adding a row. The reader's rows build their
// text at start-up by appending to this prefix, while the other rows spell out the whole message.
// The prefix must therefore stay above the table: objects in one source file are initialised in
// order of definition, and a table built first would read a string not yet constructed. Its
// closing colon and space are part of every expected message.
const std::string kReader = "cluster-membench-results: ";
}  // namespace

// The declaration in the header gives this const table external linkage; without it, a const at
// namespace scope would be private to this file. Code that runs during another file's static
// initialisation must not read it, as it may still be empty. Wording follows the verb: a bad
// --format lists {csv,json} with no verb, {csv,json,prometheus} after summary and {text,csv,json}
// after facts, so a format added to one verb changes that verb's row alone. The message's prefix
// can't be derived from the command: membench-srun.sbatch and membench-mpirun.sbatch both answer
// as "membench:", while run_campaign.sh keeps its suffix. Literals split over lines join with
// nothing between them, so the space at a break has to be inside the quotes.
const std::vector<WrongCommandLine> kWrongCommandLines = {
    {"cluster-membench", {"--exchange", "compakt"},
     "cluster-membench: --exchange takes tables or compact, not 'compakt' (did you mean compact?; see --help)"},
    {"cluster-membench", {"--exchange"}, "cluster-membench: --exchange needs a value, tables or compact (see --help)"},
    {"cluster-membench", {"--exchnage=compact"},
     "cluster-membench: unknown option --exchnage (did you mean --exchange?; see --help)"},
    {"cluster-membench-results", {"--bogus"}, kReader + "The following argument was not expected: --bogus (see --help)"},
    {"cluster-membench-results", {"--formt", "csv", "x.txt"},
     kReader + "The following argument was not expected: --formt (did you mean --format?) (see --help)"},
    {"cluster-membench-results", {"--format", "xml", "x.txt"}, kReader + "--format: xml not in {csv,json} (see --help)"},
    {"cluster-membench-results", {}, kReader + "give at least one FILE (see --help)"},
    {"cluster-membench-results", {"compar", "x"}, kReader + "unknown verb compar (did you mean compare?)"},
    {"cluster-membench-results", {"summary"}, kReader + "PATH is required (see --help)"},
    {"cluster-membench-results", {"summary", "--format", "text", "x"},
     kReader + "--format: text not in {csv,json,prometheus} (see --help)"},
    {"cluster-membench-results", {"compare", "--alpha", "2", "a", "b"},
     kReader + "--alpha: Value 2 not in range 0.000000 to 0.500000 (see --help)"},
    {"cluster-membench-results", {"reference"}, kReader + "reference needs PATH or --outcomes (see reference --help)"},
    {"cluster-membench-results", {"check", "--tolerance", "2", "--reference", "r.json", "x"},
     kReader + "--tolerance: Value 2 not in range 0.000000 to 0.990000 (see --help)"},
    {"cluster-membench-results", {"check", "--reference", "r.json", "--outcomes", "o.tsv", "x"},
     kReader + "PATH excludes --outcomes (see --help)"},
    {"cluster-membench-results", {"check", "--reference", "r.json", "--format", "drain", "x"},
     kReader + "check --format drain needs --outcomes"},
    {"cluster-membench-results", {"facts"}, kReader + "facts needs PATH or --outcomes (see facts --help)"},
    {"cluster-membench-results", {"facts", "--format", "prometheus", "x"},
     kReader + "--format: prometheus not in {text,csv,json} (see --help)"},
    {"cluster-membench-facts", {"--bogus"}, "cluster-membench-facts: unknown option --bogus (see --help)"},
    {"cluster-membench-facts", {"--rank", "-1"},
     "cluster-membench-facts: --rank takes a whole number from 0, not '-1' (see --help)"},
    {"run_campaign.sh", {"--rnus", "3"},
     "run_campaign.sh: unknown option --rnus (did you mean --runs?; see run_campaign.sh --help)"},
    {"run_campaign.sh", {"--bogus"}, "run_campaign.sh: unknown option --bogus (see run_campaign.sh --help)"},
    {"run_campaign.sh", {"--runs"},
     "run_campaign.sh: --runs needs a value (usage: run_campaign.sh [--runs N] [--allocators LIST] [--out DIR] "
     "[--launcher \"COMMAND\"] [--resume] [processes])"},
    {"with_allocator.sh", {},
     "with_allocator.sh: an allocator and a program to run are missing (usage: with_allocator.sh NAME PROGRAM "
     "[ARGS...]; see with_allocator.sh --help)"},
    {"with_allocator.sh", {"--chek", "glibc"},
     "with_allocator.sh: unknown option --chek (did you mean --check?; see with_allocator.sh --help)"},
    {"membench-healthcheck.sbatch", {"--bogus"},
     "membench-healthcheck: it takes no arguments but --help and --version (its settings are in the environment; "
     "see --help)"},
    {"membench-srun.sbatch", {"--bogus"},
     "membench: it takes no arguments but --help and --version (its settings are in the environment; see --help)"},
    {"membench-mpirun.sbatch", {"--bogus"},
     "membench: it takes no arguments but --help and --version (its settings are in the environment; see --help)"},
    {"membench-recheck", {"--froce", "n1"},
     "membench-recheck: unknown option --froce (did you mean --force?; see membench-recheck --help)"},
    {"membench-recheck", {},
     "membench-recheck: no node to re-check given (usage: membench-recheck [--force] NODE...)"},
    {"membench-launch", {},
     "membench-launch: a launcher to run is missing (usage: membench-launch LAUNCHER [ARGUMENTS...])"},
    {"membench-launch", {"--bogus"}, "membench-launch: unknown option --bogus (see membench-launch --help)"},
    {"run_benchmark.sh", {"lots"},
     "run_benchmark.sh: 'lots' is no number of processes (usage: run_benchmark.sh [processes], a whole number, at "
     "least 1)"},
};

}  // namespace e2e
