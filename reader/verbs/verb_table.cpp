/*
 * Gathers the addresses of the six verb objects into one table.
 */
#include "reader/verbs/verb_table.h"

const Verb* const kVerbs[6] = {&kRowsVerb, &kSummaryVerb, &kCompareVerb, &kReferenceVerb, &kCheckVerb, &kFactsVerb};
