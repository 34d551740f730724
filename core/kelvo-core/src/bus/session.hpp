#pragma once
// The process-wide session: every open document in its slot, which slot each client works on, and
// the hooks through which commands reach the connected clients.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/ai_pause.hpp"
#include "bus/outcome.hpp"
#include "bus/render_router.hpp"
#include "document/document.hpp"
#include "journal.hpp"

namespace kelvo::bus {

struct DocumentSlot {
  std::optional<doc::Document> document;
  // Raised whenever the slot gets another document, so a command can tell it was replaced.
  std::uint64_t generation = 0;
  std::vector<journal::Record> timeline;
  // While the journal replayer runs on the slot, argument expressions resolve against these.
  bool replaying = false;
  std::vector<doc::DocumentParameter> replay_parameters;
  std::vector<std::pair<std::string, std::string>> replay_renames;
  std::vector<std::string> selection;
  // A model kept only while a video is drawn: read-only for every client.
  bool held = false;

  const std::string* document_id() const;
};

class Session {
public:
  Session();

  // Never empty; erasing a slot moves every later one down.
  std::vector<DocumentSlot> documents;
  // Client id ("cl:<n>") to the index of the slot that client works on.
  std::map<std::string, std::uint64_t, std::less<>> slot_index;
  std::uint64_t mesh_cache_hits = 0;
  std::uint64_t mesh_cache_misses = 0;
  RenderRouter render_router;
  PauseRecord pause;
  Activity activity;
  // Who each client said it is; never pruned, so names outlive their connections.
  std::map<std::string, ClientIdentity, std::less<>> identities;

  // Installed by the bus server while it runs.
  std::function<void(const std::string& client_id, const Event& event)> send_to_client;
  std::function<void(const Event& event)> broadcast;
  std::function<std::optional<std::string>(const std::string& client_id)> client_document;
  std::function<std::vector<std::string>()> connected_clients;

  std::size_t slot_index_for(std::string_view client_id) const;
  DocumentSlot& slot_for(std::string_view client_id);
  // Drops selected ids that no longer name anything (or all, with `clear_all`); true when the
  // selection changed.
  bool prune_selection(std::string_view client_id, bool clear_all);

  std::string add_held_slot(doc::Document document);
  std::optional<std::size_t> find_held_slot(std::string_view document_id) const;
  std::optional<std::string> replace_held_document(std::string_view document_id, doc::Document document);
  void drop_held_slot(std::string_view document_id);
  std::size_t nearest_unheld_slot(std::size_t index) const;
  std::size_t unheld_slot_count() const;

private:
  std::size_t first_unheld_slot() const;
};

}  // namespace kelvo::bus
