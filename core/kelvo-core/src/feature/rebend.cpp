#include "feature/unbend.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "document/body.hpp"
#include "document/document.hpp"
#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/motion.hpp"
#include "kernel/separation.hpp"

namespace kelvo::feature {
namespace rebend_detail {

// Missing pieces this small are slivers of the booleans, not cuts.
constexpr double kSliver = 1e-6;
// Pieces whose runs meet within this are one cut.
constexpr double kTouching = 1e-7;
// How closely a cut across the flat must take the whole of the flat over its span.
constexpr double kAcrossShare = 1e-6;
constexpr double kAcrossSlack = 1e-6;

const std::vector<std::string>& flat_names() {
  static const std::vector<std::string> names{"unbend:outside", "unbend:end", "unbend:inside", "unbend:start"};
  return names;
}

// One stretch of the run from which the flat's metal is missing, and how much is missing there.
struct MissingSpan {
  double from = 0.0;
  double to = 0.0;
  double volume = 0.0;
};

// What of the flat holds no metal now, as stretches along the run in the fold frame, pieces that
// touch or overlap along the run merged into one; false, with `error` set, when the kernel fails.
bool missing_spans(const kernel::Solid& flat, const kernel::Solid& solid, const PlaneFrame& frame,
                   std::vector<MissingSpan>& spans, kernel::KernelError& error) {
  const kernel::Solid missing = kernel::combine_without_history(flat, solid, kernel::combine_cut, error);
  if (error.reports_failure()) return false;
  if (missing.empty()) return true;
  const std::vector<kernel::Solid> pieces = kernel::separate_solids_without_origins(missing.shape, error);
  if (error.reports_failure()) return false;
  const PlaneFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  std::vector<MissingSpan> kept;
  for (const kernel::Solid& piece : pieces) {
    const double volume = kernel::volume_and_centre(piece.shape, error).volume;
    if (error.reports_failure()) return false;
    if (volume <= kSliver) continue;
    // Laid in the world's axes, the piece's coordinates are the fold frame's.
    const kernel::Solid laid = kernel::place(piece, frame, world, error);
    if (laid.empty()) return false;
    const Box box = kernel::bounding_box_or_zero(laid.shape);
    kept.push_back({box.min.z, box.max.z, volume});
  }
  std::sort(kept.begin(), kept.end(), [](const MissingSpan& a, const MissingSpan& b) { return a.from < b.from; });
  for (const MissingSpan& piece : kept) {
    if (!spans.empty() && piece.from <= spans.back().to + kTouching) {
      spans.back().to = std::max(spans.back().to, piece.to);
      spans.back().volume += piece.volume;
    } else {
      spans.push_back(piece);
    }
  }
  return true;
}

}  // namespace rebend_detail

Rebend rebend_body(const doc::Document& document, const doc::StepTransform& kept) {
  using namespace rebend_detail;
  const UnbendRecord record = read_unbend_record(kept);
  Rebend rebend;
  rebend.body_id = record.body_id;
  rebend.body = document.find(doc::parse_number<doc::BodyNumber>(record.body_id));
  if (!rebend.body) {
    rebend.status = RebendStatus::body_gone;
    return rebend;
  }
  const doc::Body& body = *rebend.body;
  rebend.body_id = body.id;
  const PlaneFrame& frame = record.frame;
  const double r = record.radius, t = record.thickness, theta = record.angle, length = record.developed;
  const double h = record.run / 2;
  const auto refused = [&rebend](RebendStatus status) {
    rebend.status = status;
    return std::move(rebend);
  };
  const auto kernel_refused = [&rebend](kernel::KernelError& error) {
    rebend.status = RebendStatus::kernel_failed;
    rebend.error = std::move(error);
    return std::move(rebend);
  };

  kernel::KernelError error;
  std::optional<NamedSolid> flat =
      named_extrusion(frame, rectangle_section(0, length, -t, 0), flat_names(), -h, h, {}, error);
  if (!flat) return kernel_refused(error);
  const kernel::Solid& solid = body.brep_solid();
  kernel::CombineHistory taken;
  const kernel::Solid rest = kernel::combine(solid, flat->solid, kernel::combine_cut, error, &taken);
  if (error.reports_failure()) return kernel_refused(error);
  std::vector<kernel::LumpOrigins> origins;
  std::vector<kernel::Solid> lumps;
  if (!rest.empty()) {
    lumps = kernel::separate_solids(rest.shape, error, origins);
    if (error.reports_failure()) return kernel_refused(error);
  }
  if (lumps.size() != 2 || origins.size() != 2) {
    rebend.pieces = lumps.size();
    return refused(RebendStatus::not_two_pieces);
  }

  // The far side is the piece whose centre lies past the middle of the flat.
  const kernel::MassProperties first = kernel::volume_and_centre(lumps[0].shape, error);
  if (error.reports_failure()) return kernel_refused(error);
  const Vec3 off{first.centre.x - frame.origin.x, first.centre.y - frame.origin.y, first.centre.z - frame.origin.z};
  const std::size_t moving_at = dot3(off, frame.x_axis) < length / 2 ? 1 : 0;
  const ElementNameLists rest_names = map_history_names(body_element_names(body), flat->names, taken);
  const NamedSolid moving = named_lump(std::move(lumps[moving_at]), origins[moving_at], rest_names);
  std::optional<NamedSolid> moved = carry_named(moving, flat_end_frame(record), arc_end_frame(record), error);
  if (!moved) return kernel_refused(error);

  std::optional<NamedSolid> bend = named_extrusion(frame, bend_zone_section(t, r, theta),
                                                   {"bend:start", "bend:outer", "bend:end", "bend:inner"}, -h, h, {},
                                                   error);
  if (!bend) return kernel_refused(error);
  std::vector<MissingSpan> spans;
  if (!missing_spans(flat->solid, solid, frame, spans, error)) return kernel_refused(error);
  const double reach = farthest_corner(kernel::bounding_box_or_zero(solid.shape), frame.origin) + length + t + 2 * r + 1;
  for (const MissingSpan& span : spans) {
    const double whole = length * t * (span.to - span.from);
    if (std::fabs(span.volume - whole) > whole * kAcrossShare + kAcrossSlack) {
      rebend.volume = span.volume;
      rebend.span = span.to - span.from;
      rebend.whole = whole;
      return refused(RebendStatus::missing_not_across);
    }
    // A cut right across the flat runs right through the arc over the same stretch of the run.
    std::optional<NamedSolid> slot =
        named_extrusion(frame, sector_section(r, theta, reach),
                        {"rebend:slot-opening", "rebend:slot-reach", "rebend:slot-closing"}, span.from, span.to, {},
                        error);
    if (!slot) return kernel_refused(error);
    NamedSolid slotted = combine_named(*bend, *slot, kernel::combine_cut, error);
    if (error.reports_failure()) return kernel_refused(error);
    if (slotted.solid.empty()) return refused(RebendStatus::cut_takes_bend);
    *bend = std::move(slotted);
  }

  rebend.added = combine_named(*bend, *moved, kernel::combine_fuse, error);
  if (error.reports_failure()) return kernel_refused(error);
  if (rebend.added.solid.empty()) return refused(RebendStatus::bend_not_joined);
  rebend.tool = combine_named(*flat, moving, kernel::combine_fuse, error);
  if (error.reports_failure()) return kernel_refused(error);
  if (rebend.tool.solid.empty()) return refused(RebendStatus::flat_not_parted);
  return rebend;
}

}  // namespace kelvo::feature
