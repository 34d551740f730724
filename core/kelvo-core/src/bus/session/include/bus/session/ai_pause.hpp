#pragma once
// The AI pause record and the activity announcements that tell clients what others are running.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/outcome.hpp"
#include "bus/session/client_identity.hpp"

namespace kelvo::bus {

struct CommandDef;

// How many commands one client may have held at once; the next is refused.
inline constexpr std::uint64_t held_command_limit = 64;

struct PauseRecord {
  std::uint64_t held = 0;
  bool paused = false;
  std::string pausedBy;
  std::string pausedAt;
  std::string reason;

  // Commands that change models, from anyone but the pausing client, are held.
  bool holds(std::string_view client_id, const CommandDef& command) const;
  void pause(const std::string& client_id, const std::string& reason, const std::string& timestamp);
  void clear();
};

Event pause_changed_event(const PauseRecord& record, std::uint64_t released);

struct CurrentActivity {
  std::string client_id;
  std::string command;
  std::string document_id;
};

struct Activity {
  std::map<std::string, std::uint64_t, std::less<>> running;  // per client, only while above 0
  std::optional<CurrentActivity> current;
};

struct ActivityView {
  std::uint64_t active = 0;
  std::string cmd;
  std::string by;
  std::string documentId;
};

ActivityView activity_view(const Activity& activity, std::string_view client_id,
                           const std::map<std::string, ClientIdentity, std::less<>>& identities);
json activity_payload(const ActivityView& view);

// Milliseconds until a token is back in a client's bucket; 0 when the frame may run.
struct TokenBucket {
  double capacity = 0;
  double refillPerSecond = 0;
  double tokens = 0;
  std::int64_t lastMs = 0;

  std::int64_t take(std::int64_t now_ms);
};

}  // namespace kelvo::bus
