/*
 * Records which profile edges the parts of a swept body came from and which parts lie at the
 * feature's two ends. The sweep builder is asked for the images of the profile's edges and
 * vertices, and the answers go through a lookup by shape, so a shape reached in several ways
 * gathers everything in one entry. Those numbers stay unsorted and may repeat.
 * inherit_face_origins works on per-element records instead, and sorts what it gathers.
 */
#include "naming/origin_capture.hpp"

#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopExp.hxx>
#include <NCollection_DataMap.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>

#include <algorithm>

namespace kelvo::kernel {

namespace {

struct ProfileVertex {
  TopoDS_Vertex vertex;
  IndexList origins;
};

void append_numbers(IndexList& to, const IndexList& numbers) {
  to.insert(to.end(), numbers.begin(), numbers.end());
}

// Flags are only ever added, so a shape that is both the first and the last image of a sweep ends
// up with both.
void or_flags(TrackedShape& entry, CapFlags flags) {
  entry.at_start = entry.at_start || flags.at_start;
  entry.at_end = entry.at_end || flags.at_end;
}

void mark_whole_cap(const TopoDS_Shape& cap, CapFlags flags, TrackedShapeIndex& faces) {
  // Leaving before the lookup matters: find_or_add would otherwise append an entry with neither
  // origins nor flags for a cap inside the feature.
  if (!flags.at_start && !flags.at_end) return;
  if (cap.IsNull()) return;
  or_flags(faces.find_or_add(cap), flags);
}

// Unlike a whole cap, an image is recorded even when no flag is set, because its origin numbers
// still count.
void record_end_image(const TopoDS_Shape& image, const IndexList& numbers, CapFlags flags, TrackedShapeIndex& list) {
  if (image.IsNull()) return;
  TrackedShape& entry = list.find_or_add(image);
  append_numbers(entry.origins, numbers);
  or_flags(entry, flags);
}

// Every image of one profile piece gets all its numbers, and an image shared by pieces 0 and 1
// gathers {0, 1}.
void record_generated(const TopTools_ListOfShape& images, const IndexList& numbers, TrackedShapeIndex& list) {
  for (const TopoDS_Shape& image : images) append_numbers(list.find_or_add(image).origins, numbers);
}

// Each end vertex of every profile edge once, with the numbers of the edges meeting there in
// profile order (a closed edge adds its numbers twice).
std::vector<ProfileVertex> profile_vertices(const std::vector<ProfileEdge>& profile) {
  std::vector<ProfileVertex> vertices;
  NCollection_DataMap<TopoDS_Shape, std::size_t, TopTools_ShapeMapHasher> positions;
  for (const ProfileEdge& edge : profile) {
    // The null test comes first because ShapeType raises on a null shape, and the kind test
    // because TopoDS::Edge raises on another kind.
    if (edge.shape.IsNull() || edge.shape.ShapeType() != TopAbs_EDGE) continue;
    TopoDS_Vertex first, last;
    TopExp::Vertices(TopoDS::Edge(edge.shape), first, last);
    for (const TopoDS_Vertex& vertex : {first, last}) {
      if (vertex.IsNull()) continue;
      // For a triangle with edges 0 from A to B, 1 from B to C and 2 from C to A, this gives A {0,
      // 2}, B {0, 1} and C {1, 2}. A single closed edge 0 gives its vertex {0, 0}.
      if (const std::size_t* at = positions.Seek(vertex)) {
        append_numbers(vertices[*at].origins, edge.origins);
      } else {
        positions.Bind(vertex, vertices.size());
        vertices.push_back({vertex, edge.origins});
      }
    }
  }
  return vertices;
}

// The prism and the revolution answer the same questions under the same names.
template <class Sweep>
void capture_sweep_history(Sweep& builder, const std::vector<ProfileEdge>& profile,
                           CapFlags first, CapFlags last, OriginHistory& history) {
  // The indexes start from what the history already holds, so capturing a second piece into it
  // extends the entries of shapes both pieces share.
  TrackedShapeIndex faces(history.faces), edges(history.edges), vertices(history.vertices);
  mark_whole_cap(builder.FirstShape(), first, faces);
  mark_whole_cap(builder.LastShape(), last, faces);
  const std::vector<ProfileVertex> profile_ends = profile_vertices(profile);
  for (const ProfileEdge& edge : profile) {
    // Sweeping raises the dimension by one, so an edge generates faces. Its images at the two ends
    // are still edges, which is why they go to another list.
    record_generated(builder.Generated(edge.shape), edge.origins, faces);
    record_end_image(builder.FirstShape(edge.shape), edge.origins, first, edges);
    record_end_image(builder.LastShape(edge.shape), edge.origins, last, edges);
  }
  for (const ProfileVertex& vertex : profile_ends) {
    // The same step one dimension lower: a profile vertex generates edges and has vertices as its
    // end images. The generated edge carries the numbers of the profile edges that met at the
    // vertex.
    record_generated(builder.Generated(vertex.vertex), vertex.origins, edges);
    record_end_image(builder.FirstShape(vertex.vertex), vertex.origins, first, vertices);
    record_end_image(builder.LastShape(vertex.vertex), vertex.origins, last, vertices);
  }
}

}  // namespace

void capture_prism_history(BRepPrimAPI_MakePrism& builder, const std::vector<ProfileEdge>& profile,
                           CapFlags first, CapFlags last, OriginHistory& history) {
  capture_sweep_history(builder, profile, first, last, history);
}

void capture_revolve_history(BRepPrimAPI_MakeRevol& builder,
                             const std::vector<ProfileEdge>& profile, CapFlags first,
                             CapFlags last, OriginHistory& history) {
  capture_sweep_history(builder, profile, first, last, history);
}

void capture_prism_history_between(BRepPrimAPI_MakePrism& builder,
                                   const std::vector<ProfileEdge>& profile, double a, double b,
                                   std::optional<double> start, std::optional<double> end,
                                   OriginHistory& history) {
  // Exact comparison: the pieces are cut at the very distances the feature was given.
  const auto flags_at = [&](double distance) {
    // An unset distance matches nothing. For a feature from 0 to 10, the piece from 0 to 5 has its
    // first shape flagged at the start and its last shape not flagged; a piece given from 10 to 0
    // has its first shape flagged at the end and its last at the start.
    return CapFlags{start && distance == *start, end && distance == *end};
  };
  capture_prism_history(builder, profile, flags_at(a), flags_at(b), history);
}

void append_origin_entries(SubShapeList shapes, const std::vector<ElementOrigins>& origins,
                           std::vector<OriginEntry>& list) {
  // With five shapes and three records, the last two shapes get no entry at all, whereas
  // tracked_from_entries would add empty ones.
  const std::size_t count = std::min(shapes.size(), origins.size());
  for (std::size_t i = 0; i < count; ++i) {
    list.push_back({shapes[i], origins[i].origins, origins[i].at_start, origins[i].at_end});
  }
}

void inherit_face_origins(SubShapeList faces, const std::vector<ElementOrigins>& face_origins,
                          const TopoDS_Shape& shape, TopAbs_ShapeEnum kind, SubShapeList elements,
                          std::vector<ElementOrigins>& output) {
  TopTools_IndexedDataMapOfShapeListOfShape ancestors;
  TopExp::MapShapesAndAncestors(shape, kind, TopAbs_FACE, ancestors);
  const ShapePositionIndex face_positions(faces);
  const std::size_t count = std::min(elements.size(), output.size());
  for (std::size_t i = 0; i < count; ++i) {
    const int member = ancestors.FindIndex(elements[i]);
    // Open CASCADE indexed maps count from 1, and 0 means the element is not in `shape`. Skipping
    // here also leaves its entry unsorted.
    if (member == 0) continue;
    ElementOrigins& entry = output[i];
    for (const TopoDS_Shape& face : ancestors(member)) {
      const std::size_t j = face_positions.position_of(face);
      // A face of `shape` that is not in `faces`, or has no record, adds nothing; the other faces
      // around the element still count.
      if (j == face_positions.none() || j >= face_origins.size()) continue;
      // Numbers join those the entry already had. An edge between faces with origins {0} and {2}
      // gets {0, 2}, and if one of them is flagged at the start, so is the edge.
      append_numbers(entry.origins, face_origins[j].origins);
      entry.at_start = entry.at_start || face_origins[j].at_start;
      entry.at_end = entry.at_end || face_origins[j].at_end;
    }
    std::sort(entry.origins.begin(), entry.origins.end());
    entry.origins.erase(std::unique(entry.origins.begin(), entry.origins.end()), entry.origins.end());
  }
}

}  // namespace kelvo::kernel
