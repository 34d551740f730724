#include "updater.hpp"

#include "update_messages.hpp"

namespace kelvo::shell::updater {

using messages::HostMessage;

namespace {

std::string_view trim_setting(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// What both commands do before they ask the feed: the first failure is the command's answer.
struct Prepared {
  std::unique_ptr<SelfUpdater> updater;
  std::optional<HostMessage> failure;
};

Prepared prepare_updater(const UpdateSettings& settings) {
  Prepared prepared;
  if (!update_endpoint(settings.base_url) || trim_setting(settings.public_key).empty()) {
    prepared.failure = not_configured_message();
    return prepared;
  }
  const std::string endpoint = *update_endpoint(settings.base_url);
  std::string error;
  std::optional<net::WebAddress> address = net::parse_web_address(endpoint, error);
  if (!address) {
    prepared.failure = endpoint_malformed_message(error);
    return prepared;
  }
  prepared.updater = SelfUpdater::create(*address, trim_setting(settings.public_key), settings.self_updater, error);
  if (!prepared.updater) prepared.failure = check_not_started_message(error);
  return prepared;
}

// One GET that only looks at the status; whether the server answered 451 (refused for legal
// reasons, which is how the feed turns away the regions it may not serve).
bool answers_region_refusal(const UpdateSettings& settings, const std::string& address_text,
                            std::vector<std::pair<std::string, std::string>> headers) {
  std::string fault;
  std::optional<net::WebAddress> address = net::parse_web_address(address_text, fault);
  if (!address) return false;
  net::HttpsOptions https = settings.self_updater.https;
  https.total_limit = settings.probe_limit;
  https.proxy = net::proxy_from_environment(*address, fault);
  if (!fault.empty()) return false;
  net::HttpsRequest request;
  request.address = *address;
  request.headers = std::move(headers);
  const net::HttpsResponse response = net::https_get(request, https);
  return response.answered && response.status == 451;
}

HostMessage after_region_probe(const UpdateSettings& settings, HostMessage message) {
  std::optional<std::string> endpoint = update_endpoint(settings.base_url);
  if (endpoint && answers_region_refusal(settings, *endpoint, {})) return region_refused_message();
  return message;
}

HostMessage after_package_probe(const UpdateSettings& settings, const std::string& package_url, HostMessage message) {
  if (answers_region_refusal(settings, package_url, {{"Range", "bytes=0-0"}})) return region_refused_message();
  return message;
}

}  // namespace

std::optional<std::string> update_endpoint(std::string_view base_url) {
  std::string_view base = trim_setting(base_url);
  if (base.empty()) return std::nullopt;
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  return std::string(base) + "/" + std::string(CHANNEL) + "/latest.json";
}

json to_json(const UpdateStatus& status) {
  json value = json::object();
  value["configured"] = true;
  value["channel"] = CHANNEL;
  value["currentVersion"] = status.current_version;
  if (status.available) {
    json available = json::object();
    available["version"] = status.available->version;
    available["date"] = status.available->date ? json(*status.available->date) : json(nullptr);
    available["notes"] = status.available->notes ? json(*status.available->notes) : json(nullptr);
    value["available"] = std::move(available);
  } else {
    value["available"] = nullptr;
  }
  return value;
}

std::variant<UpdateStatus, HostMessage> check_for_update(const UpdateSettings& settings) {
  UpdateStatus status;
  status.current_version = settings.current_version;
  Prepared prepared = prepare_updater(settings);
  if (prepared.failure) return std::move(*prepared.failure);
  std::string fault;
  std::optional<semver::Version> running = semver::parse(settings.current_version, fault);
  if (!running) return check_not_started_message("the running version " + fault);
  SelfUpdater::CheckResult checked = prepared.updater->check(*running);
  if (!checked.error.empty()) return after_region_probe(settings, check_unavailable_message(checked.error));
  if (checked.newer) status.available = AvailableUpdate{checked.newer->version, checked.newer->date, checked.newer->notes};
  return status;
}

std::optional<HostMessage> install_update(const UpdateSettings& settings) {
  Prepared prepared = prepare_updater(settings);
  if (prepared.failure) return std::move(prepared.failure);
  std::string fault;
  std::optional<semver::Version> running = semver::parse(settings.current_version, fault);
  if (!running) return check_not_started_message("the running version " + fault);
  SelfUpdater::CheckResult checked = prepared.updater->check(*running);
  if (!checked.error.empty()) return after_region_probe(settings, check_unavailable_message(checked.error));
  if (!checked.newer) return up_to_date_message();
  if (std::optional<std::string> error = prepared.updater->download_and_install(*checked.newer)) {
    return after_package_probe(settings, checked.newer->url, install_failed_message(*error));
  }
  if (settings.on_handed_over) settings.on_handed_over();
  return std::nullopt;
}

}  // namespace kelvo::shell::updater
