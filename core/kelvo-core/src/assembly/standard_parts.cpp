/*
 * Plans the recipe that models a screw, nut, washer, heat-set insert or bearing from the shipped
 * hole tables. standard_part_plan is the way in: it checks the request, then passes it to the
 * fastener or the bearing and insert planner, which fill in the name, steps, thread radius and
 * pitch. The steps name bd:1, bd:2 and sk:1 outright, so they must run where those are the first
 * ids handed out. The remaining functions serve placing: they find a component already made for a
 * designation, move built bodies and pick out thread faces by radius.
 */
#include "assembly/standard_parts.hpp"

#include <cmath>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "assembly/recipe.hpp"
#include "kelvo/messages.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"

namespace kelvo::assembly {
namespace standard_parts_detail {

constexpr MessageTemplate part_unknown{"assembly_edit.part_build_places", "\"{part}\" is not a part this build places."};
constexpr MessageTemplate part_unknown_hint{"assembly_edit.part_build_places.hint",
                                            "Send part socketHeadCapScrew, hexNut, washer, insert or bearing."};
constexpr MessageTemplate standard_unknown{"assembly_edit.standard_kelvo_shipped_hole",
                                           "There is no standard \"{standard}\" in Kelvo's shipped hole table."};
constexpr MessageTemplate standard_unknown_hint{
    "assembly_edit.standard_kelvo_shipped_hole.hint",
    "Screws, nuts and washers come from iso_metric or ansi_inch, inserts from heat_set_metric and bearings from "
    "bearing_deep_groove - query.hole_standards lists every standard. A standard added in your own "
    "hole-standards.json drills holes but places no parts, so a document rebuilds the same part on every machine."};

// The part's noun inside a sentence, chosen by the `part` argument.
#define KELVO_PART_NOUN                                                                                          \
  "{part, select, socketHeadCapScrew {socket head cap screw} hexNut {hex nut} insert {heat-set insert} bearing " \
  "{bearing} other {washer}}"

// Here kind is what the named standard holds and needed is what the part calls for; insert has its
// own branch because it takes "an".
constexpr MessageTemplate wrong_kind{
    "standard_part.wrong_standard_kind",
    "{standard} is {kind, select, insert {an insert} other {a {kind}}} standard, and a " KELVO_PART_NOUN
    " comes from {needed, select, insert {an insert} other {a {needed}}} standard."};
// One fitting standard is given by last alone; with more, rest holds all but the last and the
// sentence joins them with "or".
constexpr MessageTemplate wrong_kind_hint{"standard_part.wrong_standard_kind.hint",
                                          "Send standard {count, plural, one {{last}} other {{rest} or {last}}}."};
constexpr MessageTemplate length_not_screw{"standard_part.length_not_screw",
                                           "length was sent with a " KELVO_PART_NOUN "."};
constexpr MessageTemplate length_not_screw_hint{"standard_part.length_not_screw.hint",
                                                "Only a socket head cap screw has a length - leave it out."};

constexpr MessageTemplate no_size{"standard_part.no_size",
                                  "{standard} has no size \"{size}\" in Kelvo's shipped hole table."};
constexpr MessageTemplate no_size_sizes_hint{"standard_part.no_size.hint_sizes", "Sizes with parts in {standard}: {listed}."};
constexpr MessageTemplate no_size_bearings_hint{"standard_part.no_size.hint_bearings", "Bearings in {standard}: {listed}."};
constexpr MessageTemplate no_size_inserts_hint{"standard_part.no_size.hint_inserts", "Inserts in {standard}: {listed}."};
constexpr MessageTemplate not_published{"standard_part.part_not_published",
                                        "{label} has no published " KELVO_PART_NOUN " in this table."};
constexpr MessageTemplate not_published_has_hint{"standard_part.part_not_published.hint_2", "{label} publishes: {has}."};
constexpr MessageTemplate not_published_hint{
    "standard_part.part_not_published.hint",
    "No part is published for {label} - pick another size; query.hole_standards shows `hardware` on the rows that "
    "have parts."};
constexpr MessageTemplate needs_length{"standard_part.screw_needs_length", "A socket head cap screw needs a length."};
constexpr MessageTemplate needs_length_hint{"standard_part.screw_needs_length.hint",
                                            "Send length in millimetres, one of the lengths sold for {label}: {listed}."};
// The nearest argument picks the wording, so below and above may be empty texts where their branch
// is not used.
constexpr MessageTemplate length_not_sold{
    "standard_part.screw_length_not_sold",
    "{size} socket head cap screws are not sold {length} mm long; {nearest, select, both {the nearest sold are {below} "
    "and {above}} below {the longest sold is {below}} other {the shortest sold is {above}}}."};
constexpr MessageTemplate length_not_sold_hint{"standard_part.screw_length_not_sold.hint",
                                               "Send one of the lengths sold for {size}: {listed}."};
constexpr MessageTemplate no_outside_diameter{
    "assembly_edit.published_outside_diameter_table",
    "{label} has no published outside diameter in this table, so there is no insert to place."};
constexpr MessageTemplate no_outside_diameter_hint{
    "assembly_edit.published_outside_diameter_table.hint",
    "Pick an insert whose row in query.hole_standards carries outerDiameter."};
constexpr MessageTemplate thread_unknown{
    "standard_part.insert_thread_unknown",
    "{label} receives a {thread} thread, which is not a size in Kelvo's iso_metric table."};
constexpr MessageTemplate thread_unknown_hint{"standard_part.insert_thread_unknown.hint",
                                              "Pick another insert; query.hole_standards lists them under {standard}."};

#undef KELVO_PART_NOUN

constexpr MessageTemplate origin_unmoved{"assembly.recipe_origin_unmoved", "{part} could not be moved to origin: {reason}."};
constexpr MessageTemplate origin_unmoved_hint{"assembly.recipe_origin_unmoved.hint",
                                              "Send an origin inside the modelling space."};

// Absorbs floating-point rounding only; a length that differs from a sold one by more than this is
// refused, not rounded.
constexpr double sold_tolerance = 1e-9;
constexpr double thread_radius_tolerance = 1e-6;

AssemblyRefusal part_refusal(const MessageTemplate& message, const MessageTemplate& hint, MessageArguments args) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), {}};
}

std::string joined_numbers(const std::vector<double>& numbers) {
  std::vector<std::string> texts;
  for (double number : numbers) texts.push_back(format_number(number));
  return join_options(texts);
}

// Screws, nuts and washers share the fastener tables, so they all fall to the default.
catalog::HoleStandardKind kind_needed(StandardPart part) {
  switch (part) {
    case StandardPart::insert: return catalog::HoleStandardKind::insert;
    case StandardPart::bearing: return catalog::HoleStandardKind::bearing;
    default: return catalog::HoleStandardKind::fastener;
  }
}

json recipe_point(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

// The base sits at base_z on the z axis. An empty name leaves the argument out, as is done for the
// cylinders that are merged into or cut from the first body.
json cylinder_step(double radius, double height, double base_z, const std::string& name) {
  json args = {{"radius", radius}, {"height", height}, {"origin", recipe_point(0, 0, base_z)}};
  if (!name.empty()) args["name"] = name;
  return recipe_step("body.cylinder", std::move(args));
}

// Draws a hexagon and extrudes it between two distances. A name makes it a new body, as for a nut,
// and an empty name makes it a cut into bd:1, as for a screw's socket. The sketch is taken to be
// sk:1, so a recipe can use this once, and only if it makes no sketch before it.
void hex_prism_steps(json& steps, double across_flats, double start, double end, const std::string& name) {
  steps.push_back(recipe_step("sketch.new", {{"plane", "XY"}}));
  // A circumscribed polygon's reference point sits mid-edge, so the hexagon measures across its flats.
  steps.push_back(recipe_step("sketch.draw", {{"sketchId", "sk:1"},
                                              {"curves", {{{"type", "polygon"},
                                                           {"center", {{"x", 0}, {"y", 0}}},
                                                           {"end", {{"x", across_flats * 0.5}, {"y", 0}}},
                                                           {"sides", 6},
                                                           {"mode", "circumscribed"}}}}}));
  json extrude = {{"profiles", {"pr:1.0"}},
                  {"extent", {{"start", {{"type", "distance"}, {"distance", start}}},
                              {"end", {{"type", "distance"}, {"distance", end}}}}}};
  if (name.empty()) {
    extrude["operation"] = "cut";
    extrude["targets"] = {"bd:1"};
  } else {
    extrude["name"] = name;
  }
  steps.push_back(recipe_step("feature.extrude", std::move(extrude)));
}

// The first body made is the target and the second the tool, so a recipe must build the part it
// keeps before the cylinder it joins or cuts.
json combine_step(const char* operation) {
  return recipe_step("feature.combine", {{"target", "bd:1"}, {"tools", {"bd:2"}}, {"operation", operation}});
}

// The `part` argument that names a fastener.
std::string_view fastener_name(StandardPart part) {
  switch (part) {
    case StandardPart::socketHeadCapScrew: return "socketHeadCapScrew";
    case StandardPart::hexNut: return "hexNut";
    default: return "washer";
  }
}

// The default stands for the washer, so only the three fasteners may be passed in.
bool publishes(const catalog::FastenerSizeRow& row, StandardPart part) {
  switch (part) {
    case StandardPart::socketHeadCapScrew: return row.hardware.socketHeadCapScrew.has_value();
    case StandardPart::hexNut: return row.hardware.hexNut.has_value();
    default: return row.hardware.washer.has_value();
  }
}

// Accepts only a length listed for the screw and hands it back through length. A missing length is
// refused with the full list, and one that is not sold with its nearest neighbours.
std::optional<AssemblyRefusal> check_screw_length(const catalog::FastenerSizeRow& row, const catalog::ScrewRow& screw,
                                                  std::optional<double> sent, double& length) {
  const std::string listed = joined_numbers(screw.lengths);
  if (!sent) return part_refusal(needs_length, needs_length_hint, {{"label", row.label}, {"listed", listed}});
  length = *sent;
  for (double sold : screw.lengths) {
    if (std::fabs(sold - length) < sold_tolerance) return std::nullopt;
  }
  std::optional<double> below;
  std::optional<double> above;
  for (double sold : screw.lengths) {
    // This relies on screw.lengths being in ascending order: below ends as the last shorter length
    // and above stays at the first longer one. With 8, 10, 12 and 16 sold, a request for 11 gives
    // 10 and 12, a request for 20 gives only 16, and a request for 5 gives only 8.
    if (sold < length) below = sold;
    if (sold > length && !above) above = sold;
  }
  const char* nearest = below && above ? "both" : below ? "below" : "above";
  return part_refusal(length_not_sold, length_not_sold_hint,
                 {{"size", row.label},
                  {"length", format_number(length)},
                  {"nearest", nearest},
                  {"below", below ? format_number(*below) : std::string()},
                  {"above", above ? format_number(*above) : std::string()},
                  {"listed", listed}});
}

}  // namespace standard_parts_detail

using namespace standard_parts_detail;

// Matches the exact spelling, case included; nullopt is what standard_part_plan turns into the
// refusal for an unknown part.
std::optional<StandardPart> standard_part_named(std::string_view part) {
  if (part == "socketHeadCapScrew") return StandardPart::socketHeadCapScrew;
  if (part == "hexNut") return StandardPart::hexNut;
  if (part == "washer") return StandardPart::washer;
  if (part == "insert") return StandardPart::insert;
  if (part == "bearing") return StandardPart::bearing;
  return std::nullopt;
}

// Any word not listed reads as a washer, so check the word with standard_part_named first where
// that matters.
std::string_view standard_part_kind_word(std::string_view part) {
  if (part == "socketHeadCapScrew") return "socket head cap screw";
  if (part == "hexNut") return "hex nut";
  if (part == "insert") return "heat-set insert";
  if (part == "bearing") return "bearing";
  return "washer";
}

// Takes the leading words of a reference that start with a capital or a digit and stops at a
// colon. "ISO 4762:2004" gives "ISO 4762". A reference that starts with a lower-case word yields
// nothing, and the part's plain noun is used instead.
std::string designation_prefix(std::string_view standard_ref, std::string_view part) {
  std::string result;
  std::size_t at = 0;
  while (true) {
    while (at < standard_ref.size() && standard_ref[at] == ' ') ++at;
    if (at == standard_ref.size()) break;
    const std::size_t end = standard_ref.find_first_of(" :", at);
    const std::string_view word = standard_ref.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    // A colon straight after spaces makes an empty word, which has to end the loop before front()
    // is called on it.
    if (word.empty()) break;
    const char first = word.front();
    if (!((first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9'))) break;
    if (!result.empty()) result += ' ';
    result += word;
    if (end == std::string_view::npos || standard_ref[end] == ':') break;
    // Leaves at on the space, which the skip at the top of the loop passes over.
    at = end;
  }
  return result.empty() ? std::string(standard_part_kind_word(part)) : result;
}

// Keeps the reference up to its first bracket, colon, semicolon or comma, without trailing spaces:
// "Type A insert (short)" gives "Type A insert". If that leaves nothing or more than 32 bytes, the
// name is made from the label instead.
std::string insert_designation(std::string_view standard_ref, std::string_view label) {
  std::string_view kept = standard_ref.substr(0, standard_ref.find_first_of("(:;,"));
  while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  if (!kept.empty() && kept.size() <= 32) return std::string(kept);
  return "Heat-set insert " + std::string(label);
}

// Plans a screw, nut or washer and must not be given any other part. A refusal can leave plan
// partly filled, so read it only when nullopt comes back.
std::optional<AssemblyRefusal> fastener_part_recipe(const catalog::HoleStandard& standard, std::string_view size,
                                                    StandardPart part, std::optional<double> length_sent,
                                                    StandardPartPlan& plan) {
  const catalog::FastenerSizeRow* row = nullptr;
  std::vector<std::string> with_parts;
  for (const catalog::FastenerSizeRow& candidate : standard.sizes) {
    // The first row with the id wins. The loop still runs to the end, because the refusal lists
    // every size that has at least one part.
    if (!row && candidate.id == size) row = &candidate;
    const catalog::HardwareRow& hardware = candidate.hardware;
    if (hardware.socketHeadCapScrew || hardware.hexNut || hardware.washer) with_parts.push_back(candidate.id);
  }
  if (!row) {
    return part_refusal(no_size, no_size_sizes_hint,
                   {{"standard", standard.id}, {"size", std::string(size)}, {"listed", join_options(with_parts)}});
  }
  const std::string part_text(fastener_name(part));
  if (!publishes(*row, part)) {
    std::vector<std::string> has;
    for (StandardPart published : {StandardPart::socketHeadCapScrew, StandardPart::hexNut, StandardPart::washer}) {
      if (publishes(*row, published)) has.emplace_back(fastener_name(published));
    }
    return part_refusal(not_published, has.empty() ? not_published_hint : not_published_has_hint,
                   {{"label", row->label}, {"part", part_text}, {"has", join_options(has)}});
  }
  // The first thread listed for the size supplies the pitch, and for a nut the tap drill as well.
  const catalog::ThreadRow* thread = row->threads.empty() ? nullptr : &row->threads.front();
  json steps = json::array();
  plan.pitch = thread ? thread->pitch : 0.0;
  if (part == StandardPart::socketHeadCapScrew) {
    const catalog::ScrewRow& screw = *row->hardware.socketHeadCapScrew;
    double length = 0.0;
    if (std::optional<AssemblyRefusal> refused = check_screw_length(*row, screw, length_sent, length)) return refused;
    // A size M6 with length 20 and the prefix "ISO 4762" is named "ISO 4762 M6 x 20". The length
    // belongs in the name because find_standard_part tells parts apart by it.
    plan.name = designation_prefix(screw.standardRef, part_text) + " " + row->id + " x " + format_number(length);
    // The head rises from z = 0 and the shank hangs below it, so the seating face lies in the
    // plane z = 0. The head is made first so that it becomes bd:1 and carries the name.
    steps.push_back(cylinder_step(screw.headDiameter / 2, screw.headHeight, 0, plan.name));
    steps.push_back(cylinder_step(row->nominalDiameter / 2, length, -length, ""));
    steps.push_back(combine_step("join"));
    // The socket is cut 1 mm past the head's top so that no skin is left over it.
    hex_prism_steps(steps, screw.socketAcrossFlats, screw.headHeight - screw.socketDepth, screw.headHeight + 1, "");
    plan.threadRadius = row->nominalDiameter / 2;
  } else if (part == StandardPart::hexNut) {
    const catalog::NutRow& nut = *row->hardware.hexNut;
    plan.name = designation_prefix(nut.standardRef, part_text) + " " + row->id;
    hex_prism_steps(steps, nut.acrossFlats, 0, nut.thickness, plan.name);
    // A nut with a thread is bored to the tap drill, and that radius is reported as its thread.
    // Without one the bore is the nominal diameter and threadRadius stays 0.
    const double bore = thread ? thread->tapDrill : row->nominalDiameter;
    // The cutter runs 1 mm past both faces: for a nut 5 mm thick it is 7 mm long, from -1 to 6, so
    // its ends do not coincide with the faces. The washer and the bearing are bored in the same
    // way.
    steps.push_back(cylinder_step(bore / 2, nut.thickness + 2, -1, ""));
    steps.push_back(combine_step("cut"));
    plan.threadRadius = thread ? bore / 2 : 0.0;
  } else {
    const catalog::WasherRow& washer = *row->hardware.washer;
    plan.name = designation_prefix(washer.standardRef, part_text) + " " + row->id;
    steps.push_back(cylinder_step(washer.outerDiameter / 2, washer.thickness, 0, plan.name));
    steps.push_back(cylinder_step(washer.innerDiameter / 2, washer.thickness + 2, -1, ""));
    steps.push_back(combine_step("cut"));
    plan.threadRadius = 0.0;
  }
  plan.steps = doc::recorded(std::move(steps));
  return std::nullopt;
}

// Plans a bearing, or an insert for any other part. It shares the contract of
// fastener_part_recipe: nullopt means that plan is complete.
std::optional<AssemblyRefusal> bearing_or_insert_plan(const catalog::HoleStandard& standard, std::string_view size,
                                                      StandardPart part, StandardPartPlan& plan) {
  json steps = json::array();
  std::vector<std::string> listed;
  if (part == StandardPart::bearing) {
    const catalog::BearingRow* row = nullptr;
    for (const catalog::BearingRow& candidate : standard.bearings) {
      listed.push_back(candidate.id);
      if (candidate.id == size) row = &candidate;  // of two rows with one id, the later
    }
    if (!row) {
      return part_refusal(no_size, no_size_bearings_hint,
                     {{"standard", standard.id}, {"size", std::string(size)}, {"listed", join_options(listed)}});
    }
    plan.name = row->id + " bearing";
    steps.push_back(cylinder_step(row->outerDiameter / 2, row->width, 0, plan.name));
    steps.push_back(cylinder_step(row->bore / 2, row->width + 2, -1, ""));
    steps.push_back(combine_step("cut"));
    // A bearing has no thread, so both values are cleared in case plan is reused.
    plan.threadRadius = 0.0;
    plan.pitch = 0.0;
    plan.steps = doc::recorded(std::move(steps));
    return std::nullopt;
  }
  const catalog::InsertRow* row = nullptr;
  for (const catalog::InsertRow& candidate : standard.inserts) {
    listed.push_back(candidate.id);
    // As with bearings, a later row with the same id replaces an earlier one.
    if (candidate.id == size) row = &candidate;
  }
  if (!row) {
    return part_refusal(no_size, no_size_inserts_hint,
                   {{"standard", standard.id}, {"size", std::string(size)}, {"listed", join_options(listed)}});
  }
  // The outer diameter is optional in the table, and without it there is no body to model.
  if (!row->outerDiameter) return part_refusal(no_outside_diameter, no_outside_diameter_hint, {{"label", row->label}});
  const catalog::ThreadRow* thread = nullptr;
  // An insert row only names its thread, so the tap drill and pitch are looked up by that id in
  // the iso_metric sizes. The search stops at the first size with that id, even if it lists no
  // threads, and the insert is then refused.
  if (const catalog::HoleStandard* metric = catalog::find_hole_standard("iso_metric")) {
    for (const catalog::FastenerSizeRow& candidate : metric->sizes) {
      if (candidate.id != row->thread) continue;
      if (!candidate.threads.empty()) thread = &candidate.threads.front();
      break;
    }
  }
  if (!thread) {
    return part_refusal(thread_unknown, thread_unknown_hint,
                   {{"label", row->label}, {"thread", row->thread}, {"standard", standard.id}});
  }
  plan.name = insert_designation(row->standardRef, row->label);
  // The insert hangs below z = 0 with its top face in that plane. At a length of 8 the body spans
  // -8 to 0, and the bore, 10 long, spans -9 to 1 and so passes both ends.
  steps.push_back(cylinder_step(*row->outerDiameter / 2, row->insertLength, -row->insertLength, plan.name));
  steps.push_back(cylinder_step(thread->tapDrill / 2, row->insertLength + 2, -row->insertLength - 1, ""));
  steps.push_back(combine_step("cut"));
  plan.threadRadius = thread->tapDrill / 2;
  plan.pitch = thread->pitch;
  plan.steps = doc::recorded(std::move(steps));
  return std::nullopt;
}

// Checks run from the most basic outwards: the part word, the standard, the standard's kind, then
// a length that does not belong. A screw sent without a length passes here and is refused later in
// check_screw_length.
std::optional<AssemblyRefusal> standard_part_plan(const StandardPartRequest& request, StandardPartPlan& plan) {
  const std::string& standard_text = request.standard;
  const std::string& size = request.size;
  const std::string& part_text = request.part;
  const std::optional<StandardPart> part = standard_part_named(part_text);
  if (!part) return part_refusal(part_unknown, part_unknown_hint, {{"part", part_text}});
  const catalog::HoleStandard* standard = catalog::find_hole_standard(standard_text);
  if (!standard) return part_refusal(standard_unknown, standard_unknown_hint, {{"standard", standard_text}});

  const catalog::HoleStandardKind needed = kind_needed(*part);
  if (standard->kind != needed) {
    std::vector<std::string> ids;
    for (const catalog::HoleStandard& shipped : catalog::shipped_hole_standards()) {
      if (shipped.kind == needed) ids.push_back(shipped.id);
    }
    // The last fitting id is split off so the hint can put "or" before it. With two fitting
    // standards, rest holds the first, last the second, and count is 2.
    const std::string last = ids.empty() ? std::string() : ids.back();
    if (!ids.empty()) ids.pop_back();
    return part_refusal(wrong_kind, wrong_kind_hint,
                   {{"standard", standard_text},
                    {"kind", std::string(catalog::standard_kind_name(standard->kind))},
                    {"part", part_text},
                    {"needed", std::string(catalog::standard_kind_name(needed))},
                    {"count", static_cast<std::uint64_t>(ids.size() + (last.empty() ? 0 : 1))},
                    {"rest", join_options(ids)},
                    {"last", last}});
  }
  // Tests whether a length was sent, not its value, so a washer is refused for having one at all.
  if (*part != StandardPart::socketHeadCapScrew && request.length_sent) {
    return part_refusal(length_not_screw, length_not_screw_hint, {{"part", part_text}});
  }
  if (needed == catalog::HoleStandardKind::fastener) {
    return fastener_part_recipe(*standard, size, *part, request.length, plan);
  }
  return bearing_or_insert_plan(*standard, size, *part, plan);
}

// Both the name and the description must equal the designation, so a component that only shares
// the name is not reused. The first match in document order is returned, and nullptr means that
// the part has yet to be made.
const doc::Component* find_standard_part(const doc::Document& document, const std::string& designation) {
  for (const doc::Component& component : document.components()) {
    if (component.name == designation && component.metadata.description == designation) return &component;
  }
  return nullptr;
}

// Shifts each body by origin, which is added to where the body already stands. A refusal may come
// after earlier bodies have moved, so the list must then be discarded.
std::optional<AssemblyRefusal> move_to_origin(std::vector<doc::ResultBody>& bodies, const Vec3& origin,
                                              const std::string& designation) {
  // A zero origin returns at once, so the bodies keep the very solids they had.
  if (origin.x == 0 && origin.y == 0 && origin.z == 0) return std::nullopt;
  for (doc::ResultBody& body : bodies) {
    // A result without a shape has nothing to move and is passed over.
    if (!body.shape) continue;
    kernel::KernelError error;
    kernel::Solid moved = kernel::translate_body(*body.shape, origin, error);
    if (error.reports_failure()) {
      return AssemblyRefusal{ErrorCode::result_invalid,
                             origin_unmoved,
                             origin_unmoved_hint,
                             {{"part", designation}},
                             {},
                             {},
                             error};
    }
    // The solid is shared and const, so the moved one goes into a new pointer and other holders of
    // the old one are unaffected.
    body.shape = std::make_shared<const kernel::Solid>(std::move(moved));
  }
  return std::nullopt;
}

// Returns the ids of all cylindrical faces of the given radius. With a plan's threadRadius, that
// picks out a screw's shank or the bore of a nut or insert. A body without a solid gives an empty
// list.
std::vector<std::string> thread_face_ids(const doc::Body& body, double radius) {
  std::vector<std::string> ids;
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid || solid->empty()) return ids;
  for (std::uint64_t index = 0, count = solid->shape.face_count(); index < count; ++index) {
    kernel::KernelError error;
    const kernel::Face face = kernel::face_at(solid->shape, index, error);
    // A face that the kernel cannot read is left out instead of ending the search.
    if (error.reports_failure()) continue;
    if (face.surface == "cylinder" && std::fabs(face.radius - radius) <= thread_radius_tolerance) {
      ids.push_back(body.face_id(index));
    }
  }
  return ids;
}

}  // namespace kelvo::assembly
