// assembly.create_interference_body: the material two bodies share, as a new exact body. Both
// bodies are only read; a pair that touches or does not meet has no volume to make.
#include <algorithm>

#include "assembly/interference_checks.hpp"
#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_create_interference_body_detail {

// Fills the {example} placeholder of both bodies_required and not_two_hint. It has to stay a call
// with exactly two different ids, since the handler refuses one id, three ids or a repeated id.
constexpr const char* example = "{\"bodies\": [\"bd:1\", \"bd:2\"]}";

constexpr Refusal bodies_required{
    ErrorCode::invalid_argument, "assembly_edit.bodies_required", "bodies is required.",
    "Name the two bodies whose overlap to make solid, e.g. {example}. query.interference reports both bodies of every "
    "pair it finds."};
constexpr MessageTemplate not_two_hint{
    "assembly_edit.bodies_must_name_exactly.hint_2",
    "An interference volume is the material one PAIR shares, e.g. {example}. Send one call per pair - three clashes "
    "is three bodies, and each is its own undo."};
constexpr MessageTemplate named_twice_hint{"assembly_edit.named_twice_body_clash.hint_assembly",
                                           "Name the two different bodies whose shared material you want as a body."};
constexpr Refusal common_unknown{
    ErrorCode::kernel_op_failed, "assembly.common_unknown",
    "The geometry kernel could not work out what {left} and {right} have in common: {reason}.",
    "Check those two bodies are sound - query.measure reports each one's volume."};
// One template covers two outcomes. The handler passes touching as "yes" or "no"; "no" has no
// branch of its own and falls to other. The message uses {first} and {second} in both branches, so
// both texts are supplied whichever one is chosen.
constexpr Refusal no_volume{
    ErrorCode::nothing_to_meet, "interference_body.no_volume",
    "{touching, select, yes {{first} and {second} touch but share no material, so there is no volume to make.} other "
    "{{first} and {second} do not overlap, so there is no interference volume to make.}}",
    "{touching, select, yes {A contact has a surface and no substance. Move one body INTO the other if you meant an "
    "overlap - query.interference with `touching` is what reports a flush pair, and it reports it with a volume of 0 "
    "for this same reason.} other {Run query.interference first and materialize a pair it actually reports - it names "
    "both bodies of every overlap it finds, and this command takes that pair unchanged.}}"};

// The handler reads bodies itself. It does not look at name or group; those stay in the context,
// which is handed whole to add_built_body.
struct InterferenceArguments {
  TextListField bodies{"bodies",
                       "The two bodies whose shared material to make solid, e.g. [\"bd:3\", \"bd:7\"]: exactly two, and "
                       "they must differ. Order does not matter. A pair you have told this document to ignore is still "
                       "materialized here: an ignore silences the REPORT, and naming both bodies yourself is not the "
                       "report.",
                       true, {.min_items = 2, .max_items = 2}};
  TextField name{"name", "Optional name for the new body. Left out, it is named the way every other new body is."};
  SchemaField group{"group", group_schema()};
};

// Resolves both ids, asks the kernel for the common material, and passes the result to
// add_built_body as the last act. Every refusal made here comes before that call, so a refused
// pair leaves the document as it was.
Outcome create_interference_body(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const json* listed = argument_fields<InterferenceArguments>().bodies.find(args);
  if (!listed) return Outcome::failure(bodies_required, {{"example", example}});
  // The array test is needed beside the size test because a JSON object with two keys also has
  // size 2. One id or three ids end here, so the loop below can index entries 0 and 1 without
  // further checks.
  if (!listed->is_array() || listed->size() != 2) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_two_bodies, not_two_hint,
                                                     {{"example", example}}, {}));
  }
  // Index 0 and 1 follow the order the caller sent. bodies holds pointers into the document, which
  // still owns the records, and texts keeps the ids for use in the refusals.
  std::array<const doc::Body*, 2> bodies{};
  std::array<std::string, 2> texts;
  for (std::size_t i = 0; i < 2; ++i) {
    texts[i] = entry_text((*listed)[i]);
    const Found<doc::Body> found = find_record<doc::Body, NamedBody>(document, texts[i]);
    if (found.refusal) return std::move(*found.refusal);
    bodies[i] = found.record;
    // Compares the records found, not the texts, so any two ids that resolve to one body are
    // caught. With ["bd:3", "bd:3"] the second pass finds the record already in bodies[0] and
    // refuses. The test waits for i == 1 because bodies[1] is still null on the first pass.
    if (i == 1 && bodies[1] == bodies[0]) {
      return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, body_clashes_itself,
                                                       named_twice_hint, {{"id", texts[1]}}, {texts[1]}));
    }
  }
  // Stands in for a body that has no exact solid. It is static because the lambda below returns a
  // reference to it, and a local inside the lambda would be gone by the time shared_material read
  // it.
  static const kernel::Solid no_geometry;
  const auto exact = [](const doc::Body& body) -> const kernel::Solid& {
    const kernel::Solid* solid = body.find_brep_solid();
    return solid ? *solid : no_geometry;
  };
  assembly::SharedMaterial shared = assembly::shared_material(exact(*bodies[0]), exact(*bodies[1]));
  // Tested before has_volume so that a kernel failure is reported with its reason, and not as a
  // pair that merely does not overlap.
  if (shared.error.reports_failure()) {
    return Outcome::failure(
        common_unknown,
        {{"left", texts[0]}, {"right", texts[1]}, {"reason", kernel::kernel_error_message(shared.error)}},
        {texts[0], texts[1]});
  }
  // An empty result is split by the touching flag: a contact sends "yes" and bodies that are apart
  // send "no", which picks the wording in no_volume.
  if (!shared.has_volume()) {
    return Outcome::failure(no_volume,
                            {{"touching", shared.touching ? "yes" : "no"}, {"first", texts[0]}, {"second", texts[1]}},
                            {texts[0], texts[1]});
  }
  // When both bodies have the same occurrence, either could serve as the source, and the first is
  // used. When they differ, an empty body number is passed, so the new body is not tied to one
  // side of the clash.
  const bool same_placement = bodies[0]->occurrence == bodies[1]->occurrence;
  // The finer of the two segment counts is kept: bodies with 32 and 64 give 64. The common solid
  // is moved out of shared, so shared.common must not be read after this point.
  return add_built_body(context, {.base_name = "interference",
                                  .built = std::move(shared.common),
                                  .segments = std::max(bodies[0]->segments, bodies[1]->segments),
                                  .feature = doc::FeatureNumber{document.next_entity_number()},
                                  .source_body = same_placement ? doc::BodyNumber{bodies[0]->number} : doc::BodyNumber{}});
}

}  // namespace assembly_create_interference_body_detail

CommandDef assembly_create_interference_body() {
  using namespace assembly_create_interference_body_detail;
  // The schema and the handler take their fields from the same InterferenceArguments type, so a
  // key renamed there changes in both places at once.
  const InterferenceArguments& fields = argument_fields<InterferenceArguments>();
  return {
      .name = "assembly.create_interference_body",
      .summary = "Turn a clash into a body you can measure and model against. Name the two bodies of a pair "
                 "query.interference reported and this makes a new body of exactly the material they share. Nothing "
                 "is consumed: both original bodies are left exactly as they were. The new body is loose in the "
                 "document unless both parts are in the SAME component placement, in which case it is born inside "
                 "that placement too - material shared by two different parts belongs to neither, and filing it "
                 "under one of them would be a claim about which one owns the overlap. It enters the timeline like "
                 "any other feature, so Ctrl+Z removes it. Two bodies that only touch, or that do not meet at all, are "
                 "refused: a contact has a surface and no substance, so there is nothing to make.",
      .schema = object_schema({fields.bodies, fields.name, fields.group}),
      .handler = create_interference_body,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
