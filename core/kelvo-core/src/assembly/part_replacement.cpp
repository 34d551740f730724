/*
 * Swaps the part at one placement for another component or for a part read from a file, without
 * itself changing the document. A request passes check_replace_request, then plan_replacement
 * fills a ReplacePlan that the later steps read. The pose comes from pairing corners of the part
 * with the same corners where they now sit, taken from given anchors or measured by measure_pose.
 * fit_new_part then places the new bodies at that pose and runs the joint passes on the resulting
 * faces. The steps report refusals as return values and write results through reference arguments,
 * so a result may be used only when its step returned no refusal.
 */
#include "assembly/part_replacement.hpp"

#include <algorithm>
#include <cstdio>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::assembly {
namespace part_replacement_detail {

// Limits both the corners measure_pose asks pick_spread_corners for and the anchors
// fit_given_anchors accepts, so that a recorded set can be given back. The refusal in
// fit_given_anchors spells out 12 in its text, so change both together.
constexpr std::size_t max_anchors = 12;

// The part and placement names in braces must match the argument keys that place_new_part supplies
// with this template.
constexpr MessageTemplate pose_failed{"replace_component.pose_failed",
                                      "Could not move {part} to where {placement} sits: {reason}"};
constexpr MessageTemplate pose_failed_hint{"replace_component.pose_failed.hint",
                                           "Report this with the two parts; the pose was measured and is a rigid "
                                           "motion."};

// Takes message and hint as finished sentences, with ids already joined in, unlike the pose_failed
// templates whose named gaps are filled from arguments. Leave entities out when there is no valid
// id to point at.
AssemblyRefusal plain(ErrorCode code, std::string message, std::string hint, std::vector<std::string> entities = {}) {
  return spelled_refusal(code, std::move(message), std::move(hint), std::move(entities));
}

std::string in_quotes(const std::string& text) { return "\"" + text + "\""; }

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
}

// Corners keep the order in which the kernel lists them, and callers index into that order. The
// kernel error is not passed on, so callers judge the result by its size: measure_pose compares it
// with the body's vertex numbers, and fit_given_anchors checks each index against it.
std::vector<Vec3> corners_of(const kernel::Solid& solid) {
  kernel::KernelError error;
  std::vector<Vec3> corners;
  for (const kernel::VertexInfo& vertex : kernel::vertices(solid.shape, error)) corners.push_back(vertex.position);
  return corners;
}

// Fixed notation with six digits after the point, so 0.0125 reads "0.012500". snprintf cuts the
// text to the buffer, leaving room for the closing zero.
std::string six_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", value);
  return text;
}

// True when either end of the joint is in the replaced subtree, which includes joints between two
// parts inside it. plan.in_subtree must be filled first, or no joint matches.
bool touches(const ReplacePlan& plan, const doc::Joint& joint) {
  return plan.in_subtree.contains(joint.parent.value) || plan.in_subtree.contains(joint.child.value);
}

// Resolves the ids into the plan's placement, new_component and old_component. Each id is first
// looked up as the wrong kind, so that sending a cp: for an oc:, or the reverse, gets a hint about
// the mix-up instead of a plain not-found. Dereferences request.component when the part is not
// from a file, which check_replace_request has to have established.
std::optional<AssemblyRefusal> check_placement(const doc::Document& document, const ReplaceRequest& request,
                                               ReplacePlan& plan) {
  const std::string& oc = plan.occurrence;
  if (document.find(doc::parse_number<doc::ComponentNumber>(oc))) {
    return plain(ErrorCode::invalid_argument, oc + " is a component, and occurrence wants a placement of one.",
                 "Send the oc: of the placement to change - query.tree reports it as the occurrence node's id, with "
                 "the cp: it is of as componentId.",
                 {oc});
  }
  plan.placement = document.find(doc::parse_number<doc::PlacementNumber>(oc));
  if (!plan.placement) {
    return plain(ErrorCode::unknown_entity, "There is no placement " + oc + " in this document.",
                 "query.tree lists every placement in the Placements folder.", {oc});
  }
  if (!request.from_file) {
    const std::string& cp = *request.component;
    if (document.find(doc::parse_number<doc::PlacementNumber>(cp))) {
      return plain(ErrorCode::invalid_argument, cp + " is a placement, and component wants the part itself.",
                   "Send the cp: of the part to put there - each placement in query.tree names the one it is of as "
                   "componentId.",
                   {cp});
    }
    plan.new_component = document.find(doc::parse_number<doc::ComponentNumber>(cp));
    if (!plan.new_component) {
      return plain(ErrorCode::unknown_entity, "There is no component " + cp + " in this document.",
                   "query.tree names every component as the componentId of its placements; send path instead to put "
                   "a part from a .kelvo file there.",
                   {cp});
    }
  }
  // The plan keeps a pointer to the component, as it does for the placement and the old bodies, so
  // it must be used while the document stays as it was planned against.
  for (const doc::Component& component : document.components()) {
    if (component.number == plan.placement->component.value) plan.old_component = &component;
  }
  if (!plan.old_component) {
    return plain(ErrorCode::result_invalid, oc + " is of a component this document no longer holds.",
                 "Call query.tree and pick another placement.", {oc});
  }
  return std::nullopt;
}

// Two separate rules: no part below the placement may be welded into a rigid group, and the new
// component may not be one that the placement already sits inside.
std::optional<AssemblyRefusal> check_inner_and_ancestors(const doc::Document& document, const ReplaceRequest& request,
                                                         const ReplacePlan& plan) {
  const std::string& oc = plan.occurrence;
  // Starts at 1 because the first entry of the subtree is taken to be the placement itself; the
  // rule is about the parts inside it.
  for (std::size_t i = 1; i < plan.subtree.size(); ++i) {
    const doc::Occurrence* inner = document.occurrences().find(plan.subtree[i]);
    // Group number 0 means the occurrence is in no rigid group.
    if (!inner || inner->rigid_group.value == 0) continue;
    const std::string group = entity_text(doc::EntityKind::rigid_group, inner->rigid_group.value);
    return plain(ErrorCode::invalid_argument,
                 doc::id_text(*inner) + ", a part inside " + oc + ", is welded into " + group + ", and replacing " + oc +
                     " would take it out of that group.",
                 "Undo the weld that made " + group + ", or replace the parts inside " + oc + " one at a time.",
                 {oc, doc::id_text(*inner), group});
  }
  // plan.new_component is looked up only for a component request, and the walk below dereferences
  // it, so a file part has to leave here.
  if (request.from_file) return std::nullopt;
  const std::string& cp = *request.component;
  // Climbs from the placement's parent to the top. For example, with oc:5 inside oc:3 and oc:3 a
  // placement of cp:1, replacing oc:5 with cp:1 is refused at the first step. The visited set ends
  // the walk if the parent links ever form a loop.
  std::set<std::uint64_t> visited;
  for (const doc::Occurrence* up = document.occurrences().find(plan.placement->parent.value);
       up && visited.insert(up->number).second; up = document.occurrences().find(up->parent.value)) {
    if (up->component.value == plan.new_component->number) {
      return plain(ErrorCode::invalid_argument,
                   oc + " is inside " + doc::id_text(*up) + ", a placement of " + cp + ", so " + cp +
                       " cannot go in its place - it would sit inside itself.",
                   "Pick a part that is not one of the sub-assemblies holding " + oc + ".", {oc, doc::id_text(*up), cp});
    }
    // Parent number 0 marks a top-level occurrence, so nothing further up can hold the placement.
    if (up->parent.value == 0) break;
  }
  return std::nullopt;
}

std::optional<AssemblyRefusal> not_a_list(const JointList& listed, const std::string& list) {
  if (listed.is_list) return std::nullopt;
  return plain(ErrorCode::invalid_argument, list + " must be a list of joint ids.",
               "Send e.g. {\"" + list + "\": [\"jt:1\"]} - query.joints lists every joint.");
}

// The joint an entry of a list names; `list` names the list and `none` ends the unknown joint's
// hint.
std::optional<AssemblyRefusal> listed_joint(const doc::Document& document, const ListedJoint& entry,
                                            const std::string& list, const char* none, const doc::Joint*& joint) {
  // An id that carries an owner is refused along with other kinds, because a joint is named by its
  // number alone. The message uses entry.shown here, as the text may not be an id at all; once it
  // has parsed, entry.text is quoted and returned as an entity.
  const std::optional<doc::EntityId> id = doc::parse_entity_id(entry.text);
  if (!id || id->kind != doc::EntityKind::joint || id->owner) {
    return plain(ErrorCode::invalid_argument, list + " names " + entry.shown + ", which is not a joint id.",
                 "Name joints as \"jt:<n>\" - query.joints lists every joint.");
  }
  joint = document.joints().find(id->index);
  if (!joint) {
    return plain(ErrorCode::unknown_entity, "There is no joint " + entry.text + " in this document.",
                 "query.joints lists every joint; leave " + list + " out if none should " + none, {entry.text});
  }
  return std::nullopt;
}

// Turns both lists into joint numbers in plan.drop and plan.resolve, in the order first named. The
// drop list has to be read first, because the resolve pass looks in dropping for joints named in
// both.
std::optional<AssemblyRefusal> check_joint_lists(const doc::Document& document, const ReplaceRequest& request,
                                                 ReplacePlan& plan) {
  const std::string& oc = plan.occurrence;
  // Sets beside the ordered lists, so that a long list is checked in one pass.
  std::set<std::uint64_t> dropping;
  std::set<std::uint64_t> resolving;
  if (auto refused = not_a_list(request.drop_joints, "dropJoints")) return refused;
  for (const ListedJoint& entry : request.drop_joints.entries) {
    const doc::Joint* joint = nullptr;
    if (auto refused = listed_joint(document, entry, "dropJoints", "go.", joint)) return refused;
    const std::string& id = entry.text;
    if (!touches(plan, *joint)) {
      return plain(ErrorCode::invalid_argument,
                   id + " does not join " + oc + ", so replacing it cannot delete that joint.",
                   "Name only joints on " + oc + " in dropJoints - query.joints reports each joint's parent and child.",
                   {id, oc});
    }
    // A repeated id is accepted and counted once: ["jt:4", "jt:4"] adds a single 4 to plan.drop.
    if (dropping.insert(joint->number).second) plan.drop.push_back(joint->number);
  }
  if (auto refused = not_a_list(request.resolve_joints, "resolveJoints")) return refused;
  for (const ListedJoint& entry : request.resolve_joints.entries) {
    const doc::Joint* joint = nullptr;
    if (auto refused = listed_joint(document, entry, "resolveJoints", "be re-solved.", joint)) return refused;
    const std::string& id = entry.text;
    // Only a joint whose child is inside the subtree and whose parent is outside gets through.
    // With subtree {2, 5}, parent 1 and child 5 is accepted, while parent 2 with child 5, parent 2
    // with child 7, and parent 1 with child 7 each get their own refusal. The order matters for
    // the wording: the parent test can rely on the child being outside, since the case with both
    // ends inside has already returned.
    const bool child_in = plan.in_subtree.contains(joint->child.value);
    const bool parent_in = plan.in_subtree.contains(joint->parent.value);
    if (child_in && parent_in) {
      return plain(ErrorCode::invalid_argument,
                   id + " joins two parts inside " + oc + ", which the swap retires, so there is nothing to re-solve "
                        "it onto.",
                   "Send it in dropJoints instead.", {id, oc});
    }
    if (child_in && dropping.contains(joint->number)) {
      return plain(ErrorCode::invalid_argument,
                   id + " is in both dropJoints and resolveJoints, and a joint cannot be deleted and kept.",
                   "Name it in one list: dropJoints deletes it, resolveJoints moves the new part onto it.", {id});
    }
    if (parent_in) {
      return plain(ErrorCode::invalid_argument,
                   id + " holds " + oc + " as its PARENT, and a joint moves its child, never its parent, so "
                        "re-solving it cannot move the new part.",
                   "Send it in dropJoints instead and joint the new part afresh with assembly.create_joint, or replace "
                   "the child of " + id + ".",
                   {id, oc});
    }
    if (!child_in) {
      return plain(
          ErrorCode::invalid_argument, id + " does not join " + oc + ", so replacing it cannot re-solve that joint.",
          "Name only joints on " + oc + " in resolveJoints - query.joints reports each joint's parent and child.",
          {id, oc});
    }
    if (resolving.insert(joint->number).second) plan.resolve.push_back(joint->number);
  }
  return std::nullopt;
}

// Collects the bodies in document order, which is the order measure_pose uses to match them with a
// reference's own bodies. Requiring an exact solid with at least one face for each of them is what
// lets the later steps call brep_solid without checking again.
std::optional<AssemblyRefusal> check_old_bodies(const doc::Document& document, ReplacePlan& plan) {
  for (const doc::Body& body : document.bodies()) {
    if (plan.in_subtree.contains(body.occurrence)) plan.old_bodies.push_back(&body);
  }
  const std::string& oc = plan.occurrence;
  if (plan.old_bodies.empty()) {
    return plain(ErrorCode::result_invalid, oc + " holds no bodies, so where it sits cannot be measured.",
                 "Call query.tree - this placement has nothing in it to replace.", {oc});
  }
  for (const doc::Body* body : plan.old_bodies) {
    const kernel::Solid* solid = body->find_brep_solid();
    if (!solid || solid->shape.face_count() == 0) {
      return plain(ErrorCode::invalid_argument,
                   body->id + " in " + oc + " is not an exact solid, and only exact parts can be replaced.",
                   "Convert it with body.from_mesh first, or place the other part with assembly.place_component and "
                   "delete this one.",
                   {oc, body->id});
    }
  }
  return std::nullopt;
}

// The fit over the recorded or measured pairs, which must carry every anchor onto its corner.
std::optional<AssemblyRefusal> finish_fit(const ReplacePlan& plan, const std::vector<Vec3>& from,
                                          const std::vector<Vec3>& to, FittedPose& pose) {
  // Callers must set pose.tolerance before this point. Corners on one line are refused because a
  // turn about that line would leave them all in place, so the rotation is not determined. On
  // refusal pose.fit has been overwritten but pose.pose has not.
  pose.fit = fit_rigid_motion(from, to);
  if (pose.fit.collinear || pose.fit.deviation > pose.tolerance) {
    return plain(ErrorCode::result_invalid,
                 plan.occurrence + " has been changed since this replacement was made, so where it sits cannot be "
                                   "measured.",
                 "Edit this replacement and leave anchors out so they are measured again, or undo what changed the "
                 "part.",
                 {plan.occurrence});
  }
  pose.pose = pose_frame(pose.fit);
  return std::nullopt;
}

// Moves all the bodies together from the identity frame to the pose, so they keep their places
// relative to each other. Each call starts from the original bodies and overwrites placed, so
// fit_new_part can call it again with a corrected pose without adding one motion to another.
std::optional<ReplaceRefusal> place_new_part(const doc::Document& document, const ReplacePlan& plan,
                                             const NewPart& part, const std::vector<doc::ResultBody>& bodies,
                                             const PlaneFrame& pose, PlacedPart& placed) {
  std::vector<const kernel::Solid*> solids;
  for (const doc::ResultBody& body : bodies) {
    if (!body.shape || body.shape->shape.face_count() == 0) {
      return ReplaceRefusal{plain(ErrorCode::invalid_argument,
                                  part.subject + " is not an exact solid, and only exact parts can be put in a "
                                                 "placement's place.",
                                  "Convert it with body.from_mesh first.", part.entities)};
    }
    solids.push_back(body.shape.get());
  }
  kernel::KernelError error;
  // Counts every joint on the old subtree, including those that are about to be dropped.
  const bool jointed = std::any_of(document.joints().begin(), document.joints().end(),
                                   [&](const doc::Joint& joint) { return touches(plan, joint); });
  placed = place_part(solids, identity_frame(), pose, error, jointed);
  // placed has already been assigned when the error is tested, so its contents mean nothing after
  // a refusal.
  if (error.reports_failure()) {
    std::vector<std::string> entities = part.entities;
    entities.push_back(plan.occurrence);
    AssemblyRefusal refusal{ErrorCode::kernel_op_failed, pose_failed, pose_failed_hint,
                            {{"part", part.subject}, {"placement", plan.occurrence}}, std::move(entities)};
    refusal.reason = error;
    return ReplaceRefusal{std::move(refusal)};
  }
  return std::nullopt;
}

}  // namespace part_replacement_detail

// The joint passes of the same library name helpers of their own alike.
namespace replacing = part_replacement_detail;
using namespace part_replacement_detail;

// Has to run before planning, since plan_replacement and its checks dereference occurrence and
// component without testing them.
std::optional<AssemblyRefusal> check_replace_request(const ReplaceRequest& request) {
  const bool has_component = request.component.has_value();
  // The equality catches both bad combinations at once: a component together with a file (true ==
  // true) and neither of them (false == false). The message then separates the two, and a missing
  // occurrence shares the text that says both are required.
  if (!request.occurrence || has_component == request.from_file) {
    return replacing::plain(ErrorCode::invalid_argument,
                 has_component && request.from_file ? "Send component or a file (path or content), not both."
                                                    : "occurrence and the part to put there are both required.",
                 "Name the placement to change (\"oc:2\") and either the component it should become (\"cp:3\" - "
                 "query.tree lists both in the Placements folder) or a .kelvo file to make it from (path, or content "
                 "as base64).");
  }
  if (!request.from_file && request.name_given) {
    return replacing::plain(ErrorCode::invalid_argument, "name is only for a part from a file (path or content).",
                 "Leave name out - " + *request.component +
                     " keeps its own name; rename a component with doc.rename.");
  }
  return std::nullopt;
}

// Runs the checks from cheap lookups to bodies and stops at the first refusal, which may leave the
// plan partly filled.
std::optional<AssemblyRefusal> plan_replacement(const doc::Document& document, const ReplaceRequest& request,
                                                ReplacePlan& plan) {
  plan.occurrence = *request.occurrence;
  if (auto refused = check_placement(document, request, plan)) return refused;
  // Asking for the component that is already there is not an error. The plan is marked unchanged
  // and returned with no subtree, joints or bodies, and the joint lists are not looked at, so
  // callers must test unchanged before fitting anything. A file part has no new_component and
  // cannot take this path.
  if (plan.new_component && plan.new_component->number == plan.placement->component.value) {
    plan.unchanged = true;
    return std::nullopt;
  }
  plan.subtree = document.occurrence_subtree(plan.placement->number);
  // The set must be filled before the joint and body checks, which use it to decide what belongs
  // to the placement; the ordered list beside it serves the walk over inner parts.
  plan.in_subtree.insert(plan.subtree.begin(), plan.subtree.end());
  if (auto refused = check_inner_and_ancestors(document, request, plan)) return refused;
  if (auto refused = check_joint_lists(document, request, plan)) return refused;
  return check_old_bodies(document, plan);
}

// Only for a request that names a component, as both new_component and request.component are
// dereferenced. The values are positional and must keep step with the fields of NewPart.
NewPart component_part(const ReplacePlan& plan, const ReplaceRequest& request) {
  return {false, plan.new_component->name, *request.component, {*request.component}};
}

// The subject, used in messages, is built before name is moved from; the other way round it would
// read a moved-from string. An empty name stays empty in part.name, which fit_new_part and
// replacement_label both test for.
NewPart file_part(std::string name) {
  NewPart part;
  part.from_file = true;
  part.subject = name.empty() ? "The part in that file" : replacing::in_quotes(name);
  part.name = std::move(name);
  return part;
}

// True only if every old body was made by one of the listed placing commands; one body without a
// feature, or made by another command, makes it false. An empty body list would also give true,
// but check_old_bodies refuses that case first.
bool placed_from_recipe(const doc::Document& document, const ReplacePlan& plan) {
  static const std::set<std::string> placing = {"assembly.place_component", "assembly.insert_component",
                                                "assembly.insert_standard_part", "assembly.mirror_component",
                                                "assembly.replace_component"};
  return std::all_of(plan.old_bodies.begin(), plan.old_bodies.end(), [&](const doc::Body* body) {
    const doc::Feature* feature = document.find_feature(body->feature_number);
    return feature && placing.contains(feature->command);
  });
}

AssemblyRefusal replayed_without_anchors(const ReplacePlan& plan) {
  return replacing::plain(ErrorCode::result_invalid,
               "A replacement replayed without its anchors cannot measure where " + plan.occurrence + " sits.",
               "Keep the anchors this replacement recorded when editing it - query.features reports them.",
               {plan.occurrence});
}

// Rebuilds the pose from recorded anchors: each holds a corner's id and its position in the part
// before placing, and the corner's present position is read from the document. The fit then maps
// the first onto the second. Fewer than three points cannot fix a rotation, hence the lower limit.
std::optional<AssemblyRefusal> fit_given_anchors(const doc::Document& document, const ReplacePlan& plan,
                                                 const std::vector<AnchorEntry>& anchors, FittedPose& pose) {
  const std::string& oc = plan.occurrence;
  if (anchors.size() < 3 || anchors.size() > max_anchors) {
    return replacing::plain(ErrorCode::invalid_argument, "anchors must hold between 3 and 12 corners.",
                 "Leave anchors out and Kelvo measures them; they are what a replace records, carried back by "
                 "feature.edit.");
  }
  std::vector<Vec3> from;
  std::vector<Vec3> to;
  std::map<std::uint64_t, std::vector<Vec3>> corners_by_body;  // each body's corners read once
  for (const AnchorEntry& anchor : anchors) {
    const std::optional<doc::EntityId> id = doc::parse_entity_id(anchor.corner);
    if (!id || id->kind != doc::EntityKind::vertex || !id->owner || !anchor.at) {
      return replacing::plain(ErrorCode::invalid_argument, "An anchor must be {corner: \"vx:...\", at: {x, y, z}}.",
                   "Leave anchors out and Kelvo measures them.");
    }
    const doc::Body* body = document.find(doc::BodyNumber{*id->owner});
    std::optional<std::uint64_t> index;
    const std::vector<Vec3>* corners = nullptr;
    if (body && plan.in_subtree.contains(body->occurrence)) {
      // The number in a vertex id is a lasting one, not a position in the corner list, so the body
      // has to translate it. Bodies outside the replaced subtree are left without an index and are
      // refused below.
      index = body->vertex_index_of(id->index);
      auto [at, fresh] = corners_by_body.try_emplace(body->number);
      if (fresh) at->second = corners_of(body->brep_solid());
      corners = &at->second;
    }
    // One refusal covers a body that is gone or lies elsewhere, a vertex number the body no longer
    // has, and an index beyond the corners just read.
    if (!index || !corners || *index >= corners->size()) {
      return replacing::plain(ErrorCode::result_invalid,
                   "Anchor " + anchor.corner + " is not a corner of " + oc +
                       " as it stands, so where it sits cannot be measured.",
                   "Edit this replacement and leave anchors out so they are measured again, or undo what changed the "
                   "part.",
                   {anchor.corner, oc});
    }
    to.push_back((*corners)[*index]);
    from.push_back(*anchor.at);
  }
  pose.tolerance = fit_tolerance(from);
  return finish_fit(plan, from, to, pose);
}

// Pairs every corner of the old bodies with its place in an unmoved reference, checks that one
// rigid motion explains them all, and then picks a few spread-out pairs to record as anchors.
std::optional<AssemblyRefusal> measure_pose(const doc::Document& document, const ReplacePlan& plan,
                                            const PoseReference& reference, FittedPose& pose) {
  const std::string& oc = plan.occurrence;
  const std::string changed_hint =
      "Undo the change to the placed part, or place the other part with assembly.place_component instead.";
  // Own bodies are matched to the old bodies by position in their lists. A body without a
  // counterpart keeps an empty entry, which the corner count check below then refuses if the body
  // has corners.
  std::vector<std::vector<Vec3>> references(plan.old_bodies.size());
  if (reference.own_bodies) {
    for (std::size_t i = 0; i < reference.own_bodies->size() && i < references.size(); ++i) {
      if ((*reference.own_bodies)[i].shape) references[i] = corners_of(*(*reference.own_bodies)[i].shape);
    }
  }
  std::vector<Vec3> from;
  std::vector<Vec3> to;
  std::vector<std::string> ids;
  for (std::size_t b = 0; b < plan.old_bodies.size(); ++b) {
    const doc::Body& body = *plan.old_bodies[b];
    const std::vector<Vec3> current = corners_of(body.brep_solid());
    const doc::Body* then = reference.then ? reference.then->find(doc::BodyNumber{body.number}) : nullptr;
    // An earlier state of the same body takes precedence over the own bodies read above.
    if (then) references[b] = corners_of(then->brep_solid());
    // The counts must agree before any pairing: a cut that turns 8 corners into 10 is refused
    // here. The vertex numbers are compared too, because the loop below uses one index for both
    // them and the corners.
    if (references[b].size() != current.size() || current.size() != body.vertex_numbers.size()) {
      return replacing::plain(ErrorCode::result_invalid,
                   oc + " has been changed since it was placed (" + body.id + " has " + std::to_string(current.size()) +
                       " corners where its part has " + std::to_string(references[b].size()) +
                       "), so where it sits cannot be measured.",
                   changed_hint, {oc, body.id});
    }
    for (std::size_t v = 0; v < current.size(); ++v) {
      const std::uint64_t stable = body.vertex_numbers[v];
      // Without an earlier body the lasting number is itself taken as the position in the
      // reference. For number 7 at v = 5, current[5] is paired with references[b][7]; with an
      // earlier body, the position is whatever that body gives for 7. Corners with no match are
      // skipped rather than paired wrongly.
      std::optional<std::uint64_t> at = stable;
      if (then) at = then->vertex_index_of(stable);
      if (!at || *at >= references[b].size()) continue;
      from.push_back(references[b][*at]);
      to.push_back(current[v]);
      ids.push_back(body.vertex_id(v));
    }
  }
  pose.tolerance = fit_tolerance(from);
  // Fitted over all pairs first, because a change that moved a single corner could be missed by
  // the few that are picked later. Collinear corners are refused before the deviation is read,
  // since they get different advice.
  const RigidFit all = fit_rigid_motion(from, to);
  if (all.collinear) {
    return replacing::plain(ErrorCode::result_invalid,
                 oc + "'s corners all lie on one line, so how far it has been turned cannot be measured.",
                 "Place the other part with assembly.place_component and move it there with feature.move.", {oc});
  }
  if (all.deviation > pose.tolerance) {
    return replacing::plain(ErrorCode::result_invalid,
                 oc + " has been changed since it was placed (a corner sits " + six_decimals(all.deviation) +
                     " mm from where moving its part would put it), so where it sits cannot be measured.",
                 changed_hint, {oc});
  }
  std::vector<Vec3> picked_from;
  std::vector<Vec3> picked_to;
  // from, to and ids grew together, so one index k reads the same corner in all three.
  for (std::size_t k : pick_spread_corners(to, max_anchors)) {
    picked_from.push_back(from[k]);
    picked_to.push_back(to[k]);
    // Stores the id and the unplaced position, the same pair that fit_given_anchors takes back as
    // corner and at.
    pose.measured.push_back({ids[k], from[k]});
    if (std::optional<std::string> key = document.reference_key_of(ids[k]); key && !key->empty()) {
      pose.reference_keys[ids[k]] = *key;
    }
  }
  // The final pose rests on the picked pairs alone, so the recorded anchors are enough to work it
  // out again. The tolerance stays the one derived from all the corners.
  return finish_fit(plan, picked_from, picked_to, pose);
}

// The order is fixed: the new part is placed at the fitted pose, listed joints are re-solved
// against its faces, the part is placed again if that moved it, and only then are the joints
// carried over. placed, joints and pose.pose hold the final result when nothing is refused.
std::optional<ReplaceRefusal> fit_new_part(const doc::Document& document, const ReplacePlan& plan,
                                           const NewPart& part, const std::vector<doc::ResultBody>& bodies,
                                           bool holds_grounded, FittedPose& pose, PlacedPart& placed,
                                           JointPasses& joints) {
  if (bodies.empty()) {
    return ReplaceRefusal{replacing::plain(ErrorCode::result_invalid,
                                part.subject + " produced no geometry, so there is nothing to put there.",
                                "Replace with a part that has a body.", part.entities)};
  }
  if (auto refused = place_new_part(document, plan, part, bodies, pose.pose, placed)) return refused;
  ReplacedPlacement swap;
  swap.occurrence = plan.occurrence;
  swap.placement = plan.placement->number;
  swap.subtree = plan.subtree;
  swap.in_subtree = plan.in_subtree;
  swap.subject = part.subject;
  swap.unnamed_file_part = part.from_file && part.name.empty();
  swap.new_entities = part.entities;
  swap.new_part_holds_grounded = holds_grounded;
  swap.drop = plan.drop;
  swap.resolve = plan.resolve;
  swap.tolerance = pose.tolerance;
  if (!plan.resolve.empty()) {
    if (auto refused = resolve_replaced_joints(document, swap, placed.faces, joints)) return refused;
    const Vec3& move = joints.move;
    // Exact comparison is enough, as it only asks whether there is any shift to apply. With the
    // origin at (10, 0, 5) and a move of (0, 0, -2), the part is placed afresh at (10, 0, 3) with
    // its rotation unchanged. Without the second placement, the faces handed on would still be at
    // the old position.
    if (move.x != 0.0 || move.y != 0.0 || move.z != 0.0) {
      pose.pose.origin = add3(pose.pose.origin, move);
      if (auto refused = place_new_part(document, plan, part, bodies, pose.pose, placed)) return refused;
    }
  }
  // Runs even when no joint was listed to drop or re-solve, and reads the faces of the last
  // placement.
  return carry_replaced_joints(document, swap, placed.faces, joints);
}

// Replacing the second placement of Bracket with Plate reads "Replace Bracket 2 with Plate",
// provided occurrence_ordinal gives 2 for it. A file part without a name gets a general phrase
// instead of a gap.
std::string replacement_label(const doc::Document& document, const ReplacePlan& plan, const NewPart& part) {
  return "Replace " + plan.old_component->name + " " + std::to_string(document.occurrence_ordinal(*plan.placement)) +
         " with " + (part.name.empty() ? std::string("a part from a file") : part.name);
}

AssemblyRefusal replacement_not_applied(const ReplacePlan& plan) {
  return replacing::plain(ErrorCode::result_invalid, "The document refused to replace " + plan.occurrence + ".",
                          "Call query.tree and try again.", {plan.occurrence});
}

}  // namespace kelvo::assembly
