#include <BRepBuilderAPI_Copy.hxx>
#include <BinTools.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>

#include <cmath>
#include <numeric>
#include <sstream>

#include "triangles/mesh_lending.hpp"
#include "shape/motion_engine.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "shape/size_measure.hpp"

namespace kelvo::kernel {

namespace {

constexpr double kRigidScaleTolerance = 1e-12;

template <typename Element>
Element as_element(const TopoDS_Shape& shape);
template <>
TopoDS_Face as_element<TopoDS_Face>(const TopoDS_Shape& shape) {
  return TopoDS::Face(shape);
}
template <>
TopoDS_Edge as_element<TopoDS_Edge>(const TopoDS_Shape& shape) {
  return TopoDS::Edge(shape);
}
template <>
TopoDS_Vertex as_element<TopoDS_Vertex>(const TopoDS_Shape& shape) {
  return TopoDS::Vertex(shape);
}

// Element i of the source's list becomes the copy's element at the same traversal position, which
// holds because the binary writer keeps the order of sub-shapes. Clears `success` on any mismatch.
template <typename Element>
void match_sub_shapes(const TopoDS_Shape& source, const TopoDS_Shape& copy, TopAbs_ShapeEnum type,
                      const ElementRuns<Element>& source_list, ElementRuns<Element>& out, bool& success) {
  TopTools_IndexedMapOfShape source_map, copy_map;
  TopExp::MapShapes(source, type, source_map);
  TopExp::MapShapes(copy, type, copy_map);
  if (source_map.Extent() != copy_map.Extent()) {
    success = false;
    return;
  }
  std::vector<Element> matched;
  matched.reserve(source_list.size());
  for (const Element& element : source_list) {
    const Standard_Integer position = source_map.FindIndex(element);
    if (position == 0) {
      success = false;
      return;
    }
    TopoDS_Shape match = copy_map(position);
    match.Orientation(element.Orientation());
    matched.push_back(as_element<Element>(match));
  }
  out = std::move(matched);
}

std::vector<std::uint64_t> positions_up_to(std::size_t count) {
  std::vector<std::uint64_t> positions(count);
  std::iota(positions.begin(), positions.end(), std::uint64_t{0});
  return positions;
}

bool all_below(const std::vector<std::uint64_t>& origins, std::size_t count) {
  return std::all_of(origins.begin(), origins.end(), [count](std::uint64_t origin) { return origin < count; });
}

// Replaces each origin by the entry of `through` at that position; false when one lies beyond it.
bool route_through(std::vector<std::uint64_t>& origins, const std::vector<std::uint64_t>& through) {
  for (std::uint64_t& origin : origins) {
    if (origin >= through.size()) return false;
    origin = through[origin];
  }
  return true;
}

}  // namespace

Shape deep_copy_shape(const Shape& shape) {
  if (!shape) return {};
  const Shape::Impl& source = *shape.impl();
  std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
  // A shape made of triangles has no other geometry, so its triangles travel with it.
  BinTools::Write(source.shape, stream, source.triangles, Standard_False, BinTools_FormatVersion_VERSION_4);
  TopoDS_Shape copy;
  BinTools::Read(copy, stream);
  if (copy.IsNull()) return {};
  auto impl = std::make_shared<Shape::Impl>();
  bool matched = true;
  match_sub_shapes(source.shape, copy, TopAbs_FACE, source.faces, impl->faces, matched);
  match_sub_shapes(source.shape, copy, TopAbs_EDGE, source.edges, impl->edges, matched);
  match_sub_shapes(source.shape, copy, TopAbs_VERTEX, source.vertices, impl->vertices, matched);
  if (!matched) return {};
  impl->shape = std::move(copy);
  impl->face_labels = source.face_labels;
  impl->triangles = source.triangles;
  impl->closed_triangles = source.closed_triangles;
  return Shape(std::move(impl));
}

namespace {

// A copy of the topology, and with `geometry` of the surfaces and curves too, each element of the
// source's lists mapped to its image so that the lists keep their order.
Shape builder_copy(const Shape& shape, bool geometry) {
  if (!shape || shape.impl()->shape.IsNull()) return shape;
  const Shape::Impl& source = *shape.impl();
  // A shape made of triangles has no other geometry, so its triangles travel with it.
  BRepBuilderAPI_Copy copier(source.shape, geometry ? Standard_True : Standard_False,
                             source.triangles ? Standard_True : Standard_False);
  const auto image_of = [&copier]<typename Element>(const ElementRuns<Element>& list) {
    std::vector<Element> images;
    images.reserve(list.size());
    for (const Element& element : list) {
      TopoDS_Shape image = copier.ModifiedShape(element);
      image.Orientation(element.Orientation());
      images.push_back(as_element<Element>(image));
    }
    return images;
  };
  auto impl = std::make_shared<Shape::Impl>();
  impl->shape = copier.Shape();
  impl->faces = image_of(source.faces);
  impl->edges = image_of(source.edges);
  impl->vertices = image_of(source.vertices);
  impl->face_labels = source.face_labels;
  impl->triangles = source.triangles;
  impl->closed_triangles = source.closed_triangles;
  return Shape(std::move(impl));
}

}  // namespace

Shape unshared_copy(const Shape& shape) { return builder_copy(shape, false); }

Shape independent_copy(const Shape& shape) {
  if (!shape || shape.impl()->shape.IsNull()) return shape;
  // Through the binary format rather than the copy builder: the builder copies the topology and
  // geometry but keeps the source's location data, so two copies of one source would share them.
  // The geometry digest writes a location shared by two bodies once, so a document holding two
  // copies of one cached build would digest apart from the same document rebuilt from fresh
  // replays. Read back, every location is the copy's own.
  Shape copy = deep_copy_shape(shape);
  if (!copy) return copy;
  // The same geometry measures the same: what the source knows of itself the copy need not work
  // out again, and the source keeps its box for every later copy.
  const Shape::Impl& source = *shape.impl();
  Shape::Impl& made = *copy.impl();
  const Box box = bounding_box_or_zero(shape);
  std::call_once(made.bounds_once, [&] { made.bounds = box; });
  made.measures = source.measures;
  made.measures_off = source.measures_off;
  made.integrals = source.integrals;
  made.validity = source.validity.load();
  return copy;
}

std::shared_ptr<MeshLoan> lend_mesh(const Shape& source, const gp_Trsf& transform,
                                    std::vector<std::uint64_t> face_origins,
                                    std::vector<std::uint64_t> edge_origins) {
  if (!source || source.impl()->shape.IsNull()) return nullptr;
  Shape::Impl& impl = *source.impl();
  const double scale = transform.ScaleFactor();
  if (impl.faces.empty() || impl.triangles || scale < 0.0 || std::fabs(scale - 1.0) > kRigidScaleTolerance ||
      face_origins.empty() || !all_below(face_origins, impl.faces.size()) ||
      !all_below(edge_origins, impl.edges.size())) {
    return nullptr;
  }
  auto loan = std::make_shared<MeshLoan>();
  if (impl.loan) {
    const MeshLoan& inherited = *impl.loan;
    if (!inherited.donor || !route_through(face_origins, inherited.face_origins) ||
        !route_through(edge_origins, inherited.edge_origins)) {
      return nullptr;
    }
    loan->donor = inherited.donor;
    // Donor to source first, then source to the new shape.
    loan->transform = transform;
    loan->transform.Multiply(inherited.transform);
  } else {
    if (!impl.donor) {
      const Shape lent = deep_copy_shape(source);
      if (!lent) return nullptr;
      impl.donor = std::make_shared<MeshDonor>(lent.impl());
    }
    loan->donor = impl.donor;
    loan->transform = transform;
  }
  loan->face_origins = std::move(face_origins);
  loan->edge_origins = std::move(edge_origins);
  return loan;
}

Shape placed_copy(const Shape& shape, KernelError& error) {
  if (!shape || shape.impl()->shape.IsNull()) return shape;
  const MessageArguments place = {{"motion", std::string("place")}};
  return run_guarded(
      [&] {
        Shape copy = deep_copy_shape(shape);
        if (!copy) {
          error.set(kMotionNotDone, place);
          return Shape{};
        }
        ensure_size_measure(shape);
        copy.impl()->measures = shape.impl()->measures;
        copy.impl()->loan = lend_mesh(shape, gp_Trsf(), positions_up_to(shape.face_count()),
                                      positions_up_to(shape.edge_count()));
        return copy;
      },
      [&](const Standard_Failure& failure) {
        error.set(kMotionRefused, {{"motion", std::string("place")}, {"because", failure_reason(failure)}});
        return Shape{};
      });
}

}  // namespace kelvo::kernel
