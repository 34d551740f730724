// construct.edit: the one number a construction plane is built with, changed in the record that
// made it, and the part rebuilt from its own recipe.
#include <algorithm>
#include <array>
#include <cmath>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "document/recipe_json.hpp"
#include "timeline_commands.hpp"
#include "modelling/geometry_arguments.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace construct_edit_detail {

// edit_plane supplies {argument} itself. The two select clauses add their sentence, with its
// leading space, when the flag is yes and vanish otherwise.
constexpr MessageTemplate plane_rebuild_failed{
    "construct.edit.rebuild_failed",
    "Rebuilding with that {argument} failed: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, "
    "yes { {intent}} other {}}"};
constexpr MessageTemplate plane_rebuild_failed_hint{
    "construct.edit.rebuild_failed.hint",
    "The document has not changed. Try a value the rest of the part can still be built from, or edit whatever the "
    "message names first."};

// These refusals carry their sentences as plain text, without ids.
constexpr PlainRefusal no_document{ErrorCode::no_document,
                                   {"There is no open document to act on."},
                                   {"Create one with doc.new, or open one with doc.open."}};
constexpr PlainRefusal no_such_plane{
    ErrorCode::unknown_entity,
    {"There is no construction plane {id} in this document."},
    {"Call query.tree for the construction planes this document holds - they are \"pl:<n>\". The three base planes "
     "(XY, XZ, YZ) are fixed and have no distance to change."}};
constexpr PlainRefusal placed_by_numbers{
    ErrorCode::invalid_argument,
    {"{name} is placed by numbers - an origin and a direction - and has no distance or angle to change."},
    {"Make the plane you want with construct.plane type coordinates, then move what stands on this one with "
     "sketch.reattach."}};
constexpr PlainRefusal built_from_what_it_touches{
    ErrorCode::invalid_argument,
    {"{name} is {phrase}, which is built from what it touches and has no distance or angle to change."},
    {"Re-point what it is built from with construct.reattach, or delete it and build it again with "
     "construct.plane."}};
// The {given} key is worked out in edit_plane and must be one of the words matched here: none,
// fraction or other.
constexpr PlainRefusal not_one_number{
    ErrorCode::invalid_argument,
    {"{given, select, none {Nothing to change: no distance, angle or fraction was given.} fraction {Send one of "
     "distance, angle or fraction, not several.} other {Send distance or angle, not both.}}"},
    {"{name} is {phrase}, so send {wanted}."}};
constexpr PlainRefusal not_its_number{ErrorCode::invalid_argument,
                                      {"{argument} does not belong to {name}, which is {phrase}."},
                                      {"Send {wanted} instead - it is the one number {phrase} is built with."}};
constexpr PlainRefusal not_finite{
    ErrorCode::invalid_argument, {"{argument} must be a finite number."}, {"Send a number, e.g. 25."}};
constexpr PlainRefusal fraction_outside{ErrorCode::invalid_argument,
                                        {"fraction is a share of the curve's length and runs from 0 to 1."},
                                        {"Send 0 for the curve's start, 1 for its end, 0.5 for its middle."}};
constexpr PlainRefusal zero_offset{
    ErrorCode::invalid_argument,
    {"An offset of 0 mm would put the plane on top of its base."},
    {"Send a non-zero distance in millimetres. Negative offsets against the base plane's normal."}};
constexpr PlainRefusal not_in_recipe{
    ErrorCode::invalid_argument,
    {"This document's recipe does not contain the command that made {id}."},
    {"Delete the plane and build it again with construct.plane - that puts it in the recipe, where it can be "
     "edited."}};

// A base plane's id or any other text is a plane this document does not hold.
struct EditedPlane : RecordLookup<doc::ConstructionPlane> {
  static bool takes(const doc::EntityId& id) { return id.kind == doc::EntityKind::construction_plane && id.index != 0; }
  // Text that does not parse as an ID gets the same answer as an ID with no plane behind it, so
  // the caller sees one refusal for both.
  static Outcome malformed(const std::string& text, bool) { return unknown(text); }
  static Outcome unknown(std::string_view id) {
    return Outcome::failure(no_such_plane, {{"id", id}}, {std::string(id)});
  }
};

// Sets no range, because the limits differ by argument. edit_plane checks finiteness, the 0 to 1
// span of a fraction and the zero distance itself.
json plane_number_schema(const char* description) { return {{"type", "number"}, {"description", description}}; }

// numbers() hands out the addresses of the members, and edit_plane compares those addresses to
// learn which number was sent. Returning copies of the fields would break these comparisons.
struct ConstructEditArguments {
  IdField<doc::ConstructionPlane, EditedPlane> planeId{
      "planeId",
      "The construction plane to change, e.g. \"pl:1\" - from query.tree or the planeId construct.plane answered."};
  SchemaField distance{"distance",
                       coordinate_schema("For a plane of type offset: the new distance in millimetres along its base "
                                         "plane's normal. Negative offsets the other way; zero is refused, as "
                                         "construct.plane refuses it.")};
  SchemaField angle{"angle", plane_number_schema("For a plane of type angle or tangent: the new angle in degrees, read "
                                                 "exactly as construct.plane reads it for that type.")};
  SchemaField fraction{"fraction",
                       plane_number_schema("For a plane of type along_curve: how far along its curve it now stands, "
                                           "as a share of the curve's length from 0 (its start) to 1 (its end).")};

  // The three numbers a plane can be built with, one of which an edit sends.
  std::array<const SchemaField*, 3> numbers() const { return {&distance, &angle, &fraction}; }
};

// The one argument a kind of plane is built with; empty for a kind built from what it touches.
std::string plane_edit_argument(std::string_view kind) {
  // The words returned are compared with the field names in ConstructEditArguments, so a renamed
  // field has to be renamed here too. A kind not listed here falls through to the empty string and
  // is refused as having no number to change.
  if (kind == "offset") return "distance";
  if (kind == "angle" || kind == "tangent") return "angle";
  if (kind == "along_curve") return "fraction";
  return {};
}

// "an offset plane", "a tangent plane", "a midplane".
std::string plane_kind_phrase(std::string_view kind) {
  // The empty test guards front(), which must not be called on an empty view. The kind is used as
  // stored, so "along_curve" becomes "an along_curve plane", while "midplane" already ends in
  // "plane" and gets no second one.
  const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  std::string phrase = vowel ? "an " : "a ";
  phrase += kind;
  if (!kind.ends_with("plane")) phrase += " plane";
  return phrase;
}

// The new arguments of the making record: the number set, and no longer driven by an expression.
json with_plane_number(json arguments, const std::string& name, double value) {
  // Works on its own copy, so the caller can still compare the result with the old arguments. With
  // 25 sent, {"distance": 10, "expressions": {"distance": "w/2"}} becomes {"distance": 25}.
  arguments[name] = value;
  auto expressions = arguments.find("expressions");
  if (expressions != arguments.end() && expressions->is_object()) {
    expressions->erase(name);
    // An empty expressions object is removed as well, so the record looks like one that never had
    // an expression. Expressions for other arguments stay.
    if (expressions->empty()) arguments.erase("expressions");
  }
  return arguments;
}

// Runs in three stages: refuse what can be refused from the plane and the arguments, rebuild with
// the edited record, then record the undo step. The stages must stay in this order, since the step
// describes a rebuild that has already succeeded.
Outcome edit_plane(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return Outcome::failure(no_document);
  const json& args = context.args;
  const ConstructEditArguments& fields = argument_fields<ConstructEditArguments>();
  const std::string sent = fields.planeId.text(args);
  const Found<doc::ConstructionPlane> found = fields.planeId.resolve(*slot.document, args);
  if (found.refusal) return *found.refusal;
  const doc::ConstructionPlane* plane = found.record;
  // Copied out of the record because name and number are used again after the rebuild, when the
  // pointer into the document may no longer be good.
  const std::string name = plane->name;
  const std::string kind = plane->type;
  const std::uint64_t number = plane->number;
  const std::string phrase = plane_kind_phrase(kind);
  // Must come before the empty test below. plane_edit_argument returns nothing for coordinates
  // too, and the plane would then be described as built from what it touches.
  if (kind == "coordinates") return Outcome::failure(placed_by_numbers, {{"name", name}}, {sent});
  const std::string wanted = plane_edit_argument(kind);
  if (wanted.empty()) return Outcome::failure(built_from_what_it_touches, {{"name", name}, {"phrase", phrase}}, {sent});
  std::vector<const SchemaField*> given;
  for (const SchemaField* field : fields.numbers()) {
    if (field->present(args)) given.push_back(field);
  }
  // Catches both none and several. Nothing sent gives "none", distance with angle gives "other",
  // and any mix that includes fraction gives "fraction", whose sentence names all three.
  if (given.size() != 1) {
    const bool fraction = std::find(given.begin(), given.end(), &fields.fraction) != given.end();
    return Outcome::failure(not_one_number,
                            {{"given", given.empty() ? "none"
                                       : fraction    ? "fraction"
                                                     : "other"},
                             {"name", name},
                             {"phrase", phrase},
                             {"wanted", wanted}},
                            {sent});
  }
  const std::string& argument = given.front()->name();
  // A single number can still be the wrong one, e.g. angle for an offset plane, where wanted is
  // "distance".
  if (argument != wanted) {
    return Outcome::failure(not_its_number,
                            {{"argument", argument}, {"name", name}, {"phrase", phrase}, {"wanted", wanted}}, {sent});
  }
  const json& sent_value = *given.front()->find(args);
  // Anything that is not a number is turned into NaN, so the one finiteness test refuses it too
  // and the comparisons below work on a real value.
  const double value = sent_value.is_number() ? sent_value.get<double>() : std::nan("");
  if (!std::isfinite(value)) return Outcome::failure(not_finite, {{"argument", argument}}, {sent});
  // Both ends are allowed: 0 and 1 pass, 1.01 and -0.1 do not.
  if (given.front() == &fields.fraction && (value < 0.0 || value > 1.0)) {
    return Outcome::failure(fraction_outside, json::object(), {sent});
  }
  // Applies to distance alone; an angle of 0 passes this point. Negative distances pass as well,
  // since they offset to the other side.
  if (given.front() == &fields.distance && value == 0.0) return Outcome::failure(zero_offset, json::object(), {sent});
  const std::vector<doc::DocumentParameter> parameters(slot.document->parameters().begin(),
                                                       slot.document->parameters().end());
  // Finds the timeline record that made this plane number. The index it gives is used twice below,
  // to read the old arguments and to aim the edit, so the timeline must not be reordered in
  // between.
  const EditTarget maker =
      find_plane_maker(plain_records(slot.timeline), registry, parameters, slot.file_path, number);
  if (!maker.found) return Outcome::failure(not_in_recipe, {{"id", sent}}, {sent});
  json previous = slot.timeline[maker.index].args;
  json arguments = with_plane_number(previous, argument, value);
  // Answers without a rebuild or an undo step when nothing would differ. Sending 25 to a plane
  // whose distance is already 25 but driven by an expression does count as a change, because the
  // expression is dropped.
  if (arguments == previous) {
    return Outcome::success({{"planeId", sent},
                             {"changed", false},
                             {"previousArguments", std::move(previous)},
                             {"arguments", std::move(arguments)}});
  }

  RebuildReport report;
  // One edit is passed, aimed at maker.index. The arguments are copied into it because the undo
  // record and the answer below still need them.
  rebuild_with_edits_list(report, context, registry, {FeatureEdit{0, arguments, "", number, maker.index}});
  if (!report.ok) {
    RebuildRefusal refusal{plane_rebuild_failed, plane_rebuild_failed_hint, std::nullopt};
    refusal.args = {{"argument", argument}};
    refusal.details = {{"planeId", sent}};
    refusal.entities = {sent};
    // Returns before record_plane_edit, so a failed rebuild leaves no undo step behind. The
    // refusal carries the argument name and the plane ID as the caller sent it.
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  // Taken from the slot again after the rebuild, so the step is recorded on the document the slot
  // holds now.
  doc::Document& document = *slot.document;
  // Keeps the old and the new arguments together under one label, e.g. "Edit Plane1" for a plane
  // of that name. It must precede the answer below, which moves both objects away.
  document.record_plane_edit(number, doc::recorded(previous), doc::recorded(arguments),
                             context.step<doc::StepTexts>("Edit " + name));
  return rebuilt_document_answer({{"planeId", sent},
                                  {"changed", true},
                                  {"previousArguments", std::move(previous)},
                                  {"arguments", std::move(arguments)}},
                                 context, report);
}

}  // namespace construct_edit_detail

// The schema is built from the same field objects edit_plane reads, so the published names and the
// parsed names cannot drift apart.
CommandDef construct_edit() {
  using namespace construct_edit_detail;
  const ConstructEditArguments& fields = argument_fields<ConstructEditArguments>();
  return {
      .name = "construct.edit",
      .summary =
          "Change a construction plane's distance or angle and rebuild the part from its own recipe. The sketches "
          "drawn on the plane move with it, and everything made from them is re-run, so an extrude of a sketch on an "
          "offset plane follows the new offset. Send distance for an offset plane and angle for an angle or tangent "
          "plane; what the plane is built from does not change (construct.reattach re-points that). Nothing changes "
          "unless the whole rebuild finishes: a value that breaks a later feature leaves the document exactly as it "
          "was and names what refused. One step, undone like any other.",
      .schema = object_schema({fields.planeId, fields.distance, fields.angle, fields.fraction}),
      .handler = edit_plane,
      .command_class = CommandClass::journaled,
  };
}

}  // namespace kelvo::bus
