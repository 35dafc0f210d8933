// The node check's HPC Pack diagnostic test definition, as the package ships it, held to the
// rules of HPC Pack's Diagnostic Test Definition Schema; and the StepResult XML its PostStep
// writes (check --format stepresult) held to the Step Result schema's.

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "reader/output/hpc_diagnostics.h"

namespace fs = std::filesystem;

namespace {

// Two tests walk XML with tinyxml2 and turn each departure from the rules into a test failure. The
// first loads the definition from disk and passes its elements down through holdStep and
// holdEnvironment to holdAttributes, which judges them against a table of AttributeRule entries;
// childrenOf checks the child names and hands them back, so its caller can ask which are present.
// The second has writeStepResult produce XML from hand-made node outcomes and parses it back. The
// helpers use EXPECT and carry on after a failure, so one run can report several. Both length
// limits are inclusive and count bytes.
struct AttributeRule {
    const char* name;
    bool required;
    std::size_t shortest;
    std::size_t longest;
};

// Every attribute of the element is one of the rules', within its lengths; every required one
// is there.
void holdAttributes(const tinyxml2::XMLElement& element, const std::vector<AttributeRule>& rules) {
    // Traces nest, so a failure inside a Variable is printed with that element's name and with the
    // alias of the test being walked.
    SCOPED_TRACE(element.Name());
    for (const tinyxml2::XMLAttribute* attribute = element.FirstAttribute(); attribute != nullptr;
         attribute = attribute->Next()) {
        // Unknown names need this pass of their own: the loop over the rules below asks only for
        // names it already knows.
        bool known = false;
        for (const AttributeRule& rule : rules) known = known || std::strcmp(rule.name, attribute->Name()) == 0;
        EXPECT_TRUE(known) << "an attribute the schema does not have: " << attribute->Name();
    }
    for (const AttributeRule& rule : rules) {
        const char* value = element.Attribute(rule.name);
        if (value == nullptr) {
            // EXPECT does not leave the function, so the continue is what keeps a null value away
            // from strlen, for required and optional attributes alike.
            EXPECT_FALSE(rule.required) << "required: " << rule.name;
            continue;
        }
        // With limits 1 and 64, an alias of 64 bytes passes and one of 65 fails. A shortest of 0
        // lets an attribute be present but empty.
        EXPECT_GE(std::strlen(value), rule.shortest) << rule.name;
        EXPECT_LE(std::strlen(value), rule.longest) << rule.name << " = " << value;
    }
}

// The children's names, each of them one of `allowed` and at most once.
std::set<std::string> childrenOf(const tinyxml2::XMLElement& element, const std::set<std::string>& allowed) {
    std::set<std::string> seen;
    // Only child elements are visited; comments and text between them are passed over.
    for (const tinyxml2::XMLElement* child = element.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        EXPECT_TRUE(allowed.count(child->Name())) << element.Name() << " may not hold " << child->Name();
        // insert reports false for a name already in the set, so a repeated child fails here while
        // the returned set still holds it once.
        EXPECT_TRUE(seen.insert(child->Name()).second) << element.Name() << " holds " << child->Name() << " twice";
    }
    return seen;
}

void holdEnvironment(const tinyxml2::XMLElement& variables) {
    int count = 0;
    for (const tinyxml2::XMLElement* variable = variables.FirstChildElement(); variable != nullptr;
         variable = variable->NextSiblingElement()) {
        EXPECT_STREQ(variable->Name(), "Variable");
        holdAttributes(*variable, {{"Name", true, 1, 255}, {"Value", false, 0, 255}});
        ++count;
    }
    // An element that is present but empty fails here, since the loop above has nothing to object
    // to.
    EXPECT_GE(count, 1) << "EnvironmentVariables holds at least one Variable";
}

void holdStep(const tinyxml2::XMLElement& step) {
    holdAttributes(step, {{"Command", true, 1, 255}, {"ResultXml", false, 4, 5}});
    // The lengths 4 to 5 alone would let a word such as "Maybe" through, so the value is also
    // compared with the four accepted spellings.
    if (const char* resultXml = step.Attribute("ResultXml")) {
        EXPECT_TRUE(std::set<std::string>({"True", "False", "true", "false"}).count(resultXml)) << resultXml;
    }
    const std::set<std::string> children = childrenOf(step, {"Parameters", "EnvironmentVariables"});
    // childrenOf has just seen this name, so the lookup cannot give null.
    if (children.count("EnvironmentVariables")) holdEnvironment(*step.FirstChildElement("EnvironmentVariables"));
}

}  // namespace

TEST(DiagnosticTestDefinition, FollowsTheSchemaAndRunsAJobWithStepsThePackageShips) {
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile(MEMBENCH_DIAGNOSTICS_DEFINITION), tinyxml2::XML_SUCCESS) << document.ErrorStr();
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->Name(), "DiagnosticTests");
    EXPECT_EQ(root->FirstAttribute(), nullptr);
    // Both sets live outside the loop, so a duplicate is found across tests and not just within
    // one.
    std::set<std::string> aliases, companyAndNames;
    int tests = 0;
    for (const tinyxml2::XMLElement* test = root->FirstChildElement(); test != nullptr; test = test->NextSiblingElement()) {
        ++tests;
        ASSERT_STREQ(test->Name(), "DiagnosticTest");
        // The fallback text keeps a missing alias from being used as a null string; holdAttributes
        // then reports it as a required attribute.
        SCOPED_TRACE(test->Attribute("Alias") != nullptr ? test->Attribute("Alias") : "no alias");
        holdAttributes(*test, {{"Name", true, 1, 255},
                               {"Alias", true, 1, 64},
                               {"Description", false, 0, 255},
                               {"Company", true, 1, 128},
                               {"Suite", true, 1, 128},
                               {"Version", false, 0, 64}});
        if (test->Attribute("Company") != nullptr) {
            EXPECT_STRNE(test->Attribute("Company"), "System") << "the company HPC Pack keeps for its own tests";
            EXPECT_TRUE(companyAndNames.insert(std::string(test->Attribute("Company")) + "/" + test->Attribute("Name")).second)
                << "Company and Name name one test";
        }
        if (test->Attribute("Alias") != nullptr) {
            EXPECT_TRUE(aliases.insert(test->Attribute("Alias")).second);
        }
        const std::set<std::string> children = childrenOf(
            *test, {"Parameters", "EnvironmentVariables", "PreStep", "RunStep", "PostStep", "AutoGenerateResult"});
        // A test that runs a job: its PreStep adds the tasks, it has no RunStep, and a PostStep
        // of its own (no generated result).
        EXPECT_TRUE(children.count("PreStep"));
        EXPECT_FALSE(children.count("RunStep"));
        EXPECT_TRUE(children.count("PostStep"));
        EXPECT_FALSE(children.count("AutoGenerateResult"));
        if (children.count("EnvironmentVariables")) holdEnvironment(*test->FirstChildElement("EnvironmentVariables"));
        for (const char* stepName : {"PreStep", "PostStep"}) {
            const tinyxml2::XMLElement* step = test->FirstChildElement(stepName);
            // A missing step has already failed the checks above; skipping it avoids dereferencing
            // null.
            if (step == nullptr) continue;
            holdStep(*step);
            // The step is one the package installs into its diagnostics folder.
            const std::string command = step->Attribute("Command") != nullptr ? step->Attribute("Command") : "";
            const std::string folder = "C:\\Program Files\\cluster-membench\\diagnostics\\";
            const std::size_t at = command.find(folder);
            ASSERT_NE(at, std::string::npos) << command;
            // The name runs from the end of the folder to the next quote. In "C:\Program
            // Files\cluster-membench\diagnostics\step.cmd" with its quotes, at is 1 and the folder
            // is 46 long, so the name starts at 47, the closing quote is at 55, and 55 - 1 - 46
            // leaves 8 characters, step.cmd. Without a later quote the rest of the command is
            // taken.
            const std::string file = command.substr(at + folder.size(), command.find('"', at) - at - folder.size());
            // Only the file name is looked up, in the folder the build names, so nothing has to be
            // installed on the machine running the test.
            EXPECT_TRUE(fs::is_regular_file(fs::path(MEMBENCH_DIAGNOSTICS_STEPS) / file)) << file;
        }
    }
    // A root without children would skip the whole loop, so the count is checked too.
    EXPECT_EQ(tests, 2) << "the check and the re-check";
}

TEST(DiagnosticStepResult, FollowsTheStepResultSchemaForEveryOutcome) {
    NodeOutcome pass{"N1", "n1", Outcome::Pass, std::nullopt, ""};
    NodeOutcome broken{"N2", "n2", Outcome::Broken, std::nullopt, "cluster-membench: crashed (signal 11)"};
    NodeOutcome notMeasured{"N3", "n3", Outcome::NotMeasured, NotMeasuredCause::TimeLimit,
                            "cluster-membench: not measured: time limit"};
    // A broken node outweighs one not measured: the last case holds both and expects Failure, with
    // N2 alone in the failed list.
    const struct {
        std::vector<NodeOutcome> nodes;
        const char* result;
        std::vector<std::string> failed;
    } cases[] = {
        {{pass}, "Success", {}},
        {{pass, notMeasured}, "Warning", {}},
        {{pass, broken, notMeasured}, "Failure", {"N2"}},
    };
    const std::vector<std::string> order = {"Result",     "Message",    "ExceptionMessage", "Nodes",      "FailedNodes",
                                            "Environment", "Parameters", "Tables",           "BulletPoints"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        DrainPlan plan;
        for (const NodeOutcome& node : c.nodes) {
            // Only broken nodes go into the plan; one that was not measured stays out of it.
            if (node.outcome == Outcome::Broken) plan.drain.push_back(node);
        }
        std::ostringstream out;
        writeStepResult(out, c.nodes, plan);
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.Parse(out.str().c_str()), tinyxml2::XML_SUCCESS) << out.str();
        const tinyxml2::XMLElement* root = document.RootElement();
        EXPECT_STREQ(root->Name(), "StepResult");
        EXPECT_STREQ(root->Attribute("NodeName"), "Summary");
        // The children stand in the schema's sequence.
        std::size_t last = 0;
        for (const tinyxml2::XMLElement* child = root->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            // An unknown name gives 9, the size of the list, and stops the test. Known children
            // may leave gaps but not go back: Nodes (3) after Message (1) passes, Message after
            // Nodes fails.
            const std::size_t place = std::find(order.begin(), order.end(), child->Name()) - order.begin();
            ASSERT_LT(place, order.size()) << child->Name();
            EXPECT_GE(place, last) << child->Name() << " out of the schema's order";
            last = place;
        }
        EXPECT_STREQ(root->FirstChildElement("Result")->GetText(), c.result);
        std::vector<std::string> failed;
        for (const tinyxml2::XMLElement* node = root->FirstChildElement("FailedNodes")->FirstChildElement("Node");
             node != nullptr; node = node->NextSiblingElement("Node")) {
            // GetText gives null for an element without text, which must not reach the std::string
            // built from it next.
            ASSERT_NE(node->GetText(), nullptr) << "a Node is never empty";
            failed.push_back(node->GetText());
        }
        EXPECT_EQ(failed, c.failed);
    }
}
