/*
 * Inspects zip archives through programs outside this code base: Python's zipfile for the details
 * and unzip for a plain verdict. read_zip puts a script in a temporary folder, runs it through a
 * shell and turns the JSON it prints into items. Output that does not parse as JSON becomes the
 * failure text.
 */
#include "zip_reader.hpp"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "shell_test_support.hpp"

namespace kelvo::shell::test {

namespace {

constexpr const char* zip_listing_script = R"(import json, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as archive:
    bad = archive.testzip()
    items = [{"name": i.filename, "flags": i.flag_bits, "method": i.compress_type, "date_time": list(i.date_time),
              "crc": i.CRC, "compressed": i.compress_size, "content": archive.read(i).hex()}
             for i in archive.infolist()]
print(json.dumps({"bad": bad, "items": items}))
)";

std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

std::string command_output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[65536];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

// Entry contents travel as hex because JSON strings cannot carry arbitrary bytes. Two digits make
// one byte, so "4b5a" gives "KZ".
std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (std::size_t at = 0; at + 1 < hex.size(); at += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
  return bytes;
}

}  // namespace

ZipListing read_zip(const std::filesystem::path& archive) {
  TempFolder scratch;
  write_text(scratch / "list.py", zip_listing_script);
  const std::string output = command_output("/usr/bin/python3 " + shell_quoted((scratch / "list.py").string()) + " " +
                                            shell_quoted(archive.string()) + " 2>&1");
  ZipListing listing;
  // With exceptions off, a parse failure yields a discarded value. The command merges stderr into
  // stdout, so a Python traceback ends up in the failure text.
  const nlohmann::json value = nlohmann::json::parse(output, nullptr, false);
  if (value.is_discarded()) {
    listing.failure = output;
    return listing;
  }
  // testzip gives the name of the first entry that fails its check, or None, which arrives as
  // null.
  if (!value["bad"].is_null()) listing.failure = "bad CRC in " + value["bad"].get<std::string>();
  for (const auto& item : value["items"]) {
    listing.items.push_back({item["name"], item["flags"], item["method"], item["date_time"].get<std::vector<int>>(),
                             item["crc"], item["compressed"], from_hex(item["content"])});
  }
  return listing;
}

bool unzip_tests_clean(const std::filesystem::path& archive) {
  return std::system(("unzip -tq " + shell_quoted(archive.string()) + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kelvo::shell::test
