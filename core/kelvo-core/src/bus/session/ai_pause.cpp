/*
 * Decides which commands a pause holds, builds the pause and activity payloads clients receive,
 * and meters frames with a token bucket. Nothing here sends or queues: callers act on what is
 * returned. Empty text fields are left out of a payload, so a missing key means not known.
 */
#include "bus/session/ai_pause.hpp"

#include <algorithm>
#include <cmath>

#include "base/build_info.hpp"
#include "bus/command/ai_control.hpp"

namespace kelvo::bus {

bool PauseRecord::holds(std::string_view client_id, const CommandDef& command) const {
  return paused && is_journaled_command(command) && client_id != pausedBy;
}

void PauseRecord::pause(const std::string& client_id, const std::string& why, const std::string& timestamp) {
  // A second pause changes nothing: the first client stays the exempt one, with its time and
  // reason.
  if (paused) return;
  paused = true;
  pausedBy = client_id;
  pausedAt = timestamp.empty() ? utc_timestamp_now() : timestamp;
  reason = why;
}

void PauseRecord::clear() {
  paused = false;
  pausedBy.clear();
  pausedAt.clear();
  reason.clear();
}

Event pause_changed_event(const PauseRecord& record, std::uint64_t released) {
  json payload = {{"paused", record.paused}};
  if (!record.pausedBy.empty()) payload["pausedBy"] = record.pausedBy;
  if (!record.pausedAt.empty()) payload["pausedAt"] = record.pausedAt;
  if (!record.reason.empty()) payload["reason"] = record.reason;
  if (!record.paused) payload["released"] = released;
  return Event{"ai.pause_changed", std::move(payload)};
}

ActivityView activity_view(const Activity& activity, std::string_view client_id,
                           const std::map<std::string, ClientIdentity, std::less<>>& identities) {
  ActivityView view;
  for (const auto& [client, count] : activity.running) {
    if (client != client_id) view.active += count;
  }
  // The current command may be the asking client's own while others run; then only the count is
  // filled in.
  if (view.active > 0 && activity.current && activity.current->client_id != client_id) {
    view.cmd = activity.current->command;
    auto identity = identities.find(activity.current->client_id);
    if (identity != identities.end()) view.by = identity->second.name;
    view.documentId = activity.current->document_id;
  }
  return view;
}

json activity_payload(const ActivityView& view) {
  json payload = {{"active", view.active}};
  if (!view.cmd.empty()) payload["cmd"] = view.cmd;
  if (!view.by.empty()) payload["by"] = view.by;
  if (!view.documentId.empty()) payload["documentId"] = view.documentId;
  return payload;
}

std::int64_t TokenBucket::take(std::int64_t now_ms) {
  // Time that stands still or runs backwards refills nothing.
  if (now_ms > lastMs) {
    tokens = std::min(capacity, tokens + static_cast<double>(now_ms - lastMs) / 1000.0 * refillPerSecond);
  }
  lastMs = now_ms;
  if (tokens >= 1) {
    tokens -= 1;
    return 0;
  }
  if (refillPerSecond <= 0) return 86'400'000;
  // With 0.25 tokens and 2 refilled a second, the wait is 0.75 / 2 * 1000 = 375 ms. At least 1 is
  // returned, since 0 means the frame may run.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil((1 - tokens) / refillPerSecond * 1000)));
}

}  // namespace kelvo::bus
