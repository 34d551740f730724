// Read-only questions about one wrapped shape, asked by face, edge or vertex index.
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepClass3d.hxx>
#include <BRepGProp.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GProp_GProps.hxx>
#include <Precision.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Sphere.hxx>

#include <cmath>

#include "curves/curves.hpp"
#include "kernel/solid.hpp"
#include "shape/edge_indices.hpp"
#include "shape/face_indices.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kFaceNoSolid{"kernel.body_no_solid_no_faces_measure",
                                       "That body has no solid, so it has no faces to measure"};
constexpr MessageTemplate kEdgeNoSolid{"kernel.body_no_solid_no_edges_measure",
                                       "That body has no solid, so it has no edges to measure"};
constexpr MessageTemplate kEdgeEndsNotRead{
    "kernel.not_read_edge_ends", "The geometry kernel could not read that edge's ends{because}"};
constexpr MessageTemplate kFractionOutside{
    "kernel.edge_fraction_outside",
    "A share of an edge's length runs from 0 to 1, and {fraction} was asked for"};
constexpr MessageTemplate kNoLengthToWalk{"kernel.edge_no_length_walk",
                                          "That edge has no length to walk along"};
constexpr MessageTemplate kWalkDeclined{"kernel.edge_walk_declined",
                                        "The geometry kernel could not walk that far along the edge"};
constexpr MessageTemplate kNoDirectionThere{
    "kernel.edge_no_direction_there",
    "The edge has no direction at that point - it stops or turns back on itself there"};

// An edge this long or shorter has no length to walk along.
constexpr double kNoLength = 1e-7;
// A first derivative this short or shorter gives no tangent.
constexpr double kNoDerivative = 1e-12;

// The no-solid and past-the-end sentences of one kind of sub-shape.
struct IndexGuard {
  // Held by reference, so a guard may only name templates that outlive it, as the namespace
  // constants do.
  const MessageTemplate& no_solid;
  const MessageTemplate& past_end;
  // The argument name under which the past-the-end sentence receives the count.
  const char* count_name;
};

constexpr IndexGuard kFaceGuard{kFaceNoSolid, kFaceIndexPastEnd, "faces"};
constexpr IndexGuard kEdgeGuard{kEdgeNoSolid, kEdgeIndexPastEnd, "edges"};

// The empty shape is tested before the index, so it is refused for having no solid and not for a
// bad index. With a count of 6, indices 0 to 5 pass and 6 is refused.
bool index_usable(const Shape& shape, std::uint64_t index, std::size_t count,
                  const IndexGuard& guard, KernelError& error) {
  if (!shape) {
    error.set(guard.no_solid);
    return false;
  }
  if (index >= count) {
    error.set(guard.past_end,
              {{guard.count_name, static_cast<std::uint64_t>(count)}, {"index", index}});
    return false;
  }
  return true;
}

// The count is asked for before the empty-shape test runs, so face_count has to answer for an
// empty shape too; edge_usable relies on edge_count in the same way.
bool face_usable(const Shape& shape, std::uint64_t index, KernelError& error) {
  return index_usable(shape, index, shape.face_count(), kFaceGuard, error);
}

bool edge_usable(const Shape& shape, std::uint64_t index, KernelError& error) {
  return index_usable(shape, index, shape.edge_count(), kEdgeGuard, error);
}

// Runs the query's Open CASCADE work; a failure is reported with the query's sentence and the
// value-initialised answer comes back.
template <class Work>
auto guarded_query(const MessageTemplate& failure_sentence, KernelError& error, Work&& work) {
  using Answer = decltype(work());
  // Only a thrown failure is worded here. Work that sets `error` itself and returns normally keeps
  // its own sentence, which is how point_along_edge reports its refusals.
  return run_guarded(std::forward<Work>(work), [&](const Standard_Failure& failure) {
    error.set(failure_sentence, {{"because", failure_reason(failure)}});
    return Answer{};
  });
}

// The edge's two vertices as stored, without the edge's orientation.
std::pair<TopoDS_Vertex, TopoDS_Vertex> stored_ends(const TopoDS_Edge& edge) {
  return {TopExp::FirstVertex(edge, Standard_False), TopExp::LastVertex(edge, Standard_False)};
}

// An edge lacking a stored end vertex does not count as closed. IsSame ignores orientation, so the
// one vertex of a full circle matches itself although it is used once forward and once reversed.
bool starts_and_ends_at_one_vertex(const std::pair<TopoDS_Vertex, TopoDS_Vertex>& ends) {
  return !ends.first.IsNull() && !ends.second.IsNull() && ends.first.IsSame(ends.second);
}

// Reads `answer.centroid` for cylinders, so the caller must have filled the centroid before
// calling this.
void describe_surface(const TopoDS_Face& face, Face& answer) {
  // Standard_False skips working out the face's own bounds: only the type and the parameters of
  // the underlying surface are read.
  const BRepAdaptor_Surface surface(face, Standard_False);
  answer.surface_kind = surface_type_name(surface.GetType());
  switch (surface.GetType()) {
    case GeomAbs_Plane:
      answer.surface = "plane";
      answer.normal = oriented_face_plane(face, surface.Plane());
      answer.has_normal = true;
      break;
    case GeomAbs_Cylinder: {
      answer.surface = "cylinder";
      const gp_Cylinder cylinder = surface.Cylinder();
      const gp_XYZ location = cylinder.Location().XYZ();
      const gp_XYZ axis = cylinder.Axis().Direction().XYZ();
      answer.axis = to_vec3(axis);
      answer.has_axis = true;
      // A cylinder's stored location may lie anywhere along its axis, so the centroid is projected
      // onto the axis to get a point level with the face. With location (0,0,0), axis (0,0,1) and
      // centroid (3,0,5), `along` is 5 and the axis point is (0,0,5).
      const double along = (to_xyz(answer.centroid) - location).Dot(axis);
      answer.axis_point = to_vec3(location + along * axis);
      answer.radius = cylinder.Radius();
      break;
    }
    case GeomAbs_Sphere: {
      // A sphere keeps the general word here; has_sphere and surface_kind are what tell it apart
      // from other surfaces.
      answer.surface = "other";
      const gp_Sphere sphere = surface.Sphere();
      answer.sphere_centre = to_vec3(sphere.Location());
      answer.sphere_radius = sphere.Radius();
      answer.has_sphere = true;
      break;
    }
    default: answer.surface = "other"; break;
  }
}

void describe_curve(const BRepAdaptor_Curve& curve, EdgeMeasure& answer) {
  switch (curve.GetType()) {
    case GeomAbs_Line:
      // This is the curve's own direction; an edge used reversed in its wire gives the same one.
      answer.direction = to_vec3(curve.Line().Direction());
      answer.has_direction = true;
      break;
    case GeomAbs_Circle: {
      const gp_Circ circle = curve.Circle();
      answer.centre = to_vec3(circle.Location());
      answer.axis = to_vec3(circle.Axis().Direction());
      answer.radius = circle.Radius();
      answer.has_centre = true;
      break;
    }
    // An ellipse sets no radius, so has_centre alone does not mean that `radius` was filled.
    case GeomAbs_Ellipse: {
      const gp_Elips ellipse = curve.Ellipse();
      answer.centre = to_vec3(ellipse.Location());
      answer.axis = to_vec3(ellipse.Axis().Direction());
      answer.has_centre = true;
      break;
    }
    default: break;
  }
}

// Nothing comes back when keeping is switched off, when no record has been kept yet, or when this
// face has not been measured. The answer is a copy made under the lock, so the caller can use it
// after the lock is gone.
std::optional<Face> kept_face_record(Shape::Impl& impl, std::uint64_t index) {
  if (impl.measures_off) return std::nullopt;
  const std::lock_guard lock(impl.face_records_guard);
  if (index >= impl.face_records.size()) return std::nullopt;
  return impl.face_records[index];
}

void keep_face_record(Shape::Impl& impl, std::uint64_t index, const Face& record) {
  if (impl.measures_off) return;
  const std::lock_guard lock(impl.face_records_guard);
  // The table gets a place for every face at the first record kept. Two threads that both missed
  // the same face each measure it, and the later write replaces the earlier one.
  if (impl.face_records.size() < impl.faces.size()) impl.face_records.resize(impl.faces.size());
  impl.face_records[index] = record;
}

}  // namespace

// A kept record answers first; otherwise the face is measured, kept and then labelled. A failed
// measurement returns a blank record with `error` set.
Face face_at(const Shape& shape, std::uint64_t index, KernelError& error) {
  if (!face_usable(shape, index, error)) return {};
  Shape::Impl& impl = *shape.impl();
  // The label goes on the returned copy and never into the kept record, because
  // inherit_face_records hands records to other shapes, whose labels are their own.
  const auto labelled = [&](Face answer) {
    if (index < impl.face_labels.size()) answer.key = impl.face_labels[index];
    return answer;
  };
  if (std::optional<Face> kept = kept_face_record(impl, index)) return labelled(std::move(*kept));
  // Set by the last step of the work, since a blank record from a failure looks like any other
  // answer. It keeps failures out of the table, so the next call measures again.
  bool measured = false;
  Face answer = guarded_query(kFaceMeasureFailed, error, [&] {
    const TopoDS_Face& face = impl.faces[index];
    Face record;
    record.box = bounding_box(face);
    GProp_GProps properties;
    BRepGProp::SurfaceProperties(face, properties, 1e-7, Standard_False);
    record.area = properties.Mass();
    record.centroid = to_vec3(properties.CentreOfMass());
    // Comes after the centroid, which the cylinder case projects onto its axis.
    describe_surface(face, record);
    measured = true;
    return record;
  });
  if (!measured) return answer;
  keep_face_record(impl, index, answer);
  return labelled(std::move(answer));
}

// Spares `to` from measuring again the faces it shares with `from`. Faces without a match stay
// empty and are measured when face_at is asked for them.
void inherit_face_records(const Shape& from, const Shape& to) {
  if (!from || !to || from.impl() == to.impl() || from.impl()->measures_off || to.impl()->measures_off) return;
  Shape::Impl& source = *from.impl();
  Shape::Impl& target = *to.impl();
  // Copied out so that the source's lock is released before the target's is taken. Holding both
  // could deadlock two calls running in opposite directions between the same shapes.
  std::vector<std::optional<Face>> records;
  {
    const std::lock_guard lock(source.face_records_guard);
    if (source.face_records.empty()) return;
    records = source.face_records;
  }
  // Gives each source face its place in one lookup. The map counts from 1, so index minus one is
  // the place in source.faces as long as that list holds no face twice.
  TopTools_IndexedMapOfShape source_faces;
  for (const TopoDS_Face& face : source.faces) source_faces.Add(face);
  const std::lock_guard lock(target.face_records_guard);
  target.face_records.resize(target.faces.size());
  for (std::size_t i = 0; i < target.faces.size(); ++i) {
    const int at = source_faces.FindIndex(target.faces[i]);
    // FindIndex answers 0 for a face the source does not have.
    if (at == 0) continue;
    const auto position = static_cast<std::size_t>(at - 1);
    // The map finds a face by its surface and placement alone; the record also reads which way
    // the face looks.
    if (position < records.size() && records[position] && source.faces[position].IsEqual(target.faces[i])) {
      target.face_records[i] = records[position];
    }
  }
}

// Precision::Confusion() is 1e-7, so a length of 5e-8 is a point and 2e-7 is not.
bool is_point_edge(double exact_length) { return exact_length < Precision::Confusion(); }

namespace {

// The curve, length and centroid of an edge record. Open CASCADE failures reach the caller's guard.
EdgeMeasure edge_record_start(const TopoDS_Edge& edge) {
  EdgeMeasure answer;
  answer.curve = edge_curve_kind(edge);
  GProp_GProps properties;
  // The last Standard_False measures the exact curve, not a triangulation of it.
  BRepGProp::LinearProperties(edge, properties, Standard_False, Standard_False);
  answer.length = properties.Mass();
  answer.centroid = to_vec3(properties.CentreOfMass());
  return answer;
}

}  // namespace

// The cheaper part of measure_edge: no closedness, midpoint or line, circle and ellipse data.
EdgeMeasure edge_length_and_centroid(const Shape& shape, std::uint64_t index, KernelError& error) {
  if (!edge_usable(shape, index, error)) return {};
  const TopoDS_Edge& edge = shape.impl()->edges[index];
  return guarded_query(kEdgeMeasureFailed, error, [&] { return edge_record_start(edge); });
}

EdgeMeasure measure_edge(const Shape& shape, std::uint64_t index, KernelError& error) {
  if (!edge_usable(shape, index, error)) return {};
  const TopoDS_Edge& edge = shape.impl()->edges[index];
  return guarded_query(kEdgeMeasureFailed, error, [&] {
    EdgeMeasure answer = edge_record_start(edge);
    const BRepAdaptor_Curve curve(edge);
    answer.closed = starts_and_ends_at_one_vertex(stored_ends(edge));
    // An edge that closes on itself gets no midpoint. Neither does one where the walk below fails,
    // and that is not reported as an error: has_midpoint stays unset.
    if (!answer.closed && answer.length > 0.0) {
      // Walks by arc length, because half the parameter range of a spline is generally not half
      // its length. An edge 10 long is walked 5 from its first parameter.
      const GCPnts_AbscissaPoint half(curve, answer.length * 0.5, curve.FirstParameter());
      if (half.IsDone()) {
        answer.midpoint = to_vec3(curve.Value(half.Parameter()));
        answer.has_midpoint = true;
      }
    }
    describe_curve(curve, answer);
    return answer;
  });
}

// Measures all edges once, on the first call, while other callers wait. The returned reference
// points into the shape's own data, so it must not outlive that data.
const std::vector<std::optional<EdgeMeasure>>& edge_measures(const Shape& shape) {
  static const std::vector<std::optional<EdgeMeasure>> none;
  if (!shape) return none;
  Shape::Impl& impl = *shape.impl();
  std::call_once(impl.edge_measures_once, [&] {
    impl.edge_measures.reserve(impl.edges.size());
    for (std::uint64_t n = 0; n < impl.edges.size(); ++n) {
      // A fresh error for each edge, so that one failure does not mark the edges after it.
      KernelError error;
      EdgeMeasure measured = measure_edge(shape, n, error);
      // A failed edge still takes its place as an empty entry, which keeps entry n the measure of
      // edge n.
      impl.edge_measures.push_back(error.reports_failure() ? std::nullopt : std::optional(std::move(measured)));
    }
  });
  return impl.edge_measures;
}

Box edge_box(const Shape& shape, std::uint64_t index, KernelError& error) {
  if (!edge_usable(shape, index, error)) return {};
  const TopoDS_Edge& edge = shape.impl()->edges[index];
  return guarded_query(kEdgeMeasureFailed, error, [&] { return bounding_box(edge); });
}

// The ends come in the stored order, whatever the edge's orientation. An edge that closes on
// itself, lacks an end, or has an end missing from the shape's list gives the blank answer without
// setting `error`.
EdgeEnds edge_end_vertices(const Shape& shape, std::uint64_t index, KernelError& error) {
  if (!edge_usable(shape, index, error)) return {};
  Shape::Impl& impl = *shape.impl();
  return guarded_query(kEdgeEndsNotRead, error, [&] {
    EdgeEnds answer;
    const auto ends = stored_ends(impl.edges[index]);
    if (ends.first.IsNull() || ends.second.IsNull() || ends.first.IsSame(ends.second)) {
      return answer;
    }
    // The map's hasher matches as IsSame does; a vertex listed twice answers at its first place.
    std::call_once(impl.vertex_places_once, [&impl] {
      for (std::uint64_t i = 0; i < impl.vertices.size(); ++i) {
        if (!impl.vertex_places.IsBound(impl.vertices[i])) impl.vertex_places.Bind(impl.vertices[i], static_cast<int>(i));
      }
    });
    // Seek gives a null pointer for a vertex that is not in the map.
    const int* first = impl.vertex_places.Seek(ends.first);
    const int* last = impl.vertex_places.Seek(ends.second);
    if (first && last) answer = {static_cast<std::uint64_t>(*first), static_cast<std::uint64_t>(*last), true};
    return answer;
  });
}

// Flags the faces of every shell that is not its solid's outer one, which are the walls of
// cavities. A box with a box-shaped hollow has 12 faces, and the 6 inner ones are true. A failure
// gives all false and is not reported.
std::vector<bool> enclosed_faces(const Shape& shape) {
  if (!shape) return {};
  const Shape::Impl& impl = *shape.impl();
  std::vector<bool> flags(impl.faces.size(), false);
  return run_guarded(
      [&] {
        // One map serves all solids of the shape, so the faces are matched in a single pass at the
        // end.
        TopTools_IndexedMapOfShape cavity_faces;
        for (TopExp_Explorer solids(impl.shape, TopAbs_SOLID); solids.More(); solids.Next()) {
          const TopoDS_Solid& solid = TopoDS::Solid(solids.Current());
          const TopoDS_Shell outer = BRepClass3d::OuterShell(solid);
          for (TopExp_Explorer shells(solid, TopAbs_SHELL); shells.More(); shells.Next()) {
            if (shells.Current().IsSame(outer)) continue;
            TopExp::MapShapes(shells.Current(), TopAbs_FACE, cavity_faces);
          }
        }
        if (cavity_faces.IsEmpty()) return flags;
        for (std::size_t i = 0; i < impl.faces.size(); ++i) {
          flags[i] = cavity_faces.Contains(impl.faces[i]);
        }
        return flags;
      },
      [&](const Standard_Failure&) { return std::vector<bool>(impl.faces.size(), false); });
}

// `fraction` is a share of the arc length, counted from the curve's first parameter. `point` and
// `tangent` are written only on success.
bool Shape::point_along_edge(std::uint64_t index, double fraction, Vec3& point, Vec3& tangent,
                             KernelError& error) const {
  if (!edge_usable(*this, index, error)) return false;
  if (!std::isfinite(fraction) || fraction < 0.0 || fraction > 1.0) {
    error.set(kFractionOutside, {{"fraction", fraction}});
    return false;
  }
  const TopoDS_Edge& edge = impl_->edges[index];
  return guarded_query(kEdgeMeasureFailed, error, [&] {
    const BRepAdaptor_Curve curve(edge);
    const double t0 = curve.FirstParameter();
    const double t1 = curve.LastParameter();
    const double length = GCPnts_AbscissaPoint::Length(curve, t0, t1);
    // Written as a negated comparison so that a length that is not a number is refused too; the
    // speed test below does the same.
    if (!(length > kNoLength)) {
      error.set(kNoLengthToWalk);
      return false;
    }
    double t = t0;
    // Both ends take their parameters directly, so they are hit exactly and no walk can fail
    // there.
    if (fraction == 1.0) {
      t = t1;
    } else if (fraction != 0.0) {
      // For an edge 40 long, a fraction of 0.25 walks 10 from t0.
      const GCPnts_AbscissaPoint walk(curve, length * fraction, t0);
      if (!walk.IsDone()) {
        error.set(kWalkDeclined);
        return false;
      }
      t = walk.Parameter();
    }
    gp_Pnt at;
    gp_Vec derivative;
    curve.D1(t, at, derivative);
    const double speed = derivative.Magnitude();
    if (!(speed > kNoDerivative)) {
      error.set(kNoDirectionThere);
      return false;
    }
    point = to_vec3(at);
    // Dividing by the speed makes the tangent a unit vector. It points the way the parameter
    // grows, not the way an oriented edge runs.
    tangent = to_vec3(derivative.Divided(speed));
    return true;
  });
}

// Gives 0 for an empty shape, an index past the end or a failure, with nothing to tell these from
// an edge that bounds no face.
std::uint64_t Shape::faces_of_edge(std::uint64_t index) const {
  if (!impl_ || index >= impl_->edges.size()) return 0;
  return run_guarded(
      [&]() -> std::uint64_t {
        std::call_once(impl_->edge_faces_once, [&] {
          TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
          // A face is listed once for each use of the edge: an edge of a box reads 2, and so does
          // the seam of a full cylinder, whose side face uses it twice.
          TopExp::MapShapesAndAncestors(impl_->shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
          std::vector<std::uint32_t> counts(impl_->edges.size(), 0);
          for (std::size_t i = 0; i < counts.size(); ++i) {
            // FindFromKey raises for a key the map lacks, so an edge outside any face is left at
            // 0.
            if (edge_faces.Contains(impl_->edges[i])) {
              counts[i] = static_cast<std::uint32_t>(edge_faces.FindFromKey(impl_->edges[i]).Extent());
            }
          }
          // Stored only when complete, so a failure on the way leaves no half-filled table.
          impl_->edge_faces = std::move(counts);
        });
        return impl_->edge_faces[index];
      },
      [](const Standard_Failure&) -> std::uint64_t { return 0; });
}

}  // namespace kelvo::kernel
