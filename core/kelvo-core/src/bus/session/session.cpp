/*
 * Keeps the open documents as a list of slots and resolves each client to one of them through
 * slot_index, a map from client id to slot position. Clients without a usable choice share the
 * first slot that is not held; held slots are also found by document id. Adding a slot appends it,
 * and dropping one shifts the later positions, so slot_index is adjusted in the same call. The
 * settings are copy-on-write: a scratch session borrows a settings object, and settings() makes a
 * private copy before handing out a reference that can change it.
 */
#include "bus/session/session.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"

namespace kelvo::bus {

// Hands back a copy of the identity, so the result stays usable after the session's map changes.
std::optional<ClientIdentity> lookup_author(const Session& session, std::string_view client_id) {
  auto found = session.identities.find(client_id);
  if (found == session.identities.end()) return std::nullopt;
  return found->second;
}

// The function-local static is built once, even when several threads arrive together, and each
// call returns the same object.
const std::shared_ptr<const catalog::Catalogs>& shipped_catalogs() {
  static const std::shared_ptr<const catalog::Catalogs> shipped = std::make_shared<const catalog::Catalogs>();
  return shipped;
}

namespace session_detail {

// After start-up only the preferences and the shortcuts change (session_settings.hpp); the places,
// the level and the stores are compared too, for a caller that set them later, and the hooks by
// whether they are installed, for a copy made before start-up installed them all.
bool same_settings(const SessionSettings& a, const SessionSettings& b) {
  // Each hook is reduced to whether it is set, so swapping one installed hook for another counts
  // as no change.
  const auto same_hooks = [](const SessionSettings& x, const SessionSettings& y) {
    return bool(x.on_preferences_changed) == bool(y.on_preferences_changed) &&
           bool(x.on_shortcuts_changed) == bool(y.on_shortcuts_changed) && bool(x.printer_dialer) == bool(y.printer_dialer) &&
           bool(x.keep_journal_texts) == bool(y.keep_journal_texts) &&
           bool(x.render_worker_start) == bool(y.render_worker_start) && bool(x.stop_core) == bool(y.stop_core);
  };
  // A field missing from this comparison would let make_scratch_session go on offering a copy in
  // which that field is out of date.
  return same_hooks(a, b) && a.preferences.values == b.preferences.values && a.shortcuts == b.shortcuts && a.recent_file == b.recent_file &&
         a.thumbnails_file == b.thumbnails_file && a.shape_index_file == b.shape_index_file &&
         a.fit_calibrations_file == b.fit_calibrations_file && a.printers_file == b.printers_file &&
         a.credentials == b.credentials && a.printer_credential_prefix == b.printer_credential_prefix &&
         a.templates_folder == b.templates_folder && a.build.id == b.build.id && a.log_level == b.log_level &&
         a.log_file == b.log_file && a.journal_folder == b.journal_folder && a.journal_file == b.journal_file &&
         a.catalogs == b.catalogs;
}

}  // namespace session_detail

// A live session that still borrows its settings passes the same object on, because neither side
// changes it without copying first. One that owns its settings may change them in place, so the
// scratch gets a snapshot instead, kept in offered_ and reused until same_settings finds a
// difference.
std::unique_ptr<Session> make_scratch_session(const Session& live) {
  std::shared_ptr<SessionSettings> offered;
  if (live.settings_shared_) {
    offered = live.settings_;
  } else {
    // Comparing, replacing and copying out offered_ happen under one lock, so two threads making
    // scratch sessions from the same live one cannot see the pointer half changed.
    const std::lock_guard lock(live.offered_mutex_);
    if (!live.offered_ || !session_detail::same_settings(*live.offered_, *live.settings_)) {
      // A new object replaces the old snapshot rather than updating it: scratch sessions made
      // earlier still hold the old one and must not see it change.
      live.offered_ = std::make_shared<SessionSettings>(*live.settings_);
    }
    offered = live.offered_;
  }
  auto scratch = std::unique_ptr<Session>(new Session(std::move(offered), Session::SharedSettings{}));
  scratch->rebuild_cache = live.rebuild_cache;
  return scratch;
}

// The first call on a borrowing session copies the whole settings object, even if the caller only
// reads; later calls return that same copy. Clearing the flag also makes make_scratch_session take
// snapshots of this session from then on.
SessionSettings& Session::settings() {
  if (settings_shared_) {
    settings_ = std::make_shared<SessionSettings>(*settings_);
    settings_shared_ = false;
  }
  return *settings_;
}

// Needs both a session and a connection, whereas caller_id() accepts a missing connection and
// answers with empty text.
DocumentSlot& Context::document_slot() const { return session->slot_for(connection->client_id()); }

const std::string& Context::running_command_name() const {
  if (!command) throw std::logic_error("a step was asked of a handler run outside the pipeline");
  return command->name;
}

std::string Context::caller_id() const { return connection ? connection->client_id() : std::string(); }

Session::Session() : settings_(std::make_shared<SessionSettings>()), work_(std::make_unique<SessionWork>()) {
  documents.emplace_back();
}

Session::Session(const SessionSettings& settings)
    : settings_(std::make_shared<SessionSettings>(settings)), work_(std::make_unique<SessionWork>()) {
  documents.emplace_back();
}

// The tag argument selects this constructor, which takes the caller's object without copying it
// and marks it as borrowed, so that settings() copies before the first change.
Session::Session(std::shared_ptr<SessionSettings> shared, SharedSettings)
    : settings_(std::move(shared)), settings_shared_(true), work_(std::make_unique<SessionWork>()) {
  documents.emplace_back();
}

// Defaulted here, where session_work.hpp is included, since destroying work_ needs the complete
// SessionWork type.
Session::~Session() = default;

// Position 0 is also the answer when all slots are held, so a caller cannot take the result as
// proof that the slot is unheld.
std::size_t Session::first_unheld_slot() const {
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (!documents[i].held) return i;
  }
  return 0;
}

// A recorded position past the end of the list is treated like no choice at all, so a stale entry
// falls back instead of indexing out of bounds.
std::size_t Session::slot_index_for(std::string_view client_id) const {
  auto it = slot_index.find(client_id);
  if (it != slot_index.end() && it->second < documents.size()) return static_cast<std::size_t>(it->second);
  return first_unheld_slot();
}

// Do not keep the reference across drop_held_slot(), whose erase shifts the later slots down.
DocumentSlot& Session::slot_for(std::string_view client_id) { return documents[slot_index_for(client_id)]; }

// The choice is recorded even when the position does not exist; slot_index_for() then falls back.
// The client joins the road's chosen_by set only for a real slot that has a road.
void Session::move_to(const std::string& client_id, std::size_t index) {
  slot_index[client_id] = index;
  if (index >= documents.size()) return;
  if (DocumentRoad* road = road_of(*this, documents[index])) road->chosen_by.insert(client_id);
}

// Another client counts when it is connected, its recorded position is this slot and the road
// lists it in chosen_by. One that merely lands here through the fallback has no entry in
// slot_index and does not count. Without a connected_clients callback the answer is false.
bool Session::other_connection_on(std::size_t index, std::string_view client_id) const {
  if (!connected_clients || index >= documents.size()) return false;
  const DocumentRoad* road = road_of(documents[index]);
  if (!road) return false;
  const std::vector<std::string> clients = connected_clients();
  return std::any_of(clients.begin(), clients.end(), [&](const std::string& client) {
    const auto chosen = slot_index.find(client);
    return client != client_id && chosen != slot_index.end() && chosen->second == index && road->chosen_by.contains(client);
  });
}

// True means the selection changed. Without clear_all, ids the document no longer has are removed
// and the rest keep their order; a slot without a document loses its whole selection.
bool Session::prune_selection(std::string_view client_id, bool clear_all) {
  DocumentSlot& slot = slot_for(client_id);
  if (slot.selection.empty()) return false;
  if (clear_all) {
    slot.selection.clear();
    return true;
  }
  std::vector<std::string> kept;
  if (slot.document) {
    for (const std::string& id : slot.selection) {
      if (slot.document->has_entity(id)) kept.push_back(id);
    }
  }
  // kept is drawn from the selection, so equal sizes mean nothing was removed: 3 ids with 1 gone
  // leave 2, which differs from 3.
  if (kept.size() == slot.selection.size()) return false;
  slot.selection = std::move(kept);
  return true;
}

std::optional<std::size_t> Session::find_held_slot(std::string_view document_id) const {
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const DocumentSlot& slot = documents[i];
    if (slot.held && slot.document && slot.document->id() == document_id) return i;
  }
  return std::nullopt;
}

// Points the client at the new slot, replacing any earlier choice, but unlike move_to() leaves
// chosen_by alone.
DocumentSlot& Session::add_slot_for(const std::string& client_id) {
  DocumentSlot& slot = documents.emplace_back();
  slot_index[client_id] = documents.size() - 1;
  return slot;
}

// No client is moved to the new slot; the returned id is how callers find it again. It is read
// from the stored document because the parameter has been moved from.
std::string Session::add_held_slot(doc::Document document) {
  DocumentSlot& slot = documents.emplace_back();
  slot.held = true;
  slot.document.emplace(std::move(document));
  ++slot.generation;
  return slot.document->id();
}

// The slot keeps its position, so clients on it stay there. The selection is emptied because its
// ids were picked in the old document. The id returned is the new document's own, and may differ
// from the one asked for.
std::optional<std::string> Session::replace_held_document(std::string_view document_id, doc::Document document) {
  std::optional<std::size_t> index = find_held_slot(document_id);
  if (!index) return std::nullopt;
  DocumentSlot& slot = documents[*index];
  slot.document.emplace(std::move(document));
  ++slot.generation;
  slot.selection.clear();
  return slot.document->id();
}

void Session::add_mesh_cache_totals(const doc::Document& leaving) {
  mesh_cache_hits += leaving.mesh_cache().hits;
  mesh_cache_misses += leaving.mesh_cache().misses;
}

void Session::drop_held_slot(std::string_view document_id) {
  std::optional<std::size_t> index = find_held_slot(document_id);
  if (!index) return;
  // The counters live in the document, so they are added to the session's totals before the erase
  // destroys it.
  add_mesh_cache_totals(*documents[*index].document);
  documents.erase(documents.begin() + static_cast<std::ptrdiff_t>(*index));
  // With clients on 1, 2 and 3, dropping slot 2 leaves the first alone, removes the second's entry
  // so that it falls back to an unheld slot, and moves the third to 2, where its document now
  // sits.
  for (auto it = slot_index.begin(); it != slot_index.end();) {
    if (it->second == *index) {
      it = slot_index.erase(it);
      continue;
    }
    if (it->second > *index) --it->second;
    ++it;
  }
}

// Lower positions win even when a higher one is closer: with slots 2 and 3 held out of five,
// starting at 3 gives 1, not 4. A start past the end is clamped to the last slot.
std::size_t Session::nearest_unheld_slot(std::size_t index) const {
  if (documents.empty()) return 0;
  index = std::min(index, documents.size() - 1);
  // The test runs before the decrement, so the body sees index down to 0 and the unsigned counter
  // ends the loop without wrapping into it.
  for (std::size_t i = index + 1; i-- > 0;) {
    if (!documents[i].held) return i;
  }
  for (std::size_t i = index + 1; i < documents.size(); ++i) {
    if (!documents[i].held) return i;
  }
  return 0;
}

std::size_t Session::unheld_slot_count() const {
  return static_cast<std::size_t>(
      std::count_if(documents.begin(), documents.end(), [](const DocumentSlot& slot) { return !slot.held; }));
}

}  // namespace kelvo::bus
