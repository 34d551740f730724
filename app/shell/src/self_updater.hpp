#pragma once
// The self-updater: reads the release feed's manifest, decides whether its release is newer than
// the running program, and downloads, verifies and hands a release to the installer. It never
// hands over a package whose signature does not verify with the key the build trusts.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "https_client.hpp"
#include "minisign.hpp"
#include "semver.hpp"

namespace kelvo::shell::updater {

// What the manifest offers for this platform.
struct Release {
  std::string version;
  std::optional<std::string> date;  // see format_publication_date
  std::optional<std::string> notes;
  std::string url;        // the package's download address
  std::string signature;  // Base64 of the package's minisign signature file
};

struct SelfUpdaterSettings {
  net::HttpsOptions https;
  // The manifest request as a whole.
  std::chrono::milliseconds check_limit{30'000};
  std::uint64_t max_manifest_bytes = std::uint64_t(1) << 20;
  std::uint64_t max_package_bytes = std::uint64_t(4) << 30;
  // The program that installs a verified package; none means this build cannot install.
  std::filesystem::path installer;
  // Where a private folder for the download is made.
  std::filesystem::path scratch_folder;
};

// The manifest's key for this platform with the installer kind, then without it
// ("linux-x86_64-deb", "linux-x86_64").
std::string platform_key(bool with_installer_kind);

// An RFC 3339 time ("2026-03-01T09:05:07.5+01:00") as "2026-03-01 9:05:07.5 +01:00:00": the hour
// without a leading zero, the second's fraction in nanoseconds with trailing zeros removed (at
// least one digit) and the offset with seconds. Nothing when the text is no such time.
std::optional<std::string> format_publication_date(std::string_view text);

class SelfUpdater {
public:
  // Only https endpoints and a well-formed minisign key are accepted; otherwise nothing, with why.
  static std::unique_ptr<SelfUpdater> create(net::WebAddress endpoint, std::string_view public_key,
                                             SelfUpdaterSettings settings, std::string& error);

  struct CheckResult {
    std::optional<Release> newer;  // nothing when the feed offers nothing newer than the running version
    std::string error;             // why the check failed; empty when it did not
  };
  CheckResult check(const semver::Version& running) const;

  // Downloads the package into a private folder, verifies its signature and starts the installer
  // in its update mode with it. Nothing once the installer runs, else why not; a failure leaves
  // nothing behind.
  std::optional<std::string> download_and_install(const Release& release) const;

private:
  SelfUpdater(net::WebAddress endpoint, minisign::PublicKey key, SelfUpdaterSettings settings)
      : endpoint_(std::move(endpoint)), key_(key), settings_(std::move(settings)) {}

  net::WebAddress endpoint_;
  minisign::PublicKey key_;
  SelfUpdaterSettings settings_;
};

// "kelvo-updater/<the updater's own version>": the user agent of every request the self-updater
// makes.
std::string updater_user_agent();

}  // namespace kelvo::shell::updater
