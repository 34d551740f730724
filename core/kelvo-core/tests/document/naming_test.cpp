/*
 * Checks how a naming step updates a body's element table: which numbers continue, which are
 * retired with successors, and how fresh names and numbers are given out. The helpers build steps
 * by hand, apply them to a table and turn the returned rows back into index order for comparison.
 * Because each step changes the table in place, the order of the calls within a test matters. The
 * last group goes through `doc::Body`, where a step must also fit the number of faces in the
 * shape.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "document/body.hpp"
#include "document/naming.hpp"
#include "kernel/geometry_digest.hpp"

namespace kelvo::naming {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Only `x` of the key is set, which is enough to order pieces that share a name stem; the default
// of 0 leaves them tied.
StepEntry entry(std::vector<std::uint64_t> origins, std::vector<std::string> seeds = {}, double x = 0.0) {
  StepEntry made;
  made.origins = std::move(origins);
  made.seeds = std::move(seeds);
  made.key.x = x;
  return made;
}

// `order_key` stays unset, so ordering in these tests rests on the keys stored in the entries.
Step step_of(std::uint64_t feature, ElementKind kind, std::vector<StepEntry> entries) {
  Step step;
  step.feature_id = feature_id_of(feature);
  step.kind = kind;
  step.entries = std::move(entries);
  return step;
}

// A table whose live records are 0 .. count-1, named by a feature that made them from scratch.
doc::BodyElementTable named_table(ElementKind kind, std::uint64_t count) {
  // Feature 1 makes the elements, so the names read like "ft:1/e[edge:000002]#0". The tests below
  // rely on number and index being equal at this point.
  doc::BodyElementTable table(kind);
  apply_naming_step(table, new_body_step(1, count, kind));
  return table;
}

// Rows come back sorted by name, so `index` is what ties a row to its element. An index outside
// the row count makes `at` throw; a repeated one would leave some other slot at 0.
std::vector<std::uint64_t> numbers_by_index(const std::vector<NamedElement>& rows) {
  std::vector<std::uint64_t> numbers(rows.size());
  for (const NamedElement& row : rows) numbers.at(row.index) = row.number;
  return numbers;
}

std::vector<std::string> names_by_index(const std::vector<NamedElement>& rows) {
  std::vector<std::string> names(rows.size());
  for (const NamedElement& row : rows) names.at(row.index) = row.name;
  return names;
}

// What every run must leave: one record per number handed out, and no name shared by two live
// records.
void expect_consistent(const doc::BodyElementTable& table) {
  // A record sits at the position of its number, so retired records must stay in the table. The
  // assertion returns from this helper alone, and the calling test carries on.
  ASSERT_EQ(table.entries.size(), table.next_number);
  std::set<std::string> live_names;
  for (std::uint64_t number = 0; number < table.entries.size(); ++number) {
    const doc::ElementRecord& record = table.entries[number];
    EXPECT_EQ(record.number, number);
    if (!record.live) {
      // A tie says something about the order of live elements, so a retired record must not keep
      // one.
      EXPECT_FALSE(record.tie) << number;
      continue;
    }
    // Successors belong to retired records; a live element still stands for itself.
    EXPECT_TRUE(record.successors.empty()) << number;
    EXPECT_TRUE(live_names.insert(record.name).second) << "two live records named " << record.name;
  }
}

// The width is a minimum: 17 is padded to 000017, while 1234567 keeps its seven digits.
TEST(NamingStep, NewBodyLabelsCountTheIndexInAtLeastSixDigits) {
  const Step faces = new_body_step(5, 2, ElementKind::face);
  EXPECT_EQ(faces.feature_id, "ft:5");
  ASSERT_EQ(faces.entries.size(), 2u);
  EXPECT_THAT(faces.entries[1].seeds, ElementsAre("face:000001"));
  EXPECT_TRUE(faces.entries[1].origins.empty());
  EXPECT_EQ(faces.entries[1].key, OrderKey{});
  EXPECT_THAT(new_body_step(0, 18, ElementKind::edge).entries[17].seeds, ElementsAre("edge:000017"));
  EXPECT_EQ(new_element_label(ElementKind::vertex, 1234567), "vertex:1234567");
  EXPECT_TRUE(new_body_step(3, 0, ElementKind::face).entries.empty());
}

TEST(NamingStep, ElementNames) {
  Step step;
  step.feature_id = "ft:12";
  // Origins are sorted as numbers, so {9, 4} gives "@4,9", and seeds are sorted as text. The same
  // set must give the same name whatever order the kernel lists it in. An empty list drops its "@"
  // or "[]" part altogether.
  EXPECT_EQ(make_element_name(step, ElementKind::face, {9, 4}, {"fc:7.2"}, 0), "ft:12/f@4,9[fc:7.2]#0");
  EXPECT_EQ(make_element_name(step, ElementKind::face, {}, {"fc:7.2", "eg:7.9"}, 2), "ft:12/f[eg:7.9,fc:7.2]#2");
  step.feature_id = "ft:0";
  EXPECT_EQ(make_element_name(step, ElementKind::edge, {}, {}, 3), "ft:0/e#3");
  step.feature_id = "ft:2";
  EXPECT_EQ(make_element_name(step, ElementKind::edge, {4}, {}, 1), "ft:2/e@4#1");
  EXPECT_EQ(make_element_name(step, ElementKind::vertex, {}, {}, 0), "ft:2/v#0");
  // A kind value of 7 falls back to the letter of a face.
  EXPECT_EQ(make_element_name(step, static_cast<ElementKind>(7), {}, {}, 0), "ft:2/f#0");
}

TEST(NamingStep, KeysCompareInWholeMillionthsRoundedAwayFromZero) {
  EXPECT_EQ(quantise(0.5 * 1e-6), 1);
  EXPECT_EQ(quantise(2.5 * 1e-6), 3);
  EXPECT_EQ(quantise(-2.5 * 1e-6), -3);
  EXPECT_EQ(quantise(0.4 * 1e-6), 0);
  // Divided by 1e-6, this is exactly half way; multiplied by 1e6 it would fall just short.
  EXPECT_EQ(quantise(1.0587564999999999), 1058757);
  // NaN and infinity become 0, while finite values too large for the integer stop at its limits,
  // so a key can be compared whatever was measured.
  EXPECT_EQ(quantise(std::nan("")), 0);
  EXPECT_EQ(quantise(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(quantise(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(quantise(-1e300), std::numeric_limits<std::int64_t>::min());
  // The first field is carried over as it is; the other four are divided into millionths, so 1.0
  // becomes 1000000 and -1e-6 becomes -1.
  const QuantisedKey key = quantise(OrderKey{-2, 1.0, 0.0, -1e-6, 2e-6});
  EXPECT_EQ(key, (QuantisedKey{-2, 1000000, 0, -1, 2}));
}

TEST(ApplyNamingStep, UnchangedElementsKeepTheirNumbersAndNames) {
  doc::BodyElementTable table = named_table(ElementKind::edge, 3);
  const doc::BodyElementTable before = table;
  // The kernel lists them in another order now.
  const auto rows = apply_naming_step(table, step_of(7, ElementKind::edge, {entry({2}), entry({0}), entry({1})}));
  // Each entry has one origin and no origin is shared, so the number moves with the element: index
  // 0 now holds number 2. Nothing fresh is made, which is why the whole table, counter included,
  // equals its copy.
  EXPECT_THAT(numbers_by_index(rows), ElementsAre(2, 0, 1));
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:1/e[edge:000002]#0", "ft:1/e[edge:000000]#0", "ft:1/e[edge:000001]#0"));
  EXPECT_EQ(table, before);
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(),
                             [](const NamedElement& a, const NamedElement& b) { return a.name < b.name; }));
}

TEST(ApplyNamingStep, ASplitEdgeGetsTwoNewNumbersAndRetiresWithBoth) {
  doc::BodyElementTable table = named_table(ElementKind::edge, 5);
  // Edge 4 splits; the piece listed first lies further along x, so it takes counter 1.
  const auto rows = apply_naming_step(
      table, step_of(7, ElementKind::edge,
                     {entry({0}), entry({1}), entry({2}), entry({3}), entry({4}, {}, 9.0), entry({4}, {}, 1.0)}));
  // Names are settled first, then numbers go out in name order. Index 5 (x = 1) is "#0" and gets
  // 5; index 4 (x = 9) is "#1" and gets 6. Number 4 belongs to neither piece, since two claim it.
  EXPECT_THAT(numbers_by_index(rows), ElementsAre(0, 1, 2, 3, 6, 5));
  EXPECT_EQ(names_by_index(rows)[4], "ft:7/e@4#1");
  EXPECT_EQ(names_by_index(rows)[5], "ft:7/e@4#0");
  EXPECT_FALSE(table.entries[4].live);
  EXPECT_THAT(table.entries[4].successors, ElementsAre(5, 6));
  EXPECT_EQ(table.entries[4].name, "ft:1/e[edge:000004]#0");  // a retired record keeps its name
  EXPECT_FALSE(table.entries[5].tie);
  EXPECT_EQ(table.next_number, 7u);
  expect_consistent(table);
}

TEST(ApplyNamingStep, MergedFacesKeepTheLowerNumber) {
  doc::BodyElementTable table = named_table(ElementKind::face, 6);
  const std::string name_of_3 = table.entries[3].name;
  const auto rows = apply_naming_step(
      table, step_of(8, ElementKind::face, {entry({0}), entry({1}), entry({2}), entry({5, 3}), entry({4})}));
  // One entry claims both 5 and 3 and nobody else does, so it continues 3 whatever the order of
  // its origins. Number 5 is retired pointing at 3, and no new number is used.
  EXPECT_THAT(numbers_by_index(rows), ElementsAre(0, 1, 2, 3, 4));
  EXPECT_EQ(table.entries[3].name, name_of_3);
  EXPECT_TRUE(table.entries[3].live);
  EXPECT_FALSE(table.entries[3].tie);
  EXPECT_FALSE(table.entries[5].live);
  EXPECT_THAT(table.entries[5].successors, ElementsAre(3));
  EXPECT_EQ(table.next_number, 6u);
  expect_consistent(table);
}

TEST(ApplyNamingStep, PiecesMixedFromSeveralElementsNameEveryOrigin) {
  doc::BodyElementTable table = named_table(ElementKind::face, 3);
  const auto rows =
      apply_naming_step(table, step_of(4, ElementKind::face, {entry({0}), entry({1, 2}, {}, 1.0), entry({2}, {}, 2.0)}));
  // Both pieces claim face 2, which joins them and face 1 into one group. The second piece came
  // from 2 alone, yet its name lists "@1,2" and it counts as a successor of face 1 too.
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:1/f[face:000000]#0", "ft:4/f@1,2#0", "ft:4/f@1,2#1"));
  EXPECT_THAT(numbers_by_index(rows), ElementsAre(0, 3, 4));
  EXPECT_THAT(table.entries[1].successors, ElementsAre(3, 4));
  EXPECT_THAT(table.entries[2].successors, ElementsAre(3, 4));
  expect_consistent(table);
}

TEST(ApplyNamingStep, EqualKeysAreTiedAndKeepIndexOrder) {
  doc::BodyElementTable table(ElementKind::face);
  const auto rows = apply_naming_step(
      table, step_of(3, ElementKind::face,
                     {entry({}, {"fc:9.1"}, 5.0), entry({}, {"fc:9.1"}, 5.0), entry({}, {"fc:9.1"}, 7.0),
                      entry({}, {"fc:9.2"}, 5.0)}));
  // The entry seeded by fc:9.2 has the same key as the first two but another stem, so it counts
  // from 0 and is not tied. The one at x = 7 shares their stem but not their key.
  EXPECT_THAT(names_by_index(rows),
              ElementsAre("ft:3/f[fc:9.1]#0", "ft:3/f[fc:9.1]#1", "ft:3/f[fc:9.1]#2", "ft:3/f[fc:9.2]#0"));
  std::vector<bool> ties;
  for (std::uint64_t number : numbers_by_index(rows)) ties.push_back(table.entries[number].tie);
  EXPECT_THAT(ties, ElementsAre(true, true, false, false));
  expect_consistent(table);
}

TEST(ApplyNamingStep, KeysEqualOnlyAfterQuantisingAreTied) {
  doc::BodyElementTable table(ElementKind::vertex);
  // The two positions are 1000000 and 1000000.4 millionths, which both round to 1000000.
  apply_naming_step(table, step_of(3, ElementKind::vertex, {entry({}, {}, 1.0), entry({}, {}, 1.0 + 4e-7)}));
  EXPECT_TRUE(table.entries[0].tie);
  EXPECT_TRUE(table.entries[1].tie);
}

TEST(ApplyNamingStep, NewNumbersFollowTheByteOrderOfNames) {
  doc::BodyElementTable table = named_table(ElementKind::edge, 1);
  std::vector<StepEntry> pieces;
  // Rising `x` makes the counter equal to the index, which isolates the effect of name order on
  // the numbers.
  for (int i = 0; i < 12; ++i) pieces.push_back(entry({0}, {}, i));
  const auto rows = apply_naming_step(table, step_of(2, ElementKind::edge, pieces));
  const std::vector<std::string> names = names_by_index(rows);
  const std::vector<std::uint64_t> numbers = numbers_by_index(rows);
  EXPECT_EQ(names[2], "ft:2/e@0#2");
  EXPECT_EQ(names[10], "ft:2/e@0#10");
  EXPECT_LT(numbers[10], numbers[2]);
  // As text, "#10" and "#11" sort between "#1" and "#2", so indices 10 and 11 take numbers 3 and 4
  // and index 2 has to wait for 5.
  EXPECT_THAT(numbers, ElementsAre(1, 2, 5, 6, 7, 8, 9, 10, 11, 12, 3, 4));
  EXPECT_THAT(table.entries[0].successors, ElementsAreArray({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  expect_consistent(table);
}

TEST(ApplyNamingStep, ANameALiveRecordHoldsIsSkipped) {
  doc::BodyElementTable table(ElementKind::edge);
  apply_naming_step(table, step_of(3, ElementKind::edge, {entry({})}));
  ASSERT_EQ(table.entries[0].name, "ft:3/e#0");
  // The same feature again keeps edge 0 and adds an edge of the same lineage: "#0" is taken.
  const auto rows = apply_naming_step(table, step_of(3, ElementKind::edge, {entry({0}), entry({}), entry({})}));
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:3/e#0", "ft:3/e#1", "ft:3/e#2"));
  expect_consistent(table);
}

TEST(ApplyNamingStep, ANameThisRunRetiresIsNotFreeYet) {
  doc::BodyElementTable table(ElementKind::edge);
  apply_naming_step(table, step_of(3, ElementKind::edge, {entry({})}));
  // The entry names no origin, so edge 0 ends in this run, but its name still counts as held while
  // the new one is chosen. Hence "#1", and no successor links the two.
  const auto rows = apply_naming_step(table, step_of(3, ElementKind::edge, {entry({})}));
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:3/e#1"));
  EXPECT_FALSE(table.entries[0].live);
  EXPECT_TRUE(table.entries[0].successors.empty());
  expect_consistent(table);
}

TEST(ApplyNamingStep, OriginsThatAreNotLiveAreIgnored) {
  doc::BodyElementTable table = named_table(ElementKind::face, 2);
  apply_naming_step(table, step_of(2, ElementKind::face, {entry({0})}));  // retires 1
  ASSERT_FALSE(table.entries[1].live);
  // Number 1 is retired and 99 was never handed out. With both ignored the entry has no origin
  // left, so its name has no "@" part and it takes the next number, 2.
  const auto rows = apply_naming_step(table, step_of(3, ElementKind::face, {entry({0}), entry({1, 99})}));
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:1/f[face:000000]#0", "ft:3/f#0"));
  EXPECT_THAT(numbers_by_index(rows), ElementsAre(0, 2));
  EXPECT_TRUE(table.entries[1].successors.empty());  // retired records never change again
  expect_consistent(table);
}

TEST(ApplyNamingStep, AnEmptyStepRetiresEverythingWithoutSuccessors) {
  doc::BodyElementTable table = named_table(ElementKind::vertex, 3);
  // No entry claims the old vertices, so nothing can follow them. Their three records remain,
  // which keeps the numbers from being given out again.
  EXPECT_TRUE(apply_naming_step(table, step_of(4, ElementKind::vertex, {})).empty());
  for (const doc::ElementRecord& record : table.entries) {
    EXPECT_FALSE(record.live);
    EXPECT_TRUE(record.successors.empty());
  }
  expect_consistent(table);
}

// Continuing elements keep their names and a fresh element alone under its stem needs no order:
// only elements sharing a stem are measured, and their order is still the measured one.
TEST(ApplyNamingStep, SignaturesAreMeasuredOnlyForFreshNamesThatShareAStem) {
  doc::BodyElementTable table = named_table(ElementKind::face, 2);
  // Entries 0 and 1 continue. Entries 2 and 3 share the stem "ft:5/f", and the last stands alone
  // because its seed is part of its stem.
  Step step = step_of(5, ElementKind::face, {entry({0}), entry({1}), entry({}), entry({}), entry({}, {"fc:9.1"})});
  std::vector<std::uint64_t> asked;
  step.order_key = [&](std::uint64_t index) {
    asked.push_back(index);
    OrderKey key;
    // Negating the index reverses the order: index 3 has x = -3 and takes "#0", index 2 has -2 and
    // takes "#1".
    key.x = -static_cast<double>(index);
    return key;
  };
  const auto rows = apply_naming_step(table, std::move(step));
  EXPECT_THAT(asked, ElementsAre(2, 3));
  EXPECT_THAT(names_by_index(rows), ElementsAre("ft:1/f[face:000000]#0", "ft:1/f[face:000001]#0", "ft:5/f#1",
                                                "ft:5/f#0", "ft:5/f[fc:9.1]#0"));
}

// ---- The body's numbering --------------------------------------------------------------------------

doc::Body body_with_faces(std::uint64_t number, std::size_t faces) {
  // The length of `face_names` is the body's face count; the numbers and tables start out empty.
  doc::Body body;
  body.number = number;
  body.id = "bd:" + std::to_string(number);
  body.face_names.assign(faces, "Face");
  return body;
}

TEST(BodyNumbering, IdsAndPositions) {
  doc::Body body = body_with_faces(3, 4);
  // With no number table yet, the position itself serves as the number.
  EXPECT_EQ(body.face_id(2), "fc:3.2");
  EXPECT_EQ(body.face_index_of(3), 3u);
  EXPECT_EQ(body.face_index_of(4), std::nullopt);  // only below the face count
  EXPECT_EQ(body.edge_index_of(40), 40u);           // edges are not counted here
  EXPECT_EQ(body.vertex_index_of(7), 7u);
  body.face_numbers = {14, 2};
  body.edge_numbers = {5};
  EXPECT_EQ(body.face_id(0), "fc:3.14");
  EXPECT_EQ(body.face_id(3), "fc:3.3");  // past the number table: the position itself
  EXPECT_EQ(body.edge_id(0), "eg:3.5");
  EXPECT_EQ(body.vertex_id(6), "vx:3.6");
  EXPECT_EQ(body.face_index_of(2), 1u);
  // Once a number table exists, lookup goes by its contents alone. So 3 is not found, although
  // `face_id(3)` still falls back to the position.
  EXPECT_EQ(body.face_index_of(3), std::nullopt);
  EXPECT_EQ(body.edge_index_of(0), std::nullopt);
}

TEST(BodyNumbering, AStepThatDoesNotFitTheShapeFallsBackToEveryLiveNumber) {
  doc::Body body = body_with_faces(1, 5);
  body.apply_face_step(new_body_step(2, 5, ElementKind::face));
  EXPECT_THAT(body.face_numbers, ElementsAre(0, 1, 2, 3, 4));

  body.face_names.assign(5, "Face");
  // The step's two entries cannot be matched to five faces, so its feature 3 is not used either.
  // Each face instead takes all of 0 to 4 as origins under "ft:0"; with every origin shared no
  // number continues, and 5 to 9 are new.
  body.apply_face_step(new_body_step(3, 2, ElementKind::face));  // two entries for five faces
  EXPECT_THAT(body.face_numbers, ElementsAre(5, 6, 7, 8, 9));
  // The names digest the origins every face shares; spelled out, they list them.
  const std::string digest = "ft:0/f@~" + hex16(fnv1a64("0,1,2,3,4"));
  EXPECT_EQ(body.face_table.entries[5].name, digest + "#0");
  EXPECT_EQ(body.face_table.entries[9].name, digest + "#4");
  EXPECT_EQ(name_text(body.face_table.entries[5]), "ft:0/f@0,1,2,3,4#0");
  EXPECT_EQ(name_text(body.face_table.entries[9]), "ft:0/f@0,1,2,3,4#4");
  // This name holds no digest, so spelling it out changes nothing.
  EXPECT_EQ(name_text(body.face_table.entries[0]), body.face_table.entries[0].name);
  EXPECT_TRUE(body.face_table.entries[5].tie);  // nothing to measure: every key is zero
  for (std::uint64_t retired = 0; retired < 5; ++retired) {
    EXPECT_THAT(body.face_table.entries[retired].successors, ElementsAre(5, 6, 7, 8, 9)) << retired;
  }
  expect_consistent(body.face_table);

  body.face_names.assign(1, "Face");
  // An empty step does not fit one face, so the fallback runs again with origins 5 to 9. A single
  // claimant is a merge, which keeps 5 and retires the rest towards it.
  body.apply_face_step(Step{});
  EXPECT_THAT(body.face_numbers, ElementsAre(5));  // one face continues the smallest number
  EXPECT_THAT(body.face_table.entries[9].successors, ElementsAre(5));
}

TEST(BodyNumbering, WithoutLiveRecordsTheFallbackNamesEveryElementNew) {
  doc::Body body = body_with_faces(1, 2);
  body.apply_face_step(Step{});
  EXPECT_THAT(body.face_numbers, ElementsAre(0, 1));
  // There is no live number to name as an origin, so the "@" part is missing and the counter alone
  // tells the two faces apart.
  EXPECT_EQ(body.face_table.entries[0].name, "ft:0/f#0");
  EXPECT_EQ(body.face_table.entries[1].name, "ft:0/f#1");
  EXPECT_EQ(body.face_table.kind, ElementKind::face);
  EXPECT_EQ(body.face_table.entries[1].kind, 0u);
}

TEST(BodyNumbering, ABodyWithoutExactGeometryHasNoEdgesOrVertices) {
  doc::Body body = body_with_faces(1, 2);
  // The three entries would otherwise give numbers 0 to 2. For a mesh both the numbers and the
  // edge table must stay empty, even when a step is supplied.
  body.representation = "mesh";
  body.apply_edge_step(new_body_step(2, 3, ElementKind::edge));
  body.apply_vertex_step(new_body_step(2, 3, ElementKind::vertex));
  EXPECT_TRUE(body.edge_numbers.empty());
  EXPECT_TRUE(body.edge_table.entries.empty());
  EXPECT_TRUE(body.vertex_numbers.empty());
}

}  // namespace
}  // namespace kelvo::naming
