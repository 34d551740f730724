#include "replay/rebuild_cache.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <queue>
#include <set>
#include <utility>

#include "base/journal_reader.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {

struct RebuildCache::Kept {
  // Shared with the recipe it was kept of where that recipe shares its records: a replay walking
  // the same record finds it by its place in memory, without comparing what it builds.
  doc::Shared<journal::Record> record;
  std::vector<ParameterRead> reads;
  SlotState state;
  KeptRecordResult result;
  std::size_t bytes = 0;
  bool by_author = false;
  // When a replay last reached it, on a clock every set shares, from whatever thread it ran on.
  mutable std::atomic<std::uint64_t> last_use{0};
};

// A node of a set's own changes in place; one a snapshot shares never does: a set that would add
// to it or drop from it copies it first, with every node on the way to it from its start.
struct RebuildCache::Node {
  std::shared_ptr<const Kept> kept;  // none where replays start
  std::vector<std::shared_ptr<Node>> children;
};

namespace rebuild_cache_detail {

// Every cache's uses are numbered on one clock, so that states of different documents compare and
// a merged cache's tips stay apart.
std::atomic<std::uint64_t> use_clock{0};

// The triangles of a mesh weigh what they hold, which its coordinates' storage tells apart: a
// document copied keeps sharing it until its owner is changed.
std::size_t triangle_bytes(const std::vector<double>& positions, const std::vector<std::uint32_t>& triangles) {
  return positions.size() * sizeof(double) + triangles.size() * sizeof(std::uint32_t);
}

// What `state` is reckoned to hold beyond `before`: its own share, the elements of every shape its
// bodies hold that no body of `before` holds, and every mesh, a body's or an imported one, that
// `before` does not share.
std::size_t state_bytes(const SlotState& state, const SlotState& before) {
  std::size_t bytes = RebuildCache::state_bytes;
  if (!state.document) return bytes;
  std::set<const void*> held;
  if (before.document) {
    for (const doc::Body& body : before.document->bodies()) {
      held.insert(body.shape.get());
      held.insert(body.mesh.positions.data());
    }
    for (const doc::ReferenceMesh& mesh : before.document->reference_meshes()) held.insert(mesh.positions.data());
  }
  for (const doc::Body& body : state.document->bodies()) {
    if (const mesh::Triangles* mesh = body.mesh_triangles(); mesh && held.count(mesh->positions.data()) == 0) {
      bytes += triangle_bytes(mesh->positions, mesh->triangles);
    }
    if (!body.shape || held.count(body.shape.get()) != 0) continue;
    const kernel::Shape& shape = body.shape->shape;
    bytes += RebuildCache::element_bytes * (shape.face_count() + shape.edge_count() + shape.vertex_count());
  }
  for (const doc::ReferenceMesh& mesh : state.document->reference_meshes()) {
    if (held.count(mesh.positions.data()) == 0) bytes += triangle_bytes(mesh.positions, mesh.triangles);
  }
  return bytes;
}

// Every version of a body the document holds: its bodies and the images its undo history keeps.
std::set<const doc::Body*> body_versions(const doc::Document& document) {
  std::set<const doc::Body*> versions;
  for (const doc::Body& body : document.bodies()) versions.insert(&body);
  const auto add = [&versions](const doc::Shared<doc::Body>& body) {
    if (body) versions.insert(body.get());
  };
  for (const doc::UndoStep& step : document.undo_steps()) {
    for (const doc::UndoRecord& record : step.records) {
      if (const auto* added = record.as<doc::undo::AddBody>()) add(added->body);
      if (const auto* deleted = record.as<doc::undo::DeleteBody>()) add(deleted->body);
      if (const auto* modified = record.as<doc::undo::ModifyBodies>()) {
        for (const doc::Shared<doc::Body>& body : modified->bodies_before) add(body);
        for (const doc::Shared<doc::Body>& body : modified->bodies_after) add(body);
      }
    }
  }
  return versions;
}

// What a world is reckoned to hold beyond the world its document stands in: a share for itself,
// and for every body version only it holds, a share per face, edge and vertex of its shape, or
// what its mesh's triangles hold.
std::size_t world_bytes(const KeptWorld& world, const std::set<const doc::Body*>& standing) {
  std::size_t bytes = RebuildCache::state_bytes;
  for (const doc::Body* body : body_versions(world.document)) {
    if (standing.count(body) != 0) continue;
    if (const mesh::Triangles* mesh = body->mesh_triangles()) bytes += triangle_bytes(mesh->positions, mesh->triangles);
    if (!body->shape) continue;
    const kernel::Shape& shape = body->shape->shape;
    bytes += RebuildCache::element_bytes * (shape.face_count() + shape.edge_count() + shape.vertex_count());
  }
  return bytes;
}

}  // namespace rebuild_cache_detail

struct RebuildCache::DocumentWorlds {
  struct Move {
    std::uint64_t step = 0;
    bool undo = false;
    std::uint64_t to = 0;
  };
  struct Node {
    KeptWorld world;
    std::vector<Move> moves;
    std::size_t bytes = 0;
  };
  std::map<std::uint64_t, Node> nodes;
  std::uint64_t standing = 0;  // 0: the slot stands in no kept world
  SlotMark mark;
  std::uint64_t next = 0;
};

// Each document's worlds and the way back of its last parameter move, and what they weigh
// together: shared by a snapshot and the sets forked from it until one of those changes them.
struct RebuildCache::Worlds {
  std::map<std::string, DocumentWorlds, std::less<>> of;
  struct ParameterMove {
    SlotMark from;  // its timeline left empty
    std::uint64_t step = 0;
    bool undo = false;
    doc::Document document;
  };
  std::map<std::string, ParameterMove, std::less<>> parameter_moves;
  std::size_t bytes = 0;
};

SlotMark SlotMark::of(const SlotState& slot) {
  SlotMark mark;
  mark.generation = slot.generation;
  if (slot.document) {
    mark.revision = slot.document->revision();
    mark.position = slot.document->undo_position();
  }
  mark.timeline = slot.timeline;
  return mark;
}

RebuildCache::RebuildCache(std::size_t capacity_bytes)
    : capacity_(capacity_bytes), worlds_(std::make_shared<const Worlds>()) {}
RebuildCache::~RebuildCache() = default;

std::string replayed_as(const journal::Record& record) {
  return record.fromFile ? journal::file_client_id(record.clientId) : record.clientId;
}

namespace rebuild_cache_detail {

// What a record builds, for telling kept states apart: everything but when it was recorded, its
// place in a recipe or a journal, the name a new document takes, and (unless `by_author`) whom it
// ran as; the document its state holds is given its own name and authors again when that state is
// taken (take_kept_prefix). So a copy of a document, read back from its file form under a name of
// its own, and the recovery of its journal find the states its own replays kept.
bool same_build(const journal::Record& a, const journal::Record& b, bool by_author) {
  if (a.command != b.command || (by_author && replayed_as(a) != replayed_as(b)) || a.feature != b.feature || a.bodies != b.bodies || a.numbers != b.numbers ||
      a.refs != b.refs || a.stamp != b.stamp || a.replayNumber != b.replayNumber || a.textsDigest != b.textsDigest) {
    return false;
  }
  if (a.command != "doc.new" || !a.args.is_object() || !b.args.is_object()) return a.args == b.args;
  if (a.args.size() != b.args.size() + (b.args.contains("name") ? 0 : 1) - (a.args.contains("name") ? 0 : 1)) {
    return false;
  }
  for (const auto& [key, value] : a.args.items()) {
    if (key == "name") continue;
    const auto other = b.args.find(key);
    if (other == b.args.end() || *other != value) return false;
  }
  return true;
}

bool same_key(const RebuildCache::Kept& a, const RebuildCache::Kept& b) {
  return (a.record == b.record || same_build(*a.record, *b.record, a.by_author || b.by_author)) && a.reads == b.reads;
}

std::uint64_t next_use() { return ++use_clock; }

// The states a node and every node after it hold, and what they weigh.
std::pair<std::size_t, std::size_t> subtree_size(const RebuildCache::Node& node) {
  std::pair<std::size_t, std::size_t> size{0, 0};
  std::vector<const RebuildCache::Node*> walk{&node};
  while (!walk.empty()) {
    const RebuildCache::Node* at = walk.back();
    walk.pop_back();
    if (at->kept) {
      ++size.first;
      size.second += at->kept->bytes;
    }
    for (const auto& child : at->children) walk.push_back(child.get());
  }
  return size;
}

}  // namespace rebuild_cache_detail

std::shared_ptr<RebuildCache> RebuildCache::fork(const std::shared_ptr<const RebuildCache>& snapshot, bool enabled) {
  auto work = std::make_shared<RebuildCache>(snapshot ? snapshot->capacity_ : max_kept_bytes);
  work->enabled = enabled;
  if (!snapshot) return work;
  work->starts_ = snapshot->starts_;
  work->kept_ = snapshot->kept_;
  work->kept_bytes_ = snapshot->kept_bytes_;
  work->worlds_ = snapshot->worlds_;
  return work;
}

bool RebuildCache::holds_own() const { return !own_.empty() || worlds_changed_; }

std::shared_ptr<const RebuildCache> RebuildCache::joined(const std::shared_ptr<const RebuildCache>& now,
                                                         RebuildCache& work, std::string_view document) {
  using namespace rebuild_cache_detail;
  auto next = std::make_shared<RebuildCache>(work.capacity_);
  next->enabled = work.enabled;
  if (now) {
    next->starts_ = now->starts_;
    next->kept_ = now->kept_;
    next->kept_bytes_ = now->kept_bytes_;
    next->worlds_ = now->worlds_;
  }
  // What `theirs` adds to `ours` (a node of the snapshot standing now): `ours` itself where it adds
  // nothing, else a copy of it holding it. Only the nodes the work made or copied hold anything
  // new; the others it shares with the snapshot it was forked from.
  const std::function<std::shared_ptr<Node>(const std::shared_ptr<Node>&, const Node&)> merged =
      [&](const std::shared_ptr<Node>& ours, const Node& theirs) {
        std::shared_ptr<Node> out = ours;
        for (const std::shared_ptr<Node>& child : theirs.children) {
          if (!work.own_.count(child.get())) continue;
          std::size_t match = out->children.size();
          for (std::size_t i = 0; i < out->children.size(); ++i) {
            const Kept& kept = *out->children[i]->kept;
            if (&kept == child->kept.get() || same_key(kept, *child->kept)) {
              match = i;
              break;
            }
          }
          if (out == ours) out = std::make_shared<Node>(*ours);
          if (match == out->children.size()) {
            out->children.push_back(child);
            const auto [states, bytes] = subtree_size(*child);
            next->kept_ += states;
            next->kept_bytes_ += bytes;
            continue;
          }
          out->children[match] = merged(out->children[match], *child);
        }
        return out;
      };
  for (const auto& [setting, root] : work.starts_) {
    // A document that kept nothing yet takes all the work read and kept.
    if (now && !work.own_.count(root.get())) continue;
    auto found = next->starts_.find(setting);
    if (found == next->starts_.end()) {
      next->starts_.emplace(setting, root);
      const auto [states, bytes] = subtree_size(*root);
      next->kept_ += states;
      next->kept_bytes_ += bytes;
      continue;
    }
    found->second = merged(found->second, *root);
  }
  if (work.worlds_changed_) {
    // Where the document stands is the work's to say once it landed; no other document's.
    auto worlds = std::make_shared<Worlds>(*next->worlds_);
    const auto move = [&](auto& into, const auto& from) {
      into.erase(std::string(document));
      const auto found = from.find(document);
      if (found != from.end()) into.emplace(found->first, found->second);
    };
    move(worlds->of, work.worlds_->of);
    move(worlds->parameter_moves, work.worlds_->parameter_moves);
    next->worlds_ = std::move(worlds);
    next->worlds_own_ = true;
    next->prune_worlds();
    next->worlds_own_ = false;
  }
  // What the work holds is the snapshot's too now: it changes none of it in place again.
  work.own_.clear();
  work.copies_.clear();
  work.worlds_own_ = false;
  work.worlds_changed_ = false;
  while (next->kept_bytes_ > next->capacity_ && next->drop_least_recent(nullptr)) {
  }
  next->own_.clear();
  next->copies_.clear();
  next->parents_.clear();
  return next;
}

RebuildCache::Place RebuildCache::start(const std::string& setting) {
  auto found = starts_.find(setting);
  if (found == starts_.end()) {
    found = starts_.emplace(setting, std::make_shared<Node>()).first;
    own_.insert(found->second.get());
  }
  return found->second.get();
}

RebuildCache::Node* RebuildCache::current(Place place) const {
  for (auto copy = copies_.find(place); copy != copies_.end(); copy = copies_.find(place)) place = copy->second;
  return place;
}

RebuildCache::Place RebuildCache::find(Place place, const journal::Record& record, const TableValue& value_of,
                                       bool by_author) {
  place = current(place);
  for (const std::shared_ptr<Node>& child : place->children) {
    const Kept& kept = *child->kept;
    if (kept.record.get() != &record &&
        !rebuild_cache_detail::same_build(*kept.record, record, by_author || kept.by_author)) {
      continue;
    }
    // A table that gives the value the kept run's expression got gives the handler the same
    // arguments, wherever that run's value came from: so the replay of a recipe against the
    // parameters it leaves takes the states its replay against none kept, where nothing changed
    // the values after the records read them.
    const bool same_values =
        std::all_of(kept.reads.begin(), kept.reads.end(), [&value_of](const ParameterRead& read) {
          const std::optional<double> now = value_of(read.name);
          return now == read.value || (now && now == read.used);
        });
    if (!same_values) continue;
    kept.last_use = rebuild_cache_detail::next_use();
    parents_[child.get()] = place;
    return child.get();
  }
  return nullptr;
}

RebuildCache::Node* RebuildCache::writable(Node* place) {
  place = current(place);
  if (own_.count(place)) return place;
  auto copy = std::make_shared<Node>(*place);
  Node* made = copy.get();
  own_.insert(made);
  copies_[place] = made;
  for (const std::shared_ptr<Node>& child : made->children) parents_[child.get()] = made;
  const auto parent = parents_.find(place);
  if (parent == parents_.end()) {
    // A start: the set's own map holds it.
    for (auto& [setting, root] : starts_) {
      if (root.get() == place) root = std::move(copy);
    }
    return made;
  }
  Node* above = writable(parent->second);
  parents_[made] = above;
  for (std::shared_ptr<Node>& sibling : above->children) {
    if (sibling.get() == place) sibling = std::move(copy);
  }
  return made;
}

RebuildCache::Place RebuildCache::keep(Place place, const journal::Record& record, std::vector<ParameterRead> reads,
                                       const SlotState& state, KeptRecordResult result, bool by_author) {
  return keep(place, doc::share_record(record), std::move(reads), state, std::move(result), by_author);
}

RebuildCache::Place RebuildCache::keep(Place place, doc::Shared<journal::Record> record,
                                       std::vector<ParameterRead> reads, const SlotState& state,
                                       KeptRecordResult result, bool by_author) {
  place = current(place);
  const std::size_t bytes =
      rebuild_cache_detail::state_bytes(state, place->kept ? place->kept->state : SlotState());
  while (kept_bytes_ + bytes > capacity_) {
    if (!drop_least_recent(place)) return nullptr;
  }
  place = current(place);
  auto kept = std::make_shared<Kept>();
  kept->record = std::move(record);
  kept->reads = std::move(reads);
  kept->state = state;
  kept->result = std::move(result);
  kept->bytes = bytes;
  kept->by_author = by_author;
  kept->last_use = rebuild_cache_detail::next_use();
  auto node = std::make_shared<Node>();
  node->kept = std::move(kept);
  Node* made = node.get();
  Node* above = writable(place);
  above->children.push_back(std::move(node));
  own_.insert(made);
  parents_[made] = above;
  ++kept_;
  kept_bytes_ += bytes;
  return made;
}

const SlotState& RebuildCache::state(Place place) { return place->kept->state; }
const KeptRecordResult& RebuildCache::result(Place place) { return place->kept->result; }
const journal::Record& RebuildCache::record(Place place) { return *place->kept->record; }

void RebuildCache::clear() {
  starts_.clear();
  parents_.clear();
  copies_.clear();
  own_.clear();
  kept_ = 0;
  kept_bytes_ = 0;
  worlds_ = std::make_shared<const Worlds>();
  worlds_own_ = false;
  worlds_changed_ = true;
}

bool RebuildCache::drop_least_recent(Place keeping) {
  // The nodes on the way to the one being kept stay, whatever their use.
  std::unordered_set<const Node*> kept_road;
  for (const Node* at = keeping ? current(keeping) : nullptr; at;) {
    kept_road.insert(at);
    const auto parent = parents_.find(at);
    at = parent == parents_.end() ? nullptr : parent->second;
  }
  // A replay reaches a state only through the states before it, each used on the way, so only a
  // tip's use tells which goes first.
  Node* oldest = nullptr;
  Node* oldest_parent = nullptr;
  std::vector<std::pair<Node*, Node*>> walk;
  for (const auto& [setting, root] : starts_) walk.emplace_back(root.get(), nullptr);
  while (!walk.empty()) {
    const auto [at, parent] = walk.back();
    walk.pop_back();
    if (parent) parents_[at] = parent;
    for (const std::shared_ptr<Node>& child : at->children) walk.emplace_back(child.get(), at);
    if (!at->kept || !at->children.empty() || kept_road.count(at)) continue;
    if (!oldest || at->kept->last_use < oldest->kept->last_use) {
      oldest = at;
      oldest_parent = parent;
    }
  }
  if (!oldest) return false;
  const std::size_t bytes = oldest->kept->bytes;
  Node* above = writable(oldest_parent);
  std::erase_if(above->children, [oldest](const std::shared_ptr<Node>& child) { return child.get() == oldest; });
  own_.erase(oldest);
  parents_.erase(oldest);
  --kept_;
  kept_bytes_ -= bytes;
  return true;
}

std::vector<std::shared_ptr<const RebuildCache>> RebuildCache::trimmed(
    const std::vector<std::shared_ptr<const RebuildCache>>& snapshots, std::size_t budget) {
  std::vector<std::shared_ptr<const RebuildCache>> out(snapshots.size());
  std::size_t total = 0;
  for (const auto& snapshot : snapshots) total += snapshot ? snapshot->kept_bytes_ : 0;
  if (total <= budget) return out;
  // Every tip of every snapshot by its last use; a state before others becomes a tip once they
  // are gone.
  struct Tip {
    std::uint64_t use = 0;
    std::size_t snapshot = 0;
    const Node* node = nullptr;
    const Node* parent = nullptr;
    bool operator>(const Tip& other) const { return use > other.use; }
  };
  std::priority_queue<Tip, std::vector<Tip>, std::greater<>> tips;
  std::unordered_map<const Node*, std::pair<const Node*, std::size_t>> above;  // parent, children left
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    if (!snapshots[i]) continue;
    std::vector<std::pair<const Node*, const Node*>> walk;
    for (const auto& [setting, root] : snapshots[i]->starts_) walk.emplace_back(root.get(), nullptr);
    while (!walk.empty()) {
      const auto [at, parent] = walk.back();
      walk.pop_back();
      above[at] = {parent, at->children.size()};
      for (const auto& child : at->children) walk.emplace_back(child.get(), at);
      if (at->kept && at->children.empty()) tips.push({at->kept->last_use, i, at, parent});
    }
  }
  std::vector<std::unordered_set<const Node*>> gone(snapshots.size());
  while (total > budget && !tips.empty()) {
    const Tip tip = tips.top();
    tips.pop();
    gone[tip.snapshot].insert(tip.node);
    total -= tip.node->kept->bytes;
    auto& [grand, left] = above[tip.parent];
    if (--left == 0 && tip.parent->kept) tips.push({tip.parent->kept->last_use, tip.snapshot, tip.parent, grand});
  }
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    if (gone[i].empty()) continue;
    const RebuildCache& from = *snapshots[i];
    auto next = std::make_shared<RebuildCache>(from.capacity_);
    next->enabled = from.enabled;
    next->worlds_ = from.worlds_;
    next->kept_ = from.kept_;
    next->kept_bytes_ = from.kept_bytes_;
    const std::function<std::shared_ptr<Node>(const std::shared_ptr<Node>&)> without =
        [&](const std::shared_ptr<Node>& node) {
          std::shared_ptr<Node> out = node;
          for (std::size_t c = node->children.size(); c-- > 0;) {
            const std::shared_ptr<Node>& child = node->children[c];
            if (gone[i].count(child.get())) {
              if (out == node) out = std::make_shared<Node>(*node);
              --next->kept_;
              next->kept_bytes_ -= child->kept->bytes;
              out->children.erase(out->children.begin() + static_cast<std::ptrdiff_t>(c));
              continue;
            }
            std::shared_ptr<Node> kept = without(child);
            if (kept == child) continue;
            if (out == node) out = std::make_shared<Node>(*node);
            out->children[c] = std::move(kept);
          }
          return out;
        };
    for (const auto& [setting, root] : from.starts_) next->starts_.emplace(setting, without(root));
    out[i] = std::move(next);
  }
  return out;
}

RebuildCache::Worlds& RebuildCache::own_worlds() {
  if (!worlds_own_) {
    worlds_ = std::make_shared<Worlds>(*worlds_);
    worlds_own_ = true;
  }
  worlds_changed_ = true;
  return const_cast<Worlds&>(*worlds_);
}

std::size_t RebuildCache::kept_world_bytes() const { return worlds_->bytes; }

bool RebuildCache::stands_in(const SlotState& slot) const {
  if (!enabled || !slot.document) return false;
  const auto found = worlds_->of.find(slot.document->id());
  return found != worlds_->of.end() && found->second.standing != 0 &&
         found->second.nodes.count(found->second.standing) != 0 && found->second.mark == SlotMark::of(slot);
}

std::optional<RebuildCache::Reached> RebuildCache::world_reached(const SlotState& now, std::uint64_t step,
                                                                 bool undo) const {
  if (!stands_in(now)) return std::nullopt;
  const DocumentWorlds& worlds = worlds_->of.find(now.document->id())->second;
  for (const DocumentWorlds::Move& move : worlds.nodes.at(worlds.standing).moves) {
    if (move.step != step || move.undo != undo) continue;
    const auto reached = worlds.nodes.find(move.to);
    if (reached == worlds.nodes.end()) return std::nullopt;
    return Reached{move.to, &reached->second.world};
  }
  return std::nullopt;
}

std::uint64_t RebuildCache::keep_world(DocumentWorlds& worlds, const SlotState& state) {
  const std::uint64_t number = ++worlds.next;
  KeptWorld world{*state.document, state.timeline};
  // Display meshes are made again when asked for; the model is what a move back needs.
  world.document.mesh_cache() = doc::DisplayMeshCache{};
  worlds.nodes.emplace(number, DocumentWorlds::Node{std::move(world), {}, 0});
  return number;
}

void RebuildCache::note_move(const SlotState& before, std::uint64_t step, bool undo, const SlotState& after,
                             std::optional<std::uint64_t> reached) {
  if (!enabled || !before.document || !after.document || before.document->id() != after.document->id()) return;
  const bool stood = stands_in(before);
  DocumentWorlds& worlds = own_worlds().of[after.document->id()];
  const std::uint64_t from = stood ? worlds.standing : keep_world(worlds, before);
  const std::uint64_t to = reached && worlds.nodes.count(*reached) != 0 ? *reached : keep_world(worlds, after);
  const auto link = [&worlds](std::uint64_t at, std::uint64_t over, bool way, std::uint64_t target) {
    std::vector<DocumentWorlds::Move>& moves = worlds.nodes.at(at).moves;
    std::erase_if(moves, [&](const DocumentWorlds::Move& move) { return move.step == over && move.undo == way; });
    moves.push_back({over, way, target});
  };
  link(from, step, undo, to);
  link(to, step, !undo, from);
  worlds.standing = to;
  worlds.mark = SlotMark::of(after);
  prune_worlds();
}

const doc::Document* RebuildCache::parameter_document_reached(const SlotState& now, std::uint64_t step,
                                                               bool undo) const {
  if (!enabled || !now.document) return nullptr;
  const auto found = worlds_->parameter_moves.find(now.document->id());
  if (found == worlds_->parameter_moves.end()) return nullptr;
  SlotMark mark = SlotMark::of(now);
  mark.timeline = {};
  const Worlds::ParameterMove& move = found->second;
  return move.from == mark && move.step == step && move.undo == undo ? &move.document : nullptr;
}

void RebuildCache::note_parameter_move(const doc::Document& back, std::uint64_t step, bool undo,
                                       const SlotState& now) {
  if (!enabled || !now.document || back.id() != now.document->id()) return;
  SlotMark mark = SlotMark::of(now);
  mark.timeline = {};
  Worlds::ParameterMove move{std::move(mark), step, !undo, back};
  move.document.mesh_cache() = doc::DisplayMeshCache{};
  own_worlds().parameter_moves.insert_or_assign(now.document->id(), std::move(move));
}

void RebuildCache::keep_worlds_of(const std::set<std::string, std::less<>>& documents) {
  Worlds& worlds = own_worlds();
  std::erase_if(worlds.of, [&documents](const auto& entry) { return documents.count(entry.first) == 0; });
  std::erase_if(worlds.parameter_moves, [&documents](const auto& entry) { return documents.count(entry.first) == 0; });
  prune_worlds();
}

std::size_t RebuildCache::kept_worlds() const {
  std::size_t count = 0;
  for (const auto& [document, worlds] : worlds_->of) count += worlds.nodes.size();
  return count;
}

void RebuildCache::prune_worlds(std::size_t budget) {
  using namespace rebuild_cache_detail;
  if (worlds_->of.empty() && worlds_->bytes == 0) return;
  Worlds& all = own_worlds();
  constexpr std::size_t reach = 2;
  // Each world with its distance from where its document stands, nearest first.
  struct Ranked {
    std::size_t distance = 0;
    std::uint64_t number = 0;
    DocumentWorlds* worlds = nullptr;
  };
  std::vector<Ranked> ranked;
  for (auto& [document, worlds] : all.of) {
    std::map<std::uint64_t, std::size_t> distance;
    if (worlds.nodes.count(worlds.standing) != 0) {
      std::vector<std::uint64_t> ring{worlds.standing};
      distance[worlds.standing] = 0;
      for (std::size_t d = 1; d <= reach && !ring.empty(); ++d) {
        std::vector<std::uint64_t> next;
        for (std::uint64_t at : ring) {
          for (const DocumentWorlds::Move& move : worlds.nodes.at(at).moves) {
            if (worlds.nodes.count(move.to) != 0 && distance.emplace(move.to, d).second) next.push_back(move.to);
          }
        }
        ring = std::move(next);
      }
    }
    std::erase_if(worlds.nodes, [&distance](const auto& node) { return distance.count(node.first) == 0; });
    if (worlds.nodes.empty()) continue;
    const std::set<const doc::Body*> standing = body_versions(worlds.nodes.at(worlds.standing).world.document);
    for (auto& [number, node] : worlds.nodes) {
      node.bytes = number == worlds.standing ? 0 : world_bytes(node.world, standing);
      ranked.push_back({distance.at(number), number, &worlds});
    }
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const Ranked& a, const Ranked& b) { return a.distance < b.distance; });
  all.bytes = 0;
  for (const Ranked& world : ranked) {
    DocumentWorlds::Node& node = world.worlds->nodes.at(world.number);
    if (world.distance == 0 || all.bytes + node.bytes <= budget) {
      all.bytes += node.bytes;
      continue;
    }
    world.worlds->nodes.erase(world.number);
  }
  std::erase_if(all.of, [](const auto& entry) { return entry.second.nodes.empty(); });
}

std::shared_ptr<const RebuildCache> RebuildCache::with_worlds_within(std::size_t budget) const {
  auto next = std::make_shared<RebuildCache>(capacity_);
  next->enabled = enabled;
  next->starts_ = starts_;
  next->kept_ = kept_;
  next->kept_bytes_ = kept_bytes_;
  next->worlds_ = worlds_;
  next->prune_worlds(budget);
  next->worlds_own_ = false;
  next->worlds_changed_ = false;
  return next;
}

void publish_states(DocumentRoad& road, RebuildCache& work) {
  // A document that kept nothing yet takes all the work read, its own or not.
  if (!work.holds_own() && road.states()) return;
  road.publish([&](const std::shared_ptr<const RebuildCache>& now) {
    std::shared_ptr<const RebuildCache> next = RebuildCache::joined(now, work, road.document());
    return DocumentRoad::Published{next, next->kept_bytes(), next->kept_world_bytes()};
  });
}

void trim_kept_states(Session& session) {
  if (!session.roads) return;
  const RoadStates& together = *session.roads;
  if (together.kept_bytes <= RebuildCache::max_kept_bytes && together.world_bytes <= RebuildCache::max_world_bytes) {
    return;
  }
  std::vector<DocumentRoad*> roads;
  std::vector<std::shared_ptr<const RebuildCache>> snapshots;
  for (DocumentSlot& slot : session.documents) {
    DocumentRoad* road = road_of(session, slot);
    if (!road) continue;
    roads.push_back(road);
    snapshots.push_back(road->states());
  }
  // A snapshot published meanwhile stays as it was published: the next look trims it.
  const auto replace = [](DocumentRoad& road, const std::shared_ptr<const RebuildCache>& was,
                          std::shared_ptr<const RebuildCache> with) {
    road.publish([&](const std::shared_ptr<const RebuildCache>& now) {
      const std::shared_ptr<const RebuildCache>& next = now == was ? with : now;
      return DocumentRoad::Published{next, next ? next->kept_bytes() : 0, next ? next->kept_world_bytes() : 0};
    });
  };
  const std::vector<std::shared_ptr<const RebuildCache>> trimmed =
      RebuildCache::trimmed(snapshots, RebuildCache::max_kept_bytes);
  for (std::size_t i = 0; i < roads.size(); ++i) {
    if (!trimmed[i]) continue;
    replace(*roads[i], snapshots[i], trimmed[i]);
    snapshots[i] = trimmed[i];
  }
  if (together.world_bytes <= RebuildCache::max_world_bytes) return;
  // The document keeping the most worlds gives up its furthest, as far as the excess goes.
  std::size_t heaviest = roads.size();
  for (std::size_t i = 0; i < roads.size(); ++i) {
    if (!snapshots[i]) continue;
    if (heaviest == roads.size() || snapshots[i]->kept_world_bytes() > snapshots[heaviest]->kept_world_bytes()) heaviest = i;
  }
  if (heaviest == roads.size()) return;
  const std::size_t excess = together.world_bytes - RebuildCache::max_world_bytes;
  const std::size_t weighs = snapshots[heaviest]->kept_world_bytes();
  replace(*roads[heaviest], snapshots[heaviest], snapshots[heaviest]->with_worlds_within(weighs > excess ? weighs - excess : 0));
}

DocumentStatesScope::DocumentStatesScope(Session& session, DocumentSlot& slot) {
  if (!session.roads) return;
  session_ = &session;
  if (DocumentRoad* road = road_of(session, slot)) road_ = slot.road;
  before_ = std::exchange(session.rebuild_cache,
                          RebuildCache::fork(road_ ? road_->states() : nullptr, session.roads->enabled));
}

DocumentStatesScope::~DocumentStatesScope() {
  if (session_) session_->rebuild_cache = std::move(before_);
}

void DocumentStatesScope::land() {
  if (session_ && road_ && session_->rebuild_cache) publish_states(*road_, *session_->rebuild_cache);
}

}  // namespace kelvo::bus
