// feature.dowel's own kind checks, which the registry's guard hides over the bus: it refuses every
// freeform and field body before the handler runs, so the handler is called here directly.
#include <gtest/gtest.h>

#include <string>

#include "bus/command/command_def.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus {

CommandDef feature_dowel();

namespace test {
namespace {

struct DowelKinds : TimelineFixture {
  DowelKinds() { build({}); }

  std::string add(doc::BodyDraft draft) { return document().create_body(std::move(draft)).id; }
  std::string mesh_body() {
    doc::BodyDraft draft;
    draft.shape_text = "scan";
    draft.mesh = mesh::Triangles{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
    return add(std::move(draft));
  }
  std::string cage_body() {
    doc::BodyDraft draft;
    draft.shape_text = "cage";
    draft.cage = doc::Cage{};
    return add(std::move(draft));
  }
  // Past the guard, with the schema's defaults as the bus would fill them.
  Outcome dowel(const std::string& first, const std::string& second) {
    Context context = context_of(this->first);
    context.args = {{"bodyIds", {first, second}}};
    context.command = registry.find("feature.dowel");
    return feature_dowel().handler(context);
  }
};

TEST_F(DowelKinds, AMeshBesideAnyOtherKindIsMixedAndAnotherInexactPieceIsNotExact) {
  const std::string scan = mesh_body();
  const std::string cage = cage_body();
  const std::uint64_t revision = document().revision();
  for (const auto& [first, second] : {std::pair{cage, scan}, std::pair{scan, cage}}) {
    const Outcome mixed = dowel(first, second);
    ASSERT_FALSE(mixed.ok);
    EXPECT_EQ(mixed.error.messageMark->id, "dowel_join.mixed_kinds");
    EXPECT_EQ(mixed.error.messageArgs, (json{{"mesh", scan}, {"exact", cage}}));
    EXPECT_EQ(mixed.error.entities, (std::vector<std::string>{scan, cage}));
    EXPECT_TRUE(mixed.error.details.is_null());
  }
  const Outcome inexact = dowel(cage, cage_body());
  ASSERT_FALSE(inexact.ok);
  EXPECT_EQ(inexact.error.messageMark->id, "not_exact.dowel");
  EXPECT_EQ(inexact.error.hintMark->id, "not_exact_hint.subdiv");
  EXPECT_EQ(inexact.error.message, cage + " is a subdiv body - it holds no exact faces or edges. Dowel sockets are "
                                          "drilled into material.");
  EXPECT_EQ(inexact.error.entities, std::vector<std::string>{cage});
  EXPECT_EQ(document().revision(), revision + 1);  // the second cage only
}

}  // namespace
}  // namespace test
}  // namespace kelvo::bus
