// cluster-membench-results as a function of its arguments and two streams: reads results files
// written by cluster-membench. Each verb (reader/verbs/, one file each, listed in verb_table.h)
// reads its input (reader/input), works out its figures (reader/figures) and writes them
// (reader/output), in that order.
//
//   FILE...                  one row per file, workload and process; a chart of one run
//   summary PATH...          the runs pooled per label, workload, role and host; a chart of them
//   compare BASE OTHER...    each label against the first: faster, slower, no difference, too few runs
//   reference PATH...        a reference of per-host figures, to check against later
//   check --reference REF PATH...   the runs against a reference; exit status 4 when a row fails
//   facts PATH...            the hosts' recorded facts, grouped where they agree

#include "reader/results_reader.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "membench_version.h"
#include "reader/input/input_error.h"
#include "reader/verbs/verb_table.h"
#include "records/nearest_word.h"
#include "records/trusted_path.h"

namespace {

// " (did you mean WORD?)", or nothing when no word is near.
std::string suggestion(const std::string& word, const std::vector<std::string>& known) {
    const std::string nearest = nearestWord(word, known);
    return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

// The long option names of a command ("--format").
std::vector<std::string> optionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    }
    return names;
}

// The command line read into the options of every verb: the verb to run, or nullptr with the
// status to end with (0 after --help or --version, 2 for a wrong command line, its line said).
std::pair<const Verb*, int> parseCommandLine(const Console& console, CLI::App& app, int argc, char** argv,
                                             VerbOptions& options) {
    app.name(kProgram);
    app.set_version_flag("--version", std::string(kProgram) + " " + kMembenchVersion);
    std::vector<std::pair<const Verb*, const CLI::App*>> commands;
    for (const Verb* verb : kVerbs) {
        CLI::App* command = &app;
        if (*verb->name == '\0') {
            app.description(verb->description);
        } else {
            command = app.add_subcommand(verb->name, verb->description);
        }
        verb->addOptions(*command, options);
        commands.emplace_back(verb, command);
    }
    std::vector<std::string> verbNames;
    for (const Verb* verb : kVerbs) {
        if (*verb->name != '\0') verbNames.push_back(verb->name);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // --help and --version are answered as the library words them; every mistake of the
        // command line, whatever the library calls it, ends with one short line and status 2,
        // naming the nearest option where a word was not expected.
        if (error.get_exit_code() == 0) return {nullptr, app.exit(error, console.out, console.err)};
        std::string near;
        const std::string what = error.what();
        const std::size_t colon = what.rfind(": ");
        if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr && colon != std::string::npos) {
            const std::string word = what.substr(colon + 2, what.find(' ', colon + 2) - colon - 2);
            const CLI::App* command = &app;
            for (const auto& [verb, candidate] : commands) {
                if (candidate != &app && candidate->parsed()) command = candidate;
            }
            near = suggestion(word, optionNames(*command));
        }
        console.err << kProgram << ": " << what << near << " (see --help)\n";
        return {nullptr, kWrongCommandLineStatus};
    }
    const Verb* chosen = &kRowsVerb;
    for (const auto& [verb, command] : commands) {
        if (command != &app && command->parsed()) chosen = verb;
    }
    // A first word that is no file and is near a verb is a mistyped verb, not a file to read.
    if (chosen == &kRowsVerb && !options.rows.files.empty()) {
        const std::string& first = options.rows.files.front();
        std::error_code error;
        const std::string nearest = nearestWord(first, verbNames);
        if (!nearest.empty() && !std::filesystem::exists(std::filesystem::symlink_status(first, error))) {
            console.err << kProgram << ": unknown verb " << first << " (did you mean " << nearest << "?)\n";
            return {nullptr, kWrongCommandLineStatus};
        }
    }
    const std::string mistake = chosen->mistake(options);
    if (!mistake.empty()) {
        console.err << kProgram << ": " << mistake << "\n";
        return {nullptr, kWrongCommandLineStatus};
    }
    return {chosen, 0};
}

int run(const Console& console, int argc, char** argv) {
    VerbOptions options;
    CLI::App app;
    const auto [verb, status] = parseCommandLine(console, app, argc, argv, options);
    if (verb == nullptr) return status;
    for (const std::string& path : verb->pathsRootTrusts(options)) {
        const std::string refusal = path.empty() ? "" : rootPathRefusal(path);
        if (!refusal.empty()) {
            sayOnStandardError(console, refusal + "; nothing is read or written");
            return kRefusedPathStatus;
        }
    }
    return verb->run(console, options);
}

}  // namespace

// Every failure ends with one message and status 1: a file that is not a results file, one
// that cannot be read, and running out of memory alike; nothing is printed or written then.
int runResultsReader(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                     std::time_t (*now)(std::time_t*)) {
    const Console console{out, err, now};
    std::vector<std::string> words = {kProgram};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    try {
        return run(console, static_cast<int>(words.size()), argv.data());
    } catch (const InputError& error) {
        sayOnStandardError(console, error.what());
    } catch (const std::bad_alloc&) {
        err << kProgram << ": out of memory\n";
    } catch (const std::exception& error) {
        sayOnStandardError(console, error.what());
    }
    return 1;
}
