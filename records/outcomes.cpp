#include "records/outcomes.h"

std::string notMeasuredText(NotMeasuredCause cause) { return std::string(kNotMeasuredPrefix) + causeFacts(cause).text; }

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
        return 3;
    };
    return weight(second) > weight(first) ? second : first;
}
