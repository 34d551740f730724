// The GD&T edits fed fields the schema cannot judge, on a drawing of a real block: each refusal is
// the first in the fixed order and leaves the document's revision where it was, random and mutated
// fields never crash them, and a view's rows ask the kernel for each body's corners once, however
// many leaders end on it.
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
#include "drawing_frame/view_geometry_json.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// remove_gdt in the shape of the other two edits.
Answer<RemovedItem> remove_gdt_request(doc::Document& document, const doc::GdtNumber& symbol, doc::StepOptions options,
                                       const FaceReader&) {
  // The unused reader parameter and the bare symbol number as the request give removal the
  // signature that refused() deduces its template types from.
  return remove_gdt(document, symbol, options);
}

// Each test starts with one block, bd:1, and one view of it, vw:1, which the helpers below take
// for granted.
class GdtEdits : public testing::DimensionDrawing {
protected:
  // The base class sets up first, and the body is added before the view is placed.
  void SetUp() override {
    DimensionDrawing::SetUp();
    add_body(testing::dimension_block(false));
    place();
  }

  // The refusal's message id and arguments, after checking that nothing changed; or "accepted".
  template <typename Request, typename Result>
  std::pair<std::string, json> refused(Answer<Result> (*edit)(doc::Document&, const Request&, doc::StepOptions,
                                                              const FaceReader&),
                                       const Request& request) {
    // Read before the edit, so that a refusal can be shown to have left the document alone.
    const std::uint64_t revision = document.revision();
    const Answer<Result> answer = edit(document, request, options(), {});
    // An accepted edit returns early, as it may move the revision; the comparison below holds for
    // refusals.
    if (!answer.refusal) return {"accepted", json::object()};
    EXPECT_EQ(document.revision(), revision);
    return {std::string(answer.refusal->message.id), message_arguments_json(answer.refusal->args)};
  }
  std::pair<std::string, json> added(GdtFields fields) { return refused(add_gdt, AddGdt{doc::ViewNumber{1}, fields}); }
  // This edits symbol 1, so a test has to store a symbol first or it will get the lookup refusal
  // instead of the one for the field.
  std::pair<std::string, json> changed(GdtFields fields) {
    return refused(set_gdt, SetGdt{doc::GdtNumber{1}, fields});
  }
};

// Starts from fields that are all unset and lets a lambda without captures fill in the ones a row
// is about, so a whole case fits in one table entry.
GdtFields with(void (*fill)(GdtFields&)) {
  GdtFields fields;
  fill(fields);
  return fields;
}

TEST_F(GdtEdits, FieldsTheSchemaCannotJudgeAreRefusedInTheirOwnWordsFirstBadOneFirst) {
  // Null in message_args means that the arguments are not compared, while an empty object demands
  // that there be none. Rows with two bad fields show the order: the label "I" is reported before
  // the tolerance of -1, and an infinite x before a y that is NaN.
  const struct {
    const char* what;
    GdtFields fields;
    const char* id;
    json message_args;
  } cases[] = {
      {"three letters", with([](GdtFields& f) { f.label = "ABC"; }), "drawing_gdt.label_not_datum_label",
       json::object()},
      {"a label before a tolerance", with([](GdtFields& f) { f.label = "I"; f.tolerance = -1; }),
       "drawing_gdt.label_not_datum_label", json::object()},
      {"a tolerance that is no number", with([](GdtFields& f) { f.tolerance = std::numeric_limits<double>::quiet_NaN(); }),
       "drawing_gdt.tolerance_positive_number", json::object()},
      {"a negative tolerance", with([](GdtFields& f) { f.tolerance = -1; }), "drawing_gdt.tolerance_positive_number",
       json::object()},
      {"a reference's letter", with([](GdtFields& f) { f.datums = std::vector<DatumSent>{{"I", std::nullopt}}; }),
       "drawing_gdt.reference_label_not_datum_label", nullptr},
      {"a corner that is no text", with([](GdtFields& f) { f.entities = std::vector<std::string>{""}; }),
       "drawing_annotation.corner_id", {{"id", ""}}},
      {"too many corners",
       with([](GdtFields& f) { f.entities = std::vector<std::string>(max_gdt_entities + 1, "vx:1.0"); }),
       "drawing_gdt.entities_names_corners_most", {{"count", max_gdt_entities + 1}, {"limit", max_gdt_entities}}},
      {"an x that is no number, before y",
       with([](GdtFields& f) { f.x = HUGE_VAL; f.y = std::numeric_limits<double>::quiet_NaN(); }),
       "drawing_view.view_point_not_number", {{"key", "x"}}},
      {"a y that is no number", with([](GdtFields& f) { f.y = std::numeric_limits<double>::quiet_NaN(); }),
       "drawing_view.view_point_not_number", {{"key", "y"}}},
  };
  // The local name hides the fixture's method, hence the this-> in front of the call.
  const std::string corner = this->corner({0, 0, 0});
  // A valid datum is stored first as symbol 1. Without it the set calls in the loop would stop at
  // the lookup and would not reach the field checks.
  GdtFields datum;
  datum.kind = doc::GdtKind::datum;
  datum.label = "A";
  datum.entities = std::vector<std::string>{corner};
  ASSERT_EQ(added(datum).first, "accepted");
  for (const auto& row : cases) {
    const auto [id, message_args] = added(row.fields);
    EXPECT_EQ(id, row.id) << row.what;
    if (!row.message_args.is_null()) {
      EXPECT_EQ(message_args, row.message_args) << row.what;
    }
    EXPECT_EQ(changed(row.fields).first, row.id) << "set checks them the same way: " << row.what;
    // No symbol 9 exists and the fields are bad as well; the answer is about the symbol, so the
    // lookup comes before the fields.
    EXPECT_EQ(refused(set_gdt, SetGdt{doc::GdtNumber{9}, row.fields}).first, "named_here_left.gd_t_symbol")
        << "the symbol is looked up first: " << row.what;
  }
  // B and C name no datum of this drawing and A appears twice, yet the refusal is about there
  // being four references, so the count is checked before the letters are looked at.
  GdtFields many;
  many.characteristic = doc::GdtCharacteristic::position;
  many.tolerance = 1;
  many.datums = std::vector<DatumSent>{{"A", {}}, {"B", {}}, {"C", {}}, {"A", {}}};
  const auto four = added(many);
  EXPECT_EQ(four.first, "drawing_gdt.feature_control_frame_references") << "the count before the letters";
  EXPECT_EQ(four.second, (json{{"count", 4}}));
  EXPECT_EQ(refused(remove_gdt_request, doc::GdtNumber{9}).first, "named_here_left.gd_t_symbol");
}

TEST_F(GdtEdits, RowsLandEachLeaderOnItsCornerAndAskForEachBodysCornersOnce) {
  // Both blocks have the same coordinates, so a point alone does not tell their corners apart; the
  // last leader below asks for "bd:2" by name.
  add_body(testing::dimension_block(false));  // bd:2, drawn in the same place
  const std::string top = corner({100, 0, 20});
  // Three leaders end on bd:1 and one on bd:2. The datum added further down ends on bd:1 again, at
  // the same corner as leader 1.
  const std::vector<std::string> leaders = {corner({0, 0, 0}), top, corner({100, 50, 20}), corner({0, 50, 0}, "bd:2")};
  GdtFields frame;
  frame.characteristic = doc::GdtCharacteristic::profile_surface;
  frame.tolerance = 0.5;
  frame.entities = leaders;
  ASSERT_EQ(added(frame).first, "accepted");
  GdtFields datum;
  datum.kind = doc::GdtKind::datum;
  datum.label = "A";
  datum.entities = std::vector<std::string>{top};
  ASSERT_EQ(added(datum).first, "accepted");

  const doc::View& front = view(1);
  const ViewBasis basis = standard_view_basis(doc::ViewDirection::front);
  // The resolver is shared by the rows of the view and keeps count of its vertex reads. Five
  // leader ends on two bodies cost two reads, not five.
  ReferenceResolver resolver(document);
  const json rows = gdt_rows_json(view_gdt_rows(resolver, document, front, basis));
  EXPECT_EQ(resolver.vertex_reads(), 2u) << "one vertex list per body for every row of the view";
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0]["points"].size(), 4u);
  // Leader 1 is the corner at (100, 0, 20), so its point must equal that corner projected through
  // the front view's basis. Points come in the order of the leaders.
  const ViewPoint expected = project_to_view(basis, 100, 0, 20);
  EXPECT_EQ(rows[0]["points"][1], (json{{"x", expected.u}, {"y", expected.v}}));
  EXPECT_EQ(rows[1]["points"], json::array({rows[0]["points"][1]}));
  // The frame has no datum references, so its cells are just the symbol and the tolerance.
  EXPECT_EQ(rows[0]["cells"], (json{"\u2313", "0.5"}));
  EXPECT_EQ(rows[0]["missingDatums"], json::array());
  EXPECT_EQ(gdt_rows_json(view_gdt_rows(document, front, basis)), rows) << "the one-off form answers the same";
}

// A well-formed call with one to three of its fields replaced by values the schema lets through.
TEST_F(GdtEdits, MutatedFieldsAreRefusedCleanlyOrAcceptedNeverACrash) {
  const std::string corner = this->corner({0, 0, 0});
  // The pools mix good values with ones of the right type but no sense: NaN, infinity, empty text,
  // bytes that are not UTF-8, a repeated corner, and ids of a missing corner, an edge or another
  // symbol.
  const double numbers[] = {0, -1, 2.5, 1e300, std::nan(""), HUGE_VAL};
  const char* labels[] = {"", "A", "I", "AA", "B", "\xff\xfe"};
  const std::vector<std::string> lists[] = {{}, {corner, corner}, {"vx:1.99"}, {"eg:1.0"}, {""}, {"gt:1"}};
  using C = doc::GdtCharacteristic;
  const C characteristics[] = {C::position, C::flatness, C::profile_surface, C::perpendicularity};
  using M = doc::MaterialModifier;
  const M modifiers[] = {M::none, M::mmc, M::lmc};
  // A fixed seed, and plain remainders in place of library distributions, give the same sequence
  // on each run, so a failing round can be repeated.
  std::mt19937_64 rng(20261229);
  // The document is kept from round to round. Symbols accepted earlier are still there unless
  // removed, so later edits run against a view that already holds some.
  for (int round = 0; round < 800; ++round) {
    GdtFields fields;
    fields.characteristic = C::position;
    fields.tolerance = 0.1;
    fields.datums = std::vector<DatumSent>{{"A", std::nullopt}};
    fields.entities = std::vector<std::string>{corner};
    // One to three draws. The same field can be drawn twice, and then the later value stands.
    for (std::uint64_t n = 1 + rng() % 3; n > 0; --n) {
      // One time in four the field is unset instead of replaced, which covers missing fields as
      // well as bad ones.
      const bool drop = rng() % 4 == 0;
      switch (rng() % 10) {
        case 0: fields.kind = drop ? std::nullopt : std::optional(rng() % 2 ? doc::GdtKind::datum : doc::GdtKind::frame); break;
        case 1: fields.label = drop ? std::nullopt : std::optional<std::string>(labels[rng() % std::size(labels)]); break;
        case 2: fields.characteristic = drop ? std::nullopt : std::optional(characteristics[rng() % std::size(characteristics)]); break;
        case 3: fields.tolerance = drop ? std::nullopt : std::optional(numbers[rng() % std::size(numbers)]); break;
        case 4: fields.diameter = drop ? std::nullopt : std::optional(rng() % 2 == 0); break;
        case 5: fields.modifier = drop ? std::nullopt : std::optional(modifiers[rng() % std::size(modifiers)]); break;
        case 6:
          if (drop) {
            fields.datums.reset();
          } else {
            std::vector<DatumSent> datums;
            // Zero to four references, so the empty list and a count of four, which is refused,
            // both come up.
            for (std::uint64_t d = rng() % 5; d > 0; --d) {
              datums.push_back({labels[rng() % std::size(labels)], modifiers[rng() % std::size(modifiers)]});
            }
            fields.datums = datums;
          }
          break;
        case 7: fields.entities = drop ? std::nullopt : std::optional(lists[rng() % std::size(lists)]); break;
        case 8: fields.x = drop ? std::nullopt : std::optional(numbers[rng() % std::size(numbers)]); break;
        default: fields.y = drop ? std::nullopt : std::optional(numbers[rng() % std::size(numbers)]); break;
      }
    }
    // The same fields go to add and then to set on symbol 1, which may or may not exist by then.
    // Removal picks a number from 1 to 3, so it too meets both present and missing symbols.
    for (int edit = 0; edit < 3; ++edit) {
      // Taken again for each edit, because an accepted one before it may have moved the revision.
      const std::uint64_t revision = document.revision();
      const std::optional<DrawingRefusal> refusal =
          edit == 0   ? add_gdt(document, {doc::ViewNumber{1}, fields}, options()).refusal
          : edit == 1 ? set_gdt(document, {doc::GdtNumber{1}, fields}, options()).refusal
                      : remove_gdt(document, doc::GdtNumber{1 + rng() % 3}, options()).refusal;
      if (refusal) {
        EXPECT_EQ(document.revision(), revision) << refusal->message.id;
      }
    }
  }
  // Whatever was stored keeps the grammar.
  for (const doc::GdtSymbol& symbol : view(1).gdt) {
    // Stored symbols are put through the grammar check once more, against the drawing they belong
    // to; no answer means no refusal.
    EXPECT_FALSE(check_gdt_symbol(symbol, doc::find_drawing(document, "dw:1"))) << doc::id_of(symbol);
  }
}

}  // namespace
}  // namespace kelvo::drawing
