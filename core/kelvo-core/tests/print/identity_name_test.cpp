// A printer or material name is taken exactly as given: only an empty name and white space at
// either end are refused, so nothing can be lost to trimming.
#include <gtest/gtest.h>

#include "print/identity_name.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::print {
namespace {

TEST(IdentityName, RefusedOnlyWhenEmptyOrWithSpaceAtAnEnd) {
  struct Case {
    std::string name;
    const char* key;  // empty when accepted
  } cases[] = {
      {"Shop printer", ""},
      {"a", ""},
      {"\xC2\xA0No-break", ""},  // not one of the six white-space bytes
      {"Z\xC3\xAB", ""},
      {"", "identity_name.empty"},
      {" Shop", "identity_name.edge_space"},
      {"Shop ", "identity_name.edge_space"},
      {"\tShop", "identity_name.edge_space"},
      {"Shop\n", "identity_name.edge_space"},
      {"Shop\v", "identity_name.edge_space"},
      {"\fShop", "identity_name.edge_space"},
      {"Shop\r", "identity_name.edge_space"},
      {" ", "identity_name.edge_space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reason reason = check_identity_name(c.name, "printer");
    EXPECT_EQ(reason.key, c.key);
    EXPECT_EQ(reason.empty(), std::string_view(c.key).empty());
    if (!reason.empty()) {
      EXPECT_EQ(message_arguments_json(reason.args), json({{"field", "printer"}}));
    }
  }
  EXPECT_EQ(check_identity_name("", "material").text, "`material` may not be empty.");
  EXPECT_EQ(check_identity_name("PLA ", "material").to_message(),
            json::parse(R"({"message": "`material` may not begin or end with a space. Kelvo does not trim it, because a trimmed name would be a different calibration from the one you name later.",
                            "messageId": "identity_name.edge_space", "messageArgs": {"field": "material"}})"));
}

}  // namespace
}  // namespace kelvo::print
