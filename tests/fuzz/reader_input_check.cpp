#include "reader_input_check.h"

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

#include "reader/input/results_parser.h"
#include "reader/results_reader.h"
#include "reader/verbs/verb_table.h"
#include "report/report_text.h"

namespace {

std::string jsonProblem(const std::string& what, const std::string& text) {
    if (!nlohmann::json::accept(text)) return what + " is not valid JSON";
    return "";
}

std::string svgProblem(const std::string& what, const std::string& svg, std::size_t rows) {
    tinyxml2::XMLDocument document;
    if (document.Parse(svg.c_str(), svg.size()) != tinyxml2::XML_SUCCESS) {
        return what + " is not valid XML: " + document.ErrorStr();
    }
    // A few hundred bytes per host and workload, and a fixed frame.
    if (svg.size() > 50000 + 2000 * rows) return what + " is " + std::to_string(svg.size()) + " bytes long";
    // Every coordinate and length is a finite number (read from the parsed document: a name may
    // hold anything, "nan" or ' x="' included).
    std::vector<const tinyxml2::XMLElement*> pending = {document.RootElement()};
    while (!pending.empty()) {
        const tinyxml2::XMLElement* element = pending.back();
        pending.pop_back();
        for (const char* name : {"x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "width", "height"}) {
            const char* value = element->Attribute(name);
            if (value == nullptr || std::strcmp(value, "100%") == 0) continue;
            char* end = nullptr;
            const double number = std::strtod(value, &end);
            if (end == value || *end != '\0' || !std::isfinite(number)) {
                return what + " has " + name + "=\"" + value + "\", not a finite number";
            }
        }
        for (auto* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
            pending.push_back(child);
        }
    }
    return "";
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A folder of the process's own for the files of one input at a time.
const fs::path& scratchFolder() {
    static const fs::path folder = [] {
        std::error_code error;
        fs::path base = fs::temp_directory_path(error);
        if (error) base = ".";
        fs::path made = base / ("membench-fuzz-" + std::to_string(static_cast<long long>(getpid())));
        fs::remove_all(made, error);
        fs::create_directories(made / "a");
        fs::create_directories(made / "b");
        return made;
    }();
    return folder;
}

// The formats a verb's --help lists after "--format TEXT:{", or none.
std::vector<std::string> formatsOf(const Verb& verb) {
    std::ostringstream out, err;
    std::vector<std::string> arguments = {"--help"};
    if (verb.name[0] != '\0') arguments.insert(arguments.begin(), verb.name);
    runResultsReader(arguments, out, err);
    const std::string help = out.str();
    const std::string listed = "--format TEXT:{";
    const std::size_t start = help.find(listed);
    if (start == std::string::npos) return {};
    const std::size_t end = help.find('}', start);
    std::vector<std::string> formats;
    std::istringstream names(help.substr(start + listed.size(), end - start - listed.size()));
    for (std::string name; std::getline(names, name, ',');) formats.push_back(name);
    return formats;
}

// How each verb of the table is run on one results file (`file`, alone in folder a/, and again
// in b/ for a second label) and a reference made of it: its arguments before --format. A verb
// of the table without a row here is a finding, so that a new verb is fuzzed too.
struct Paths {
    std::string file, a, b, reference, chart;
};

std::optional<std::vector<std::string>> argumentsOf(const std::string& verb, const Paths& paths) {
    if (verb.empty()) return std::vector<std::string>{paths.file};
    if (verb == "summary" || verb == "facts") return std::vector<std::string>{verb, paths.a};
    if (verb == "compare") return std::vector<std::string>{verb, paths.a, paths.b};
    if (verb == "reference") return std::vector<std::string>{verb, paths.a};
    if (verb == "check") return std::vector<std::string>{verb, "--reference", paths.reference, paths.a};
    return std::nullopt;
}

// What is wrong with an output in a format: JSON that does not parse back, XML (JUnit, HPC
// Pack's step result, the page, which is well-formed XML too) that is not well formed.
std::string outputProblem(const std::string& what, const std::string& format, const std::string& text) {
    if (format == "json") return jsonProblem(what, text);
    if (format == "junit" || format == "html" || format == "stepresult") {
        tinyxml2::XMLDocument document;
        if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS) {
            return what + " is not valid XML: " + document.ErrorStr();
        }
    }
    return "";
}

}  // namespace

std::string checkReaderInput(const std::string& input) {
    std::string name = "node";
    std::string text = input;
    const std::size_t zero = input.find('\0');
    if (zero != std::string::npos && zero < 300) {
        name = input.substr(0, zero);
        text = input.substr(zero + 1);
    }
    // The name as a file's name can hold it: no '/', and the whole name within 255 bytes.
    std::replace(name.begin(), name.end(), '/', '_');
    if (name.size() > 170) name.resize(170);
    const std::string fileName = std::string(kResultsFilePrefix) + name + " @ local date 2024.03.07 time 09.05.02.txt";
    std::size_t rows = 0;
    try {
        rows = parseResults(fileName, text).rows.size();
    } catch (const InputError&) {
    }

    const fs::path& scratch = scratchFolder();
    Paths paths{(scratch / "a" / fileName).string(), (scratch / "a").string(), (scratch / "b").string(),
                (scratch / "reference.json").string(), (scratch / "chart.svg").string()};
    for (const fs::path& folder : {scratch / "a", scratch / "b"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) fs::remove(entry.path(), error);
        std::ofstream file(folder / fileName, std::ios::binary);
        if (!(file << text).flush()) return "cannot write " + (folder / fileName).string();
    }
    std::error_code ignored;
    fs::remove(paths.reference, ignored);
    {
        std::ostringstream out, err;
        if (runResultsReader({"reference", "--accept-noisy", paths.a}, out, err) == 0) {
            std::ofstream(paths.reference, std::ios::binary) << out.str();
        }
    }

    for (const Verb* verb : kVerbs) {
        const std::string verbName = verb->name;
        const std::optional<std::vector<std::string>> arguments = argumentsOf(verbName, paths);
        if (!arguments) return "the verb \"" + verbName + "\" has no way to be run here";
        std::vector<std::string> formats = formatsOf(*verb);
        if (formats.empty()) formats.push_back("");
        for (const std::string& format : formats) {
            std::vector<std::string> command = *arguments;
            if (!format.empty()) command.insert(command.begin() + (verbName.empty() ? 0 : 1), {"--format", format});
            std::ostringstream out, err;
            // An input refused (status 1, one line on standard error) writes nothing to judge; a
            // check that fails writes its verdicts all the same.
            runResultsReader(command, out, err);
            if (out.str().empty()) continue;
            const std::string what = (verbName.empty() ? "rows" : verbName) + " --format " + format;
            const std::string problem = outputProblem(what, format, out.str());
            if (!problem.empty()) return problem;
        }
    }

    // The charts of the run and of the summary.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"--chart", paths.chart, paths.file},
          std::vector<std::string>{"summary", "--chart", paths.chart, paths.a}}) {
        fs::remove(paths.chart, ignored);
        std::ostringstream out, err;
        if (runResultsReader(command, out, err) != 0) continue;
        std::ifstream in(paths.chart, std::ios::binary);
        const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string problem = svgProblem(command.front() == "summary" ? "the summary's chart" : "the run's chart",
                                               svg, rows);
        if (!problem.empty()) return problem;
    }
    return "";
}
