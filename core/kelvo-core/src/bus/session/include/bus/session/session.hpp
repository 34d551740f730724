#pragma once
// The process-wide session: every open document in its slot (document_slot.hpp), which slot each
// client works on, who each client said it is, and the hooks through which commands reach the
// connected clients. Its two other parts live in headers of their own, so that a command reading
// neither compiles neither: what start-up gives it (settings(), session_settings.hpp) and the work
// beside the command thread (work(), session_work.hpp).
//
// Threads: only the holder of the right to run commands touches the live session (the command
// thread, or a connection's thread it lent that right for one frame: command_thread.hpp); the
// hooks the server installs are called there too. A scratch session (make_scratch_session) is the
// replay's that runs in it, on whichever thread that is. Each part's header says who touches it.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "bus/session/client_identity.hpp"
#include "document/document.hpp"

namespace kelvo::bus {

class RebuildCache;
struct RoadStates;
class SessionWork;
struct SessionSettings;

class Session {
public:
  Session();
  // A session of these settings, copied (their catalogues shared).
  explicit Session(const SessionSettings& settings);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A scratch session reads the settings of the session it was made from, shared; the first change
  // it asks for through this overload gives it a copy of its own.
  SessionSettings& settings();
  const SessionSettings& settings() const { return *settings_; }
  SessionWork& work() { return *work_; }
  const SessionWork& work() const { return *work_; }

  // Never empty; erasing a slot moves every later one down.
  std::vector<DocumentSlot> documents;
  // Client id ("cl:<n>") to the index of the slot that client works on.
  std::map<std::string, std::uint64_t, std::less<>> slot_index;
  std::uint64_t mesh_cache_hits = 0;
  std::uint64_t mesh_cache_misses = 0;
  // Keeps a document's mesh cache hits and misses in the session totals once it leaves its slot.
  void add_mesh_cache_totals(const doc::Document& leaving);
  // Who each client said it is; never pruned, so names outlive their connections.
  std::map<std::string, ClientIdentity, std::less<>> identities;

  // Installed by the bus server while it runs.
  std::function<void(const std::string& client_id, const Event& event)> send_to_client;
  std::function<void(const Event& event)> broadcast;
  std::function<std::optional<std::string>(const std::string& client_id)> client_document;
  std::function<std::vector<std::string>()> connected_clients;
  // Hands the log the lines of finished commands the command thread still holds, so a reader of
  // the file sees every command answered before its own; empty where no bus runs the session.
  std::function<void()> write_held_log;

  std::size_t slot_index_for(std::string_view client_id) const;
  // Puts the client on the slot at `index`, which it chose: it made, opened, recovered or copied the
  // document there, or moved to it. Its road knows so (DocumentRoad::chosen_by).
  void move_to(const std::string& client_id, std::size_t index);
  // A connection other than `client_id` works on the document in the slot at `index`: it chose that
  // document and stands on it still. One that only landed on it (a newcomer on the first slot not
  // held, one moved along when its own closed) chose nothing. None where no bus runs.
  bool other_connection_on(std::size_t index, std::string_view client_id) const;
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

  // The states the recipe replays run in this session take and keep (none: a replay takes the long
  // way). In the live session, a set forked from the kept states of the document the running
  // command works on, set around it (DocumentStatesScope); in a scratch session, those of the
  // session it was made from, or the set its work beside the command thread forked from the
  // states of the document it rebuilds or reads.
  std::shared_ptr<RebuildCache> rebuild_cache;
  // What the documents' roads hold together (document_road.hpp): made by the bus that runs this
  // session's commands; none in a session no bus runs, whose replays use `rebuild_cache` alone.
  std::shared_ptr<RoadStates> roads;

private:
  std::size_t first_unheld_slot() const;

  friend std::unique_ptr<Session> make_scratch_session(const Session& live);
  struct SharedSettings {};
  Session(std::shared_ptr<SessionSettings> shared, SharedSettings);

  // Declared last, the work goes first: its jobs end, and let their holds go, while everything
  // else of the session is still there.
  std::shared_ptr<SessionSettings> settings_;
  // The settings are another session's, which no one changes while they are shared.
  bool settings_shared_ = false;
  // The copy of the settings the scratch sessions made from this one share, as they stood when it
  // was taken: taken again once they differ from it, so a scratch session costs no copy of them.
  mutable std::mutex offered_mutex_;
  mutable std::shared_ptr<SessionSettings> offered_;
  std::unique_ptr<SessionWork> work_;
};

// Who a client said it is (core.identify), by exact client id; none for a client that never said.
std::optional<ClientIdentity> lookup_author(const Session& session, std::string_view client_id);

// A session to replay or work into beside the live one: the live settings (what a command reads of
// the session besides its slot: preference values, catalogues, the build, the stores' places) as
// they stand, shared with the other scratch sessions made while they stay so, its rebuild cache
// (not its kept states), one empty slot, nothing else.
std::unique_ptr<Session> make_scratch_session(const Session& live);

}  // namespace kelvo::bus
