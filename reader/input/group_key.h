#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "reader/input/results_data.h"

// The one key the reader groups rows by, wherever it groups them: label, workload, role and
// host (a part that does not matter to a grouping is left at its default: no label when labels
// are pooled, no host for a whole run). And the one order of first appearance: an index that
// keeps keys, or names, in the order they were first seen and finds each again at once.

struct GroupKey {
    std::string label;
    WorkloadKind workload = WorkloadKind::AllocateAndFree;
    Role role = Role::Worker;
    std::string host;
};

bool operator==(const GroupKey& a, const GroupKey& b);

// The key of a label's host, whatever the workload and role: the one way such keys are built, so
// that a key put in an index and one looked up there agree on the parts left at their defaults.
inline GroupKey hostKey(const std::string& label, const std::string& host) {
    GroupKey key;
    key.label = label;
    key.host = host;
    return key;
}

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const;
};

// Keys in the order they were first seen.
struct GroupIndex {
    std::vector<GroupKey> keys;
    std::unordered_map<GroupKey, std::size_t, GroupKeyHash> positions;
};

// The key's position, the key added at the end when it is new (then `added` is set).
std::size_t positionOf(GroupIndex& index, const GroupKey& key, bool* added = nullptr);
std::optional<std::size_t> findPosition(const GroupIndex& index, const GroupKey& key);

// Names (labels, hosts) in the order they were first seen.
struct NameOrder {
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> positions;
};

std::size_t positionOf(NameOrder& order, const std::string& name);
