// Replies whose long members are written straight as text for a frame: the frame's result is byte
// for byte the dump of the values an in-process caller gets from the same call, on real geometry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

// Runs a command through prepare_arguments and run_handler twice, with replyAsText as the only
// difference, and compares the two answers. The first run must leave writtenResult empty and the
// second must hold the members a test names there, so a test cannot pass by taking the same path
// twice. Both runs share one document, so the compared calls are queries or previews: a change
// made by the first would show in the second.
struct WrittenReplies : test::GeometryFamily {
  // The command run on the same document twice, for an in-process caller and for a frame.
  void expect_same_text(const std::string& command, const json& args, const std::vector<std::string>& written) {
    SCOPED_TRACE(command + " " + args.dump());
    const Outcome values = run_as(command, args, false);
    const Outcome text = run_as(command, args, true);
    ASSERT_TRUE(values.ok) << values.error.message;
    ASSERT_TRUE(text.ok) << text.error.message;
    EXPECT_TRUE(values.writtenResult.empty());
    // The names are a lower bound: further members may be written as text without failing here.
    for (const std::string& name : written) EXPECT_TRUE(text.writtenResult.contains(name)) << name;
    std::string frame;
    write_result(frame, text);
    // Compared as text, not as parsed values, so member order, number formatting and escaping
    // count too.
    EXPECT_EQ(frame, dump_json(values.result));
  }

  Outcome run_as(const std::string& command, const json& args, bool as_text) {
    const CommandDef& definition = *registry.find(command);
    PreparedArguments prepared = prepare_arguments(definition, args, session.slot_for(client.client_id()), nullptr);
    // A refusal by the schema becomes a failed outcome, so the caller's assertion prints its
    // message.
    if (!prepared.ok) return Outcome::failure(prepared.error);
    Context prepared_context = context(std::move(prepared.args));
    prepared_context.replyAsText = as_text;
    return run_handler(definition, prepared_context).outcome;
  }
};

json point(double x, double y) { return {{"x", x}, {"y", y}}; }

TEST_F(WrittenReplies, ASphereTessellatedIsTheSameText) {
  const std::string body = made("body.sphere", {{"radius", 7.5}})["bodyId"];
  expect_same_text("query.tessellate", {{"bodyId", body}, {"segments", 48}}, {"positions", "normals", "indices"});
}

TEST_F(WrittenReplies, ASketchBrokenIsTheSameText) {
  // Crossed lines, two arcs among them, and a line that crosses nothing.
  made("sketch.new", {{"plane", "XY"}});
  json curves = json::array();
  // Each line rises 0.3 over a length of 20 and starts 0.7 above the last, so the twelve never
  // meet one another, while the steep line drawn next crosses them all.
  for (int i = 0; i < 12; ++i) {
    curves.push_back({{"type", "line"}, {"start", point(0, i * 0.7)}, {"end", point(20, i * 0.7 + 0.3)}});
  }
  curves.push_back({{"type", "line"}, {"start", point(3.3, -1)}, {"end", point(3.1, 12)}});
  curves.push_back({{"type", "arc"}, {"center", point(10, 4)}, {"radius", 3.7}, {"startAngle", 10}, {"endAngle", 300}});
  curves.push_back({{"type", "line"}, {"start", point(40, 40)}, {"end", point(50, 41)}});
  const json drawn = made("sketch.draw", {{"sketchId", "sk:1"}, {"curves", curves}});
  ASSERT_TRUE(drawn.contains("curveIds")) << drawn.dump();
  // Indices follow the order of drawing: 0 to 11 are the shallow lines, 12 the steep one, 13 the
  // arc. A curve inserted earlier shifts both.
  const std::string vertical = drawn["curveIds"][12];
  const std::string arc = drawn["curveIds"][13];
  struct Case {
    json args;
    std::vector<std::string> written;
  } cases[] = {
      {{{"curve", vertical}, {"where", "all"}, {"preview", true}}, {"curves", "points", "metIds", "ignoredCurveIds"}},
      {{{"curve", arc}, {"where", "all"}, {"preview", true}, {"tolerance", 0.01}}, {"curves", "points", "metIds"}},
      {{{"curve", vertical}, {"where", "crossing"}, {"at", point(3.2, 5)}, {"preview", true}}, {"curves"}},
  };
  for (Case& c : cases) {
    c.args["sketchId"] = "sk:1";
    expect_same_text("sketch.break", c.args, c.written);
  }
}

TEST_F(WrittenReplies, AToleranceStackIsTheSameText) {
  json chain = json::array();
  // The moduli mix the optional members. Entry 6, for example, has nominal 13.2, sign -1, a name
  // and the h7 fit; entry 7 has neither name nor tolerance.
  for (int i = 0; i < 24; ++i) {
    json entry = {{"nominal", 3.0 + i * 1.7}, {"sign", i % 3 == 0 ? -1 : 1}};
    // The quotes inside the name make the written text escape them just as the dump does.
    if (i % 2 == 0) entry["name"] = "part \"" + std::to_string(i) + "\"";
    switch (i % 4) {
      case 0: entry["tolerance"] = {{"type", "symmetric"}, {"value", 0.05}}; break;
      case 1: entry["tolerance"] = {{"type", "limits"}, {"upper", 0.1}, {"lower", -0.02}}; break;
      case 2: entry["tolerance"] = {{"type", "fit"}, {"designation", "h7"}}; break;
      default: break;
    }
    chain.push_back(std::move(entry));
  }
  expect_same_text("query.tolerance_stack", {{"chain", chain}, {"requirement", {{"min", 0.1}, {"max", 9}}}},
                   {"contributors"});
}

}  // namespace
}  // namespace kelvo::bus
