#pragma once

#include "reader/verbs/verb.h"

// The verbs of cluster-membench-results, each defined in its own file.
extern const Verb kRowsVerb;       // rows_verb.cpp: the program's own
extern const Verb kSummaryVerb;    // summary_verb.cpp
extern const Verb kCompareVerb;    // compare_verb.cpp
extern const Verb kReferenceVerb;  // reference_verb.cpp
extern const Verb kCheckVerb;      // check_verb.cpp
extern const Verb kFactsVerb;      // facts_verb.cpp

// Every verb, the program's own first, then in the order --help lists them. Its size is its
// entries' count, written nowhere else: a verb is added by its line here alone.
inline constexpr const Verb* kVerbs[] = {&kRowsVerb,      &kSummaryVerb, &kCompareVerb,
                                         &kReferenceVerb, &kCheckVerb,   &kFactsVerb};
