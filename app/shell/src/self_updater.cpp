#include "self_updater.hpp"

#include <charconv>
#include <system_error>

#include "json.hpp"
#include "platform.hpp"

namespace kelvo::shell::updater {

namespace {

namespace fs = std::filesystem;

// This build's packages are Debian packages; the feed may also offer one package for every kind.
constexpr std::string_view installer_kind = "deb";
// The version of the update protocol this updater speaks, not of the program.
constexpr std::string_view updater_component_version = "1.0";

#if defined(__x86_64__)
constexpr std::string_view architecture_word = "x86_64";
#elif defined(__aarch64__)
constexpr std::string_view architecture_word = "aarch64";
#else
constexpr std::string_view architecture_word = "unknown";
#endif

bool read_fixed_digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

std::string two_digits(int value) { return std::string(1, char('0' + value / 10)) + char('0' + value % 10); }

// The platform's entry of a manifest: its own object under "platforms", or the manifest itself.
const json* platform_entry(const json& manifest) {
  auto platforms = manifest.find("platforms");
  if (platforms == manifest.end()) return &manifest;
  if (!platforms->is_object()) return nullptr;
  for (bool with_kind : {true, false}) {
    auto entry = platforms->find(platform_key(with_kind));
    if (entry != platforms->end()) return &*entry;
  }
  return nullptr;
}

std::optional<std::string> optional_text(const json& manifest, const char* name, std::string& error) {
  auto member = manifest.find(name);
  if (member == manifest.end() || member->is_null()) return std::nullopt;
  if (!member->is_string()) error = std::string("the release manifest's ") + name + " is not text";
  return member->is_string() ? std::optional<std::string>(member->get<std::string>()) : std::nullopt;
}

// Removes the download folder when the hand-over does not happen.
class DownloadFolder {
public:
  explicit DownloadFolder(fs::path path) : path_(std::move(path)) {}
  ~DownloadFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  DownloadFolder(const DownloadFolder&) = delete;
  DownloadFolder& operator=(const DownloadFolder&) = delete;
  const fs::path& path() const { return path_; }
  void keep() { path_.clear(); }

private:
  fs::path path_;
};

fs::path installer_path(const fs::path& configured) {
  if (configured.empty() || configured.is_absolute()) return configured;
  std::optional<fs::path> executable = platform::executable_path();
  return executable ? executable->parent_path() / configured : configured;
}

}  // namespace

std::string platform_key(bool with_installer_kind) {
  std::string key = "linux-" + std::string(architecture_word);
  if (with_installer_kind) key += "-" + std::string(installer_kind);
  return key;
}

std::optional<std::string> format_publication_date(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (text.size() < 20 || !read_fixed_digits(text, 0, 4, year) || text[4] != '-' ||
      !read_fixed_digits(text, 5, 2, month) || text[7] != '-' || !read_fixed_digits(text, 8, 2, day) ||
      (text[10] != 'T' && text[10] != 't' && text[10] != ' ') || !read_fixed_digits(text, 11, 2, hour) ||
      text[13] != ':' || !read_fixed_digits(text, 14, 2, minute) || text[16] != ':' ||
      !read_fixed_digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return std::nullopt;
  }
  std::size_t at = 19;
  std::string nanoseconds = "0";
  if (text[at] == '.') {
    const std::size_t start = ++at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    if (at == start) return std::nullopt;
    nanoseconds = std::string(text.substr(start, std::min<std::size_t>(at - start, 9)));
    while (nanoseconds.size() > 1 && nanoseconds.back() == '0') nanoseconds.pop_back();
  }
  char sign = '+';
  int offset_hours = 0;
  int offset_minutes = 0;
  const std::string_view offset = text.substr(at);
  if (offset == "Z" || offset == "z") {
    // UTC
  } else if (offset.size() == 6 && (offset[0] == '+' || offset[0] == '-') && read_fixed_digits(offset, 1, 2, offset_hours) &&
             offset[3] == ':' && read_fixed_digits(offset, 4, 2, offset_minutes) && offset_hours <= 23 &&
             offset_minutes <= 59) {
    if (offset[0] == '-' && (offset_hours != 0 || offset_minutes != 0)) sign = '-';
  } else {
    return std::nullopt;
  }
  return std::string(text.substr(0, 10)) + " " + std::to_string(hour) + ":" + two_digits(minute) + ":" +
         two_digits(second) + "." + nanoseconds + " " + sign + two_digits(offset_hours) + ":" +
         two_digits(offset_minutes) + ":00";
}

// The feed learns which updater asks, never which version of the program runs.
std::string updater_user_agent() { return "kelvo-updater/" + std::string(updater_component_version); }

std::unique_ptr<SelfUpdater> SelfUpdater::create(net::WebAddress endpoint, std::string_view public_key,
                                                 SelfUpdaterSettings settings, std::string& error) {
  if (endpoint.scheme != "https") {
    error = "the update endpoint must be an https:// address, not " + endpoint.text;
    return nullptr;
  }
  std::optional<minisign::PublicKey> key = minisign::parse_public_key(public_key, error);
  if (!key) return nullptr;
  return std::unique_ptr<SelfUpdater>(new SelfUpdater(std::move(endpoint), *key, std::move(settings)));
}

SelfUpdater::CheckResult SelfUpdater::check(const semver::Version& running) const {
  CheckResult result;
  net::HttpsOptions https = settings_.https;
  https.total_limit = settings_.check_limit;
  https.proxy = net::proxy_from_environment(endpoint_, result.error);
  if (!result.error.empty()) return result;
  net::HttpsRequest request;
  request.address = endpoint_;
  request.headers = {{"Accept", "application/json"}, {"User-Agent", updater_user_agent()}};
  request.body = net::BodyUse::keep;
  request.max_body_bytes = settings_.max_manifest_bytes;
  net::HttpsResponse response = net::https_get(request, https);
  if (!response.answered || !response.error.empty()) {
    result.error = response.error;
    return result;
  }
  if (response.status < 200 || response.status > 299) {
    result.error = "the update server answered " + net::status_text(response.status);
    return result;
  }
  std::optional<json> manifest = parse_json_capped(response.body);
  if (!manifest || !manifest->is_object()) {
    result.error = "the release manifest is not a JSON object";
    return result;
  }
  auto version_member = manifest->find("version");
  if (version_member == manifest->end() || !version_member->is_string()) {
    result.error = "the release manifest names no version";
    return result;
  }
  std::string fault;
  std::optional<semver::Version> offered = semver::parse(version_member->get<std::string>(), fault);
  if (!offered) {
    result.error = "the release manifest's version " + fault;
    return result;
  }
  Release release;
  release.version = offered->text();
  release.notes = optional_text(*manifest, "notes", result.error);
  std::optional<std::string> published = optional_text(*manifest, "pub_date", result.error);
  if (!result.error.empty()) return result;
  if (published) {
    release.date = format_publication_date(*published);
    if (!release.date) {
      result.error = "the release manifest's pub_date is not an RFC 3339 date and time";
      return result;
    }
  }
  if (semver::compare(*offered, running) <= 0) return result;

  const json* entry = platform_entry(*manifest);
  if (!entry || !entry->is_object()) {
    result.error = "the release manifest offers no package for " + platform_key(false);
    return result;
  }
  auto url = entry->find("url");
  auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() || !signature->is_string()) {
    result.error = "the release manifest's package for " + platform_key(false) + " lacks its url or signature";
    return result;
  }
  release.url = url->get<std::string>();
  release.signature = signature->get<std::string>();
  result.newer = std::move(release);
  return result;
}

std::optional<std::string> SelfUpdater::download_and_install(const Release& release) const {
  std::string fault;
  std::optional<net::WebAddress> address = net::parse_web_address(release.url, fault);
  if (!address) return "the package address " + release.url + " is not usable: " + fault;
  const fs::path installer = installer_path(settings_.installer);
  if (installer.empty()) return "this build has no installer to hand the update to";

  fs::path folder_path = platform::make_private_folder(settings_.scratch_folder, "kelvo-update-", fault);
  if (folder_path.empty()) return "no private folder for the download could be made: " + fault;
  DownloadFolder folder(folder_path);
  const fs::path package = folder.path() / ("kelvo-" + release.version + "." + std::string(installer_kind));
  platform::File file = platform::create_private_file(package);
  if (!file.is_open()) return "the download could not be stored: " + platform::error_text(errno);

  net::HttpsOptions https = settings_.https;
  https.proxy = net::proxy_from_environment(*address, fault);
  if (!fault.empty()) return fault;
  net::HttpsRequest request;
  request.address = *address;
  request.headers = {{"Accept", "application/octet-stream"}, {"User-Agent", updater_user_agent()}};
  request.body = net::BodyUse::to_file;
  request.max_body_bytes = settings_.max_package_bytes;
  request.body_fd = file.fd();
  net::HttpsResponse response = net::https_get(request, https);
  if (!response.answered) return response.error;
  if (response.status < 200 || response.status > 299) {
    return "Download request failed with status: " + net::status_text(response.status);
  }
  if (!response.error.empty()) return response.error;

  // The bytes verified are the bytes the installer gets: the file sits in a folder only this user
  // can enter and is not touched again before the hand-over.
  if (std::optional<std::string> refused = minisign::verify_file(key_, release.signature, file.fd())) {
    return refused;
  }
  file.close();

  std::optional<fs::path> executable = platform::executable_path();
  const std::vector<std::string> arguments{"--update", package.string(), "--wait-pid",
                                           std::to_string(platform::process_id()), "--restart",
                                           executable ? executable->string() : std::string()};
  platform::ChildProcess::Options options;
  options.die_with_parent = false;  // it must outlive this process, which it replaces
  std::string start_error;
  if (!platform::ChildProcess::start(installer, arguments, options, start_error)) {
    return "the installer " + installer.string() + " could not be started: " + start_error;
  }
  folder.keep();  // the installer's now
  return std::nullopt;
}

}  // namespace kelvo::shell::updater
