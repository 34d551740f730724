#include "update_messages.hpp"

#include "build_values.hpp"

namespace kelvo::shell::updater {

using messages::HostMessage;
using messages::Template;

namespace {

constexpr Template not_configured{"app.updater.host.not_configured",
                                  "This build of Kelvo does not check for updates."};
constexpr Template not_configured_hint{
    "app.updater.host.not_configured.hint",
    "It was built without an update endpoint or a signing key. Download the latest release from wherever you got "
    "this one; a release build updates itself."};
constexpr Template endpoint_malformed{"app.updater.host.endpoint_malformed",
                                      "Kelvo's update endpoint is not a usable URL: {error}"};
constexpr Template endpoint_malformed_hint{
    "app.updater.host.endpoint_malformed.hint",
    "This build was given a malformed KELVO_UPDATE_BASE_URL. Rebuild it with a full https:// address, or download "
    "the latest release by hand."};
constexpr Template check_not_started{"app.updater.host.check_not_started",
                                     "Kelvo could not start an update check: {error}"};
constexpr Template check_not_started_hint{
    "app.updater.host.check_not_started.hint",
    "This is a defect in the build's updater configuration rather than something you can fix. Copy diagnostics and "
    "attach the host log."};
// The proxy sentence says what this platform does: the update client honours the proxy that the
// environment names, as the other network programs of a Linux session do.
constexpr Template check_unavailable_hint{
    "app.updater.host.check_unavailable.hint",
    "Kelvo could not finish checking for updates ({detail}). Check that this machine can reach the internet, then "
    "press Check now again. If you are behind a corporate proxy, Kelvo uses the proxy named by the https_proxy "
    "environment variable. The version you have keeps working."};
constexpr Template up_to_date{"app.updater.host.up_to_date", "Kelvo is already up to date."};
constexpr Template up_to_date_hint{"app.updater.host.up_to_date.hint",
                                   "Nothing newer is published on this build's channel. Close this message and "
                                   "carry on."};
constexpr Template install_failed{"app.updater.host.install_failed", "Kelvo could not install the update: {error}"};
constexpr Template install_failed_hint{
    "app.updater.host.install_failed.hint",
    "The download may have been interrupted, or its signature did not verify. Try again; if it keeps failing, "
    "download the latest release by hand rather than forcing it."};

// Ends with the support address the build was given.
Template region_refused_hint() {
  static const std::string text =
      "Kelvo is not sold, downloaded, updated or supported where U.S. sanctions or export controls do not allow it. "
      "If you think this is a mistake, write to " +
      std::string(build::support_contact()) + ".";
  return {"app.updater.host.region_refused.hint", text};
}

messages::MessageArgs one_argument(const char* name, std::string value) {
  messages::MessageArgs arguments;
  arguments.emplace(name, std::move(value));
  return arguments;
}

}  // namespace

HostMessage not_configured_message() { return HostMessage::declared(not_configured, not_configured_hint); }

HostMessage endpoint_malformed_message(std::string error) {
  return HostMessage::declared(endpoint_malformed, endpoint_malformed_hint, one_argument("error", std::move(error)));
}

HostMessage check_not_started_message(std::string error) {
  return HostMessage::declared(check_not_started, check_not_started_hint, one_argument("error", std::move(error)));
}

HostMessage check_unavailable_message(std::string detail) {
  return HostMessage::declared(UNAVAILABLE, check_unavailable_hint, one_argument("detail", std::move(detail)));
}

HostMessage region_refused_message() { return HostMessage::declared(UNAVAILABLE, region_refused_hint()); }

HostMessage up_to_date_message() { return HostMessage::declared(up_to_date, up_to_date_hint); }

HostMessage install_failed_message(std::string error) {
  return HostMessage::declared(install_failed, install_failed_hint, one_argument("error", std::move(error)));
}

}  // namespace kelvo::shell::updater
