/*
 * Settles what becomes of the joints on a placement when its part is swapped: each one touching it
 * is dropped, carried to a matching face of the new part, or reason to refuse the swap.
 * resolve_replaced_joints goes first, since it works out the move that brings the new part's faces
 * to the chosen joints and leaves it in passes together with their ids. carry_replaced_joints then
 * reads both to word its refusals, records the drops and repoints, and checks that the remaining
 * joints still form a tree. Both return nullopt when the swap may go on.
 */
#include "assembly/replace_joints.hpp"

#include <algorithm>
#include <cmath>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/solid.hpp"

namespace kelvo::assembly {
namespace replace_joints_detail {

// The {joints} slot is filled from the phrase argument passed beside the ordinary arguments, so
// each joint's wording stays a phrase of its own.
constexpr MessageTemplate internal_retired{
    "replace_joint.internal_retired",
    "{joints} {count, plural, one {joins} other {join}} two parts inside {occurrence}, which the swap retires, so "
    "there is nothing left for {count, plural, one {it} other {them}} to join."};
constexpr MessageTemplate internal_retired_hint{
    "replace_joint.internal_retired.hint",
    "Send dropJoints: {spelled} to delete {count, plural, one {it} other {them}} with the swap (undo brings "
    "{count, plural, one {it} other {them}} back)."};
// The distance and resolved arguments are read only in the branch where moved is yes; otherwise
// they are passed but do not show.
constexpr MessageTemplate no_face{
    "replace_joint.no_face",
    "{moved, select, yes {{source, select, unnamed {The part in that file} other {{subject}}} would have no face "
    "where {joints} stands once it is moved {distance} mm to re-solve {resolved}, so the joint cannot carry across.} "
    "other {{source, select, unnamed {The part in that file} other {{subject}}} has no face where {joints} stands, so "
    "the joint cannot carry across.}}"};
// The resolveJoints advice appears only when offer is yes, so resolvable may be an empty list in
// the other case.
constexpr MessageTemplate no_face_hint{
    "replace_joint.no_face.hint",
    "Pick a part whose mating faces sit where these do, or send dropJoints: {spelled} to delete the joint with the "
    "swap (undo brings it back) and joint the new part afresh with assembly.create_joint{offer, select, yes {, or "
    "resolveJoints: {resolvable} to move the new part so its nearest face of the same kind stands there.} other {.}}"};
constexpr MessageTemplate joint_named{"replace_joint.named", "{name} ({id})"};
constexpr MessageTemplate joint_on_face{"replace_joint.on_face", "{name} ({id}) on {face}"};

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

// Spells the ids as a JSON array that can be pasted into a request: ids a and b give ["a", "b"],
// and no ids give [].
std::string spelled_ids(const std::vector<std::string>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + in_quotes(ids[i]);
  return out + "]";
}

// The plain-text counterpart of join_phrases, for refusals without a template: three texts read as
// "a, b and c", two as "a and b".
std::string joined_texts(const std::vector<std::string>& texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += i + 1 == texts.size() ? " and " : ", ";
    out += texts[i];
  }
  return out;
}

// Phrases joined into one, ", " between them and " and " before the last.
Phrase join_phrases(const std::vector<Phrase>& items) {
  if (items.empty()) return {};
  // Built from the back, so that each step nests what is already joined. For a, b and c, the first
  // step makes "b and c" with the id id_list.and, and the second puts "a, " in front of it with
  // id_list.comma. The parts keep that nesting beside the flat text.
  Phrase rest = items.back();
  for (std::size_t i = items.size() - 1; i-- > 0;) {
    const bool last_pair = i + 2 == items.size();
    Phrase joined;
    joined.text = items[i].text + (last_pair ? " and " : ", ") + rest.text;
    joined.id = last_pair ? "id_list.and" : "id_list.comma";
    // items[i] is copied but rest is moved, so joined.text has to be composed before this line.
    joined.parts = {{"first", items[i]}, {last_pair ? "last" : "rest", std::move(rest)}};
    rest = std::move(joined);
  }
  return rest;
}

Phrase phrase_of(const MessageTemplate& message, MessageArguments args) {
  return {render_message(message.text, message_arguments_json(args)), std::string(message.id), std::move(args), {}};
}

// A refusal spelled out as finished text, with no lists. The templated one below carries the
// message arguments and the id lists as data as well.
ReplaceRefusal plain(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities = {}) {
  return {spelled_refusal(code, std::move(message), std::move(hint), std::move(entities)), std::nullopt};
}

ReplaceRefusal templated(const MessageTemplate& message, const MessageTemplate& hint, MessageArguments args,
                         PhraseArgument joints, std::vector<std::string> entities, SwapLists lists) {
  ReplaceRefusal refused;
  // The code is fixed at result_invalid here, unlike in plain, where the caller picks it.
  refused.refusal = {ErrorCode::result_invalid, message, hint, std::move(args), std::move(entities),
                     {std::move(joints)}};
  refused.lists = std::move(lists);
  return refused;
}

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
}
std::string joint_text(std::uint64_t number) { return entity_text(doc::EntityKind::joint, number); }

// True when either side stands on the placement or on something nested in it, given that
// in_subtree holds them all.
bool touches(const ReplacedPlacement& swap, const doc::Joint& joint) {
  return swap.in_subtree.contains(joint.parent.value) || swap.in_subtree.contains(joint.child.value);
}
bool is_internal(const ReplacedPlacement& swap, const doc::Joint& joint) {
  return swap.in_subtree.contains(joint.parent.value) && swap.in_subtree.contains(joint.child.value);
}
// Also true for a joint with both sides inside the subtree, so own_face returns the parent's face
// for such a joint.
bool parent_side(const ReplacedPlacement& swap, const doc::Joint& joint) {
  return swap.in_subtree.contains(joint.parent.value);
}
// The face reference of the joint's side that stands on the replaced part.
const std::string& own_face(const ReplacedPlacement& swap, const doc::Joint& joint) {
  return parent_side(swap, joint) ? joint.parent_origin : joint.child_origin;
}

}  // namespace replace_joints_detail

using namespace replace_joints_detail;

// Looks up the face a joint stands on from its id text. The result is nullopt when the id does not
// parse or is not a face with an owning body, when the body, its solid or the face index is not
// found, or when the kernel cannot read the face. Callers treat these cases alike, as a joint
// without a usable face.
std::optional<JointFace> joint_face_of(const doc::Document& document, std::string_view face_id) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(face_id);
  if (!id || id->kind != doc::EntityKind::face || !id->owner) return std::nullopt;
  const doc::Body* body = document.find(doc::BodyNumber{*id->owner});
  if (!body) return std::nullopt;
  const std::optional<std::uint64_t> index = body->face_index_of(id->index);
  const kernel::Solid* solid = body->find_brep_solid();
  if (!index || !solid) return std::nullopt;
  kernel::KernelError error;
  const kernel::Face face = kernel::face_at(solid->shape, *index, error);
  if (error.reports_failure()) return std::nullopt;
  return joint_face_from(face);
}

// Finds the one translation that brings the new part to all the joints to be re-solved. Each
// number in swap.resolve must name a joint of the document, because the lookup is dereferenced
// unchecked, and the replaced part must be on its child side, because child_origin is the face
// that is matched.
std::optional<ReplaceRefusal> resolve_replaced_joints(const doc::Document& document, const ReplacedPlacement& swap,
                                                      const FaceIndex& faces, JointPasses& passes) {
  if (swap.resolve.empty()) return std::nullopt;
  const std::string& oc = swap.occurrence;
  std::vector<Vec3> moves;
  std::vector<std::string> missing;
  std::vector<std::string> entities{oc};
  for (std::uint64_t number : swap.resolve) {
    const doc::Joint& joint = *document.joints().find(number);
    // Recorded before the search, so passes.resolved keeps the order of swap.resolve and its index
    // matches that of moves once no face is missing.
    passes.resolved.push_back(doc::id_text(joint));
    const std::optional<JointFace> face = joint_face_of(document, joint.child_origin);
    const std::optional<Vec3> found =
        face ? nearest_same_kind_face(*face, faces, swap.tolerance) : std::nullopt;
    if (found) {
      // The vector from the new part's face to the old one: an old point at x = 10 and a new one
      // at x = 7 give a move of +3 along x.
      moves.push_back(sub3(face->point, *found));
      continue;
    }
    // The loop goes on after a miss, so one refusal names every joint that found no face.
    missing.push_back(joint.name + " (" + doc::id_text(joint) + ") on " + joint.child_origin);
    entities.push_back(doc::id_text(joint));
    entities.push_back(joint.child_origin);
  }
  if (!missing.empty()) {
    return plain(ErrorCode::result_invalid,
                 swap.subject + " has no face of the same kind, facing the same way, as the one " +
                     joined_texts(missing) + " stands on, so the joint cannot be re-solved.",
                 "Send it in dropJoints instead to delete it with the swap, and joint the new part afresh with "
                 "assembly.create_joint.",
                 std::move(entities));
  }
  // A single part can only move one way, so every later move must agree with the first, which is
  // the one used. The tolerance applies to the distance between the two vectors, so equal lengths
  // in different directions are refused too.
  for (std::size_t k = 1; k < moves.size(); ++k) {
    if (length3(sub3(moves[k], moves[0])) > swap.tolerance) {
      return plain(ErrorCode::result_invalid,
                   "Re-solving " + passes.resolved[0] + " and " + passes.resolved[k] + " would move " + swap.subject +
                       " two different ways (" + format_mm(length3(moves[0])) + " mm and " +
                       format_mm(length3(moves[k])) + " mm), so they cannot both be re-solved.",
                   "Re-solve one of them and send the other in dropJoints, then joint it afresh with "
                   "assembly.create_joint.",
                   {oc, passes.resolved[0], passes.resolved[k]});
    }
  }
  const Vec3 move = moves.front();
  // A part that already stands in place needs no move, so the checks on grounding and rigid groups
  // below do not apply to it.
  if (length3(move) <= swap.tolerance) return std::nullopt;
  std::string resolved;
  for (std::size_t i = 0; i < passes.resolved.size(); ++i) resolved += (i ? ", " : "") + passes.resolved[i];
  const std::string length = format_mm(length3(move));
  // The placement is held still by its own grounding or by that of something it is nested in, and
  // the two cases are worded apart so that the hint names the one to unground.
  if (const doc::Occurrence* grounded = document.grounded_ancestor(swap.placement)) {
    const bool itself = grounded->number == swap.placement;
    const std::string who = itself ? oc : doc::id_text(*grounded);
    return plain(ErrorCode::invalid_argument,
                 (itself ? oc + " is grounded" : oc + " is inside " + doc::id_text(*grounded) + ", which is grounded") +
                     ", and re-solving " + resolved + " would move it " + length + " mm.",
                 "Unground " + who + " with assembly.set_grounded first, or send the joint in dropJoints instead.",
                 itself ? std::vector<std::string>{oc} : std::vector<std::string>{oc, doc::id_text(*grounded)});
  }
  if (swap.new_part_holds_grounded) {
    return plain(ErrorCode::invalid_argument,
                 swap.subject + " holds a grounded part, and re-solving " + resolved + " would move it " + length +
                     " mm.",
                 "Send the joint in dropJoints instead, or unground that part in the sub-assembly's own design first.",
                 swap.new_entities);
  }
  const doc::Occurrence* placement = document.occurrences().find(swap.placement);
  // A rigid_group of 0 means that the placement is in no group.
  if (placement && placement->rigid_group.value != 0) {
    const std::string group = entity_text(doc::EntityKind::rigid_group, placement->rigid_group.value);
    return plain(ErrorCode::invalid_argument,
                 oc + " is welded into " + group + ", and re-solving " + resolved + " would move it " + length +
                     " mm away from the rest of the group.",
                 "Take it out of the group first, or send the joint in dropJoints instead.", {oc, group});
  }
  // Set only after every check has passed, so a refusal leaves passes.move as it was.
  passes.move = move;
  return std::nullopt;
}

// Sorts every joint touching the subtree, then checks the structure left once the parts inside are
// gone. Faces are compared as given, so passes.move is not added to them here. Refusals come in a
// fixed order: internal joints, then joints without a face, then a second parent, then a loop.
std::optional<ReplaceRefusal> carry_replaced_joints(const doc::Document& document, const ReplacedPlacement& swap,
                                                    const FaceIndex& faces, JointPasses& passes) {
  const std::string& oc = swap.occurrence;
  // An exact comparison with zero is enough, because resolve_replaced_joints writes a move only
  // when it is longer than the tolerance.
  const bool moved = passes.move.x != 0.0 || passes.move.y != 0.0 || passes.move.z != 0.0;
  std::vector<Phrase> internal;
  std::vector<std::string> internal_ids;
  std::vector<Phrase> faceless;
  std::vector<std::string> faceless_ids;
  std::vector<std::string> faceless_entities;
  std::vector<std::string> resolvable;
  for (const doc::Joint& joint : document.joints()) {
    if (!touches(swap, joint)) continue;
    const std::string& own = own_face(swap, joint);
    // Tested first, so a joint the caller chose to drop is never held against the swap, even if it
    // is internal or has no face.
    if (std::find(swap.drop.begin(), swap.drop.end(), joint.number) != swap.drop.end()) {
      passes.dropped.push_back({joint.number, doc::id_text(joint), own});
      continue;
    }
    // Both ends go away with the subtree, so there is no face on the new part to look for.
    if (is_internal(swap, joint)) {
      internal.push_back(phrase_of(joint_named, {{"name", joint.name}, {"id", doc::id_text(joint)}}));
      internal_ids.push_back(doc::id_text(joint));
      continue;
    }
    const std::optional<JointFace> face = joint_face_of(document, own);
    const std::optional<FaceSpot> spot =
        face ? find_carry_face(*face, faces, swap.tolerance) : std::nullopt;
    if (spot) {
      doc::JointResolution& repoint = passes.repoints.emplace_back();
      repoint.joint = joint.number;
      // Only the side on the replaced part is repointed; the flag for the other side is not set
      // here.
      if (parent_side(swap, joint)) {
        repoint.has_parent_origin = true, repoint.parent_body = spot->body, repoint.parent_face = spot->face;
      } else {
        repoint.has_child_origin = true, repoint.child_body = spot->body, repoint.child_face = spot->face;
      }
      passes.carried.push_back({joint.number, doc::id_text(joint), own});
      continue;
    }
    faceless.push_back(phrase_of(joint_on_face, {{"name", joint.name}, {"id", doc::id_text(joint)}, {"face", own}}));
    faceless_ids.push_back(doc::id_text(joint));
    faceless_entities.push_back(doc::id_text(joint));
    faceless_entities.push_back(own);
    // Re-solving is offered only where it could work: the part is on the child side, no move has
    // been made already, the old face could be read and the new part has a face of the same kind.
    if (!parent_side(swap, joint) && !moved && face &&
        nearest_same_kind_face(*face, faces, swap.tolerance)) {
      resolvable.push_back(doc::id_text(joint));
    }
  }
  std::vector<std::string> drop_ids;
  for (std::uint64_t number : swap.drop) drop_ids.push_back(joint_text(number));
  if (!internal.empty()) {
    // The hint must give the whole list to send, so ids already in swap.drop are added after the
    // new ones. If joint 4 was dropped and joint 7 is internal, it spells 7 and then 4; leaving
    // out 4 would bring that joint back into play on the next try.
    std::vector<std::string> send = internal_ids;
    send.insert(send.end(), drop_ids.begin(), drop_ids.end());
    std::vector<std::string> entities{oc};
    entities.insert(entities.end(), internal_ids.begin(), internal_ids.end());
    return templated(internal_retired, internal_retired_hint,
                     {{"count", std::uint64_t{internal.size()}}, {"occurrence", oc}, {"spelled", spelled_ids(send)}},
                     {"joints", join_phrases(internal)}, std::move(entities), {send, {}});
  }
  if (!faceless.empty()) {
    std::vector<std::string> send = faceless_ids;
    send.insert(send.end(), drop_ids.begin(), drop_ids.end());
    std::vector<std::string> entities{oc};
    entities.insert(entities.end(), swap.new_entities.begin(), swap.new_entities.end());
    entities.insert(entities.end(), faceless_entities.begin(), faceless_entities.end());
    std::string resolved;
    for (std::size_t i = 0; i < passes.resolved.size(); ++i) resolved += (i ? ", " : "") + passes.resolved[i];
    return templated(no_face, no_face_hint,
                     {{"moved", moved ? "yes" : "no"},
                      {"source", swap.unnamed_file_part ? "unnamed" : "named"},
                      {"subject", swap.subject},
                      {"distance", format_mm(length3(passes.move))},
                      {"resolved", resolved},
                      {"spelled", spelled_ids(send)},
                      {"offer", resolvable.empty() ? "no" : "yes"},
                      {"resolvable", spelled_ids(resolvable)}},
                     {"joints", join_phrases(faceless)}, std::move(entities), {send, resolvable});
  }
  // With nothing nested, no joint changes its child or parent, so neither a second parent nor a
  // loop can arise from the swap.
  if (swap.subtree.size() < 2) return std::nullopt;

  // With the parts inside gone, each of them stands for the placement itself.
  const auto mapped = [&](std::uint64_t occurrence) {
    return swap.in_subtree.contains(occurrence) ? swap.placement : occurrence;
  };
  // The parts of a rigid group count as one here, so a parent joint on any member is a parent of
  // them all.
  const std::vector<std::uint64_t> rigid_list = document.rigid_group_of(swap.placement);
  const std::set<std::uint64_t> rigid(rigid_list.begin(), rigid_list.end());
  std::vector<const doc::Joint*> parents;
  bool inner_child = false;
  for (const doc::Joint& joint : document.joints()) {
    if (std::find(swap.drop.begin(), swap.drop.end(), joint.number) != swap.drop.end()) continue;
    if (!rigid.contains(mapped(joint.child.value))) continue;
    parents.push_back(&joint);
    // Remembers whether one of the parents comes from a nested part. Two parents that were there
    // without the swap are not refused here. If joint A holds the placement and joint B holds a
    // part inside it, both end up on the placement and the swap is refused.
    inner_child = inner_child || (joint.child.value != swap.placement && swap.in_subtree.contains(joint.child.value));
  }
  if (parents.size() >= 2 && inner_child) {
    std::vector<std::string> entities{oc};
    for (const doc::Joint* joint : parents) entities.push_back(doc::id_text(*joint));
    return plain(ErrorCode::invalid_argument,
                 oc + " would be the child of both " + doc::id_text(*parents[0]) + " and " + doc::id_text(*parents[1]) +
                     " once the parts inside it are gone, and a placement has at most one parent joint.",
                 "Send one of them in dropJoints to delete it with the swap.", std::move(entities));
  }
  // Climbs from the placement through the parent joints, with nested parts read as the placement.
  // If the placement is the parent of X and X is the parent of a part inside it, the climb goes
  // from the placement to X and back, which is the loop refused below.
  std::uint64_t current = swap.placement;
  // No chain without a repeat is longer than the number of joints, so this bound ends the climb
  // even if it enters a loop that does not pass through the placement.
  for (std::size_t step = 0; step < document.joints().size(); ++step) {
    const doc::Joint* next = nullptr;
    for (const doc::Joint& joint : document.joints()) {
      if (std::find(swap.drop.begin(), swap.drop.end(), joint.number) != swap.drop.end()) continue;
      if (mapped(joint.child.value) == current) {
        next = &joint;
        break;
      }
    }
    if (!next) break;
    current = mapped(next->parent.value);
    if (current == swap.placement) {
      return plain(ErrorCode::invalid_argument,
                   "Standing " + doc::id_text(*next) + " on " + oc + " once the parts inside it are gone would make its joints a "
                                                          "loop.",
                   "Send the joint on the part inside " + oc + " in dropJoints to delete it with the swap.",
                   {oc, doc::id_text(*next)});
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::assembly
