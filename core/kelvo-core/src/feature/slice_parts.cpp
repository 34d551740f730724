/*
 * Plans how a solid is sliced into flat parts and lays them out on one sheet. One of three
 * planners fills the list of parts: a stack of layers, two crossing families of slotted sheets, or
 * the solid's flat faces as finger-jointed plates. cut_parts then draws each outline and measures
 * it, and place_parts moves the outlines into a grid. The stages share one Slicing and must run in
 * this order, since each reads what the one before left in the parts; a refusal stops the rest.
 */
#include "feature/slice_parts.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kernel/cross_section.hpp"
#include "kernel/plates.hpp"
#include "kernel/probe.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/geometry_adders.hpp"
#include "sketch/placement.hpp"

namespace kelvo::feature {
namespace {

// One part on its way: where it is cut, and the outline it became.
struct PartCut {
  SlicedPart part;
  // Filled by plan_hash alone; a stacked layer is cut with this list empty.
  std::vector<kernel::SlotBox> slots;
  // Set by plan_plates alone, as are the origin and the volume below.
  kernel::Shape plate;
  Vec3 plate_origin{};
  double plate_volume = 0.0;
  // Where the outline lies before it is moved; place_parts works out its shift from this.
  sketch::Bounds2 bounds;
};

// The working state of one plan_slices call. It refers to the request and the plan without owning
// them, so it must not outlive that call.
struct Slicing {
  const SliceRequest& request;
  Box box;
  SlicePlan& plan;
  std::vector<PartCut> parts;
};

SliceRefusal refusal_of(SliceFault fault) {
  SliceRefusal refusal;
  refusal.fault = fault;
  return refusal;
}

// Cuts the solid's box into layers along the frame's axis. The parts share the request's frame and
// differ only in name and position.
std::optional<SliceRefusal> plan_stack(Slicing& s) {
  const SliceRequest& r = s.request;
  const int axis = r.frame.axis;
  const LayerPlan layers = plan_stack_layers(coordinate(s.box.min, axis), coordinate(s.box.max, axis), r.thickness,
                                             r.frame);
  if (layers.count > kMostParts) {
    SliceRefusal refusal = refusal_of(SliceFault::too_many_layers);
    refusal.extent = layers.extent;
    refusal.count = layers.count;
    return refusal;
  }
  for (std::size_t i = 0; i < layers.layers.size(); ++i) {
    PartCut& cut = s.parts.emplace_back();
    cut.part.layer = slice_layer_name(i);
    cut.part.at = layers.layers[i].at;
    cut.part.frame = r.frame;
  }
  s.plan.extent = layers.extent;
  s.plan.overhang = layers.overhang;
  return std::nullopt;
}

// Sets two families of sheets at the pitch and finds their slots by probing the solid at the
// crossings. The plan's own fields are filled last, so a refusal here leaves them at their
// defaults.
std::optional<SliceRefusal> plan_hash(Slicing& s) {
  const SliceRequest& r = s.request;
  const double w = r.thickness + r.clearance;
  // A sheet of 3 with clearance 0.2 needs a slot of 3.2, and a pitch of exactly 3.2 is refused
  // too, as nothing would be left between slots. The negated test also catches a NaN.
  if (!(r.pitch > w)) {
    SliceRefusal refusal = refusal_of(SliceFault::pitch_not_above_slot);
    refusal.width = w;
    return refusal;
  }
  const HashFrame hash = *hash_frame_for(r.direction);
  const SheetPositions a =
      sheet_positions(coordinate(s.box.min, hash.a_axis), coordinate(s.box.max, hash.a_axis), r.pitch);
  const SheetPositions b =
      sheet_positions(coordinate(s.box.min, hash.b_axis), coordinate(s.box.max, hash.b_axis), r.pitch);
  if (a.count + b.count > kMostParts) {
    SliceRefusal refusal = refusal_of(SliceFault::too_many_sheets);
    refusal.count = a.count + b.count;
    return refusal;
  }

  const CrossingProbes probes = crossing_probes(hash, s.box, a, b, w);
  std::vector<std::vector<kernel::ProbeSpan>> probed;
  if (!probes.rays.empty()) {
    kernel::KernelError error;
    probed = kernel::probe(*r.shape, probes.rays, error);
    if (error.reports_failure()) {
      SliceRefusal refusal = refusal_of(SliceFault::crossings_unfound);
      refusal.error = std::move(error);
      return refusal;
    }
  }
  // The slot lists run parallel to the positions of their family, and each is moved out once.
  HashSlots slots = hash_slots(hash, a, b, probes, probed, r.pitch, r.thickness, w);
  for (std::size_t i = 0; i < a.positions.size(); ++i) {
    PartCut& cut = s.parts.emplace_back();
    cut.slots = std::move(slots.a[i]);
    cut.part.layer = hash_layer_name('A', i);
    cut.part.at = a.positions[i];
    cut.part.frame = hash.a_sheet;
    cut.part.family = 'a';
  }
  for (std::size_t j = 0; j < b.positions.size(); ++j) {
    PartCut& cut = s.parts.emplace_back();
    cut.slots = std::move(slots.b[j]);
    cut.part.layer = hash_layer_name('B', j);
    cut.part.at = b.positions[j];
    cut.part.frame = hash.b_sheet;
    cut.part.family = 'b';
  }
  s.plan.slot_width = w;
  s.plan.a_axis = hash.a_axis;
  s.plan.b_axis = hash.b_axis;
  s.plan.a_count = a.count;
  s.plan.b_count = b.count;
  return std::nullopt;
}

SliceJoint joint_of(const kernel::PlateJoint& joint) {
  SliceJoint out;
  out.first = joint.first;
  out.second = joint.second;
  out.edges = joint.edges;
  out.concave = joint.concave;
  return out;
}

// Makes a part of each plate the kernel finds, with fingers along the square joints. The layout
// and the fingers are checked before cut_plates, so a request that fails there costs no cutting.
std::optional<SliceRefusal> plan_plates(Slicing& s) {
  const SliceRequest& r = s.request;
  kernel::KernelError error;
  const kernel::PlateLayout layout = kernel::plate_layout(*r.shape, error);
  if (error.reports_failure()) {
    SliceRefusal refusal = refusal_of(SliceFault::plates_unread);
    refusal.error = std::move(error);
    return refusal;
  }
  if (layout.plates.empty()) return refusal_of(SliceFault::no_flat_face);
  if (layout.plates.size() > kMostParts) {
    SliceRefusal refusal = refusal_of(SliceFault::too_many_plates);
    refusal.count = static_cast<double>(layout.plates.size());
    return refusal;
  }
  // Listed before the corner check, so a plan refused for a corner still tells which faces its
  // plates came from.
  for (const kernel::Plate& plate : layout.plates) s.plan.plates.push_back({plate.faces, plate.normal, 0});

  if (!layout.other_joints.empty()) {
    const kernel::PlateJoint& joint = layout.other_joints.front();
    SliceRefusal refusal = refusal_of(SliceFault::corner_not_square);
    refusal.joint = joint_of(joint);
    refusal.angle = joint.angle;
    // Only the first such joint is described; with three of them, more is 2.
    refusal.more = layout.other_joints.size() - 1;
    return refusal;
  }
  std::vector<FingerPlan> fingers;
  double total = 0.0;
  for (const kernel::PlateJoint& joint : layout.square_joints) {
    FingerPlan plan = plan_fingers(joint.length, r.finger, r.clearance);
    // A joint with a single finger is exempt. With a clearance of 0.4, a step of 0.2 is refused
    // and 0.25 passes.
    if (plan.count > 1 && !(plan.step > r.clearance / 2.0)) {
      SliceRefusal refusal = refusal_of(SliceFault::clearance_eats_finger);
      refusal.joint = joint_of(joint);
      refusal.step = plan.step;
      return refusal;
    }
    total += static_cast<double>(plan.count);
    // Entry i stays with square joint i; the finger counts and widths written to the plan below
    // rely on that order.
    fingers.push_back(std::move(plan));
  }
  if (total > kMostFingers) {
    SliceRefusal refusal = refusal_of(SliceFault::too_many_fingers);
    refusal.count = total;
    return refusal;
  }
  std::vector<kernel::JointFingers> shares;
  const auto spans = [](const std::vector<Interval>& intervals) {
    std::vector<kernel::FingerSpan> out;
    for (const Interval& i : intervals) out.push_back({i.lo, i.hi});
    return out;
  };
  for (const FingerPlan& plan : fingers) shares.push_back({spans(plan.first), spans(plan.second), spans(plan.gaps)});
  const kernel::PlateSet cut = kernel::cut_plates(*r.shape, r.thickness, shares, error);
  if (error.reports_failure()) {
    SliceRefusal refusal = refusal_of(SliceFault::plates_uncut);
    refusal.error = std::move(error);
    return refusal;
  }
  if (cut.overlap.found) {
    SliceRefusal refusal = refusal_of(SliceFault::plates_overlap);
    refusal.joint.first = cut.overlap.first;
    refusal.joint.second = cut.overlap.second;
    refusal.gap = cut.overlap.gap;
    return refusal;
  }

  for (std::size_t i = 0; i < layout.square_joints.size(); ++i) {
    const kernel::PlateJoint& joint = layout.square_joints[i];
    // A joint counts once for each of its two plates, which first and second give by index.
    ++s.plan.plates[joint.first].joints;
    ++s.plan.plates[joint.second].joints;
    SliceJoint& out = s.plan.joints.emplace_back(joint_of(joint));
    out.fingers = fingers[i].count;
    out.finger_width = fingers[i].step;
  }
  s.plan.open_faces = layout.curved_faces;

  for (std::size_t i = 0; i < layout.plates.size(); ++i) {
    const kernel::Plate& plate = layout.plates[i];
    const std::optional<SliceFrame> frame = set_out_plate(plate.normal, r.direction);
    if (!frame) {
      SliceRefusal refusal = refusal_of(SliceFault::plate_not_set_out);
      refusal.part = i;
      return refusal;
    }
    PartCut& part = s.parts.emplace_back();
    part.part.layer = plate_layer_name(i);
    part.part.frame = *frame;
    part.part.plate = i;
    // A plate for which the cut holds no entry gets an empty shape and volume 0.
    part.plate = i < cut.plates.size() ? cut.plates[i] : kernel::Shape();
    // The cutting plane goes half a thickness back along the normal: a centroid at z = 10 facing
    // +z with thickness 3 gives z = 8.5.
    const double half = r.thickness / 2.0;
    part.plate_origin = {plate.centroid.x - plate.normal.x * half, plate.centroid.y - plate.normal.y * half,
                         plate.centroid.z - plate.normal.z * half};
    part.plate_volume = i < cut.volumes.size() ? cut.volumes[i] : 0.0;
  }
  return std::nullopt;
}

std::optional<SliceRefusal> cut_parts(Slicing& s) {
  const SliceRequest& r = s.request;
  const bool plate = r.mode == SliceMode::plates;
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    PartCut& cut = s.parts[i];
    SlicedPart& part = cut.part;
    PlaneFrame plane{plate ? cut.plate_origin : Vec3{}, part.frame.page_x, part.frame.page_y, part.frame.normal};
    if (!plate) set_coordinate(plane.origin, part.frame.axis, part.at);
    kernel::KernelError error;
    const kernel::CrossSection drawn = plate ? kernel::cross_section(cut.plate, plane, error)
                                             : kernel::cross_section(*r.shape, plane, cut.slots, error);
    if (error.reports_failure()) {
      SliceRefusal refusal = refusal_of(SliceFault::cut_failed);
      refusal.part = i;
      refusal.at = part.at;
      refusal.error = std::move(error);
      return refusal;
    }
    // The section of a plate cut straight through holds exactly the plate's volume over its thickness.
    if (plate && std::fabs(cut.plate_volume - drawn.area * r.thickness) > std::max(cut.plate_volume, 1.0) * 1e-6) {
      // The slack is a millionth of the volume but at least 1e-6: a plate of volume 6000 and
      // thickness 3 must draw an area within 0.002 of 2000.
      SliceRefusal refusal = refusal_of(SliceFault::plate_not_through);
      refusal.part = i;
      return refusal;
    }
    for (const kernel::Curve2d& curve : drawn.curves) part.curves.push_back(sketch::sketch_curve_from_edge(curve));
    part.pieces = drawn.face_count;
    part.area = drawn.area;
    part.slots = cut.slots.size();
    cut.bounds = sketch::curves_bounds(part.curves);
    // A part whose section has no curves keeps its default size.
    if (!part.curves.empty() && cut.bounds.valid) {
      part.size = {cut.bounds.max_x - cut.bounds.min_x, cut.bounds.max_y - cut.bounds.min_y};
    }
  }
  return std::nullopt;
}

// Every part moved into its cell, and the sheet's size.
std::optional<SliceRefusal> place_parts(Slicing& s) {
  std::vector<Vec2> sizes;
  for (const PartCut& cut : s.parts) sizes.push_back(cut.part.size);
  const std::vector<Vec2> corners = lay_out_grid(sizes, s.request.spacing);
  for (std::size_t i = 0; i < s.parts.size(); ++i) {
    SlicedPart& part = s.parts[i].part;
    part.corner = corners[i];
    // An empty part keeps its cell but neither moves nor widens the sheet.
    if (part.curves.empty()) continue;
    const sketch::Bounds2& bounds = s.parts[i].bounds;
    // The outline's lower corner goes to the cell's corner: from (-5, 2) to (10, 0) is a shift of
    // (15, -2).
    const sketch::Placement2d move = sketch::translation2d(corners[i].x - bounds.min_x, corners[i].y - bounds.min_y);
    for (sketch::SketchCurve& curve : part.curves) {
      if (!sketch::curve_transform(curve, move)) {
        SliceRefusal refusal = refusal_of(SliceFault::part_unplaced);
        refusal.part = i;
        return refusal;
      }
    }
    s.plan.sheet.x = std::max(s.plan.sheet.x, corners[i].x + sizes[i].x);
    s.plan.sheet.y = std::max(s.plan.sheet.y, corners[i].y + sizes[i].y);
  }
  return std::nullopt;
}

}  // namespace

// request.shape must point to a shape, and a mode that is neither hash nor plates is planned as a
// stack. The parts are handed over even after a refusal, so a refused plan holds whatever had been
// worked out by then.
SlicePlan plan_slices(const SliceRequest& request) {
  SlicePlan plan;
  Slicing s{request, kernel::bounding_box_or_zero(*request.shape), plan, {}};
  plan.refusal = request.mode == SliceMode::hash     ? plan_hash(s)
                 : request.mode == SliceMode::plates ? plan_plates(s)
                                                     : plan_stack(s);
  if (!plan.refusal) plan.refusal = cut_parts(s);
  if (!plan.refusal) plan.refusal = place_parts(s);
  for (PartCut& cut : s.parts) plan.parts.push_back(std::move(cut.part));
  return plan;
}

}  // namespace kelvo::feature
