// query.interference: which exact bodies of the document share space and how much, read only.
#include "assembly/interference_checks.hpp"
#include "assembly/interference_report.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "document/document.hpp"

namespace kelvo::bus {
namespace query_interference_detail {

// Used when the caller named bodies or placements and no exact body remained among them; its
// sibling below answers a check of the whole document. Both share one hint.
constexpr MessageTemplate nothing_named_holds{
    "assembly_edit.nothing_you_named_holds",
    "Nothing you named holds any geometry, so there is nothing to check."};
constexpr MessageTemplate no_bodies{"assembly_edit.document_bodies_check_interference",
                                    "This document has no bodies to check for interference."};
constexpr MessageTemplate nothing_hint{
    "assembly_edit.nothing_you_named_holds.hint",
    "Make a body first - a check over nothing would answer \"no clashes\" about a document that has nothing in it to "
    "clash."};

// The two lists are optional and work as a union. Leaving both out is what selects the whole
// document, so an empty list is ruled out by min_items and can't be mistaken for that.
struct InterferenceArguments {
  TextListField bodies{"bodies",
                       "Check only these bodies against each other, e.g. [\"bd:1\", \"bd:2\"]. Send this or "
                       "`occurrences` or both - what you name is unioned, so a body named here and also inside a "
                       "placement you named is checked once. Omit both to check every body in the document, hidden "
                       "ones included.",
                       false, {.min_items = 1, .max_items = 1000}};
  TextListField occurrences{"occurrences",
                            "Check the bodies inside these component placements, e.g. [\"oc:1\", \"oc:2\"]: each one "
                            "contributes every body under it, nested sub-assemblies included. A \"cp:\" is the "
                            "component itself, which is a definition rather than a thing in space, and is refused.",
                            false, {.min_items = 1, .max_items = 1000}};
  // Off by default, since it changes what counts as a pair: a shaft exactly the size of its bore
  // appears with volume 0 when this is true and is absent when it is false.
  BoolField touching{"touching",
                     "True to count bodies that touch without overlapping - two faces flush against each other, a "
                     "shaft exactly the size of its bore - as interference. They come back in `pairs` beside the real "
                     "overlaps with a volume of 0 and no box. It costs nothing on a pair that already overlaps and one "
                     "distance measurement on a pair that does not.",
                     false};
};

// Picks the candidates, drops those without exact geometry, has the report computed and turns it
// into JSON. A refusal from any stage ends the query without partial results.
Outcome check_interference(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  const doc::Document& document = *slot.document;
  const json& args = context.args;
  const InterferenceArguments& fields = argument_fields<InterferenceArguments>();
  const bool touching = fields.touching.read(args);
  // One list is enough to narrow the check. With `occurrences` alone, the bodies under those
  // placements are compared with each other and not with the rest of the document.
  const bool named = fields.bodies.present(args) || fields.occurrences.present(args);
  // Holds pointers into the document, so they are good for as long as its bodies stay in place;
  // nothing in this function alters them.
  std::vector<const doc::Body*> bodies;
  if (named) {
    const assembly::BodyNames names = body_names(fields.bodies, fields.occurrences, args);
    if (auto refused =
            assembly::collect_named_bodies(document, names, assembly::PlacementWording::interference, bodies)) {
      return assembly_refusal(std::move(*refused));
    }
  } else {
    // The loop variable has to be a reference: the address of a copy would dangle after each turn.
    // Hidden bodies are not filtered out here.
    for (const doc::Body& body : document.bodies()) bodies.push_back(&body);
  }
  std::vector<std::string> skipped;
  // Narrows `bodies` in place and notes in `skipped` what it took out, so the steps below see
  // exact solids alone.
  assembly::keep_exact_bodies(bodies, skipped);
  // Tested after the narrowing, so a selection made up of mesh bodies ends here just as an empty
  // one does.
  if (bodies.empty()) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument,
                                                     named ? nothing_named_holds : no_bodies, nothing_hint,
                                                     json::object(), {}));
  }
  // An out-parameter that is read once interference_report has returned no refusal.
  assembly::InterferenceReport found;
  if (auto refused = assembly::interference_report(document, bodies, touching, found)) {
    return assembly_refusal(std::move(*refused));
  }
  json pairs = json::array();
  for (const assembly::InterferingPair& pair : found.pairs) pairs.push_back(interfering_pair_json(pair));
  // Ignored pairs are listed apart from the clashes, so an empty `pairs` beside a filled `ignored`
  // shows that something was set aside and not that nothing was found.
  json ignored = json::array();
  for (const assembly::BodyPair& pair : found.ignored) ignored.push_back(body_pair_json(pair));
  // `checked` counts bodies, not pairs: three bodies make three possible pairs, but four bodies
  // make six.
  json report{{"pairs", std::move(pairs)}, {"checked", found.checked}, {"ignored", std::move(ignored)}};
  // Present when at least one body was passed over, so clients must treat a missing key as none.
  if (!skipped.empty()) report["skipped"] = std::move(skipped);
  return Outcome::success(std::move(report));
}

}  // namespace query_interference_detail

// Built from the same field objects that the handler reads. The command is read only and of class
// `other`, so running it leaves no step in the timeline.
CommandDef query_interference() {
  using namespace query_interference_detail;
  const InterferenceArguments& fields = argument_fields<InterferenceArguments>();
  return {
      .name = "query.interference",
      .summary = "Which solids in this document are sharing the same space, and how much of it. Every pair that "
                 "overlaps comes back with the volume they have in common and the box that volume sits in, left body "
                 "first in the order checked; `checked` is how many bodies were checked. Bodies that merely TOUCH - "
                 "two faces flush against each other, a shaft exactly the size of its bore - are not reported unless "
                 "you send `touching`, because they share a surface and no substance; with it they come back beside "
                 "the overlaps with a volume of 0 and no box. Pairs are screened on their bounding boxes before any "
                 "solid arithmetic runs, so bodies far apart cost almost nothing. Pairs you have told this document "
                 "to ignore with assembly.set_interference_ignored are left out of `pairs` and listed in `ignored` "
                 "instead. Mesh, freeform and field bodies reached through a placement are passed over and listed in "
                 "`skipped`. Both bodies of any pair reported here can be handed straight back to "
                 "assembly.create_interference_body. Nothing is changed or recorded.",
      .schema = object_schema({fields.bodies, fields.occurrences, fields.touching}),
      .readOnly = true,
      .handler = handled_in_copy(check_interference),
      .command_class = CommandClass::other,
  };
}

}  // namespace kelvo::bus
