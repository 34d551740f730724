// A replay reads ahead the files its records will read, found by what each command says a recorded
// call of it reads: an exact import's content healed as its handler heals it, and a document's
// content or linked file, looked into for the imports it carries.
#include <gtest/gtest.h>

#include <fstream>

#include "base/base64.hpp"
#include "bus/schema/registry.hpp"
#include "commands/command_families.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

journal::Record record_of(std::string command, json args) {
  return {.command = std::move(command), .args = std::move(args)};
}

// A document whose recipe imports `bytes` as IGES, healed with a 0.2 mm tolerance.
std::string document_importing(const std::string& bytes) {
  return serialise_document_file(
      {record_of("doc.new", json::object()),
       record_of("import.iges", {{"content", base64url_encode(bytes)}, {"heal", true}, {"healTolerance", 0.2}})},
      "2026-01-01T00:00:00Z", "test", "", nullptr);
}

TEST(ImportReadsAhead, EachRecordedCallNamesWhatItReadsAndHowItHealsIt) {
  Registry registry;
  register_command_families(registry);
  kelvo::test::TempDir folder;
  std::ofstream(folder / "linked.kelvo") << document_importing("linked bytes");
  const std::string inner = base64url_encode(document_importing("inner bytes"));
  const std::string step = base64url_encode("step bytes");

  struct Case {
    const char* what;
    journal::Record record;
    const char* format;  // none: nothing is read ahead
    std::string bytes;
    kernel::HealOptions options;
  };
  const Case cases[] = {
      {"a healed STEP import", record_of("import.step", {{"content", step}, {"heal", true}, {"healTolerance", 0.5}}),
       "STEP", "step bytes", {0.5, true}},
      {"a tolerance means nothing unhealed",
       record_of("import.step", {{"content", step}, {"healTolerance", 0.5}}), "STEP", "step bytes", {0.01, false}},
      {"an import the handler refuses reads nothing", record_of("import.step", {{"content", "not base64 %"}}),
       nullptr, "", {}},
      {"a mesh import is read as it runs", record_of("import.stl", {{"content", step}}), nullptr, "", {}},
      {"a document sent as content", record_of("assembly.replace_component", {{"occurrence", "oc:1"}, {"content", inner}}),
       "IGES", "inner bytes", {0.2, true}},
      {"a linked document, by its path beside the file", record_of("body.derive", {{"path", "linked.kelvo"}, {"link", true}}),
       "IGES", "linked bytes", {0.2, true}},
      {"an unlinked path call recorded its content instead",
       record_of("assembly.insert_component", {{"path", "linked.kelvo"}}), nullptr, "", {}},
      {"an inserted link", record_of("assembly.insert_component", {{"path", "linked.kelvo"}, {"link", true}}), "IGES",
       "linked bytes", {0.2, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reads = ExactReadsAhead::find({c.record}, folder / "opened.kelvo", registry);
    if (!c.format) {
      EXPECT_TRUE(reads->empty());
      continue;
    }
    ASSERT_FALSE(reads->empty());
    const ExactReadAhead& read = reads->first();
    EXPECT_EQ(read.format, c.format);
    EXPECT_EQ(read.bytes, c.bytes);
    EXPECT_EQ(read.options.heal, c.options.heal);
    if (c.options.heal) EXPECT_EQ(read.options.tolerance, c.options.tolerance);
  }
}

}  // namespace
}  // namespace kelvo::bus
