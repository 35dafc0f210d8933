#pragma once

#include <ostream>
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
