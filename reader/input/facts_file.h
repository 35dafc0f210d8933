#pragma once

#include <map>
#include <optional>
#include <string>

// One rank's recorded facts (facts.rank-<r>.json, written by cluster-membench-facts): each fact
// of the record with its value, none where the fact was unknown when recorded.
using RankFacts = std::map<std::string, std::optional<std::string>>;

// Reads a record; throws InputError naming the file when it is not a JSON object of
// facts (values strings, numbers or null).
RankFacts readFactsFile(const std::string& path);
