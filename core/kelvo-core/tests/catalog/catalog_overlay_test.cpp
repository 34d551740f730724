// The overlay files as a whole, for each of the four catalogs: where the file lies, what cannot be
// read, what is not JSON, and the checks of the document before any entry is looked at. Whatever
// goes wrong, the shipped rows stay in force and one sentence says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "catalog/catalogs.hpp"
#include "catalog/design_rules_catalog.hpp"
#include "catalog/hole_standard_catalog.hpp"
#include "catalog/materials_catalog.hpp"
#include "catalog/sheet_metal_rules_catalog.hpp"

#include "test_support.hpp"

namespace kelvo::catalog {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// What every loader's result looks like from outside.
struct Loaded {
  std::size_t rows = 0;
  // Counts the rows an overlay changed or added. It stays 0 as long as every row is still marked
  // built_in, which catches a changed value that a row count alone would miss.
  std::size_t overridden_or_user = 0;
  std::vector<std::string> warnings;
};

// Each loader returns its own result type with its own row type. The template needs only
// `entries`, `warnings` and a `source` on each row, so one set of tests can run over all four
// catalogs.
template <typename Load>
Loaded summary(const Load& load) {
  Loaded loaded{load.entries.size(), 0, load.warnings};
  // The comparison is a bool, so each row that is not built_in adds 1.
  for (const auto& row : load.entries) loaded.overridden_or_user += row.source != EntrySource::built_in;
  return loaded;
}

// One line of the table the tests loop over. `scheme` is a reference to the catalog's own scheme,
// so the expected sentences are put together from the same names the loader uses instead of being
// copied here.
struct Catalog {
  const char* name;
  const OverlayScheme& scheme;
  // Written by hand, so shipping one more row means raising this number, and also the counts
  // spelled out in the start-up test below.
  std::size_t shipped_rows;
  // The lambdas behind this pass the loader's result through summary(), which hides the differing
  // return types.
  std::function<Loaded(const fs::path&)> load;
  std::function<fs::path(const EnvSnapshot&)> path;
};

// The order matters: the path test pairs this table by index with its own list of variables and
// file names.
const std::vector<Catalog>& catalogs() {
  static const std::vector<Catalog> all = {
      {"hole standards", hole_standards_overlay, 5, [](const fs::path& p) { return summary(load_hole_standards(p)); },
       hole_standards_overlay_path},
      {"materials", materials_overlay, 12, [](const fs::path& p) { return summary(load_materials(p)); },
       materials_overlay_path},
      {"sheet-metal rules", sheet_metal_rules_overlay, 8,
       [](const fs::path& p) { return summary(load_sheet_metal_rules(p)); }, sheet_metal_rules_overlay_path},
      {"design rules", design_rules_overlay, 9, [](const fs::path& p) { return summary(load_design_rules(p)); },
       design_rules_overlay_path},
  };
  return all;
}

// Three rules for each catalog: no variable gives the file in the data folder, an empty variable
// counts as none, and any other value is used as it stands.
TEST(CatalogOverlayFiles, PathIsTheVariableOrTheFileInTheDataFolder) {
  const std::pair<const char*, const char*> expected[] = {{"KELVO_HOLE_STANDARDS_FILE", "hole-standards.json"},
                                                          {"KELVO_MATERIALS_FILE", "materials.json"},
                                                          {"KELVO_SHEET_METAL_RULES_FILE", "sheet-metal-rules.json"},
                                                          {"KELVO_DESIGN_RULES_FILE", "design-rules.json"}};
  // `expected` must have a row for every catalog, in the same order; a fifth catalog without one
  // would read past the end of the array.
  for (std::size_t i = 0; i < catalogs().size(); ++i) {
    const Catalog& catalog = catalogs()[i];
    const auto& [variable, file] = expected[i];
    EXPECT_EQ(catalog.path(EnvSnapshot{{"APPDATA", "/data"}}), fs::path("/data/Kelvo") / file) << catalog.name;
    EXPECT_EQ(catalog.path(EnvSnapshot{{"APPDATA", "/data"}, {variable, ""}}), fs::path("/data/Kelvo") / file)
        << catalog.name;
    // A relative path with a space comes back unchanged: it is not joined to the data folder, nor
    // cut at the space.
    EXPECT_EQ(catalog.path(EnvSnapshot{{"APPDATA", "/data"}, {variable, "rel/own file.json"}}),
              fs::path("rel/own file.json"))
        << catalog.name;
  }
}

TEST(CatalogOverlayFiles, WhatCannotBeReadOrParsedLeavesTheShippedRows) {
  TempDir dir;
  fs::create_directories(dir / "folder.json");
  // Opening a FIFO for reading normally waits for a writer, and there is none here. A loader that
  // opens the path without looking at what it is would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
  test::write_text(dir / "empty.json", "");
  // The text is well-formed, but 1e400 lies beyond the largest double (about 1.8e308), so the
  // parser refuses the number. That must end in the same sentence as a syntax error.
  test::write_text(dir / "huge-number.json", "{\"version\": 1e400}");
  // The brackets balance, 600 opening and 600 closing, so only the depth of nesting can be the
  // reason for refusing this file.
  test::write_text(dir / "deep.json", std::string(600, '[') + std::string(600, ']'));
  test::write_text(dir / "comment.json", "// mine\n{\"version\": 1}");
  // The content is valid JSON, so the file mode alone decides whether this case counts as
  // unreadable.
  test::write_text(dir / "locked.json", "{}");
  ::chmod((dir / "locked.json").c_str(), 0);
  const bool can_lock = ::geteuid() != 0;  // the superuser reads whatever the mode says

  for (const Catalog& catalog : catalogs()) {
    SCOPED_TRACE(catalog.name);
    const std::string fallback(catalog.scheme.fallback);
    // A missing file is the normal state of a user without an overlay, so it gives the shipped
    // rows and no warning at all.
    Loaded missing = catalog.load(dir / "missing.json");
    EXPECT_EQ(missing.rows, catalog.shipped_rows);
    EXPECT_TRUE(missing.warnings.empty());

    std::vector<std::string> unreadable = {"folder.json", "fifo.json"};
    if (can_lock) unreadable.push_back("locked.json");
    for (const std::string& name : unreadable) {
      Loaded loaded = catalog.load(dir / name);
      EXPECT_EQ(loaded.rows, catalog.shipped_rows) << name;
      // Comparing the whole vector also pins that there is exactly one warning.
      EXPECT_EQ(loaded.warnings, std::vector<std::string>{(dir / name).string() + " could not be read, so " +
                                                          fallback + ". Check its permissions, or delete it."});
    }
    for (const char* name : {"empty.json", "huge-number.json", "deep.json", "comment.json"}) {
      Loaded loaded = catalog.load(dir / name);
      EXPECT_EQ(loaded.rows, catalog.shipped_rows) << name;
      // An ASSERT, because the next line takes element 0.
      ASSERT_EQ(loaded.warnings.size(), 1u) << name;
      const std::string& warning = loaded.warnings[0];
      // Only the two ends of the sentence are compared. The text between the brackets differs with
      // the kind of error, so it is left open.
      EXPECT_TRUE(warning.starts_with((dir / name).string() + " is not valid JSON (")) << warning;
      EXPECT_TRUE(warning.ends_with("), so " + fallback + ". Fix it by hand, or delete it.")) << warning;
    }
  }
}

// The checks run in a fixed order: object, version, payload array, entries. `{"version": 2}` has
// no payload either, yet only the version is reported, and `{}` is told about its missing version
// and not about the array.
TEST(CatalogOverlayFiles, DocumentChecksBeforeAnyEntry) {
  TempDir dir;
  for (const Catalog& catalog : catalogs()) {
    SCOPED_TRACE(catalog.name);
    const std::string name(catalog.scheme.overlay_name);
    const std::string fallback(catalog.scheme.fallback);
    const std::string payload(catalog.scheme.payload_key);
    const std::string version_tail =
        ", which this build of Kelvo does not understand, so " + fallback +
        ". The file was left alone: a newer Kelvo probably wrote it.";
    const std::string no_payload = name + " carries no `" + payload + "` array, so " + fallback +
                                   ". Add one, or delete the file.";
    const std::string key(catalog.scheme.entry_key);
    // The version is compared as a number, so 1.0 passes as 1 while the string "1" is refused and
    // quoted back. Unknown keys such as `other` pass silently. In the last case an empty key and a
    // numeric key count as no key, and each bad entry is named by its index, as there is no id to
    // name it by.
    struct Case {
      std::string text;
      std::vector<std::string> warnings;  // each after "<path>: "
    } cases[] = {
        {"[]", {name + " is not an object, so " + fallback + ". Make it an object with a `" + payload +
                "` array, or delete it."}},
        {"\"text\"", {name + " is not an object, so " + fallback + ". Make it an object with a `" + payload +
                      "` array, or delete it."}},
        {"{\"version\": 2}", {name + " is version 2" + version_tail}},
        {"{\"version\": 1.5, \"" + payload + "\": []}", {name + " is version 1.5" + version_tail}},
        {"{\"version\": \"1\"}", {name + " is version \"1\"" + version_tail}},
        {"{\"version\": true}", {name + " is version not a number" + version_tail}},
        {"{\"version\": null}", {name + " is version not a number" + version_tail}},
        {"{}", {name + " is version missing" + version_tail}},
        {"{\"version\": 1.0, \"" + payload + "\": []}", {}},
        {"{\"version\": 1, \"other\": [], \"" + payload + "\": []}", {}},
        {"{\"version\": 1}", {no_payload}},
        {"{\"version\": 1, \"" + payload + "\": {}}", {no_payload}},
        {"{\"version\": 1, \"" + payload + "\": [5, {\"" + key + "\": \"\"}, {\"" + key + "\": 7}, {}]}",
         {overlay_entry_report(payload + "[0]", "it is not an object."),
          overlay_entry_report(payload + "[1]", "it has no `" + key + "`."),
          overlay_entry_report(payload + "[2]", "it has no `" + key + "`."),
          overlay_entry_report(payload + "[3]", "it has no `" + key + "`.")}},
    };
    for (const Case& c : cases) {
      const fs::path path = dir / "overlay.json";
      test::write_text(path, c.text);
      Loaded loaded = catalog.load(path);
      EXPECT_EQ(loaded.rows, catalog.shipped_rows) << c.text;
      // Holds for the accepted documents too: their payload is empty, or every entry in it is
      // refused.
      EXPECT_EQ(loaded.overridden_or_user, 0u) << c.text;
      std::vector<std::string> expected;
      // The loader puts the file's path before each warning, so four refused entries give four
      // prefixed sentences, in entry order.
      for (const std::string& warning : c.warnings) expected.push_back(path.string() + ": " + warning);
      EXPECT_EQ(loaded.warnings, expected) << c.text;
    }
  }
}

TEST(CatalogOverlayFiles, HelpersOfEveryCatalog) {
  EXPECT_EQ(entry_source_label(EntrySource::built_in), "built-in");
  EXPECT_EQ(entry_source_label(EntrySource::user), "user");
  EXPECT_EQ(entry_source_label(EntrySource::built_in_overridden), "built-in, overridden");
  // Values outside the enum fall back to "built-in" rather than to an empty label.
  EXPECT_EQ(entry_source_label(static_cast<EntrySource>(7)), "built-in");
  EXPECT_EQ(entry_source_label(static_cast<EntrySource>(-1)), "built-in");

  const json object = {{"a", ""}, {"b", "text"}, {"c", 3}};
  EXPECT_EQ(read_nonempty_text(object, "a"), std::nullopt);
  EXPECT_EQ(read_nonempty_text(object, "b"), "text");
  EXPECT_EQ(read_nonempty_text(object, "c"), std::nullopt);
  // An array that contains the text "b" is still not an object with a member "b", so nothing is
  // found and nothing is thrown.
  EXPECT_EQ(read_nonempty_text(json::array({"b"}), "b"), std::nullopt);
  EXPECT_EQ(find_member(json(5), "a"), nullptr);

  // An empty reason means the value is accepted. Infinity would pass a plain "greater than zero"
  // test and NaN would fail it with the wrong reason, so both need a check of their own. Negative
  // zero compares equal to zero and is refused like it.
  const std::pair<json, std::string> numbers[] = {
      {json(2), ""},
      {json(2u), ""},
      {json(0.001), ""},
      {json(0), "it is not greater than zero."},
      {json(-0.0), "it is not greater than zero."},
      {json(-1), "it is not greater than zero."},
      {json("2"), "it is not a number."},
      {json(nullptr), "it is not a number."},
      {json(std::numeric_limits<double>::infinity()), "it is not a finite number."},
      {json(std::nan("")), "it is not a finite number."},
  };
  for (const auto& [value, reason] : numbers) EXPECT_EQ(check_positive_number(value), reason) << value.dump();
  // A null pointer stands for a field that is absent, as find_member returns it, and is no error.
  // The JSON null in the table above is a value that is present and is refused.
  EXPECT_EQ(check_positive_number(nullptr), "");

  EXPECT_EQ(overlay_entry_report("iso_metric.M3.clearance.close", "it is not a number."),
            "Ignoring iso_metric.M3.clearance.close: it is not a number. Every other entry in the overlay still "
            "applies.");
}

TEST(CatalogOverlayFiles, AllFourLoadAtStartUpInOrder) {
  TempDir dir;
  const char* variables[] = {"KELVO_HOLE_STANDARDS_FILE", "KELVO_MATERIALS_FILE", "KELVO_SHEET_METAL_RULES_FILE",
                             "KELVO_DESIGN_RULES_FILE"};
  EnvSnapshot env{{"APPDATA", (dir / "appdata").string()}};
  for (const char* variable : variables) {
    const fs::path path = dir / (std::string(variable) + ".json");
    // Valid JSON but not an object, so each file gives exactly one warning and the four can be
    // told apart by their paths.
    test::write_text(path, "[]");
    env.set(variable, path.string());
  }
  Catalogs catalogs;
  // Emptied first, so that the 12 rows expected below can only have come from load_catalogs.
  catalogs.materials.clear();
  std::vector<std::string> warnings = load_catalogs(env, catalogs);
  ASSERT_EQ(warnings.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // The warnings come in the order of `variables`, each starting with the path that its variable
    // named.
    EXPECT_TRUE(warnings[i].starts_with((dir / (std::string(variables[i]) + ".json")).string() + ": The "))
        << warnings[i];
  }
  EXPECT_EQ(catalogs.materials.size(), 12u);

  // Without files the catalogs are the shipped ones and nothing is said.
  Catalogs quiet;
  // The appdata folder was never created, so no catalog finds an overlay there.
  EXPECT_TRUE(load_catalogs(EnvSnapshot{{"APPDATA", (dir / "appdata").string()}}, quiet).empty());
  EXPECT_EQ(quiet.hole_standards.size(), 5u);
  EXPECT_EQ(quiet.design_rules.size(), 9u);
}

}  // namespace
}  // namespace kelvo::catalog
