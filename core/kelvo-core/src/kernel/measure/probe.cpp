#include "kernel/probe.hpp"

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass3d.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Lin.hxx>

#include <algorithm>
#include <cmath>
#include <memory>

#include "measure/face_geometry.hpp"
#include "measure/face_rays.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kProbeRayRefused{
    "kernel.probe_needs_direction_length_positive_distance",
    "A probe needs a direction with a length and a positive distance to walk"};
constexpr MessageTemplate kProbeNoShape{"kernel.body_no_probe", "That body has no geometry to probe"};
constexpr MessageTemplate kProbeFailed{"kernel.not_probe_through_body",
                                       "The geometry kernel could not probe through that body{because}"};
constexpr MessageTemplate kNearestNoFace{"kernel.body_no_face_find_point",
                                         "That body has no face to find a point on"};
constexpr MessageTemplate kNearestNotMeasured{
    "kernel.not_measure_distance_any_face_body",
    "The kernel could not measure the distance to any face of that body"};
constexpr MessageTemplate kNearestNoSurface{
    "kernel.face_nearest_point_no_surface_take",
    "The face nearest that point has no surface to take a normal from"};
constexpr MessageTemplate kNearestNotPlaced{"kernel.not_place_point_nearest_face",
                                            "The kernel could not place that point on its nearest face"};
constexpr MessageTemplate kNearestNoNormal{
    "kernel.face_nearest_point_no_normal_pole",
    "The face nearest that point has no normal there (a pole or a cusp)"};
constexpr MessageTemplate kNearestFailed{"kernel.not_find_point_body",
                                         "The geometry kernel could not find that point on the body{because}"};

constexpr double kProbeTolerance = 1e-7;
constexpr double kEqualDistance = 1e-9;

// The ray's unit direction, divided by a length that neither overflows nor underflows, so that any
// direction with a finite length above 0 has one. False without one.
bool probe_direction(const Vec3& direction, gp_Dir& unit) {
  if (!all_finite(direction)) return false;
  const double length = std::hypot(direction[0], direction[1], direction[2]);
  if (!(length > 0.0) || !std::isfinite(length)) return false;
  unit = gp_Dir(direction[0] / length, direction[1] / length, direction[2] / length);
  return true;
}

std::uint64_t shell_count(const TopoDS_Shape& solid) {
  std::uint64_t shells = 0;
  for (TopExp_Explorer shell(solid, TopAbs_SHELL); shell.More(); shell.Next()) ++shells;
  return shells;
}

bool rays_usable(const std::vector<ProbeRay>& rays, KernelError& error) {
  for (const ProbeRay& ray : rays) {
    gp_Dir unit;
    const MessageTemplate* refusal = nullptr;
    if (!probe_direction(ray.direction, unit) || !(ray.distance > 0.0) || !std::isfinite(ray.distance)) {
      refusal = &kProbeRayRefused;
    } else if (!all_finite(ray.origin)) {
      refusal = &kPointNotFinite;
    }
    if (refusal != nullptr) {
      error.kind = KernelError::Kind::invalid_argument;
      error.set(*refusal);
      return false;
    }
  }
  return true;
}

}  // namespace

// Named, since the prober keeps one.
namespace probe_detail {

// What a probe asks of the body: where a line crosses its faces, and what a point lies in.
class MaterialProbe {
public:
  MaterialProbe(const TopoDS_Shape& shape, const ElementRuns<TopoDS_Face>& faces)
      : shape_(shape), faces_(faces.to_vector()), caster_(faces_, kProbeTolerance),
        shell_sides_(faces.size(), side_unknown) {
    // The geometry's own tight box with its tolerances (a loose one would send every point just
    // outside the body to the classifiers), then the classifiers' tolerance and a margin.
    BRepBndLib::AddOptimal(shape, box_, Standard_False, Standard_True);
    box_.Enlarge(box_.GetGap() + kProbeTolerance + 1e-6);
    // Which shell each face bounds: a cavity's, or the outside of the body's one solid.
    TopTools_IndexedMapOfShape outer;
    TopTools_IndexedMapOfShape in_solids;
    std::size_t solids = 0;
    for (TopExp_Explorer solid(shape, TopAbs_SOLID); solid.More(); solid.Next()) {
      ++solids;
      TopExp::MapShapes(BRepClass3d::OuterShell(TopoDS::Solid(solid.Current())), TopAbs_FACE, outer);
      TopExp::MapShapes(solid.Current(), TopAbs_FACE, in_solids);
    }
    for (std::size_t f = 0; f < faces.size(); ++f) {
      if (outer.Contains(faces[f])) {
        if (solids == 1) shell_sides_[f] = side_outside;
      } else if (in_solids.Contains(faces[f])) {
        shell_sides_[f] = side_cavity;
      }
    }
  }

  std::vector<ProbeSpan> walk(const ProbeRay& ray) {
    gp_Dir unit;
    probe_direction(ray.direction, unit);
    const gp_Lin line(to_pnt(ray.origin), unit);
    std::vector<FaceRayCaster::Hit> hits;
    for (const FaceRayCaster::Hit& hit : caster_.cast(line, 0.0, ray.distance)) {
      if (hit.w > 0.0 && hit.w < ray.distance) hits.push_back(hit);
    }
    std::sort(hits.begin(), hits.end(),
              [](const FaceRayCaster::Hit& a, const FaceRayCaster::Hit& b) { return a.w < b.w; });
    // The cuts are 0, every hit and the distance; the pair from cut k to cut k + 1 is preceded by
    // hit k - 1.
    const auto cut = [&](std::size_t k) {
      return k == 0 ? 0.0 : k <= hits.size() ? hits[k - 1].w : ray.distance;
    };
    std::vector<ProbeSpan> spans;
    std::size_t previous = 0;  // the pair of the last span, once there is one
    for (std::size_t k = 0; k <= hits.size(); ++k) {
      const double a = cut(k);
      const double b = cut(k + 1);
      if (!(b - a > kProbeTolerance)) continue;
      const gp_Pnt middle = ElCLib::Value((a + b) / 2.0, line);
      std::int32_t kind = 0;
      if (k == 0 && box_.IsOut(to_pnt(ray.origin))) {
        // Up to the first face it meets, a ray from outside the body's box stays outside.
        kind = probe_outside;
      } else if (spans.empty()) {
        kind = kind_at(middle);
      } else if (const FaceRayCaster::Hit* crossing = clean_crossing(hits, previous, k, spans.back().kind, line)) {
        kind = crossing->transition == IntCurveSurface_In ? probe_material : kind_after_exit(*crossing, middle);
      } else {
        kind = kind_at(middle);
      }
      previous = k;
      if (spans.empty()) {
        spans.push_back({0.0, b, kind});
      } else if (spans.back().kind == kind) {
        spans.back().to = b;
      } else {
        spans.push_back({spans.back().to, b, kind});
      }
    }
    // A ray shorter than the crossing tolerance is one span, classified at its middle.
    if (spans.empty()) spans.push_back({0.0, ray.distance, kind_at(ElCLib::Value(ray.distance / 2.0, line))});
    spans.back().to = ray.distance;
    return spans;
  }

private:
  // Between the span of pair `previous` and that of pair `next` the ray crosses one face once,
  // through it (not past its rim) and not along it, into the material from outside it or out of it from
  // inside: the side it lands on is then known without classifying. Anything else (an edge, a
  // graze, several faces at once, a crossing the previous kind contradicts) is left to the
  // classifier.
  const FaceRayCaster::Hit* clean_crossing(const std::vector<FaceRayCaster::Hit>& hits, std::size_t previous,
                                           std::size_t next, std::int32_t previous_kind, const gp_Lin& line) const {
    if (next != previous + 1) return nullptr;
    const FaceRayCaster::Hit& hit = hits[previous];
    const bool was_material = previous_kind == probe_material;
    const bool consistent = (hit.transition == IntCurveSurface_In && !was_material) ||
                            (hit.transition == IntCurveSurface_Out && was_material);
    return consistent && caster_.face_all_round(hit, line) ? &hit : nullptr;
  }

  // Nothing outside the body's box is material or a void. Open CASCADE's classifiers take time to
  // set up on a large body, so they are set up only once a point inside the box needs them.
  std::int32_t kind_at(const gp_Pnt& point) {
    if (box_.IsOut(point)) return probe_outside;
    load_classifiers();
    body_->Perform(point, kProbeTolerance);
    const TopAbs_State state = body_->State();
    if (state == TopAbs_IN || state == TopAbs_ON) return probe_material;
    return kind_outside_material(point);
  }

  // Out of the material cleanly through a face: a cavity's wall leads into that cavity, the outer
  // skin of the body's only solid into the open; anywhere else the classifiers say. Either way the
  // answer is the classifiers', which take long to ask on a body of many faces.
  std::int32_t kind_after_exit(const FaceRayCaster::Hit& crossing, const gp_Pnt& point) {
    if (box_.IsOut(point)) return probe_outside;
    switch (shell_sides_[crossing.face]) {
      case side_cavity: return probe_void;
      case side_outside: return probe_outside;
      default: return kind_outside_material(point);
    }
  }

  // A void inside some solid's envelope, or outside.
  std::int32_t kind_outside_material(const gp_Pnt& point) {
    if (box_.IsOut(point)) return probe_outside;
    load_classifiers();
    for (const auto& envelope : envelopes_) {
      envelope->Perform(point, kProbeTolerance);
      if (envelope->State() == TopAbs_IN) return probe_void;
    }
    return probe_outside;
  }

  void load_classifiers() {
    if (body_) return;
    body_ = std::make_unique<BRepClass3d_SolidClassifier>(shape_);
    for (TopExp_Explorer solids(shape_, TopAbs_SOLID); solids.More(); solids.Next()) {
      // A solid without a cavity is its own envelope, and the body's classifier has already found
      // the point outside it.
      if (shell_count(solids.Current()) < 2) continue;
      const TopoDS_Shell outer = BRepClass3d::OuterShell(TopoDS::Solid(solids.Current()));
      if (outer.IsNull()) continue;
      BRepBuilderAPI_MakeSolid envelope(outer);
      if (!envelope.IsDone()) continue;
      envelopes_.push_back(std::make_unique<BRepClass3d_SolidClassifier>(envelope.Solid()));
    }
  }

  enum : std::uint8_t { side_unknown = 0, side_cavity = 1, side_outside = 2 };

  const TopoDS_Shape& shape_;
  // The caster reads the faces as one contiguous list.
  std::vector<TopoDS_Face> faces_;
  FaceRayCaster caster_;
  std::vector<std::uint8_t> shell_sides_;
  Bnd_Box box_;
  std::unique_ptr<BRepClass3d_SolidClassifier> body_;
  std::vector<std::unique_ptr<BRepClass3d_SolidClassifier>> envelopes_;
};

}  // namespace probe_detail

using probe_detail::MaterialProbe;

namespace {

// The faces that bound one of the body's solids from outside.
TopTools_IndexedMapOfShape outer_shell_faces(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape outer_faces;
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    TopExp::MapShapes(BRepClass3d::OuterShell(TopoDS::Solid(solids.Current())), TopAbs_FACE, outer_faces);
  }
  return outer_faces;
}

// How far the point lies outside the box; 0 inside it, and for a box with nothing in it.
double box_distance(const Bnd_Box& box, const Vec3& p) {
  if (box.IsVoid()) return 0.0;
  double lo[3];
  double hi[3];
  box.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double d = p[i] < lo[i] ? lo[i] - p[i] : p[i] > hi[i] ? p[i] - hi[i] : 0.0;
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

struct Prober::Impl {
  explicit Impl(const Shape& shape) : body(shape) {}

  Shape body;
  std::unique_ptr<MaterialProbe> material;
  bool faces_ready = false;
  std::vector<Bnd_Box> face_boxes;
  TopTools_IndexedMapOfShape outer_faces;

  void prepare_faces() {
    if (faces_ready) return;
    const ElementRuns<TopoDS_Face>& faces = body.impl()->faces;
    face_boxes.resize(faces.size());
    for (std::size_t f = 0; f < faces.size(); ++f) {
      BRepBndLib::Add(faces[f], face_boxes[f], Standard_False);
      face_boxes[f].Enlarge(face_boxes[f].GetGap() + kEqualDistance);
    }
    outer_faces = outer_shell_faces(body.impl()->shape);
    faces_ready = true;
  }

  NearestFacePoint nearest(const Vec3& point, KernelError& error) {
    prepare_faces();
    const ElementRuns<TopoDS_Face>& faces = body.impl()->faces;
    const TopoDS_Vertex vertex = BRepBuilderAPI_MakeVertex(to_pnt(point)).Vertex();
    NearestFacePoint nearest;
    bool found = false;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      // A face must come nearer by more than the tie margin to win, and none in this box can.
      if (found && !(box_distance(face_boxes[f], point) < nearest.distance - kEqualDistance)) continue;
      BRepExtrema_DistShapeShape measure;
      if (!measure_shortest(measure, vertex, faces[f])) continue;
      if (found && !(measure.Value() < nearest.distance - kEqualDistance)) continue;
      nearest.distance = measure.Value();
      nearest.point = to_vec3(measure.PointOnShape2(1));
      nearest.face = f;
      found = true;
    }
    if (!found) {
      error.set(kNearestNotMeasured);
      return {};
    }
    const TopoDS_Face& face = faces[nearest.face];
    gp_Dir normal;
    switch (face_normal_at(face, to_pnt(point), normal)) {
      case FaceNormal::no_surface: error.set(kNearestNoSurface); return {};
      case FaceNormal::not_projected: error.set(kNearestNotPlaced); return {};
      case FaceNormal::undefined: error.set(kNearestNoNormal); return {};
      case FaceNormal::found: break;
    }
    nearest.normal = to_vec3(normal);
    nearest.on_outer_shell = outer_faces.Contains(face);
    return nearest;
  }
};

Prober::Prober(const Shape& body) : impl_(std::make_unique<Impl>(body)) {}
Prober::~Prober() = default;
Prober::Prober(Prober&&) noexcept = default;
Prober& Prober::operator=(Prober&&) noexcept = default;

std::vector<std::vector<ProbeSpan>> Prober::probe(const std::vector<ProbeRay>& rays, KernelError& error) {
  if (!rays_usable(rays, error)) return {};
  const TopoDS_Shape& shape = occt_shape(impl_->body);
  if (shape.IsNull()) {
    error.set(kProbeNoShape);
    return {};
  }
  return run_guarded(
      [&] {
        if (!impl_->material) impl_->material = std::make_unique<MaterialProbe>(shape, impl_->body.impl()->faces);
        std::vector<std::vector<ProbeSpan>> walked;
        walked.reserve(rays.size());
        for (const ProbeRay& ray : rays) walked.push_back(impl_->material->walk(ray));
        return walked;
      },
      [&](const Standard_Failure& failure) {
        // A probe that faulted half way is not trusted again.
        impl_->material.reset();
        error.set(kProbeFailed, {{"because", failure_reason(failure)}});
        return std::vector<std::vector<ProbeSpan>>{};
      });
}

NearestFacePoint Prober::nearest_face_point(const Vec3& point, KernelError& error) {
  const Shape& body = impl_->body;
  if (!body || body.impl()->shape.IsNull() || body.impl()->faces.empty()) {
    error.set(kNearestNoFace);
    return {};
  }
  if (!all_finite(point)) {
    error.kind = KernelError::Kind::invalid_argument;
    error.set(kPointNotFinite);
    return {};
  }
  return run_guarded([&] { return impl_->nearest(point, error); },
                     [&](const Standard_Failure& failure) {
                       error.set(kNearestFailed, {{"because", failure_reason(failure)}});
                       return NearestFacePoint{};
                     });
}

std::vector<std::vector<ProbeSpan>> probe(const Shape& body, const std::vector<ProbeRay>& rays,
                                          KernelError& error) {
  return Prober(body).probe(rays, error);
}

NearestFacePoint nearest_face_point(const Shape& body, const Vec3& point, KernelError& error) {
  return Prober(body).nearest_face_point(point, error);
}

std::uint64_t count_voids(const Shape& body) {
  const TopoDS_Shape& shape = occt_shape(body);
  if (shape.IsNull()) return 0;
  return run_guarded(
      [&] {
        std::uint64_t voids = 0;
        for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
          const std::uint64_t shells = shell_count(solids.Current());
          if (shells >= 2) voids += shells - 1;
        }
        return voids;
      },
      [](const Standard_Failure&) { return std::uint64_t{0}; });
}

}  // namespace kelvo::kernel
