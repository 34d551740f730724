// body.chain: a print-in-place chain of rigid links along a path, each joined to the next by a
// ball in a socket or a pin in a fork, built as one exact body that holds every link as a solid of
// its own. Everything is read, placed and checked before anything is built, so a preview answers
// exactly what the real call would make.
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "generated_commands.hpp"
#include "document/document.hpp"
#include "feature/message_words.hpp"
#include "kernel/link_chain.hpp"
#include "mesh/chain_geometry.hpp"
#include "mesh/chain_plan.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/path_spine.hpp"
#include "modelling/profile_arguments.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace body_chain_detail {

using feature::format_number_6dp;

// The texts choose their wording by `joint` in a select: the word "hinge" takes the first branch
// and any other word the ball's. A new joint kind would therefore be described as a ball until it
// gets a branch.
constexpr Refusal other_joint_size{
    ErrorCode::invalid_argument, "chain_body.other_joint_size",
    "{joint, select, hinge {A hinge chain takes no ballDiameter: its links are sized by pinDiameter.} other {A ball "
    "chain takes no pinDiameter: its links are sized by ballDiameter.}}",
    "{joint, select, hinge {Leave ballDiameter out, or set joint to \"ball\" to use it.} other {Leave pinDiameter out, "
    "or set joint to \"hinge\" to use it.}}"};
// One diameter sets all the sizes of a link, so a call without the one its joint uses is refused
// and not given a default.
constexpr Refusal joint_size_missing{
    ErrorCode::invalid_argument, "chain_body.joint_size_missing",
    "{joint, select, hinge {A hinge chain needs pinDiameter: every size of its links follows from it and the "
    "clearance.} other {A ball chain needs ballDiameter: every size of its links follows from it and the "
    "clearance.}}",
    "{joint, select, hinge {Add pinDiameter in millimetres - 2 to 4 mm prints well on an FDM printer.} other {Add "
    "ballDiameter in millimetres - 6 to 10 mm prints well on an FDM printer.}}"};
// Answers a diameter and clearance that leave no swing at all. It is settled before the pitch or
// the path is looked at, so no other path would help.
constexpr Refusal hinge_cannot_bend{ErrorCode::invalid_argument, "chain_body.hinge_cannot_bend",
                                    "A {diameter} mm pin with {clearance} mm clearance makes no hinge that bends.",
                                    "Use a larger pin or a smaller clearance."};
constexpr Refusal hinge_takes_no_profile{
    ErrorCode::invalid_argument, "chain_profile.hinge_takes_no_profile",
    "A hinge chain takes no profile: its links' bars are the crossbars their forks turn round, sized by pinDiameter.",
    "Leave profile out, or set joint to \"ball\" to give each link's neck that section."};
// For a profile that was found but whose region could not be made. An unknown profile id is
// refused earlier, by resolve_profile_region.
constexpr Refusal boundary_unreadable{
    ErrorCode::invalid_argument, "chain_profile.boundary_unreadable",
    "Profile {profile} has a boundary this core cannot sweep along a link.",
    "Redraw the region's boundary - a standalone point cannot bound anything - then call query.profiles again."};
constexpr Refusal section_too_wide{
    ErrorCode::invalid_argument, "chain_profile.section_too_wide",
    "Profile {profile} reaches {reach} mm from its centroid, and a neck through a {diameter} mm ball's socket must "
    "stay within {most} mm of the link's axis to pass the rim with {clearance} mm clearance.",
    "Draw a smaller section - every point of it closer than {most} mm to its centroid - or use a larger ball."};
constexpr Refusal hinge_pitch_too_short{
    ErrorCode::invalid_argument, "chain_body.hinge_pitch_too_short",
    "A pitch of {pitch} mm puts neighbouring hinge links into each other: with a {diameter} mm pin each knuckle is "
    "{knuckle} mm across, and a link's arms reach {reach} mm along it.",
    "Make pitch at least {minimum} mm, or use a smaller pin."};
constexpr Refusal ring_too_few_links{
    ErrorCode::invalid_argument, "chain_body.ring_too_few_links",
    "That ring is {length} mm round, and fewer than three links of {pitch} mm go round it - a ring of links needs at "
    "least three.",
    "{joint, select, hinge {Use a shorter pitch (down to {minimum} mm), a smaller pin, or a larger ring.} other {Use a "
    "shorter pitch (down to {minimum} mm), a smaller ball, or a larger ring.}}"};
constexpr Refusal ring_not_even{
    ErrorCode::invalid_argument, "chain_body.ring_not_even",
    "The links could not be spaced evenly round that ring so the last one closes on the first.",
    "Smooth the path (query.measure its length) or try a slightly different pitch."};
// The text states the limit in words of its own, so it has to change together with kMostLinks.
constexpr Refusal too_many_links{
    ErrorCode::invalid_argument, "chain_body.too_many_links", "That chain would have more than 1000 links.",
    "Check pitch is in millimetres and the path is the length you meant (query.measure), or use a larger pitch."};
constexpr Refusal hinge_leaves_plane{
    ErrorCode::invalid_argument, "chain_body.hinge_leaves_plane",
    "A hinge chain bends in one plane only, and that path does not lie in one: link {link} leans {degrees} degrees "
    "out of the plane the links before it bend in.",
    "Use joint \"ball\", whose joints turn every way, or run the chain along a path that lies flat - one sketch's "
    "curves."};
constexpr Refusal joint_bent_too_far{
    ErrorCode::invalid_argument, "chain_body.joint_bent_too_far",
    "The path bends {turn} degrees between links {before} and {after}, and these joints can bend only {swing} "
    "{joint, select, hinge {degrees before a link's bar meets the next link's crossbar.} other {degrees before the "
    "neck meets the socket's rim.}}",
    "Use a gentler curve there, a shorter pitch (down to {minimum} mm), or a smaller clearance, which lets each joint "
    "swing further."};
constexpr Refusal links_would_fuse{
    ErrorCode::invalid_argument, "chain_body.links_would_fuse",
    "Links {first} and {second} come within {gap} mm of each other along their axes, so they would print fused - the "
    "path comes back too close to itself.",
    "{joint, select, hinge {Open the path out so its turns are at least {apart} mm apart, or use a smaller pin.} "
    "other {Open the path out so its turns are at least {apart} mm apart, or use a smaller ball.}}"};
// A template holds only an id and a text. The error code and the hint are joined to it by
// make_error where it is used, unlike a Refusal, which carries all of them.
constexpr MessageTemplate ball_makes_no_joint{
    "chain_body.ball_makes_no_joint",
    "A {diameter} mm ball with {clearance} mm clearance makes no joint: a socket that still holds the ball leaves no "
    "room for the neck of the link before it to pass the rim."};
constexpr MessageTemplate ball_pitch_too_short{
    "chain_body.ball_pitch_too_short",
    "A pitch of {pitch} mm puts neighbouring sockets into each other: with a {diameter} mm ball each socket is "
    "{socket} mm across."};
// Two messages share one hint.
constexpr MessageTemplate path_shorter_than_pitch{
    "chain_body.path_shorter_than_pitch",
    "That path is {length} mm long, shorter than one link's pitch of {pitch} mm, so not one link fits on it."};
// A path can be longer than the pitch and still have no such chord. A half circle of radius 5 mm
// is 15.7 mm long, but its ends are only 10 mm apart, so a pitch of 12 mm fits nowhere on it.
constexpr MessageTemplate no_chord_of_pitch{
    "chain_body.no_chord_of_pitch",
    "No two points of that path are {pitch} mm apart in a straight line, so not one link fits on it."};
constexpr MessageTemplate longer_path_hint{"chain_body.longer_path.hint", "Use a longer path or a shorter pitch."};

// Handed to plan_chain as its cap, so a pitch sent in the wrong unit ends in a refusal and not in
// a huge build.
constexpr std::uint64_t kMostLinks = 1000;
// The links are drawn as a primitive's curved faces are.
constexpr std::uint32_t kChainSegments = 32;

// Shared by body_chain(), which makes the schema from these fields, and make_chain, which reads
// the call with them. The schema cannot say that a size is required for one joint kind only, so
// both diameters are optional in it and read_joint_diameter settles the rule.
struct ChainArguments {
  IdListField path{
      "path",
      "The path the chain follows: sketch curve ids (\"cu:2.0\") of ONE sketch, or edge ids (\"eg:1.3\") of ONE body. "
      "The order does not matter - they are chained by where their ends meet - but they must form one unbranched run "
      "with no hard corner (fillet a corner first). The chain starts at the free end the run starts from (a single "
      "curve: the end it was drawn from). A run that closes on itself (a circle, a loop of curves) makes a ring.",
      "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\".",
      {.least = 1, .most = 1000, .required = true}};
  ChoiceField<JointKind> joint{
      "joint",
      "\"ball\": every link is a hollow socket with a neck running to a ball that sits in the next link's socket, so "
      "every joint turns every way. \"hinge\": every link is a centre knuckle with a pin at one end and a bored fork "
      "at the other, so every joint turns about one axis and the chain bends in one plane. Each kind takes only its "
      "own size argument.",
      {{"ball", JointKind::ball}, {"hinge", JointKind::hinge}},
      std::nullopt,
      true};
  NumberField ball_diameter{
      "ballDiameter",
      positive_length_schema("Ball joints only, and required there: the ball's diameter in mm. Every other size of a "
                             "link follows from it and the clearance. 6 to 10 mm prints well on an FDM printer."),
      false};
  NumberField pin_diameter{
      "pinDiameter",
      positive_length_schema("Hinge joints only, and required there: the pin's diameter in mm. Every other size of a "
                             "link follows from it and the clearance. 2 to 4 mm prints well on an FDM printer."),
      false};
  // Because the pitch is a chord, a link uses up more path than its own length on a curve. On a
  // circle of radius 20 mm a 10 mm chord spans an arc of 2 * 20 * asin(10 / 40) = 10.107 mm, so
  // path length divided by pitch only bounds the number of links from above.
  NumberField pitch{
      "pitch",
      positive_length_schema("The straight distance in mm from one joint to the next: each link spans a chord of the "
                             "path. At least the joint's minPitch (a preview tells it). Round a closed path it is "
                             "adjusted to the nearest pitch that divides the ring into whole links."),
      true};
  // Goes into the link sizes along with the diameter, so changing it can move `minPitch` and
  // `swing` as well as the gap itself.
  NumberField clearance = joint_clearance_field(
      "The gap in mm between ball and socket and between neck and rim, or round the pin and the knuckles. 0.3 to "
      "0.5 suits FDM with a 0.4 mm nozzle, about 0.15 to 0.2 resin.");
  TextField profile{
      "profile",
      "Ball joints only: a profile id (\"pr:3.0\", any closed region of any sketch, holes allowed) used as every link's "
      "neck section in place of the round neck. Its centroid runs along each link's axis and its sketch's up (+v) "
      "points out of the plane the path lies in. The region is read now; nothing ties the chain to the sketch after."};
  TextField name{"name", "Optional body name."};
  // Read only after the plan is complete, so a preview meets the same refusals as a real call up
  // to the point of building.
  FlagField preview{"preview",
                    "Tell me, do not do it.: read the path, place every joint and run every check exactly as a real "
                    "call, build nothing, and answer the plan with preview true and no bodyId."};
  SchemaField occurrence{"occurrence", occurrence_schema()};
  SchemaField group{"group", group_schema()};
};

// The section of `profile` as every link's neck, or the refusal of a profile that names no region
// this core can sweep or one too wide to pass the socket's rim.
std::optional<Outcome> read_section(const doc::Document& document, const std::string& profile,
                                    mesh::ChainLinks& links) {
  // Resolving the profile and making its region can fail separately: the lookup returns its own
  // refusal, while a region that could not be made shows in `status` and is tested below.
  ResolvedRegion resolved;
  if (std::optional<Outcome> refusal = resolve_profile_region(document, profile, resolved)) return refusal;
  // Both refusals below point at the profile and at the sketch it came from, as the sketch is
  // where the user has to make the change.
  const std::vector<std::string> named = {profile, resolved.sketch_id};
  if (resolved.status != sketch::kRegionMade) return Outcome::failure(boundary_unreadable, {{"profile", profile}}, named);
  // Hands the region over to the links and gets back whether it fits. The centroid and area are
  // separate members, so moving the region out leaves them readable in the same call. From here on
  // link_json and build_links find the section in `links`.
  const mesh::NeckSection neck = mesh::take_neck_section(links, std::move(resolved.region),
                                                          {resolved.centroid_x, resolved.centroid_y}, resolved.area);
  if (!neck.fits) {
    return Outcome::failure(section_too_wide,
                            {{"profile", profile},
                             {"reach", format_number_6dp(neck.reach)},
                             {"diameter", format_number(links.diameter)},
                             {"most", format_number_6dp(neck.most)},
                             {"clearance", format_number(links.clearance)}},
                            named);
  }
  return std::nullopt;
}

// The refusal of links too large for the pitch.
Outcome refuse_pitch(const mesh::ChainLinks& links, double pitch) {
  // The two joint kinds need different numbers to explain the same failure, hence two messages.
  // Values the caller sent go through format_number, and sizes worked out from them through
  // format_number_6dp.
  if (links.hinged) {
    const mesh_flexify::HingeSizes& h = links.hinge;
    // The reach is where the bar starts plus its depth, the same two sizes build_links passes as
    // bar_start and bar_depth. A start of 5 mm and a depth of 2 mm read as a reach of 7 mm.
    return Outcome::failure(hinge_pitch_too_short,
                            {{"pitch", format_number(pitch)},
                             {"diameter", format_number(links.diameter)},
                             {"knuckle", format_number_6dp(2 * h.knuckle_radius)},
                             {"reach", format_number_6dp(h.knuckle_room + h.half_knuckle_again)},
                             {"minimum", format_number_6dp(links.minimum_pitch)}});
  }
  return Outcome::failure(make_error(ErrorCode::invalid_argument, ball_pitch_too_short, ball_pitch_too_short_hint,
                                     {{"pitch", format_number(pitch)},
                                      {"diameter", format_number(links.diameter)},
                                      {"socket", format_number_6dp(2 * links.ball.socket_radius)},
                                      {"minimum", format_number_6dp(links.minimum_pitch)}}));
}

// The plan's refusal, naming the path.
Outcome refuse_plan(const mesh::ChainPlan& plan, const mesh::ChainLinks& links, const mesh::SampledPath& path,
                    double pitch, const std::vector<std::string>& path_ids) {
  // The word the messages select their branch by, so it has to be passed to each message that has
  // a select in it.
  const std::string joint = joint_word(links.hinged ? JointKind::hinge : JointKind::ball);
  // Serves the two refusals that share longer_path_hint. These are bare templates, so the code,
  // the hint and the path's ids are joined here.
  const auto refuse_path = [&](const MessageTemplate& message, json message_args) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message, longer_path_hint,
                                                     std::move(message_args), path_ids));
  };
  // There is no default branch, so a compiler that warns about unhandled enum values will point
  // here when a status is added. Two cases break out to the return at the end: a path that is too
  // short, and `planned`, which make_chain does not pass and which is listed to complete the
  // switch.
  switch (plan.status) {
    case mesh::ChainPlanStatus::planned:
    case mesh::ChainPlanStatus::path_shorter_than_pitch: break;
    case mesh::ChainPlanStatus::ring_too_few_links:
      return Outcome::failure(ring_too_few_links,
                              {{"length", format_number_6dp(path.length)},
                               {"pitch", format_number(pitch)},
                               {"minimum", format_number_6dp(links.minimum_pitch)},
                               {"joint", joint}},
                              path_ids);
    case mesh::ChainPlanStatus::ring_not_even: return Outcome::failure(ring_not_even, json::object(), path_ids);
    case mesh::ChainPlanStatus::no_chord_of_pitch: return refuse_path(no_chord_of_pitch, {{"pitch", format_number(pitch)}});
    case mesh::ChainPlanStatus::too_many_links: return Outcome::failure(too_many_links, json::object(), path_ids);
    // The plan's fields change meaning with its status. Here `first` is the one link that leans
    // and `angle` is how far it leaves the plane.
    case mesh::ChainPlanStatus::hinge_leaves_plane:
      return Outcome::failure(hinge_leaves_plane, {{"link", plan.first}, {"degrees", mesh::degrees_text(plan.angle)}},
                              path_ids);
    // Here `first` and `second` are the links on either side of the joint, and `angle` is the turn
    // the path asks of it, shown beside the swing the sizes allow.
    case mesh::ChainPlanStatus::joint_bent_too_far:
      return Outcome::failure(joint_bent_too_far,
                              {{"turn", mesh::degrees_text(plan.angle)},
                               {"before", plan.first},
                               {"after", plan.second},
                               {"swing", mesh::degrees_text(links.swing)},
                               {"joint", joint},
                               {"minimum", format_number_6dp(links.minimum_pitch)}},
                              path_ids);
    // Here `first` and `second` are the pair that comes too close, `gap` is the distance between
    // their axes and `apart` is the distance they need.
    case mesh::ChainPlanStatus::links_would_fuse:
      return Outcome::failure(links_would_fuse,
                              {{"first", plan.first},
                               {"second", plan.second},
                               {"gap", format_number_6dp(plan.gap)},
                               {"apart", format_number_6dp(plan.apart)},
                               {"joint", joint}},
                              path_ids);
  }
  return refuse_path(path_shorter_than_pitch, {{"length", format_number_6dp(path.length)}, {"pitch", format_number(pitch)}});
}

// States the sizes as a user would measure them. Most are held as radii or half thicknesses and
// are doubled on the way out, so a pin_radius of 1.5 is reported as a pinDiameter of 3. The
// preview and the real reply both get `link` from here.
json link_json(const mesh::ChainLinks& sizes) {
  if (sizes.hinged) {
    const mesh_flexify::HingeSizes& h = sizes.hinge;
    return {{"pinDiameter", 2 * h.pin_radius},
            {"boreDiameter", 2 * h.bore_radius},
            {"knuckleDiameter", 2 * h.knuckle_radius},
            {"width", h.width},
            {"barThickness", 2 * h.half_knuckle}};
  }
  const mesh_flexify::JointSizes& b = sizes.ball;
  // The opening angle is held in radians and reported in degrees: 0.7854 becomes 45.
  json link = {{"ballDiameter", 2 * b.ball_radius},
               {"cavityDiameter", 2 * b.cavity_radius},
               {"socketDiameter", 2 * b.socket_radius},
               {"wall", b.wall},
               {"openingAngle", b.opening_angle * 180 / std::numbers::pi}};
  // A link has either a section or a round neck, so the reply carries either the two section keys
  // or `neckDiameter`, never both.
  if (sizes.section) {
    link["sectionReach"] = sizes.section_reach;
    link["sectionArea"] = sizes.section_area;
  } else {
    link["neckDiameter"] = 2 * b.neck_radius;
  }
  return link;
}

// Translates the planned sizes into the kernel's own structures and picks the builder for the
// joint kind. It makes no checks itself: make_chain has already settled sizes, pitch and path, and
// a failure while building comes back through `error`.
kernel::Solid build_links(const mesh::ChainLinks& sizes, const std::vector<Vec3>& joints, const PathSpine& spine,
                          const Vec3& hinge_axis, kernel::KernelError& error) {
  if (sizes.hinged) {
    const mesh_flexify::HingeSizes& h = sizes.hinge;
    // The bar takes its half thickness from half_knuckle, the value link_json doubles for
    // `barThickness`. Changing one without the other would make the reply disagree with the solid.
    const kernel::HingeLinkSizes links{.pin_radius = h.pin_radius,
                                       .bore_radius = h.bore_radius,
                                       .knuckle_radius = h.knuckle_radius,
                                       .half_thickness = h.half_knuckle,
                                       .bar_start = h.knuckle_room,
                                       .bar_depth = h.half_knuckle_again,
                                       .gap = h.clearance};
    return kernel::hinge_chain(joints, hinge_axis, links, error);
  }
  const mesh_flexify::JointSizes& b = sizes.ball;
  // With a section, neck_radius is the section's reach from its centroid, the radius of the circle
  // that contains it. A section reaching 2.4 mm is passed as a neck of radius 2.4.
  const kernel::BallLinkSizes links{.ball_radius = b.ball_radius,
                                    .cavity_radius = b.cavity_radius,
                                    .outer_radius = b.socket_radius,
                                    .neck_radius = sizes.section ? sizes.section_reach : b.neck_radius,
                                    .opening_angle = b.opening_angle};
  // A round neck looks the same however it is turned about its axis, so it needs no up direction
  // and the work below is skipped.
  if (!sizes.section) return kernel::ball_chain(joints, links, error);
  // The section's up starts out of the plane the path lies in and is carried link to link.
  const Vec3 out_of_plane =
      spine.chain.along_model ? mesh::fit_chain_plane(joints, std::nullopt).normal : spine.plane.normal;
  // The starting direction is the normal of a plane fitted to the joints when along_model is set,
  // and of the spine's own plane otherwise. One up vector per link is worked out from it, since a
  // single fixed direction could end up lying along a link where the path turns.
  return kernel::ball_chain(joints, links, mesh::transport_up_vectors(joints, out_of_plane), *sizes.section, error);
}

// Works from the cheapest check to the dearest: placement, sizes, profile, pitch, then the path
// and the plan of its joints. Each step returns its own refusal, so the later ones can rely on
// what came before. The document gains a body only in add_built_body, after the preview has
// returned and the kernel has succeeded.
Outcome make_chain(Context& context) {
  const ChainArguments& fields = argument_fields<ChainArguments>();
  const json& args = context.args;
  // Resolved first although its handle is used only when the body is added, so a bad occurrence is
  // refused in a preview too.
  const Resolved placement = resolve_occurrence_argument(context);
  if (placement.refusal) return *placement.refusal;
  doc::Document& document = *context.document_slot().document;

  const JointKind kind = fields.joint.read(args);
  const bool hinged = kind == JointKind::hinge;
  // Takes both diameter fields and both refusals, because it has to reject the size of the other
  // joint kind as well as a missing one. `value` has a meaning only once `refusal` has been ruled
  // out.
  const JointDiameter diameter = read_joint_diameter(args, kind, fields.ball_diameter, fields.pin_diameter,
                                                     other_joint_size, joint_size_missing);
  if (diameter.refusal) return std::move(*diameter.refusal);
  // Not const, because read_section adds the neck's section to it further down.
  mesh::ChainLinks sizes = mesh::chain_links(hinged, diameter.value, fields.clearance.read(args));
  const double pitch = fields.pitch.read(args);
  // Has to pass before the pitch is judged, since sizes that make no working joint give no minimum
  // worth quoting.
  if (!sizes.bends()) {
    const json measured = {{"diameter", format_number(sizes.diameter)}, {"clearance", format_number(sizes.clearance)}};
    if (hinged) return Outcome::failure(hinge_cannot_bend, measured);
    return Outcome::failure(make_error(ErrorCode::invalid_argument, ball_makes_no_joint, ball_makes_no_joint_hint, measured));
  }

  const std::optional<std::string> profile = fields.profile.find(args);
  if (profile) {
    // Comes before the profile is looked up, so a hinge chain gets this answer even for a profile
    // id that does not exist.
    if (hinged) return Outcome::failure(hinge_takes_no_profile, json::object(), {*profile});
    if (std::optional<Outcome> refusal = read_section(document, *profile, sizes)) return std::move(*refusal);
  }
  // Placed after the profile is read, so the pitch is judged on links that already hold their
  // section, and before the path is sampled, which a hopeless pitch would waste.
  if (!sizes.spans(pitch)) return refuse_pitch(sizes, pitch);

  PathSpine spine;
  if (std::optional<Outcome> refusal =
          sample_path_spine(document, fields.path.list(args), {"Path", "path", "chain"}, "chain", pitch, spine)) {
    return std::move(*refusal);
  }
  // `samples` points into `spine`, so `spine` has to stay alive and unchanged while the plan is
  // made. The plane is left empty when along_model is set, as there is then no plane of its own to
  // hold the links to.
  const mesh::SampledPath path{.samples = &spine.samples,
                             .closed = spine.closed,
                             .length = spine.length,
                             .plane = spine.chain.along_model ? std::nullopt : std::optional<Vec3>(spine.plane.normal)};
  const mesh::ChainPlan chain = mesh::plan_chain(sizes, path, pitch, kMostLinks);
  // The links' positions and the hinge axis are used only past this test. The refusal names the
  // members of the chained path, so the user can see which curves are meant.
  if (chain.status != mesh::ChainPlanStatus::planned) {
    return refuse_plan(chain, sizes, path, pitch, chain_member_ids(spine.chain));
  }

  // `pitch` is the planned one, which on a ring can differ from the argument. On a circle of
  // radius 50 mm, 31 equal chords are 10.117 mm long and 32 are 9.802 mm, so a requested 10 cannot
  // close the ring as it is.
  json plan = {{"joint", joint_word(kind)},
               {"closed", spine.closed},
               {"links", chain.links},
               {"pitch", chain.pitch},
               {"clearance", sizes.clearance},
               {"swing", sizes.swing * 180 / std::numbers::pi},
               {"minPitch", sizes.minimum_pitch},
               {"length", spine.length},
               {"leftover", chain.leftover},
               {"link", link_json(sizes)}};
  // An open path keeps the pitch it was given, so the requested value is repeated only for a ring.
  if (spine.closed) plan["requestedPitch"] = pitch;
  if (profile) plan["profile"] = *profile;
  if (hinged) plan["hingeAxis"] = point_json(chain.hinge_axis.x, chain.hinge_axis.y, chain.hinge_axis.z);
  // The last point before geometry is made. Anything that should show in a preview has to be in
  // `plan` by now.
  if (fields.preview.read(args)) {
    plan["preview"] = true;
    return Outcome::success(std::move(plan));
  }

  kernel::KernelError error;
  kernel::Solid built = build_links(sizes, chain.joints, spine, chain.hinge_axis, error);
  // An empty solid is turned away as well as a reported failure, so no body without geometry
  // reaches the document.
  if (error.reports_failure() || built.empty()) return refuse_kernel_error(error);
  // The feature number is read from the document before the body is added. The occurrence resolved
  // at the start is used here at last.
  Outcome made = add_built_body(context, {.base_name = "chain",
                                          .built = std::move(built),
                                          .segments = kChainSegments,
                                          .feature = doc::FeatureNumber{document.next_entity_number()},
                                          .placement = placement.handle});
  // A failed add keeps its own refusal, and the plan is not mixed into it.
  if (!made.ok) return made;
  // Copies the plan's keys over the new body's reply, so a real call answers what its preview did
  // plus what add_built_body reports. Where both have a key the plan's value wins. The values are
  // moved out, so `plan` must not be read after this.
  for (auto& [key, value] : plan.items()) made.result[key] = std::move(value);
  return made;
}

}  // namespace body_chain_detail

// make_chain dereferences the slot's document without a test, so needs_document has to stay true.
// An argument added to ChainArguments has to be listed in object_schema as well, or callers will
// not find it in the schema.
CommandDef body_chain() {
  using namespace body_chain_detail;
  const ChainArguments& fields = argument_fields<ChainArguments>();
  return {
      .name = "body.chain",
      .summary =
          "Make a print-in-place chain of ball-and-socket links along a path - a flexi chain, snake or tail that prints "
          "as one part and moves when it comes off the bed. Links are spaced pitch apart in a straight line along the "
          "path, each spanning a chord. Every size follows from the diameter (ballDiameter, or pinDiameter for "
          "joint \"hinge\") and the clearance, and the reply states them in `link`, with how far each joint can "
          "bend (`swing`, degrees) and the shortest pitch it takes (`minPitch`). A path that bends more than the "
          "swing between two links is refused, saying where; two links that are not neighbours but would print fused "
          "are refused, naming both. The answer is ONE body holding every link as a separate solid, so it exports as "
          "one file, and the links touch nothing. The chain stops at the last whole link and `leftover` says how much "
          "path was not reached. A closed path makes a ring (`closed` true): its pitch is adjusted to the nearest "
          "one that divides the ring into whole links, never below minPitch, and the reply's `pitch` is the adjusted "
          "one beside `requestedPitch`. A hinge chain bends in one plane (`hingeAxis` is its normal), and a path "
          "that leaves its plane is refused naming the first link that does. A ball chain's neck can be a sketch "
          "region (`profile`). preview true shows the plan without building anything.",
      .schema = object_schema({fields.path, fields.joint, fields.ball_diameter, fields.pin_diameter, fields.pitch,
                               fields.clearance, fields.profile, fields.name, fields.preview, fields.occurrence,
                               fields.group}),
      .handler = make_chain,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
