/*
 * Answers questions about the running build and its surroundings: which environment variables are
 * set, where user data goes, what time it is as text, and what path a text names. The data folder
 * joins two sources, an environment snapshot taken once and a folder name cut out of a constant
 * baked into the binary. Timestamps go through floored division and calendar arithmetic on
 * integers, while backup stamps use the C library. The path helpers work on text alone and don't
 * look at the disk.
 */
#include "base/build_info.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

extern char** environ;

namespace kelvo {

namespace {
// A build with another folder name carries another text between "=" and ";".
constexpr const char baked_data_folder_constant[] = "kelvo-baked-data-dir=Kelvo;";
}  // namespace

// A variable set to nothing counts as unset, so callers need one null test. The pointer leads into
// this snapshot's own map and must not outlive it.
const std::string* EnvSnapshot::find(std::string_view name) const {
  auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) return nullptr;
  return &it->second;
}

EnvSnapshot environment_snapshot() {
  EnvSnapshot snapshot;
  std::map<std::string, std::string> values;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    auto equals = text.find('=');
    // Skips entries with no name before the "=". Only the first "=" splits, so "A=b=c" gives A the
    // value "b=c".
    if (equals == std::string_view::npos || equals == 0) continue;
    // With a name listed twice, emplace keeps the first value.
    values.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return EnvSnapshot(std::move(values));
}

std::string_view data_folder_name_of(std::string_view baked_constant) {
  auto equals = baked_constant.find('=');
  // At least one character must follow the "=", since the last one is dropped as the terminator
  // without being compared to ";". For "kelvo-baked-data-dir=Kelvo;" the "=" is at 20 and the size
  // is 27, so 5 characters from 21 remain: "Kelvo".
  if (equals == std::string_view::npos || baked_constant.size() < equals + 2) return {};
  return baked_constant.substr(equals + 1, baked_constant.size() - equals - 2);
}

std::string_view baked_data_folder_name() {
  return data_folder_name_of(std::string_view(baked_data_folder_constant));
}

namespace {

std::string without_trailing_separators(std::string text) {
  while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.pop_back();
  return text;
}

}  // namespace

std::filesystem::path user_data_folder(const EnvSnapshot& env) {
  const std::filesystem::path name{std::string(baked_data_folder_name())};
  // The order is the precedence: APPDATA wins over XDG_CONFIG_HOME, and HOME is read only when
  // neither has a value.
  for (const char* variable : {"APPDATA", "XDG_CONFIG_HOME"}) {
    if (const std::string* value = env.find(variable)) {
      return std::filesystem::path(without_trailing_separators(*value)) / name;
    }
  }
  const std::string* home = env.find("HOME");
  std::filesystem::path base(home ? without_trailing_separators(*home) : std::string("."));
  // A HOME of "/" has been stripped to nothing by now; without this the result would be a relative
  // path.
  if (base.empty()) base = "/";
  return base / ".config" / name;
}

namespace {

std::tm utc_fields(std::time_t seconds) {
  std::tm fields{};
  ::gmtime_r(&seconds, &fields);
  return fields;
}

// Rounds toward minus infinity where plain division rounds toward zero: -1 / 86400 gives -1, not
// 0. The remainder left for a positive divisor is then never negative, which times before 1970
// rely on.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  if ((value % divisor != 0) && ((value < 0) != (divisor < 0))) --quotient;
  return quotient;
}

// Days since 1970-01-01 to the proleptic Gregorian date, by eras of 400 years. Every log line and
// journal record takes a stamp: this spares each the C library's time-zone lock and a formatted print.
struct CivilDate {
  std::int64_t year;
  int month;
  int day;
};

CivilDate civil_from_days(std::int64_t days) {
  // Moves the origin so that years start in March and a leap day falls last in its year. Day 0
  // becomes 719468: era 4, day of era 135080, year of era 369, day of year 306, shifted month 10,
  // which comes out as 1 January 1970.
  days += 719468;
  const std::int64_t era = floor_div(days, 146097);
  const std::int64_t day_of_era = days - era * 146097;
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // January and February close the shifted year, so they belong to the next calendar year.
  return {year_of_era + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// Fills exactly `width` places from the right with leading zeros, 7 in three places giving "007",
// and returns the position after them. The value must not be negative, and digits beyond the width
// are lost.
char* put_digits(char* out, std::int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

std::string utc_timestamp(std::int64_t unix_nanoseconds) {
  // Flooring keeps the fraction positive: -1 nanosecond is second -1 with 999 milliseconds, the
  // last instant of 1969.
  const std::int64_t seconds = floor_div(unix_nanoseconds, 1'000'000'000);
  // Milliseconds are truncated, never rounded up into the next second.
  const std::int64_t milliseconds = (unix_nanoseconds - seconds * 1'000'000'000) / 1'000'000;
  const std::int64_t days = floor_div(seconds, 86400);
  const std::int64_t of_day = seconds - days * 86400;
  const CivilDate date = civil_from_days(days);
  if (date.year < 0 || date.year > 9999) {
    std::tm f = utc_fields(static_cast<std::time_t>(seconds));
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.tm_year + 1900, f.tm_mon + 1,
                  f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, static_cast<int>(milliseconds));
    return text;
  }
  // The 24 places match the writes below exactly; put_digits checks no bounds, so a change of
  // format must change this size too.
  std::string text(24, ' ');
  char* out = text.data();
  out = put_digits(out, date.year, 4);
  *out++ = '-';
  out = put_digits(out, date.month, 2);
  *out++ = '-';
  out = put_digits(out, date.day, 2);
  *out++ = 'T';
  out = put_digits(out, of_day / 3600, 2);
  *out++ = ':';
  out = put_digits(out, of_day / 60 % 60, 2);
  *out++ = ':';
  out = put_digits(out, of_day % 60, 2);
  *out++ = '.';
  out = put_digits(out, milliseconds, 3);
  *out = 'Z';
  return text;
}

std::string utc_timestamp_now() {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  return utc_timestamp(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

// Whole seconds only, so two calls within one second give the same stamp. Second 0 gives
// "19700101-000000".
std::string backup_stamp(std::int64_t unix_seconds) {
  std::tm f = utc_fields(static_cast<std::time_t>(unix_seconds));
  char text[64];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", f.tm_year + 1900, f.tm_mon + 1,
                f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec);
  return text;
}

std::string backup_stamp_now() { return backup_stamp(static_cast<std::int64_t>(std::time(nullptr))); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

bool is_absolute_path_text(std::string_view text) {
  // Drive letters and "\\server" names are Windows forms: here only "/" starts an absolute path.
  return !text.empty() && text.front() == '/';
}

// Relative text is taken from the folder of `base_file`, not from the working directory:
// "..\img\a.png" beside "/p/doc/x" gives "/p/img/a.png". An empty result means empty text, or
// relative text with no base file. Absolute text comes back without its ".." parts folded.
std::filesystem::path resolve_path_text(const std::filesystem::path& base_file, std::string_view text) {
  if (text.empty()) return {};
  std::string unified(text);
  for (char& c : unified) {
    if (c == '\\') c = '/';
  }
  if (is_absolute_path_text(unified)) return std::filesystem::path(unified);
  if (base_file.empty()) return {};
  return (base_file.parent_path() / unified).lexically_normal();
}

}  // namespace kelvo
