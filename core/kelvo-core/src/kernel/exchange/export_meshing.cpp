/*
 * Turns exact bodies into triangles, for a single body as welded triangles and for an export as
 * one compound whose faces carry them. Both routes mesh a topology-only copy, so the caller's
 * faces keep the triangulation they had. The export route checks and copies the bodies one by one,
 * meshes the copies together, then removes triangles that collapse in single precision. The
 * remaining functions read a triangulation back into flat position and index arrays and compute
 * its box. Refusals are reported through the error argument together with an empty result.
 */
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "exchange/exchange_guard.hpp"
#include "exchange/export_meshing.hpp"
#include "exchange/mesh_import.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kBodyNoGeometry{"kernel.body_no_behind", "That body has no geometry behind it"};
constexpr MessageTemplate kAlreadyTriangles{"kernel.body_already_triangles", "That body is already triangles"};
constexpr MessageTemplate kChordalTolerance{
    "kernel.tolerance_must_greater_zero_largest_distance",
    "The tolerance must be greater than zero - it is the largest distance, in millimetres, the triangles may "
    "stand off the exact surface"};
constexpr MessageTemplate kAngularTolerance{"kernel.angular_tolerance_must_more_0_most",
                                            "The angular tolerance must be more than 0 and at most 90 degrees"};
constexpr MessageTemplate kNotCopied{"kernel.body_not_copied_triangulated",
                                     "The body could not be copied to be triangulated"};
constexpr MessageTemplate kNoFaceToTriangulate{"kernel.body_no_face_triangulate",
                                               "That body has no face to triangulate"};
constexpr MessageTemplate kExportTolerance{
    "kernel.export_tolerance_must_greater_zero_largest",
    "The export tolerance must be greater than zero — it is the largest distance, in millimetres, the exported "
    "surface may differ from the model"};
constexpr MessageTemplate kExportBodyInvalid{
    "kernel.bodies_not_valid_solid_not_print",
    "One of the bodies is not a valid solid and would not print or open correctly elsewhere — check the model "
    "for self-intersections"};

// A copy sharing the shape's geometry but not its faces, so that meshing it leaves the triangles
// of the shape (and of everything sharing its faces) alone.
TopoDS_Shape topology_copy(const TopoDS_Shape& shape) {
  // The two false flags leave geometry and mesh uncopied: the copy refers to the same surfaces and
  // curves but has faces of its own, and a triangulation is stored on the face.
  BRepBuilderAPI_Copy copier(shape, Standard_False, Standard_False);
  return copier.IsDone() ? copier.Shape() : TopoDS_Shape();
}

// Cleaned, then meshed; not in parallel, so that one shape meshes the same way in every run.
bool mesh_copy(const TopoDS_Shape& copy, double linear, double angular) {
  // The mesher may keep a triangulation it finds fine enough, so clearing first makes the result
  // depend on the two tolerances alone.
  BRepTools::Clean(copy);
  BoundedOperation bound("the meshing");
  const BRepMesh_IncrementalMesh mesher(copy, mesh_parameters(linear, angular), bound.range());
  // A finished mesher is not enough: a run that the bound stopped counts as a failure too, so a
  // partly meshed shape is not passed on.
  return mesher.IsDone() && !bound.stopped();
}

// The mesh files hold single-precision numbers: corners a float cannot tell apart are one point there.
bool same_point(const gp_Pnt& a, const gp_Pnt& b) {
  // Near 1000 neighbouring floats lie about 0.00006 apart, so x values of 1000 and 1000.00001
  // compare equal here although they differ as doubles.
  return static_cast<float>(a.X()) == static_cast<float>(b.X()) && static_cast<float>(a.Y()) == static_cast<float>(b.Y()) &&
         static_cast<float>(a.Z()) == static_cast<float>(b.Z());
}

// The face's nodes (with their surface parameters and normals) and no triangle: Open CASCADE's
// arrays cannot shrink to nothing in place.
Handle(Poly_Triangulation) nodes_only(const Handle(Poly_Triangulation)& source) {
  Handle(Poly_Triangulation) bare = new Poly_Triangulation();
  // Precision is chosen before the nodes go in, so that they are stored with the same width as in
  // the source.
  bare->SetDoublePrecision(source->IsDoublePrecision());
  const Standard_Integer nodes = source->NbNodes();
  bare->ResizeNodes(nodes, Standard_False);
  // The parameter and normal arrays take their length from the node count, so they are added after
  // the nodes are sized and before the loop writes into them.
  if (source->HasUVNodes()) bare->AddUVNodes();
  if (source->HasNormals()) bare->AddNormals();
  for (Standard_Integer node = 1; node <= nodes; ++node) {
    bare->SetNode(node, source->Node(node));
    if (source->HasUVNodes()) bare->SetUVNode(node, source->UVNode(node));
    if (source->HasNormals()) bare->SetNormal(node, source->Normal(node));
  }
  // The recorded deflection goes along, so the replacement still tells how finely the face was
  // meshed.
  bare->Deflection(source->Deflection());
  return bare;
}

}  // namespace

// Checks the arguments, then meshes a throwaway copy and collects its triangles. An Open CASCADE
// failure raised on the way becomes an error message with an empty result, unlike in
// export_compound, which lets it through.
TriangulatedShape to_mesh(const Shape& body, double chordal_tolerance, double angular_tolerance_degrees,
                          KernelError& error) {
  if (!body || occt_shape(body).IsNull()) {
    error.set(kBodyNoGeometry);
    return {};
  }
  if (body.impl()->triangles) {
    error.set(kAlreadyTriangles);
    return {};
  }
  // Written as a negated comparison so that NaN is refused along with zero and negative values;
  // the angle check below works the same way.
  if (!(chordal_tolerance > 0.0)) {
    error.set(kChordalTolerance);
    return {};
  }
  if (!(angular_tolerance_degrees > 0.0 && angular_tolerance_degrees <= 90.0)) {
    error.set(kAngularTolerance);
    return {};
  }
  return run_guarded(
      [&] {
        const TopoDS_Shape copy = topology_copy(occt_shape(body));
        if (copy.IsNull()) {
          error.set(kNotCopied);
          return TriangulatedShape{};
        }
        // The mesher wants radians: 15 degrees gives pi / (180 / 15) = pi / 12, about 0.26, and
        // the upper limit of 90 gives pi / 2.
        if (!mesh_copy(copy, chordal_tolerance, std::numbers::pi / (180.0 / angular_tolerance_degrees))) {
          error.set(kTriangulationFailed);
          return TriangulatedShape{};
        }
        TriangulatedShape result = shape_triangles(copy);
        // Meshing can succeed on a shape that yields no triangles, for example one made of edges
        // only, so the outcome is tested and not just the mesher's status.
        if (result.mesh.triangles.empty()) {
          error.set(kNoFaceToTriangulate);
          return TriangulatedShape{};
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kTriangulationFailedBecause, {{"because", failure_reason(failure)}});
        return TriangulatedShape{};
      });
}

// An open body is still exported and only listed in open_bodies, while an invalid one refuses the
// whole export. Each refusal after the first body clears the list, so a caller does not see
// positions from a run that gave no shape.
TopoDS_Shape export_compound(const std::vector<Shape>& bodies, double tolerance,
                             std::vector<std::uint64_t>& open_bodies, KernelError& error) {
  open_bodies.clear();
  if (bodies.empty()) {
    error.set(kNothingToExport);
    return {};
  }
  if (!(tolerance > 0.0)) {
    error.set(kExportTolerance);
    return {};
  }
  BRep_Builder builder;
  // Two compounds hold the same copies: the first keeps every body in order for the caller, the
  // second gathers only what has to be meshed. A copy added to both shares its faces, so triangles
  // made through the second appear in the first.
  TopoDS_Compound all, exact;
  builder.MakeCompound(all);
  builder.MakeCompound(exact);
  bool any_exact = false;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const Shape& body = bodies[i];
    if (!body || occt_shape(body).IsNull()) {
      open_bodies.clear();
      error.set(kExportBodyNoGeometry);
      return {};
    }
    const TopoDS_Shape& shape = occt_shape(body);
    // A mesh body skips the validity check, the copy and the meshing. Being absent from the second
    // compound, it is neither cleaned nor stripped of degenerate triangles and keeps its triangles
    // as they are.
    if (body.impl()->triangles) {
      if (!body.impl()->closed_triangles) open_bodies.push_back(i);
      builder.Add(all, shape);
      continue;
    }
    // The check includes the geometry, not just the topology, and runs on one thread.
    const BRepCheck_Analyzer analyzer(shape, Standard_True, Standard_False);
    if (!analyzer.IsValid()) {
      open_bodies.clear();
      error.kind = KernelError::Kind::result_invalid;
      error.set(kExportBodyInvalid);
      return {};
    }
    if (!every_edge_joins_two_faces(shape)) open_bodies.push_back(i);
    const TopoDS_Shape copy = topology_copy(shape);
    builder.Add(all, copy);
    builder.Add(exact, copy);
    any_exact = true;
  }
  // With mesh bodies alone there is nothing to triangulate, and the compound is already complete.
  if (!any_exact) return all;
  if (!mesh_copy(exact, tolerance, kExportAngle)) {
    open_bodies.clear();
    error.set(kTriangulationFailed);
    return {};
  }
  drop_degenerate_triangles(exact);
  return all;
}

bool every_edge_joins_two_faces(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape faces_of_edge;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces_of_edge);
  // Without this an edgeless shape would pass the loop untested and be reported as closed.
  if (faces_of_edge.IsEmpty()) return false;
  for (Standard_Integer i = 1; i <= faces_of_edge.Extent(); ++i) {
    // A degenerated edge, such as the pole of a sphere, has no length in space and borders one
    // face only, so counting it would make a closed sphere look open.
    if (BRep_Tool::Degenerated(TopoDS::Edge(faces_of_edge.FindKey(i)))) continue;
    if (faces_of_edge(i).Extent() != 2) return false;
  }
  return true;
}

// Compacts each face's triangle array in one pass: survivors move down over dropped ones, then the
// tail is cut off. With four triangles of which the second is dropped, the third moves to slot 2,
// the fourth to slot 3, and the array shrinks to three.
void drop_degenerate_triangles(const TopoDS_Shape& shape) {
  BRep_Builder builder;
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull()) continue;
    const Standard_Integer count = triangulation->NbTriangles();
    Standard_Integer kept = 0;
    for (Standard_Integer t = 1; t <= count; ++t) {
      const Poly_Triangle triangle = triangulation->Triangle(t);
      Standard_Integer a = 0, b = 0, c = 0;
      triangle.Get(a, b, c);
      // The index test comes first, as it settles the matter without reading any node.
      if (a == b || b == c || a == c) continue;
      const gp_Pnt pa = triangulation->Node(a), pb = triangulation->Node(b), pc = triangulation->Node(c);
      if (same_point(pa, pb) || same_point(pb, pc) || same_point(pa, pc)) continue;
      ++kept;
      // Slots below the read position have been examined already, so overwriting them loses
      // nothing.
      if (kept != t) triangulation->SetTriangle(kept, triangle);
    }
    if (kept == count) continue;
    if (kept > 0) {
      triangulation->ResizeTriangles(kept, Standard_True);
    } else {
      // The face gets a new triangulation here, while in the other branch the existing one is
      // shortened in place.
      builder.UpdateFace(face, nodes_only(triangulation));
    }
  }
}

void append_triangulation(const Handle(Poly_Triangulation)& triangulation, const TopLoc_Location& location,
                          ImportedMesh& mesh) {
  if (triangulation.IsNull() || triangulation->NbNodes() == 0) return;
  // Indices start after the vertices already present: 24 numbers are 8 vertices, so node 1 of this
  // triangulation becomes index 8. Open CASCADE counts nodes from 1, hence the subtraction further
  // down.
  const auto first = static_cast<std::uint32_t>(mesh.positions.size() / 3);
  // An identity location skips the transformation, so those coordinates pass through without any
  // arithmetic.
  const bool located = !location.IsIdentity();
  const gp_Trsf& placement = location.Transformation();
  const Standard_Integer nodes = triangulation->NbNodes();
  mesh.positions.reserve(mesh.positions.size() + 3 * static_cast<std::size_t>(nodes));
  for (Standard_Integer node = 1; node <= nodes; ++node) {
    gp_Pnt point = triangulation->Node(node);
    if (located) point.Transform(placement);
    mesh.positions.insert(mesh.positions.end(), {point.X(), point.Y(), point.Z()});
  }
  const Standard_Integer triangles = triangulation->NbTriangles();
  mesh.indices.reserve(mesh.indices.size() + 3 * static_cast<std::size_t>(triangles));
  for (Standard_Integer t = 1; t <= triangles; ++t) {
    Standard_Integer a = 0, b = 0, c = 0;
    triangulation->Triangle(t).Get(a, b, c);
    mesh.indices.insert(mesh.indices.end(), {first + static_cast<std::uint32_t>(a - 1), first + static_cast<std::uint32_t>(b - 1),
                                             first + static_cast<std::uint32_t>(c - 1)});
  }
}

// Returns whether every coordinate is finite, and fills the box in either case. Fewer than three
// numbers leave a zero box and count as finite.
bool bound_positions(ImportedMesh& mesh) {
  mesh.min = mesh.max = Vec3{};
  if (mesh.positions.size() < 3) return true;
  // Starting from the first vertex rather than from zero keeps the origin out of the box of a mesh
  // that lies away from it.
  mesh.min = mesh.max = {mesh.positions[0], mesh.positions[1], mesh.positions[2]};
  bool finite = true;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const double value = mesh.positions[i];
    finite = finite && std::isfinite(value);
    double& low = mesh.min[i % 3];
    double& high = mesh.max[i % 3];
    // A NaN after the first vertex leaves the box unchanged, because std::min and std::max keep
    // their first argument when the comparison is false; an infinity does enter the box.
    low = std::min(low, value);
    high = std::max(high, value);
  }
  return finite;
}

ImportedMesh triangulation_to_triangles(const Handle(Poly_Triangulation)& triangulation) {
  ImportedMesh mesh;
  append_triangulation(triangulation, TopLoc_Location(), mesh);
  bound_positions(mesh);
  return mesh;
}

}  // namespace kelvo::kernel
