/*
 * Decides whether a joint, its limits, a rigid group, an alignment or a drive can be accepted for
 * a document, answering with a refusal or with nullopt when nothing stands in the way. The
 * document is only read here; results such as the parsed limits or the bodies to align go into
 * reference parameters. Tests run in a fixed order and the first failure is returned, so that
 * order decides which explanation the user gets. Placement numbers drive the lookups, while the id
 * texts passed beside them only fill messages and entity lists, so both must describe the same
 * placement.
 */
#include "assembly/joint_checks.hpp"

#include <algorithm>
#include <set>

#include "assembly/assembly_graph.hpp"
#include "assembly/joint_freedoms.hpp"
#include "document/assembly_steps.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::assembly {
namespace joint_checks_detail {

using Template = MessageTemplate;

// A refusal pairs a message with a hint whose code is the message's code plus ".hint". Both are
// filled from one argument list, so a placeholder name changed here must also change where the
// refusal is built, and an argument may serve the hint alone.
constexpr Template joint_itself{"assembly_edit.joint_between_itself", "A joint cannot be between {id} and itself."};
constexpr Template joint_itself_hint{
    "assembly_edit.joint_between_itself.hint",
    "Name two different placements. To fix one part in space, use assembly.set_grounded instead - that is what a joint "
    "against the world already spells."};
// `group` is either an id or the word "none" from group_word; the select turns "none" into a
// generic wording and prints anything else as the id.
constexpr Template both_in_group{
    "joint.both_in_rigid_group",
    "{first} and {second} are both in {group, select, none {the same rigid group} other {{group}}}."};
constexpr Template both_in_group_hint{
    "joint.both_in_rigid_group.hint",
    "A rigid group already fixes its members relative to one another, so there is nothing for a joint between two of "
    "them to say. Joint one of them to a placement outside the group instead - the whole group travels with it."};
constexpr Template nested{"joint.nested_placements", "{inner} is inside {outer}."};
constexpr Template nested_hint{
    "joint.nested_placements.hint",
    "A placement already travels with the one it is nested in, so a joint between them would be about a motion this "
    "build cannot hold. Joint two placements that are siblings, or that are in different sub-assemblies."};
constexpr Template welded_grounded{"joint.child_welded_to_grounded", "{child} is welded to {holder}, which is grounded."};
constexpr Template welded_grounded_hint{
    "joint.child_welded_to_grounded.hint",
    "The child of a joint is the part that moves, and {child} travels with {welded} because {group, select, none {they "
    "are in one rigid group} other {{group} welds them}}. Free the grounded placement with assembly.set_grounded "
    "{example}, or swap the two."};
// The select knows only "itself"; the "inside" that grounded_child passes lands in the `other`
// branch, which is the one that names the holder.
constexpr Template child_grounded{
    "joint.child_grounded",
    "Placement {child} {how, select, itself {is grounded.} other {is inside {holder}, which is grounded.}}"};
constexpr Template child_grounded_hint{
    "joint.child_grounded.hint",
    "The child of a joint is the part that moves, and a grounded placement is fixed in space on purpose. Free it with "
    "assembly.set_grounded {example}, or swap the two - jointing the other way round moves the part that is free."};
constexpr Template already_jointed{
    "joint.child_already_jointed",
    "{child} {how, select, itself {is already the child of {joint}.} other {is welded to {welded}, which is already the "
    "child of {joint}.}}"};
constexpr Template already_jointed_hint{
    "joint.child_already_jointed.hint",
    "A placement has at most one parent joint, and a rigid group counts as one placement for that rule - which is what "
    "keeps an assembly poseable without a constraint solver. {joint} joints {welded} to {parent}; undo that joint "
    "first, or joint {first} to {child} the other way round."};
constexpr Template closes_loop{"joint.would_close_loop", "Jointing {child} to {parent} would close a loop."};
constexpr Template closes_loop_hint{
    "joint.would_close_loop.hint",
    "{child} is already above {parent} in the joint tree, through {through}. A closed loop - a four-bar linkage, say - "
    "needs a constraint solver this build does not have, and a loop accepted and quietly satisfied by ignoring one "
    "joint would be worse than this refusal. Joint to a different placement."};

constexpr Template rigid_limits{"assembly_edit.rigid_joint_value_have",
                                "A rigid joint has no value, so it cannot have limits."};
constexpr Template rigid_limits_hint{
    "assembly_edit.rigid_joint_value_have.hint",
    "Limits bound what assembly.set_joint_value may drive a joint to, and a rigid joint has no degree of freedom to "
    "drive. Make it revolute, or drop `limits`."};
constexpr Template limits_not_object{"joint.limits_not_object", "`limits` must be an object or an array of them."};
constexpr Template limits_not_object_hint{
    "joint.limits_not_object.hint",
    "One degree of freedom takes {example}; a joint with several takes one of those per freedom, in order - "
    "{freedoms}."};
constexpr Template limits_count{
    "joint.limits_count",
    "{label} has {count, plural, one {# degree} other {# degrees}} of freedom, so `limits` needs {count, plural, one {# "
    "entry} other {# entries}} and {arrived} arrived."};
constexpr Template limits_count_hint{"joint.limits_count.hint",
                                     "They are, in order: {freedoms}. Send null for a freedom you do not want to bound."};
constexpr Template entry_not_object{"assembly_edit.each_entry_limits_must",
                                    "Each entry in `limits` must be an object or null."};
constexpr Template entry_not_object_hint{"assembly_edit.each_entry_limits_must.hint",
                                         "Bound one freedom with {example} and leave another alone with null."};
constexpr Template unknown_key{"joint.limits_unknown_key", "`limits` has no \"{key}\"."};
constexpr Template unknown_key_hint{
    "joint.limits_unknown_key.hint",
    "A limit is '{\"minimum\": <number>, \"maximum\": <number>}', and either may be sent alone."};
constexpr Template minimum_not_number{"assembly_edit.limits_minimum_must_number", "`limits.minimum` must be a number."};
constexpr Template minimum_not_number_hint{"assembly_edit.limits_minimum_must_number.hint", ""};
constexpr Template maximum_not_number{"assembly_edit.limits_maximum_must_number", "`limits.maximum` must be a number."};
constexpr Template maximum_not_number_hint{"assembly_edit.limits_maximum_must_number.hint", ""};
constexpr Template above_maximum{"joint.limits_minimum_above_maximum",
                                 "`limits.minimum` is above `limits.maximum`{one, select, yes {} other { for {motion}}}."};
constexpr Template above_maximum_hint{
    "joint.limits_minimum_above_maximum.hint",
    "Send a minimum no greater than the maximum, or send only one of them to bound the drive in one direction only."};
constexpr Template exclude_zero{
    "joint.limits_exclude_zero",
    "The limits must allow 0, which is where this joint starts{one, select, yes {} other { for {motion}}}."};
constexpr Template exclude_zero_hint{
    "joint.limits_exclude_zero.hint",
    "A joint's value is measured from the pose it is created in, so 0 is where it will be the moment this call "
    "returns. Use `angle` to build the joint somewhere else and let the limits straddle 0, or widen them."};

constexpr Template group_jointed{
    "assembly_edit.group_already_jointed",
    "{jointed, select, yes {{first} and {second} are already jointed by {joint}.} other {{first} and {second} are "
    "already connected through the joint tree.}}"};
constexpr Template group_jointed_hint{
    "assembly_edit.group_already_jointed.hint",
    "A rigid group welds its members into one part as far as jointing is concerned, so welding two placements that a "
    "chain of joints already connects would close a loop - and a loop this build accepted would have to be satisfied "
    "by quietly ignoring one of those joints. Undo the joints between them first, or group placements that are not "
    "jointed to each other. query.joints lists every joint in this document."};

// `how` is worked out in align_placement_bodies: "itself", "joint" and "weld" have branches of
// their own, and "inside" falls to `other`.
constexpr Template align_grounded{
    "assembly_edit.align_holds_grounded",
    "{how, select, itself {Placement {moving} is grounded.} joint {Placement {moving} carries {holding} through a "
    "joint, and {holding} is grounded.} weld {Placement {moving} is welded to {holding}, which is grounded.} other "
    "{Placement {moving} is inside {holding}, which is grounded.}}"};
// The apostrophes quote the JSON braces so that they print literally, while {holding} stays
// unquoted and is still replaced by the id.
constexpr Template align_grounded_hint{
    "assembly_edit.align_holds_grounded.hint",
    "A grounded placement is fixed in space on purpose. Free it with assembly.set_grounded '{'\"occurrences\": "
    "[\"{holding}\"], \"grounded\": false'}', align it, and ground it again - or align the other part to it instead."};
constexpr Template align_nothing{"assembly_edit.holds_geometry_nothing_align",
                                 "{moving} holds no geometry, so there is nothing to align."};
constexpr Template align_nothing_hint{"assembly_edit.holds_geometry_nothing_align.hint",
                                      "Align a placement that has bodies in it - query.tree shows what each one holds."};
constexpr Template align_body_grounded{"align.body_in_grounded_placement",
                                       "Body {body} is in {placement}, which is grounded."};
constexpr Template align_body_grounded_hint{
    "align.body_in_grounded_placement.hint",
    "A grounded placement is fixed in space on purpose. Free it with assembly.set_grounded {example}, align it, and "
    "ground it again - or align the other part to it instead."};

// Formats the id from the number alone, without looking the placement up, which suits loops that
// hold only member numbers.
std::string placement_id_text(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::occurrence, number));
}

bool list_holds(const std::vector<std::uint64_t>& list, std::uint64_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Shared builder for the refusals that blame the request's arguments. Phrases are kept apart from
// plain arguments because they carry messages of their own, such as the list of freedoms, rather
// than finished text.
AssemblyRefusal invalid(const Template& message, const Template& hint, MessageArguments args,
                        std::vector<std::string> entities = {}, std::vector<PhraseArgument> phrases = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities), std::move(phrases)};
}

// The placement that would move is held by `holder`; the holder joins the entities when it is
// another placement.
AssemblyRefusal grounded_child(const std::string& child_text, std::uint64_t child, const doc::Occurrence& holder,
                               std::vector<std::string> entities) {
  // The grounded ancestor of a placement can be that placement itself. Equal numbers therefore
  // mean it is grounded directly, and different ones mean it is nested inside something grounded.
  const bool itself = holder.number == child;
  if (!itself) entities.push_back(doc::id_text(holder));
  return invalid(child_grounded, child_grounded_hint,
                 {{"child", child_text},
                  {"how", itself ? "itself" : "inside"},
                  {"holder", doc::id_text(holder)},
                  {"example", unground_example(doc::id_text(holder))}},
                 std::move(entities));
}

// The id of the placement's rigid group record, or "none".
std::string group_word(const doc::Document& document, std::uint64_t occurrence) {
  const doc::RigidGroup* group = doc::find_rigid_group_of_occurrence(document, occurrence);
  return group ? doc::id_text(*group) : std::string("none");
}

// Has three outcomes: a bound that was not sent leaves `value` and `present` untouched, one sent
// without a number is refused with the caller's message, and a number is stored and marked
// present. Keeping `present` separate is what lets a bound of 0 differ from no bound.
std::optional<AssemblyRefusal> read_bound(const SentBound& bound, double& value, bool& present,
                                          const Template& message, const Template& hint) {
  if (!bound.given) return std::nullopt;
  if (!bound.number) return invalid(message, hint, {});
  value = *bound.number;
  present = true;
  return std::nullopt;
}

}  // namespace joint_checks_detail

using namespace joint_checks_detail;

// Gives the arguments a hint suggests for assembly.set_grounded. Callers pass the grounded holder
// rather than the placement that was to move, because the holder is the one that has to be freed.
std::string unground_example(const std::string& holder) {
  return "{\"occurrences\": [\"" + holder + "\"], \"grounded\": false}";
}

// Tests a proposed joint from the plainest mistake to the most indirect: same placement, same
// rigid group, nesting, grounding, an existing parent joint, then a loop. The roles are not
// symmetric: grounding and the one-parent rule are tested for the child and its group only, so a
// grounded parent is acceptable and swapping the two can turn a refusal into success.
std::optional<AssemblyRefusal> check_joint_placements(const doc::Document& document, const std::string& parent_text,
                                                      std::uint64_t parent, const std::string& child_text,
                                                      std::uint64_t child) {
  // Comes before the group test so that naming one placement twice gets its own message instead of
  // being described as two members of one group.
  if (parent == child) return invalid(joint_itself, joint_itself_hint, {{"id", parent_text}}, {parent_text});
  const std::vector<std::uint64_t> group = document.rigid_group_of(child);
  if (list_holds(group, parent)) {
    return invalid(both_in_group, both_in_group_hint,
                   {{"first", parent_text}, {"second", child_text}, {"group", group_word(document, child)}},
                   {parent_text, child_text});
  }
  // Nesting is refused in both directions. The flag remembers which way round it was, so that the
  // message can name the inner and the outer placement correctly whichever of them was sent as
  // parent.
  const bool child_inside = occurrence_within(document, parent, child);
  if (child_inside || occurrence_within(document, child, parent)) {
    return invalid(nested, nested_hint,
                   {{"inner", child_inside ? child_text : parent_text}, {"outer", child_inside ? parent_text : child_text}},
                   {parent_text, child_text});
  }
  // The child moves together with its whole group, so one grounded member is enough to hold it.
  // The child itself is skipped because its own grounding is tested after the loop, with a message
  // that does not speak of welding.
  for (std::uint64_t member : group) {
    if (member == child) continue;
    // The holder need not be the group member: if the child is welded to placement 2 and 2 sits
    // inside grounded placement 3, `holder` is 3 and `welded` is 2. The hint needs both to explain
    // the connection.
    if (const doc::Occurrence* holder = document.grounded_ancestor(member)) {
      return invalid(welded_grounded, welded_grounded_hint,
                     {{"child", child_text},
                      {"holder", doc::id_text(*holder)},
                      {"welded", placement_id_text(member)},
                      {"group", group_word(document, child)},
                      {"example", unground_example(doc::id_text(*holder))}},
                     {child_text, doc::id_text(*holder)});
    }
  }
  if (const doc::Occurrence* holder = document.grounded_ancestor(child)) {
    return grounded_child(child_text, child, *holder, {child_text});
  }
  // A rigid group counts as one placement for the one-parent rule, so a joint that has any member
  // as its child blocks this one. The child's own joint is found through this same list, which is
  // why the child is not skipped here as it was above.
  for (std::uint64_t member : group) {
    const doc::Joint* joint = doc::find_joint_of_occurrence(document, member);
    if (!joint) continue;
    const bool itself = member == child;
    const std::string welded = placement_id_text(member);
    std::vector<std::string> entities{child_text};
    // The welded member is listed only when it differs from the child, which is already the first
    // entity; otherwise the same id would appear twice.
    if (!itself) entities.push_back(welded);
    entities.push_back(doc::id_text(*joint));
    return invalid(already_jointed, already_jointed_hint,
                   {{"child", child_text},
                    {"how", itself ? "itself" : "welded"},
                    {"joint", doc::id_text(*joint)},
                    {"welded", welded},
                    {"parent", placement_id_text(joint->parent.value)},
                    {"first", parent_text}},
                   std::move(entities));
  }
  // Catches loops that the one-parent rule lets through. If A carries B and B carries C, jointing
  // A as the child of C passes the tests above, because A has no parent joint yet, but it would
  // close A-B-C-A.
  if (const doc::Joint* through = joint_loop_through(document, parent, child)) {
    return invalid(closes_loop, closes_loop_hint, {{"child", child_text}, {"parent", parent_text}, {"through", doc::id_text(*through)}},
                   {parent_text, child_text, doc::id_text(*through)});
  }
  return std::nullopt;
}

// Turns the sent limits into one JointLimit per freedom of `kind`, matched by position. Entries
// are stored as they pass, so a refusal at a later entry leaves earlier ones already written;
// `read` is meaningful only when nullopt comes back.
std::optional<AssemblyRefusal> read_joint_limits(const SentLimits& limits, doc::JointKind kind,
                                                 std::array<doc::JointLimit, 3>& read) {
  const auto freedoms = joint_freedoms(kind);
  // A kind without freedoms is refused before the shape or count of the limits is looked at, so
  // the user learns that limits cannot apply at all rather than how to format them.
  if (freedoms.empty()) return invalid(rigid_limits, rigid_limits_hint, {});
  if (!limits.shaped) {
    return invalid(limits_not_object, limits_not_object_hint,
                   {{"example", "{\"minimum\": -90, \"maximum\": 90}"}}, {}, {{"freedoms", joint_freedoms_message(kind)}});
  }
  const std::vector<SentLimit>& entries = limits.entries;
  // The match must be exact, with null standing for a freedom left unbounded. A shorter list is
  // not padded, since position is the only thing that ties an entry to its freedom.
  if (entries.size() != freedoms.size()) {
    return invalid(limits_count, limits_count_hint,
                   {{"label", std::string(doc::joint_kind_display_name(kind))},
                    {"count", std::uint64_t{freedoms.size()}},
                    {"arrived", std::uint64_t{entries.size()}}},
                   {}, {{"freedoms", joint_freedoms_message(kind)}});
  }
  // With a single freedom the messages leave out which motion is meant; with several, the motion
  // is named so that the user can tell which entry was refused.
  const bool one = freedoms.size() == 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const SentLimit& entry = entries[i];
    // A null entry leaves its slot in `read` as the caller supplied it. With three freedoms, null,
    // then 0 to 40, then null writes only slot 1.
    if (entry.null) continue;
    if (!entry.object) {
      return invalid(entry_not_object, entry_not_object_hint, {{"example", "{\"minimum\": 0, \"maximum\": 40}"}});
    }
    // An unexpected key is refused before the bounds are read, so a misspelt bound is reported
    // instead of silently leaving that side open.
    if (entry.stranger) return invalid(unknown_key, unknown_key_hint, {{"key", *entry.stranger}});
    doc::JointLimit limit;
    if (auto refused = read_bound(entry.minimum, limit.minimum, limit.has_minimum, minimum_not_number,
                                  minimum_not_number_hint)) {
      return refused;
    }
    if (auto refused = read_bound(entry.maximum, limit.maximum, limit.has_maximum, maximum_not_number,
                                  maximum_not_number_hint)) {
      return refused;
    }
    const MessageArguments which = {{"one", one ? "yes" : "no"}};
    const std::vector<PhraseArgument> motion = {{"motion", joint_motion_message(freedoms[i])}};
    // Equal bounds pass this test. It runs before the zero test so that a reversed pair such as 5
    // to -5 is reported as reversed rather than as excluding 0.
    if (limit.has_minimum && limit.has_maximum && limit.minimum > limit.maximum) {
      return invalid(above_maximum, above_maximum_hint, which, {}, motion);
    }
    // A joint starts at value 0, so a range without 0 would be broken from the moment of creation.
    // The comparisons are strict: 0 to 40 is accepted, 10 to 40 is refused by its minimum, and a
    // lone maximum of -5 is refused too.
    if ((limit.has_minimum && limit.minimum > 0.0) || (limit.has_maximum && limit.maximum < 0.0)) {
      return invalid(exclude_zero, exclude_zero_hint, which, {}, motion);
    }
    read[i] = limit;
  }
  return std::nullopt;
}

// Compares each pair of prospective members once and refuses the first pair that joints already
// connect, since welding them would close a loop. `texts` must run parallel to `members`, as both
// are read with the same index. Fewer than two members leave nothing to compare, so they pass.
std::optional<AssemblyRefusal> check_group_connections(const doc::Document& document,
                                                       const std::vector<std::uint64_t>& members,
                                                       const std::vector<std::string>& texts) {
  for (std::size_t i = 1; i < members.size(); ++i) {
    // Fetched once per outer member and then searched for all the earlier ones. For members A, B,
    // C the pairs tested are B-A, C-A and C-B.
    const std::vector<std::uint64_t> connected = connected_occurrences(document, members[i]);
    for (std::size_t j = 0; j < i; ++j) {
      if (!list_holds(connected, members[j])) continue;
      // A joint is looked up by its child, and either member may be the child, so both directions
      // are tried. If neither joint has the other member as its parent, `direct` ends up null and
      // the message says only that the two are connected through the joint tree.
      const doc::Joint* direct = doc::find_joint_of_occurrence(document, members[i]);
      if (!direct || direct->parent.value != members[j]) {
        direct = doc::find_joint_of_occurrence(document, members[j]);
        if (direct && direct->parent.value != members[i]) direct = nullptr;
      }
      std::vector<std::string> entities{texts[j], texts[i]};
      if (direct) entities.push_back(doc::id_text(*direct));
      return invalid(group_jointed, group_jointed_hint,
                     {{"first", texts[j]},
                      {"second", texts[i]},
                      {"jointed", direct ? "yes" : "no"},
                      {"joint", direct ? doc::id_text(*direct) : std::string()}},
                     std::move(entities));
    }
  }
  return std::nullopt;
}

// Collects into `bodies` what must move when a placement is aligned, after making sure that
// nothing carried along is held by a grounded placement. Results are appended rather than
// assigned, so `bodies` must arrive empty, or the test for a placement without geometry would see
// old entries.
std::optional<AssemblyRefusal> align_placement_bodies(const doc::Document& document, const std::string& moving,
                                                      std::uint64_t occurrence, std::vector<std::uint64_t>& bodies) {
  const std::vector<std::uint64_t> carried = document.carried_occurrences(occurrence);
  const std::vector<std::uint64_t> welded = document.rigid_group_of(occurrence);
  for (std::uint64_t member : carried) {
    const doc::Occurrence* holder = document.grounded_ancestor(member);
    if (!holder) continue;
    // The order of the cases matters. Direct grounding of the aligned placement wins; then a
    // different carried member is "weld" if it shares the rigid group and "joint" otherwise. What
    // remains is the aligned placement itself sitting inside a grounded one.
    const char* how = holder->number == occurrence ? "itself"
                      : member != occurrence && list_holds(welded, member) ? "weld"
                      : member != occurrence                          ? "joint"
                                                                      : "inside";
    std::vector<std::string> entities{moving};
    // Wrapping `how` in a string_view compares the characters; comparing the two pointers would
    // not be a reliable test of equal text.
    if (std::string_view(how) != "itself") entities.push_back(doc::id_text(*holder));
    return invalid(align_grounded, align_grounded_hint, {{"how", how}, {"moving", moving}, {"holding", doc::id_text(*holder)}},
                   std::move(entities));
  }
  // Subtrees of carried placements can overlap, so the set keeps a body from being listed, and
  // later moved, twice. The vector keeps the order in which bodies were first met.
  std::set<std::uint64_t> seen;
  for (std::uint64_t member : carried) {
    for (std::uint64_t body : document.occurrence_subtree_bodies(member)) {
      if (seen.insert(body).second) bodies.push_back(body);
    }
  }
  if (bodies.empty()) {
    // Uses result_invalid instead of invalid_argument: the request was well formed, but the
    // placement and all it carries hold no bodies to align.
    return AssemblyRefusal{ErrorCode::result_invalid, align_nothing, align_nothing_hint, {{"moving", moving}}, {moving}};
  }
  return std::nullopt;
}

// Aligning a single body moves that body alone, so only its owner's grounding is tested, not
// groups or joints. `moving` is the text of the body here, and `bodies` is replaced, not appended
// to.
std::optional<AssemblyRefusal> align_body_bodies(const doc::Document& document, const std::string& moving,
                                                 std::uint64_t body, std::uint64_t owner,
                                                 std::vector<std::uint64_t>& bodies) {
  if (const doc::Occurrence* holder = document.grounded_ancestor(owner)) {
    return invalid(align_body_grounded, align_body_grounded_hint,
                   {{"body", moving}, {"placement", doc::id_text(*holder)}, {"example", unground_example(doc::id_text(*holder))}},
                   {moving, doc::id_text(*holder)});
  }
  bodies = {body};
  return std::nullopt;
}

// Makes sure a drive would not drag anything grounded. It looks at everything carried with the
// joint's child and, inside each of those, at every nested placement, because a grounded placement
// deep in a moved sub-assembly would otherwise travel too.
std::optional<AssemblyRefusal> check_drive_free(const doc::Document& document, const std::string& joint_text,
                                                std::uint64_t child) {
  for (std::uint64_t carried : document.carried_occurrences(child)) {
    for (std::uint64_t placement : document.occurrence_subtree(carried)) {
      if (const doc::Occurrence* holder = document.grounded_ancestor(placement)) {
        const std::string text = placement_id_text(placement);
        // The message names the placement that is held, which may not be the joint's child, so the
        // joint's id goes first in the entities to tie the refusal to what was driven.
        return grounded_child(text, placement, *holder, {joint_text, text});
      }
    }
  }
  return std::nullopt;
}

}  // namespace kelvo::assembly
