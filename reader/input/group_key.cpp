/*
 * Numbers keys and names by first appearance and finds them again by hash. The vector holds the
 * order and the map holds each entry's index in it, so the two must grow together, which
 * positionOf sees to.
 */
#include "reader/input/group_key.h"

#include <functional>

bool operator==(const GroupKey& a, const GroupKey& b) {
    return a.workload == b.workload && a.role == b.role && a.label == b.label && a.host == b.host;
}

// Covers the same four fields as operator==, so equal keys hash alike.
std::size_t GroupKeyHash::operator()(const GroupKey& key) const {
    const std::hash<std::string> text;
    std::size_t hash = text(key.label);
    hash = hash * 31 + text(key.host);
    return hash * 31 + static_cast<std::size_t>(workloadIndex(key.workload)) * 2 + static_cast<std::size_t>(key.role);
}

std::size_t positionOf(GroupIndex& index, const GroupKey& key, bool* added) {
    // emplace leaves an existing entry alone; a new key gets the index that push_back is about to
    // fill, 2 when two keys are held.
    const auto found = index.positions.emplace(key, index.keys.size());
    if (found.second) index.keys.push_back(key);
    if (added != nullptr) *added = found.second;
    return found.first->second;
}

std::optional<std::size_t> findPosition(const GroupIndex& index, const GroupKey& key) {
    const auto found = index.positions.find(key);
    if (found == index.positions.end()) return std::nullopt;
    return found->second;
}

std::size_t positionOf(NameOrder& order, const std::string& name) {
    const auto found = order.positions.emplace(name, order.names.size());
    if (found.second) order.names.push_back(name);
    return found.first->second;
}
