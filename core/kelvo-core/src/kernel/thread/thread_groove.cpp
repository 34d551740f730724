#include "thread/thread_groove.hpp"

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepOffsetAPI_MakePipeShell.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepTools.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "curves/surface_lines.hpp"
#include "kernel/helix.hpp"
#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNotCylindrical{
    "kernel.face_not_cylindrical_thread_crest_face",
    "Face {face} is not cylindrical, and a thread's crest is the face itself \u2014 name a "
    "cylindrical boss or hole wall (a cone is a tapered pipe thread, which this build does not "
    "cut)."};
constexpr MessageTemplate kNoAxialLength{"kernel.face_no_axial_length_thread",
                                         "Face {face} has no axial length to thread"};
constexpr MessageTemplate kFaceNotMeasured{"kernel.not_measure_face",
                                       "The geometry kernel could not measure face {face}"};
constexpr MessageTemplate kRootPastAxis{
    "kernel.pitch_mm_cuts_mm_deep_face",
    "A pitch of {pitch} mm cuts {depth} mm deep and face {face}'s radius is only {radius} mm "
    "\u2014 the groove's root collapses past the cylinder's own axis. Use a finer pitch, or a "
    "thicker boss."};
constexpr MessageTemplate kMouthPastAxis{
    "kernel.face_bore_radius_mm_too_small",
    "Face {face}'s bore radius of {radius} mm is too small to thread at a pitch of {pitch} mm "
    "\u2014 the groove's mouth collapses past the cylinder's own axis. Use a finer pitch, or a "
    "wider hole."};
constexpr MessageTemplate kNotSwept{
    "kernel.not_sweep_thread_groove_along_face",
    "The geometry kernel could not sweep the thread groove along face {face}'s own helix"};
constexpr MessageTemplate kNotClosed{
    "kernel.not_close_thread_groove_swept_along",
    "The geometry kernel could not close the thread groove swept along face {face}'s own helix"};
constexpr MessageTemplate kNotTrimmed{
    "kernel.not_trim_thread_groove_face_span",
    "The geometry kernel could not trim the thread groove to face {face}'s own span"};
constexpr MessageTemplate kNoRoles{
    "kernel.not_read_thread_groove_swept_face",
    "The geometry kernel could not read the thread groove it swept for face {face}"};
constexpr MessageTemplate kBoreTooSmallForClearance{
    "kernel.face_bore_too_small_carry_clearance",
    "Face {face}'s bore is too small to carry that clearance"};
constexpr MessageTemplate kNoClearanceRing{
    "kernel.not_build_clearance_ring_face",
    "The geometry kernel could not build the clearance ring for face {face}"};

constexpr double kThreadFullTurn = 2.0 * std::numbers::pi;
// Below this a radius has collapsed onto the axis.
constexpr double kSmallestThreadRadius = 1e-6;
// Whole turns are counted with this much slack, so that a length of exactly whole turns stays.
constexpr double kWholeTurnSlack = 1e-9;
// A ring face this close to the crest radius is the thread's new crest.
constexpr double kCrestRadiusTolerance = 1e-7;
// A groove face whose normal leans at least this far toward the axis is a flank.
constexpr double kFlankAxialShare = 0.5;

bool refuse_face(KernelError& error, const MessageTemplate& refusal, std::uint64_t face,
                 MessageArguments more = {}) {
  MessageArguments arguments{{"face", face}};
  arguments.set_all(more);
  error.set(refusal, std::move(arguments));
  return false;
}

// The point's offset from the axis, its axial part removed.
gp_Vec radial_offset(const gp_Ax3& frame, const gp_Pnt& point) {
  const gp_Vec offset(frame.Location(), point);
  const gp_Vec axis(frame.Direction());
  return offset - axis * offset.Dot(axis);
}

// The surface point and its normal (du x dv) at the middle of the face's parameter box.
bool groove_normal_at_middle(const BRepAdaptor_Surface& surface, double u0, double u1, double v0,
                      double v1, gp_Pnt& point, gp_Vec& normal) {
  gp_Vec du, dv;
  surface.D1(0.5 * (u0 + u1), 0.5 * (v0 + v1), point, du, dv);
  normal = du.Crossed(dv);
  return normal.Magnitude() > DBL_MIN;
}

void append_with_edges(const TopoDS_Shape& face, std::uint8_t role,
                       std::vector<ThreadElement>& faces, std::vector<ThreadElement>& edges) {
  faces.push_back({face, role});
  for (TopExp_Explorer it(face, TopAbs_EDGE); it.More(); it.Next()) {
    edges.push_back({it.Current(), role});
  }
}

// Flanks lean toward the axis; of the rest, faces lying at the root radius are the root.
bool tag_groove_faces(const TopoDS_Shape& groove, const gp_Ax3& frame, const ThreadForm& form,
                      std::vector<ThreadElement>& faces, std::vector<ThreadElement>& edges) {
  bool tagged = false;
  const gp_Vec axis(frame.Direction());
  for (TopExp_Explorer it(groove, TopAbs_FACE); it.More(); it.Next()) {
    const TopoDS_Face& face = TopoDS::Face(it.Current());
    const BRepAdaptor_Surface surface(face);
    if (surface.GetType() == GeomAbs_Plane) continue;
    double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
    BRepTools::UVBounds(face, u0, u1, v0, v1);
    gp_Pnt point;
    gp_Vec normal;
    if (!groove_normal_at_middle(surface, u0, u1, v0, v1, point, normal)) continue;
    std::uint8_t role = 0;
    if (std::abs(normal.Dot(axis)) / normal.Magnitude() >= kFlankAxialShare) {
      role = thread_flank;
    } else if (std::abs(radial_offset(frame, point).Magnitude() - form.root) < form.depth / 2.0) {
      role = thread_root;
    } else {
      continue;
    }
    append_with_edges(face, role, faces, edges);
    tagged = true;
  }
  return tagged;
}

// The solid of the face's span about its axis out to `radius`.
TopoDS_Shape span_cylinder(const gp_Ax2& base, double radius, double length) {
  return BRepPrimAPI_MakeCylinder(base, radius, length).Shape();
}

// How far past an end the body is looked at for material, in pitches, and at how many places
// round the axis and across the groove's section.
constexpr double kLookPast = 1.0 / 8.0;
constexpr int kLookAround = 12;
constexpr int kLookAcross = 4;
// A ray crossing a face within this cosine of its plane tells nothing sure of which side it came from.
constexpr double kGrazing = 1e-3;

// Whether the body leaves the ring the groove's section sweeps open just past the face's end at
// `end` along the frame's axis (`outward` +1 past its top, -1 past its bottom): no material at any
// place looked at, from just inside the crest to the root.
bool open_past(MaterialProbe& body, const gp_Ax3& frame, const ThreadForm& form, double pitch, double end,
               double outward) {
  const gp_Vec axis(frame.Direction());
  const gp_Vec x(frame.XDirection()), y(frame.YDirection());
  const gp_Pnt centre = frame.Location().Translated(axis * (end + outward * kLookPast * pitch));
  for (int across = 0; across < kLookAcross; ++across) {
    // From halfway to the mouth, past the crest, to the root.
    const double share = static_cast<double>(across) / (kLookAcross - 1);
    const double from = (form.crest + form.mouth) / 2.0;
    const double radius = from + (form.root - from) * share;
    for (int around = 0; around < kLookAround; ++around) {
      const double angle = kThreadFullTurn * around / kLookAround;
      const gp_Pnt point = centre.Translated(x * (radius * std::cos(angle)) + y * (radius * std::sin(angle)));
      if (!body.outside(point, gp_Dir(axis * outward))) return false;
    }
  }
  return true;
}

}  // namespace

double thread_form_depth(double pitch) { return 5.0 / 8.0 * (std::sqrt(3.0) / 2.0) * pitch; }

GrooveSection groove_section(const ThreadForm& form, double radius, double pitch) {
  // At radius r the groove takes the share w(r) / pitch of the ring 2 pi r dr, its width running
  // straight from the crest's to the root's: r = crest + t rise and w = crest width + t narrowing
  // over t from 0 to 1.
  const double rise = form.root - form.crest;
  const double width = 2.0 * form.crest_half_width, narrowing = 2.0 * (form.root_half_width - form.crest_half_width);
  const double along_t = form.crest * width + (form.crest * narrowing + rise * width) / 2.0 + rise * narrowing / 3.0;
  return {kThreadFullTurn / pitch * std::abs(rise) * along_t,
          kThreadFullTurn / 2.0 * std::abs(form.crest * form.crest - radius * radius)};
}

GrooveSpan groove_span(double low, double high, double pitch, bool open_below, bool open_above) {
  constexpr double kPastOpen = 1.0 / 4.0, kShortOfMaterial = 1.0 / 8.0;
  return {open_below ? low - kPastOpen * pitch : low + kShortOfMaterial * pitch,
          open_above ? high + kPastOpen * pitch : high - kShortOfMaterial * pitch};
}

ThreadForm thread_form(double radius, double pitch, double clearance, bool external) {
  ThreadForm form;
  form.depth = thread_form_depth(pitch);
  // The clearance loosens: an outside thread's form moves in, an inside thread's out.
  form.crest = external ? radius - clearance : radius + clearance;
  form.root = external ? form.crest - form.depth : form.crest + form.depth;
  form.mouth = external ? form.crest + pitch / 16.0 : form.crest - pitch / 16.0;
  form.root_half_width = external ? pitch / 8.0 : pitch / 16.0;
  form.crest_half_width = external ? 7.0 * pitch / 16.0 : 3.0 * pitch / 8.0;
  form.mouth_half_width = std::abs(form.mouth - form.root) * std::tan(std::numbers::pi / 6.0) +
                          form.root_half_width;
  const double centroid = form.depth * (form.root_half_width + 2.0 * form.crest_half_width) /
                          (3.0 * (form.root_half_width + form.crest_half_width));
  form.helix_radius = external ? form.root + centroid : form.root - centroid;
  return form;
}

ThreadHelix thread_helix(double low, double high, double pitch, double lead, int construction) {
  ThreadHelix helix;
  helix.turns = (2.0 * pitch + (high - low)) / pitch;
  if (construction == 0) {
    helix.start = lead > 0.0 ? low - pitch : high + pitch;
    return helix;
  }
  helix.turns = std::ceil(helix.turns - kWholeTurnSlack) + (construction == 2 ? 1.0 / 3.0 : 0.0);
  helix.start = lead > 0.0 ? high + pitch - pitch * helix.turns : low - pitch + pitch * helix.turns;
  return helix;
}

double helix_lead_per_radian(const gp_Ax3& frame, double pitch, bool right_handed) {
  const double lead = pitch / kThreadFullTurn;
  return frame.Direct() == right_handed ? lead : -lead;
}

// Two helices whose starts and lengths along the axis lie within this (mm) sweep one groove.
constexpr double kAlikeGroove = 1e-7;

int first_alike_construction(const TopoDS_Face& face, const ThreadNumbers& numbers, int construction) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return construction;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (v0 > v1) std::swap(v0, v1);
  const double lead = helix_lead_per_radian(surface.Cylinder().Position(), numbers.pitch, numbers.right_handed);
  const ThreadHelix helix = thread_helix(v0, v1, numbers.pitch, lead, construction);
  for (int earlier = 0; earlier < construction; ++earlier) {
    const ThreadHelix other = thread_helix(v0, v1, numbers.pitch, lead, earlier);
    if (std::abs(other.start - helix.start) <= kAlikeGroove &&
        std::abs(other.turns - helix.turns) * numbers.pitch <= kAlikeGroove) {
      return earlier;
    }
  }
  return construction;
}

namespace {

// What a wall must lose to its groove: its mean length round the axis is its area over its round's;
// where the groove stops short of an end it leaves an eighth of a pitch of the wall uncut. The ring
// runs the whole wall.
struct WallTaking {
  double material = 0.0;
  double mean_length = 0.0;
};
WallTaking wall_taking(const TopoDS_Face& face, const GrooveSection& section, double radius, double pitch, double u0,
                       double u1, bool open_below, bool open_above) {
  const double turn_share = (u1 - u0) / kThreadFullTurn;
  const double mean_length = area_of(face) / (radius * (u1 - u0));
  const double short_ends = (open_below ? 0.0 : 1.0) + (open_above ? 0.0 : 1.0);
  return {(section.groove * std::max(0.0, mean_length - short_ends * pitch / 8.0) + section.ring * mean_length) *
              turn_share,
          mean_length};
}

// A face's lie about the axis: flat across it, where a groove opening out of it takes nothing from
// the check's measure, or running along it, which the groove meets alike at every phase but at the
// wall's ends.
enum class Lie : std::uint8_t { across, along, other };
// Within this (a sine or a cosine) of the axis's direction.
constexpr double kLieTolerance = 1e-9;
Lie lie_about(const TopoDS_Face& face, const gp_Dir& axis) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  const auto along = [&](const gp_Dir& direction) { return std::abs(direction.Dot(axis)) >= 1.0 - kLieTolerance; };
  switch (surface.GetType()) {
    case GeomAbs_Plane: {
      const gp_Dir normal = surface.Plane().Axis().Direction();
      if (along(normal)) return Lie::across;
      return std::abs(normal.Dot(axis)) <= kLieTolerance ? Lie::along : Lie::other;
    }
    case GeomAbs_Cylinder:
      return along(surface.Cylinder().Axis().Direction()) ? Lie::along : Lie::other;
    case GeomAbs_SurfaceOfExtrusion:
      return along(surface.Direction()) ? Lie::along : Lie::other;
    default:
      return Lie::other;
  }
}

// The groove's section is measured on this many shells from its crest to its root.
constexpr int kHeldShells = 8;
// Faces are looked for this many pitches past the groove's reach.
constexpr double kReachSlack = 2.0;

std::optional<HeldGroove> held_by_body(const TopoDS_Face& face, const ThreadNumbers& numbers, const TopoDS_Shape& body,
                                       MaterialProbe& material, const std::vector<TopoDS_Face>& walls) {
  const BodyFaces& faces = material.faces();
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return std::nullopt;
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Ax3& frame = cylinder.Position();
  const double radius = cylinder.Radius(), pitch = numbers.pitch;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (v0 > v1) std::swap(v0, v1);
  if (v1 - v0 < kMinimumLength || std::abs(u1 - u0 - kThreadFullTurn) > kLieTolerance) return std::nullopt;
  gp_Pnt middle;
  gp_Vec normal;
  if (!groove_normal_at_middle(surface, u0, u1, v0, v1, middle, normal)) return std::nullopt;
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  const bool external = normal.Dot(radial_offset(frame, middle)) > 0.0;
  const ThreadForm form = thread_form(radius, pitch, numbers.clearance, external);
  KernelError unused;
  if (std::min(form.root, form.mouth) < kSmallestThreadRadius ||
      !check_helix_turns(thread_helix(v0, v1, pitch, helix_lead_per_radian(frame, pitch, numbers.right_handed), 2).turns,
                         unused)) {
    return std::nullopt;
  }

  // Every face within reach of the groove but the wall lies across the axis or along it, and some
  // runs along it: else the phase decides the cut, or the body holds the whole groove.
  const double reach = std::max({radius, form.root, form.mouth}) + kReachSlack * pitch;
  Bnd_Box near;
  const gp_Ax2 reach_base(frame.Location().Translated(gp_Vec(frame.Direction()) * (v0 - kReachSlack * pitch)),
                          frame.Direction(), frame.XDirection());
  BRepBndLib::Add(span_cylinder(reach_base, reach, v1 - v0 + 2.0 * kReachSlack * pitch), near, Standard_False);
  bool runs_along = false;
  for (std::size_t f = 0; f < faces.faces.size(); ++f) {
    const TopoDS_Face& other = faces.faces[f];
    if (other.IsSame(face) || faces.boxes[f].IsOut(near)) continue;
    const bool named = std::any_of(walls.begin(), walls.end(), [&](const TopoDS_Face& wall) { return wall.IsSame(other); });
    const Lie lie = named ? Lie::other : lie_about(other, frame.Direction());
    if (lie == Lie::other) return std::nullopt;
    runs_along = runs_along || lie == Lie::along;
  }
  if (!runs_along) return std::nullopt;

  // The flux of the field rho / 2 out of the body's material within a shell about the axis, through
  // the shell's own cylinders, is the shell's material less what the body's faces inside it bound
  // radially: the check's measure of that shell. Through a cylinder of radius r it is r / 2 times
  // the area of it lying in the body; the groove takes the share of each shell its width there is
  // of a pitch, and the clearance's ring all of it.
  const bool open_below = open_past(material, frame, form, pitch, v0, -1.0);
  const bool open_above = open_past(material, frame, form, pitch, v1, 1.0);
  const GrooveSpan span = groove_span(v0, v1, pitch, open_below, open_above);
  if (span.high - span.low < kMinimumLength) return std::nullopt;
  std::vector<double> radii{radius + (form.root - radius) * 1e-3};
  if (numbers.clearance > 0.0) radii.push_back(form.crest);
  for (int k = 1; k <= kHeldShells; ++k) radii.push_back(form.crest + (form.root - form.crest) * k / kHeldShells);
  BRep_Builder builder;
  TopoDS_Compound shells;
  builder.MakeCompound(shells);
  for (const double r : radii) {
    builder.Add(shells, BRepBuilderAPI_MakeFace(gp_Cylinder(frame, r), 0.0, kThreadFullTurn, span.low, span.high).Face());
  }
  BRepAlgoAPI_Common inside;
  TopTools_ListOfShape arguments, tools;
  arguments.Append(body);
  tools.Append(shells);
  inside.SetArguments(arguments);
  inside.SetTools(tools);
  inside.SetNonDestructive(Standard_True);
  run_bounded("the thread's plain cylinders", [&](const Message_ProgressRange& range) { inside.Build(range); });
  if (!inside.IsDone()) return std::nullopt;
  std::vector<double> area(radii.size(), 0.0);
  for (TopExp_Explorer it(inside.Shape(), TopAbs_FACE); it.More(); it.Next()) {
    const BRepAdaptor_Surface piece(TopoDS::Face(it.Current()), Standard_False);
    if (piece.GetType() != GeomAbs_Cylinder) return std::nullopt;
    const auto nearest = std::min_element(radii.begin(), radii.end(), [&](double a, double b) {
      return std::abs(a - piece.Cylinder().Radius()) < std::abs(b - piece.Cylinder().Radius());
    });
    area[static_cast<std::size_t>(nearest - radii.begin())] += area_of(it.Current());
  }
  const double outward = external ? -1.0 : 1.0;
  const double width = 2.0 * form.crest_half_width, narrowing = 2.0 * (form.root_half_width - form.crest_half_width);
  double held = 0.0;
  for (std::size_t k = 0; k + 1 < radii.size(); ++k) {
    const double mid = (radii[k] + radii[k + 1]) / 2.0;
    const double share = (mid - form.crest) * outward < 0.0
                             ? 1.0
                             : (width + narrowing * (mid - form.crest) / (form.root - form.crest)) / pitch;
    held += share * outward * (radii[k + 1] * area[k + 1] - radii[k] * area[k]) / 2.0;
  }
  const WallTaking taking =
      wall_taking(face, groove_section(form, radius, pitch), radius, pitch, u0, u1, open_below, open_above);
  return HeldGroove{held, taking.material, taking.mean_length};
}

}  // namespace

MaterialProbe::MaterialProbe(const TopoDS_Shape& body) : body_(body) {}
MaterialProbe::~MaterialProbe() = default;

const BodyFaces& MaterialProbe::faces() {
  if (!faces_) {
    faces_ = body_faces_of(body_);
    for (const Bnd_Box& box : faces_->boxes) whole_.Add(box);
    crossings_.resize(faces_->faces.size());
  }
  return *faces_;
}

bool MaterialProbe::classified_outside(const gp_Pnt& point) {
  if (!classifier_) classifier_.emplace(body_);
  classifier_->Perform(point, kMinimumLength);
  return classifier_->State() == TopAbs_OUT;
}

bool MaterialProbe::outside(const gp_Pnt& point, const gp_Dir& direction) {
  const BodyFaces& all = faces();
  if (whole_.IsVoid()) return classified_outside(point);
  if (whole_.IsOut(point)) return true;
  // From a point in the body's box, the ray leaves the box within its diagonal.
  const double reach = std::sqrt(whole_.SquareExtent()) + 2.0 * kMinimumLength;
  const gp_Lin ray(point, direction);
  double nearest = reach;
  std::optional<std::size_t> first;
  bool unsure = false;
  double u = 0.0, v = 0.0;
  for (std::size_t f = 0; f < all.faces.size(); ++f) {
    if (all.boxes[f].IsOut(ray)) continue;
    std::unique_ptr<IntCurvesFace_Intersector>& crossing = crossings_[f];
    if (!crossing) crossing = std::make_unique<IntCurvesFace_Intersector>(all.faces[f], kMinimumLength);
    crossing->Perform(ray, -kMinimumLength, reach);
    if (!crossing->IsDone()) return classified_outside(point);
    for (int i = 1; i <= crossing->NbPnt(); ++i) {
      const double w = crossing->WParameter(i);
      if (w <= kMinimumLength) return classified_outside(point);  // on the boundary, or nearly
      if (w > nearest + kMinimumLength) continue;
      unsure = w >= nearest - kMinimumLength || crossing->State(i) != TopAbs_IN;
      if (w < nearest) {
        nearest = w;
        first = f;
        u = crossing->UParameter(i);
        v = crossing->VParameter(i);
      }
    }
  }
  if (!first) return true;
  if (unsure) return classified_outside(point);
  const TopoDS_Face& face = all.faces[*first];
  if (face.Orientation() != TopAbs_FORWARD && face.Orientation() != TopAbs_REVERSED) return classified_outside(point);
  gp_Pnt at;
  gp_Vec du, dv;
  BRepAdaptor_Surface(face).D1(u, v, at, du, dv);
  gp_Vec normal = du.Crossed(dv);
  if (normal.Magnitude() <= gp::Resolution()) return classified_outside(point);
  normal.Normalize();
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  // The faces point out of the material: a ray entering it at its first crossing started outside.
  const double entering = -normal.Dot(gp_Vec(direction));
  if (std::abs(entering) < kGrazing) return classified_outside(point);
  return entering > 0.0;
}

BodyFaces body_faces_of(const TopoDS_Shape& body) {
  BodyFaces faces;
  TopTools_IndexedMapOfShape map;
  TopExp::MapShapes(body, TopAbs_FACE, map);
  for (int f = 1; f <= map.Extent(); ++f) {
    faces.faces.push_back(TopoDS::Face(map(f)));
    BRepBndLib::Add(map(f), faces.boxes.emplace_back(), Standard_False);
  }
  return faces;
}

std::optional<HeldGroove> groove_held_by_body(const TopoDS_Face& face, const ThreadNumbers& numbers,
                                              const TopoDS_Shape& body, MaterialProbe& material,
                                              const std::vector<TopoDS_Face>& walls) {
  // A failure here leaves the verdict to the cuts, as it was before the cylinders were looked at.
  return run_guarded([&] { return held_by_body(face, numbers, body, material, walls); },
                     [](const Standard_Failure&) { return std::optional<HeldGroove>{}; });
}

bool build_thread_groove(const TopoDS_Face& face, std::uint64_t index, const ThreadNumbers& numbers,
                         int construction, MaterialProbe& body,
                         std::vector<TopoDS_Shape>& tools, std::vector<GrooveWall>& walls,
                         std::vector<ThreadElement>& faces, std::vector<ThreadElement>& edges,
                         KernelError& error) {
  const BRepAdaptor_Surface surface(face, Standard_False);
  if (surface.GetType() != GeomAbs_Cylinder) return refuse_face(error, kNotCylindrical, index);
  const gp_Cylinder cylinder = surface.Cylinder();
  const gp_Ax3& frame = cylinder.Position();
  const double radius = cylinder.Radius();
  const double pitch = numbers.pitch;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  BRepTools::UVBounds(face, u0, u1, v0, v1);
  if (v0 > v1) std::swap(v0, v1);
  const double length = v1 - v0;
  if (length < kMinimumLength) return refuse_face(error, kNoAxialLength, index);

  gp_Pnt middle;
  gp_Vec normal;
  if (!groove_normal_at_middle(surface, u0, u1, v0, v1, middle, normal)) {
    return refuse_face(error, kFaceNotMeasured, index);
  }
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  const bool external = normal.Dot(radial_offset(frame, middle)) > 0.0;
  const ThreadForm form = thread_form(radius, pitch, numbers.clearance, external);
  if (external && form.root < kSmallestThreadRadius) {
    error.kind = KernelError::Kind::degenerate;
    return refuse_face(error, kRootPastAxis, index,
                       {{"pitch", stream_number_text(pitch)},
                        {"depth", stream_number_text(radius - form.root)},
                        {"radius", stream_number_text(radius)}});
  }
  if (!external && form.mouth < kSmallestThreadRadius) {
    error.kind = KernelError::Kind::degenerate;
    return refuse_face(error, kMouthPastAxis, index,
                       {{"radius", stream_number_text(radius)},
                        {"pitch", stream_number_text(pitch)}});
  }

  const double lead = helix_lead_per_radian(frame, pitch, numbers.right_handed);
  // Every construction of a face must stay within the helix's cap, so the most turns any asks for
  // is checked before the first is built.
  if (!check_helix_turns(thread_helix(v0, v1, pitch, lead, 2).turns, error)) return false;
  const ThreadHelix helix = thread_helix(v0, v1, pitch, lead, construction);
  const TopoDS_Edge spine_edge = line_edge_on_cylinder(frame, form.helix_radius, u0, helix.start,
                                                       kThreadFullTurn * helix.turns, lead);
  if (spine_edge.IsNull()) return refuse_face(error, kNotSwept, index);
  const TopoDS_Wire spine = BRepBuilderAPI_MakeWire(spine_edge).Wire();

  // The section lies in the plane normal to the helix at its start.
  gp_Pnt origin;
  gp_Vec du, dv;
  Handle(Geom_CylindricalSurface)(new Geom_CylindricalSurface(frame, form.helix_radius))
      ->D1(u0, helix.start, origin, du, dv);
  const gp_Dir tangent(du + dv * lead);
  const gp_Dir outward(radial_offset(frame, origin));
  const gp_Vec across(tangent.Crossed(outward));
  const gp_Vec out(outward);
  const auto corner = [&](double at_radius, double half_width) {
    return origin.Translated(out * (at_radius - form.helix_radius) + across * half_width);
  };
  const TopoDS_Wire profile =
      BRepBuilderAPI_MakePolygon(corner(form.root, -form.root_half_width),
                                 corner(form.root, form.root_half_width),
                                 corner(form.mouth, form.mouth_half_width),
                                 corner(form.mouth, -form.mouth_half_width), Standard_True)
          .Wire();

  BRepOffsetAPI_MakePipeShell pipe(spine);
  pipe.SetMode(Standard_True);
  pipe.SetTransitionMode(BRepBuilderAPI_RightCorner);
  pipe.Add(profile, Standard_False, Standard_False);
  run_bounded("the thread's sweep", [&](const Message_ProgressRange& range) { pipe.Build(range); });
  if (!pipe.IsDone()) return refuse_face(error, kNotSwept, index);
  if (!pipe.MakeSolid()) return refuse_face(error, kNotClosed, index);

  const bool open_below = open_past(body, frame, form, pitch, v0, -1.0);
  const bool open_above = open_past(body, frame, form, pitch, v1, 1.0);
  const GrooveSpan span = groove_span(v0, v1, pitch, open_below, open_above);
  if (span.high - span.low < kMinimumLength) return refuse_face(error, kNotTrimmed, index);
  const gp_Ax2 groove_base(frame.Location().Translated(gp_Vec(frame.Direction()) * span.low),
                           frame.Direction(), frame.XDirection());
  const double reach = pitch + std::max({radius, form.root, form.mouth});
  BRepAlgoAPI_Common trim;
  if (!run_common(trim, pipe.Shape(), span_cylinder(groove_base, reach, span.high - span.low)) ||
      !has_positive_volume(trim.Shape())) {
    return refuse_face(error, kNotTrimmed, index);
  }
  const TopoDS_Shape groove = trim.Shape();
  tools.push_back(groove);
  const GrooveSection section = groove_section(form, radius, pitch);
  const double short_ends = (open_below ? 0.0 : 1.0) + (open_above ? 0.0 : 1.0);
  const WallTaking taking = wall_taking(face, section, radius, pitch, u0, u1, open_below, open_above);
  const double material = taking.material;
  const double most = section.groove * (span.high - span.low) + section.ring * (length + (2.0 - short_ends) * pitch / 4.0);
  walls.push_back({frame.Axis(), radius, pitch, external, face, material, most});
  if (!tag_groove_faces(groove, frame, form, faces, edges)) {
    return refuse_face(error, kNoRoles, index);
  }

  if (numbers.clearance > 0.0) {
    // The ring moves the whole wall, so it reaches the ends the body goes on past and, like the
    // groove, runs on past the open ones.
    const GrooveSpan whole = groove_span(v0, v1, pitch, open_below, open_above);
    const double ring_low = open_below ? whole.low : v0, ring_high = open_above ? whole.high : v1;
    const gp_Ax2 span_base(frame.Location().Translated(gp_Vec(frame.Direction()) * ring_low), frame.Direction(),
                           frame.XDirection());
    const double length = ring_high - ring_low;
    const double inner = external ? form.crest : radius - pitch / 16.0;
    const double outer = external ? radius + pitch / 16.0 : form.crest;
    if (inner < kSmallestThreadRadius) return refuse_face(error, kBoreTooSmallForClearance, index);
    BRepAlgoAPI_Cut ring;
    if (!run_common(ring, span_cylinder(span_base, outer, length),
                    span_cylinder(span_base, inner, length)) ||
        !has_positive_volume(ring.Shape())) {
      return refuse_face(error, kNoClearanceRing, index);
    }
    for (TopExp_Explorer it(ring.Shape(), TopAbs_FACE); it.More(); it.Next()) {
      const BRepAdaptor_Surface ring_face(TopoDS::Face(it.Current()));
      if (ring_face.GetType() == GeomAbs_Cylinder &&
          std::abs(ring_face.Cylinder().Radius() - form.crest) <= kCrestRadiusTolerance) {
        append_with_edges(it.Current(), thread_crest, faces, edges);
      }
    }
    tools.push_back(ring.Shape());
  }
  return true;
}

}  // namespace kelvo::kernel
