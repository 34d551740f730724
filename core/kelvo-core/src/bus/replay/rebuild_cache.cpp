#include "replay/rebuild_cache.hpp"

#include <algorithm>

namespace kelvo::bus {

struct RebuildCache::Node {
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  journal::Record record;
  std::vector<ParameterRead> reads;
  SlotState state;
  KeptRecordResult result;
  std::uint64_t last_use = 0;
};

RebuildCache::RebuildCache(std::size_t capacity) : capacity_(capacity) {}
RebuildCache::~RebuildCache() = default;

RebuildCache::Place RebuildCache::start(const std::string& setting) {
  auto found = starts_.find(setting);
  if (found == starts_.end()) found = starts_.emplace(setting, std::make_unique<Node>()).first;
  return found->second.get();
}

RebuildCache::Place RebuildCache::find(Place place, const journal::Record& record, const TableValue& value_of) {
  for (const std::unique_ptr<Node>& child : place->children) {
    if (child->record != record) continue;
    const bool same_values = std::all_of(child->reads.begin(), child->reads.end(),
                                         [&value_of](const ParameterRead& read) { return value_of(read.name) == read.value; });
    if (!same_values) continue;
    touch(child.get());
    return child.get();
  }
  return nullptr;
}

RebuildCache::Place RebuildCache::keep(Place place, const journal::Record& record, std::vector<ParameterRead> reads,
                                       const SlotState& state, KeptRecordResult result) {
  touch(place);
  while (kept_ >= capacity_) {
    const std::size_t before = kept_;
    drop_least_recent();
    if (kept_ == before) return nullptr;
  }
  auto node = std::make_unique<Node>();
  node->parent = place;
  node->record = record;
  node->reads = std::move(reads);
  node->state = state;
  node->result = std::move(result);
  Node* kept = node.get();
  place->children.push_back(std::move(node));
  ++kept_;
  touch(kept);
  return kept;
}

const SlotState& RebuildCache::state(Place place) { return place->state; }
const KeptRecordResult& RebuildCache::result(Place place) { return place->result; }

void RebuildCache::clear() {
  starts_.clear();
  kept_ = 0;
}

void RebuildCache::touch(Place place) {
  const std::uint64_t now = ++clock_;
  for (Node* node = place; node; node = node->parent) node->last_use = now;
}

// Every state's ancestors were used at least as lately as it, so the least recent state is a tip.
// The road of the replay running now has been touched last and has children all along: it stays.
void RebuildCache::drop_least_recent() {
  Node* oldest = nullptr;
  std::vector<Node*> pending;
  for (const auto& [setting, start] : starts_) pending.push_back(start.get());
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    for (const std::unique_ptr<Node>& child : node->children) pending.push_back(child.get());
    if (node->children.empty() && node->parent && (!oldest || node->last_use < oldest->last_use)) oldest = node;
  }
  if (!oldest || oldest->last_use == clock_) return;
  std::vector<std::unique_ptr<Node>>& siblings = oldest->parent->children;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [oldest](const std::unique_ptr<Node>& sibling) { return sibling.get() == oldest; }));
  --kept_;
}

}  // namespace kelvo::bus
