/*
 * Resolves named bodies and placements to a list of bodies, then tests each pair in it for shared
 * volume and, when asked, for contact. collect_named builds the list without repeats, report_over
 * takes each body's box once and runs check_pair on the pairs, and the first kernel failure ends
 * the report with a refusal. The functions at the end only forward to the detail namespace.
 * check_body_pair among them also serves the pose check of a motion study, so a change to
 * check_pair alters both.
 */
#include "assembly/interference_report.hpp"

#include <algorithm>

#include "assembly/assembly_graph.hpp"
#include "assembly/interference_checks.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/distance.hpp"
#include "kelvo/messages.hpp"
#include "kernel/shared_volume.hpp"

namespace kelvo::assembly {
namespace interference_report_detail {

constexpr MessageTemplate placement_twice_hint{"assembly_edit.placement_named_twice_occurrences.hint",
                                               "Name each placement at most once."};
constexpr MessageTemplate check_not_placement_hint{
    "assembly_edit.component_placement_id.hint",
    "A placement is \"oc:<n>\", e.g. \"oc:1\". query.tree lists every one of them in the Placements folder. A \"cp:\" "
    "is the component itself, which is a definition rather than a thing in space - check one of its placements."};
constexpr MessageTemplate explode_not_placement{"explode.not_placement_id",
                                                "\"{id}\" is not a component placement ID."};
// Differs from the check hint above only in its last words, "offset" in place of "check";
// PlacementWording selects between them.
constexpr MessageTemplate explode_not_placement_hint{
    "explode.not_placement_id.hint",
    "A placement is \"oc:<n>\", e.g. \"oc:1\". query.tree lists every one of them in the Placements folder. A \"cp:\" "
    "is the component itself, which is a definition rather than a thing in space - offset one of its placements."};
constexpr MessageTemplate overlap_unknown{
    "assembly.overlap_unknown", "The geometry kernel could not work out whether {left} and {right} overlap: {reason}."};
// Narrowing with `bodies` helps because one failing pair refuses the whole report, and a pair is
// tested only when both bodies are in the list.
constexpr MessageTemplate overlap_unknown_hint{
    "assembly.overlap_unknown.hint",
    "Check those two bodies are sound - query.measure reports each one's volume - or narrow the check with `bodies` so "
    "the rest of the document can still be answered."};
constexpr MessageTemplate overlap_unmeasured{
    "assembly.overlap_unmeasured",
    "{left} and {right} overlap, but the geometry kernel could not measure by how much: {reason}."};
constexpr MessageTemplate overlap_unmeasured_hint{
    "assembly.overlap_unmeasured.hint", "Narrow the check with `bodies` so the rest of the document can still be answered."};
constexpr MessageTemplate gap_unknown{
    "assembly.gap_unknown", "The geometry kernel could not work out how far apart {left} and {right} are: {reason}."};
constexpr MessageTemplate gap_unknown_hint{
    "assembly.gap_unknown.hint",
    "Check those two bodies are sound - query.measure reports each one's volume - or ask again without `touching`, "
    "which needs no distance measurement at all."};

// Serves both as the margin of the box screen and as the final limit on the measured distance. The
// screen must not be the tighter of the two, or pairs that touch would be dropped before they are
// measured.
constexpr double kTouchingGap = 1e-6;

// The text is quoted in the message either way, but it is listed as an entity only when it parses
// as an id: "bd:99" is listed, "abc" is not.
AssemblyRefusal refuse_unknown_body(const std::string& text) {
  std::vector<std::string> entities;
  if (doc::parse_entity_id(text)) entities.push_back(text);
  return {ErrorCode::unknown_entity,
          doc::unknown_body_message,
          doc::unknown_body_hint,
          {{"id", text}},
          std::move(entities)};
}

// Appends to `bodies`, so a body already there on entry counts as named twice. After a refusal the
// list may hold what was resolved up to that point. Naming a body twice is refused, but a body
// reached again through a placement is simply kept once, since the caller cannot be expected to
// know what each placement holds.
std::optional<AssemblyRefusal> collect_named(const doc::Document& document, const BodyNames& names,
                                             PlacementWording wording, std::vector<const doc::Body*>& bodies) {
  for (const std::string& text : names.bodies) {
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
    if (!body) return refuse_unknown_body(text);
    if (!add_body_once(bodies, *body)) {
      return AssemblyRefusal{
          ErrorCode::invalid_argument, doc::bodies_named_twice, doc::bodies_named_twice_hint, {{"id", text}}, {text}};
    }
  }
  // Holds placement numbers and not the sent texts, so repeats are recognised by the placement
  // they resolve to.
  std::vector<std::uint64_t> seen;
  for (const std::string& text : names.occurrences) {
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    // An id of another kind, such as "cp:3", is refused here like unreadable text, but is still
    // listed as an entity because it does parse.
    if (!parsed || parsed->kind != doc::EntityKind::occurrence) {
      std::vector<std::string> entities;
      if (parsed) entities.push_back(text);
      if (wording == PlacementWording::explode) {
        return AssemblyRefusal{ErrorCode::invalid_argument, explode_not_placement, explode_not_placement_hint,
                               {{"id", text}}, std::move(entities)};
      }
      return AssemblyRefusal{ErrorCode::invalid_argument, not_placement_id, check_not_placement_hint,
                             {{"text", text}}, std::move(entities)};
    }
    // The kind has been checked by now, so a miss means that no such placement exists, hence
    // unknown_entity and not invalid_argument.
    const doc::Occurrence* placement = document.find(doc::parse_number<doc::PlacementNumber>(text));
    if (!placement) {
      return AssemblyRefusal{ErrorCode::unknown_entity, doc::placement_not_found, doc::placement_not_found_hint,
                             {{"id", text}}, {text}};
    }
    if (std::find(seen.begin(), seen.end(), placement->number) != seen.end()) {
      return AssemblyRefusal{ErrorCode::invalid_argument, placement_named_twice, placement_twice_hint, {{"text", text}},
                             {text}};
    }
    seen.push_back(placement->number);
    // The result of add_body_once is ignored on purpose: a placement and one nested in it may both
    // be named, and their common bodies then enter once.
    for (std::uint64_t number : document.occurrence_subtree_bodies(placement->number)) {
      if (const doc::Body* body = document.find(doc::BodyNumber{number})) add_body_once(bodies, *body);
    }
  }
  return std::nullopt;
}

// Gives an empty solid for a body that is not "brep" or has no solid, so callers need no null
// check. The empty solid is static, which keeps the returned reference valid after the call.
const kernel::Solid& exact_or_empty(const doc::Body& body) {
  static const kernel::Solid no_geometry;
  const kernel::Solid* solid = body.representation == "brep" ? body.find_brep_solid() : nullptr;
  return solid ? *solid : no_geometry;
}

// Goes from cheap to costly: boxes, the ignored list, shared volume, then distance. With
// `touching`, bodies 5e-7 mm apart pass the screen, share nothing and are entered as contact;
// without it they give an empty finding. An empty finding does not say whether the pair was clear,
// screened out or ignored.
PairFinding check_pair(const doc::Document& document, const PairSide& left, const PairSide& right, bool touching) {
  PairFinding finding;
  // A pair asked about contact is screened at the contact distance: at the overlap test's 1e-7 mm
  // alone, bodies between 1e-7 and 1e-6 mm apart would never be measured, though they touch.
  const bool near = touching ? boxes_within(left.box, right.box, kTouchingGap) : boxes_overlap(left.box, right.box);
  // The ignored test comes before any kernel call, so a pair the kernel cannot handle stops
  // causing refusals once it is ignored. The motion study's hints rely on this.
  if (!near || document.interference_pair_ignored(left.body.number, right.body.number)) return finding;
  const kernel::SharedVolume shared = kernel::shared_volume(left.shape.shape, right.shape.shape, finding.error);
  if (finding.error.reports_failure()) {
    // `unmeasured` separates an overlap whose size could not be found from a pair whose overlap
    // could not be decided at all.
    finding.failed = shared.unmeasured ? PairStep::measure : PairStep::overlap;
    return finding;
  }
  if (shared.shares) {
    finding.entry = InterferingPair{&left.body, &right.body, shared.volume, shared.box};
    return finding;
  }
  if (!touching) return finding;
  // finding.error can be used again because a failure from the shared volume step has already
  // returned.
  const kernel::DistanceResult gap = kernel::minimum_distance(left.shape, {}, right.shape, {}, finding.error);
  if (finding.error.reports_failure()) {
    finding.failed = PairStep::gap;
    return finding;
  }
  // Zero volume and no box mark an entry as contact; an overlap carries the measured volume and
  // its box.
  if (gap.distance <= kTouchingGap) finding.entry = InterferingPair{&left.body, &right.body, 0.0, std::nullopt};
  return finding;
}

// `bodies` must not hold repeats, or a body would be tested against itself. After a refusal
// `report` holds only the pairs found so far, without the ignored pairs or the count, so it is not
// to be used.
std::optional<AssemblyRefusal> report_over(const doc::Document& document,
                                                   const std::vector<const doc::Body*>& bodies, bool touching,
                                           InterferenceReport& report) {
  std::vector<Box> boxes;
  boxes.reserve(bodies.size());
  // One box per body, at the same index as the body. Four bodies need four boxes for their six
  // pairs, instead of two computed anew for each pair.
  for (const doc::Body* body : bodies) boxes.push_back(exact_or_empty(*body).bounds());
  report = {};
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const PairSide left{*bodies[i], exact_or_empty(*bodies[i]), boxes[i]};
    // Starting after i takes each pair once, in list order, which also decides which body is named
    // left.
    for (std::size_t j = i + 1; j < bodies.size(); ++j) {
      const PairSide right{*bodies[j], exact_or_empty(*bodies[j]), boxes[j]};
      PairFinding finding = check_pair(document, left, right, touching);
      if (finding.failed != PairStep::none) {
        const MessageTemplate& message = finding.failed == PairStep::overlap   ? overlap_unknown
                                         : finding.failed == PairStep::measure ? overlap_unmeasured
                                                                               : gap_unknown;
        const MessageTemplate& hint = finding.failed == PairStep::overlap   ? overlap_unknown_hint
                                      : finding.failed == PairStep::measure ? overlap_unmeasured_hint
                                                                            : gap_unknown_hint;
        return AssemblyRefusal{ErrorCode::kernel_op_failed,
                               message,
                               hint,
                               {{"left", left.body.id}, {"right", right.body.id}},
                               {left.body.id, right.body.id},
                               {},
                               finding.error};
      }
      if (finding.entry) report.pairs.push_back(*finding.entry);
    }
  }
  // Lists the ignored pairs with both bodies in this check, whether or not they would have
  // overlapped. With bodies 1, 2 and 3 and ignored pairs (1, 2) and (2, 5), only (1, 2) is
  // reported.
  for (const auto& [smaller, larger] : document.ignored_interference_pairs()) {
    const auto numbered = [&](std::uint64_t number) {
      const auto found = std::find_if(bodies.begin(), bodies.end(),
                                      [number](const doc::Body* body) { return body->number == number; });
      return found == bodies.end() ? nullptr : *found;
    };
    const doc::Body* first = numbered(smaller);
    const doc::Body* second = numbered(larger);
    if (first && second) report.ignored.push_back({first, second});
  }
  // Counts bodies, not pairs, and includes those that stood in with an empty solid.
  report.checked = bodies.size();
  return std::nullopt;
}

}  // namespace interference_report_detail

// The work is done inside the detail namespace, whose names then hide the like-named helpers of the
// library's other files.
AssemblyRefusal unknown_body(const std::string& text) { return interference_report_detail::refuse_unknown_body(text); }
std::optional<AssemblyRefusal> collect_named_bodies(const doc::Document& document, const BodyNames& names,
                                                    PlacementWording wording, std::vector<const doc::Body*>& bodies) {
  return interference_report_detail::collect_named(document, names, wording, bodies);
}
// The reference may point into `body`, so it must not outlive it.
const kernel::Solid& exact_solid_or_empty(const doc::Body& body) {
  return interference_report_detail::exact_or_empty(body);
}
PairFinding check_body_pair(const doc::Document& document, const PairSide& left, const PairSide& right, bool touching) {
  return interference_report_detail::check_pair(document, left, right, touching);
}
std::optional<AssemblyRefusal> interference_report(const doc::Document& document,
                                                   const std::vector<const doc::Body*>& bodies, bool touching,
                                                   InterferenceReport& report) {
  return interference_report_detail::report_over(document, bodies, touching, report);
}

}  // namespace kelvo::assembly
