/*
 * Builds the shared record behind a Shape and answers questions about it: its solidity, its
 * counts, the holes of a face and its extents. Wrapping fills the record's lists once, and the
 * later queries read faces, edges and vertices by their position there. Queries that run Open
 * CASCADE work go through run_guarded, which turns a failure into a fixed fallback answer. Bounds
 * are computed at the first request and then kept in the record.
 */
#include "kernel/solid.hpp"

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Wire.hxx>

#include <algorithm>
#include <limits>

#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/topology.hpp"

namespace kelvo::kernel {

namespace {

const TopoDS_Shape& null_shape() {
  // A function-local static gives occt_shape something to refer to that outlives the call when a
  // Shape has no record.
  static const TopoDS_Shape none;
  return none;
}

const TopoDS_Face* face_of(const Shape& shape, std::uint64_t index) {
  if (!shape || index >= shape.impl()->faces.size()) return nullptr;
  return &shape.impl()->faces[index];
}

bool shared_with_another_face(const TopoDS_Edge& edge, const TopoDS_Face& face,
                              const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  // FindFromKey raises an exception for an edge that is not a key, so membership is tested first.
  if (!edge_faces.Contains(edge)) return false;
  for (const TopoDS_Shape& other : edge_faces.FindFromKey(edge)) {
    // IsSame ignores orientation, so a seam that lists this same face twice does not count as
    // shared.
    if (!other.IsSame(face)) return true;
  }
  return false;
}

// A wire is a hole only when no edge of it bounds another face. The foot of a boss standing on the
// face is an inner wire too, but the boss's walls share its edges, so it is not counted.
bool wire_is_hole(const TopoDS_Shape& wire, const TopoDS_Face& face,
                  const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    if (shared_with_another_face(TopoDS::Edge(explorer.Current()), face, edge_faces)) return false;
  }
  return true;
}

}  // namespace

// ---- Wrapping --------------------------------------------------------------------------------

Solid wrap_shape(TopoDS_Shape shape) {
  // The faces are named before the next line moves the shape away.
  NamedFaces named = shape_faces_with_side_names(shape);
  return wrap_shape_with_faces(std::move(shape), std::move(named.faces), std::move(named.names));
}

// `labels` runs parallel to `faces`: label i belongs to face i, so the two must come in the same
// order.
Solid wrap_shape_with_faces(TopoDS_Shape shape, std::vector<TopoDS_Face> faces,
                            std::vector<std::string> labels) {
  Solid solid;
  solid.face_labels = std::move(labels);
  auto impl = std::make_shared<Shape::Impl>();
  // The lists are read while `shape` and `faces` are still whole; both are moved into the record
  // below.
  EdgeAndVertexLists lists = shape_edge_and_vertex_lists(shape, faces.size());
  impl->edges = std::move(lists.edges);
  impl->vertices = std::move(lists.vertices);
  impl->shape = std::move(shape);
  impl->faces = std::move(faces);
  // The labels are copied here, as the solid and the record each hold their own list.
  impl->face_labels = solid.face_labels;
  solid.shape = Shape(std::move(impl));
  return solid;
}

void share_unchanged_runs(const Shape& earlier, const Shape& later) {
  // Two handles on one record have nothing to share between them.
  if (!earlier || !later || earlier.impl() == later.impl()) return;
  const Shape::Impl& from = *earlier.impl();
  Shape::Impl& to = *later.impl();
  to.faces.share_runs_of(from.faces);
  to.face_labels.share_runs_of(from.face_labels);
  to.edges.share_runs_of(from.edges);
  to.vertices.share_runs_of(from.vertices);
}

const TopoDS_Shape& occt_shape(const Shape& shape) {
  return shape ? shape.impl()->shape : null_shape();
}

// ---- Shape -----------------------------------------------------------------------------------

Solidity Shape::solidity() const {
  if (!impl_ || impl_->faces.empty()) return Solidity::no_faces;
  // One solid anywhere in the shape is enough for `solid`, even beside loose sheets in a compound.
  // A failure is answered like a shape without faces.
  return run_guarded(
      [this] {
        const TopExp_Explorer solids(impl_->shape, TopAbs_SOLID);
        return solids.More() ? Solidity::solid : Solidity::sheet;
      },
      [](const Standard_Failure&) { return Solidity::no_faces; });
}

std::size_t Shape::face_count() const { return impl_ ? impl_->faces.size() : 0; }
std::size_t Shape::edge_count() const { return impl_ ? impl_->edges.size() : 0; }
std::size_t Shape::vertex_count() const { return impl_ ? impl_->vertices.size() : 0; }

std::uint64_t Shape::face_hole_count(std::uint64_t index) const {
  const TopoDS_Face* face = face_of(*this, index);
  if (face == nullptr) return 0;
  return run_guarded(
      [&] {
        TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
        // The map covers the whole shape, not just this face, since a hole is told by whether its
        // edges have neighbours elsewhere.
        TopExp::MapShapesAndAncestors(impl_->shape, TopAbs_EDGE, TopAbs_FACE, edge_faces);
        const TopoDS_Wire outer = BRepTools::OuterWire(*face);
        std::uint64_t holes = 0;
        for (TopExp_Explorer wires(*face, TopAbs_WIRE); wires.More(); wires.Next()) {
          if (wires.Current().IsSame(outer)) continue;
          if (wire_is_hole(wires.Current(), *face, edge_faces)) ++holes;
        }
        return holes;
      },
      [](const Standard_Failure&) { return std::uint64_t{0}; });
}

std::uint64_t Shape::inner_loop_count(std::uint64_t index) const {
  const TopoDS_Face* face = face_of(*this, index);
  if (face == nullptr) return 0;
  return run_guarded(
      [&] {
        std::uint64_t wires = 0;
        for (TopExp_Explorer explorer(*face, TopAbs_WIRE); explorer.More(); explorer.Next()) {
          ++wires;
        }
        // One wire is taken as the outer one, so three wires give 2. The test for zero keeps the
        // unsigned subtraction from wrapping round. Unlike face_hole_count, this includes inner
        // wires shared with other faces.
        return wires == 0 ? 0 : wires - 1;
      },
      [](const Standard_Failure&) { return std::uint64_t{0}; });
}

// ---- Boxes -----------------------------------------------------------------------------------

Box bounding_box_or_zero(const Shape& shape) {
  if (!shape) return {};
  Shape::Impl& impl = *shape.impl();
  // Threads asking at the same time wait for one computation. The guard sits inside the callable,
  // so a failure also completes the once-flag and the default box stays as the answer.
  std::call_once(impl.bounds_once, [&impl] {
    impl.bounds = run_guarded([&impl] { return bounding_box(impl.shape); },
                              [](const Standard_Failure&) { return Box{}; });
  });
  return impl.bounds;
}

Box Solid::bounds() const { return bounding_box_or_zero(shape); }

std::array<double, 6> extents_in_frame(const std::vector<const Solid*>& solids,
                                       const PlaneFrame& frame) {
  // Extents come in pairs of low and high along the normal, the x axis and the y axis, so axis a
  // fills entries 2a and 2a + 1.
  const Vec3* axes[3] = {&frame.normal, &frame.x_axis, &frame.y_axis};
  std::array<double, 6> extents{};
  bool first = true;
  for (const Solid* solid : solids) {
    // A null pointer or an empty solid still takes part, with a default box. An empty list leaves
    // all six extents at zero.
    const Box box = (solid != nullptr && solid->shape) ? solid->bounds() : Box{};
    for (int corner = 0; corner < 8; ++corner) {
      // The three low bits of `corner` choose max or min for x, y and z: corner 5, binary 101,
      // takes max x, min y and max z.
      const Vec3 point = {((corner & 1) ? box.max : box.min).x, ((corner & 2) ? box.max : box.min).y,
                          ((corner & 4) ? box.max : box.min).z};
      for (int a = 0; a < 3; ++a) {
        const Vec3& axis = *axes[a];
        const double along = (point[0] - frame.origin[0]) * axis[0] +
                             (point[1] - frame.origin[1]) * axis[1] +
                             (point[2] - frame.origin[2]) * axis[2];
        // The very first corner seeds both ends, so extents that lie wholly above or below zero do
        // not keep the initial 0.
        if (first || along < extents[2 * a]) extents[2 * a] = along;
        if (first || along > extents[2 * a + 1]) extents[2 * a + 1] = along;
      }
      first = false;
    }
  }
  return extents;
}

bool flat_sided_extents_in_frame(const Shape& body, const PlaneFrame& frame, std::array<double, 6>& extents) {
  if (!body || body.impl()->vertices.empty()) return false;
  const Shape::Impl& impl = *body.impl();
  // With flat faces and straight edges the extremes lie at vertices, so these suffice. Both tests
  // are needed: a disc is flat, yet its rim reaches beyond its vertex.
  return run_guarded(
      [&] {
        for (const TopoDS_Face& face : impl.faces) {
          if (BRepAdaptor_Surface(face, Standard_False).GetType() != GeomAbs_Plane) return false;
        }
        for (const TopoDS_Edge& edge : impl.edges) {
          // A degenerated edge has no 3D curve to adapt, so it is ruled out before the adaptor is
          // built.
          if (BRep_Tool::Degenerated(edge) || BRepAdaptor_Curve(edge).GetType() != GeomAbs_Line) return false;
        }
        const Vec3* axes[3] = {&frame.normal, &frame.x_axis, &frame.y_axis};
        std::array<double, 6> found{};
        bool first = true;
        for (const TopoDS_Vertex& vertex : impl.vertices) {
          const gp_Pnt point = BRep_Tool::Pnt(vertex);
          const double slack = BRep_Tool::Tolerance(vertex);
          for (int a = 0; a < 3; ++a) {
            const Vec3& axis = *axes[a];
            const double along = (point.X() - frame.origin[0]) * axis[0] + (point.Y() - frame.origin[1]) * axis[1] +
                                 (point.Z() - frame.origin[2]) * axis[2];
            // Each vertex counts as a ball of its tolerance: a point at 10 with tolerance 0.01
            // spans 9.99 to 10.01. This takes the frame's axes to be of unit length.
            if (first || along - slack < found[2 * a]) found[2 * a] = along - slack;
            if (first || along + slack > found[2 * a + 1]) found[2 * a + 1] = along + slack;
          }
          first = false;
        }
        // The caller's array is written only after every vertex was read, so a false answer leaves
        // it untouched.
        extents = found;
        return true;
      },
      [](const Standard_Failure&) { return false; });
}

}  // namespace kelvo::kernel
