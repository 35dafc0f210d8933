#pragma once

#include <string>

#include "records/host_facts_record.h"

// One rank's recorded facts (facts.rank-<r>.json, written by cluster-membench-facts): each fact
// of the schema with its value, none where the fact was unknown when recorded or is missing.
// Members the schema does not know are passed over; the run's conditions ("run") are read where
// recorded whole.
using RankFacts = HostFacts;

// Reads a record; throws InputError naming the file when it is not a JSON object of
// facts (values strings, numbers or null).
RankFacts readFactsFile(const std::string& path);
