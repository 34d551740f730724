// A reply member written once through a writer: as text it is byte for byte the dump of the values
// the same calls build, and a number that is not finite sends it back to values, where the check of
// every answer finds it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "bus/command/reply_text.hpp"

namespace kelvo::bus {
namespace {

// JSON has no way to write an infinity, so this value forces the fallback from text to values.
constexpr double kUnwritable = std::numeric_limits<double>::infinity();

// Calls made on a writer of either kind.
using ReplyWriting = std::function<void(JsonTextWriter&, JsonTreeWriter&)>;

// Runs one generic call on both writers, so the text and the tree come from the same sequence of
// writes. The call must compile for either writer type, hence the auto& parameters below.
template <class Call>
ReplyWriting both(Call call) {
  return [call](JsonTextWriter& text, JsonTreeWriter& tree) {
    call(text);
    call(tree);
  };
}

TEST(ReplyText, TheTextIsTheDumpOfTheValuesTheSameCallsBuild) {
  struct Case {
    const char* name;
    ReplyWriting write;
  } cases[] = {
      {"numbers", both([](auto& out) {
         out.begin_array();
         // Edge values for formatting: the sign of -0.0, the smallest subnormal 5e-324, and sizes
         // where the notation may switch to an exponent.
         for (const double x : {0.0, -0.0, 1.0, 0.1, -2.5, 1e300, 5e-324, 123456789.125, 1e21, 1e-7}) out.value(x);
         out.value(0);
         out.value(-7);
         // The extremes of the 64-bit integers do not fit a double without risk of rounding, so
         // they must be written as integers.
         out.value(std::numeric_limits<std::int64_t>::min());
         out.value(std::numeric_limits<std::uint64_t>::max());
         out.value(std::size_t{42});
         out.end_array();
       })},
      {"texts", both([](auto& out) {
         out.begin_array();
         // Covers escapes, a control character, two-byte UTF-8 and a lone \xff, which is not valid
         // UTF-8; the writer and dump_json must treat each in the same way.
         for (const char* text : {"", "plain", "quote \" and \\ slash", "tab\tnew\nline\x01", "\xc3\xa9t\xc3\xa9",
                                  "bad \xff byte", "long enough to be copied in words of eight"}) {
           out.value(text);
         }
         out.value(std::string("a string"));
         out.value(std::string_view("a view"));
         out.end_array();
       })},
      {"nesting", both([](auto& out) {
         out.begin_object();
         // Keys are written in ascending order, so the text also matches a dump that sorts them.
         // The empty containers check that commas come out right after them.
         out.key("a");
         out.begin_array();
         out.begin_object();
         out.end_object();
         out.begin_array();
         out.end_array();
         out.value(true);
         out.value(false);
         out.value(nullptr);
         out.end_array();
         out.key("b\"name");
         out.begin_object();
         out.key("x");
         out.value(1.5);
         out.key("y");
         out.value(-3);
         out.end_object();
         out.key("c");
         out.value(0.25);
         out.end_object();
       })},
      {"values already built", both([](auto& out) {
         out.begin_array();
         out.value(json{{"z", 1}, {"a", {1.5, "two", nullptr, json::object()}}, {"m", {{"deep", {{"er", 0.1}}}}}});
         out.value(json::array());
         out.value(json(7u));
         out.end_array();
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    JsonTextWriter to_text(text);
    JsonTreeWriter to_tree;
    c.write(to_text, to_tree);
    EXPECT_EQ(text, dump_json(to_tree.take()));
    EXPECT_FALSE(to_text.wrote_non_finite());
  }
}

TEST(ReplyText, AMemberIsTextOnlyForAFrameAndOnlyWhenEveryNumberIsFinite) {
  struct Case {
    const char* name;
    bool as_text;
    double number;
    bool written;
  } cases[] = {
      {"for a frame", true, 0.5, true},
      {"for an in-process caller", false, 0.5, false},
      {"holding an infinity", true, kUnwritable, false},
      {"holding one deep in a value already built", true, 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context context;
    context.replyAsText = c.as_text;
    // "rows" already holds a value, which the written member must replace; "tail" must stay as it
    // is.
    Outcome reply = Outcome::success({{"rows", "as built before"}, {"tail", 1}});
    // The row's name switches this on, so renaming that row changes what it tests. Its own number
    // is finite, and the infinity is inside a ready-made value.
    const bool nested_infinity = std::string(c.name).find("deep") != std::string::npos;
    const auto write = [&](auto& out) {
      out.begin_array();
      out.begin_object();
      out.key("x");
      out.value(c.number);
      out.end_object();
      if (nested_infinity) out.value(json{{"inner", {1.0, kUnwritable}}});
      out.end_array();
    };
    put_written_member(reply, context, "rows", write);
    // The expected value comes from running the same writes on a separate tree.
    JsonTreeWriter values;
    write(values);
    const json expected = values.take();
    // The member is in exactly one place, as text in writtenResult or as values in result, and the
    // old value is gone either way.
    EXPECT_EQ(reply.writtenResult.contains("rows"), c.written);
    EXPECT_EQ(reply.result.contains("rows"), !c.written);
    if (!c.written) {
      EXPECT_EQ(dump_json(reply.result["rows"]), dump_json(expected));
    }
    std::string text;
    // write_result joins both places, so the final text is the same whichever one holds the
    // member.
    write_result(text, reply);
    json whole = {{"rows", expected}, {"tail", 1}};
    EXPECT_EQ(text, dump_json(whole));
  }
}

}  // namespace
}  // namespace kelvo::bus
