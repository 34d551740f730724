#include "pipeline/command_runner.hpp"

#include <algorithm>

#include "bus/session/connections.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "bus/session/document_road.hpp"

namespace kelvo::bus {

CommandRunner::CommandRunner(Registry& registry, Session& session, const ServerOptions& options, ServerLog& log,
                             const ClientDirectory& clients)
    : registry(registry), session(session), options(options), log(log), clients(clients) {
  // The commands that run here rebuild from the states earlier replays of their document kept, which
  // its road holds; a session that no bus runs replays the long way unless its owner gives it a
  // cache.
  if (!session.roads) session.roads = std::make_shared<RoadStates>();
}

void CommandRunner::handle_connect(const std::vector<std::string>& peers) { notify_peers(peers); }

void CommandRunner::handle_disconnect(const ClientPtr& client, const std::vector<std::string>& peers) {
  const std::string& id = client->client_id();
  if (session.work().render_router.provider_disconnected(id)) log.write(log::info, "", "render provider on " + id + " disconnected");
  buckets.erase(id);
  // Nobody is left to answer: what it waits for no longer counts against the others.
  session.work().pending_work.client_left(id);
  std::erase_if(held, [&](const HeldCommand& command) { return command.client == client; });
  std::erase_if(waiting_turn, [&](const WaitingFrame& frame) { return frame.client == client; });
  session.work().pause.held = held.size();
  if (session.work().pause.paused && session.work().pause.pausedBy == id) {
    const std::uint64_t released = session.work().pause.held;
    session.work().pause.clear();
    session.work().pause.held = released;
    broadcast(pause_changed_event(session.work().pause, released));
    release_held();
  }
  forget_client(id);
  // Ids are never given twice: the tab it was on is no one's business any more, and every command
  // that may move its caller copies what is kept here.
  session.slot_index.erase(id);
  announce_activity();
  notify_peers(peers);
}

SummaryCounts CommandRunner::counts() const {
  return SummaryCounts{0, 0, held_total, refused_paused, refused_model_changed, refused_rate_limited};
}

void CommandRunner::notify_peers(const std::vector<std::string>& peers) {
  if (peers.empty()) return;
  const auto event = std::make_shared<const std::string>(dump_json(connections_changed_event(session).to_json()));
  for (const auto& client : clients.clients()) {
    if (std::find(peers.begin(), peers.end(), client->client_id()) != peers.end()) client->send_shared(event);
  }
}

ClientSnapshot CommandRunner::reply_channels() const {
  return [this] {
    std::vector<std::shared_ptr<ReplyChannel>> channels;
    for (auto& client : clients.clients()) channels.push_back(client);
    return channels;
  };
}

void CommandRunner::broadcast(const Event& event) {
  const auto frame = std::make_shared<const std::string>(dump_json(event.to_json()));
  for (const auto& client : clients.clients()) client->send_shared(frame);
}

void CommandRunner::send_to(const std::string& client_id, const Event& event) {
  for (const auto& client : clients.clients()) {
    if (client->client_id() == client_id) {
      client->send_json(event.to_json());
      return;
    }
  }
}

std::optional<std::string> CommandRunner::client_document(const std::string& client_id) const {
  const std::string* id = session.documents[session.slot_index_for(client_id)].document_id();
  return id ? std::optional<std::string>(*id) : std::nullopt;
}

DocumentStamp CommandRunner::document_stamp(const std::string& client_id) const {
  const DocumentSlot& slot = session.documents[session.slot_index_for(client_id)];
  DocumentStamp stamp{slot.generation, std::nullopt};
  if (slot.document) stamp.revision = slot.document->revision();
  return stamp;
}

void CommandRunner::install_hooks() {
  session.send_to_client = [this](const std::string& client_id, const Event& event) { send_to(client_id, event); };
  session.broadcast = [this](const Event& event) { broadcast(event); };
  session.client_document = [this](const std::string& client_id) { return client_document(client_id); };
  session.connected_clients = [this] {
    std::vector<std::string> ids;
    for (const auto& client : clients.clients()) ids.push_back(client->client_id());
    return ids;
  };
  session.work().render_router.set_hooks({session.send_to_client, session.broadcast, session.client_document});
  session.write_held_log = [this] { log.write_kept(); };
}

void CommandRunner::remove_hooks() {
  session.write_held_log = nullptr;
  session.work().render_router.shut_down();
  session.work().render_router.set_hooks({});
  session.work().pending_work.shut_down();
  cancel_held();
  // Every hook refers to this runner: none may outlive it.
  session.send_to_client = nullptr;
  session.broadcast = nullptr;
  session.client_document = nullptr;
  session.connected_clients = nullptr;
}

}  // namespace kelvo::bus
