/*
 * Takes a body apart into one free-standing sheet per face and records which of the body's faces,
 * edges and vertices each sheet's elements were copied from. The public unstitch clears the
 * caller's records and hands over to unstitch_impl, which sorts the faces, copies them one at a
 * time and fills two lists in step, so record i describes sheet i. A refusal or a kernel failure
 * sets the error and returns no sheets. The identity history at the end is separate: it describes
 * a body whose elements all stay as they were.
 */
#include "kernel/unstitch.hpp"

#include <BRepBuilderAPI_Copy.hxx>

#include <algorithm>

#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kUnstitchNoFaces{
    "kernel.unstitch_needs_body_faces_take_apart",
    "An unstitch needs a body with faces to take apart and this body has no geometry"};
constexpr MessageTemplate kUnstitchOneFace{
    "kernel.unstitch_takes_body_apart_faces_body",
    "An unstitch takes a body apart into its faces and this body already IS one face"};
constexpr MessageTemplate kUnstitchRefused{"kernel.refused_unstitch",
                                           "The geometry kernel refused that unstitch{because}"};

// What orders a face among the sheets.
struct FaceOrder {
  // Position in the body's own face list, kept because sorting moves the entries.
  std::size_t face = 0;
  double area = 0.0;
  Box box{};
};

// Larger faces come first, and equal areas fall back to the box's lowest x, then y, then z. Areas
// 4, 9, 4 with lowest x 2, 0, 1 give the order 1, 2, 0. The comparisons are exact because a
// tolerance would break the consistent ordering a sort needs.
bool sheet_before(const FaceOrder& a, const FaceOrder& b) {
  if (a.area != b.area) return a.area > b.area;
  for (int axis = 0; axis < 3; ++axis) {
    if (a.box.min[axis] != b.box.min[axis]) return a.box.min[axis] < b.box.min[axis];
  }
  return false;
}

// For each element of the piece's list, the body's position of the first of the face's own
// sub-shapes of that kind the copy made it from; the body's count when none.
std::vector<std::uint64_t> copy_origins(const TopTools_IndexedMapOfShape& members,
                                        const BRepBuilderAPI_Copy& copy,
                                        const ShapePositionIndex& body_list, SubShapeList piece,
                                        TopAbs_ShapeEnum kind) {
  // The none value is larger than any real position, so the minimum taken below replaces it at the
  // first match.
  std::vector<std::uint64_t> origins(piece.size(), body_list.none());
  const ShapePositionIndex piece_list(piece);
  for (auto member_at = members.cbegin(); member_at != members.cend(); ++member_at) {
    const TopoDS_Shape& member = *member_at;
    if (member.ShapeType() != kind) continue;
    const std::size_t at = body_list.position_of(member);
    if (at == body_list.none()) continue;
    const std::size_t copied = piece_list.position_of(copy.ModifiedShape(member));
    // Two members may lead to the same copied element. The lowest body position wins, whatever
    // order the map is walked in: 7 and then 3 leaves 3.
    if (copied != piece_list.none()) origins[copied] = std::min<std::uint64_t>(origins[copied], at);
  }
  return origins;
}

std::vector<Solid> unstitch_impl(const Shape& body, KernelError& error,
                                 std::vector<LumpOrigins>* origins) {
  if (occt_shape(body).IsNull() || body.face_count() == 0) {
    error.set(kUnstitchNoFaces);
    return {};
  }
  // With this case refused, a successful unstitch yields at least two sheets.
  if (body.face_count() == 1) {
    error.set(kUnstitchOneFace);
    return {};
  }
  return run_guarded(
      [&] {
        const ElementRuns<TopoDS_Face>& faces = body.impl()->faces;
        std::vector<FaceOrder> order;
        order.reserve(faces.size());
        for (std::size_t f = 0; f < faces.size(); ++f) {
          order.push_back({f, area_of(faces[f]), bounding_box(faces[f])});
        }
        // Stable, so faces that tie on area and box corner keep the body's order.
        std::stable_sort(order.begin(), order.end(), &sheet_before);
        const ShapePositionIndex body_faces(faces_of(body));
        const ShapePositionIndex body_edges(edges_of(body));
        const ShapePositionIndex body_vertices(vertices_of(body));
        std::vector<Solid> sheets;
        std::vector<LumpOrigins> records;
        for (const FaceOrder& entry : order) {
          const TopoDS_Face& face = faces[entry.face];
          // The geometry is duplicated and the mesh is not. An edge shared by two faces becomes a
          // separate edge in each sheet, and both records point to the same body edge.
          BRepBuilderAPI_Copy copy(face, Standard_True, Standard_False);
          Solid sheet = wrap_shape(copy.Shape());
          TopTools_IndexedMapOfShape members;
          TopExp::MapShapes(face, members);
          records.push_back(
              {copy_origins(members, copy, body_faces, faces_of(sheet.shape), TopAbs_FACE),
               copy_origins(members, copy, body_edges, edges_of(sheet.shape), TopAbs_EDGE),
               copy_origins(members, copy, body_vertices, vertices_of(sheet.shape),
                            TopAbs_VERTEX)});
          sheets.push_back(std::move(sheet));
        }
        // Handed over only once every face is copied, so a failure part way leaves no partial
        // records.
        if (origins != nullptr) *origins = std::move(records);
        return sheets;
      },
      [&](const Standard_Failure& failure) {
        error.set(kUnstitchRefused, {{"because", failure_reason(failure)}});
        return std::vector<Solid>{};
      });
}

}  // namespace

std::vector<Solid> unstitch(const Shape& body, KernelError& error,
                            std::vector<LumpOrigins>& origins) {
  // The refusals return without touching the records, so old entries would survive without this.
  origins.clear();
  return unstitch_impl(body, error, &origins);
}

ElementHistory identity_element_history(const Shape& body) {
  ElementHistory history;
  history.faces = identity_lineage(body.face_count());
  // One empty entry per face: nothing is generated from any of them. Edges and vertices follow the
  // same pattern.
  history.faces_generated.assign(body.face_count(), {});
  history.edges = identity_lineage(body.edge_count());
  history.edges_generated.assign(body.edge_count(), {});
  history.vertices = identity_lineage(body.vertex_count());
  history.vertices_generated.assign(body.vertex_count(), {});
  return history;
}

}  // namespace kelvo::kernel
