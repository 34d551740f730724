/*
 * Keeps the states a replay passes through in a tree, so that a later replay of the same records
 * can pick them up again. start gives the root for a setting, find steps to a child whose record
 * and parameter values match, and keep adds a child. A byte budget is held by dropping the tip
 * used longest ago; a state with children stays, because they are reached, and their sizes were
 * reckoned, through it. A Place is a raw pointer, dead once its node is dropped or clear runs.
 */
#include "api/rebuild_cache.hpp"

#include <algorithm>
#include <set>

#include "document/document.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {

struct RebuildCache::Node {
  Node* parent = nullptr;
  std::vector<std::unique_ptr<Node>> children;
  journal::Record record;
  std::vector<ParameterRead> reads;
  SlotState state;
  KeptRecordResult result;
  std::size_t bytes = 0;
  std::uint64_t last_use = 0;
};

namespace rebuild_cache_detail {

// What `state` is reckoned to hold beyond `before`: its own share, and the elements of every shape
// its bodies hold that no body of `before` holds.
std::size_t state_bytes(const SlotState& state, const SlotState& before) {
  // A new shape of 6 faces, 12 edges and 8 vertices adds 26 times element_bytes; a body whose
  // shape pointer is also in before adds nothing.
  std::size_t bytes = RebuildCache::state_bytes;
  if (!state.document) return bytes;
  std::set<const kernel::Solid*> held;
  if (before.document) {
    for (const doc::Body& body : before.document->bodies()) held.insert(body.shape.get());
  }
  for (const doc::Body& body : state.document->bodies()) {
    if (!body.shape || held.count(body.shape.get()) != 0) continue;
    const kernel::Shape& shape = body.shape->shape;
    bytes += RebuildCache::element_bytes * (shape.face_count() + shape.edge_count() + shape.vertex_count());
  }
  return bytes;
}

}  // namespace rebuild_cache_detail

RebuildCache::RebuildCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}
RebuildCache::~RebuildCache() = default;

RebuildCache::Place RebuildCache::start(const std::string& setting) {
  // A root has no parent, so it is not a tip and its bytes are not counted: the budget cannot push
  // it out, clear does.
  auto found = starts_.find(setting);
  if (found == starts_.end()) found = starts_.emplace(setting, std::make_unique<Node>()).first;
  return found->second.get();
}

RebuildCache::Place RebuildCache::find(Place place, const journal::Record& record, const TableValue& value_of) {
  for (const std::unique_ptr<Node>& child : place->children) {
    if (child->record != record) continue;
    // One record can have several children here, told apart by the parameter values each was built
    // with.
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
  // Makes place the newest before room is made. If no other tip is left to drop, keep answers
  // nullptr, and what was dropped by then stays dropped.
  touch(place);
  const std::size_t bytes = rebuild_cache_detail::state_bytes(state, place->state);
  while (kept_bytes_ + bytes > capacity_) {
    if (!drop_least_recent(place)) return nullptr;
  }
  auto node = std::make_unique<Node>();
  node->parent = place;
  node->record = record;
  node->reads = std::move(reads);
  node->state = state;
  node->result = std::move(result);
  node->bytes = bytes;
  Node* kept = node.get();
  // Has to run before the push, while the empty child list still shows that place is a tip.
  if (place->parent && place->children.empty()) tips_.erase(place->last_use);
  place->children.push_back(std::move(node));
  ++kept_;
  kept_bytes_ += bytes;
  touch(kept);
  return kept;
}

const SlotState& RebuildCache::state(Place place) { return place->state; }
const KeptRecordResult& RebuildCache::result(Place place) { return place->result; }

void RebuildCache::clear() {
  tips_.clear();
  starts_.clear();
  kept_ = 0;
  kept_bytes_ = 0;
}

// A replay reaches a state only through the states before it, each used on the way, so only a
// tip's use is worth a place among the tips.
void RebuildCache::touch(Place place) {
  // tips_ is keyed by last_use, so the old key must go before the clock replaces it.
  const bool tip = place->parent && place->children.empty();
  if (tip) tips_.erase(place->last_use);
  place->last_use = ++clock_;
  if (tip) tips_.emplace(place->last_use, place);
}

bool RebuildCache::drop_least_recent(Place keeping) {
  auto oldest = tips_.begin();
  // keep has just touched this place, so it comes first only when it is the sole tip, and then
  // nothing is dropped.
  if (oldest != tips_.end() && oldest->second == keeping) ++oldest;
  if (oldest == tips_.end()) return false;
  Node* dropped = oldest->second;
  tips_.erase(oldest);
  // Read now, since the erase below destroys the node.
  Node* parent = dropped->parent;
  kept_bytes_ -= dropped->bytes;
  std::vector<std::unique_ptr<Node>>& siblings = parent->children;
  siblings.erase(std::find_if(siblings.begin(), siblings.end(),
                              [dropped](const std::unique_ptr<Node>& sibling) { return sibling.get() == dropped; }));
  --kept_;
  // The state before it is a tip now, unless it is where replays start.
  if (siblings.empty() && parent->parent) tips_.emplace(parent->last_use, parent);
  return true;
}

}  // namespace kelvo::bus
