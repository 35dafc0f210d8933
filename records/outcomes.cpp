/*
 * Puts reasons and causes into words, reads a cause back from its words, and ranks outcomes, all
 * from the tables of the header.
 */
#include "records/outcomes.h"

std::string reasonText(Reason reason, const std::vector<std::string>& values) {
    std::string text;
    std::size_t next = 0;
    const std::string form = reasonFacts(reason).form;
    for (std::size_t at = 0; at < form.size();) {
        const std::size_t open = form.find('<', at);
        if (open == std::string::npos) {
            text += form.substr(at);
            break;
        }
        // Each '<' of a form needs its '>': without one, close + 1 would wrap to 0 and the loop
        // start over.
        const std::size_t close = form.find('>', open);
        text += form.substr(at, open - at);
        // "<WORKLOAD> <RATIO>x reference" with "AllocateAndKeep" and "0.49" gives "AllocateAndKeep
        // 0.49x reference". A placeholder without a value stays as written, and surplus values are
        // ignored.
        text += next < values.size() ? values[next] : form.substr(open, close + 1 - open);
        ++next;
        at = close + 1;
    }
    return text;
}

std::string notMeasuredText(NotMeasuredCause cause) { return reasonText(Reason::NotMeasured, {causeFacts(cause).text}); }

std::optional<NotMeasuredCause> notMeasuredCauseOf(const std::string& text) {
    for (const CauseFacts& facts : kNotMeasuredCauses) {
        if (text == facts.text) return facts.cause;
    }
    return std::nullopt;
}

Outcome worseOutcome(Outcome first, Outcome second) {
    // How much each outcome tells against the node: a run that broke most, then a failure, then
    // a node nothing measured, then a pass.
    const auto weight = [](Outcome outcome) {
        switch (outcome) {
            case Outcome::Pass: return 0;
            case Outcome::NotMeasured: return 1;
            case Outcome::Fail: return 2;
            case Outcome::Broken: return 3;
        }
        // A value outside the enumeration weighs as much as a broken run, so it cannot pass for a
        // good one.
        return 3;
    };
    return weight(second) > weight(first) ? second : first;
}
