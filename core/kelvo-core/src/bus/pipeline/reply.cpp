/*
 * Builds the answer to one command and passes its events on to the other clients. A failure
 * becomes a single refusal frame, a success without events whose frame was written beforehand goes
 * out as it stands, and other successes are put together here. The sender is answered first; the
 * others then get the same serialised event texts that the reply embeds.
 */
#include "pipeline/reply.hpp"

#include "bus/session/session.hpp"

namespace kelvo::bus {

namespace reply_detail {

const std::string* slot_document_id(Session& session, const std::string& client_id) {
  return session.documents[session.slot_index_for(client_id)].document_id();
}

bool same_document(const std::string* a, const std::string* b) {
  // Two clients without a document count as being on the same one; a client with a document never
  // matches one without.
  if (!a || !b) return a == b;
  return *a == *b;
}

}  // namespace reply_detail

json refusal_reply(const std::string& request_id, const Error& error) {
  return json{{"error", error.to_json()}, {"id", request_id}, {"ok", false}};
}

void write_reply_ahead(Outcome& outcome, const std::string& request_id) {
  // An outcome with events is left to send_reply, which has to stamp them with the sender's
  // document and embed them in the reply.
  if (!outcome.ok || outcome.deferred || !outcome.events.empty() || outcome.replyFrame) return;
  std::string frame;
  std::size_t written_bytes = 0;
  for (const auto& [name, text] : outcome.writtenResult) written_bytes += name.size() + text.size() + 4;
  frame.reserve(written_bytes + request_id.size() + 64);
  frame += "{\"id\":";
  append_json(frame, json(request_id));
  frame += ",\"ok\":true,\"result\":";
  // Where the result's text starts in the frame: for the request id "7" the opening takes 29
  // bytes, so this is 29.
  const std::size_t result_at = frame.size();
  write_result(frame, outcome);
  frame += '}';
  // Emptied only after write_result has read them; from here the frame carries the result.
  outcome.result = json::object();
  outcome.writtenResult.clear();
  outcome.replyFrame = std::make_shared<const std::string>(std::move(frame));
  outcome.replyFrameResultAt = result_at;
}

void send_reply(Session& session, ReplyChannel& sender, const ClientSnapshot& clients,
                const std::string& request_id, const Outcome& outcome) {
  using namespace reply_detail;
  if (!outcome.ok) {
    sender.send_json(refusal_reply(request_id, outcome.error));
    return;
  }
  if (outcome.replyFrame && outcome.events.empty()) {
    sender.send_shared(outcome.replyFrame);
    return;
  }
  const std::string* sender_document = slot_document_id(session, sender.client_id());
  // Copied because the outcome is const and the stamping below changes payloads.
  std::vector<Event> events = outcome.events;
  for (Event& event : events) {
    // An event that already names a documentId keeps it, even if it differs from the sender's.
    if (is_document_scoped_event(event.type) && event.payload.is_object() && !event.payload.contains("documentId")) {
      event.payload["documentId"] = sender_document ? json(*sender_document) : json(nullptr);
    }
  }
  // Written piece by piece, in the members' byte order, so the result is never copied.
  std::vector<SharedText> event_frames;
  for (const Event& event : events) {
    event_frames.push_back(std::make_shared<const std::string>(dump_json(event.to_json())));
  }
  std::string reply;
  std::size_t written_bytes = outcome.replyFrame ? outcome.replyFrame->size() : 0;
  for (const auto& [name, text] : outcome.writtenResult) written_bytes += name.size() + text.size() + 4;
  reply.reserve(written_bytes + 256);
  reply += '{';
  if (!event_frames.empty()) {
    reply += "\"events\":[";
    for (std::size_t i = 0; i < event_frames.size(); ++i) {
      if (i) reply += ',';
      reply += *event_frames[i];
    }
    reply += "],";
  }
  reply += "\"id\":";
  append_json(reply, json(request_id));
  reply += ",\"ok\":true,\"result\":";
  write_result(reply, outcome);
  reply += '}';
  sender.send_text(std::move(reply));
  if (events.empty() || !clients) return;
  for (const auto& client : clients()) {
    if (client->client_id() == sender.client_id()) continue;
    const bool on_sender_document = same_document(slot_document_id(session, client->client_id()), sender_document);
    for (std::size_t i = 0; i < events.size(); ++i) {
      // Events not scoped to a document reach the other clients whatever they have open.
      if (is_document_scoped_event(events[i].type) && !on_sender_document) continue;
      client->send_shared(event_frames[i]);
    }
  }
}

}  // namespace kelvo::bus
