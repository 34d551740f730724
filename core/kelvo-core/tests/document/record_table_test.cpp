// The containers the model is held in: tables ordered by number, lists with a key index, and the
// drawings with the index of what they hold. What matters is that lookups stay right whatever
// order things arrive and leave in, that counters never fall, and that a copy or a kept record
// never sees a later change.
#include <gtest/gtest.h>

#include <stdexcept>

#include "model_fixture.hpp"

namespace kelvo::doc {
namespace {

using namespace kelvo::doc::testing;

std::vector<std::uint64_t> numbers(const ComponentTable& table) {
  std::vector<std::uint64_t> out;
  for (const Component& component : table) out.push_back(component.number);
  return out;
}

Component component(std::uint64_t number, std::string name = "C") {
  return make_record<Component>(EntityKind::component, number, std::move(name));
}

TEST(RecordTable, KeepsAscendingNumbersWithOneRecordPerNumber) {
  ComponentTable table;
  for (std::uint64_t number : {7, 2, 9, 4}) table.put(component(number));
  table.put(component(4, "Again"));
  EXPECT_EQ(numbers(table), (std::vector<std::uint64_t>{2, 4, 7, 9}));
  EXPECT_EQ(table.find(4)->name, "Again4");
  EXPECT_EQ(table.erase(7)->number, 7u);
  EXPECT_EQ(table.erase(7), nullptr);
  EXPECT_EQ(numbers(table), (std::vector<std::uint64_t>{2, 4, 9}));
  for (std::uint64_t absent : {0, 1, 3, 7, 10}) EXPECT_EQ(table.find(absent), nullptr) << absent;
}

TEST(RecordTable, FindsAnIdOnlyByItsOwnExactText) {
  ComponentTable table;
  table.put(component(12));
  table.put(component(5));
  const std::pair<const char*, bool> cases[] = {
      {"cp:12", true}, {"cp:012", false}, {"cp:12 ", false}, {"oc:12", false},
      {"cp:5", true},  {"cp:6", false},   {"", false},       {"12", false},
  };
  for (const auto& [id, found] : cases) EXPECT_EQ(table.find(id) != nullptr, found) << id;
  SketchTable sketches;  // a sketch keeps no id text: its own is made from its number
  sketches.put(make_sketch(3));
  EXPECT_NE(sketches.find("sk:3"), nullptr);
  EXPECT_EQ(sketches.find("sk:03"), nullptr);
}

TEST(RecordTable, TheCounterOnlyGrows) {
  ComponentTable table;
  EXPECT_EQ(table.take_number(), 1u);
  table.put(component(5));
  EXPECT_EQ(table.counter(), 5u);
  const SharedList<Component> before = table.records();
  table.erase(5);
  table.clear();
  table.raise_counter(2);
  table.restore_records(before);
  table.restore_records({});
  EXPECT_EQ(table.counter(), 5u);
  EXPECT_EQ(table.take_number(), 6u);
}

// A replayed record takes the numbers it was first given: above the counter by raising it, below
// it (it stands after records given later numbers) while no record holds them, and the counter's
// next ones after that.
TEST(RecordTable, AReplayedRecordTakesItsOwnNumbersWhileNoRecordHoldsThem) {
  struct Case {
    const char* what;
    std::uint64_t first;
    std::vector<std::uint64_t> taken;  // three numbers asked for
  };
  const std::vector<Case> cases = {
      {"above the counter", 9, {9, 10, 11}},
      {"below it, free", 2, {2, 3, 6}},  // 4 is held
      {"below it, held", 4, {6, 7, 8}},
      {"none asked", 0, {6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ComponentTable table;
    table.put(component(1));
    table.put(component(4));
    table.put(component(5));
    table.reserve_from(c.first);
    std::vector<std::uint64_t> taken;
    for (int i = 0; i < 3; ++i) {
      taken.push_back(table.take_number());
      table.put(component(taken.back()));
    }
    EXPECT_EQ(taken, c.taken);
    table.end_reservation();
    EXPECT_EQ(table.take_number(), std::max<std::uint64_t>(c.taken.back(), 5) + 1);
  }
}

TEST(RecordTable, AnEditMustNotMoveARecordOffItsNumber) {
  ComponentTable table;
  table.put(component(3));
  EXPECT_THROW(table.edit(3, [](Component& c) { c.number = 8; }), std::logic_error);
  EXPECT_EQ(numbers(table), std::vector<std::uint64_t>{3});
  EXPECT_FALSE(table.edit(4, [](Component&) { FAIL() << "no record 4"; }));
}

TEST(RecordTable, CopiesAndKeptRecordsNeverSeeLaterChanges) {
  ComponentTable table;
  for (std::uint64_t number : {1, 2, 3}) table.put(component(number));
  const ComponentTable copy = table;
  const Shared<Component> kept = table.share(2);
  table.edit(2, [](Component& c) { c.name = "Changed"; });
  table.erase(3);
  table.put(component(4));
  EXPECT_EQ(kept->name, "C2");
  EXPECT_EQ(copy.find(2)->name, "C2");
  EXPECT_EQ(numbers(copy), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(table.find(2)->name, "Changed");
  // Only what changed was copied: the untouched record is still the one both hold.
  EXPECT_EQ(&copy[0], &table[0]);
}

TEST(KeyedList, FindsTheFirstHolderInListOrderThroughInsertsAndErases) {
  FeatureList timeline;
  for (std::uint64_t number : {4, 1, 4, 2}) timeline.push_back(make_feature(number, "f" + std::to_string(number)));
  timeline.edit_at(2, [](Feature& f) { f.command = "later"; });
  EXPECT_EQ(timeline.position_of(4), 0u);
  timeline.insert(0, share_record(make_feature(2, "front")));
  EXPECT_EQ(timeline.find(2)->command, "front");
  EXPECT_EQ(timeline.position_of(4), 1u);
  timeline.erase(1);  // the first 4 goes: the later one is found
  EXPECT_EQ(timeline.find(4)->command, "later");
  EXPECT_EQ(timeline.position_of(1), 1u);
  timeline.edit_at(1, [](Feature& f) { f.number = 9; });  // a changed key is found under the new one
  EXPECT_EQ(timeline.find(1), nullptr);
  EXPECT_EQ(timeline.position_of(9), 1u);
  EXPECT_EQ(timeline.find(3), nullptr);

  const FeatureList copy = timeline;
  timeline.assign({});
  EXPECT_TRUE(timeline.empty());
  EXPECT_EQ(timeline.find(9), nullptr);
  EXPECT_EQ(copy.find(9)->number, 9u);
}

// Drawing 1: sheets sh:1 (views vw:1 with nt:1, vw:2) and sh:2 (vw:3 with nt:2); drawing 2:
// sheet sh:3 holding a view numbered vw:3 again (no command makes that) with nt:3.
DrawingTable two_drawings() {
  Drawing first = make_record<Drawing>(EntityKind::drawing, 1, "First");
  for (std::uint64_t s : {1, 2}) first.sheets.push_back(make_record<Sheet>(EntityKind::sheet, s, "Sheet"));
  first.sheets[0].views = {make_record<View>(EntityKind::drawing_view, 1, "A"),
                           make_record<View>(EntityKind::drawing_view, 2, "B")};
  first.sheets[0].views[0].annotations.push_back(make_item<Annotation>(EntityKind::annotation, 1));
  first.sheets[1].views = {make_record<View>(EntityKind::drawing_view, 3, "C")};
  first.sheets[1].views[0].annotations.push_back(make_item<Annotation>(EntityKind::annotation, 2));
  Drawing second = make_record<Drawing>(EntityKind::drawing, 2, "Second");
  second.sheets.push_back(make_record<Sheet>(EntityKind::sheet, 3, "Sheet"));
  second.sheets[0].views = {make_record<View>(EntityKind::drawing_view, 3, "Twin")};
  second.sheets[0].views[0].annotations.push_back(make_item<Annotation>(EntityKind::annotation, 3));
  DrawingTable drawings;
  drawings.put(second);
  drawings.put(first);
  return drawings;
}

// Where a lookup by number lands: drawing, sheet and the item, by id.
std::string where(const DrawingTable& drawings, EntityKind kind, std::uint64_t number) {
  const auto describe = [](const auto& place) {
    if (!place) return std::string("none");
    return doc::id_of(*place.drawing) + "/" + doc::id_of(*place.sheet) + "/" + doc::id_of(*place.item);
  };
  switch (kind) {
    case EntityKind::sheet: return describe(drawings.locate<Sheet>(number));
    case EntityKind::drawing_view: return describe(drawings.locate<View>(number));
    default: return describe(drawings.locate<Annotation>(number));
  }
}

TEST(DrawingTable, FindsWhatItHoldsWhereverChangesMovedIt) {
  DrawingTable drawings = two_drawings();
  EXPECT_EQ(where(drawings, EntityKind::drawing_view, 3), "dw:1/sh:2/vw:3");  // the first in walk order
  EXPECT_EQ(where(drawings, EntityKind::annotation, 2), "dw:1/sh:2/nt:2");
  EXPECT_EQ(drawings.counter(EntityKind::drawing_view), 3u);
  EXPECT_EQ(drawings.counter(EntityKind::annotation), 3u);

  drawings.edit(1, [](Drawing& d) {
    std::swap(d.sheets[0], d.sheets[1]);  // pages reordered
    d.sheets[1].views.erase(d.sheets[1].views.begin());  // vw:1 and its note go
  });
  EXPECT_EQ(where(drawings, EntityKind::sheet, 1), "dw:1/sh:1/sh:1");
  EXPECT_EQ(drawings.locate<Sheet>(1).sheet_index, 1u);
  EXPECT_EQ(where(drawings, EntityKind::drawing_view, 2), "dw:1/sh:1/vw:2");
  EXPECT_EQ(drawings.locate<View>(2).view_index, 0u);
  EXPECT_EQ(where(drawings, EntityKind::annotation, 1), "none");
  EXPECT_EQ(where(drawings, EntityKind::annotation, 2), "dw:1/sh:2/nt:2");

  // A copy answers from its own index, whatever happens to the original afterwards.
  const DrawingTable copy = drawings;
  drawings.erase(1);
  EXPECT_EQ(where(drawings, EntityKind::drawing_view, 3), "dw:2/sh:3/vw:3");  // the other holder now
  EXPECT_EQ(where(copy, EntityKind::drawing_view, 3), "dw:1/sh:2/vw:3");
  EXPECT_EQ(where(drawings, EntityKind::sheet, 2), "none");
  EXPECT_EQ(drawings.counter(EntityKind::sheet), 3u);
}

// As a table's, a drawing kind's numbers below the counter are taken while nothing holds them.
TEST(DrawingTable, AReplayedRecordTakesItsOwnViewNumbersWhileNoViewHoldsThem) {
  DrawingTable drawings = two_drawings();
  drawings.edit(1, [](Drawing& d) { d.sheets[0].views.erase(d.sheets[0].views.begin()); });  // vw:1 goes
  drawings.reserve_from(EntityKind::drawing_view, 1);
  EXPECT_EQ(drawings.take_number(EntityKind::drawing_view), 1u);
  drawings.end_reservation(EntityKind::drawing_view);
  drawings.reserve_from(EntityKind::drawing_view, 2);
  EXPECT_EQ(drawings.take_number(EntityKind::drawing_view), 4u);
}

TEST(DrawingTable, AChangeThatFailsHalfWayLeavesTheIndexTrue) {
  DrawingTable drawings = two_drawings();
  EXPECT_THROW(drawings.edit(1,
                             [](Drawing& d) {
                               d.sheets.erase(d.sheets.begin());
                               throw std::runtime_error("half-way");
                             }),
               std::runtime_error);
  EXPECT_EQ(where(drawings, EntityKind::sheet, 1), "none");
  EXPECT_EQ(where(drawings, EntityKind::drawing_view, 3), "dw:1/sh:2/vw:3");
  EXPECT_EQ(drawings.locate<View>(3).sheet_index, 0u);
}

TEST(DrawingTable, IdsFindOnlyTheirOwnKindSpelledExactly) {
  const DrawingTable drawings = two_drawings();
  EXPECT_NE(drawings.locate<View>("vw:2").item, nullptr);
  EXPECT_EQ(drawings.locate<View>("vw:02").item, nullptr);
  EXPECT_EQ(drawings.locate<Sheet>("vw:2").item, nullptr);
  EXPECT_EQ(drawings.locate<Annotation>("nt:9").item, nullptr);
  EXPECT_EQ(drawings.locate<TitleBlock>("tb:1").item, nullptr);
}

// Copies share chunks, so each must still see only its own changes, at every chunk boundary.
TEST(ChunkedList, ACopyNeverSeesAnotherCopysChanges) {
  ChunkedList<int, 4> list;
  for (int i = 0; i < 10; ++i) list.push_back(i);
  const ChunkedList<int, 4> kept = list;
  list.edit(4) = 40;
  list.resize(6);
  list.resize(9);
  EXPECT_EQ(std::vector<int>(list.begin(), list.end()), (std::vector<int>{0, 1, 2, 3, 40, 5, 0, 0, 0}));
  EXPECT_EQ(std::vector<int>(kept.begin(), kept.end()), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_NE(list, kept);
  ChunkedList<int, 4> again = kept;
  again.edit(9) = 9;
  EXPECT_EQ(again, kept);
  again.resize(4);
  EXPECT_EQ(again.size(), 4u);
  EXPECT_EQ(again.back(), 3);
  EXPECT_THROW(again.at(4), std::out_of_range);
  EXPECT_EQ(kept.size(), 10u);
}

}  // namespace
}  // namespace kelvo::doc
