// A flat-pattern view's blank, developed by the read query.flat_pattern answers from: a body it
// cannot develop dangles in that refusal's own sentence, its id and arguments kept, not its text
// alone.
#include <gtest/gtest.h>

#include "kernel/primitives.hpp"
#include "part_document.hpp"
#include "view_services.hpp"

namespace kelvo::bus {
namespace {

TEST(FlatViewBlank, AnUndevelopableBodyDanglesInTheReadsOwnSentence) {
  test::PartDocument part;
  kernel::KernelError error;
  ASSERT_EQ(part.add("", kernel::make_box({0, 0, 0}, 100, 50, 2, error)), "bd:1");
  Outcome face_refusal;
  const drawing::ViewGeometryServices services = view_geometry_services(part.document(), face_refusal);

  struct Case {
    doc::BodyNumber body;
    const char* key;
    const char* id;  // as the sentence names the body
  };
  const Case cases[] = {
      {doc::BodyNumber{1}, "flat_pattern.body_carries_sheet_metal", "bd:1"},  // no sheet-metal rule
      {doc::BodyNumber{7}, "entity.unknown_body", "bd:7"},                     // gone
      {doc::BodyNumber{}, "entity.unknown_body", ""},                          // a view naming none
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const drawing::DevelopedBlank blank = services.develop_blank(c.body);
    EXPECT_FALSE(blank.developed);
    EXPECT_EQ(blank.reason.key, c.key);
    const MessageArgument* id = blank.reason.arguments.find("id");
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(std::get<std::string>(id->value), c.id);
    EXPECT_NE(blank.reason.message.find(c.id), std::string::npos) << blank.reason.message;
  }
}

}  // namespace
}  // namespace kelvo::bus
