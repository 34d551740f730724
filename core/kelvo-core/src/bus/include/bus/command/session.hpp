#pragma once
// The process-wide session: every open document in its slot (document_slot.hpp), which slot each
// client works on, the hooks through which commands reach the connected clients, and what start-up
// gives the session.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/build_info.hpp"
#include "base/credential_store.hpp"
#include "bus/command/ai_pause.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/outside_read.hpp"
#include "bus/command/outcome.hpp"
#include "bus/command/pending_work.hpp"
#include "bus/command/render_router.hpp"
#include "bus/command/session_startup.hpp"
#include "catalog/catalogs.hpp"
#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::net {
class TlsDialer;
}

namespace kelvo::bus {

class RebuildCache;


class Session {
public:
  Session();

  // Never empty; erasing a slot moves every later one down.
  std::vector<DocumentSlot> documents;
  // Client id ("cl:<n>") to the index of the slot that client works on.
  std::map<std::string, std::uint64_t, std::less<>> slot_index;
  std::uint64_t mesh_cache_hits = 0;
  std::uint64_t mesh_cache_misses = 0;
  // Keeps a document's mesh cache hits and misses in the session totals once it leaves its slot.
  void add_mesh_cache_totals(const doc::Document& leaving);
  RenderRouter render_router;
  // The documents kept still for work beside the command thread, in the order they were taken;
  // on the command thread only. Each is a DocumentHold's, which alone adds and removes it.
  // Declared before the pending work, whose jobs own the holds: they go first.
  std::vector<OutsideRead> outside_reads;
  const OutsideRead* outside_read_by(std::string_view client_id) const;
  const OutsideRead* outside_read_into(std::string_view document_id) const;
  // What commands wait on or solve beside the command thread, answered when it is done.
  PendingWork pending_work;
  PauseRecord pause;
  Activity activity;
  // Who each client said it is; never pruned, so names outlive their connections.
  std::map<std::string, ClientIdentity, std::less<>> identities;
  // Prefix of the operating-system credential names printer access codes are stored under.
  std::string printer_credential_prefix = "Kelvo/printer/";

  // Installed by the bus server while it runs.
  std::function<void(const std::string& client_id, const Event& event)> send_to_client;
  std::function<void(const Event& event)> broadcast;
  std::function<std::optional<std::string>(const std::string& client_id)> client_document;
  std::function<std::vector<std::string>()> connected_clients;

  std::size_t slot_index_for(std::string_view client_id) const;
  // A new empty slot at the end, which only this connection moves to.
  DocumentSlot& add_slot_for(const std::string& client_id);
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
  friend class DocumentHold;
  std::uint64_t begin_outside_read(OutsideRead read);
  void end_outside_read(std::uint64_t number);
  std::size_t first_unheld_slot() const;
  std::uint64_t last_outside_read_ = 0;

public:
  // ---- Start-up: filled by the core's entry before the bus starts ----
  Preferences preferences;
  std::function<void(const Preferences&)> on_preferences_changed;  // saves them; may be empty
  Shortcuts shortcuts;
  std::function<void(const Shortcuts&)> on_shortcuts_changed;  // saves them; may be empty
  // Places of the settings files; an empty path means the store is absent.
  std::filesystem::path recent_file;
  std::filesystem::path thumbnails_file;
  std::filesystem::path shape_index_file;
  std::filesystem::path fit_calibrations_file;
  std::filesystem::path printers_file;
  // Where printer keys are kept; none (no store) until start-up installs the system's.
  std::shared_ptr<platform::CredentialStore> credentials;
  // Makes the dialer all the connections of one printer exchange go through; empty, each exchange
  // dials through a TLS context of its own. A test core puts one in that reaches a port no test may
  // bind (990) on another.
  std::function<std::unique_ptr<net::TlsDialer>()> printer_dialer;
  std::filesystem::path templates_folder;
  BuildInfo build;  // of the running program; empty where no program stands behind the session
  std::int32_t log_level = 1;      // 0 debug, 1 info, 2 warn, 3 error
  std::filesystem::path log_file;  // empty when no log file is written
  // Hands the log the lines of finished commands the command thread still holds, so a reader of
  // the file sees every command answered before its own; empty where no bus runs the session.
  std::function<void()> write_held_log;
  // Empty in safe mode; the file also when no journal is kept.
  std::filesystem::path journal_folder;
  std::filesystem::path journal_file;
  // Starts a headless renderer for a document no window shows; empty until start-up installs it.
  std::function<RenderWorkerStart()> render_worker_start;
  // Asks the core to stop, as core.shutdown does; empty until start-up installs it.
  std::function<void()> stop_core;
  // The shipped rows until start-up lays the user's overlay files over them; read-only afterwards.
  catalog::Catalogs catalogs;
  // The states recipe replays passed through, made by the bus that runs this session's commands
  // (none until then: a replay takes the long way); the scratch sessions of this one share it.
  std::shared_ptr<RebuildCache> rebuild_cache;
};

// Who a client said it is (core.identify), by exact client id; none for a client that never said.
std::optional<ClientIdentity> lookup_author(const Session& session, std::string_view client_id);

// A session to replay into beside the live one: the live preference values and catalogs (what a
// replayed command reads of the session), its rebuild cache, one empty slot, nothing else.
std::unique_ptr<Session> make_scratch_session(const Session& live);

}  // namespace kelvo::bus
