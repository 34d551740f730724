/*
 * Holds the table of user preferences and the operations that look them up, describe them as JSON
 * and change their values. Small row helpers turn each preference's default, limits and help text
 * into a spec, and one builder strings the specs together in key order. The first call to
 * preference_specs runs that builder, and later calls share the same constant table. Lookup,
 * descriptions, default values, serialised values and the joined key list read from that table. A
 * Preferences object works on its own map of values instead, so the map should start from the
 * defaults, which hold an entry for each key.
 */
#include "bus/settings/preference_registry.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "catalog/design_rules_catalog.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace preference_registry_detail {

// The braces in these row helpers fill PreferenceSpec by position: key, kind, default, minimum,
// maximum, options, description id, description, maximum length. The id and the description arrive
// as the same type, so swapping them would still compile and would publish each under the other's
// name. Parts a kind does not use are zero or empty, and describe_preference leaves them out for
// that kind.
PreferenceSpec boolean_row(std::string key, bool fallback, std::string_view id, std::string_view description) {
  return {std::move(key), PreferenceKind::boolean, fallback, 0.0, 0.0, {}, id, description, 0};
}

// The default goes in as an integer, while the limits become doubles because integer and number
// rows share the same two fields. camera.durationMs, for example, has the integer default 300 and
// the limits 0.0 and 5000.0. A double holds whole numbers exactly up to 2^53, far above any limit
// used in this table.
PreferenceSpec integer_row(std::string key, std::int64_t fallback, std::int64_t minimum, std::int64_t maximum,
                           std::string_view id, std::string_view description) {
  return {std::move(key),
          PreferenceKind::integer,
          fallback,
          static_cast<double>(minimum),
          static_cast<double>(maximum),
          {},
          id,
          description,
          0};
}

// The default passes through json_number, the function describe_preference also applies to the
// limits, so a row's default and its minimum and maximum reach JSON by the same conversion.
PreferenceSpec number_row(std::string key, double fallback, double minimum, double maximum, std::string_view id,
                          std::string_view description) {
  return {std::move(key), PreferenceKind::number, json_number(fallback), minimum, maximum, {}, id, description, 0};
}

// The fallback must be one of the options, spelled exactly alike, because it is stored apart from
// them and nothing here compares the two. The options keep the order given, which is the order
// describe_preference reports.
PreferenceSpec enum_row(std::string key, std::string fallback, std::vector<std::string> options, std::string_view id,
                        std::string_view description) {
  return {std::move(key), PreferenceKind::enumeration, std::move(fallback), 0.0, 0.0, std::move(options), id,
          description, 0};
}

// A text row starts out as an empty string and is the one kind with a length limit; the other
// helpers pass 0 there. What the text means is left to its reader, so even a value described as
// JSON text is held here as a plain string.
PreferenceSpec text_row(std::string key, std::uint64_t max_length, std::string_view id, std::string_view description) {
  return {std::move(key), PreferenceKind::text, "", 0.0, 0.0, {}, id, description, max_length};
}

// "all", then every profile of the built-in design rules once, at its first appearance. Profiles a
// user's overlay adds are reached per call of the design check, never through the preference.
std::vector<std::string> design_profile_options() {
  // Starting the list with "all" puts the preference's default first and also keeps a profile of
  // that same name from being listed twice.
  std::vector<std::string> options{"all"};
  for (const catalog::DesignRuleEntry& rule : catalog::builtin_design_rules()) {
    // The search through the whole list is what removes duplicates while keeping the order of
    // first appearance: rules with the profiles a, b, a give all, a, b. Sorting and dropping equal
    // neighbours would lose that order, and "all" might no longer come first.
    if (std::find(options.begin(), options.end(), rule.profile) == options.end()) options.push_back(rule.profile);
  }
  return options;
}

// One snap preference, reduced to what differs between them. The id is written out rather than
// built from the suffix because the two are spelled differently: the suffix onCurve goes with an
// id ending in on_curve.
struct SnapRow {
  std::string_view suffix;
  std::string_view id;
  std::string_view first_sentence;
};

// The rows must stay in ascending order of suffix, since the builder appends them as they stand
// and the finished table is searched by halves. The size needs to change together with the rows:
// one row too many does not compile, but one too few compiles and leaves an empty row at the end,
// which would become a preference with the key "sketch.snap.".
constexpr std::array<SnapRow, 11> snap_rows{{
    {"center", "preferences.sketch.snap.center", "Snap to the centre of a circle, an arc or an ellipse."},
    {"endpoint", "preferences.sketch.snap.endpoint",
     "Snap to either end of an open curve. It does not govern closing a run on its own first point."},
    {"grid", "preferences.sketch.snap.grid", "Snap to an intersection of the sketch grid."},
    {"horizontal", "preferences.sketch.snap.horizontal", "Infer a segment level with the point it started from."},
    {"intersection", "preferences.sketch.snap.intersection",
     "Snap to where two curves cross, and keep the point on both."},
    {"midpoint", "preferences.sketch.snap.midpoint", "Snap to the middle of an open curve."},
    {"onCurve", "preferences.sketch.snap.on_curve",
     "Snap onto the nearest point of a curve. On a line, a circle or an arc the point stays on it."},
    {"perpendicular", "preferences.sketch.snap.perpendicular",
     "Infer a segment meeting a straight line squarely, from the point it started from."},
    {"quadrant", "preferences.sketch.snap.quadrant",
     "Snap to the 0, 90, 180 and 270 degree points of a circle or an arc."},
    {"tangent", "preferences.sketch.snap.tangent",
     "Infer a segment touching a circle or an arc, from the point it started from."},
    {"vertical", "preferences.sketch.snap.vertical", "Infer a segment plumb with the point it started from."},
}};

// The snap descriptions share their last sentence; they live as long as the registry.
const std::array<std::string, snap_rows.size()>& snap_descriptions() {
  // The lambda runs once, on the first call, and the finished strings then stay in place until the
  // program exits. The rows are handed views of these strings, so the text must not be a
  // temporary. The first call happens while the registry is being built, so this array is complete
  // before the registry is; statics are destroyed in reverse order, which means the registry goes
  // first and no row outlives its text.
  static const std::array<std::string, snap_rows.size()> texts = [] {
    std::array<std::string, snap_rows.size()> built;
    for (std::size_t i = 0; i < snap_rows.size(); ++i) {
      // The first sentence is a string_view and is copied into a std::string so that the shared
      // sentence can be appended. That sentence begins with a space because the first ones end
      // directly on their full stop.
      built[i] = std::string(snap_rows[i].first_sentence) +
                 " Holding Ctrl suppresses every snap for as long as Ctrl is held, whatever these values say.";
    }
    return built;
  }();
  return texts;
}

// Rows must be added in strictly ascending byte order of their keys, because find_preference does
// a binary search and nothing sorts the table afterwards. A row in the wrong place may not be
// found even though it still shows up in listings. Byte order differs from dictionary order in two
// ways that matter here: a dot sorts before any letter, and capitals sort before small letters. A
// new preference therefore goes where its key sorts, not simply at the end of its group.
std::vector<PreferenceSpec> build_preference_registry() {
  std::vector<PreferenceSpec> rows;
  rows.push_back(boolean_row(
      "ai.followDocument", true, "preferences.ai.follow_document",
      "Whether Kelvo's own window follows another client into the document it is changing. On: when an AI client on "
      "another connection starts a change in a document the window is not showing, the window switches to that "
      "document's tab so you can watch the work. Off: the window stays where it is and only marks the tab the AI is "
      "working in; click the tab to follow it by hand. AI commands are never redirected, and each connection keeps "
      "acting on its own document."));
  rows.push_back(boolean_row(
      "ai.mcpHttp", false, "preferences.ai.mcp_http",
      "Whether Kelvo's own window serves AI clients over HTTP while it is open - Cursor, VS Code, Claude Code and any "
      "other client configured with a URL rather than a command. On: the window runs the MCP server beside itself on "
      "127.0.0.1, port 47300 or the next free port, path /mcp, reachable from this machine only; every request must "
      "carry the token the window keeps beside the discovery file, and the Connect AI panel shows the address and "
      "copies the token. Off, or closing the window, stops that server. A client configured with a command starts "
      "the MCP server itself and needs none of this. No command and no document is affected."));
  rows.push_back(boolean_row(
      "browser.showEmptyFolders", false, "preferences.browser.show_empty_folders",
      "Whether the browser lists an auto-category folder that is EMPTY - Joints, Explode States, Named Views and the "
      "rest. Off: automatic category folders with nothing in them are hidden. On: the fixed set of folders is always "
      "listed, in the same places. A folder you made is listed whether it is empty or not. Only the window's browser "
      "changes."));
  // The limits are part of the accepted range, and 0 is a meaningful value here rather than a sign
  // that something is missing. The same holds for the other counts and durations whose minimum is
  // 0.
  rows.push_back(integer_row(
      "camera.durationMs", 300, 0, 5000, "preferences.camera.duration_ms",
      "How long a camera transition takes, in milliseconds. 0 means instant: the view still lands exactly where it "
      "was asked to, without a sweep. When the operating system asks for reduced motion, the window uses 0 whatever "
      "the value."));
  rows.push_back(enum_row(
      "design.buildDirection", "none", {"none", "+Z", "-Z", "+X", "-X", "+Y", "-Y"},
      "preferences.design.build_direction",
      "Which way the part is MADE, for the design rules that are about an overhang. \"none\" means not said: every "
      "overhang rule is listed under Not judged, with the reason, instead of passing. \"+Z\" suits a part printed up "
      "off its bed; the other five suit a part built on its side or cut down a spindle. Only the window's Design "
      "Check reads it; query.design_check takes the direction with each call. No command refuses because a design "
      "rule fired."));
  // A key that is the beginning of another sorts first, so design.check stands before
  // design.checkFit and the other keys that extend it.
  rows.push_back(boolean_row(
      "design.check", true, "preferences.design.check",
      "Whether Kelvo offers to review a part against the design rules at all. Off: the Design Check entry leaves the "
      "command palette and the context menu, which say why, and the Design Check card is closed; query.design_check "
      "stays on the bus. On: the card is shown only when somebody asks for it."));
  rows.push_back(boolean_row(
      "design.checkFit", true, "preferences.design.check_fit",
      "Whether the fit rules are applied - the ones that compare a round hole or pin with what your printer is "
      "measured to make. Off: those rules are not run and nothing about them is reported, neither a finding nor a "
      "Not judged row."));
  rows.push_back(boolean_row(
      "design.checkOverhang", true, "preferences.design.check_overhang",
      "Whether the overhang rules are applied. Off: those rules are not run and nothing about them is reported, "
      "neither a finding nor a Not judged row. A finding hidden by design.severityThreshold, by contrast, did fire and "
      "is counted."));
  rows.push_back(boolean_row(
      "design.checkSketch", true, "preferences.design.check_sketch",
      "Whether the sketch rules are applied - the ones about degrees of freedom. Off: those rules are not run and "
      "nothing about them is reported, neither a finding nor a Not judged row."));
  rows.push_back(boolean_row(
      "design.checkThickness", true, "preferences.design.check_thickness",
      "Whether the wall-thickness rules are applied. Off: those rules are not run and nothing about them is reported, "
      "neither a finding nor a Not judged row."));
  // The calibration is a string that itself contains JSON, not a nested object. The 1000 limits
  // the length of that whole string, including its quotes, braces and member names.
  rows.push_back(text_row(
      "design.fitCalibration", 1000, "preferences.design.fit_calibration",
      "Which fit calibration is this shop's, for the design rules about how a round hole or pin prints. Empty means "
      "not said: every fit rule is listed under Not judged, with the reason. Otherwise the value is the chosen "
      "calibration's printer, material and nozzle as the JSON text query.design_check takes, an object with the "
      "members printer, material and nozzle. A calibration that has since been forgotten reads as not set. Only the "
      "window's Design Check reads it; query.design_check takes the calibration with each call."));
  // The options are worked out while the table is being built, so they are fixed from the first
  // use of the registry until the program ends. The call also means that the first use of any
  // preference reads the built-in design rules.
  rows.push_back(enum_row(
      "design.profile", "all", design_profile_options(), "preferences.design.profile",
      "Which process profile the part is judged against - the machine it is being made on. A profile is the id of a "
      "set of rules (\"fdm-0.4mm\" is the rules for an FDM printer with a 0.4 mm nozzle). \"all\" applies every rule, "
      "which is also what query.design_check does without a profile. A profile that your design-rule overlay file "
      "adds is reached by sending profile on the command; query.design_rules lists every one."));
  rows.push_back(boolean_row(
      "design.quietMode", false, "preferences.design.quiet_mode",
      "Whether Kelvo reviews only when asked. Off: an open Design Check card reviews again as the selection moves and "
      "after every edit. On: it reviews only when Design Check is chosen, and the card says so when the model has "
      "changed under a report. No review calls an AI model or leaves the machine."));
  // The options run from the most severe to the least, and the default is the last of them, the
  // lowest floor.
  rows.push_back(enum_row(
      "design.severityThreshold", "info", {"critical", "warning", "info"}, "preferences.design.severity_threshold",
      "The quietest finding worth drawing - a floor, so warning means warnings and criticals. \"info\" hides nothing. "
      "A finding below the floor still fired and is counted in one sentence on the card. Severity orders and filters "
      "findings and refuses nothing."));
  rows.push_back(integer_row(
      "files.backupCount", 5, 0, 50, "preferences.files.backup_count",
      "How many previous versions of a document are kept when it is saved over. Each kept version is a complete "
      "document file written beside the document with the time in its name, the newest being the version before "
      "this save, and doc.open opens any of them. 0 keeps none. No backup is taken on the first save of a new file."));
  rows.push_back(integer_row(
      "files.recentCount", 10, 0, 50, "preferences.files.recent_count",
      "How many recently-opened documents Kelvo remembers. A document joins the list, newest first, whenever it is "
      "saved or opened, and query.recent reads the list. 0 remembers none and forgets what is already remembered. "
      "The list itself is history, not a preference."));
  rows.push_back(enum_row(
      "navigation.scheme", "kelvo", {"kelvo", "fusion", "solidworks", "blender"}, "preferences.navigation.scheme",
      "Which product's mouse the viewport's middle button follows. kelvo: middle drag pans, Shift+middle orbits, "
      "Ctrl+Shift+middle zooms, and a left drag that starts on empty space orbits. fusion: the same middle button "
      "without the empty-space orbit. solidworks: middle orbits, Ctrl+middle pans, Shift+middle zooms. blender: "
      "middle orbits, Shift+middle pans, Ctrl+middle zooms. The right button, the wheel, the keyboard and the "
      "navigation bar are the same in every scheme, and box selection stays Shift+left drag."));
  rows.push_back(text_row(
      "print.profile", 1000, "preferences.print.profile",
      "Which printer and filament Kelvo's own window estimates prints with - the status bar's Print readout. Empty "
      "means the generic profile: a 0.4 mm nozzle printing PLA at 0.2 mm layers with 2 walls and 15% infill. "
      "Otherwise the value is JSON text holding any of the settings of query.print_estimate - layerHeight, lineWidth, "
      "walls, topLayers, bottomLayers, infill, wallSpeed, skinSpeed, infillSpeed, filamentDiameter and density; a "
      "setting left out takes that command's default. It is chosen in Settings under 3D printer. Only the window "
      "reads it; query.print_estimate takes its settings with each call."));
  rows.push_back(text_row(
      "shop.rates", 1000, "preferences.shop.rates",
      "What this shop charges, for the cost beside the status bar's Print and Flat readouts. Empty means no rates: no "
      "cost is shown at all, rather than a cost of nothing. Otherwise the value is JSON text holding a currency code "
      "and any of the rate arguments of query.print_estimate and query.flat_pattern: materialPerKg per kilogram of "
      "filament, machinePerHour per hour of the printer, setupPerPart a fixed charge per part (both commands use "
      "it), perBend per bend on the brake and perCutMetre per metre of cutting; a rate left out counts as nothing. "
      "Only the window reads it."));
  // The value is a count of decimals, not a step size. With the default of 1 a free click at 12.34
  // mm becomes 12.3 mm, with 0 it becomes 12 mm, and with 3 it stays at 12.34 mm.
  rows.push_back(integer_row(
      "sketch.clickPrecisionDecimals", 1, 0, 3, "preferences.sketch.click_precision_decimals",
      "How many decimal places a free-hand click is rounded to, in millimetres. A snapped point is exact and never "
      "rounded. The value is also the floor of the sketch grid's ladder of spacings."));
  rows.push_back(boolean_row(
      "sketch.curvatureComb", false, "preferences.sketch.curvature_comb",
      "Whether the window draws curvature combs over the curves of an open sketch - quills normal to each curve, "
      "longest where it bends hardest, hung on the side away from the turn. The quills are scaled against the "
      "sharpest curve of the sketch; query.curvature answers with or without this. Only the drawing changes."));
  rows.push_back(integer_row(
      "sketch.glyphRadiusPx", 6, 2, 24, "preferences.sketch.glyph_radius_px",
      "How wide the snap marker is drawn, in screen pixels. The shipped value is smaller than the snap radius, so the "
      "mark sits inside the region it describes."));
  // This is the one row of the number kind, since a spacing such as 25.4 has to be accepted. The
  // other numeric preferences are whole numbers and use integer_row.
  rows.push_back(number_row(
      "sketch.gridSpacingMm", 10.0, 0.1, 1000.0, "preferences.sketch.grid_spacing_mm",
      "The sketch grid spacing at part scale, in millimetres. It matches the document grid; the drawn spacing climbs "
      "and falls from it in decades as the camera zooms. 25.4 gives an inch lattice."));
  rows.push_back(boolean_row(
      "sketch.sliceDisplay", false, "preferences.sketch.slice_display",
      "Whether the model is cut away at the sketch plane while a sketch is open, so a drawing can be made against the "
      "section rather than through the material in front of it. The half removed is the one on the camera's side, so "
      "orbiting past the plane swaps it. No body is modified, no curve is created, and query.tessellate answers the "
      "whole solid; sketch.section turns the cut into curves."));
  // The snap rows have to be added at this point: "sketch.snap." sorts after sketch.sliceDisplay
  // and before sketch.snapRadiusPx, because the dot comes before the capital R. The same index
  // reads the row and its finished description, which works because snap_descriptions fills its
  // array from snap_rows in the same order.
  for (std::size_t i = 0; i < snap_rows.size(); ++i) {
    // For the first row the key becomes "sketch.snap." plus "center", that is sketch.snap.center.
    // Each snap starts switched on.
    rows.push_back(boolean_row("sketch.snap." + std::string(snap_rows[i].suffix), true, snap_rows[i].id,
                               snap_descriptions()[i]));
  }
  rows.push_back(integer_row(
      "sketch.snapRadiusPx", 10, 2, 40, "preferences.sketch.snap_radius_px",
      "How near the pointer must be for a snap to take, in screen pixels. Pixels keep the target the same size at "
      "every zoom; the maximum, 40, is the grid ladder's own floor of 40 pixels."));
  // The limit is four times that of the other text rows, since this value can hold several full
  // file paths, one on each line.
  rows.push_back(text_row(
      "slicer.profiles", 4000, "preferences.slicer.profiles",
      "The settings Kelvo's own window slices with when Send to Slicer has a slicer chosen - the full paths of "
      "profiles exported from that slicer, one per line: PrusaSlicer .ini configs, or Bambu Studio / OrcaSlicer .json "
      "presets (one printer, one process, a filament per extruder). Empty means Send to Slicer only opens the part. "
      "Only the window reads it; export.3mf takes slice with each call."));
  rows.push_back(text_row(
      "slicer.program", 1000, "preferences.slicer.program",
      "Which program Kelvo's own window hands a part to when Send to Slicer is pressed - the id of one handler "
      "query.open_with lists for 3mf. Empty means the program the computer opens .3mf files with by default. Only the "
      "window reads it; export.3mf takes openWith with each call."));
  rows.push_back(boolean_row(
      "startup.navigationHints", true, "preferences.startup.navigation_hints",
      "Whether Kelvo's own window shows the mouse navigation hints over an idle viewport - how to orbit, pan and "
      "zoom, in the gestures of whichever navigation.scheme is set. The window turns it off the first time somebody "
      "orbits. The hints stand down while the welcome card, the empty-model hint, a sketch or a pick is up."));
  rows.push_back(boolean_row(
      "startup.showPlanes", true, "preferences.startup.show_planes",
      "Whether Kelvo's own window draws the three origin planes from the moment it opens, before any document exists. "
      "The planes cannot be clicked until a document exists; once one exists they are drawn whatever the value."));
  rows.push_back(boolean_row(
      "startup.updateCheck", true, "preferences.startup.update_check",
      "Whether Kelvo asks whether a newer version exists when it starts. A check never downloads or installs "
      "anything: an available update is announced as a notice over the viewport and installed from Settings under "
      "Updates. A failed check says nothing. Off: the program never reaches the network on its own, and Check now "
      "still works when asked."));
  rows.push_back(boolean_row(
      "startup.updateNotice", true, "preferences.startup.update_notice",
      "Whether the one-time sentence about the startup update check is still owed. While it is on, no check runs at "
      "start: the window shows the sentence instead and turns this off. While startup.updateCheck is off the sentence "
      "is not shown and stays owed."));
  rows.push_back(boolean_row(
      "startup.walkthrough", true, "preferences.startup.walkthrough",
      "Whether Kelvo's own window OFFERS the guided tour - five steps that build a bracket with the real tools - on "
      "the welcome card. The tour never starts by itself; taking, skipping or declining it turns this off. The Help "
      "menu runs the tour at any time without changing this."));
  rows.push_back(boolean_row(
      "startup.welcome", true, "preferences.startup.welcome",
      "Whether Kelvo's own window shows the welcome card - 'What are we making?' - when no document is open. The "
      "card's answer names the new document; the card also lists recent files and templates and offers back unsaved "
      "work a crashed session left behind. Off: the window starts with an empty viewport and a New button."));
  rows.push_back(enum_row(
      "ui.colorVision", "standard", {"standard", "deuteranopia", "protanopia", "tritanopia"},
      "preferences.ui.color_vision",
      "Which colour vision Kelvo's own window draws its colours for. deuteranopia and protanopia share one palette "
      "and tritanopia has its own. Blue stays the accent and selection colour in every palette, the hover colour "
      "never changes, drawing sheets keep their printed colours, and colour is never the only signal. Screenshots "
      "taken over the bus are rendered by the render provider and are unaffected."));
  rows.push_back(boolean_row(
      "ui.depthCues", true, "preferences.ui.depth_cues",
      "Whether Kelvo's own window draws its two depth cues: a soft ground shadow under every body, on the plane at the "
      "model's lowest point, and ambient occlusion, which darkens creases, inside corners and the floors of pockets "
      "the way less sky reaches them. Off draws without both cues. Screenshots taken over the bus carry neither."));
  // The options are not in alphabetical order and need not be: only the keys of the table are
  // searched by halves. The same key order puts ui.finish directly before ui.finishTint, the
  // shorter key first.
  rows.push_back(enum_row(
      "ui.finish", "hybrid", {"default", "steel", "stainless", "plastic", "hologram", "blueprint", "hybrid"},
      "preferences.ui.finish",
      "Which surface finish Kelvo's own window draws bodies in. hybrid and hologram always draw on the dark canvas "
      "and blueprint on the light one, whatever ui.theme says; the other finishes follow the theme. ui.finishTint "
      "recolours steel and stainless. A body's own colour wins under every finish. Picking, the selection and hover "
      "colours, dimensions and section caps are the same under every finish. kelvo-render draws every body in "
      "default; when the window is the render provider, view.screenshot and turntable videos show the window's "
      "finish."));
  rows.push_back(enum_row(
      "ui.finishTint", "none", {"none", "aluminium", "brass", "copper", "titanium", "gunmetal"},
      "preferences.ui.finish_tint",
      "Which metal colour the steel and stainless finishes are drawn in. \"none\" keeps the finish's own colour; the "
      "others swap that colour only. Ignored under every other finish; a body's own colour still wins."));
  rows.push_back(enum_row(
      "ui.language", "system", {"system", "en", "fr"}, "preferences.ui.language",
      "Which language Kelvo's own window shows its words in. \"system\" follows the display language of the desktop: "
      "French when that is French, English otherwise; \"en\" is English and \"fr\" French. A sentence without a "
      "French text is shown in English. The core, saved files and exports stay English, and refusals carry their "
      "English message and hint for every client."));
  rows.push_back(boolean_row(
      "ui.overhangHeatmap", false, "preferences.ui.overhang_heatmap",
      "Whether Kelvo's own window colours every body by how its surface overhangs as it prints: orange where a "
      "downward-facing surface comes within 10 degrees of the overhang limit, red past it, where a printer needs "
      "support, and green where it rests on the build plate. The limit is the strictest overhang rule of the rules "
      "design.profile chooses and the direction is design.buildDirection; while that is \"none\" nothing is "
      "coloured. query.design_check gives the same judgement face by face."));
  // The percentages are strings picked from a fixed list, not numbers with limits. The default is
  // therefore the JSON string "100", and a reader has to convert it before calculating with it.
  rows.push_back(enum_row(
      "ui.scale", "100", {"100", "125", "150", "175", "200"}, "preferences.ui.scale",
      "How large Kelvo's own window draws its interface, in percent - text, panels, buttons and the viewport's labels "
      "together, on top of whatever display scale the desktop applies. Ctrl+= and Ctrl+- step it and Ctrl+0 resets "
      "it, all three rebindable. A size that does not fit is applied only so far as the window keeps at least 656 by "
      "400 of room; the rest waits until the window is larger."));
  rows.push_back(boolean_row(
      "ui.showDragHandles", true, "preferences.ui.show_drag_handles",
      "Whether Kelvo's own window draws the drag handles - the arrows, arcs and grips a tool shows on the model for "
      "its number, such as an Extrude's distance, a Fillet's radius, a Revolve's angle or a Move's triad - which can "
      "be held and dragged to set that number while its value box follows. Off: the grips are not drawn and every "
      "tool still takes typed numbers."));
  rows.push_back(boolean_row(
      "ui.showOriginPlanes", false, "preferences.ui.show_origin_planes",
      "Whether Kelvo's own window shows the three origin planes in every document it opens, not only in one it "
      "creates: when a document is opened, recovered, made by another client or brought up in a tab, the window "
      "switches XY, XZ and YZ on as if their three eyes in the browser had been pressed, over doc.set_visible, so the "
      "browser and the picture agree and nothing is added to the history. Off: a document shows its planes as it was "
      "saved. Hiding a plane still hides it until that document is opened again."));
  rows.push_back(enum_row(
      "ui.theme", "dark", {"dark", "light", "system"}, "preferences.ui.theme",
      "Which palette Kelvo's own window wears. \"light\" is the light palette and \"dark\" the dark one; \"system\" "
      "follows the operating system's light or dark setting and changes with it while the window is open. Only "
      "colours change."));
  // The capital D sorts before the small a, which is why this row comes before
  // units.fractionalInches. As with ui.scale, the denominators are strings, so the default is "64"
  // and not the number 64.
  rows.push_back(enum_row(
      "units.fractionDenominator", "64", {"2", "4", "8", "16", "32", "64"}, "preferences.units.fraction_denominator",
      "The finest fraction an imperial length is written to, as a denominator. Ignored unless units.fractionalInches "
      "is on, and ignored for metric units."));
  rows.push_back(boolean_row(
      "units.fractionalInches", false, "preferences.units.fractional_inches",
      "Whether an inch or foot length is written as a fraction rather than a decimal. It changes what is shown and "
      "typed, never what is stored."));
  rows.push_back(enum_row(
      "units.length", "mm", {"mm", "cm", "m", "in", "ft"}, "preferences.units.length",
      "The unit a length is shown in and typed in. Geometry is stored in millimetres whatever the value. A foot "
      "length is written feet-and-inches (1' 6\" rather than 1.5)."));
  rows.push_back(integer_row(
      "units.precision", 2, 0, 6, "preferences.units.precision",
      "How many decimal places a length is shown to. Trailing zeros are dropped; ignored where a length is written as "
      "a fraction."));
  return rows;
}

}  // namespace preference_registry_detail

// Gives the word that describe_preference publishes as the type. It is not always the enumerator's
// own name: enumeration is published as "enum", so renaming an enumerator must not change the
// string. The views point at string literals and stay valid for the whole run.
std::string_view preference_kind_name(PreferenceKind kind) {
  switch (kind) {
    case PreferenceKind::integer: return "integer";
    case PreferenceKind::number: return "number";
    case PreferenceKind::boolean: return "boolean";
    case PreferenceKind::enumeration: return "enum";
    case PreferenceKind::text: return "text";
  }
  // Reached only when the value matches none of the cases above. Having no default label in the
  // switch lets a compiler warn when a new kind is added without a name.
  return "boolean";
}

// The table is built on the first call, and the language makes other threads that arrive during
// that call wait until it is complete. If building throws, the next call tries again. Since the
// vector is constant afterwards, references and pointers to its rows stay valid until the program
// exits. The builder and whatever it calls must not call this function, because entering the
// initialisation of a static again from within itself is undefined behaviour.
const std::vector<PreferenceSpec>& preference_specs() {
  using namespace preference_registry_detail;
  static const std::vector<PreferenceSpec> rows = build_preference_registry();
  return rows;
}

// Returns null for an unknown key. Otherwise the pointer leads into the shared table, so the
// caller must not delete it. Keys are compared byte by byte, so capitals matter and the start of a
// key is not enough.
const PreferenceSpec* find_preference(std::string_view key) {
  const std::vector<PreferenceSpec>& rows = preference_specs();
  // The search stops at the first row whose key is not less than the wanted one, which need not be
  // a match. Asking for "ui.fin" stops at ui.finish.
  auto it = std::lower_bound(rows.begin(), rows.end(), key,
                             [](const PreferenceSpec& row, std::string_view wanted) { return row.key < wanted; });
  // The end has to be tested before the row is read, because a key that sorts after
  // units.precision leaves no row to compare. The equality test then turns a near miss such as
  // "ui.fin" into null.
  return it != rows.end() && it->key == key ? &*it : nullptr;
}

// Builds the JSON description of one preference: five members common to every kind, then those
// that limit its value. For camera.durationMs that gives the type integer, the default 300, the
// minimum 0 and the maximum 5000; for units.length it gives the type enum and five options, with
// no limits.
json describe_preference(const PreferenceSpec& preference) {
  json row = {{"key", preference.key},
              {"type", preference_kind_name(preference.kind)},
              {"default", preference.default_value},
              {"description", preference.description},
              {"descriptionId", preference.description_id}};
  // Limits are added only for the kinds that have them, so a boolean or text row does not show the
  // zeros its helper put in as a minimum and maximum. A new kind with limits of its own needs a
  // case here as well as a name in preference_kind_name.
  switch (preference.kind) {
    case PreferenceKind::integer:
    case PreferenceKind::number:
      row["minimum"] = json_number(preference.minimum);
      row["maximum"] = json_number(preference.maximum);
      break;
    case PreferenceKind::enumeration: row["options"] = preference.options; break;
    case PreferenceKind::text: row["maxLength"] = preference.max_length; break;
    case PreferenceKind::boolean: break;
  }
  return row;
}

// The map gets a copy of each default, so changing a value in it leaves the registry as it was. It
// holds an entry for each registered key, which preference_values_json requires and which
// Preferences::set depends on, as it changes existing entries only.
PreferenceValues preference_defaults() {
  PreferenceValues values;
  for (const PreferenceSpec& preference : preference_specs()) values.emplace(preference.key, preference.default_value);
  return values;
}

// The map passed on is freshly filled from the same table that the serialiser walks, so the
// missing-key exception cannot arise here.
json preference_defaults_json() { return preference_values_json(preference_defaults()); }

// The registry decides what is written, not the map. An entry whose key is not registered is left
// out without notice, while a registered key missing from the map throws. Values that cover only
// some of the keys must therefore be laid over preference_defaults before they are passed in.
json preference_values_json(const PreferenceValues& values) {
  json object = json::object();
  for (const PreferenceSpec& preference : preference_specs()) {
    auto it = values.find(preference.key);
    // A logic_error marks a mistake in the calling code, a map that was not filled from the
    // defaults, rather than bad input from a user.
    if (it == values.end()) throw std::logic_error("no preference called " + preference.key);
    object[preference.key] = it->second;
  }
  return object;
}

// Lists the keys in table order, so the text begins "ai.followDocument, ai.mcpHttp,
// browser.showEmptyFolders".
std::string join_preference_keys() {
  std::string joined;
  for (const PreferenceSpec& preference : preference_specs()) {
    // The separator goes in front of each key except the first, so none is left over at the end.
    // Testing for an empty string is enough to recognise the first key because no key is empty.
    if (!joined.empty()) joined += ", ";
    joined += preference.key;
  }
  return joined;
}

// Returns a reference to the stored value, not a copy. A later set of the same key assigns to that
// same element, so a caller that needs the old value must copy it first. An unknown key throws
// here, whereas set answers it with false.
const json& Preferences::entry(std::string_view key) const {
  auto it = values.find(key);
  if (it == values.end()) throw std::logic_error("no preference called " + std::string(key));
  return it->second;
}

// Returns true only when the stored value has really changed, so setting units.precision from 2 to
// 3 gives true and setting it to 3 again gives false. An unknown key also gives false and is not
// added; a caller that must tell the two apart can ask find_preference. The value is stored as it
// comes, without being compared with the kind, limits, options or length in the registry, so that
// has to be settled before the call.
bool Preferences::set(std::string_view key, json value) {
  auto it = values.find(key);
  // The comparison has to come before the move below, which empties the incoming value into the
  // map.
  if (it == values.end() || it->second == value) return false;
  it->second = std::move(value);
  return true;
}

}  // namespace kelvo::bus
