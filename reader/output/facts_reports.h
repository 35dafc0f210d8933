#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "reader/figures/host_facts.h"

// The `facts` verb's outputs: one row per label and host (and per run where its runs recorded
// different facts).

// Per label, each fact with the hosts that share each value: "transparent huge pages: madvise
// (all 3 hosts)", or "... madvise (mb-alpha, n3); never (node-two)" where they differ.
void writeFactsText(std::ostream& out, const std::vector<HostFactSet>& hosts);

// Columns label, host, run, then every fact (records/host_facts_record.h); unknown facts empty.
void writeFactsCsv(std::ostream& out, const std::vector<HostFactSet>& rows);

// The same rows as objects, with the facts as an object (unknown facts null), or null for a
// host that recorded none.
void writeFactsJson(std::ostream& out, const std::vector<HostFactSet>& rows);

// What a facts object says of a fact its host did not record: nothing (a summary row names only
// what is known) or null (the facts verb names every fact, so that its objects all have the
// same keys).
enum class UnknownFacts { LeftOut, Null };

// A host's facts as one JSON object, keyed and ordered as the record is
// (records/host_facts_record.h), or null for a host that recorded none: the one writer of the
// facts object, for the summary's rows and the facts verb's.
nlohmann::ordered_json factsObject(bool recorded, const std::vector<std::pair<Fact, std::string>>& known,
                                   UnknownFacts unknown);
