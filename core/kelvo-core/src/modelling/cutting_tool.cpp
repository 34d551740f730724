/*
 * Turns the arguments of a split, face split or trim into one CuttingTool: a plane given by point
 * and normal, the shape of a sheet body, or a sketch region extruded into a fence that reaches
 * past the body being cut. resolve_cutting_tool first checks that exactly one kind was named, then
 * hands over to the resolver for that kind. Each step returns nullopt once the tool is filled in,
 * or an Outcome that holds the refusal. The logic is shared by the commands, and what differs
 * between them is the CuttingToolWording passed in.
 */
#include "modelling/cutting_tool.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/extrusion.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/direct_edit_frame.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/profile_arguments.hpp"
#include "sketch/region_geometry.hpp"

namespace kelvo::bus {
namespace cutting_tool_detail {

// A macro because the sentence is joined from adjacent string literals, so `ending` must itself be
// a literal. The select picks the word by representation: "mesh" reads "is a mesh body", and a
// value not listed reads "non-exact".
#define KELVO_NOT_EXACT_TOOL(id, ending)                                                                              \
  MessageTemplate {                                                                                                  \
    id, "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it " \
        "holds no exact faces or edges. " ending                                                                     \
  }

// Shared by the split and trim wordings. The face split has its own hint, since it must also tell
// `faces` apart from the tool.
constexpr std::string_view kSplitToolHint =
    "Pass exactly one of: a plane (`plane` XY/XZ/YZ, a planar `face`, or a `constructionPlane`), a sheet body "
    "(`tool`), or a sketch region (`profile`) to extend into a cutting fence.";

constexpr MessageTemplate tool_not_body_hint{
    "id_text.not_body.hint_sketch",
    "`tool` names a SHEET body, e.g. \"bd:2\". query.tree lists this document's bodies."};
// Used when the profile was found but its region could not be made. A profile that cannot be
// resolved at all gets the refusal of resolve_profile_region instead.
constexpr Refusal profile_unfenceable{
    ErrorCode::invalid_argument, "sketch.profile_boundary_core_extend",
    "Profile {profile} has a boundary this core cannot extend into a fence.",
    "Redraw the region's boundary \u2014 a standalone point cannot bound anything \u2014 then call query.profiles "
    "again."};

// What the shared reader reads of a cutting command's arguments; each command declares its own
// copies, in its own words, for its schema.
const CuttingToolFields& reading_fields() {
  // Reading depends on the argument names, which the constructor fixes for all commands, so the
  // trim wording serves here for a split as well; refusals take their words from the `wording`
  // parameter. Being a function static, it is built at the first call and not before
  // trim_tool_wording, which is defined further down.
  static const CuttingToolFields fields{trim_tool_wording};
  return fields;
}

// The one plane kind may come as any of three members; which one, and whether two came, is the
// support's own rule.
bool names_plane(const json& args) {
  const SupportFields& support = reading_fields().support;
  return support.plane.present(args) || support.face.present(args) || support.construction_plane.present(args);
}

// The checks run from general to specific: a body ID, an existing body, a body other than the one
// being cut, exact geometry, faces, and finally a sheet. Each later check relies on the earlier
// ones, and the order decides which message a client sees.
std::optional<Outcome> resolve_tool_body(const json& args, const doc::Document& document, const doc::Body& body,
                                         const std::string& body_id, const CuttingToolWording& wording,
                                         CuttingTool& tool) {
  const std::string text = reading_fields().tool.find(args).value_or(std::string());
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id || id->kind != doc::EntityKind::body) {
    // Text that parses as an ID of another kind is listed as the entity at fault. Text that parses
    // as no ID leaves the list empty, as there is nothing to point to.
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, not_body_id, tool_not_body_hint,
                                                     {{"text", text}},
                                                     id ? std::vector<std::string>{text} : std::vector<std::string>{}));
  }
  const doc::Body* found = document.find(doc::parse_number<doc::BodyNumber>(text));
  if (!found) return refuse_missing_body(text, {text});
  // Compares addresses, not IDs, so `body` must be the object held by `document`. A copy of it
  // would pass this test and be accepted as its own tool.
  if (found == &body) return Outcome::failure(wording.self_tool, {{"body", body_id}});
  const kernel::Solid* exact = found->find_brep_solid();
  if (!exact) return refuse_not_exact(*found, wording.not_exact_tool, json::object());
  // Tested ahead of is_sheet so that a wire body is told it has no faces. Whatever fails the next
  // test is reported as a solid.
  if (exact->shape.solidity() == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(text, wording.wire_tool, wire_body_hint, json::object());
  }
  if (!exact->shape.is_sheet()) return Outcome::failure(wording.solid_tool, {{"tool", text}}, {text});
  tool.shape = *exact;
  return std::nullopt;
}

// Builds a finite prism that acts as an unbounded fence for this one body: the region is extruded
// along its sketch normal far enough to clear the body's bounding box on both sides. The result
// fits the body as it is now and should not be kept for another one.
std::optional<Outcome> resolve_fence(const json& args, const doc::Document& document, const doc::Body& body,
                                     CuttingTool& tool) {
  const std::string text = reading_fields().profile.find(args).value_or(std::string());
  ResolvedRegion resolved;
  if (std::optional<Outcome> refusal = resolve_profile_region(document, text, resolved)) {
    // Text that is no id at all names nothing a client could select.
    if (!doc::parse_entity_id(text)) refusal->error.entities.clear();
    return refusal;
  }
  // A resolved profile may still have no usable region. This has to be tested before the region's
  // frame is read below.
  if (resolved.status != sketch::kRegionMade) {
    return Outcome::failure(profile_unfenceable, {{"profile", text}}, {text});
  }
  const PlaneFrame& frame = resolved.region.frame;
  // The reach is measured from the region's own origin along its own normal, because the extrusion
  // below starts from that same region. Another frame would shift the fence off the body.
  // brep_solid() is used without a test here, so the caller must pass a body with an exact solid.
  const FenceReach reach = fence_reach(kernel::bounding_box_or_zero(body.brep_solid().shape), frame.origin,
                                       frame.normal);
  kernel::KernelError error;
  tool.shape = kernel::extrude_tool_region(resolved.region, reach.lo, reach.hi, error);
  // An empty shape counts as a failure even when the kernel reports no error; otherwise the cut
  // would go ahead with no tool.
  if (error.reports_failure() || tool.shape.empty()) return refuse_kernel_error(error);
  return std::nullopt;
}

}  // namespace cutting_tool_detail

// Designated initializers must follow the order in which the members are declared. The
// placeholders are tied to the code: resolve_tool_body fills {body} in `self_tool` and {tool} in
// `solid_tool`, so renaming one means changing both places. With tool "bd:2" the latter starts
// "bd:2 is a solid".
const CuttingToolWording split_tool_wording{
    .verb_phrase = "split with",
    .support_label = "A split plane",
    .curved_face_hint = {"support_curved_face.split",
                         "A split's plane tool must be FLAT \u2014 pick a planar face, a base plane (XY, XZ or YZ) or "
                         "a construction plane, or split with a sheet body via `tool` instead."},
    .tool_description =
        "A SHEET body to split with, e.g. \"bd:2\" \u2014 a BOUNDED tool, dividing only where its own geometry passes "
        "clean through. The tool is never consumed: a knife is not an ingredient, so it keeps its ID and its place. To "
        "split with an unbounded plane use `plane`, `face` or `constructionPlane` instead; to split along a sketch, "
        "`profile`.",
    .profile_description =
        "A sketch profile to split with, e.g. \"pr:1.0\" \u2014 its boundary is extended perpendicular to its sketch "
        "plane, without bound in both directions, into a cutting fence. query.profiles lists a sketch's regions.",
    .needs_tool = {"sketch.split_needs_cutting_tool", "A split needs a cutting tool, and none was given."},
    .one_tool = {"sketch.split_takes_exactly_cutting",
                 "A split takes exactly one cutting tool, and more than one kind was given."},
    .tool_hint = {"sketch.split_needs_cutting_tool.hint", cutting_tool_detail::kSplitToolHint},
    .self_tool = {ErrorCode::invalid_argument, "sketch.split_itself_tool_body",
                  "{body} cannot split itself \u2014 the tool and the body are the same.",
                  "Name a different sheet body in `tool`, or split with a plane or a profile fence."},
    .not_exact_tool = KELVO_NOT_EXACT_TOOL("not_exact.split_tool", "A split's bounded tool is a SHEET."),
    .wire_tool = {"wire_body.split_tool",
                  "{id} is a wire body - curves with no faces and no enclosed material. A split's bounded tool is a "
                  "SHEET, and a curve has no faces to divide with."},
    .solid_tool = {ErrorCode::invalid_argument, "sketch.solid_split_bounded_tool",
                   "{tool} is a solid \u2014 a split's bounded tool is a SHEET.",
                   "feature.unstitch {tool} to get its boundary as sheets, or split with a plane "
                   "(`plane`/`face`/`constructionPlane`) or a `profile` fence."},
};

// Speaks of imprinting instead of dividing, because the faces are split while the body stays the
// subject. Message IDs differ from those of the plain split, so the two sets can be worded
// separately.
const CuttingToolWording face_split_tool_wording{
    .verb_phrase = "split the faces with",
    .support_label = "A face split's plane",
    .curved_face_hint = {"support_curved_face.face_split",
                         "A face split's plane tool must be FLAT \u2014 pick a planar face, a base plane (XY, XZ or "
                         "YZ) or a construction plane, or imprint with a sheet body via `tool` instead."},
    .tool_description =
        "A SHEET body to imprint with, e.g. \"bd:2\" \u2014 a BOUNDED tool, dividing a face only where its own "
        "geometry crosses it. The tool is never consumed: a knife is not an ingredient, so it keeps its ID and its "
        "place. To imprint with an unbounded plane use `plane`, `face` or `constructionPlane` instead; to imprint "
        "along a sketch, `profile`.",
    .profile_description =
        "A sketch profile to imprint with, e.g. \"pr:1.0\" \u2014 its boundary is extended perpendicular to its "
        "sketch plane, without bound in both directions, into a cutting fence. query.profiles lists a sketch's "
        "regions.",
    .needs_tool = {"sketch.face_split_needs_cutting", "A face split needs a cutting tool, and none was given."},
    .one_tool = {"sketch.face_split_takes_exactly",
                 "A face split takes exactly one cutting tool, and more than one kind was given."},
    .tool_hint = {"sketch.face_split_needs_cutting.hint",
                  "Pass exactly one of: a plane (`plane` XY/XZ/YZ, a planar `face`, or a `constructionPlane`), a "
                  "sheet body (`tool`), or a sketch region (`profile`) to extend into a cutting fence. `faces` names "
                  "what is divided, never what divides it."},
    .self_tool = {ErrorCode::invalid_argument, "sketch.imprint_itself_tool_body",
                  "{body} cannot imprint itself \u2014 the tool and the body whose faces are being split are the "
                  "same.",
                  "Name a different sheet body in `tool`, or imprint with a plane or a profile fence."},
    .not_exact_tool = KELVO_NOT_EXACT_TOOL("not_exact.split_face_tool", "A face split's bounded tool is a SHEET."),
    .wire_tool = {"wire_body.split_face_tool",
                  "{id} is a wire body - curves with no faces and no enclosed material. A face split's bounded tool "
                  "is a SHEET, and a curve has no faces to imprint with."},
    .solid_tool = {ErrorCode::invalid_argument, "sketch.solid_face_split_bounded",
                   "{tool} is a solid \u2014 a face split's bounded tool is a SHEET (the surface toolset's body).",
                   "feature.unstitch {tool} to get its boundary as sheets, or imprint with a plane "
                   "(`plane`/`face`/`constructionPlane`) or a `profile` fence."},
};

// Also the wording from which reading_fields builds the shared reader, so its `verb_phrase` and
// descriptions are used there as well as in the trim's own refusals.
const CuttingToolWording trim_tool_wording{
    .verb_phrase = "cut with",
    .support_label = "A trim plane",
    .curved_face_hint = {"support_curved_face.trim",
                         "A trim's plane tool must be FLAT \u2014 pick a planar face, a base plane (XY, XZ or YZ) or "
                         "a construction plane, or cut with a sheet body via `tool` instead."},
    .tool_description =
        "A SHEET body to cut with, e.g. \"bd:2\" \u2014 a BOUNDED tool, cutting only where its own geometry crosses "
        "the sheet. The tool is never consumed: a knife is not an ingredient, so it keeps its ID and its place. To cut "
        "with an unbounded plane use `plane`, `face` or `constructionPlane` instead; to cut along a sketch, "
        "`profile`.",
    .profile_description =
        "A sketch profile to cut with, e.g. \"pr:1.0\" \u2014 its boundary is extended perpendicular to its sketch "
        "plane, without bound in both directions, into a cutting fence. query.profiles lists a sketch's regions.",
    .needs_tool = {"sketch.trim_needs_cutting_tool", "A trim needs a cutting tool, and none was given."},
    .one_tool = {"sketch.trim_takes_exactly_cutting",
                 "A trim takes exactly one cutting tool, and more than one kind was given."},
    .tool_hint = {"sketch.trim_needs_cutting_tool.hint", cutting_tool_detail::kSplitToolHint},
    .self_tool = {ErrorCode::invalid_argument, "sketch.cut_itself_tool_body",
                  "{body} cannot cut itself \u2014 the tool and the body are the same.",
                  "Name a different sheet body in `tool`, or cut with a plane or a profile fence."},
    .not_exact_tool = KELVO_NOT_EXACT_TOOL("not_exact.trim_tool", "A trim's bounded tool is a SHEET."),
    .wire_tool = {"wire_body.trim_tool",
                  "{id} is a wire body - curves with no faces and no enclosed material. A trim's bounded tool is a "
                  "SHEET, and a curve has no faces to cut with."},
    .solid_tool = {ErrorCode::invalid_argument, "sketch.solid_trim_bounded_tool",
                   "{tool} is a solid \u2014 a trim's bounded tool is a SHEET.",
                   "feature.unstitch {tool} to get its boundary as sheets, or cut with a plane "
                   "(`plane`/`face`/`constructionPlane`) or a `profile` fence."},
};

#undef KELVO_NOT_EXACT_TOOL

// Only the descriptions vary with the command. The names "tool" and "profile" are fixed here,
// which is what lets a single set of fields read the arguments of all of them.
CuttingToolFields::CuttingToolFields(const CuttingToolWording& wording)
    : support(std::string(wording.verb_phrase)),
      tool{"tool", std::string(wording.tool_description)},
      profile{"profile", std::string(wording.profile_description)} {}

// Returns nullopt on success. Pass a freshly made CuttingTool: `is_plane` is set for a plane but
// not cleared for the other kinds, and a plane leaves `shape` untouched, so a reused object could
// mix two tools.
std::optional<Outcome> resolve_cutting_tool(const json& args, const doc::Document& document, const doc::Body& body,
                                            const std::string& body_id, const CuttingToolWording& wording,
                                            CuttingTool& tool) {
  using namespace cutting_tool_detail;
  const CuttingToolFields& fields = reading_fields();
  // Counts kinds, not arguments. `plane` with `face` gives 1 + 0 + 0 = 1 and goes on to
  // resolve_support, which judges the pair; `tool` with `profile` gives 0 + 1 + 1 = 2 and is
  // refused here.
  const int kinds = int(names_plane(args)) + int(fields.tool.present(args)) + int(fields.profile.present(args));
  if (kinds != 1) {
    // A count of zero says a tool is needed, and two or three says only one is taken. Both carry
    // the same hint, which lists the choices.
    return Outcome::failure(make_error(ErrorCode::invalid_argument, kinds == 0 ? wording.needs_tool : wording.one_tool,
                                       wording.tool_hint, json::object()));
  }
  if (names_plane(args)) {
    sketch::Support support;
    Outcome refusal;
    if (!resolve_support(document, args, std::string(wording.support_label), wording.curved_face_hint, support,
                         refusal)) {
      return refusal;
    }
    // A plane is kept as point and normal with no shape, so users of the tool must look at
    // `is_plane` before reading `shape`.
    tool.is_plane = true;
    tool.point = support.frame.origin;
    tool.normal = support.frame.normal;
    return std::nullopt;
  }
  // Exactly one kind is present by now, so if it is neither a plane nor a body it must be the
  // profile, and the last call needs no test.
  if (fields.tool.present(args)) return resolve_tool_body(args, document, body, body_id, wording, tool);
  return resolve_fence(args, document, body, tool);
}

// Finds how far the box extends along `normal`, as signed distances from `origin`, and widens that
// range at both ends. `normal` should have unit length, or the results are scaled by its length.
// Eight corners are enough because a distance along a fixed direction is linear and takes its
// extremes at corners of the box.
FenceReach fence_reach(const Box& box, const Vec3& origin, const Vec3& normal) {
  double lo = std::numeric_limits<double>::infinity();
  // Starting with lo at plus infinity and hi at minus infinity makes the first corner set both.
  double hi = -lo;
  for (int corner = 0; corner < 8; ++corner) {
    // The three bits of `corner` choose max or min for x, y and z. Corner 5 is binary 101, which
    // gives max.x, min.y, max.z.
    const Vec3 c{corner & 1 ? box.max.x : box.min.x, corner & 2 ? box.max.y : box.min.y,
                 corner & 4 ? box.max.z : box.min.z};
    const double d = (c.x - origin.x) * normal.x + (c.y - origin.y) * normal.y + (c.z - origin.z) * normal.z;
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  // For a box from z = 0 to 20, an origin at z = 5 and a normal along +z, the distances run from
  // -5 to 15, the margin is 20 * 0.1 + 10 = 12, and the result is -17 to 27. The tenth grows with
  // the body; the fixed 10 keeps the fence from having zero height when the box is flat along the
  // normal, where hi equals lo.
  const double margin = (hi - lo) * 0.1 + 10.0;
  return {lo - margin, hi + margin};
}

}  // namespace kelvo::bus
