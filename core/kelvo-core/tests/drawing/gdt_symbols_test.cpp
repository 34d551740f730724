// GD&T symbols below the bus: the boxes a symbol prints, the grammar of the fourteen
// characteristics, datum letters and their uniqueness within one drawing, and the reply form.
#include <gtest/gtest.h>

#include <limits>

#include "document/drawing_steps.hpp"
#include "drawing/gdt_symbols.hpp"
#include "drawing/vocabulary.hpp"
#include "kelvo/messages.hpp"
#include "step_options.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::drawing {
namespace {

using doc::GdtCharacteristic;
using doc::MaterialModifier;
using testing::options;

using Cells = std::vector<std::string>;

// Builds a display item directly, bypassing the document and its checks, so the cell tests can
// feed in words and numbers that no rule has vetted, such as "roundness" or a NaN. The kind is
// left at its default, which the tests rely on being a frame.
SceneGdt frame_item(std::string characteristic, double tolerance, bool diameter = false, std::string modifier = "none",
                    std::vector<SceneDatumRef> datums = {}) {
  SceneGdt item;
  item.characteristic = std::move(characteristic);
  item.tolerance = tolerance;
  item.diameter = diameter;
  item.modifier = std::move(modifier);
  item.datums = std::move(datums);
  return item;
}

TEST(GdtCells, PrintTheSymbolZoneAndReferencesOfAFrameAndTheLetterOfADatum) {
  SceneGdt datum;
  // The kind alone has to switch gdt_cells to the letter. The characteristic set below would add a
  // symbol cell if the frame branch ran.
  datum.kind = "datum";
  datum.label = "AA";
  datum.characteristic = "position";  // stored unseen on a datum
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Each row pairs an item with its exact cells: symbol, zone, then one cell per reference.
  // Diameter sign and modifier share the zone's cell, so 0.1, round, at mmc gives one cell, not
  // three. The odd numbers pin the formatting: minus zero loses its sign, NaN falls back to 0, and
  // 0.1 + 0.2 keeps all its digits because a shorter text would read back as another double.
  const struct {
    const char* what;
    SceneGdt item;
    Cells cells;
  } cases[] = {
      {"a datum prints its letter alone", datum, {"AA"}},
      {"a plain flatness", frame_item("flatness", 0.05), {"\u23E5", "0.05"}},
      {"position at mmc on A and B at mmc",
       frame_item("position", 0.1, true, "mmc", {{"A", "none"}, {"B", "mmc"}}),
       {"\u2316", "\u23000.1\u24C2", "A", "B\u24C2"}},
      {"the sheet's own example", frame_item("position", 0.05, true, "mmc", {{"A", "none"}, {"B", "mmc"}}),
       {"\u2316", "\u23000.05\u24C2", "A", "B\u24C2"}},
      {"least material on the zone and a reference",
       frame_item("perpendicularity", 0.25, false, "lmc", {{"C", "lmc"}}),
       {"\u27C2", "0.25\u24C1", "C\u24C1"}},
      {"an unknown modifier word prints nothing", frame_item("position", 2, false, "max", {{"A", "MMC"}}),
       {"\u2316", "2", "A"}},
      {"an unknown characteristic prints a question mark", frame_item("roundness", 0.1), {"?", "0.1"}},
      {"zero", frame_item("flatness", 0.0), {"\u23E5", "0"}},
      {"minus zero", frame_item("flatness", -0.0), {"\u23E5", "0"}},
      {"not a number", frame_item("flatness", nan), {"\u23E5", "0"}},
      {"no exponent for a small zone", frame_item("flatness", 1e-7), {"\u23E5", "0.0000001"}},
      {"the shortest text that reads back", frame_item("flatness", 0.1 + 0.2), {"\u23E5", "0.30000000000000004"}},
  };
  for (const auto& row : cases) EXPECT_EQ(gdt_cells(row.item), row.cells) << row.what;
}

TEST(GdtCells, EveryCharacteristicHasItsOwnSymbolInCodeOrder) {
  // The position in this array is the enumerator's numeric code, so the order must follow the
  // enum: flatness is code 1 and position code 9. Reordering either side breaks the pairing.
  const char* symbols[] = {"\u23E4", "\u23E5", "\u25CB", "\u232D", "\u2312", "\u2313", "\u2220",
                           "\u27C2", "\u2225", "\u2316", "\u25CE", "\u232F", "\u2197", "\u2330"};
  for (std::size_t code = 0; code < 14; ++code) {
    const auto characteristic = static_cast<GdtCharacteristic>(code);
    // Goes from code to name to symbol, so a name the symbol lookup does not know shows up as "?"
    // against the expected character.
    EXPECT_EQ(gdt_characteristic_symbol(gdt_characteristic_name(characteristic)), symbols[code]) << code;
  }
  // The lookup is case-sensitive: a capitalised name counts as unknown.
  EXPECT_EQ(gdt_characteristic_symbol("Flatness"), "?");
  // The list joins the names in the same code order, so a renamed or moved characteristic has to
  // be changed here too.
  EXPECT_EQ(gdt_characteristic_list(),
            "straightness, flatness, circularity, cylindricity, profile_line, profile_surface, angularity, "
            "perpendicularity, parallelism, position, concentricity, symmetry, circular_runout, total_runout");
}

TEST(GdtSymbols, DatumLabelsAreOneOrTwoCapitalsThatDoNotReadAsDigits) {
  for (const char* good : {"A", "B", "Z", "AA", "AB", "ZZ"}) EXPECT_TRUE(is_datum_label(good)) << good;
  // I, O and Q are refused in either position, hence both AQ and IA. The last entry is one
  // accented capital encoded as two UTF-8 bytes: a test of length alone would take it for a
  // two-letter label.
  for (const char* bad : {"", "a", "I", "O", "Q", "AQ", "IA", "ABC", "1", "A1", " A", "\xC3\x84"}) {
    EXPECT_FALSE(is_datum_label(bad)) << bad;
  }
}

doc::GdtSymbol frame(GdtCharacteristic characteristic, std::vector<std::string> letters = {}, bool diameter = false,
                     MaterialModifier modifier = MaterialModifier::none) {
  // Starts from the record new frames start from, so fields not set here keep its values. The
  // tolerance is one of them: the display test further down expects 0.1 without setting it.
  doc::GdtSymbol symbol = new_gdt_record();
  symbol.characteristic = characteristic;
  symbol.diameter = diameter;
  symbol.modifier = modifier;
  // The letters were taken by value, so moving them out leaves the caller's strings alone. Each
  // reference starts without a modifier; a test that needs one sets it afterwards.
  for (std::string& letter : letters) symbol.datums.push_back({std::move(letter), MaterialModifier::none});
  return symbol;
}

// Has one corner by default because the check counts corners before it looks at the letter;
// without it each test of a letter would stop at the count.
doc::GdtSymbol datum(std::string label, std::vector<std::string> corners = {"vx:1.0"}) {
  doc::GdtSymbol symbol;
  symbol.kind = doc::GdtKind::datum;
  symbol.label = std::move(label);
  symbol.entities = std::move(corners);
  return symbol;
}

// The message id, its rendered text, and its hint id; empty for a record that passes.
struct Checked {
  std::string id;
  std::string text;
  std::string hint;
  // The raw arguments, kept beside the rendered text so a test can pin their keys and types too.
  json args;
  // Ids of the records the refusal points at, such as the datum that already holds the letter.
  std::vector<std::string> entities;
};
// Flattens a refusal into plain strings for comparison; a pass yields empty fields. Without a
// drawing the uniqueness of a datum's letter is not examined, so the grammar can be tested with no
// document.
Checked checked(const doc::GdtSymbol& symbol, const doc::Drawing* drawing = nullptr) {
  const std::optional<DrawingRefusal> refusal = check_gdt_symbol(symbol, drawing);
  if (!refusal) return {};
  EXPECT_EQ(refusal->code, ErrorCode::invalid_argument);
  // The values are positional and must stay in the order of Checked's fields. Three of them are
  // strings, so a swap among those would still compile.
  return {std::string(refusal->message.id), render_message(refusal->message.text, message_arguments_json(refusal->args)),
          std::string(refusal->hint.id), message_arguments_json(refusal->args), refusal->entities};
}

TEST(GdtSymbols, EachCharacteristicDecidesItsDatumsZoneAndModifier) {
  using C = GdtCharacteristic;
  // Rows with two faults pin the order of the checks, since one refusal is reported. A, B, A, C
  // has four references and a repeated A, and the count wins; a round symmetry at mmc is refused
  // for its zone before its modifier; a round flatness with a datum is refused for its zone before
  // its reference.
  const struct {
    const char* what;
    doc::GdtSymbol symbol;
    const char* id;  // empty: passes
    const char* text;
  } cases[] = {
      {"form with a datum", frame(C::flatness, {"A"}), "drawing_gdt.form_takes_no_datum",
       "A flatness tolerance is a FORM tolerance and takes no datum reference."},
      {"orientation without one", frame(C::angularity), "drawing_gdt.needs_datum",
       "An angularity tolerance needs a datum reference - it states a relationship."},
      {"runout without one", frame(C::total_runout), "drawing_gdt.needs_datum",
       "A total_runout tolerance needs a datum reference - it states a relationship."},
      {"position with none", frame(C::position), "", ""},
      {"a profile with three", frame(C::profile_surface, {"A", "B", "C"}), "", ""},
      {"four references before their letters", frame(C::position, {"A", "B", "A", "C"}),
       "drawing_gdt.feature_control_frame_references", "A feature control frame references at most 3 datums, not 4."},
      {"concentricity round", frame(C::concentricity, {"A"}, true), "", ""},
      {"concentricity at mmc", frame(C::concentricity, {"A"}, false, MaterialModifier::mmc),
       "drawing_gdt.takes_no_modifier", "A concentricity tolerance takes no material-condition modifier."},
      {"a round symmetry at mmc: the zone first", frame(C::symmetry, {"A"}, true, MaterialModifier::mmc),
       "drawing_gdt.zone_never_cylindrical",
       "A symmetry tolerance zone is never cylindrical - `diameter` cannot be true on it."},
      {"a round flatness before its datum", frame(C::flatness, {"A"}, true), "drawing_gdt.zone_never_cylindrical",
       "A flatness tolerance zone is never cylindrical - `diameter` cannot be true on it."},
      {"straightness of an axis at lmc", frame(C::straightness, {}, true, MaterialModifier::lmc), "", ""},
      {"a letter twice", frame(C::position, {"A", "B", "A"}), "drawing_gdt.datum_referenced_twice",
       "Datum A is referenced twice in one frame."},
      {"A beside AA", frame(C::parallelism, {"A", "AA"}), "", ""},
  };
  for (const auto& row : cases) {
    const Checked result = checked(row.symbol);
    EXPECT_EQ(result.id, row.id) << row.what;
    EXPECT_EQ(result.text, row.text) << row.what;
    if (!result.id.empty()) {
      // The hint id is the message id plus ".hint" for these grammar refusals. That is not
      // general: a datum without a letter uses a hint with a name of its own.
      EXPECT_EQ(result.hint, result.id + ".hint") << row.what;
    }
  }
  // A datum's frame fields are stored unseen and take no part in its check.
  doc::GdtSymbol unseen = datum("A");
  // On a frame, symmetry with a diameter would be refused as a zone that is never cylindrical, so
  // an empty id shows the frame rules were skipped.
  unseen.characteristic = C::symmetry;
  unseen.diameter = true;
  unseen.datums = {{"B", MaterialModifier::none}};
  EXPECT_EQ(checked(unseen).id, "");
}

// Two drawings: the first owns sheets 1 and 2, the second sheet 3. Each sheet gets one front view,
// so views 1 and 2 share a drawing while standing on different sheets, and view 3 belongs to the
// other drawing.
class GdtDrawing : public ::testing::Test {
protected:
  GdtDrawing() : document("Bracket", "mm") {
    doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
    doc::add_drawing(document, "", doc::DraftingStandard::asme, doc::ProjectionAngle::third, options());
    // Sheets are addressed by number in the loop below, so the order of these calls decides which
    // drawing each view lands in.
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 297, 210, 1}, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"", 297, 210, 1}, options());
    doc::add_sheet(document, doc::DrawingNumber{2}, {"", 297, 210, 1}, options());
    for (std::uint64_t sheet : {1, 2, 3}) {
      doc::place_view(document, doc::SheetNumber{sheet}, {{"", {}, std::nullopt, false, false}, doc::ViewDirection::front, 50, 50}, options());
    }
  }
  // Looks the drawing up anew on each call, so a check made after an edit sees the current
  // document instead of a reference taken before it.
  const doc::Drawing& first() { return *doc::find_drawing(document, "dw:1"); }

  doc::Document document;
};

TEST_F(GdtDrawing, ADatumPointsAtOneCornerAndItsLetterIsUniqueInItsDrawing) {
  EXPECT_EQ(checked(datum("A", {}), &first()).args, (json{{"count", 0}}));
  // Both faults at once, two corners and no letter, to show which is reported.
  const Checked two = checked(datum("", {"vx:1.0", "vx:1.1"}), &first());
  EXPECT_EQ(two.text, "A datum points at exactly 1 corner, not 2.") << "the count before the letter";
  const Checked unlettered = checked(datum(""), &first());
  EXPECT_EQ(unlettered.id, "drawing_gdt.label_required");
  EXPECT_EQ(unlettered.hint, "drawing_gdt.datum_label.hint");

  const doc::GdtSymbol* a = doc::add_gdt_symbol(document, doc::ViewNumber{1}, datum("A"), options());
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(doc::id_of(*a), "gt:1");
  const Checked again = checked(datum("A"), &first());
  EXPECT_EQ(again.id, "drawing_gdt.datum_already_drawing");
  EXPECT_EQ(again.text, "Datum A is already gt:1 in this drawing.");
  EXPECT_EQ(again.args, (json{{"label", "A"}, {"id", "gt:1"}}));
  EXPECT_EQ(again.entities, std::vector<std::string>{"gt:1"});
  EXPECT_EQ(checked(datum("A"), doc::find_drawing(document, "dw:2")).id, "") << "another drawing";
  EXPECT_EQ(checked(datum("A")).id, "") << "no drawing, no uniqueness";
  // The stored record carries its own number, which the search leaves out; otherwise re-checking
  // an existing datum, as an edit would, would find itself and be refused.
  EXPECT_EQ(checked(*doc::find_gdt_frame(document, "gt:1"), &first()).id, "") << "a datum never clashes with itself";

  // Frames and letters that only differ are never a clash.
  doc::GdtSymbol lettered_frame = frame(GdtCharacteristic::position);
  // A label on a frame does not claim the letter: the search for B below must find nothing
  // although this record holds it.
  lettered_frame.label = "B";
  doc::add_gdt_symbol(document, doc::ViewNumber{2}, lettered_frame, options());
  EXPECT_EQ(find_datum_in_drawing(first(), "B", 0), nullptr);
  // Labels are compared whole, so AA does not match the stored A.
  EXPECT_EQ(find_datum_in_drawing(first(), "AA", 0), nullptr);
  ASSERT_NE(find_datum_in_drawing(first(), "A", 0), nullptr);
  EXPECT_EQ(doc::id_of(*find_datum_in_drawing(first(), "A", 0)), "gt:1");
  // The last argument is the number of a symbol to skip. Passing 1 hides gt:1, the sole holder of
  // A, while the 0 used above skips none.
  EXPECT_EQ(find_datum_in_drawing(first(), "A", 1), nullptr);
}

TEST_F(GdtDrawing, TheStoredFormKeepsTheFrameAndTheDisplayItemSaysWhichLettersAreMissing) {
  // The datum goes on view 2 and the frame on view 1, so finding A later shows that letters are
  // looked up across the drawing's sheets, not within one view.
  doc::add_gdt_symbol(document, doc::ViewNumber{2}, datum("A"), options());
  doc::GdtSymbol located = frame(GdtCharacteristic::position, {"A", "B"}, true, MaterialModifier::mmc);
  located.datums[1].modifier = MaterialModifier::mmc;
  located.x = 12.5;
  located.y = -3;
  const doc::GdtSymbol* stored = doc::add_gdt_symbol(document, doc::ViewNumber{1}, located, options());
  ASSERT_NE(stored, nullptr);

  const json reply = gdt_frame_to_json(*stored);
  EXPECT_EQ(reply["id"], "gt:2");
  EXPECT_EQ(reply["characteristic"], "position");
  EXPECT_EQ(reply["datums"], (json::array({{{"label", "A"}, {"modifier", "none"}}, {{"label", "B"}, {"modifier", "mmc"}}})));
  // A frame's unused label is sent as null, not as an empty string.
  EXPECT_TRUE(reply["label"].is_null());

  const SceneGdt item = gdt_display_item(*stored, &first());
  EXPECT_EQ(item.kind, "frame");
  EXPECT_EQ(item.x, 12.5);
  // The third value marks a reference whose letter no datum in the drawing holds: A is found on
  // the other sheet, B was never placed.
  EXPECT_EQ(item.datums, (std::vector<SceneDatumRef>{{"A", "none", false}, {"B", "mmc", true}}));
  // A missing letter is flagged on the item but still printed in its cell like any other.
  EXPECT_EQ(gdt_cells(item), (Cells{"\u2316", "\u23000.1\u24C2", "A", "B\u24C2"}));
  EXPECT_TRUE(gdt_display_item(*stored, nullptr).datums[0].missing) << "no drawing holds a letter";

  const SceneGdt letter = gdt_display_item(*doc::find_gdt_frame(document, "gt:1"), &first());
  // Compares the whole item with a default one carrying just kind and label, so a frame field
  // leaking from the stored datum, such as its tolerance, would fail here unless it equalled the
  // default.
  SceneGdt expected;
  expected.kind = "datum";
  expected.label = "A";
  EXPECT_EQ(letter, expected) << "a datum's stored frame fields stay unseen";
}

}  // namespace
}  // namespace kelvo::drawing
