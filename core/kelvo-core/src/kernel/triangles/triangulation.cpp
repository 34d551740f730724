/*
 * Turns a body's faces into flat lists of positions, normals and triangle indices at a numbered
 * quality level, meshing the body first when it has no mesh at that level. A level becomes
 * deflections scaled to the body's size, the mesher writes triangulations onto the faces, and the
 * reader then walks the faces in order and appends to the lists. The mesh lives on the shape
 * itself, so while any shared reader is counted a body is meshed on an unshared copy, whose mesh
 * can later be handed back to the original. A body's recorded level is believed only while its
 * faces still hold the same triangulation objects that were recorded with it.
 */
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepTools.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Surface.hxx>
#include <Poly_Triangulation.hxx>
#include <TopLoc_Location.hxx>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <unordered_set>
#include <stdexcept>
#include <utility>

#include "base/platform.hpp"
#include "shape/shape_checks.hpp"
#include "triangles/mesh_lending.hpp"
#include "shape/occt_guard.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kSmallestDeflection = 1e-6;
constexpr double kNormalResolution = 1e-7;

constexpr MessageTemplate kBodyNoSolidTessellate{"kernel.body_no_solid_tessellate",
                                                 "That body has no solid to tessellate"};
constexpr MessageTemplate kProducedNoTriangles{"kernel.produced_no_triangles_body",
                                               "The geometry kernel produced no triangles for that body"};

// Whether every face still carries the triangulation this shape's meshing gave it.
bool faces_keep_their_meshes(const Shape::Impl& impl) {
  // The record is emptied before each meshing, so a body with faces whose meshing did not finish
  // fails here. A body without faces passes with 0 == 0.
  if (impl.face_meshes.size() != impl.faces.size()) return false;
  for (std::size_t i = 0; i < impl.faces.size(); ++i) {
    TopLoc_Location location;
    // This compares handles, not contents: a triangulation replaced by an equal one still counts
    // as lost, and so does one that was removed.
    if (BRep_Tool::Triangulation(impl.faces[i], location) != impl.face_meshes[i]) return false;
  }
  return true;
}

// How a face's vertex normals are found: from its surface at each node's UV when it has both,
// else from the face's plane; anything else points up.
class FaceNormals {
public:
  FaceNormals(const TopoDS_Face& face, const Handle(Poly_Triangulation)& triangulation) : face_(face) {
    TopLoc_Location location;
    const Handle(Geom_Surface)& surface = BRep_Tool::Surface(face, location);
    if (!surface.IsNull() && triangulation->HasUVNodes()) {
      // The surface comes without its location, so normals computed from it are in the surface's
      // own frame and at() has to turn them by the transform kept here. First derivatives are
      // enough for a normal.
      properties_.emplace(surface, 1, kNormalResolution);
      surface_transform_ = location.Transformation();
      located_ = !location.IsIdentity();
    }
    reversed_ = face.Orientation() == TopAbs_REVERSED;
  }

  gp_XYZ at(const Handle(Poly_Triangulation)& triangulation, Standard_Integer node) {
    gp_XYZ normal(0.0, 0.0, 1.0);
    bool found = false;
    if (properties_) {
      const gp_Pnt2d uv = triangulation->UVNode(node);
      properties_->SetParameters(uv.X(), uv.Y());
      if (properties_->IsNormalDefined()) {
        gp_Dir direction = properties_->Normal();
        if (located_) direction.Transform(surface_transform_);
        normal = direction.XYZ();
        found = true;
      }
    }
    // Reached when the face has no surface or no UV nodes, and also at single nodes where the
    // surface has no defined normal, such as the tip of a cone.
    if (!found) normal = fallback();
    // Applied to the fallback as well, and matched by the swapped corners in read_face_triangles:
    // normals and winding of a reversed face must turn together.
    if (reversed_) normal.Reverse();
    return normal;
  }

private:
  // Worked out at the first node that needs it and kept for the rest of the face. The adaptor
  // already applies the face's location, so the result must not go through surface_transform_
  // again.
  gp_XYZ fallback() {
    if (!fallback_) {
      const BRepAdaptor_Surface adaptor(face_, Standard_False);
      fallback_ = adaptor.GetType() == GeomAbs_Plane ? adaptor.Plane().Axis().Direction().XYZ()
                                                      : gp_XYZ(0.0, 0.0, 1.0);
    }
    return *fallback_;
  }

  // Held by reference: the face must outlive this object.
  const TopoDS_Face& face_;
  std::optional<GeomLProp_SLProps> properties_;
  gp_Trsf surface_transform_;
  bool located_ = false;
  bool reversed_ = false;
  std::optional<gp_XYZ> fallback_;
};

void append_xyz(std::vector<double>& out, const gp_XYZ& xyz) {
  out.push_back(xyz.X());
  out.push_back(xyz.Y());
  out.push_back(xyz.Z());
}

// Holds the last number given out. A donor takes the old value plus one, so the first is 1;
// relaxed order is enough because the numbers only have to differ, not to order other memory.
std::atomic<std::uint64_t> last_donor_number{0};

// Room for every face's triangles at once: growing face by face would copy the lists over and over.
void reserve_face_triangles(const ElementRuns<TopoDS_Face>& faces, DisplayMesh& mesh) {
  std::size_t nodes = 0, triangles = 0;
  for (const TopoDS_Face& face : faces) {
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull()) continue;
    nodes += static_cast<std::size_t>(triangulation->NbNodes());
    triangles += static_cast<std::size_t>(triangulation->NbTriangles());
  }
  mesh.positions.reserve(3 * nodes);
  mesh.normals.reserve(3 * nodes);
  mesh.indices.reserve(3 * triangles);
  // Sized by all faces, including those without a triangulation, because each face gets a count
  // even when it is zero.
  mesh.faceTriangleCounts.reserve(faces.size());
}

}  // namespace

double optimal_box_diagonal(const TopoDS_Shape& shape) {
  Bnd_Box box;
  // The two false flags leave out any triangulation already on the shape and its tolerances. The
  // diagonal thus depends on geometry alone, and an earlier mesh cannot shift the deflection a
  // level stands for.
  BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
  return box.IsVoid() ? 0.0 : std::sqrt(box.SquareExtent());
}

// The linear deflection is the gap between a circle as wide as the diagonal and the middle of a
// side of its inscribed polygon with `level` sides. For level 12 and diagonal 100 that is 50 * (1
// - cos 15°), about 1.70, with an angle of 2 pi / 12, about 0.524. A zero diagonal yields the
// smallest deflection instead of zero. The level must be positive, since it divides.
LevelDeflections level_deflections(std::int32_t level, double diagonal) {
  const double n = static_cast<double>(level);
  return {std::max(kSmallestDeflection, diagonal * 0.5 * (1.0 - std::cos(kPi / n))), 2.0 * kPi / n};
}

namespace {
std::atomic<std::int64_t> shared_shape_readers{0};
// The innermost live scope of this thread, or null. Being per thread, it needs no lock, and copies
// made on one thread are not found from another.
thread_local MeshesMadeApart* meshes_made_apart = nullptr;
}  // namespace

// Scopes form a stack through outer_, so they must end in reverse order on the thread that began
// them.
MeshesMadeApart::MeshesMadeApart() : outer_(meshes_made_apart) { meshes_made_apart = this; }
MeshesMadeApart::~MeshesMadeApart() { meshes_made_apart = outer_; }

// Leaves the list empty, so a scope that goes on living records afresh and does not find the
// copies taken out.
std::vector<MeshesMadeApart::Made> MeshesMadeApart::take() { return std::exchange(made, {}); }

// Returns the shape that carries the mesh, which may be a copy: callers must read faces from the
// result, not from the argument. An empty result means failure.
Shape meshed_at_level(const Shape& shape, std::int32_t level, KernelError& error) {
  Shape::Impl& impl = *shape.impl();
  // Meshing in place is allowed for a private copy or while no reader is counted. The last case
  // writes nothing, because triangulate_at_level returns at once when the level is already there.
  if (impl.private_copy || !shapes_read_beside() || (level == impl.meshed_level && faces_keep_their_meshes(impl))) {
    return triangulate_at_level(impl, level, error) ? shape : Shape();
  }
  // Within a scope, a second request for the same body and level gets the copy made before. Bodies
  // are matched by identity, so an equal body with another Impl is meshed separately.
  if (meshes_made_apart) {
    for (const MeshesMadeApart::Made& made : meshes_made_apart->made) {
      if (made.shape.impl() == shape.impl() && made.level == level) return made.meshed;
    }
  }
  // The topology copied, the geometry shared: the mesher writes onto the copy's faces and edges,
  // and reads the very surfaces the shape's own meshing would, so the drawing comes out alike.
  Shape copy = unshared_copy(shape);
  // A copy that still had the same Impl would put the mesh on the shared body after all, so it
  // counts as a failure.
  if (!copy || copy.impl() == shape.impl()) {
    error.set(kTriangulationFailed);
    return {};
  }
  // Marked before meshing, so that later calls given this copy mesh it in place instead of copying
  // it again.
  copy.impl()->private_copy = true;
  if (!triangulate_at_level(*copy.impl(), level, error)) return Shape();
  if (meshes_made_apart) meshes_made_apart->made.push_back({shape, copy, level});
  return copy;
}

bool triangulate_at_level(Shape::Impl& impl, std::int32_t level, KernelError& error) {
  if (level == impl.meshed_level && faces_keep_their_meshes(impl)) return true;
  // Old triangulations have to go first: the incremental mesher keeps those that already meet the
  // tolerance, so a finer mesh left from a higher level would survive a request for a coarser one.
  BRepTools::Clean(impl.shape);
  // The record is reset before the mesher runs and written again only after success, so an early
  // return or an exception cannot leave a level claimed for a mesh that is not there.
  impl.meshed_level = 0;
  impl.face_meshes.clear();
  const LevelDeflections deflections = level_deflections(level, optimal_box_diagonal(impl.shape));
  // Not in parallel: the same shape must mesh the same way in every run.
  BoundedOperation bound("the meshing");
  const BRepMesh_IncrementalMesh mesher(impl.shape, mesh_parameters(deflections.linear, deflections.angular),
                                        bound.range());
  if (bound.fail_if_stopped(error)) {
    // The body keeps no half of a mesh: its next drawing meshes it whole.
    BRepTools::Clean(impl.shape);
    return false;
  }
  if (!mesher.IsDone()) {
    error.set(kTriangulationFailed);
    return false;
  }
  impl.face_meshes.reserve(impl.faces.size());
  for (const TopoDS_Face& face : impl.faces) {
    TopLoc_Location location;
    // One entry per face, null included, in the order of impl.faces: faces_keep_their_meshes
    // compares the two lists by index.
    impl.face_meshes.push_back(BRep_Tool::Triangulation(face, location));
  }
  impl.meshed_level = level;
  return true;
}

// Appends to whatever `out` already holds and leaves the per-face count to the caller. A face
// without a triangulation adds nothing. Vertices are not merged across faces, so a node on a
// shared edge appears once for each face, with that face's own normal.
void read_face_triangles(const TopoDS_Face& face, DisplayMesh& out) {
  TopLoc_Location location;
  const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
  if (triangulation.IsNull()) return;
  const gp_Trsf& placement = location.Transformation();
  const bool located = !location.IsIdentity();
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  // Must be taken before any node of this face is appended, since the indices count from it.
  const auto base = static_cast<std::uint32_t>(out.positions.size() / 3);
  FaceNormals normals(face, triangulation);
  const Standard_Integer nodes = triangulation->NbNodes();
  for (Standard_Integer node = 1; node <= nodes; ++node) {
    gp_Pnt point = triangulation->Node(node);
    if (located) point.Transform(placement);
    append_xyz(out.positions, point.XYZ());
    append_xyz(out.normals, normals.at(triangulation, node));
  }
  const Standard_Integer triangles = triangulation->NbTriangles();
  for (Standard_Integer t = 1; t <= triangles; ++t) {
    Standard_Integer i = 0, j = 0, k = 0;
    triangulation->Triangle(t).Get(i, j, k);
    // Nodes count from 1 and the output from 0: with 24 vertices already in the list, node 1
    // becomes 24 and node 3 becomes 26.
    const auto corner = [base](Standard_Integer n) { return base + static_cast<std::uint32_t>(n) - 1; };
    out.indices.push_back(corner(i));
    out.indices.push_back(corner(reversed ? k : j));
    out.indices.push_back(corner(reversed ? j : k));
  }
}

// `first` and `count` are in triples, not doubles: first 2 and count 1 read values[6] to
// values[8]. Points are rotated, scaled and then moved; directions take the matrix alone, which
// carries no scale, so unit normals keep their length.
void append_transformed(const std::vector<double>& values, std::size_t first, std::size_t count,
                        const gp_Trsf& transform, bool directions, std::vector<double>& out) {
  const bool identity = transform.Form() == gp_Identity;
  const gp_Mat& matrix = transform.HVectorialPart();
  const double scale = transform.ScaleFactor();
  const gp_XYZ& translation = transform.TranslationPart();
  for (std::size_t i = first; i < first + count; ++i) {
    gp_XYZ xyz(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
    if (!identity) {
      xyz.Multiply(matrix);
      if (!directions) {
        if (scale != 1.0) xyz.Multiply(scale);
        xyz.Add(translation);
      }
    }
    append_xyz(out, xyz);
  }
}

const std::string& instance_token() {
  static const std::string token = [] {
    std::uint32_t random[2] = {0, 0};
    try {
      platform::fill_random(random, sizeof random);
    } catch (const std::runtime_error&) {
      // The clock below still tells processes apart.
    }
    // If the random words stay zero, the token rests on the clock alone. The multiplier is odd, so
    // different clock values still give different products modulo 2^64.
    const auto nanoseconds = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    const std::uint64_t mixed =
        (std::uint64_t{random[0]} << 32) ^ (nanoseconds * 0x9E3779B97F4A7C15ULL) ^ std::uint64_t{random[1]};
    // Sixteen hexadecimal digits and the terminator; %016llx pads with zeros, so the token has the
    // same length for every value.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(mixed));
    return std::string(text, 16);
  }();
  return token;
}

// ---- Donors --------------------------------------------------------------------------------------

MeshDonor::MeshDonor(std::shared_ptr<Shape::Impl> lent)
    : number(last_donor_number.fetch_add(1, std::memory_order_relaxed) + 1), shape(std::move(lent)) {}

// Builds everything in local lists and moves them into the donor at the end. If meshing fails,
// level stays 0 and the old lists no longer count; asking for the level already held changes
// nothing, not even the generation.
bool MeshDonor::tessellate_at(std::int32_t wanted) {
  if (wanted == level) return true;
  // Until the new lists are in, the old ones count as empty.
  level = 0;
  KernelError ignored;
  const Shape meshed = meshed_at_level(Shape(shape), wanted, ignored);
  if (!meshed) return false;
  const auto& faces = meshed.impl()->faces;
  const std::size_t face_count = faces.size();
  DisplayMesh mesh;
  std::vector<std::uint32_t> first_vertex, vertex_count, first_index;
  first_vertex.reserve(face_count);
  vertex_count.reserve(face_count);
  first_index.reserve(face_count);
  reserve_face_triangles(faces, mesh);
  for (const TopoDS_Face& face : faces) {
    // Starts are noted before the face is read and counts taken as differences after it. A face
    // without triangles still gets its entry, with a count of zero, so the per-face lists stay
    // parallel to the faces.
    const auto vertices_before = static_cast<std::uint32_t>(mesh.positions.size() / 3);
    const auto indices_before = static_cast<std::uint32_t>(mesh.indices.size());
    read_face_triangles(face, mesh);
    first_vertex.push_back(vertices_before);
    first_index.push_back(indices_before);
    vertex_count.push_back(static_cast<std::uint32_t>(mesh.positions.size() / 3) - vertices_before);
    mesh.faceTriangleCounts.push_back((static_cast<std::uint32_t>(mesh.indices.size()) - indices_before) / 3);
  }
  // Taken from the meshed body, which may be a copy, so that the edges belong to the same mesh as
  // the triangles, and before the first member is replaced.
  std::vector<EdgePolyline> records = edge_records(meshed);
  positions = std::move(mesh.positions);
  normals = std::move(mesh.normals);
  indices = std::move(mesh.indices);
  face_triangle_counts = std::move(mesh.faceTriangleCounts);
  face_first_vertex = std::move(first_vertex);
  face_vertex_count = std::move(vertex_count);
  face_first_index = std::move(first_index);
  edges = std::move(records);
  level = wanted;
  // Each refill changes the cache key, so lists that went from one level to another and back are
  // not mistaken for the earlier ones.
  ++generation;
  return true;
}

// The token separates processes, the number separates donors and the generation separates refills
// of one donor: donor 3 in generation 2 at level 24 ends in -3-2-24.
std::string tessellation_cache_key(const MeshDonor& donor, std::int32_t level) {
  return instance_token() + "-" + std::to_string(donor.number) + "-" + std::to_string(donor.generation) + "-" +
         std::to_string(level);
}

// ---- The display tessellation --------------------------------------------------------------------

DisplayMesh tessellate(const Shape& shape, std::int32_t level, KernelError& error) {
  if (!shape) {
    error.set(kBodyNoSolidTessellate);
    return {};
  }
  level = std::max(level, kLowestQualityLevel);
  Shape::Impl& impl = *shape.impl();
  return run_guarded(
      [&] {
        DisplayMesh mesh;
        // A loan is tried only when the body has no mesh of its own recorded at this level. If the
        // lender cannot serve it, the body is meshed below like any other.
        if (impl.loan && impl.meshed_level != level && impl.loan->borrow_triangles(impl.faces.size(), level, mesh)) {
          return mesh;
        }
        // A wire body has nothing to draw as triangles, and that is no failure.
        if (impl.faces.empty()) return DisplayMesh{};
        const Shape meshed = meshed_at_level(shape, level, error);
        // meshed_at_level has already set the error.
        if (!meshed) return DisplayMesh{};
        const auto& faces = meshed.impl()->faces;
        reserve_face_triangles(faces, mesh);
        for (const TopoDS_Face& face : faces) {
          const std::size_t before = mesh.indices.size();
          read_face_triangles(face, mesh);
          mesh.faceTriangleCounts.push_back(static_cast<std::uint32_t>((mesh.indices.size() - before) / 3));
        }
        // Single faces may come out empty and keep a count of zero; it is an error only when the
        // whole body yields no triangle.
        if (mesh.indices.empty() && !impl.faces.empty()) {
          error.set(kProducedNoTriangles);
          return DisplayMesh{};
        }
        return mesh;
      },
      [&](const Standard_Failure& failure) {
        error.set(kTriangulationFailedBecause, {{"because", failure_reason(failure)}});
        return DisplayMesh{};
      });
}


// Answers from the recorded state without meshing anything. The level is raised to the lowest one
// just as in tessellate, so both look for the same mesh.
bool meshes_afresh(const Shape& shape, std::int32_t level) {
  if (!shape) return false;
  level = std::max(level, kLowestQualityLevel);
  const Shape::Impl& impl = *shape.impl();
  if (impl.loan || impl.faces.empty()) return false;
  return !(impl.meshed_level == level && faces_keep_their_meshes(impl));
}

SharedShapesReader::SharedShapesReader() { shared_shape_readers.fetch_add(1, std::memory_order_acq_rel); }
SharedShapesReader::~SharedShapesReader() { shared_shape_readers.fetch_sub(1, std::memory_order_acq_rel); }
// True while at least one reader object lives, on whichever thread. The acquire load pairs with
// the release in the counter's updates.
bool shapes_read_beside() { return shared_shape_readers.load(std::memory_order_acquire) > 0; }

// Gives a body the mesh made on its copy, so that it need not be meshed again. Faces and edges are
// paired by index, so `meshed` must list them in the same order as `shape`; only the counts are
// checked here. The checks that refuse come before Clean, so a refusal leaves the target's own
// mesh in place.
bool adopt_meshes(const Shape& shape, const Shape& meshed, std::int32_t level) {
  if (!shape || !meshed || shape.impl() == meshed.impl()) return false;
  level = std::max(level, kLowestQualityLevel);
  Shape::Impl& target = *shape.impl();
  const Shape::Impl& source = *meshed.impl();
  if (source.meshed_level != level || !faces_keep_their_meshes(source)) return false;
  if (target.faces.size() != source.faces.size() || target.edges.size() != source.edges.size()) return false;
  if (target.meshed_level == level && faces_keep_their_meshes(target)) return true;
  if (!target.private_copy && shapes_read_beside()) return false;
  return run_guarded(
      [&] {
        std::vector<std::pair<Handle(BRep_TFace), Handle(BRep_TFace)>> faces;
        for (std::size_t i = 0; i < target.faces.size(); ++i) {
          faces.emplace_back(Handle(BRep_TFace)::DownCast(target.faces[i].TShape()),
                             Handle(BRep_TFace)::DownCast(source.faces[i].TShape()));
          if (faces.back().first.IsNull() || faces.back().second.IsNull()) return false;
        }
        // An edge's polygon on a face's triangulation is found by the triangulation and by where it
        // stands relative to the edge: the copy's places are its own objects, which the shape's
        // would never equal, so only polygons standing where their edge does can be handed over.
        std::vector<std::pair<Handle(BRep_TEdge), Handle(BRep_TEdge)>> edges;
        // Several entries can share one underlying edge. Without this set its polygons would be
        // appended once per entry.
        std::unordered_set<const TopoDS_TShape*> seen;
        for (std::size_t i = 0; i < target.edges.size(); ++i) {
          if (!seen.insert(target.edges[i].TShape().get()).second) continue;
          edges.emplace_back(Handle(BRep_TEdge)::DownCast(target.edges[i].TShape()),
                             Handle(BRep_TEdge)::DownCast(source.edges[i].TShape()));
          if (edges.back().first.IsNull() || edges.back().second.IsNull()) return false;
          for (const Handle(BRep_CurveRepresentation)& held : edges.back().second->Curves()) {
            if (held->IsPolygonOnTriangulation() && !held->Location().IsIdentity()) return false;
          }
        }
        // Clears the old triangulations together with the edge polygons that refer to them, which
        // would otherwise remain beside the new ones. It must follow the checks above and precede
        // the handing over.
        BRepTools::Clean(target.shape);
        // The triangulation is shared, not copied. That is why the source's face_meshes can be
        // taken over below and still match the target's faces by handle, and why the edge
        // polygons, which are looked up by triangulation, are found on the target too.
        for (const auto& [to, from] : faces) to->Triangulation(from->Triangulation());
        for (const auto& [to, from] : edges) {
          for (const Handle(BRep_CurveRepresentation)& held : from->Curves()) {
            // Only the polygons on triangulations pass over; the target edge keeps its own curves.
            if (held->IsPolygonOnTriangulation()) to->ChangeCurves().Append(held);
          }
        }
        target.face_meshes = source.face_meshes;
        target.meshed_level = level;
        return true;
      },
      [&](const Standard_Failure&) { return false; });
}

}  // namespace kelvo::kernel
