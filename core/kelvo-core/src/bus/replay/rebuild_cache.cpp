#include "replay/rebuild_cache.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <utility>

#include "bus/session/session.hpp"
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

RebuildCache::RebuildCache(std::size_t capacity_bytes) : capacity_(capacity_bytes) {}
RebuildCache::~RebuildCache() = default;

RebuildCache::Place RebuildCache::start(const std::string& setting) {
  auto found = starts_.find(setting);
  if (found == starts_.end()) found = starts_.emplace(setting, std::make_unique<Node>()).first;
  return found->second.get();
}

RebuildCache::Place RebuildCache::find(Place place, const journal::Record& record, const TableValue& value_of) {
  for (const std::unique_ptr<Node>& child : place->children) {
    if (child->record != record) continue;
    // A table that gives the value the kept run's expression got gives the handler the same
    // arguments, wherever that run's value came from: so the replay of a recipe against the
    // parameters it leaves takes the states its replay against none kept, where nothing changed
    // the values after the records read them.
    const bool same_values =
        std::all_of(child->reads.begin(), child->reads.end(), [&value_of](const ParameterRead& read) {
          const std::optional<double> now = value_of(read.name);
          return now == read.value || (now && now == read.used);
        });
    if (!same_values) continue;
    touch(child.get());
    return child.get();
  }
  return nullptr;
}

RebuildCache::Place RebuildCache::keep(Place place, const journal::Record& record, std::vector<ParameterRead> reads,
                                       const SlotState& state, KeptRecordResult result) {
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
  if (place->parent && place->children.empty()) tips_.erase(place->last_use);
  place->children.push_back(std::move(node));
  ++kept_;
  kept_bytes_ += bytes;
  touch(kept);
  return kept;
}

const SlotState& RebuildCache::state(Place place) { return place->state; }
const KeptRecordResult& RebuildCache::result(Place place) { return place->result; }

void RebuildCache::graft(Node* parent, std::unique_ptr<Node> node) {
  std::vector<Node*> walk{node.get()};
  while (!walk.empty()) {
    Node* at = walk.back();
    walk.pop_back();
    ++kept_;
    kept_bytes_ += at->bytes;
    if (at->children.empty()) tips_.emplace(at->last_use, at);
    for (const std::unique_ptr<Node>& child : at->children) walk.push_back(child.get());
  }
  if (parent->parent && parent->children.empty()) tips_.erase(parent->last_use);
  node->parent = parent;
  parent->children.push_back(std::move(node));
}

void RebuildCache::merge_after(Node* ours, Node& theirs) {
  for (std::unique_ptr<Node>& child : theirs.children) {
    const auto same = std::find_if(ours->children.begin(), ours->children.end(), [&](const std::unique_ptr<Node>& mine) {
      return mine->record == child->record && mine->reads == child->reads;
    });
    if (same == ours->children.end()) {
      graft(ours, std::move(child));
      continue;
    }
    Node* mine = same->get();
    if (child->last_use > mine->last_use) {
      const bool tip = mine->children.empty();
      if (tip) tips_.erase(mine->last_use);
      mine->last_use = child->last_use;
      if (tip) tips_.emplace(mine->last_use, mine);
    }
    merge_after(mine, *child);
  }
}

std::unique_ptr<RebuildCache> RebuildCache::copy_states() const {
  auto copy = std::make_unique<RebuildCache>(capacity_);
  copy->enabled = enabled;
  // Each copied state takes a new use, in the order of the originals', so that the two sets' tips
  // stay apart should one ever be merged into the other.
  std::vector<std::pair<std::uint64_t, Node*>> uses;
  std::vector<std::pair<const Node*, Node*>> walk;
  for (const auto& [setting, start] : starts_) {
    auto root = std::make_unique<Node>();
    uses.emplace_back(start->last_use, root.get());
    walk.emplace_back(start.get(), root.get());
    copy->starts_.emplace(setting, std::move(root));
  }
  while (!walk.empty()) {
    const auto [from, to] = walk.back();
    walk.pop_back();
    for (const std::unique_ptr<Node>& child : from->children) {
      auto node = std::make_unique<Node>();
      node->parent = to;
      node->record = child->record;
      node->reads = child->reads;
      node->state = child->state;
      node->result = child->result;
      node->bytes = child->bytes;
      uses.emplace_back(child->last_use, node.get());
      walk.emplace_back(child.get(), node.get());
      to->children.push_back(std::move(node));
    }
  }
  std::sort(uses.begin(), uses.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [use, node] : uses) {
    node->last_use = ++rebuild_cache_detail::use_clock;
    if (node->parent && node->children.empty()) copy->tips_.emplace(node->last_use, node);
  }
  copy->kept_ = kept_;
  copy->kept_bytes_ = kept_bytes_;
  return copy;
}

void RebuildCache::merge(RebuildCache&& other) {
  if (starts_.empty() && worlds_.empty() && parameter_moves_.empty()) {
    // Nothing kept here meanwhile, the common case: the other's states are these now, as they are.
    std::swap(starts_, other.starts_);
    std::swap(tips_, other.tips_);
    std::swap(kept_, other.kept_);
    std::swap(kept_bytes_, other.kept_bytes_);
    std::swap(worlds_, other.worlds_);
    std::swap(parameter_moves_, other.parameter_moves_);
    std::swap(world_bytes_, other.world_bytes_);
    other.clear();
    while (kept_bytes_ > capacity_ && drop_least_recent(nullptr)) {
    }
    prune_worlds();
    return;
  }
  for (auto& [setting, start] : other.starts_) {
    auto found = starts_.find(setting);
    if (found == starts_.end()) {
      found = starts_.emplace(setting, std::make_unique<Node>()).first;
      found->second->last_use = start->last_use;
    }
    merge_after(found->second.get(), *start);
  }
  other.starts_.clear();
  other.tips_.clear();
  for (auto& [document, worlds] : other.worlds_) worlds_.try_emplace(document, std::move(worlds));
  for (auto& [document, move] : other.parameter_moves_) parameter_moves_.try_emplace(document, std::move(move));
  other.clear();
  while (kept_bytes_ > capacity_ && drop_least_recent(nullptr)) {
  }
  prune_worlds();
}

std::optional<std::uint64_t> RebuildCache::oldest_use() const {
  if (tips_.empty()) return std::nullopt;
  return tips_.begin()->first;
}

bool RebuildCache::drop_oldest() { return drop_least_recent(nullptr); }

void RebuildCache::clear() {
  tips_.clear();
  starts_.clear();
  kept_ = 0;
  kept_bytes_ = 0;
  worlds_.clear();
  parameter_moves_.clear();
  world_bytes_ = 0;
}

bool RebuildCache::stands_in(const SlotState& slot) const {
  if (!enabled || !slot.document) return false;
  const auto found = worlds_.find(slot.document->id());
  return found != worlds_.end() && found->second.standing != 0 &&
         found->second.nodes.count(found->second.standing) != 0 && found->second.mark == SlotMark::of(slot);
}

std::optional<RebuildCache::Reached> RebuildCache::world_reached(const SlotState& now, std::uint64_t step,
                                                                 bool undo) const {
  if (!stands_in(now)) return std::nullopt;
  const DocumentWorlds& worlds = worlds_.find(now.document->id())->second;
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
  DocumentWorlds& worlds = worlds_[after.document->id()];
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
  const auto found = parameter_moves_.find(now.document->id());
  if (found == parameter_moves_.end()) return nullptr;
  SlotMark mark = SlotMark::of(now);
  mark.timeline = {};
  const ParameterMove& move = found->second;
  return move.from == mark && move.step == step && move.undo == undo ? &move.document : nullptr;
}

void RebuildCache::note_parameter_move(const doc::Document& back, std::uint64_t step, bool undo,
                                       const SlotState& now) {
  if (!enabled || !now.document || back.id() != now.document->id()) return;
  SlotMark mark = SlotMark::of(now);
  mark.timeline = {};
  ParameterMove move{std::move(mark), step, !undo, back};
  move.document.mesh_cache() = doc::DisplayMeshCache{};
  parameter_moves_.insert_or_assign(now.document->id(), std::move(move));
}

void RebuildCache::keep_worlds_of(const std::set<std::string, std::less<>>& documents) {
  std::erase_if(worlds_, [&documents](const auto& entry) { return documents.count(entry.first) == 0; });
  std::erase_if(parameter_moves_, [&documents](const auto& entry) { return documents.count(entry.first) == 0; });
  prune_worlds();
}

std::size_t RebuildCache::kept_worlds() const {
  std::size_t count = 0;
  for (const auto& [document, worlds] : worlds_) count += worlds.nodes.size();
  return count;
}

void RebuildCache::prune_worlds(std::size_t budget) {
  using namespace rebuild_cache_detail;
  constexpr std::size_t reach = 2;
  // Each world with its distance from where its document stands, nearest first.
  struct Ranked {
    std::size_t distance = 0;
    std::uint64_t number = 0;
    DocumentWorlds* worlds = nullptr;
  };
  std::vector<Ranked> ranked;
  for (auto& [document, worlds] : worlds_) {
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
  world_bytes_ = 0;
  for (const Ranked& world : ranked) {
    DocumentWorlds::Node& node = world.worlds->nodes.at(world.number);
    if (world.distance == 0 || world_bytes_ + node.bytes <= budget) {
      world_bytes_ += node.bytes;
      continue;
    }
    world.worlds->nodes.erase(world.number);
  }
  std::erase_if(worlds_, [](const auto& entry) { return entry.second.nodes.empty(); });
}

// A replay reaches a state only through the states before it, each used on the way, so only a
// tip's use is worth a place among the tips.
void RebuildCache::touch(Place place) {
  const bool tip = place->parent && place->children.empty();
  if (tip) tips_.erase(place->last_use);
  place->last_use = ++rebuild_cache_detail::use_clock;
  if (tip) tips_.emplace(place->last_use, place);
}

bool RebuildCache::drop_least_recent(Place keeping) {
  auto oldest = tips_.begin();
  if (oldest != tips_.end() && oldest->second == keeping) ++oldest;
  if (oldest == tips_.end()) return false;
  Node* dropped = oldest->second;
  tips_.erase(oldest);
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

// ---- KeptStates ----------------------------------------------------------------------------------

// Where lent states come back to: shared with every lent value, so that one let go after the
// store has gone (a worker outliving its session) frees its states here rather than nowhere.
struct KeptStates::Home {
  struct Back {
    std::optional<std::string> lent_from;  // counted out of that document while lent
    std::string document;                  // whose states they are now
    std::unique_ptr<RebuildCache> states;
    bool counted_back = false;             // taken back before, so no longer counted out
  };
  // What the work holding a lent value may still change of where it goes home.
  struct Lent {
    std::string document;
    bool taken_back = false;
  };
  std::mutex mutex;
  std::vector<Back> back;
};

// What a lent value does as its last holder lets go: the document it goes home to can still be
// named meanwhile, by the work that made that document.
struct KeptStates::SendHome {
  std::shared_ptr<Home> home;
  std::optional<std::string> lent_from;
  std::shared_ptr<Home::Lent> lent;  // guarded by home->mutex

  void operator()(RebuildCache* states) const {
    std::lock_guard lock(home->mutex);
    home->back.push_back(
        Home::Back{lent_from, lent->document, std::unique_ptr<RebuildCache>(states), lent->taken_back});
  }
};

KeptStates::KeptStates() : home_(std::make_shared<Home>()) {}
KeptStates::~KeptStates() = default;

std::shared_ptr<RebuildCache> KeptStates::at(std::string_view document) {
  take_home();
  auto found = states_.find(document);
  if (found == states_.end()) {
    found = states_.emplace(std::string(document), std::make_shared<RebuildCache>()).first;
    found->second->enabled = enabled_;
  }
  return found->second;
}

std::shared_ptr<RebuildCache> KeptStates::lend(std::string_view document) { return lend_to_new(document); }

std::shared_ptr<RebuildCache> KeptStates::lend_to_new(std::optional<std::string_view> from) {
  take_home();
  std::unique_ptr<RebuildCache> lent = std::make_unique<RebuildCache>();
  lent->enabled = enabled_;
  if (!from) ++out_of_none_;
  if (from) {
    std::size_t& out = out_[std::string(*from)];
    if (out++ == 0) {
      const auto found = states_.find(*from);
      if (found != states_.end()) {
        // The states themselves go; the document keeps what is kept meanwhile, at once, in their place.
        RebuildCache& kept = *found->second;
        lent->merge(std::move(kept));
        lent->enabled = kept.enabled;
      }
    }
  }
  // Sent home by the last holder, wherever it lets go: the store merges it on the command thread.
  std::optional<std::string> lent_from = from ? std::optional<std::string>(std::string(*from)) : std::nullopt;
  auto going = std::make_shared<Home::Lent>(Home::Lent{lent_from.value_or(std::string())});
  return std::shared_ptr<RebuildCache>(lent.release(), SendHome{home_, std::move(lent_from), std::move(going)});
}

void KeptStates::home_under(const std::shared_ptr<RebuildCache>& lent, std::string_view document) {
  const SendHome* send = std::get_deleter<SendHome>(lent);
  if (!send) return;
  std::lock_guard lock(send->home->mutex);
  send->lent->document = std::string(document);
}

void KeptStates::home_copy_under(const std::shared_ptr<RebuildCache>& lent, std::string_view document) {
  const SendHome* send = lent ? std::get_deleter<SendHome>(lent) : nullptr;
  if (!send) return;
  std::unique_ptr<RebuildCache> copy;
  {
    const auto use = lent->use();
    if (lent->taken_back()) return;
    copy = lent->copy_states();
  }
  std::lock_guard lock(send->home->mutex);
  // Counted out of no document, so counted home as one taken back.
  send->home->back.push_back(Home::Back{std::nullopt, std::string(document), std::move(copy), true});
}

void KeptStates::take_back(const std::shared_ptr<RebuildCache>& lent) {
  const SendHome* send = lent ? std::get_deleter<SendHome>(lent) : nullptr;
  if (!send || send->home != home_ || !send->lent_from) return;
  std::string document;
  {
    std::lock_guard lock(home_->mutex);
    if (send->lent->taken_back) return;
    send->lent->taken_back = true;
    document = send->lent->document;
  }
  if (lent->guard) lent->guard->taken = true;
  const auto out = out_.find(*send->lent_from);
  if (out != out_.end() && --out->second == 0) out_.erase(out);
  auto found = states_.find(document);
  if (found == states_.end()) {
    found = states_.emplace(document, std::make_shared<RebuildCache>()).first;
    found->second->enabled = enabled_;
  }
  const bool grew = lent->kept_bytes() > 0 || lent->kept_world_bytes() > 0;
  found->second->merge(std::move(*lent));
  if (grew) trim();
}

void KeptStates::take_home() {
  std::vector<Home::Back> back;
  {
    std::lock_guard lock(home_->mutex);
    back.swap(home_->back);
  }
  if (back.empty()) return;
  // Only what comes back holding states can take the documents past what they may keep together:
  // work that kept none (most single changes) walks none of the documents.
  bool grew = false;
  for (Home::Back& returned : back) {
    // One taken back was counted home then.
    if (returned.counted_back) {
    } else if (returned.lent_from) {
      const auto out = out_.find(*returned.lent_from);
      if (out != out_.end() && --out->second == 0) out_.erase(out);
    } else if (out_of_none_ > 0) {
      --out_of_none_;
    }
    auto found = states_.find(returned.document);
    if (found == states_.end()) {
      // A document the work made may come home before its slot is put in; one never put in goes
      // with the next trim of the documents no longer open.
      if (returned.document.empty() || returned.lent_from == returned.document) continue;
      found = states_.emplace(returned.document, std::make_shared<RebuildCache>()).first;
      found->second->enabled = enabled_;
    }
    RebuildCache& states = *returned.states;
    grew = grew || states.kept_bytes() > 0 || states.kept_world_bytes() > 0;
    found->second->merge(std::move(states));
  }
  if (grew) trim();
}

void KeptStates::trim() {
  const auto total = [this](auto bytes) {
    std::size_t sum = 0;
    for (const auto& [document, states] : states_) sum += bytes(*states);
    return sum;
  };
  std::size_t kept = total([](const RebuildCache& states) { return states.kept_bytes(); });
  while (kept > RebuildCache::max_kept_bytes) {
    RebuildCache* oldest = nullptr;
    for (const auto& [document, states] : states_) {
      const std::optional<std::uint64_t> use = states->oldest_use();
      if (use && (!oldest || *use < *oldest->oldest_use())) oldest = states.get();
    }
    const std::size_t before = oldest ? oldest->kept_bytes() : 0;
    if (!oldest || !oldest->drop_oldest()) break;
    kept -= before - oldest->kept_bytes();
  }
  const std::size_t worlds = total([](const RebuildCache& states) { return states.kept_world_bytes(); });
  if (worlds <= RebuildCache::max_world_bytes) return;
  // The document keeping the most worlds gives up its furthest, as far as the excess goes.
  RebuildCache* heaviest = nullptr;
  for (const auto& [document, states] : states_) {
    if (!heaviest || states->kept_world_bytes() > heaviest->kept_world_bytes()) heaviest = states.get();
  }
  const std::size_t excess = worlds - RebuildCache::max_world_bytes;
  heaviest->prune_worlds(heaviest->kept_world_bytes() > excess ? heaviest->kept_world_bytes() - excess : 0);
}

void KeptStates::keep_only(const std::set<std::string, std::less<>>& documents) {
  take_home();
  std::erase_if(states_, [&documents](const auto& entry) { return documents.count(entry.first) == 0; });
}

void KeptStates::set_enabled(bool enabled) {
  enabled_ = enabled;
  for (const auto& [document, states] : states_) states->enabled = enabled;
}

std::size_t KeptStates::kept_states() {
  take_home();
  std::size_t count = 0;
  for (const auto& [document, states] : states_) count += states->kept_states();
  return count;
}

std::size_t KeptStates::documents() {
  take_home();
  return states_.size();
}

bool KeptStates::lent(std::string_view document) {
  take_home();
  return out_.find(document) != out_.end();
}

std::size_t KeptStates::lent_out() const {
  std::size_t count = out_of_none_;
  for (const auto& [document, out] : out_) count += out;
  return count;
}

DocumentStatesScope::DocumentStatesScope(Session& session, std::string_view document) {
  if (!session.kept_states) return;
  session_ = &session;
  before_ = std::exchange(session.rebuild_cache, session.kept_states->at(document));
}

DocumentStatesScope::~DocumentStatesScope() {
  if (session_) session_->rebuild_cache = std::move(before_);
}

}  // namespace kelvo::bus
