#pragma once
// The page's two update commands: ask the release feed whether something newer is published, and
// install it. Nothing is kept between calls; each builds its own self-updater.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json.hpp"
#include "messages.hpp"
#include "self_updater.hpp"

namespace kelvo::shell::updater {

inline constexpr std::string_view CHANNEL = "stable";

struct UpdateSettings {
  std::string base_url;    // the feed's base address; blank means none
  std::string public_key;  // Base64 of a minisign public-key file; blank means none
  std::string current_version;
  SelfUpdaterSettings self_updater;
  // Each probe that asks whether a failure was the server refusing this region.
  std::chrono::milliseconds probe_limit{30'000};
  // Asks the window program to end once the installer has the package, so that it can be
  // replaced.
  std::function<void()> on_handed_over;
};

// The settings this build was made with (the feed's address, its key, the installer).
UpdateSettings build_update_settings();

// The base address trimmed, stripped of every trailing "/", followed by "/stable/latest.json";
// nothing for a blank base.
std::optional<std::string> update_endpoint(std::string_view base_url);

struct AvailableUpdate {
  std::string version;
  std::optional<std::string> date;
  std::optional<std::string> notes;
};

struct UpdateStatus {
  std::string current_version;
  std::optional<AvailableUpdate> available;
};

// {configured: true, channel, currentVersion, available: {version, date, notes} or null}.
json to_json(const UpdateStatus& status);

std::variant<UpdateStatus, messages::HostMessage> check_for_update(const UpdateSettings& settings);

// Nothing once the installer has the verified package (the program is about to end), else why not.
std::optional<messages::HostMessage> install_update(const UpdateSettings& settings);

}  // namespace kelvo::shell::updater
