// Random and mutated overlay files from a fixed seed, through every catalog's reader: each one is
// used or refused with sentences, never a crash or an exception, and never costs a shipped row.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <random>

#include "catalog/catalogs.hpp"
#include "catalog/design_rules_catalog.hpp"
#include "catalog/hole_standard_catalog.hpp"
#include "catalog/materials_catalog.hpp"
#include "catalog/sheet_metal_rules_catalog.hpp"

#include "test_support.hpp"

namespace kelvo::catalog {
namespace {

namespace fs = std::filesystem;

// Builds JSON from a fixed word list and from mutated seed documents, and feeds it to four
// catalogs by two routes. The parsed document goes to the catalog's apply function; its text is
// then damaged, written to a temporary file and given to the load function. Both routes come back
// as a row count and a list of warnings, so one loop can judge all four catalogs. One random
// engine serves the whole run, so adding a word, a draw or a round changes the inputs that follow
// it. The words must stay valid UTF-8, because the documents are dumped to text before they are
// damaged.
const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "id", "name", "label", "version", "kind", "sizes", "threads", "hardware", "socketHeadCapScrew", "hexNut",
      "washer", "clearance", "close", "normal", "loose", "counterbore", "countersink", "diameter", "depth", "angle",
      "pitch", "tapDrill", "standardRef", "nominalDiameter", "lengths", "headDiameter", "headHeight",
      "socketAcrossFlats", "socketDepth", "acrossFlats", "thickness", "innerDiameter", "outerDiameter", "thread",
      "installDiameter", "insertLength", "minHoleDepth", "boss", "pilotDiameter", "minEngagement", "bore", "width",
      "density", "appearance", "r", "g", "b", "ref", "material", "bendRadius", "kFactor", "relief", "type", "profile",
      "category", "severity", "minThickness", "maxOverhang", "maxDof", "maxFitError", "iso_metric", "ansi_inch",
      "heat_set_metric", "self_tapping_metric", "bearing_deep_groove", "M3", "M2", "#10", "M3x0.5", "608",
      "Mild steel", "mild-steel-2mm", "fdm-0.4mm-wall", "general-sketch-fully-constrained", "tear", "round",
      "rectangular", "sketch", "fit", "overhang", "fastener", "insert", "pilot", "bearing", "critical", "info",
      "warning", "", "\xc3\xa9t\xc3\xa9"};
  return words;
}

class Fuzzer {
public:
  // The engine's sequence is fixed by the C++ standard but the distribution's is not, so the same
  // seed can give other documents under another standard library.
  explicit Fuzzer(std::uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1. n must be at least 1, because n - 1 wraps round to the largest value at 0;
  // callers check for emptiness before they draw an index.
  std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
  const std::string& word() { return vocabulary()[below(vocabulary().size())]; }

  json number() {
    // Mixes the number kinds a reader may meet: integers, fractions, a negative zero, values
    // beyond 32 bits, the largest unsigned 64-bit integer, which no signed type of that width
    // holds, and a double close to the top of its range.
    static const json numbers[] = {0,    -0.0, 1,     -1,   2,   0.42, 1.5,  89.9,  90,  179.9, 180,
                                   1e308, 3000000000LL, -3000000000LL, 18446744073709551615ULL, 0.0001, 6.5};
    return numbers[below(std::size(numbers))];
  }

  json value(int depth) {
    // Depth ends the recursion: at 0 the draw is from the four plain kinds alone. Above that, two
    // draws in seven give an object and one gives an array, both built with a smaller depth.
    switch (below(depth > 0 ? 7 : 4)) {
      case 0: return nullptr;
      case 1: return below(2) == 0;
      case 2: return number();
      case 3: return word();
      case 4:
      case 5: return object(depth - 1);
      default: {
        json array = json::array();
        for (std::size_t n = below(5); n > 0; --n) array.push_back(value(depth - 1));
        return array;
      }
    }
  }

  // Objects lean towards the shape of real entries: an id or a name most of the time, and members
  // whose values are further such objects or lists of them.
  json object(int depth) {
    // Starts as an explicit empty object, since a default json value is null and would be written
    // as such when no member is added.
    json entry = json::object();
    if (below(4) != 0) entry[below(2) == 0 ? "id" : "name"] = word();
    // Adds up to five members. A word drawn twice overwrites the earlier value, so even the id or
    // name set above can end up as a number, a list or null.
    for (std::size_t n = below(6); n > 0; --n) entry[word()] = value(depth);
    return entry;
  }

  json document(const std::string& payload) {
    json entries = json::array();
    // Up to five entries, of which about one in eight is an arbitrary value in place of an object,
    // to reach the reader's handling of entries of the wrong type.
    for (std::size_t n = below(6); n > 0; --n) entries.push_back(below(8) == 0 ? value(2) : object(4));
    // About one document in ten gets a random plain value as its version, and the line below drops
    // the payload from about one in ten.
    json root = {{"version", below(10) == 0 ? value(0) : json(1)}, {payload, std::move(entries)}};
    if (below(10) == 0) root.erase(payload);
    return root;
  }

  // A few members anywhere in a well-formed document replaced, dropped or added.
  json mutated(json document) {
    // Makes one to three edits on its own copy, so the caller's document stays as it was.
    for (std::size_t n = 1 + below(3); n > 0; --n) {
      // The list is gathered again for each edit, because an edit can free or move nodes and leave
      // the old pointers dangling.
      std::vector<json*> nodes;
      collect(document, nodes);
      // The root is in the list as well, so the list is never empty and an edit may replace the
      // whole document, for example by null or a number.
      json& node = *nodes[below(nodes.size())];
      // A non-empty object loses a member half the time and an array gains an element half the
      // time. The other half, and every plain value, falls through to being replaced.
      if (node.is_object() && !node.empty() && below(2) == 0) {
        auto member = node.begin();
        std::advance(member, static_cast<std::ptrdiff_t>(below(node.size())));
        node.erase(member.key());
      } else if (node.is_array() && below(2) == 0) {
        node.push_back(value(2));
      } else {
        node = value(2);
      }
    }
    return document;
  }

  // Overload for text: a std::string matches it exactly and so does not turn into a json string.
  // It makes up to four edits and stops early once the text is empty, as there is no position left
  // to draw.
  std::string mutated(std::string text) {
    // Mostly JSON punctuation, which breaks the structure, plus a byte that is not valid UTF-8 and
    // a zero byte inside the text.
    static const char inserts[] = {'{', '}', '[', ']', '"', ',', ':', '0', '-', 'e', '\\', '\xff', '\0'};
    for (std::size_t n = 1 + below(4); n > 0 && !text.empty(); --n) {
      const std::size_t at = below(text.size());
      switch (below(3)) {
        // Removes one to three bytes; near the end, erase stops at the end of the text.
        case 0: text.erase(at, 1 + below(3)); break;
        case 1: text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), inserts[below(std::size(inserts))]); break;
        default: text[at] = static_cast<char>(below(256)); break;
      }
    }
    return text;
  }

private:
  // Lists the node before its children, going down through arrays and objects. The pointers hold
  // only until the document is next changed.
  static void collect(json& node, std::vector<json*>& nodes) {
    nodes.push_back(&node);
    if (node.is_structured()) {
      for (json& child : node) collect(child, nodes);
    }
  }

  std::mt19937 random_;
};

// Well-formed overlays that reach every merge and reader, for the mutations to start from.
const char* const seed_hole_standards = R"({"version": 1, "standards": [
    {"id": "iso_metric", "label": "ISO", "version": 2, "kind": "fastener", "sizes": [
      {"id": "M3", "label": "M3", "nominalDiameter": 3, "clearance": {"close": 3.3, "standardRef": "mine"},
       "counterbore": {"diameter": 6.6, "depth": 3}, "countersink": {"diameter": 6.8, "angle": 90},
       "threads": [{"id": "M3x0.5", "pitch": 0.5, "tapDrill": 2.5}, {"id": "M3x0.35", "label": "f", "pitch": 0.35,
                    "tapDrill": 2.65}],
       "hardware": {"socketHeadCapScrew": {"headDiameter": 5.5, "headHeight": 3, "socketAcrossFlats": 2.5,
                                           "socketDepth": 1.3, "lengths": [8, 6]},
                    "hexNut": {"acrossFlats": 5.5, "thickness": 2.4}, "washer": {"innerDiameter": 3.2,
                    "outerDiameter": 7, "thickness": 0.5}}},
      {"id": "M7", "label": "M7", "nominalDiameter": 7, "clearance": {"close": 7.4, "normal": 7.6, "loose": 8},
       "counterbore": {"diameter": 12, "depth": 7}, "threads": [{"id": "M7x1", "label": "M7 x 1", "pitch": 1,
       "tapDrill": 6}], "hardware": {"hexNut": {"acrossFlats": 11, "thickness": 5.5}}}]},
    {"id": "heat_set_metric", "sizes": [{"id": "M3", "boss": 6}, {"id": "M8", "label": "M8", "thread": "M8",
      "nominalDiameter": 8, "installDiameter": 10, "insertLength": 12, "minHoleDepth": 13, "outerDiameter": 11}]},
    {"id": "self_tapping_metric", "sizes": [{"id": "3", "pilotDiameter": 2.5}, {"id": "5", "label": "5 mm",
      "thread": "5 mm", "nominalDiameter": 5, "pilotDiameter": 4, "minEngagement": 10}]},
    {"id": "bearing_deep_groove", "sizes": [{"id": "608", "width": 7}, {"id": "688", "label": "688", "bore": 8,
      "outerDiameter": 16, "width": 5}]},
    {"id": "studs", "label": "Studs", "version": 1, "kind": "pilot", "sizes": [{"id": "a", "label": "a",
      "thread": "a", "nominalDiameter": 2, "pilotDiameter": 1.6}]}]})";
// Oak has no ref, and the test expects no warnings from a seed, so this also holds the reader to
// accepting an entry without one.
const char* const seed_materials = R"({"version": 1, "materials": [
    {"name": "Mild steel", "density": 7.87, "appearance": {"r": 0.1, "g": 0.2, "b": 0.3}, "ref": "mine"},
    {"name": "Oak", "density": 0.75, "appearance": {"r": 0.6, "g": 0.5, "b": 0.3}}]})";
// The first rule gives neither thickness nor bend radius and the second has no label, yet both
// have to read without a warning.
const char* const seed_sheet_metal_rules = R"({"version": 1, "rules": [
    {"id": "mild-steel-2mm", "label": "x", "material": "Steel", "kFactor": 0.44, "relief": {"type": "round",
     "width": 2, "depth": 4}},
    {"id": "cu-1mm", "material": "Copper", "thickness": 1, "bendRadius": 1, "kFactor": 0.4,
     "relief": {"type": "tear"}}]})";
// The two rules carry different limits, a minimum thickness and a maximum dof, so both kinds of
// member are there to be mutated.
const char* const seed_design_rules = R"({"version": 1, "rules": [
    {"id": "fdm-0.4mm-wall", "profile": "fdm-0.4mm", "category": "thickness", "severity": "critical",
     "minThickness": 0.45},
    {"id": "sls-dof", "profile": "sls", "category": "sketch", "severity": "info", "maxDof": 2}]})";

// Hides the catalogs' own result types behind two functions of the same shape. The payload is the
// key of the list in the document, and shipped_rows is the least number of rows that may come
// back.
struct FuzzedCatalog {
  const char* seed;
  const char* payload;
  std::size_t shipped_rows;
  std::function<std::pair<std::size_t, std::vector<std::string>>(const json&)> apply;
  std::function<std::pair<std::size_t, std::vector<std::string>>(const fs::path&)> load;
};

// Works for any result with entries and warnings, so a further catalog needs just a new line in
// the table below.
template <typename Load>
std::pair<std::size_t, std::vector<std::string>> rows_and_warnings(const Load& load) {
  return {load.entries.size(), load.warnings};
}

TEST(OverlayFuzz, RandomAndMutatedFilesAreReadOrRefusedNeverCrash) {
  const FuzzedCatalog catalogs[] = {
      {seed_hole_standards, "standards", 5, [](const json& d) { return rows_and_warnings(apply_hole_standards_overlay(d)); },
       [](const fs::path& p) { return rows_and_warnings(load_hole_standards(p)); }},
      {seed_materials, "materials", 12, [](const json& d) { return rows_and_warnings(apply_materials_overlay(d)); },
       [](const fs::path& p) { return rows_and_warnings(load_materials(p)); }},
      {seed_sheet_metal_rules, "rules", 8, [](const json& d) { return rows_and_warnings(apply_sheet_metal_rules_overlay(d)); },
       [](const fs::path& p) { return rows_and_warnings(load_sheet_metal_rules(p)); }},
      {seed_design_rules, "rules", 9, [](const json& d) { return rows_and_warnings(apply_design_rules_overlay(d)); },
       [](const fs::path& p) { return rows_and_warnings(load_design_rules(p)); }},
  };
  test::TempDir dir;
  const fs::path file = dir / "overlay.json";
  // Made once, outside the loop, so reordering the catalogs or changing the number of rounds gives
  // the later catalogs other documents.
  Fuzzer fuzzer(20260829);
  for (const FuzzedCatalog& catalog : catalogs) {
    // The row count labels the catalog in a failure message; the payload name would not do, since
    // two catalogs use "rules".
    SCOPED_TRACE(catalog.shipped_rows);
    // The seed itself reads cleanly, so its mutations start from every merge and reader.
    EXPECT_EQ(catalog.apply(json::parse(catalog.seed)).second, std::vector<std::string>{});
    // Even rounds build a document from nothing and odd ones mutate the seed, so each catalog gets
    // 200 of both.
    for (int round = 0; round < 400; ++round) {
      const json document =
          round % 2 == 0 ? fuzzer.document(catalog.payload) : fuzzer.mutated(json::parse(catalog.seed));
      std::pair<std::size_t, std::vector<std::string>> applied;
      ASSERT_NO_THROW(applied = catalog.apply(document)) << document.dump();
      // A lower bound and not an equality, because a valid new entry may add a row.
      EXPECT_GE(applied.first, catalog.shipped_rows);
      for (const std::string& warning : applied.second) ASSERT_FALSE(warning.empty());

      // Damage to the text comes after the dump, as dump() throws on invalid UTF-8. The file can
      // therefore fail to parse at all, which the in-memory route above cannot show.
      const std::string text = fuzzer.mutated(document.dump());
      test::write_text(file, text);
      std::pair<std::size_t, std::vector<std::string>> loaded;
      ASSERT_NO_THROW(loaded = catalog.load(file)) << text;
      EXPECT_GE(loaded.first, catalog.shipped_rows);
      // Loading knows the file's path, so its warnings must begin with it; those from apply are
      // only required not to be empty.
      for (const std::string& warning : loaded.second) ASSERT_TRUE(warning.starts_with(file.string())) << warning;
    }
  }
}

}  // namespace
}  // namespace kelvo::catalog
