/*
 * Lists the vertices of a body as records of position and edge count, in the order of the body's
 * own vertex list. One entry point builds the list afresh on each call; the other builds it once
 * per body, stores it in the shared Impl and hands out a reference. Both turn away an empty shape
 * before touching Impl, and both answer an Open CASCADE failure with an error and an empty list.
 */
#include "kernel/naming_capture.hpp"

#include <BRep_Tool.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>

#include <algorithm>

#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoVertexGeometry{"kernel.body_no_solid_no_vertices",
                                            "That body has no solid, so it has no vertices"};
constexpr MessageTemplate kVerticesNotListed{
    "kernel.not_list_body_vertices", "The geometry kernel could not list that body's vertices{because}"};

// The ancestor map lists an edge once per occurrence, so an edge shared by two faces appears
// twice, in opposite orientations. IsSame ignores orientation: a box corner has six entries and
// counts 3.
std::uint64_t distinct_edge_count(const TopTools_ListOfShape& edges) {
  std::vector<TopoDS_Shape> seen;
  for (const TopoDS_Shape& edge : edges) {
    const bool repeat = std::any_of(seen.begin(), seen.end(),
                                    [&](const TopoDS_Shape& other) { return other.IsSame(edge); });
    if (!repeat) seen.push_back(edge);
  }
  return seen.size();
}

std::vector<VertexInfo> list_vertices(const Shape::Impl& impl) {
  TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
  TopExp::MapShapesAndAncestors(impl.shape, TopAbs_VERTEX, TopAbs_EDGE, vertex_edges);
  std::vector<VertexInfo> records;
  records.reserve(impl.vertices.size());
  for (const TopoDS_Vertex& vertex : impl.vertices) {
    const gp_Pnt point = BRep_Tool::Pnt(vertex);
    VertexInfo& record = records.emplace_back();
    record.position = {point.X(), point.Y(), point.Z()};
    // FindFromKey raises for a missing key, so a vertex without edges skips it and keeps the
    // record's initial valence.
    if (vertex_edges.Contains(vertex)) record.valence = distinct_edge_count(vertex_edges.FindFromKey(vertex));
  }
  return records;
}

}  // namespace

std::vector<VertexInfo> vertices(const Shape& shape, KernelError& error) {
  if (!shape) {
    error.set(kNoVertexGeometry);
    return {};
  }
  return run_guarded([&] { return list_vertices(*shape.impl()); },
                     [&](const Standard_Failure& failure) {
                       error.set(kVerticesNotListed, {{"because", failure_reason(failure)}});
                       return std::vector<VertexInfo>{};
                     });
}

const std::vector<VertexInfo>& kept_vertices(const Shape& shape, KernelError& error) {
  static const std::vector<VertexInfo> none;
  if (!shape) {
    error.set(kNoVertexGeometry);
    return none;
  }
  Shape::Impl& impl = *shape.impl();
  // The failure is caught inside the callable: an exception leaving it would keep the flag unset,
  // and the next call would run the listing again.
  std::call_once(impl.vertex_records_once, [&impl] {
    impl.vertex_records = run_guarded([&] { return list_vertices(impl); },
                                      [&](const Standard_Failure& failure) {
                                        impl.vertex_records_failure = failure_reason(failure);
                                        return std::vector<VertexInfo>{};
                                      });
  });
  // Checked outside the once block, so each call reports the stored failure and not just the one
  // that ran the listing.
  if (impl.vertex_records_failure) {
    error.set(kVerticesNotListed, {{"because", *impl.vertex_records_failure}});
    return none;
  }
  return impl.vertex_records;
}

}  // namespace kelvo::kernel
