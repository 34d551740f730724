// drawing.set_view in process: which keys each kind of view takes, the order the checks answer in,
// breaks and break-outs and who owns them, the defaults a new break-out reads off the picture, and
// refusals that change nothing.
#include <memory>

#include "commands/drawing/drawing_commands.hpp"
#include "document/body_creation.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::bus::test {
namespace {

struct Refused {
  std::string id;
  json args;
  std::vector<std::string> entities;
};

// A third-angle sheet around a 100 x 40 x 10 block: a front view with a top view above it, a
// right view, a section to its left, a detail and an auxiliary view of it, a flat pattern and an
// isometric view of its own.
struct ViewSettings : DrawingCommands {
  void SetUp() override {
    kernel::KernelError error;
    doc::BodyDraft draft;
    draft.shape_text = "box";
    draft.shape = std::make_shared<const kernel::Solid>(kernel::make_box({0, 0, 0}, 100, 40, 10, error));
    draft.face_names.assign(6, "Face");
    document.create_body(std::move(draft));
    doc::add_drawing(document, "Drawing1", doc::DraftingStandard::asme, doc::ProjectionAngle::third, options());
    doc::add_sheet(document, doc::DrawingNumber{1}, {"Sheet1", 420, 297, 1}, options());
    doc::place_view(document, doc::SheetNumber{1}, {{"View1", {}, {}, false, false}, doc::ViewDirection::front, 150, 150}, options());
    doc::project_view(document, doc::ViewNumber{1}, {{"Top", {}, {}, false, false}, doc::ProjectionSide::above, 40}, options());
    doc::project_view(document, doc::ViewNumber{1}, {{"Right", {}, {}, false, false}, doc::ProjectionSide::right, 40}, options());
    doc::section_view(document, doc::ViewNumber{1}, {{"Section", {}, {}, false, false}, doc::ProjectionSide::left, 40}, 5, options());
    doc::detail_view(document, doc::ViewNumber{1}, {{"Detail", {}, {}, false, false}, {10, 0, 8}, 300, 50}, options());
    doc::auxiliary_view(document, doc::ViewNumber{1}, {{"Aux", {}, {}, false, false}, doc::ProjectionSide::right, 40}, {"fc:1.1", 0}, options());
    doc::flat_pattern_view(document, doc::SheetNumber{1}, {"Flat", doc::BodyNumber{1}, 350, 250, {}}, options());
    doc::place_view(document, doc::SheetNumber{1}, {{"Iso", {}, {}, false, false}, doc::ViewDirection::isometric, 350, 100}, options());
  }

  json ok(json args) {
    const std::size_t steps = document.undo_steps().size();
    const json result = DrawingCommands::ok("drawing.set_view", args);
    EXPECT_EQ(document.undo_steps().size(), steps + 1) << args;
    return result;
  }
  // The refusal, after checking that nothing changed.
  Refused refused(json args) {
    const doc::DrawingTable before = document.drawings();
    const std::uint64_t revision = document.revision();
    const std::size_t steps = document.undo_steps().size();
    const Outcome answer = run("drawing.set_view", args);
    EXPECT_TRUE(document.drawings() == before) << args;
    EXPECT_EQ(document.revision(), revision) << args;
    EXPECT_EQ(document.undo_steps().size(), steps) << args;
    if (answer.ok) {
      ADD_FAILURE() << args << " was accepted";
      return {};
    }
    const json error = answer.error.to_json();
    return {error.value("messageId", std::string()), error.value("messageArgs", json::object()), answer.error.entities};
  }
  std::string refused_id(json args) { return refused(std::move(args)).id; }
  const doc::View& view(const char* id) { return *doc::find_drawing_view(document, id); }
  // The view as query.drawings lists it.
  json listed(const char* id) {
    const json drawings = DrawingCommands::ok("query.drawings")["drawings"];
    for (const json& drawing : drawings) {
      for (const json& sheet : drawing["sheets"]) {
        for (const json& listed : sheet["views"]) {
          if (listed["id"] == id) return listed;
        }
      }
    }
    ADD_FAILURE() << id << " is not listed";
    return {};
  }
};

TEST_F(ViewSettings, EachKindRefusesTheKeysItDoesNotCarry) {
  const json band = {{"axis", "y"}, {"from", 10}, {"to", 20}};
  const json window = {{"x", 50}, {"y", 5}};
  struct Row {
    const char* view;
    json sent;
    const char* refusal;
  };
  const Row rows[] = {
      {"vw:2", {{"direction", "top"}}, "drawing_view.projected_from_aim_place"},
      {"vw:2", {{"x", 10}}, "drawing_view.projected_from_aim_place"},
      {"vw:4", {{"y", 10}}, "drawing_view.projected_from_aim_place"},
      {"vw:6", {{"direction", "top"}}, "drawing_view.projected_from_aim_place"},
      {"vw:6", {{"x", 10}}, "drawing_view.projected_from_aim_place"},
      {"vw:5", {{"direction", "top"}}, "drawing_view.detail_looks_exactly_where"},
      {"vw:1", {{"offset", 20}}, "drawing_view.projected_from_anything_offset"},
      {"vw:8", {{"offset", 20}}, "drawing_view.projected_from_anything_offset"},
      {"vw:5", {{"offset", 20}}, "drawing_view.detail_view_placed_rather"},
      {"vw:1", {{"section", 2}}, "drawing_view.projected_from_anything_section"},
      {"vw:8", {{"section", 2}}, "drawing_view.projected_from_anything_section"},
      {"vw:5", {{"section", 2}}, "drawing_view.detail_view_placed_rather"},
      {"vw:6", {{"section", 2}}, "drawing_view.auxiliary_view_cut_built"},
      {"vw:1", {{"detail", {{"radius", 3}}}}, "drawing_view.detail_view_window"},
      {"vw:8", {{"detail", {{"radius", 3}}}}, "drawing_view.detail_view_window"},
      {"vw:2", {{"detail", {{"radius", 3}}}}, "drawing_view.detail_view_window"},
      {"vw:4", {{"detail", {{"radius", 3}}}}, "drawing_view.detail_view_window"},
      {"vw:6", {{"detail", {{"radius", 3}}}}, "drawing_view.detail_view_window"},
      {"vw:1", {{"auxiliary", {{"face", "fc:1.2"}}}}, "drawing_view.auxiliary_view_face_fold"},
      {"vw:8", {{"auxiliary", {{"face", "fc:1.2"}}}}, "drawing_view.auxiliary_view_face_fold"},
      {"vw:2", {{"auxiliary", {{"face", "fc:1.2"}}}}, "drawing_view.auxiliary_view_face_fold"},
      {"vw:4", {{"auxiliary", {{"face", "fc:1.2"}}}}, "drawing_view.auxiliary_view_face_fold"},
      {"vw:5", {{"auxiliary", {{"face", "fc:1.2"}}}}, "drawing_view.auxiliary_view_face_fold"},
      {"vw:8", {{"broken", band}}, "drawing_view.isometric_view_drawn_whole"},
      {"vw:4", {{"broken", band}}, "drawing_view.section_view_follows_parent"},
      {"vw:5", {{"broken", band}}, "drawing_view.detail_view_drawn_whole"},
      {"vw:6", {{"broken", band}}, "drawing_view.auxiliary_view_drawn_whole"},
      {"vw:4", {{"breakout", window}}, "drawing_view.section_view_already_cut"},
      {"vw:5", {{"breakout", window}}, "drawing_view.detail_view_enlarges_parent"},
      {"vw:6", {{"breakout", window}}, "drawing_view.auxiliary_view_drawn_whole"},
  };
  for (const Row& row : rows) {
    json args = row.sent;
    args["view"] = row.view;
    const Refused answer = refused(args);
    EXPECT_EQ(answer.id, row.refusal) << args;
    EXPECT_EQ(answer.entities, std::vector<std::string>{row.view}) << args;
  }
  const std::pair<const char*, json> flat_keys[] = {
      {"direction", "top"},  {"hiddenLines", true}, {"tangentEdges", false}, {"offset", 20},
      {"section", nullptr},  {"detail", {{"radius", 3}}}, {"auxiliary", nullptr}, {"broken", nullptr},
      {"breakout", nullptr}};
  for (const auto& [key, value] : flat_keys) {
    const Refused answer = refused({{"view", "vw:7"}, {key, value}});
    EXPECT_EQ(answer.id, "drawing_view.flat_pattern_key_means_nothing") << key;
    EXPECT_EQ(answer.args, (json{{"key", key}}));
  }
  EXPECT_EQ(refused({{"view", "vw:6"}, {"auxiliary", {{"face", "fc:1.0"}}}, {"section", 1}}).id,
            "drawing_view.auxiliary_view_cut_built");
}

TEST_F(ViewSettings, EachKindTakesTheKeysItCarries) {
  struct Row {
    const char* view;
    json sent;
  };
  const Row rows[] = {
      {"vw:1", {{"bodies", json::array()}, {"direction", "top"}, {"x", 10}, {"y", 20}, {"scale", 2}}},
      {"vw:8", {{"hiddenLines", true}, {"tangentEdges", true}, {"scale", nullptr}}},
      {"vw:2", {{"offset", 25}, {"section", nullptr}, {"bodies", {"bd:1"}}}},
      {"vw:4", {{"offset", 25}, {"section", -3.5}}},
      {"vw:5", {{"x", 1}, {"y", 2}, {"detail", {{"radius", 4}}}}},
      {"vw:6", {{"offset", 12}, {"auxiliary", {{"face", "fc:1.0"}}}}},
      {"vw:7", {{"x", 1}, {"y", 2}, {"scale", 0.5}}},
      {"vw:8", {{"breakout", {{"x", 1}, {"y", 2}}}}},
  };
  for (const Row& row : rows) {
    json args = row.sent;
    args["view"] = row.view;
    const json reply = ok(args);
    EXPECT_EQ(reply["view"], row.view);
    EXPECT_EQ(reply["sheet"], "sh:1");
    EXPECT_EQ(reply["drawing"], "dw:1");
  }
  EXPECT_EQ(view("vw:5").detail, (doc::DetailWindow{10, 0, 4}));
  EXPECT_EQ(view("vw:6").auxiliary, (doc::AuxiliaryHinge{"fc:1.0", 180}));
  EXPECT_EQ(view("vw:6").offset, 12);
  EXPECT_EQ(view("vw:4").section, -3.5);
  EXPECT_FALSE(view("vw:2").section);
  EXPECT_EQ(view("vw:2").bodies, std::vector<doc::BodyNumber>{doc::BodyNumber{1}});
}

TEST_F(ViewSettings, ValuesAreCheckedInTheOrderTheyAreRead) {
  const std::pair<json, Refused> rows[] = {
      {{{"scale", 0}, {"hiddenLines", 1}}, {"drawing_refusal.scale_greater_zero", json::object()}},
      {{{"offset", 0}}, {"drawing_view.offset_greater_zero", json::object()}},
      {{{"auxiliary", "fc:1.2"}}, {"drawing_view.auxiliary_view_face_fold", {{"name", "View1"}, {"id", "vw:1"}}}},
  };
  for (const auto& [sent, expected] : rows) {
    json args = sent;
    args["view"] = "vw:1";
    const Refused answer = refused(args);
    EXPECT_EQ(answer.id, expected.id) << args;
    EXPECT_EQ(answer.args, expected.args) << args;
  }
  EXPECT_EQ(refused_id({{"view", "vw:1"}}), "drawing_view.drawing_set_view_sent_nothing");
  EXPECT_EQ(refused_id({{"view", "vw:1"}, {"group", "g"}}), "drawing_view.drawing_set_view_sent_nothing");
  EXPECT_EQ(refused_id({{"view", "vw:99"}, {"x", 1}}), "entity.unknown_view");
  EXPECT_EQ(refused_id({{"view", "vw:2"}, {"offset", 5}, {"x", 1}}), "drawing_view.projected_from_aim_place");
  EXPECT_EQ(refused_id({{"view", "vw:1"}, {"offset", 5}, {"x", 1}}), "drawing_view.projected_from_anything_offset");
  EXPECT_EQ(refused_id({{"view", "vw:5"}, {"section", 1}, {"direction", "top"}}),
            "drawing_view.detail_looks_exactly_where");
  EXPECT_EQ(refused_id({{"view", "vw:6"}, {"section", 1}, {"direction", "top"}}),
            "drawing_view.projected_from_aim_place");

  // A flat-pattern view draws one body that develops; the key check comes before the count.
  EXPECT_EQ(refused({{"view", "vw:7"}, {"bodies", json::array()}}).args, (json{{"count", 0}}));
  EXPECT_EQ(refused({{"view", "vw:7"}, {"bodies", {"bd:1", "bd:1"}}}).args, (json{{"count", 2}}));
  EXPECT_EQ(refused({{"view", "vw:7"}, {"bodies", json::array()}, {"broken", nullptr}}).args,
            (json{{"key", "broken"}}));
  EXPECT_EQ(refused({{"view", "vw:7"}, {"bodies", {"bd:1"}}}).id, "flat_pattern.body_carries_sheet_metal");
  // The face is checked afresh: one the front view sees square on is no hinge.
  EXPECT_EQ(refused({{"view", "vw:6"}, {"auxiliary", {{"face", "fc:1.2"}}}}).args["face"], "fc:1.2");
  const doc::DrawingTable before = document.drawings();
  const json unread = {{"view", "vw:6"}, {"auxiliary", {{"face", "fc:1.9"}}}};
  EXPECT_EQ(run("drawing.set_view", unread).error.to_json()["code"], "UNKNOWN_ENTITY");
  EXPECT_TRUE(document.drawings() == before);
}

TEST_F(ViewSettings, AWriteIsOneStepEvenWhenNothingDiffers) {
  const std::uint64_t revision = document.revision();
  const json reply = ok({{"view", "vw:1"}, {"hiddenLines", false}});
  EXPECT_EQ(reply["hiddenLines"], false);
  EXPECT_EQ(document.revision(), revision + 1);
  EXPECT_EQ(document.undo_steps().back().label, "Set view View1");

  ok({{"view", "vw:2"}, {"section", 12.5}});
  EXPECT_EQ(listed("vw:2")["section"], 12.5);
  EXPECT_FALSE(listed("vw:2")["sectionArrow"].is_null());
  ok({{"view", "vw:2"}, {"section", nullptr}});
  EXPECT_TRUE(listed("vw:2")["section"].is_null());
  EXPECT_TRUE(listed("vw:2")["sectionArrow"].is_null());

  // Turning the base view turns what hangs off it; nothing below it is rewritten.
  const doc::View right = view("vw:3");
  ok({{"view", "vw:1"}, {"direction", "top"}});
  EXPECT_TRUE(view("vw:3") == right);
  EXPECT_EQ(listed("vw:3")["direction"], "right");
  EXPECT_EQ(listed("vw:3")["rotation"], 90);

  ok({{"view", "vw:1"}, {"scale", 2}});
  ok({{"view", "vw:1"}, {"scale", nullptr}});
  EXPECT_FALSE(view("vw:1").scale);
}

TEST_F(ViewSettings, BreaksAreReadWithTheirDefaultGap) {
  const std::pair<json, Refused> rows[] = {
      {{{"axis", "x"}, {"from", 40}, {"to", 40}}, {"drawing_view.broken_greater_broken_from", json::object()}},
      {{{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 0}},
       {"drawing_view.broken_gap_greater_zero", {{"limit", "10"}}}},
  };
  for (const auto& [sent, expected] : rows) {
    const Refused answer = refused({{"view", "vw:1"}, {"broken", sent}});
    EXPECT_EQ(answer.id, expected.id) << sent;
    EXPECT_EQ(answer.args, expected.args) << sent;
    EXPECT_TRUE(answer.entities.empty()) << sent;
  }
  ok({{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}}}});
  EXPECT_EQ(view("vw:1").broken, (doc::ViewBreak{false, 40, 70, 10}));
  ok({{"view", "vw:1"}, {"broken", {{"axis", "y"}, {"from", 1}, {"to", 4}, {"gap", 2.5}}}});
  EXPECT_EQ(view("vw:1").broken, (doc::ViewBreak{true, 1, 4, 2.5}));
}

TEST_F(ViewSettings, ABreakBelongsToTheViewThatOwnsItsAxis) {
  const json along_x = {{"axis", "x"}, {"from", 40}, {"to", 70}};
  const json along_y = {{"axis", "y"}, {"from", 2}, {"to", 6}};
  const Refused top = refused({{"view", "vw:2"}, {"broken", along_x}});
  EXPECT_EQ(top.id, "drawing_view.folded_off_about_axis");
  EXPECT_EQ(top.args, (json{{"name", "Top"}, {"id", "vw:2"}, {"parent", "vw:1"}}));
  EXPECT_EQ(top.entities, (std::vector<std::string>{"vw:2", "vw:1"}));

  // The top view's own break along y stands in the way of the front view's along x.
  ok({{"view", "vw:2"}, {"broken", along_y}});
  const Refused carries = refused({{"view", "vw:1"}, {"broken", along_x}});
  EXPECT_EQ(carries.id, "drawing_view.folded_off_already_carries");
  EXPECT_EQ(carries.args, (json{{"name", "Top"}, {"id", "vw:2"}, {"name2", "View1"}, {"example", "{broken: null}"}}));
  EXPECT_EQ(carries.entities, (std::vector<std::string>{"vw:1", "vw:2"}));
  ok({{"view", "vw:2"}, {"broken", nullptr}});

  ok({{"view", "vw:1"}, {"broken", along_x}});
  EXPECT_EQ(listed("vw:2")["broken"]["gap"], 10);
  EXPECT_EQ(listed("vw:2")["brokenBy"], "vw:1");
  EXPECT_TRUE(listed("vw:3")["brokenBy"].is_null());
  // Null on a view that only inherits its break is accepted and leaves the break as it is.
  ok({{"view", "vw:2"}, {"broken", nullptr}});
  EXPECT_EQ(listed("vw:2")["brokenBy"], "vw:1");
  // A second band on the owner replaces the first.
  ok({{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 10}, {"to", 20}}}});
  EXPECT_EQ(view("vw:1").broken->from, 10);

  ok({{"view", "vw:1"}, {"broken", along_y}});
  const Refused right = refused({{"view", "vw:3"}, {"broken", along_x}});
  EXPECT_EQ(right.id, "drawing_view.already_broken_view_drawn");
  EXPECT_EQ(right.args, (json{{"name", "Right"}, {"id", "vw:3"}, {"owner", "vw:1"}}));
  EXPECT_EQ(right.entities, (std::vector<std::string>{"vw:3", "vw:1"}));
}

TEST_F(ViewSettings, ABreakOutIsMergedAndDefaultedOffThePicture) {
  const std::pair<json, Refused> rows[] = {
      {{{"radius", 3}}, {"drawing_view.breakout_missing", {{"key", "x"}}}},
      {{{"x", 1}}, {"drawing_view.breakout_missing", {{"key", "y"}}}},
      {{{"x", 1}, {"y", 1}, {"radius", 0}, {"depth", -1}}, {"drawing_view.breakout_not_positive", {{"key", "radius"}}}},
      {{{"x", 1}, {"y", 1}, {"depth", -1}}, {"drawing_view.breakout_not_positive", {{"key", "depth"}}}},
  };
  for (const auto& [sent, expected] : rows) {
    const Refused answer = refused({{"view", "vw:1"}, {"breakout", sent}});
    EXPECT_EQ(answer.id, expected.id) << sent;
    EXPECT_EQ(answer.args, expected.args) << sent;
  }
  // A front view of the block: a quarter of the smaller of 100 and 10, half of 40.
  ok({{"view", "vw:1"}, {"breakout", {{"x", 50}, {"y", 5}}}});
  ASSERT_TRUE(view("vw:1").breakout);
  EXPECT_NEAR(view("vw:1").breakout->radius, 2.5, 1e-3);
  EXPECT_NEAR(view("vw:1").breakout->depth, 20, 1e-3);
  ok({{"view", "vw:1"}, {"breakout", {{"radius", 3}}}});
  EXPECT_EQ(view("vw:1").breakout->x, 50);
  EXPECT_EQ(view("vw:1").breakout->radius, 3);
  EXPECT_NEAR(view("vw:1").breakout->depth, 20, 1e-3);
  ok({{"view", "vw:1"}, {"breakout", nullptr}});
  EXPECT_FALSE(view("vw:1").breakout);
}

TEST_F(ViewSettings, AViewIsDrawnWithABreakOrABreakOutNotBoth) {
  const json along_x = {{"axis", "x"}, {"from", 40}, {"to", 70}};
  const json window = {{"x", 1}, {"y", 2}};
  ok({{"view", "vw:1"}, {"broken", along_x}});
  const Refused inherited = refused({{"view", "vw:2"}, {"breakout", window}});
  EXPECT_EQ(inherited.id, "drawing_view.broken_view_cannot_break_out");
  EXPECT_EQ(inherited.args["by"], "other");
  EXPECT_EQ(inherited.args["owner"], "vw:1");
  EXPECT_EQ(inherited.entities, (std::vector<std::string>{"vw:2", "vw:1"}));
  const Refused own = refused({{"view", "vw:1"}, {"breakout", window}, {"broken", nullptr}});
  EXPECT_EQ(own.args["by"], "self");
  EXPECT_EQ(own.entities, (std::vector<std::string>{"vw:1", "vw:1"}));
  // The right view does not share the front view's x band, so it may be broken out.
  ok({{"view", "vw:3"}, {"breakout", window}});
  ok({{"view", "vw:1"}, {"broken", nullptr}});

  ok({{"view", "vw:2"}, {"breakout", window}});
  const Refused child = refused({{"view", "vw:1"}, {"broken", along_x}});
  EXPECT_EQ(child.id, "drawing_view.folded_off_about_axis_2");
  EXPECT_EQ(child.entities, (std::vector<std::string>{"vw:1", "vw:2"}));
  ok({{"view", "vw:1"}, {"breakout", window}});
  const Refused pocket =
      refused({{"view", "vw:1"}, {"broken", {{"axis", "y"}, {"from", 1}, {"to", 3}}}, {"breakout", nullptr}});
  EXPECT_EQ(pocket.id, "drawing_view.broken_out_view_drawn");
  EXPECT_EQ(pocket.args, (json{{"name", "View1"}, {"id", "vw:1"}, {"example", "{breakout: null}"}}));
}

TEST_F(ViewSettings, TheResultIsJudgedWhereTwoSettingsMeet) {
  const json along_y = {{"axis", "y"}, {"from", 1}, {"to", 3}};
  const json window = {{"x", 1}, {"y", 2}};
  // Sent together to a view with neither.
  EXPECT_EQ(refused_id({{"view", "vw:1"}, {"broken", along_y}, {"breakout", window}}),
            "drawing_view.broken_out_view_drawn");
  // Turning a broken base view isometric.
  ok({{"view", "vw:1"}, {"broken", along_y}});
  EXPECT_EQ(refused_id({{"view", "vw:1"}, {"direction", "isometric"}}), "drawing_view.isometric_view_drawn_whole");
  ok({{"view", "vw:1"}, {"broken", nullptr}});
  // A cut onto a broken-out projected view, and onto one with a break of its own.
  ok({{"view", "vw:3"}, {"breakout", window}});
  EXPECT_EQ(refused_id({{"view", "vw:3"}, {"section", 4}}), "drawing_view.section_view_already_cut");
  ok({{"view", "vw:2"}, {"broken", along_y}});
  EXPECT_EQ(refused_id({{"view", "vw:2"}, {"section", 4}}), "drawing_view.section_view_follows_parent");
  ok({{"view", "vw:2"}, {"broken", nullptr}});

  // An x band of the front view reaches through the top view to a broken-out view above that.
  doc::project_view(document, doc::ViewNumber{2}, {{"Above", {}, {}, false, false}, doc::ProjectionSide::above, 30}, options());
  ok({{"view", "vw:9"}, {"breakout", window}});
  const Refused far = refused({{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}}}});
  EXPECT_EQ(far.id, "drawing_view.folded_off_about_axis_2");
  EXPECT_EQ(far.args["id"], "vw:9");
  EXPECT_EQ(far.args["name2"], "View1");
}

// A replay hands over arguments no schema checked: every odd value is refused or taken, and a
// refusal leaves the drawings as they were.
TEST_F(ViewSettings, ValuesNoSchemaCheckedAreRefusedOrTakenNeverThrown) {
  const json odd[] = {nullptr, true, "x", json::array(), json::object(), {1, 2}, {{"x", "a"}}, 1e308, -1e308, 0, -2,
                      {{"axis", "y"}, {"from", 0}, {"to", 1e308}}};
  const char* keys[] = {"bodies", "direction", "x", "y", "offset", "section", "detail", "auxiliary", "broken",
                        "breakout", "scale", "hiddenLines", "tangentEdges"};
  for (const char* view_id : {"vw:1", "vw:2", "vw:4", "vw:5", "vw:6", "vw:7", "vw:8"}) {
    for (const char* key : keys) {
      for (const json& value : odd) {
        const json args = {{"view", view_id}, {key, value}};
        const doc::DrawingTable before = document.drawings();
        Outcome answer;
        EXPECT_NO_THROW(answer = run("drawing.set_view", args)) << args;
        if (!answer.ok) {
          EXPECT_TRUE(document.drawings() == before) << args;
        }
      }
    }
  }
  for (const json& args : {json::array(), json("vw:1"), json{{"view", 1}, {"x", 1}}}) {
    EXPECT_FALSE(run("drawing.set_view", args).ok) << args;
  }
}

TEST_F(ViewSettings, UndoPutsTheViewBack) {
  const doc::DrawingTable before = document.drawings();
  ok({{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}}}, {"x", 20}});
  EXPECT_FALSE(document.drawings() == before);
  document.undo_step();
  EXPECT_TRUE(document.drawings() == before);
}

}  // namespace
}  // namespace kelvo::bus::test
