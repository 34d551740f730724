#include "semver.hpp"

#include <charconv>

namespace kelvo::shell::semver {

namespace {

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool parse_core_number(std::string_view text, std::uint64_t& value) {
  if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return false;
  auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size();
}

bool parse_identifiers(std::string_view text, bool numeric_without_leading_zero, std::vector<std::string>& out) {
  while (true) {
    const std::size_t dot = text.find('.');
    const std::string_view identifier = text.substr(0, dot);
    if (identifier.empty()) return false;
    for (char c : identifier) {
      const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!allowed) return false;
    }
    if (numeric_without_leading_zero && all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0') {
      return false;
    }
    out.emplace_back(identifier);
    if (dot == std::string_view::npos) return true;
    text.remove_prefix(dot + 1);
  }
}

std::string join_identifiers(const std::vector<std::string>& identifiers) {
  std::string text;
  for (const std::string& identifier : identifiers) {
    if (!text.empty()) text += '.';
    text += identifier;
  }
  return text;
}

// Numeric identifiers by value (leading zeros, allowed in the build part, only break ties), below
// every alphanumeric one; alphanumeric ones by their bytes; a shorter list that is a prefix first.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_numeric = all_digits(a[i]);
    const bool b_numeric = all_digits(b[i]);
    if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
    if (a_numeric) {
      const std::string_view a_value = std::string_view(a[i]).substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
      const std::string_view b_value = std::string_view(b[i]).substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
      if (a_value.size() != b_value.size()) return a_value.size() < b_value.size() ? -1 : 1;
      if (int order = a_value.compare(b_value)) return order < 0 ? -1 : 1;
      if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
    } else if (int order = a[i].compare(b[i])) {
      return order < 0 ? -1 : 1;
    }
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <typename T>
int three_way(const T& a, const T& b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) out += "-" + join_identifiers(pre_release);
  if (!build.empty()) out += "+" + join_identifiers(build);
  return out;
}

std::optional<Version> parse(std::string_view text, std::string& fault) {
  Version version;
  std::string_view rest = text;
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(plus + 1), false, version.build)) {
      fault = "\"" + std::string(text) + "\" has a malformed build part";
      return std::nullopt;
    }
    rest = rest.substr(0, plus);
  }
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    if (!parse_identifiers(rest.substr(dash + 1), true, version.pre_release)) {
      fault = "\"" + std::string(text) + "\" has a malformed pre-release part";
      return std::nullopt;
    }
    rest = rest.substr(0, dash);
  }
  std::uint64_t* numbers[] = {&version.major, &version.minor, &version.patch};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    if ((dot == std::string_view::npos) != last || !parse_core_number(rest.substr(0, dot), *numbers[i])) {
      fault = "\"" + std::string(text) + "\" is not a semantic version (MAJOR.MINOR.PATCH)";
      return std::nullopt;
    }
    if (!last) rest.remove_prefix(dot + 1);
  }
  return version;
}

int compare(const Version& a, const Version& b) {
  if (int order = three_way(a.major, b.major)) return order;
  if (int order = three_way(a.minor, b.minor)) return order;
  if (int order = three_way(a.patch, b.patch)) return order;
  if (a.pre_release.empty() != b.pre_release.empty()) return a.pre_release.empty() ? 1 : -1;
  if (int order = compare_identifiers(a.pre_release, b.pre_release)) return order;
  if (a.build.empty() != b.build.empty()) return a.build.empty() ? -1 : 1;
  return compare_identifiers(a.build, b.build);
}

}  // namespace kelvo::shell::semver
