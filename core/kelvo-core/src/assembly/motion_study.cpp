/*
 * Sweeps one joint through a range in equal steps and records, for each step, where the moving
 * bodies stand, what collides and how chosen contact pairs sit. run_study validates the request in
 * stages and gathers the outcome in a Study: steps and range, the studied joint as motion 0,
 * linked joints as the motions after it, the bodies sorted into moving and still, then contact
 * pairs stored as positions in those lists. sweep then poses the bodies step by step. The first
 * refusal ends the study, and the document is read without being changed.
 */
#include "assembly/motion_study.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "assembly/assembly_graph.hpp"
#include "assembly/interference_checks.hpp"
#include "assembly/interference_report.hpp"
#include "assembly/joint_freedoms.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "kernel/distance.hpp"
#include "kernel/shared_volume.hpp"
#include "kernel/motion.hpp"

namespace kelvo::assembly {
namespace motion_study_detail {

using M = MessageTemplate;

// The texts come in pairs, a message and its hint. Names in braces are filled from the arguments
// each refusal builds, so renaming a placeholder means changing the code that raises that refusal
// too.
constexpr M joint_missing{"motion_study.joint_missing", "joint is required."};
constexpr M joint_missing_hint{"motion_study.joint_missing.hint",
                               "Name the joint to study, e.g. {example}. query.joints lists every joint in this document "
                               "with its limits."};
constexpr M joint_id{"motion_study.joint_id", "\"{joint}\" is not a joint ID."};
constexpr M joint_id_hint{"motion_study.joint_id.hint",
                          "A joint is \"jt:<n>\", e.g. \"jt:1\" - query.joints lists one per row. An \"oc:\" is the "
                          "placement a joint moves rather than the joint itself."};
constexpr M unknown_joint{"motion_study.unknown_joint", "No joint {id} exists in this document."};
constexpr M unknown_joint_hint{"motion_study.unknown_joint.hint", "Call query.joints for the joints this document holds."};
constexpr M rigid_joint{"motion_study.rigid_joint", "{name} is a rigid joint, so there is no motion to study."};
constexpr M rigid_joint_hint{"motion_study.rigid_joint.hint",
                             "A rigid joint welds the two placements together and nothing about it moves. Study a "
                             "revolute, slider, cylindrical, pin-slot, planar or ball joint - query.joints reports each "
                             "joint's type."};
// The 360 here, the 8 in link_shape and the 64 in contacts_shape are written into the text, while
// the code tests kMostStudySteps, kMostStudyLinks and kMostContactPairs. Changing a limit means
// changing its text as well.
constexpr M steps_range{"motion_study.steps_range",
                        "`steps` must be a whole number from 2 to 360, and {steps} arrived."};
constexpr M steps_range_hint{"motion_study.steps_range.hint",
                             "Both ends of the range are counted, so 2 measures the two ends alone and 7 over 0 to 180 "
                             "measures every 30 degrees. Each step costs one clash check per moving body against every "
                             "still one, which is why there is a ceiling and no default."};
constexpr M from_to_together{"motion_study.from_to_together", "Send `from` and `to` together, or neither."};
constexpr M from_to_together_hint{"motion_study.from_to_together.hint",
                                  "Both name the range to sweep, in the joint's own units; neither means the joint's own "
                                  "limits, which query.joints reports."};
// read_range sets `bound` to the side that is missing, and passes `motion` as a phrase argument
// because that wording is a message of its own.
constexpr M no_limit{"motion_study.no_limit",
                     "{joint} has no {bound, select, minimum {minimum} other {maximum}} for {motion}, so there is no "
                     "range to sweep."};
constexpr M no_limit_hint{"motion_study.no_limit.hint",
                          "Send `from` and `to` to name the range yourself, or set the joint's limits with feature.edit "
                          "so a study can read them - query.joints reports the limits each joint has now."};
constexpr M nothing_moves{"motion_study.nothing_moves", "{name} has nothing to move."};
constexpr M nothing_moves_hint{"motion_study.nothing_moves.hint",
                               "Call query.tree - the placement this joint drives holds no bodies."};

constexpr M link_shape{"motion_link.shape", "links must be a list of one to 8 linked joints."};
constexpr M link_shape_hint{"motion_link.shape.hint",
                            "Send each link as the joint it moves and how far it moves for each unit the studied joint "
                            "moves, e.g. {example}."};
constexpr M link_driver_freedoms{"motion_link.driver_freedoms",
                                 "{name} has {count} degrees of freedom, so nothing can be linked to it."};
constexpr M link_driver_freedoms_hint{"motion_link.driver_freedoms.hint",
                                      "A link is a ratio to ONE value - study a revolute or slider joint with links, or "
                                      "study this joint without them."};
constexpr M link_entry{"motion_link.entry", "links[{index}] is not a joint and a ratio."};
constexpr M link_entry_hint{"motion_link.entry.hint",
                            "Send each link as exactly {example} - the joint to move and how far it moves for each unit "
                            "the studied joint moves."};
constexpr M link_unknown{"motion_link.unknown_joint",
                         "links[{index}] names {id}, and no such joint exists in this document."};
constexpr M link_unknown_hint{"motion_link.unknown_joint.hint", "Call query.joints for the joints this document holds."};
constexpr M link_self{"motion_link.self", "links[{index}] links {name} to itself."};
constexpr M link_self_hint{"motion_link.self.hint",
                           "A link names a SECOND joint that moves with the one studied - the other gear, the rack, the "
                           "nut."};
constexpr M link_ratio{"motion_link.ratio", "links[{index}]'s ratio must be a finite number other than 0."};
constexpr M link_ratio_hint{"motion_link.ratio.hint",
                            "It is how far {name} moves for each unit {driver} moves, in each joint's own units - -0.5 "
                            "for a gear with twice the teeth turning the other way, 0.1 mm per degree for a pinion of 36 "
                            "mm circumference on its rack. A ratio of 0 would be no link."};
constexpr M link_freedoms{"motion_link.freedoms",
                          "links[{index}] names {name}, which has {count} degrees of freedom, and a link moves a joint "
                          "with exactly one."};
constexpr M link_freedoms_hint{"motion_link.freedoms.hint",
                               "Link a revolute or slider joint - a gear's turn, a rack's travel. query.joints reports "
                               "each joint's type."};
constexpr M link_twice{"motion_link.twice", "links names {name} more than once."};
constexpr M link_twice_hint{"motion_link.twice.hint", "List each linked joint once, with the one ratio it moves by."};
constexpr M link_dependent{"motion_link.not_independent",
                           "links[{index}] names {name}, which is not independent of {other}: one of them carries the "
                           "other's parts or the part the other turns on."};
constexpr M link_dependent_hint{"motion_link.not_independent.hint",
                                "A link relates two joints that each move against something still - two gears on one "
                                "frame, a pinion and its rack. Study the joints one at a time, or set the outer joint "
                                "where you want it with assembly.set_joint_value first."};

constexpr M contacts_shape{"motion_study.contacts_shape", "contacts must be a list of up to 64 body pairs."};
constexpr M contacts_shape_hint{"motion_study.contacts_shape.hint",
                                "Send each pair as two body IDs, one that moves and one that stays, e.g. {example}."};
constexpr M contact_entry{"motion_study.contact_entry", "contacts[{index}] is not a pair of body IDs."};
constexpr M contact_entry_hint{"motion_study.contact_entry.hint",
                               "Send each pair as exactly two body IDs, e.g. {example}."};
constexpr M contact_together{"motion_link.contact_moves_together",
                             "contacts[{index}] ({first} and {second}) are carried by one motion, so their contact "
                             "never changes."};
constexpr M contact_together_hint{"motion_link.contact_moves_together.hint",
                                  "Pair bodies that different joints move - the driven gear and its linked one - or a "
                                  "moving body and a still one. query.interference answers whether two bodies that move "
                                  "together touch."};
constexpr M contact_not_across{"motion_study.contact_not_across",
                               "contacts[{index}] ({first} and {second}) is not one body that {joint} moves and one it "
                               "leaves still."};
constexpr M contact_not_across_hint{"motion_study.contact_not_across.hint",
                                    "A contact pair is measured between a moving body and a still one: pick one from "
                                    "movingBodyIds and one from checkedBodyIds - a study with no contacts reports both "
                                    "lists. Mesh, freeform and field bodies cannot be in a pair."};
constexpr M contact_twice{"motion_study.contact_twice", "contacts names {first} and {second} more than once."};
constexpr M contact_twice_hint{"motion_study.contact_twice.hint",
                               "List each pair once - its contact is reported at every step."};

// `one` is "yes" for a joint with a single freedom, which drops the words naming the motion; a
// joint with several freedoms has to say which one went outside.
constexpr M outside_limits{"motion_study.outside_limits",
                           "Step {index} of the study ({value}) is outside {joint}'s limits{one, select, yes {} other { "
                           "for {motion}}}."};
// `range` comes from limit_words and selects the wording for two bounds, a minimum alone or a
// maximum alone.
constexpr M outside_limits_hint{"motion_study.outside_limits.hint",
                                "This joint is limited to {range, select, both {{minimum} to {maximum}} minimum {no less "
                                "than {minimum}} other {no more than {maximum}}} there. Narrow `from` and `to` to that "
                                "range, or edit the joint's limits with feature.edit - a study never reports a pose the "
                                "drive would refuse."};
constexpr M link_outside{"motion_link.outside_limits",
                         "At step {index} of the study ({driver_value}) the link puts {joint} at {value}, outside its "
                         "limits."};
constexpr M link_outside_hint{"motion_link.outside_limits.hint",
                              "{joint} is limited to {range, select, both {{minimum} to {maximum}} minimum {no less than "
                              "{minimum}} other {no more than {maximum}}}. Narrow `from` and `to`, check the link's "
                              "ratio, or edit that joint's limits with feature.edit - a study never reports a pose a "
                              "drive would refuse."};
constexpr M pose_failed{"motion_study.pose_failed", "Could not pose {joint} at step {index} ({value}): {reason}"};
constexpr M pose_failed_hint{"motion_study.pose_failed.hint",
                             "Check that both origin faces are still sound - query.measure reports what the kernel makes "
                             "of each."};
// The three kernel failures below differ in what is still known: whether the pair overlaps is
// open, the overlap is certain but its volume is not, or the pair does not overlap and its gap
// could not be found.
constexpr M contact_overlap_unknown{"motion_study.contact_overlap_unknown",
                                    "At step {index} ({value}) the geometry kernel could not work out whether contact "
                                    "pair {left} and {right} overlap: {reason}."};
constexpr M contact_overlap_unknown_hint{"motion_study.contact_overlap_unknown.hint",
                                         "Check those two bodies are sound - query.measure reports each one's volume - "
                                         "or leave the pair out of `contacts`."};
constexpr M contact_unmeasured{"motion_study.contact_overlap_unmeasured",
                               "At step {index} ({value}) contact pair {left} and {right} overlap, but the geometry "
                               "kernel could not measure by how much: {reason}."};
constexpr M contact_unmeasured_hint{"motion_study.contact_overlap_unmeasured.hint",
                                    "Leave the pair out of `contacts` so the rest of the study can still be answered."};
constexpr M contact_gap_unknown{"motion_study.contact_gap_unknown",
                                "At step {index} ({value}) the geometry kernel could not work out how far apart contact "
                                "pair {left} and {right} are: {reason}."};
constexpr M contact_gap_unknown_hint{"motion_study.contact_gap_unknown.hint",
                                     "Check those two bodies are sound - query.measure reports each one's volume - or "
                                     "leave the pair out of `contacts`."};

// The largest gap that still counts as touching. A pair within it is recorded as touching with a
// gap of 0.
constexpr double kTouchingGap = 1e-6;

// Builds a refusal that a changed request can cure; failures inside the geometry kernel go through
// kernel_refusal instead. `entities` lists the IDs the refusal is about.
AssemblyRefusal invalid(const M& message, const M& hint, MessageArguments args, std::vector<std::string> entities,
                        std::vector<PhraseArgument> phrases = {}) {
  return {ErrorCode::invalid_argument, message, hint, std::move(args), std::move(entities), std::move(phrases)};
}

// One value in the joint's own units: "30°" or "2.5 mm".
std::string value_text(JointFreedom freedom, double value) {
  return format_number(value) + (joint_freedom_is_turn(freedom) ? "\u00b0" : " mm");
}

// The range words of a limit refusal: which bounds there are and their texts.
MessageArguments limit_words(JointFreedom freedom, const doc::JointLimit& limit) {
  // Call this with at least one bound set: with neither, the range would still read "maximum" and
  // its text would be empty. A bound that is not set gives an empty string, which the select in
  // the hint does not use.
  const char* range = limit.has_minimum && limit.has_maximum ? "both" : limit.has_minimum ? "minimum" : "maximum";
  return {{"range", range},
          {"minimum", limit.has_minimum ? value_text(freedom, limit.minimum) : std::string()},
          {"maximum", limit.has_maximum ? value_text(freedom, limit.maximum) : std::string()}};
}

// Bounds are inclusive: with limits of 0 to 90, a value of 90 is inside and 90.5 is outside. A
// bound that is not set rejects nothing.
bool outside(const doc::JointLimit& limit, double value) {
  return (limit.has_minimum && value < limit.minimum) || (limit.has_maximum && value > limit.maximum);
}

// One joint that moves in the study: the studied one (motion 0) or a link.
struct Motion {
  // Points into the document, which has to outlive the study.
  const doc::Joint* joint = nullptr;
  // How far this joint moves for each unit the studied joint moves, in each joint's own units. The
  // sweep does not use it for motion 0.
  double ratio = 1.0;
  // Filled in by the OriginFrameReader; the joint's frame at any step is built from it with
  // joint_frame_at.
  JointFrame parent;
  // The joint's frame at the values stored in the document, which is where its bodies stand now.
  // Every step is placed relative to it.
  JointFrame current;
  // What travels with the joint's child, used to test whether two joints depend on each other.
  std::vector<std::uint64_t> carried;
  // Body numbers, which have to be in ascending order because sort_bodies searches them with
  // binary_search.
  std::vector<std::uint64_t> moved;
};

struct ContactPair {
  // Position in Study::moving.bodies.
  std::size_t moving = 0;
  // Position in Study::moving.bodies when both_move is set, and in Study::checked otherwise, so
  // the flag has to be looked at before this index is used.
  std::size_t second = 0;
  bool both_move = false;
  // Used to find repeated pairs. That works for two moving bodies because read_contacts stores the
  // lower position first.
  bool operator==(const ContactPair&) const = default;
};

struct Study {
  const doc::Document& document;
  std::vector<Motion> motions;  // 0 the studied joint
  std::int64_t steps = 0;
  // One entry per freedom, in the order joint_freedoms gives; the sweep ignores entries past the
  // joint's freedoms.
  std::array<double, 3> from{};
  std::array<double, 3> to{};
  bool touching = false;
  bool links_sent = false;
  bool contacts_sent = false;
  // Its bodies and joints lists run in parallel: joints[p] is the index in `motions` of the motion
  // that carries bodies[p].
  MovingBodies moving;
  // The still bodies that moving ones are tested against. checked_boxes holds their bounds at the
  // same positions, so the two lists must grow together.
  std::vector<const doc::Body*> checked;
  std::vector<Box> checked_boxes;
  // IDs of bodies that take no part in the checks: those collect_moving_bodies reported as
  // skipped, and still bodies that are not "brep".
  std::vector<std::string> skipped;
  std::vector<ContactPair> contacts;
};

std::optional<AssemblyRefusal> read_steps(const StudyRequest& request, const doc::Joint& joint, std::int64_t& steps) {
  if (request.steps) {
    // Read as a double: 7.0 counts as 7, and a count too large for any integer type is out of range.
    const double value = *request.steps;
    // The range is tested before the cast, because converting a double too large for the integer
    // type is undefined. 2.5 fails the trunc test, NaN fails it because it equals nothing, and
    // infinity fails the upper bound. A request without a count ends in the same refusal below.
    if (std::trunc(value) == value && value >= 2.0 && value <= static_cast<double>(kMostStudySteps)) {
      steps = static_cast<std::int64_t>(value);
      return std::nullopt;
    }
  }
  const std::string sent = request.steps_written.value_or("nothing");
  return invalid(steps_range, steps_range_hint, {{"steps", sent}}, {doc::id_text(joint)});
}

// `from` and `to` come together or not at all. Without them the joint's own limits are the range,
// so a planar joint needs three complete limits: two travels and a turn.
std::optional<AssemblyRefusal> read_range(const StudyRequest& request, const doc::Joint& joint, Study& study) {
  if (request.from.has_value() != request.to.has_value()) {
    return invalid(from_to_together, from_to_together_hint, {}, {doc::id_text(joint)});
  }
  if (request.from) {
    if (auto refused = read_sweep_end(*request.from, "from", joint, study.from)) return refused;
    return read_sweep_end(*request.to, "to", joint, study.to);
  }
  const auto freedoms = joint_freedoms(joint.type);
  for (std::size_t k = 0; k < freedoms.size(); ++k) {
    const doc::JointLimit& limit = joint.limits[k];
    // A freedom with an open end has no range to divide into steps. If neither bound is set, the
    // refusal names the minimum.
    if (!limit.has_minimum || !limit.has_maximum) {
      return invalid(no_limit, no_limit_hint,
                     {{"joint", joint.name}, {"bound", limit.has_minimum ? "maximum" : "minimum"}}, {doc::id_text(joint)},
                     {{"motion", joint_motion_message(freedoms[k])}});
    }
    study.from[k] = limit.minimum;
    study.to[k] = limit.maximum;
  }
  return std::nullopt;
}

// Validates each link and appends it to study.motions, so links[i] becomes motion i + 1. An empty
// return does not by itself mean success: when an origin cannot be read, origin_refused is set and
// the caller has to look at it.
std::optional<AssemblyRefusal> read_links(const SentList<SentLink>& sent, Study& study, const OriginFrameReader& origin,
                                          bool& origin_refused) {
  const doc::Joint& studied = *study.motions[0].joint;
  const std::vector<SentLink>& links = sent.entries;
  if (!sent.is_list || links.empty() || links.size() > kMostStudyLinks) {
    return invalid(link_shape, link_shape_hint, {{"example", "[{\"joint\": \"jt:2\", \"ratio\": -0.5}]"}}, {doc::id_text(studied)});
  }
  const std::size_t driver_freedoms = joint_freedoms(studied.type).size();
  // A ratio multiplies a single number, so the studied joint must have exactly one freedom. The
  // same is asked of each linked joint further down.
  if (driver_freedoms != 1) {
    return invalid(link_driver_freedoms, link_driver_freedoms_hint, {{"name", studied.name}, {"count", driver_freedoms}},
                   {doc::id_text(studied)});
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    const SentLink& entry = links[i];
    if (!entry.shaped) {
      return invalid(link_entry, link_entry_hint, {{"index", i}, {"example", "{\"joint\": \"jt:2\", \"ratio\": 2}"}},
                     {doc::id_text(studied)});
    }
    const std::string& text = entry.joint;
    const doc::Joint* linked = doc::find_joint(study.document, text);
    if (!linked) {
      return AssemblyRefusal{ErrorCode::unknown_entity, link_unknown, link_unknown_hint, {{"index", i}, {"id", text}},
                             {text}};
    }
    if (linked == &studied) return invalid(link_self, link_self_hint, {{"index", i}, {"name", studied.name}}, {doc::id_text(studied)});
    const double ratio = entry.ratio;
    // NaN or infinity would spread into the linked joint's value at each step, and a ratio of 0
    // would leave the joint standing still.
    if (!std::isfinite(ratio) || ratio == 0.0) {
      return invalid(link_ratio, link_ratio_hint, {{"index", i}, {"name", linked->name}, {"driver", studied.name}},
                     {text});
    }
    const std::size_t count = joint_freedoms(linked->type).size();
    if (count != 1) {
      return invalid(link_freedoms, link_freedoms_hint, {{"index", i}, {"name", linked->name}, {"count", count}}, {text});
    }
    // Starts at 1 because the studied joint was already ruled out by the test for a link to
    // itself.
    for (std::size_t k = 1; k < study.motions.size(); ++k) {
      if (study.motions[k].joint == linked) return invalid(link_twice, link_twice_hint, {{"name", linked->name}}, {text});
    }
    Motion motion;
    motion.joint = linked;
    motion.ratio = ratio;
    motion.carried = study.document.carried_occurrences(linked->child.value);
    // Covers motion 0 and the links accepted so far, so a new link is tested against the studied
    // joint and against each earlier link.
    for (const Motion& other : study.motions) {
      if (link_rides_on_study(*other.joint, other.carried, *linked, motion.carried)) {
        return invalid(link_dependent, link_dependent_hint,
                       {{"index", i}, {"name", linked->name}, {"other", other.joint->name}}, {text, doc::id_text(*other.joint)});
      }
    }
    if (!origin(*linked, motion.parent)) {
      origin_refused = true;
      return std::nullopt;
    }
    // Uses the linked joint's stored values, so that its present pose is the starting point of its
    // motion.
    motion.current = joint_frame_at(motion.parent, linked->offset, linked->angle, linked->type, linked->values);
    motion.moved = bodies_moved_with(study.document, linked->child.value);
    study.motions.push_back(std::move(motion));
  }
  return std::nullopt;
}

// Splits the document's bodies by whether a motion moves them. It needs the complete list of
// motions, since a body moved by a link not yet read would be taken as still. The positions it
// creates are what contact pairs refer to, so the lists must not be reordered afterwards.
void sort_bodies(Study& study) {
  for (std::size_t m = 0; m < study.motions.size(); ++m) {
    collect_moving_bodies(study.document, study.motions[m].moved, m, study.moving);
  }
  study.skipped = study.moving.skipped;
  for (const doc::Body& body : study.document.bodies()) {
    const bool moved = std::any_of(study.motions.begin(), study.motions.end(), [&](const Motion& motion) {
      return std::binary_search(motion.moved.begin(), motion.moved.end(), body.number);
    });
    // A body that some motion moves is left out here even when it was skipped as a moving body, so
    // it cannot come back as a still one.
    if (moved) continue;
    if (body.representation == "brep") {
      study.checked.push_back(&body);
      // Still bodies keep their place through the sweep, so their bounds are worked out once.
      study.checked_boxes.push_back(exact_solid_or_empty(body).bounds());
    } else {
      study.skipped.push_back(body.id);
    }
  }
}

// Turns pairs of body IDs into positions in the moving and still lists, which sort_bodies must
// have filled before. An empty list is accepted and leaves the study without pairs.
std::optional<AssemblyRefusal> read_contacts(const SentList<std::optional<std::array<std::string, 2>>>& sent,
                                             Study& study) {
  const doc::Joint& studied = *study.motions[0].joint;
  const auto& contacts = sent.entries;
  if (!sent.is_list || contacts.size() > kMostContactPairs) {
    return invalid(contacts_shape, contacts_shape_hint, {{"example", "[[\"bd:2\", \"bd:1\"]]"}}, {});
  }
  const std::vector<const doc::Body*>& moving = study.moving.bodies;
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const std::optional<std::array<std::string, 2>>& pair = contacts[i];
    if (!pair) {
      return invalid(contact_entry, contact_entry_hint, {{"index", i}, {"example", "[\"bd:2\", \"bd:1\"]"}}, {});
    }
    const std::string& first = (*pair)[0];
    const std::string& second = (*pair)[1];
    std::array<const doc::Body*, 2> named{};
    // Both IDs are looked up before either is sorted into moving or still, so an unknown body is
    // reported ahead of a pair that does not match.
    for (std::size_t side = 0; side < 2; ++side) {
      const std::string& text = side == 0 ? first : second;
      named[side] = study.document.find(doc::parse_number<doc::BodyNumber>(text));
      if (!named[side]) return unknown_body(text);
    }
    // An empty result means the body is not among the collected moving ones.
    const auto moving_positions = [&](const doc::Body* body) {
      std::vector<std::size_t> at;
      for (std::size_t p = 0; p < moving.size(); ++p) {
        if (moving[p] == body) at.push_back(p);
      }
      return at;
    };
    const auto checked_position = [&](const doc::Body* body) -> std::optional<std::size_t> {
      const auto found = std::find(study.checked.begin(), study.checked.end(), body);
      if (found == study.checked.end()) return std::nullopt;
      return static_cast<std::size_t>(found - study.checked.begin());
    };
    const std::vector<std::size_t> a = moving_positions(named[0]);
    const std::vector<std::size_t> b = moving_positions(named[1]);
    ContactPair stored;
    const MessageArguments words = {{"index", i}, {"first", first}, {"second", second}};
    // Two moving bodies can form a pair when links were sent, provided different motions carry
    // them. Without links such a pair drops to the last branch, because neither body is in
    // study.checked. Two still bodies end there as well.
    if (!a.empty() && !b.empty() && study.links_sent) {
      if (study.moving.joints[a.front()] == study.moving.joints[b.front()]) {
        return invalid(contact_together, contact_together_hint, words, {first, second});
      }
      // Lower position first, so that [a, b] and [b, a] are stored alike and the second one is
      // caught as a duplicate.
      stored = {std::min(a.front(), b.front()), std::max(a.front(), b.front()), true};
    } else if (!a.empty() && checked_position(named[1])) {
      // The moving body goes first whichever way round the pair was sent; the next branch does the
      // same for the opposite order.
      stored = {a.front(), *checked_position(named[1]), false};
    } else if (!b.empty() && checked_position(named[0])) {
      stored = {b.front(), *checked_position(named[0]), false};
    } else {
      MessageArguments across = words;
      across.set("joint", studied.name);
      return invalid(contact_not_across, contact_not_across_hint, std::move(across), {first, second});
    }
    if (std::find(study.contacts.begin(), study.contacts.end(), stored) != study.contacts.end()) {
      const std::string left = moving[stored.moving]->id;
      const std::string right = stored.both_move ? moving[stored.second]->id : study.checked[stored.second]->id;
      return invalid(contact_twice, contact_twice_hint, {{"first", left}, {"second", right}}, {left, right});
    }
    study.contacts.push_back(stored);
  }
  return std::nullopt;
}

// The pairs on the ignore list that the study would otherwise check.
std::vector<BodyPair> ignored_in_study(const Study& study) {
  // Keeps the ignored pairs this study could have met: a moving body with a still one, or two
  // bodies on different motions. Two still bodies drop out, and so do two bodies carried by the
  // same motion.
  std::vector<BodyPair> ignored;
  const std::vector<const doc::Body*>& moving = study.moving.bodies;
  for (const auto& [a, b] : study.document.ignored_interference_pairs()) {
    const auto numbered = [&](const doc::Body* body) { return body->number == a || body->number == b; };
    std::vector<std::size_t> moving_at;
    for (std::size_t p = 0; p < moving.size(); ++p) {
      if (numbered(moving[p])) moving_at.push_back(p);
    }
    // Begins with the case of one moving and one still body. For two still bodies `first` stays
    // null; for two moving ones `second` stays null unless the test below finds them on different
    // motions.
    const doc::Body* first = moving_at.empty() ? nullptr : moving[moving_at.back()];
    const doc::Body* second = nullptr;
    for (const doc::Body* body : study.checked) {
      if (numbered(body)) second = body;
    }
    if (moving_at.size() == 2 && study.moving.joints[moving_at[0]] != study.moving.joints[moving_at[1]]) {
      first = moving[moving_at[0]];
      second = moving[moving_at[1]];
    }
    if (first && second) ignored.push_back({first, second});
  }
  return ignored;
}

// What is worked out for one step before its bodies are placed. motion_values and frames are
// filled in the order of study.motions, so index m means the same joint in each.
struct StepPose {
  std::array<double, 3> values{};
  std::vector<std::array<double, 3>> motion_values;  // per motion
  std::vector<JointFrame> frames;                    // per motion, at the step
};

// The counterpart of invalid for failures inside the geometry kernel; it hands the kernel's own
// error on with the refusal.
AssemblyRefusal kernel_refusal(const M& message, const M& hint, MessageArguments args, const kernel::KernelError& error,
                               std::vector<std::string> entities) {
  return {ErrorCode::kernel_op_failed, message, hint, std::move(args), std::move(entities), {}, error};
}

// Runs the steps in order and returns at the first refusal. Within a step the order is fixed:
// values and limits, a frame for each motion, bodies and collisions, then contacts, each stage
// using what the one before it produced.
std::optional<AssemblyRefusal> sweep(Study& study, MotionStudy& result) {
  const doc::Joint& studied = *study.motions[0].joint;
  const auto freedoms = joint_freedoms(studied.type);
  const std::vector<const doc::Body*>& moving = study.moving.bodies;
  result = {};
  // Reused from step to step. Until the body loop reaches position b in a step, placed[b] still
  // holds the pose of the step before.
  std::vector<kernel::Solid> placed(moving.size());
  std::vector<Box> placed_boxes(moving.size());
  for (std::int64_t j = 0; j < study.steps; ++j) {
    StepPose pose;
    // read_steps allows no fewer than 2 steps, so the divisor is at least 1. From 10 to 40 in 4
    // steps, t is 0, 1/3, 2/3 and 1, which gives 10, 20, 30 and 40.
    const double t = static_cast<double>(j) / static_cast<double>(study.steps - 1);
    for (std::size_t k = 0; k < freedoms.size(); ++k) {
      // The ends are taken as sent: the formula can land one unit in the last place past `to`,
      // which a sweep of the joint's own limits would then refuse.
      pose.values[k] = j == 0                 ? study.from[k]
                       : j == study.steps - 1 ? study.to[k]
                                              : (study.to[k] - study.from[k]) * t + study.from[k];
    }
    // The joint's limits apply to a range sent with the request too, and the first step outside
    // them ends the study.
    for (std::size_t k = 0; k < freedoms.size(); ++k) {
      if (!outside(studied.limits[k], pose.values[k])) continue;
      MessageArguments words = limit_words(freedoms[k], studied.limits[k]);
      words.set("index", j);
      words.set("value", value_text(freedoms[k], pose.values[k]));
      words.set("joint", studied.name);
      words.set("one", freedoms.size() == 1 ? "yes" : "no");
      return invalid(outside_limits, outside_limits_hint, std::move(words), {doc::id_text(studied)},
                     {{"motion", joint_motion_message(freedoms[k])}});
    }
    StudyStep record;
    record.index = j;
    record.values = pose.values;
    for (std::size_t m = 0; m < study.motions.size(); ++m) {
      const Motion& motion = study.motions[m];
      std::array<double, 3> values = motion.joint->values;
      if (m == 0) {
        values = pose.values;
      } else {
        // A link follows the change in the studied joint, measured from the values both joints
        // have now. With the studied joint at 10, the linked one at 5 and a ratio of -0.5, a step
        // at 40 puts the link at (40 - 10) * -0.5 + 5 = -10.
        values[0] = (pose.values[0] - studied.values[0]) * motion.ratio + motion.joint->values[0];
        const JointFreedom freedom = joint_freedoms(motion.joint->type)[0];
        // A linked value past its limit ends the study. It is not held at the limit, as that would
        // break the ratio.
        if (outside(motion.joint->limits[0], values[0])) {
          MessageArguments words = limit_words(freedom, motion.joint->limits[0]);
          words.set("index", j);
          words.set("driver_value", value_text(freedoms[0], pose.values[0]));
          words.set("joint", motion.joint->name);
          words.set("value", value_text(freedom, values[0]));
          return invalid(link_outside, link_outside_hint, std::move(words), {doc::id_text(studied), doc::id_text(*motion.joint)});
        }
        if (study.links_sent) record.links.push_back({motion.joint, values});
      }
      // Pushed once for each motion, in order, because the loops below look both lists up by
      // motion index.
      pose.motion_values.push_back(values);
      pose.frames.push_back(
          joint_frame_at(motion.parent, motion.joint->offset, motion.joint->angle, motion.joint->type, values));
    }
    std::vector<RigidMotion> motions;
    for (std::size_t m = 0; m < study.motions.size(); ++m) {
      // Measured from the pose in the document and not from the previous step, so a recorded pose
      // can be used on its own.
      motions.push_back(RigidMotion::between_frames(study.motions[m].current, pose.frames[m]));
    }
    // The checks made in this step gather their findings in record.collisions, which is looked at
    // once the bodies are done.
    PoseCheck check{study.document, static_cast<std::uint64_t>(j), studied.type, pose.values, study.touching,
                    record.collisions};
    for (std::size_t b = 0; b < moving.size(); ++b) {
      const std::size_t m = study.moving.joints[b];
      const Motion& motion = study.motions[m];
      kernel::KernelError error;
      // Starts from the body's own solid at each step, not from the placed copy of the step
      // before, so rounding does not build up along the sweep.
      placed[b] = kernel::place(exact_solid_or_empty(*moving[b]), motion.current, pose.frames[m], error);
      if (error.reports_failure()) {
        return kernel_refusal(pose_failed, pose_failed_hint,
                              {{"joint", motion.joint->name},
                               {"index", j},
                               {"value", joint_values_text(motion.joint->type, pose.motion_values[m])}},
                              error, {doc::id_text(*motion.joint), moving[b]->id});
      }
      placed_boxes[b] = placed[b].bounds();
      record.poses.push_back({moving[b], motions[m], placed_boxes[b]});
      // Each moving body is tested against every still one, so a step costs the product of the two
      // counts. The bounds are handed over along with the solids.
      for (std::size_t c = 0; c < study.checked.size(); ++c) {
        if (auto refused = check_pose_pair(check, *moving[b], placed[b], placed_boxes[b], *study.checked[c],
                                           exact_solid_or_empty(*study.checked[c]), study.checked_boxes[c])) {
          return refused;
        }
      }
      // Tests moving bodies against each other. Keeping h below b means the other body already
      // stands at this step, and each pair comes up once.
      for (std::size_t h = 0; h < b; ++h) {
        // Bodies carried by one motion keep their position relative to each other, so no step can
        // change anything between them.
        if (study.moving.joints[h] == m) continue;
        if (auto refused =
                check_pose_pair(check, *moving[h], placed[h], placed_boxes[h], *moving[b], placed[b], placed_boxes[b])) {
          return refused;
        }
      }
    }
    // Contacts wait until the body loop is finished, because pair.second may be a moving body that
    // is placed late in it.
    if (study.contacts_sent) {
      // Begins as false when there are no pairs; otherwise each step of a study with an empty
      // contact list would count as one with full contact.
      bool all_in_contact = !study.contacts.empty();
      bool any_in_contact = false;
      const std::string value = joint_values_text(studied.type, pose.values);
      for (const ContactPair& pair : study.contacts) {
        const doc::Body& left = *moving[pair.moving];
        const doc::Body& right = pair.both_move ? *moving[pair.second] : *study.checked[pair.second];
        const kernel::Solid& right_shape = pair.both_move ? placed[pair.second] : exact_solid_or_empty(right);
        const MessageArguments words = {{"index", j}, {"value", value}, {"left", left.id}, {"right", right.id}};
        kernel::KernelError error;
        // Overlap is asked about first, because a distance of 0 alone would not tell an overlap
        // from a touch. The gap is measured just for pairs that share no volume.
        const kernel::SharedVolume shared = kernel::shared_volume(placed[pair.moving].shape, right_shape.shape, error);
        if (error.reports_failure()) {
          return kernel_refusal(shared.unmeasured ? contact_unmeasured : contact_overlap_unknown,
                                shared.unmeasured ? contact_unmeasured_hint : contact_overlap_unknown_hint, words, error,
                                {left.id, right.id});
        }
        if (shared.shares) {
          record.contacts.push_back({&left, &right, StudyContact::State::overlapping, 0.0, shared.volume});
          any_in_contact = true;
          continue;
        }
        const kernel::DistanceResult gap = kernel::minimum_distance(placed[pair.moving], {}, right_shape, {}, error);
        if (error.reports_failure()) {
          return kernel_refusal(contact_gap_unknown, contact_gap_unknown_hint, words, error, {left.id, right.id});
        }
        if (gap.distance <= kTouchingGap) {
          record.contacts.push_back({&left, &right, StudyContact::State::touching, 0.0, 0.0});
          any_in_contact = true;
        } else {
          record.contacts.push_back({&left, &right, StudyContact::State::apart, gap.distance, 0.0});
          all_in_contact = false;
        }
      }
      // contact_steps needs every pair in contact, while first_contact needs one. If one pair
      // touches and another is apart at step 3, the step is not counted, yet 3 becomes
      // first_contact when none was found earlier.
      if (all_in_contact) ++result.contact_steps;
      if (any_in_contact && !result.first_contact) result.first_contact = j;
    }
    if (record.collisions.empty()) {
      ++result.clear_steps;
    } else if (!result.first_collision) {
      result.first_collision = j;
    }
    result.steps.push_back(std::move(record));
  }

  // Reached once every step has passed. The result keeps pointers to the document's joints and
  // bodies, so it must not be used after the document is gone.
  result.joint = &studied;
  result.moving = moving;
  result.checked = study.checked;
  result.ignored = ignored_in_study(study);
  result.contacts_sent = study.contacts_sent;
  result.links_sent = study.links_sent;
  if (study.links_sent) {
    // Starts at 1 because motion 0 is the studied joint, reported as result.joint. Each linked
    // joint gets the moving bodies that its own motion carries.
    for (std::size_t m = 1; m < study.motions.size(); ++m) {
      LinkedJoint& linked = result.linked.emplace_back();
      linked.joint = study.motions[m].joint;
      linked.ratio = study.motions[m].ratio;
      for (std::size_t b = 0; b < moving.size(); ++b) {
        if (study.moving.joints[b] == m) linked.moving.push_back(moving[b]);
      }
    }
  }
  result.skipped = study.skipped;
  return std::nullopt;
}

// Ends in one of three ways: with a refusal, with origin_refused set, or with a finished study.
// Callers need to rule out the first two before they use `study`.
StudyAnswer run_study(const doc::Document& document, const StudyRequest& request, const OriginFrameReader& origin) {
  StudyAnswer answer;
  // Puts the refusal into the answer and returns a copy, so that each check can end in a single
  // return.
  const auto refuse = [&](std::optional<AssemblyRefusal> refusal) {
    answer.refusal = std::move(refusal);
    return answer;
  };
  if (!request.joint) {
    return refuse(invalid(joint_missing, joint_missing_hint, {{"example", "{\"joint\": \"jt:1\", \"steps\": 7}"}}, {}));
  }
  const std::string& text = *request.joint;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  // An ID that parses but names another kind of entity is listed among the refusal's entities;
  // text that does not parse is not, as it names nothing.
  if (!parsed || parsed->kind != doc::EntityKind::joint) {
    std::vector<std::string> entities;
    if (parsed) entities.push_back(text);
    return refuse(invalid(joint_id, joint_id_hint, {{"joint", text}}, std::move(entities)));
  }
  const doc::Joint* joint = doc::find_joint(document, text);
  if (!joint) {
    return refuse(AssemblyRefusal{ErrorCode::unknown_entity, unknown_joint, unknown_joint_hint, {{"id", text}}, {text}});
  }
  // A joint without freedoms would give the sweep nothing to vary.
  if (joint_freedoms(joint->type).empty()) {
    return refuse(invalid(rigid_joint, rigid_joint_hint, {{"name", joint->name}}, {doc::id_text(*joint)}));
  }
  Study study{document};
  if (auto refused = read_steps(request, *joint, study.steps)) return refuse(std::move(refused));
  if (auto refused = read_range(request, *joint, study)) return refuse(std::move(refused));
  study.touching = request.touching;

  Motion studied;
  studied.joint = joint;
  // A frame that cannot be read ends the study with the flag alone and no refusal text from here.
  if (!origin(*joint, studied.parent)) {
    answer.origin_refused = true;
    return answer;
  }
  studied.current = joint_frame_at(studied.parent, joint->offset, joint->angle, joint->type, joint->values);
  studied.moved = bodies_moved_with(document, joint->child.value);
  if (studied.moved.empty()) {
    return refuse(AssemblyRefusal{ErrorCode::result_invalid, nothing_moves, nothing_moves_hint, {{"name", joint->name}},
                                  {doc::id_text(*joint)}});
  }
  studied.carried = document.carried_occurrences(joint->child.value);
  // `studied` is complete before it is moved, and from here on it is reached as motions[0].
  // read_links depends on that entry being there.
  study.motions.push_back(std::move(studied));

  if (request.links) {
    study.links_sent = true;
    if (auto refused = read_links(*request.links, study, origin, answer.origin_refused)) {
      return refuse(std::move(refused));
    }
    // read_links returns no refusal in this case, so the flag has to be tested separately.
    if (answer.origin_refused) return answer;
  }
  // Comes after the links, so that linked bodies count as moving, and before the contacts, which
  // are stored as positions in the lists made here.
  sort_bodies(study);
  if (request.contacts) {
    study.contacts_sent = true;
    if (auto refused = read_contacts(*request.contacts, study)) return refuse(std::move(refused));
  }
  // The sweep writes into answer.study as it goes, so a refusal partway through can leave earlier
  // steps there.
  if (auto refused = sweep(study, answer.study)) return refuse(std::move(refused));
  return answer;
}

}  // namespace motion_study_detail

// The work is done inside the detail namespace, whose names then hide the like-named helpers of the
// library's other files.
StudyAnswer motion_study(const doc::Document& document, const StudyRequest& request, const OriginFrameReader& origin) {
  return motion_study_detail::run_study(document, request, origin);
}

}  // namespace kelvo::assembly
