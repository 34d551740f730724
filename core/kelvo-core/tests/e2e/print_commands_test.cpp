// The printing commands on the real kelvo-core over its WebSocket: fit calibrations recorded,
// replaced, listed and forgotten in their own file, the clearance they give a joint, and the print
// estimate and build orientation of exact and mesh bodies, with their refusals.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Builds one test-piece reading as the commands take it: the size drawn and the size that came
// out, so reading(5, 4.8) is a 5 mm feature that printed 0.2 undersize.
json reading(double nominal, double measured) { return {{"nominal", nominal}, {"measured", measured}}; }

// The identity most tests share, with `extra` laid over it. json::update lets the keys of `extra`
// win, so a case can add readings or replace one identity member, such as nozzle with 5.01, and
// leave the others valid.
json mk4_pla(json extra = json::object()) {
  json args = {{"printer", "Prusa MK4"}, {"material", "PLA"}, {"nozzle", 0.4}};
  args.update(extra);
  return args;
}

// Each test gets a core whose calibration store is a path in its own temporary folder. The path is
// known to the test, which can therefore read the file, or write it behind the running core's
// back.
class FitCalibrationCommands : public CoreSession {
protected:
  void SetUp() override {
    // The folder starts empty, so every test begins with no store on disk. The printers file is
    // pointed into the same folder, which keeps the settings of the machine running the test out
    // of the result.
    start(core_binary(), {{"KELVO_FIT_CALIBRATIONS", store.string()}, {"KELVO_PRINTERS", (settings / "printers.json").string()}});
  }
  // A missing file gives a marker text instead of a failed read, so a before and after comparison
  // also notices a file being created or deleted.
  std::string file() const { return fs::exists(store) ? test::read_text(store) : std::string("(no file)"); }

  // Must stay declared above `store`: members are initialised in declaration order, and the path
  // below is built from this folder.
  TempDir settings;
  fs::path store = settings / "fit-calibrations.json";
};

TEST_F(FitCalibrationCommands, RecordReplaceListAndForget) {
  ok("doc.new");
  // Both counts are taken after doc.new and before the first calibration command, so the
  // comparison at the end of the test covers recordings, a replacement, deletions and a refusal
  // together.
  const std::uint64_t revision_before = revision();
  const std::size_t steps_before = history_steps();
  const json listed_fresh = result_of("query.fit_calibrations");
  // A store that does not exist yet is an ordinary empty list. notRead is null here, and that is
  // what tells this case from a file that is there but cannot be used.
  EXPECT_EQ(listed_fresh, (json{{"calibrations", json::array()}, {"path", store.string()}, {"notRead", nullptr}}));

  const json made =
      ok("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8), reading(10, 9.9)}}}));
  EXPECT_EQ(event_types(made), std::vector<std::string>{"calibration.changed"});
  // The event only says that something changed. The readings and fits are in the reply, and
  // another client has to ask query.fit_calibrations for them.
  EXPECT_FALSE(made["events"][0].contains("payload")) << made;
  const json& result = made["result"];
  EXPECT_EQ(result["created"], true);
  EXPECT_EQ(result["printer"], "Prusa MK4");
  EXPECT_EQ(result["material"], "PLA");
  EXPECT_EQ(result["nozzle"], 0.4);
  // The fit is the line measured = offset + scale x nominal. Through (5, 4.8) and (10, 9.9) the
  // scale is 5.1 / 5 = 1.02 and the offset is 4.8 - 5.1 = -0.3. Two points lie exactly on their
  // line, so the worst residual is 0.
  EXPECT_NEAR(result["holeFit"]["offset"].get<double>(), -0.3, 1e-12);
  EXPECT_NEAR(result["holeFit"]["scale"].get<double>(), 1.02, 1e-12);
  EXPECT_EQ(result["holeFit"]["scaleMeasured"], true);
  EXPECT_NEAR(result["holeFit"]["worstResidual"].get<double>(), 0, 1e-12);
  // No pins were sent, so there is no line for them: null, not a fit with zero offset that would
  // pass for a perfect printer.
  EXPECT_EQ(result["pinFit"], nullptr);
  const std::string text = file();
  // The number must be written in its short form, and the half that was not sent as an empty list.
  // Each search includes the comma and line break, so the layout of one member to a line is held
  // as well.
  EXPECT_NE(text.find("\"nozzle\": 0.4,\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"pins\": [],\n"), std::string::npos) << text;
  EXPECT_LT(text.find("\"holes\""), text.find("\"material\"")) << "members in byte order";

  const json listed = result_of("query.fit_calibrations");
  ASSERT_EQ(listed["calibrations"].size(), 1u);
  EXPECT_EQ(listed["calibrations"][0]["holes"], json::array({reading(5, 4.8), reading(10, 9.9)}));
  // The listing must give the same fit as the reply that recorded it, compared exactly and without
  // a tolerance.
  EXPECT_EQ(listed["calibrations"][0]["holeFit"], result["holeFit"]);

  // The same identity sent again replaces its readings whole: the holes are gone.
  const json replaced = result_of("core.set_fit_calibration", mk4_pla({{"pins", {reading(5, 5.1)}}}));
  EXPECT_EQ(replaced["created"], false);
  EXPECT_EQ(replaced["holeFit"], nullptr);
  // One reading can give an offset but no slope, so the reply marks the scale as not measured.
  // `created` is false because printer, material and nozzle all matched a stored calibration.
  EXPECT_EQ(replaced["pinFit"]["scaleMeasured"], false);
  const json after = result_of("query.fit_calibrations")["calibrations"];
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0]["holes"], json::array());

  // A second identity, differing in material and nozzle, so that the deletion below can be seen to
  // remove only the calibration it names.
  result_of("core.set_fit_calibration", {{"printer", "Prusa MK4"}, {"material", "PETG black"}, {"nozzle", 0.6},
                                         {"holes", {reading(5, 4.9)}}});
  const json gone = ok("core.delete_fit_calibration", mk4_pla());
  // The reply to a deletion is the identity alone, without the readings that went with it.
  EXPECT_EQ(gone["result"], mk4_pla());
  EXPECT_EQ(event_types(gone), std::vector<std::string>{"calibration.changed"});
  const json left = result_of("query.fit_calibrations")["calibrations"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["material"], "PETG black");

  const std::string before = file();
  // Deleting the same calibration twice is an error, not a quiet success. The hint lists what is
  // still stored, and the file text is compared to show that the refusal wrote nothing.
  const json unknown = error_of("core.delete_fit_calibration", mk4_pla());
  EXPECT_EQ(unknown["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(unknown["messageId"], "fit_calibration_store.unknown");
  EXPECT_EQ(unknown["hint"], "This installation has: Prusa MK4 / PETG black / 0.6 mm. query.fit_calibrations lists "
                             "them exactly as they must be sent.");
  EXPECT_EQ(file(), before);
  ok("core.delete_fit_calibration", {{"printer", "Prusa MK4"}, {"material", "PETG black"}, {"nozzle", 0.6}});
  // With the last calibration gone, the same refusal changes its arguments: `any` is none and the
  // roster is a placeholder, so the message need not print an empty list.
  EXPECT_EQ(error_of("core.delete_fit_calibration", mk4_pla())["messageArgs"],
            (json{{"any", "none"}, {"roster", "(none)"}}));

  // Calibrations live beside the documents: no step, no revision, no journal record.
  EXPECT_EQ(revision(), revision_before);
  EXPECT_EQ(history_steps(), steps_before);
  // The searched text is part of both writing commands' names, so a journal record of either a
  // recording or a deletion would be found.
  for (const fs::path& journal : core->journals()) {
    EXPECT_EQ(test::read_text(journal).find("fit_calibration"), std::string::npos) << journal;
  }
}

TEST_F(FitCalibrationCommands, TheClearanceToDrawForAJoint) {
  // One reading on each side gives pure offsets: holes print 4.8 - 5 = -0.2 off and pins 5.1 - 5 =
  // 0.1 off, whatever the size.
  ok("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}, {"pins", {reading(5, 5.1)}}}));
  const json answer = ok("query.fit_clearance", {{"calibration", {{"printer", "Prusa MK4"}, {"material", "PLA"}, {"nozzle", 0.40}}},
                                                 {"size", 10}});
  EXPECT_TRUE(event_types(answer).empty());
  const json& fit = answer["result"];
  // For size 10 the tongue prints at 10 + 0.1 = 10.1. A gap of 0.2 on both sides needs a printed
  // socket of 10.1 + 0.4 = 10.5, which has to be drawn at 10.5 + 0.2 = 10.7. The clearance is per
  // side: (10.7 - 10) / 2 = 0.35.
  EXPECT_NEAR(fit["clearance"].get<double>(), 0.35, 1e-12);
  EXPECT_NEAR(fit["drawnSocket"].get<double>(), 10.7, 1e-12);
  EXPECT_NEAR(fit["predictedSocket"].get<double>(), 10.5, 1e-12);
  EXPECT_NEAR(fit["predictedTongue"].get<double>(), 10.1, 1e-12);
  EXPECT_EQ(fit["size"], 10);
  // The gap was not sent, so this is the default, and the expected figures above depend on it.
  EXPECT_EQ(fit["gap"], 0.2);

  // Printer and nozzle match and only the material differs. That is no match: the nearest
  // calibration is offered in the roster but not used in its place.
  const json unknown = error_of("query.fit_clearance", {{"calibration", {{"printer", "Prusa MK4"}, {"material", "PETG"}, {"nozzle", 0.4}}},
                                                        {"size", 10}});
  EXPECT_EQ(unknown["messageId"], "fit_clearance.unknown");
  EXPECT_EQ(unknown["message"], "There is no fit calibration for Prusa MK4 / PETG / 0.4 mm.");
  EXPECT_EQ(unknown["messageArgs"], (json{{"any", "some"}, {"roster", "Prusa MK4 / PLA / 0.4 mm"}, {"named", "Prusa MK4 / PETG / 0.4 mm"}}));

  // Recording again without pins replaces the calibration whole and so drops them, which sets up a
  // calibration with only its hole half.
  ok("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}}));
  const json half = error_of("query.fit_clearance", {{"calibration", mk4_pla()}, {"size", 10}});
  EXPECT_EQ(half["messageId"], "fit_clearance.half_missing");
  EXPECT_EQ(half["messageArgs"], (json{{"named", "Prusa MK4 / PLA / 0.4 mm"}, {"half", "pins"}}));
  EXPECT_EQ(half["message"], "The fit calibration Prusa MK4 / PLA / 0.4 mm recorded no pins, so how this printer makes a "
                             "tongue is not known.");

  // Written by hand: a line that falls, which no command records.
  test::write_text(store, json({{"version", 1},
                                {"calibrations",
                                 {mk4_pla({{"holes", {reading(5, 5), reading(10, 4.9)}}, {"pins", {reading(5, 5.1)}}})}}})
                              .dump());
  // The file was changed while the core was running and the answer follows it, so the query reads
  // the store from disk and not from a copy kept since start-up. The holes' slope is (4.9 - 5) /
  // (10 - 5) = -0.02, and the query must check it again because the recording command's own check
  // was bypassed.
  const json falling = error_of("query.fit_clearance", {{"calibration", mk4_pla()}, {"size", 10}});
  EXPECT_EQ(falling["messageId"], "fit_clearance.printed_smaller");
  EXPECT_EQ(falling["message"], "The fit calibration Prusa MK4 / PLA / 0.4 mm's holes say a bigger size printed smaller, "
                                "which no printer does.");
}

TEST_F(FitCalibrationCommands, RefusedReadingsLeaveTheFileAsItWas) {
  // A good calibration is stored first. Every case below uses the same printer, and most the same
  // full identity, so a refusal that wrote anything would show as a change to this file.
  ok("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}}));
  const std::string before = file();
  struct Case {
    const char* what;
    json args;
    const char* message_id;
    // nullptr becomes a json null, which here means that the error carries no messageArgs.
    json message_args;
    const char* hint_id;
  } cases[] = {
      {"holes that printed smaller", mk4_pla({{"holes", {reading(5, 5.0), reading(10, 4.9)}}}),
       "fit_calibration_store.printed_smaller", {{"kind", "hole"}}, "fit_calibration_store.printed_smaller.hint"},
      {"flat pins after good holes", mk4_pla({{"holes", {reading(5, 4.8)}}, {"pins", {reading(5, 5.0), reading(10, 5.0)}}}),
       "fit_calibration_store.printed_smaller", {{"kind", "pin"}}, "fit_calibration_store.printed_smaller.hint"},
      {"nozzle 5.01", mk4_pla({{"nozzle", 5.01}, {"holes", {reading(5, 4.8)}}}), "fit_calibration_store.nozzle_out_of_range",
       nullptr, "fit_calibration_store.nozzle_out_of_range.hint"},
      {"nozzle 0", mk4_pla({{"nozzle", 0}, {"holes", {reading(5, 4.8)}}}), "fit_calibration_store.nozzle_out_of_range",
       nullptr, "fit_calibration_store.nozzle_out_of_range.hint"},
      {"a third reading of 0", mk4_pla({{"holes", {reading(5, 4.8), reading(6, 5.8), reading(7, 0)}}}),
       "fit_calibration_store.reading_out_of_range", {{"key", "holes"}, {"index", 2}, {"field", "measured"}},
       "fit_calibration_store.reading_out_of_range.hint"},
      {"a bad nominal before a bad measured", mk4_pla({{"pins", {reading(1000.5, 0)}}}),
       "fit_calibration_store.reading_out_of_range", {{"key", "pins"}, {"index", 0}, {"field", "nominal"}},
       "fit_calibration_store.reading_out_of_range.hint"},
      {"material with a trailing space", mk4_pla({{"material", "PLA "}, {"holes", {reading(5, 4.8)}}}),
       "identity_name.edge_space", {{"field", "material"}}, "fit_calibration_store.material_name.hint"},
      {"no printer", mk4_pla({{"printer", ""}, {"holes", {reading(5, 4.8)}}}), "identity_name.empty",
       {{"field", "printer"}}, "fit_calibration_store.printer_name.hint"},
      {"no readings", mk4_pla({{"holes", json::array()}}), "fit_calibration_store.no_readings", nullptr,
       "fit_calibration_store.no_readings.hint"},
  };
  // Some cases also fix the order of checks. Reading (1000.5, 0) is bad in both members and must
  // be reported for nominal; the good holes sent with flat pins must not be stored on their own;
  // and indexes count from 0, so the third reading is index 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json reply = ask("core.set_fit_calibration", c.args);
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_FALSE(reply.contains("events")) << reply;
    const json& error = reply["error"];
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT");
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    // value() supplies null when the key is absent, which is what matches the cases written with
    // nullptr.
    EXPECT_EQ(error.value("messageArgs", json()), c.message_args) << error;
    EXPECT_EQ(error["hintId"], c.hint_id) << error;
    EXPECT_EQ(file(), before);
  }
  // Here neither list is sent at all, where the table's last case sent an empty one. The table
  // compares ids only, so the wording of the hint is checked here.
  EXPECT_EQ(error_of("core.set_fit_calibration", mk4_pla())["hint"],
            "Send holes, pins or both, e.g. \"holes\": [{\"nominal\": 5, \"measured\": 4.78}].");
  EXPECT_EQ(error_of("core.set_fit_calibration", mk4_pla({{"material", "PLA "}, {"holes", {reading(5, 4.8)}}}))["message"],
            "`material` may not begin or end with a space. Kelvo does not trim it, because a trimmed name would be a "
            "different calibration from the one you name later.");
}

TEST_F(FitCalibrationCommands, AFileThisBuildCannotUseIsNeverRewritten) {
  struct Case {
    const char* what;
    // Raw text and not a json value, because two of the cases could not be built as one: a
    // trailing comma is not JSON, and 1e400 is beyond the largest double, about 1.8e308.
    std::string text;
    const char* message_id;
  } cases[] = {
      {"a newer version", R"({"version": 2, "calibrations": [{"printer": "X"}]})", "fit_calibration_store.newer_file"},
      {"a trailing comma", R"({"version": 1, "calibrations": [],})", "fit_calibration_store.unreadable_file"},
      {"a number past a double", R"({"version": 1e400, "calibrations": []})", "fit_calibration_store.unreadable_file"},
  };
  // The newer version has its own message id even though its only entry lacks most members, so the
  // version is what decides the answer. The core is not restarted between cases; each call meets
  // the file as it stands.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_text(store, c.text);
    // Listed empty, and saying why, never as a fresh installation would.
    const json listed = result_of("query.fit_calibrations");
    EXPECT_EQ(listed["calibrations"], json::array());
    EXPECT_EQ(listed["notRead"]["messageId"], c.message_id) << listed;
    EXPECT_EQ(listed["notRead"]["messageArgs"], (json{{"path", store.string()}}));
    // The clearance query treats an unusable file as holding no calibrations, so it fails on the
    // missing one and not on the file.
    const json clearance = error_of("query.fit_clearance", {{"calibration", mk4_pla()}, {"size", 10}});
    EXPECT_EQ(clearance["messageArgs"]["roster"], "(none)");
    // Both writing commands are tried, as each would have to rewrite the whole file and lose
    // content this build did not understand. The valid arguments make sure the refusal comes from
    // the store.
    for (const auto& [command, args] : {std::pair{"core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}})},
                                        std::pair{"core.delete_fit_calibration", mk4_pla()}}) {
      const json reply = ask(command, args);
      EXPECT_EQ(reply["error"]["code"], "NO_CALIBRATION_STORE") << reply;
      // The same id the listing gave under notRead, so both routes explain the file in the same
      // way; only the error code is particular to writing.
      EXPECT_EQ(reply["error"]["messageId"], c.message_id) << reply;
      EXPECT_EQ(reply["error"]["messageArgs"], (json{{"path", store.string()}})) << reply;
      EXPECT_FALSE(reply.contains("events")) << reply;
      EXPECT_EQ(file(), c.text);
    }
  }
  // The file still holds the last case of the loop, the number past a double, so this is the text
  // for an unreadable file and not for a newer one.
  EXPECT_EQ(error_of("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}}))["message"],
            store.string() + " could not be read as a calibration file, so it has been left alone.");
}

TEST_F(FitCalibrationCommands, EveryPrintingCommandIsListedWithItsSchema) {
  // The first entry spells out std::pair so that the list's element type can be deduced; the bare
  // braces after it then convert to that type.
  for (const auto& [command, read_only] : {std::pair{"query.fit_calibrations", true}, {"core.set_fit_calibration", false},
                                           {"core.delete_fit_calibration", false}, {"query.fit_clearance", true},
                                           {"query.print_estimate", true}, {"query.build_orientation", true}}) {
    SCOPED_TRACE(command);
    const json listed = result_of("query.commands", {{"filter", command}})["commands"];
    // The full command name is used as the filter, so exactly one row must come back, and index 0
    // below is that command.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["readOnly"], read_only);
    EXPECT_EQ(listed[0]["schema"]["additionalProperties"], false);
  }
}

TEST_F(FitCalibrationCommands, AStoreThatCannotBeWrittenIsFileLocked) {
  // SetUp has already started a core on a writable store. It is dropped first, then another is
  // started on the path that cannot be written.
  core.reset();
  // Folders cannot be created under /proc even by root, so the write fails whichever user runs the
  // test, which a folder with its permissions removed would not ensure.
  start(core_binary(), {{"KELVO_FIT_CALIBRATIONS", "/proc/kelvo-no-such-folder/fit-calibrations.json"}});
  const json reply = ask("core.set_fit_calibration", mk4_pla({{"holes", {reading(5, 4.8)}}}));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_FALSE(reply.contains("events")) << reply;
  const json& error = reply["error"];
  EXPECT_EQ(error["code"], "FILE_LOCKED");
  EXPECT_EQ(error["messageId"], "fit_calibration_store.not_saved") << error;
  // rfind with position 0 can match only at the start, so a result of 0 means the message begins
  // with this text. What follows the bracket is the reason for the failure and is left out of the
  // comparison.
  EXPECT_EQ(error["message"].get<std::string>().rfind(
                "Your fit calibrations could not be saved to /proc/kelvo-no-such-folder/fit-calibrations.json (", 0),
            0u)
      << error;
  EXPECT_EQ(error["hintId"], "settings_file.not_saved.hint");
  EXPECT_EQ(error["hint"], "Nothing was changed. Check that the folder is writable, then try again.");
}

// ---- Print estimate and build orientation --------------------------------------------------------

// A closed box as body.test_mesh takes it: corner i at (bit 0, bit 1, bit 2 of i) x size.
json box_mesh(double x, double y, double z, bool inward = false, bool open = false) {
  json positions = json::array();
  // Corner 5 is binary 101, so bit 0 and bit 2 are set and it lies at (x, 0, z). The coordinates
  // go in as one flat list, three numbers to a corner.
  for (int i = 0; i < 8; ++i) positions.insert(positions.end(), {x * (i & 1), y * ((i >> 1) & 1), z * ((i >> 2) & 1)});
  // Two triangles to a side, in the order bottom, top, y = 0, y = far, x = 0, x = far, each wound
  // so that its normal points out of the box. The erase below relies on this order.
  std::vector<int> triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                2, 7, 3, 2, 6, 7, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  // Entries 6 to 11 are the two triangles of the top, 4 5 7 and 4 7 6. Without them the mesh has a
  // square hole whose four edges belong to one triangle each.
  if (open) triangles.erase(triangles.begin() + 6, triangles.begin() + 12);
  if (inward) {
    // Exchanging two corners of a triangle reverses its winding. Done to all of them, the box
    // stays closed but its normals point inwards, which turns its signed volume negative.
    for (std::size_t t = 0; t < triangles.size(); t += 3) std::swap(triangles[t + 1], triangles[t + 2]);
  }
  return {{"positions", positions}, {"triangles", triangles}};
}

class PrintMeasures : public CoreSession {
protected:
  void SetUp() override { start(geometry_core_binary()); }
};

TEST_F(PrintMeasures, ATenMillimetreCubeEstimatedAtTheDefaults) {
  // No document is open yet, so bd:1 does not exist either; the missing document has to be
  // reported ahead of the unknown body.
  const json none = error_of("query.print_estimate", {{"bodyId", "bd:1"}});
  EXPECT_EQ(none["code"], "NO_DOCUMENT");
  ok("doc.new");
  const std::string cube = result_of("body.test_mesh", box_mesh(10, 10, 10))["bodyId"];
  const std::string inward = result_of("body.test_mesh", box_mesh(10, 10, 10, true))["bodyId"];
  // The inward cube must give the very same figures, so its reversed winding may not show up as a
  // negative volume or as missing material.
  for (const std::string& body : {cube, inward}) {
    SCOPED_TRACE(body);
    const json e = unchanged_result("query.print_estimate", {{"bodyId", body}});
    EXPECT_EQ(e["bodyId"], body);
    EXPECT_EQ(e["units"], "mm");
    EXPECT_EQ(e["representation"], "mesh");
    EXPECT_EQ(e["buildDirection"], xyz(0, 0, 1));
    EXPECT_NEAR(e["volume"].get<double>(), 1000, 1e-9);
    EXPECT_NEAR(e["height"].get<double>(), 10, 1e-12);
    // Height 10 over the default layer height of 0.2 gives 50 layers.
    EXPECT_EQ(e["layers"], 50);
    // The four sides have an area of 400, and two walls of 0.45 make 0.9, so 360. A line of 0.2 x
    // 0.45 laid at 30 mm/s puts down 2.7 mm3 a second, and 360 / 2.7 = 133.333 s.
    EXPECT_NEAR(e["walls"]["volume"].get<double>(), 360, 1e-9);
    EXPECT_NEAR(e["walls"]["seconds"].get<double>(), 133.333, 1e-3);
    // Top and bottom are 100 each, under 4 layers of 0.2, so 2 x 100 x 0.8 = 160. At 40 mm/s that
    // is 3.6 mm3 a second, or 44.444 s.
    EXPECT_NEAR(e["skins"]["volume"].get<double>(), 160, 1e-9);
    EXPECT_NEAR(e["skins"]["seconds"].get<double>(), 44.444, 1e-3);
    // Infill takes 15 percent of what walls and skins leave: (1000 - 360 - 160) x 0.15 = 72. At 60
    // mm/s it goes down at 5.4 mm3 a second, or 13.333 s.
    EXPECT_NEAR(e["infill"]["volume"].get<double>(), 72, 1e-9);
    EXPECT_NEAR(e["infill"]["seconds"].get<double>(), 13.333, 1e-3);
    EXPECT_NEAR(e["seconds"].get<double>(), 191.11, 5e-3);
    // 360 + 160 + 72 = 592 mm3, which is 0.592 cm3 and at a density of 1.24 weighs 0.73408 g. The
    // length is that volume over the section of a 1.75 filament, about 2.405 mm2.
    EXPECT_NEAR(e["filamentVolume"].get<double>(), 592, 1e-9);
    EXPECT_NEAR(e["grams"].get<double>(), 0.73408, 1e-12);
    EXPECT_NEAR(e["filamentLength"].get<double>(), 246.12, 5e-3);
    EXPECT_EQ(e["notCounted"], json::array({"travel", "retraction", "layer changes", "supports", "brim or skirt"}));
    EXPECT_EQ(e["profile"], (json{{"layerHeight", 0.2}, {"lineWidth", 0.45}, {"walls", 2}, {"topLayers", 4},
                                  {"bottomLayers", 4}, {"infill", 15}, {"wallSpeed", 30}, {"skinSpeed", 40},
                                  {"infillSpeed", 60}, {"filamentDiameter", 1.75}, {"density", 1.24}}));
    EXPECT_FALSE(e.contains("cost"));
  }

  const json tipped = result_of("query.print_estimate", {{"bodyId", cube}, {"buildDirection", xyz(0, 0, 5)}, {"currency", "EUR"}});
  // The direction was sent with length 5 and comes back as a unit vector; only where it points
  // matters.
  EXPECT_EQ(tipped["buildDirection"], xyz(0, 0, 1));
  EXPECT_FALSE(tipped.contains("cost")) << "a currency alone asks for no cost";
  // A single price is enough to ask for a cost. The rates not sent count as 0 and the currency
  // stays null, so the total is just the setup charge of 5.
  const json priced = result_of("query.print_estimate", {{"bodyId", cube}, {"setupPerPart", 5}});
  EXPECT_EQ(priced["cost"], (json{{"currency", nullptr}, {"materialPerKg", 0}, {"machinePerHour", 0}, {"setupPerPart", 5},
                                  {"material", 0}, {"machine", 0}, {"setup", 5}, {"total", 5}}));
  // 10 / 1e-300 is far more layers than a 64-bit integer can hold. The count must stop at the
  // largest value, since converting such a double directly is undefined.
  const json fine = result_of("query.print_estimate", {{"bodyId", cube}, {"layerHeight", 1e-300}});
  EXPECT_EQ(fine["layers"], std::numeric_limits<std::int64_t>::max());

  const std::string exact = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const json solid = result_of("query.print_estimate", {{"bodyId", exact}});
  EXPECT_EQ(solid["representation"], "brep");
  EXPECT_NEAR(solid["volume"].get<double>(), 1000, 1e-6);
  EXPECT_EQ(solid["layers"], 50);
}

TEST_F(PrintMeasures, BodiesWithNoMaterialAndBadArgumentsAreRefused) {
  ok("doc.new");
  const std::string cube = result_of("body.test_mesh", box_mesh(10, 10, 10))["bodyId"];
  const std::string open = result_of("body.test_mesh", box_mesh(10, 10, 10, false, true))["bodyId"];
  const std::string helix = result_of("body.helix", {{"turns", 2}, {"pitch", 4}, {"radius", 10}})["bodyId"];
  // This has to be the fourth body made, after the cube, the open mesh and the helix, because the
  // next line names it as bd:4. A body added above it would send the unstitch to the wrong one.
  result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const std::string sheet = result_of("feature.unstitch", {{"body", "bd:4"}})["bodyIds"][0];
  const std::string subdiv = result_of("body.subdiv_box", {{"width", 20}, {"depth", 20}, {"height", 20}})["bodyId"];
  // One triangle and its back: closed, each edge met once each way, and holding nothing.
  const std::string flat = result_of("body.test_mesh", {{"positions", {0, 0, 0, 10, 0, 0, 0, 10, 0}},
                                                        {"triangles", {0, 1, 2, 0, 2, 1}}})["bodyId"];
  // Each row holds the arguments, the code, the message id with its arguments, the ids of the
  // bodies concerned and sometimes a hint id. An up of length 1e-13 counts as zero, and a
  // malformed currency is refused even when no price was sent and so no cost would be worked out.
  expect_refusals("query.print_estimate",
                  {
                      {"a subdivision body, at the registry's gate", {{"bodyId", subdiv}}, "INVALID_ARGUMENT",
                       "not_exact.untaught", nullptr, {subdiv}, "not_exact_hint.subdiv"},
                      {"a surface that encloses nothing", {{"bodyId", flat}}, "INVALID_ARGUMENT", "print_body.no_volume",
                       {{"id", flat}}, {flat}},
                      {"an unknown body", {{"bodyId", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                       {"bd:99"}},
                      {"no up", {{"bodyId", cube}, {"buildDirection", xyz(0, 0, 0)}}, "INVALID_ARGUMENT", "print_build.zero",
                       json::object(), {cube}},
                      {"an up too short", {{"bodyId", cube}, {"buildDirection", xyz(0, 0, 1e-13)}}, "INVALID_ARGUMENT",
                       "print_build.zero", json::object(), {cube}},
                      {"a currency in lower case", {{"bodyId", cube}, {"currency", "usd"}}, "INVALID_ARGUMENT",
                       "print_currency.malformed", {{"code", "usd"}}, {cube}},
                      {"a four-letter currency", {{"bodyId", cube}, {"currency", "EURO"}, {"setupPerPart", 1}},
                       "INVALID_ARGUMENT", "print_currency.malformed", {{"code", "EURO"}}, {cube}},
                      {"an open mesh", {{"bodyId", open}}, "INVALID_ARGUMENT", "print_body.open_mesh", {{"id", open}}, {open}},
                      {"a wire", {{"bodyId", helix}}, "INVALID_ARGUMENT", "wire_body.print_estimate", {{"id", helix}},
                       {helix}, "wire_body_hint.ask_solid"},
                      {"a sheet", {{"bodyId", sheet}}, "INVALID_ARGUMENT", "print_body.sheet", {{"id", sheet}}, {sheet}},
                  });
  // The same unusable bodies must be refused here too. Open meshes, sheets and empty surfaces
  // share their message ids with the estimate, while a wire has one for each command because its
  // text explains what that command needed.
  expect_refusals("query.build_orientation",
                  {
                      {"a subdivision body, at the registry's gate", {{"bodyId", subdiv}}, "INVALID_ARGUMENT",
                       "not_exact.untaught", nullptr, {subdiv}, "not_exact_hint.subdiv"},
                      {"a surface that encloses nothing", {{"bodyId", flat}}, "INVALID_ARGUMENT", "print_body.no_volume",
                       {{"id", flat}}, {flat}},
                      {"an unknown body", {{"bodyId", "bd:99"}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:99"}},
                       {"bd:99"}},
                      {"no load", {{"bodyId", cube}, {"loadDirection", xyz(0, 0, 0)}}, "INVALID_ARGUMENT",
                       "orient_load.zero", json::object(), {cube}},
                      {"an open mesh", {{"bodyId", open}}, "INVALID_ARGUMENT", "print_body.open_mesh", {{"id", open}}, {open}},
                      {"a wire", {{"bodyId", helix}}, "INVALID_ARGUMENT", "wire_body.build_orientation", {{"id", helix}},
                       {helix}, "wire_body_hint.ask_solid"},
                      {"a sheet", {{"bodyId", sheet}}, "INVALID_ARGUMENT", "print_body.sheet", {{"id", sheet}}, {sheet}},
                  });
  const json wire = error_of("query.print_estimate", {{"bodyId", helix}});
  EXPECT_EQ(wire["message"], helix + " is a wire body - curves with no faces and no enclosed material. A print estimate is "
                                     "the material a body holds, and a curve holds none.");
  EXPECT_EQ(error_of("query.print_estimate", {{"bodyId", cube}, {"currency", "usd"}})["message"],
            "currency is a three-letter code such as USD or EUR, and was given \"usd\".");
}

TEST_F(PrintMeasures, ABoxStandsOnItsLargestSidesFirst) {
  ok("doc.new");
  const std::string box = result_of("body.box", {{"width", 20}, {"depth", 10}, {"height", 5}})["bodyId"];
  // No load is given, so loadDirection and every loadAcross stay null and the order rests on the
  // box alone.
  const json found = unchanged_result("query.build_orientation", {{"bodyId", box}});
  EXPECT_EQ(found["representation"], "brep");
  EXPECT_NEAR(found["volume"].get<double>(), 1000, 1e-6);
  EXPECT_EQ(found["overhangAngle"], 45);
  EXPECT_EQ(found["loadDirection"], nullptr);
  EXPECT_EQ(found["notCounted"], json::array({"supports landing on the part itself", "bridges", "placement on the bed"}));
  const json& poses = found["poses"];
  ASSERT_EQ(poses.size(), 6u) << found;
  // The six ways to stand on a side. Of two opposite sides with equal contact, the positive
  // direction comes first, so the order is fixed even in a tie.
  const json ups[] = {xyz(0, 0, 1), xyz(0, 0, -1), xyz(0, 1, 0), xyz(0, -1, 0), xyz(1, 0, 0), xyz(-1, 0, 0)};
  // The side resting on the bed for each up: 20 x 10 for z, 20 x 5 for y and 10 x 5 for x.
  const double contact[] = {200, 200, 100, 100, 50, 50};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(poses[i]["rank"], i + 1);
    EXPECT_EQ(poses[i]["up"], ups[i]);
    EXPECT_EQ(poses[i]["from"], "axis");
    EXPECT_NEAR(poses[i]["contactArea"].get<double>(), contact[i], 1e-6);
    EXPECT_EQ(poses[i]["loadAcross"], nullptr);
  }
  EXPECT_EQ(poses[0]["asModelled"], true);
  // The first pose is how the box already stands, so there is nothing to turn, and the move is
  // null instead of a rotation by 0.
  EXPECT_EQ(poses[0]["move"], nullptr);
  // Turning the box upside down is a half turn about x through its centre, (20, 10, 5) / 2 = (10,
  // 5, 2.5), so it stays in the same space. The move names its own type, axis and angle.
  EXPECT_EQ(poses[1]["move"], (json{{"type", "rotate"}, {"axis", {{"direction", xyz(1, 0, 0)}, {"origin", xyz(10, 5, 2.5)}}},
                                    {"angle", 180}}));

  // loadAcross is 0 when the load lies in the layers and 1 when it pulls straight across them.
  // With the load along z both z poses score 1 and drop to the last two places despite their
  // contact of 200, and y leads with 100 against 50 for x.
  const json loaded = result_of("query.build_orientation", {{"bodyId", box}, {"loadDirection", xyz(0, 0, 7)}});
  EXPECT_EQ(loaded["loadDirection"], xyz(0, 0, 1));
  EXPECT_EQ(loaded["poses"][0]["up"], xyz(0, 1, 0)) << "the layers along the load come first";
  EXPECT_EQ(loaded["poses"][0]["loadAcross"], 0);
  EXPECT_EQ(loaded["poses"][4]["loadAcross"], 1);

  // The pose search reads a mesh body's own triangles the same way.
  const std::string mesh = result_of("body.test_mesh", box_mesh(20, 10, 5))["bodyId"];
  const json meshed = result_of("query.build_orientation", {{"bodyId", mesh}});
  EXPECT_EQ(meshed["representation"], "mesh");
  // The same measurements as the exact box, so the third pose must again be the first of the y
  // pair.
  EXPECT_EQ(meshed["poses"][2]["up"], xyz(0, 1, 0));
}

}  // namespace
}  // namespace kelvo
