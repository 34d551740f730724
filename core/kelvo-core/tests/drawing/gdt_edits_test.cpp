// The GD&T edits fed what only a replay sends past the schema, on a drawing of a real block: each
// refusal is the first in the fixed order and leaves the document's revision where it was, random
// and mutated arguments never crash them, and a view's rows ask the kernel for each body's corners
// once, however many leaders end on it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "dimension_fixture.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_edits.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_rows.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

class GdtEdits : public testing::DimensionDrawing {
protected:
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(false));
    place();
  }

  // The refusal's message id and arguments, after checking that nothing changed; or "accepted".
  std::pair<std::string, json> refused(DrawingAnswer (*edit)(doc::Document&, const json&, doc::StepOptions),
                                       const json& args) {
    const std::uint64_t revision = document.revision();
    const DrawingAnswer answer = edit(document, args, options());
    if (!answer.refusal) return {"accepted", answer.result};
    EXPECT_EQ(document.revision(), revision) << args;
    return {std::string(answer.refusal->message.id), message_args_json(answer.refusal->args)};
  }
};

TEST_F(GdtEdits, ArgumentsNoSchemaCheckedAreRefusedInTheirOwnWordsFirstBadOneFirst) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const json two = {{"label", "A"}};
  const struct {
    const char* what;
    json args;
    const char* id;
    json message_args;
  } cases[] = {
      {"a kind that is no text, before a bad label", {{"kind", 1}, {"label", "I"}}, "drawing_gdt.kind_datum_frame",
       json::object()},
      {"a kind in capitals", {{"kind", "Frame"}}, "drawing_gdt.kind_datum_frame", json::object()},
      {"three letters", {{"label", "ABC"}}, "drawing_gdt.label_not_datum_label", json::object()},
      {"a characteristic in capitals", {{"characteristic", "Flatness"}}, "drawing_gdt.characteristic_unknown",
       {{"list", gdt_characteristic_list()}}},
      {"a tolerance as text", {{"tolerance", "0.1"}}, "drawing_gdt.tolerance_positive_number", json::object()},
      {"a tolerance that is no number", {{"tolerance", nan}}, "drawing_gdt.tolerance_positive_number",
       json::object()},
      {"a negative tolerance", {{"tolerance", -1}}, "drawing_gdt.tolerance_positive_number", json::object()},
      {"diameter as text", {{"diameter", "true"}}, "drawing_gdt.diameter_true_false", json::object()},
      {"a modifier in capitals", {{"modifier", "MMC"}}, "drawing_gdt.modifier_none_mmc_lmc", json::object()},
      {"datums as one letter", {{"datums", "A"}}, "drawing_gdt.datums_list",
       {{"example", "{label, modifier?}"},
        {"example2", "{\"label\": \"A\"}"},
        {"example3", "{\"label\": \"B\", \"modifier\": \"mmc\"}"}}},
      {"a reference that is a letter", {{"datums", {two, "B"}}}, "drawing_gdt.each_datum_reference_object",
       {{"example", "{\"label\": \"A\"}"}, {"example2", "{\"label\": \"B\", \"modifier\": \"mmc\"}"}}},
      {"a reference without its letter", {{"datums", {{{"modifier", "mmc"}}}}},
       "drawing_gdt.each_datum_reference_object", nullptr},
      {"a reference's modifier", {{"datums", {{{"label", "A"}, {"modifier", 1}}}}},
       "drawing_gdt.datum_reference_modifier_none", json::object()},
      {"entities as one id", {{"entities", "vx:1.0"}}, "drawing_annotation.entities_list", json::object()},
      {"a corner as a number", {{"entities", {3}}}, "drawing_annotation.corner_id", {{"id", ""}}},
      {"too many corners", {{"entities", json(std::vector<std::string>(max_gdt_entities + 1, "vx:1.0"))}},
       "drawing_gdt.entities_names_corners_most", {{"count", max_gdt_entities + 1}, {"limit", max_gdt_entities}}},
      {"an x as text, before y", {{"x", "1"}, {"y", nan}}, "drawing_view.view_point_not_number", {{"key", "x"}}},
      {"a y that is no number", {{"y", nan}}, "drawing_view.view_point_not_number", {{"key", "y"}}},
  };
  const std::string corner = this->corner({0, 0, 0});
  ASSERT_EQ(refused(add_gdt, {{"view", "vw:1"}, {"kind", "datum"}, {"label", "A"}, {"entities", {corner}}}).first,
            "accepted");
  for (const auto& row : cases) {
    json args = row.args;
    args["view"] = "vw:1";
    const auto [id, message_args] = refused(add_gdt, args);
    EXPECT_EQ(id, row.id) << row.what;
    if (!row.message_args.is_null()) {
      EXPECT_EQ(message_args, row.message_args) << row.what;
    }
    args.erase("view");
    args["gdt"] = "gt:1";
    EXPECT_EQ(refused(set_gdt, args).first, row.id) << "set reads them the same way: " << row.what;
    args["gdt"] = "gt:9";
    EXPECT_EQ(refused(set_gdt, args).first, "entity.unknown_gdt") << "the symbol is looked up first: " << row.what;
  }
  const auto [id, args] = refused(set_gdt, {{"gdt", 7}});
  EXPECT_EQ(id, "drawing_gdt.gd_t_symbol_id");
  EXPECT_EQ(args, (json{{"id", ""}}));
  EXPECT_EQ(refused(set_gdt, json::array()).first, "drawing_gdt.gdt_required_name_datum");
  EXPECT_EQ(refused(remove_gdt, {{"gdt", "gt:1.2"}}).first, "drawing_gdt.gd_t_symbol_id");
  const auto many = refused(add_gdt, {{"view", "vw:1"},
                                      {"characteristic", "position"},
                                      {"tolerance", 1},
                                      {"datums", {{{"label", "A"}}, {{"label", "B"}}, {{"label", "C"}}, {{"label", "A"}}}}});
  EXPECT_EQ(many.first, "drawing_gdt.feature_control_frame_references") << "the count before the letters";
  EXPECT_EQ(many.second, (json{{"count", 4}}));
}

TEST_F(GdtEdits, RowsLandEachLeaderOnItsCornerAndAskForEachBodysCornersOnce) {
  add_body(testing::dimension_block(false));  // bd:2, drawn in the same place
  const std::string top = corner({100, 0, 20});
  const std::vector<std::string> leaders = {corner({0, 0, 0}), top, corner({100, 50, 20}), corner({0, 50, 0}, "bd:2")};
  ASSERT_EQ(refused(add_gdt, {{"view", "vw:1"},
                              {"characteristic", "profile_surface"},
                              {"tolerance", 0.5},
                              {"entities", leaders}})
                .first,
            "accepted");
  ASSERT_EQ(refused(add_gdt, {{"view", "vw:1"}, {"kind", "datum"}, {"label", "A"}, {"entities", {top}}}).first,
            "accepted");

  const doc::View& front = view(1);
  const ViewBasis basis = standard_view_basis(doc::ViewDirection::front);
  ReferenceResolver resolver(document);
  const json rows = view_gdt_rows(resolver, document, front, basis);
  EXPECT_EQ(resolver.vertex_reads(), 2u) << "one vertex list per body for every row of the view";
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0]["points"].size(), 4u);
  const ViewPoint expected = project_to_view(basis, 100, 0, 20);
  EXPECT_EQ(rows[0]["points"][1], (json{{"x", expected.u}, {"y", expected.v}}));
  EXPECT_EQ(rows[1]["points"], json::array({rows[0]["points"][1]}));
  EXPECT_EQ(rows[0]["cells"], (json{"\u2313", "0.5"}));
  EXPECT_EQ(rows[0]["missingDatums"], json::array());
  EXPECT_EQ(view_gdt_rows(document, front, basis), rows) << "the one-off form answers the same";
}

// A well-formed call with one to three of its members replaced by anything JSON can hold.
TEST_F(GdtEdits, MutatedArgumentsAreRefusedCleanlyOrAcceptedNeverACrash) {
  const std::string corner = this->corner({0, 0, 0});
  const json values[] = {nullptr, true, 0, -1, 2.5, 1e300, std::nan(""), HUGE_VAL, "", "A", "I", "AA", "datum",
                         "frame", "position", "flatness", "mmc", "lmc", "\xff\xfe", corner, "vx:1.99", "eg:1.0",
                         "gt:1", "gt:1.2", "vw:1", json::array(), json::array({corner, corner}),
                         json::array({{{"label", "A"}}, {{"label", "B"}, {"modifier", "mmc"}}}),
                         json::array({{{"label", 1}}}), json::array({"A"}), json::object(), {{"label", "A"}}};
  const char* keys[] = {"view", "gdt", "kind", "label", "characteristic", "tolerance", "diameter", "modifier",
                        "datums", "entities", "x", "y"};
  std::mt19937_64 rng(20261229);
  for (int round = 0; round < 800; ++round) {
    json args = {{"view", "vw:1"}, {"gdt", "gt:1"}, {"characteristic", "position"}, {"tolerance", 0.1},
                 {"datums", {{{"label", "A"}}}}, {"entities", {corner}}};
    for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
      const char* key = keys[rng() % std::size(keys)];
      if (rng() % 4 == 0) {
        args.erase(key);
      } else {
        args[key] = values[rng() % std::size(values)];
      }
    }
    if (rng() % 50 == 0) args = values[rng() % std::size(values)];
    for (auto edit : {add_gdt, set_gdt, remove_gdt}) {
      const std::uint64_t revision = document.revision();
      const DrawingAnswer answer = edit(document, args, options());
      if (answer.refusal) {
        EXPECT_EQ(document.revision(), revision) << args;
      } else {
        EXPECT_TRUE(answer.result.contains("gdt") || answer.result.contains("id")) << args;
      }
    }
  }
  // Whatever was stored keeps the grammar.
  for (const doc::GdtSymbol& symbol : view(1).gdt) {
    EXPECT_FALSE(check_gdt_symbol(symbol, doc::find_drawing(document, "dw:1"))) << doc::id_of(symbol);
  }
}

}  // namespace
}  // namespace kelvo::drawing
