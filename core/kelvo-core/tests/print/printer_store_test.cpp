// The printers file read and written whole, and the rules every printer name and host meets, with
// the first request each kind of printer is asked.
#include <gtest/gtest.h>

#include "print/printer_host.hpp"
#include "print/printer_store.hpp"
#include "kept_members.hpp"
#include "test_support.hpp"

namespace kelvo::print {
namespace {

// Sixty-four lower-case hex digits, the accepted form of a SHA-256 fingerprint. The same length in
// capitals is dropped in the tests below.
const std::string pin(64, 'a');

// Sends the text through a real file, so the tests meet the same reading path as a saved printers
// file.
PrinterFile load_text(const std::string& text) {
  kelvo::test::TempDir dir;
  kelvo::test::write_text(dir / "printers.json", text);
  return load_printers(dir / "printers.json");
}

// Name, kind and host are all an entry needs in order to load.
json octoprint(const char* name) { return {{"name", name}, {"kind", "octoprint"}, {"host", "192.168.1.40"}}; }

// Works on its own copy of the entry, so several broken variants can be made from one good one.
// The member is replaced if present and added if not.
json with(json entry, const char* key, json value) {
  entry[key] = std::move(value);
  return entry;
}

// A file can fail in two separate ways. Text that does not parse is unreadable, while a version
// other than the number 1 is readable but not understood. A missing file or one without a version
// is neither and simply holds no printers. 1.0 equals 1 and passes, the text "1" does not, and
// 1e400 is too large for a double, so the parse itself fails.
TEST(PrinterStore, WholeFilesLoadAsEmptyUnreadableOrNotUnderstood) {
  struct Case {
    const char* text;  // null: no file at all
    bool understood;
    bool readable;
  } cases[] = {
      {nullptr, true, true},     {"{}", true, true},
      {"[]", true, true},        {"null", true, true},
      {R"({"version": 1.0})", true, true},
      {R"({"version": 2})", false, true},
      {R"({"version": "1"})", false, true},
      {R"({"version": null})", false, true},
      {R"({"printers": [},)", true, false},
      {R"({"version": 1e400})", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    kelvo::test::TempDir dir;
    if (c.text) kelvo::test::write_text(dir / "printers.json", c.text);
    const PrinterFile file = load_printers(dir / "printers.json");
    // The list is empty in every case, so the two flags are what tells a new user's file from one
    // that could not be taken in.
    EXPECT_TRUE(file.printers.empty());
    EXPECT_EQ(file.understood, c.understood);
    EXPECT_EQ(file.readable, c.readable);
  }
}

TEST(PrinterStore, EntriesThatBreakARuleAreSkippedOneByOne) {
  // Two members break their rules here, the number as `keyRef` and the capitals in the
  // fingerprint. Both are dropped, but the printer itself stays.
  json bambu = {{"name", "X1"}, {"kind", "bambu"}, {"host", "192.168.1.50"}, {"keyRef", 7},
                {"certificate", {{"sha256", std::string(64, 'A')}, {"serial", "01P"}}}};
  // Nine entries, five kept. The second "a" repeats a name, though "A" counts as a different one.
  // "OctoPrint" is not the kind's exact spelling, a host may not carry a scheme, and the name 4 is
  // no text. One bad entry does not cost the good ones after it.
  json listed = json::array({octoprint("a"), octoprint("A"), octoprint("a"), with(octoprint("b"), "kind", "OctoPrint"),
                             with(octoprint("c"), "host", "http://192.168.1.40"),
                             with(octoprint("d"), "name", 4), with(octoprint("e"), "note", "shelf"),
                             with(octoprint("f"), "certificate", {{"sha256", pin}, {"serial", "1"}}), bambu});
  const PrinterFile file = load_text(json({{"printers", listed}, {"shop", "north"}}).dump());
  std::vector<std::string> names;
  for (const PrinterRecord& printer : file.printers) names.push_back(printer.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "e", "f", "X1"}));
  // Members the loader does not know are kept beside the known ones, for the whole file and for
  // each entry, so a later save can write them back.
  EXPECT_EQ(kept_json(file.extra), json({{"shop", "north"}}));
  // The positions are those of the kept list: 2 is "e", 3 is "f" and 4 is "X1".
  EXPECT_EQ(kept_json(file.printers[2].extra), json({{"note", "shelf"}}));
  EXPECT_FALSE(file.printers[3].certificate) << "only a Bambu printer keeps a certificate";
  EXPECT_FALSE(file.printers[4].certificate) << "an upper-case fingerprint is dropped";
  EXPECT_EQ(file.printers[4].keyRef, "") << "a reference that is no text is no reference";
  const std::string saved = printers_json_text(file);
  // A dropped value must not slip back in as an unknown member. Neither the certificate of "f" nor
  // the numeric reference of "X1" may reach the saved text.
  EXPECT_EQ(saved.find("certificate"), std::string::npos);
  EXPECT_EQ(saved.find("keyRef"), std::string::npos);
}

TEST(PrinterStore, TheTextIsExactAndSurvivesALoadAndASave) {
  PrinterFile file;
  // Between them the two records cover both optional members. One has a key reference and no
  // certificate, the other the reverse, and an unset member is left out of the text instead of
  // being written empty.
  file.printers.push_back({.name = "Shelf MK4", .kind = "prusalink", .host = "192.168.1.40", .keyRef = std::string(32, 'f')});
  file.printers.push_back({.name = "X1 é", .kind = "bambu", .host = "[fe80::1]:990",
                           .certificate = PrinterCertificate{pin, "01P00A", "BBL CA"}});
  const std::string text =
      "{\n"
      "  \"printers\": [\n"
      "    {\n"
      "      \"host\": \"192.168.1.40\",\n"
      "      \"keyRef\": \"ffffffffffffffffffffffffffffffff\",\n"
      "      \"kind\": \"prusalink\",\n"
      "      \"name\": \"Shelf MK4\"\n"
      "    },\n"
      "    {\n"
      "      \"certificate\": {\n"
      "        \"issuer\": \"BBL CA\",\n"
      "        \"serial\": \"01P00A\",\n"
      "        \"sha256\": \"" + pin + "\"\n"
      "      },\n"
      "      \"host\": \"[fe80::1]:990\",\n"
      "      \"kind\": \"bambu\",\n"
      "      \"name\": \"X1 é\"\n"
      "    }\n"
      "  ],\n"
      "  \"version\": 1\n"
      "}\n";
  EXPECT_EQ(printers_json_text(file), text);
  // A file without printers still writes its empty list and its version.
  EXPECT_EQ(printers_json_text({}), "{\n  \"printers\": [],\n  \"version\": 1\n}\n");

  kelvo::test::TempDir dir;
  ASSERT_TRUE(save_printers(file, dir / "printers.json").empty());
  EXPECT_EQ(kelvo::test::read_text(dir / "printers.json"), text);
  EXPECT_EQ(printers_json_text(load_printers(dir / "printers.json")), text);
  // No folder can be made under /proc, so the save has to fail and return a Reason. The system's
  // own wording follows the bracket and can differ, so just the start of the sentence is compared.
  const Reason failed = save_printers(file, "/proc/kelvo-no-such-folder/printers.json");
  EXPECT_EQ(failed.key, "printer_store.not_saved");
  EXPECT_EQ(failed.text.rfind("Your printers could not be saved to /proc/kelvo-no-such-folder/printers.json (", 0), 0u);
}

TEST(PrinterStore, NamesAndHostsByTheirRules) {
  struct Case {
    std::string text;
    const char* key;  // empty when accepted
  } names[] = {
      {std::string(80, 'n'), ""},
      {"Shelf printer", ""},
      {std::string(81, 'n'), "printer_name.too_long"},
      {[] { std::string e; for (int i = 0; i < 41; ++i) e += "\xC3\xA9"; return e; }(), "printer_name.too_long"},
      {"", "printer_name.empty"},
      {"\tShelf", "printer_name.edge_space"},
      {"Shelf\t", "printer_name.edge_space"},
  };
  // The limit is 80 bytes, not characters: 41 times é is 82 bytes and too long, though it shows as
  // 41 letters. A tab at either end counts as a space there.
  for (const Case& c : names) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(check_printer_name(c.text).key, c.key);
  }
  // The bytes of ü stand in a literal of their own because a hex escape takes in every hex digit
  // after it, and the "c" of "cker" is one.
  Case hosts[] = {
      {"192.168.1.40", ""},
      {"printer_1.local", ""},
      {"[::1]", ""},
      {"[FE80::1]", ""},
      {"[::1]:7125", ""},
      {"192.168.1.40:65535", ""},
      {"192.168.1.40:08080", ""},
      {std::string(254, 'a'), "printer_host.too_long"},
      {"https://printer", "printer_host.scheme"},
      {"192.168.1.40 ", "printer_host.space"},
      {"192.168.1.40/api", "printer_host.path"},
      {"a/b c", "printer_host.path"},
      {"a b/c", "printer_host.space"},
      {"me@192.168.1.40", "printer_host.path"},
      {"[fe80::1", "printer_host.ipv6_open"},
      {"[]", "printer_host.ipv6_open"},
      {"[fe80::g1]", "printer_host.ipv6_bad"},
      {"[::1]x", "printer_host.port"},
      {"[::1]:", "printer_host.port"},
      {":80", "printer_host.port_only"},
      {"192.168.1.40:", "printer_host.port"},
      {"192.168.1.40:0", "printer_host.port"},
      {"192.168.1.40:65536", "printer_host.port"},
      {"192.168.1.40:123456", "printer_host.port"},
      {"192.168.1.40:80a", "printer_host.port"},
      {"fe80::1", "printer_host.port"},
      {"dr\xC3\xBC" "cker", "printer_host.letters"},
      {"", "printer_host.empty"},
  };
  // The first character that breaks a rule names the reason: "a/b c" fails on its path, "a b/c" on
  // its space. A port is 1 to 65535 in at most five digits, so 08080 passes and 123456 does not.
  // An IPv6 address needs its brackets, since without them the text after a colon is judged as a
  // port.
  for (const Case& c : hosts) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(check_printer_host(c.text).key, c.key);
  }
  EXPECT_EQ(check_printer_host("https://x").text, "`host` is the printer's address alone, without http:// or any other scheme.");
}

TEST(PrinterStore, TheFirstRequestOfEachKind) {
  const PrinterProbe moonraker = printer_probe("moonraker", "192.168.1.40");
  EXPECT_EQ(moonraker.url, "http://192.168.1.40:7125/server/info");
  EXPECT_EQ(moonraker.keyHeader, "X-Api-Key");
  EXPECT_EQ(printer_probe("octoprint", "192.168.1.40").url, "http://192.168.1.40/api/version");
  // Bambu is reached by host and port, not by a web address, so `url` stays empty. The brackets
  // are taken off because they belong to address syntax, and 8883 is used unless the host names a
  // port, as with ":990".
  const PrinterProbe bambu = printer_probe("bambu", "[fe80::1]");
  EXPECT_EQ(bambu.host, "fe80::1");
  EXPECT_EQ(bambu.port, 8883);
  EXPECT_TRUE(bambu.url.empty());
  EXPECT_EQ(printer_probe("bambu", "192.168.1.50:990").port, 990);
  // The order is part of the check, not just the set of kinds.
  EXPECT_EQ(printer_kinds(), (std::vector<std::string>{"octoprint", "prusalink", "moonraker", "bambu"}));
}

}  // namespace
}  // namespace kelvo::print
