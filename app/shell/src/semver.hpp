#pragma once
// Semantic versions as release feeds write them, ordered as the feed's releases are compared.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::shell::semver {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // the dot-separated identifiers after "-"
  std::vector<std::string> build;        // the dot-separated identifiers after "+"

  std::string text() const;
};

// "MAJOR.MINOR.PATCH[-pre][+build]"; nothing, with the fault, for anything else.
std::optional<Version> parse(std::string_view text, std::string& fault);

// Major, minor and patch numbers, then the pre-release part (a version without one is greater),
// then the build part (a version without one is smaller). Negative, zero or positive.
int compare(const Version& a, const Version& b);

}  // namespace kelvo::shell::semver
