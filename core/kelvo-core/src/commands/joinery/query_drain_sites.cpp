// query.drain_sites: where a hollowed body's drain holes belong for a build direction - the lowest
// part of its sealed void, nearest the plate - as points feature.drain_hole drills unchanged with the
// same diameter. Read-only: the body's shells or prober live for this one call.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "drain_hole.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "feature/drain_sites.hpp"
#include "kelvo/messages.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace query_drain_sites_detail {

struct DrainSitesArguments {
  IdField<doc::Body, JoineryBody> body{"body",
                                       "The hollowed body, e.g. \"bd:1\" - a solid with a sealed void inside it, as "
                                       "feature.hollow leaves one: an exact body, or a closed mesh body (a scan)."};
  SchemaField build_direction{
      "buildDirection",
      point3_schema_described(
          "The direction the part's layers stack as it prints, away from the build plate - {x: 0, y: 0, z: 1} for a "
          "part printed as modelled. Its length does not matter; it must not be zero. The holes go where the void is "
          "LOWEST along it, nearest the plate. There is no default: a guess about the machine would put the holes "
          "where nothing drains."),
      true};
  IntegerField count{"count", "How many holes to suggest. Two is usual: one drains while the other lets air in.",
                     {.minimum = 1, .maximum = 4, .fallback = 2}};
  NumberField diameter{"diameter", "The holes' diameter in millimetres - pass the same to feature.drain_hole.",
                       {.minimum = 0.5, .maximum = 50, .fallback = 3}};
};

constexpr Refusal no_build_direction{ErrorCode::invalid_argument, "drain_hole_cut.no_build_direction",
                                     "buildDirection '{0, 0, 0}' has no direction.",
                                     "Pass the way the layers stack, e.g. '{x: 0, y: 0, z: 1}'."};
constexpr Refusal no_low_site{
    ErrorCode::invalid_argument, "drain_hole_cut.no_low_site",
    "No {diameter} mm drain hole fits low on {name} ({id}) along that build direction.",
    "Pass a smaller diameter, or check the direction - the holes go where the void is lowest along it."};

Outcome suggest_drain_sites(Context& context) {
  // Dereferenced without a test, which relies on needs_document being set in the command's
  // definition below.
  const doc::Document& document = *context.document_slot().document;
  const DrainSitesArguments& fields = argument_fields<DrainSitesArguments>();
  // The id as the caller sent it, kept for refusals and for the reply's bodyId, so both speak of
  // the body in the caller's own words.
  const std::string id = fields.body.text(context.args);
  const Found<doc::Body> found = fields.body.resolve(document, context.args);
  if (found.refusal) return *found.refusal;
  const doc::Body* body = found.record;
  // Declared out here because two calls share it: check_drain_body is handed it to fill, and
  // drain_geometry reads it again for the search. It has to live until the search has returned.
  std::optional<mesh::ShelledMesh> shelled;
  if (std::optional<Outcome> refusal = check_drain_body(document, *body, id, shelled)) return std::move(*refusal);

  const json* direction = fields.build_direction.find(context.args);
  // A missing direction becomes the zero vector, so it meets the same refusal as a zero vector
  // that was sent.
  const Vec3 up = direction ? read_defaulted_point(*direction) : Vec3{};
  // The test is on the squared length, so 1e-18 stands for a length of 1e-9: {0, 0, 1e-10} squares
  // to 1e-20 and is refused, {0, 0, 0.001} squares to 1e-6 and passes. Writing it as a negated
  // "greater than" also refuses a NaN, which a plain "less than" would let through.
  if (!(dot3(up, up) > 1e-18)) {
    return invalid_argument_with_details(no_build_direction, json::object(), {}, {{"reason", "noDirection"}});
  }
  // The search works towards the plate, so the build direction is turned round and its length
  // dropped: {0, 0, 2} becomes {0, 0, -1}. Negating the zero components gives -0.0, which is why
  // the reply writes this vector with point3_to_json_unsigned_zero.
  const Vec3 down = unit_vector_or_zero(scale3(up, -1.0));
  // Clamped while still 64 bits wide, so the narrowing cast cannot overflow: 9 becomes 4 and 0
  // becomes 1. The limits repeat the count field's minimum and maximum and have to change with
  // them.
  const auto count = static_cast<std::int32_t>(std::clamp<std::int64_t>(fields.count.read(context.args), 1, 4));
  const double diameter = fields.diameter.read(context.args);
  const feature::DrainSearchFrame frame = feature::drain_search_frame(body_bounds(*body), down, diameter, count);

  kernel::KernelError error;
  // An empty list can mean a kernel failure or simply no room for a hole. The error therefore has
  // to be looked at before the list is, or a failure would be reported as a diameter that does not
  // fit.
  const std::vector<feature::DrainSiteProbe> sites =
      feature::search_drain_sites(*drain_geometry(*body, shelled), frame, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // The search itself worked here, so the refusal names the diameter and the body, the things a
  // caller can change. From this point on there is at least one site.
  if (sites.empty()) {
    return invalid_argument_with_details(no_low_site,
                                         {{"diameter", format_number(diameter)}, {"name", body->name}, {"id", id}},
                                         {id}, {{"reason", "noSite"}});
  }
  // Both arrays are filled in one pass over the sites, so points[i] and holes[i] describe the same
  // hole, in the order the search returned them.
  json points = json::array();
  json holes = json::array();
  for (const feature::DrainSiteProbe& site : sites) {
    points.push_back(point3_to_json_unsigned_zero(site.hole.at));
    holes.push_back(drain_hole_json(site.hole));
  }
  return Outcome::success({{"bodyId", id},
                           {"diameter", diameter},
                           {"down", point3_to_json_unsigned_zero(down)},
                           {"points", std::move(points)},
                           {"holes", std::move(holes)},
                           {"fit", sites.size()}});
}

}  // namespace query_drain_sites_detail

// The schema is built from the same field objects the handler reads, so a changed bound or default
// reaches both the advertised arguments and the values used.
CommandDef query_drain_sites() {
  using namespace query_drain_sites_detail;
  const DrainSitesArguments& fields = argument_fields<DrainSitesArguments>();
  return {
      .name = "query.drain_sites",
      .summary =
          "Suggest where a hollowed body's drain holes should go - the points to hand straight to feature.drain_hole. "
          "Give the body and the build direction (the way its layers stack, away from the plate); the holes go where "
          "the body's sealed void is lowest along it, nearest the build plate, which is where resin pools and where it "
          "drains from. The first is at the void's lowest point; each next is as far from the others as the low part "
          "of the void allows, so one drains while another lets air in. Every point suggested is one "
          "feature.drain_hole would drill with the same diameter - through the wall, opening into the void whole. "
          "Nothing is changed. The reply's points are on the outside of the part; fit says how many were found, which "
          "can be fewer than count when the bottom of the void is small. Refused when the body has no sealed void - "
          "including one an earlier drain hole already opened, which is named - or when no hole of that diameter fits "
          "anywhere low on it. A hollowed mesh body (a scan) is read the same way.",
      .schema = object_schema({fields.body, fields.build_direction, fields.count, fields.diameter}),
      .readOnly = true,
      .handler = suggest_drain_sites,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
