/*
 * Runs a boolean of two bodies through an Open CASCADE builder and turns the builder's reports
 * into index lists that link operand elements to result elements; it also lists a body's vertices
 * with their edge counts. A boolean passes through operand checks, the choice of builder, the
 * build and simplification, a volume test and the wrapping of the result. Tracing comes last
 * because the recorded positions refer to the wrapped result's element lists. The geometry work
 * runs under a guard that turns an Open CASCADE failure into an error message and an empty value.
 */
#include "kernel/naming_capture.hpp"

#include <BRepAlgoAPI_BooleanOperation.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRep_Tool.hxx>
#include <NCollection_IndexedMap.hxx>
#include <TopExp.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <memory>

#include "kernel/occt_guard.hpp"
#include "kernel/shape_checks.hpp"
#include "kernel/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNoVertexGeometry{"kernel.body_no_solid_no_vertices",
                                            "That body has no solid, so it has no vertices"};
constexpr MessageTemplate kVerticesNotListed{
    "kernel.not_list_body_vertices", "The geometry kernel could not list that body's vertices{because}"};
constexpr MessageTemplate kNeedsTwoSolids{"kernel.boolean_needs_two_solids_them_no",
                                          "A boolean needs two solids and one of them has no geometry"};
constexpr MessageTemplate kNotCombined{"kernel.not_combine_two_solids",
                                       "The geometry kernel could not combine those two solids"};
constexpr MessageTemplate kCombineRefused{"kernel.refused_combination",
                                          "The geometry kernel refused that combination{because}"};

// Where a sub-shape (same underlying shape and location, orientation ignored) first occurs in one
// of a result's element lists; a later repeat keeps the first position.
class ShapePositionIndex {
public:
  // The list's size serves as the "not found" answer, since no element can have that position.
  template <class Element>
  explicit ShapePositionIndex(const std::vector<Element>& list) : none_(list.size()) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const int before = set_.Extent();
      set_.Add(list[i]);
      // Adding a repeat does not grow the set, so positions_ gains an entry only for a new shape.
      // The list A, B, A, C gives positions 0, 1, 3, and C, the set's third member, is found at 3.
      if (set_.Extent() > before) positions_.push_back(i);
    }
  }

  std::size_t none() const { return none_; }
  std::size_t position_of(const TopoDS_Shape& shape) const {
    const int member = set_.FindIndex(shape);
    // FindIndex answers 0 for an absent shape and counts members from 1, hence the shift.
    return member == 0 ? none_ : positions_[static_cast<std::size_t>(member - 1)];
  }

private:
  NCollection_IndexedMap<TopoDS_Shape, TopTools_ShapeMapHasher> set_;
  std::vector<std::size_t> positions_;
  std::size_t none_;
};

std::vector<std::uint64_t>& operand_list(CombineOrigins& entry, bool second) {
  return second ? entry.second : entry.first;
}

// Images the builder reports (modified, then generated) that land in the result; an operand
// element with no landing image that survives unchanged is its own image.
template <class Element>
void record_combine_origins(BRepAlgoAPI_BuilderAlgo& builder, const std::vector<Element>& operand,
                            const std::vector<Element>& result, std::vector<CombineOrigins>& target,
                            bool second) {
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < operand.size(); ++i) {
    bool landed = false;
    const auto land = [&](const TopTools_ListOfShape& images) {
      for (const TopoDS_Shape& image : images) {
        const std::size_t position = index.position_of(image);
        // An image can be missing from the result, or be of another kind than the elements listed
        // here; either way it is passed over and does not count as landed.
        if (position == index.none()) continue;
        // A face split in two is recorded twice: if operand face 4 became result faces 2 and 5,
        // both entries receive 4.
        operand_list(target[position], second).push_back(i);
        landed = true;
      }
    };
    land(builder.Modified(operand[i]));
    land(builder.Generated(operand[i]));
    if (landed) continue;
    // The builder reports no images for an element it left untouched, so the element itself is
    // looked up. One that was cut away is not found and leaves no entry.
    const std::size_t kept = index.position_of(operand[i]);
    if (kept != index.none()) operand_list(target[kept], second).push_back(i);
  }
}

// Result elements of one type that the builder generated from operand elements (an edge where two
// faces meet, a vertex where two edges cross).
template <class Source, class Element>
void record_generated_origins(BRepAlgoAPI_BuilderAlgo& builder, const std::vector<Source>& operand,
                              const std::vector<Element>& result, TopAbs_ShapeEnum type,
                              std::vector<CombineOrigins>& target, bool second) {
  const ShapePositionIndex index(result);
  for (std::size_t i = 0; i < operand.size(); ++i) {
    for (const TopoDS_Shape& image : builder.Generated(operand[i])) {
      // One source can generate shapes of several kinds, and only those of the kind held in the
      // result list are wanted.
      if (image.ShapeType() != type) continue;
      const std::size_t position = index.position_of(image);
      if (position != index.none()) operand_list(target[position], second).push_back(i);
    }
  }
}

template <class Fill>
void fill_list(std::vector<CombineOrigins>& list, std::size_t count, Fill&& fill) {
  // Assigning discards whatever the caller's history held before. The fill then runs for the first
  // operand and for the second, and repeats are dropped once both are in.
  list.assign(count, CombineOrigins{});
  fill(false);
  fill(true);
  normalize_index_lists(list);
}

// The result must be the wrapped form of this builder's final shape: images are matched by
// identity, so an equal but separately built shape would match nothing.
void record_combine_history(BRepAlgoAPI_BuilderAlgo& builder, const Shape::Impl& first,
                            const Shape::Impl& second, const Shape::Impl& result,
                            CombineHistory& history) {
  const auto operand = [&](bool is_second) -> const Shape::Impl& { return is_second ? second : first; };
  fill_list(history.faces, result.faces.size(), [&](bool s) {
    record_combine_origins(builder, operand(s).faces, result.faces, history.faces, s);
  });
  fill_list(history.edges, result.edges.size(), [&](bool s) {
    record_combine_origins(builder, operand(s).edges, result.edges, history.edges, s);
  });
  // Here faces are the sources and edges the results. Where face 1 of the first body meets face 3
  // of the second, the new edge's entry becomes first {1}, second {3}.
  fill_list(history.edges_from_faces, result.edges.size(), [&](bool s) {
    record_generated_origins(builder, operand(s).faces, result.edges, TopAbs_EDGE,
                             history.edges_from_faces, s);
  });
  fill_list(history.vertices, result.vertices.size(), [&](bool s) {
    record_combine_origins(builder, operand(s).vertices, result.vertices, history.vertices, s);
  });
  fill_list(history.vertices_from_edges, result.vertices.size(), [&](bool s) {
    record_generated_origins(builder, operand(s).edges, result.vertices, TopAbs_VERTEX,
                             history.vertices_from_edges, s);
  });
}

void clear_history(CombineHistory& history) { history = CombineHistory{}; }

// The common ending of a two-body boolean: run, unify faces and edges lying on one surface or
// curve, keep only a result with solid material, wrap it and trace its elements.
Solid run_boolean_builder(BRepAlgoAPI_BuilderAlgo& builder, const Solid& first, const Solid& second,
                          KernelError& error, CombineHistory* history) {
  builder.Build();
  if (!builder.IsDone()) {
    error.set(kNotCombined);
    return {};
  }
  // Simplification has to come before the shape is read and traced. The builder merges it into its
  // own history, so Modified() then leads to the unified faces and edges. The last argument is the
  // angular tolerance.
  builder.SimplifyResult(Standard_True, Standard_True, 1e-12);
  const TopoDS_Shape& shape = builder.Shape();
  // Nothing solid left, as when the common part of two separate bodies is taken, is an answer and
  // not a failure: the error stays unset and the history is emptied so that no stale entries
  // remain.
  if (!has_positive_volume(shape)) {
    if (history != nullptr) clear_history(*history);
    return {};
  }
  Solid result = wrap_shape(shape);
  if (history != nullptr) {
    // The impl pointers can be dereferenced because combine() has already turned away empty
    // operands.
    record_combine_history(builder, *first.shape.impl(), *second.shape.impl(), *result.shape.impl(),
                           *history);
  }
  return result;
}

// An unknown operation code gives null, which combine() reports as an error before any geometry is
// touched.
std::unique_ptr<BRepAlgoAPI_BooleanOperation> boolean_builder(std::uint8_t operation) {
  switch (operation) {
    case combine_fuse: return std::make_unique<BRepAlgoAPI_Fuse>();
    case combine_cut: return std::make_unique<BRepAlgoAPI_Cut>();
    case combine_common: return std::make_unique<BRepAlgoAPI_Common>();
    default: return nullptr;
  }
}

TopTools_ListOfShape list_of(const TopoDS_Shape& shape) {
  TopTools_ListOfShape list;
  list.Append(shape);
  return list;
}

// The ancestor list names an edge once for each face that uses it, so a box corner lists six
// entries for its three edges. IsSame ignores orientation, which differs between the two uses. The
// quadratic search suits the few edges at a vertex.
std::uint64_t distinct_edge_count(const TopTools_ListOfShape& edges) {
  std::vector<TopoDS_Shape> seen;
  for (const TopoDS_Shape& edge : edges) {
    const bool repeat = std::any_of(seen.begin(), seen.end(),
                                    [&](const TopoDS_Shape& other) { return other.IsSame(edge); });
    if (!repeat) seen.push_back(edge);
  }
  return seen.size();
}

}  // namespace

void normalize_index_lists(std::vector<CombineOrigins>& list) {
  const auto normalise = [](std::vector<std::uint64_t>& indices) {
    // std::unique removes only neighbouring repeats, so the sort must come first: {5, 2, 5}
    // becomes {2, 5}.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  };
  for (CombineOrigins& entry : list) {
    normalise(entry.first);
    normalise(entry.second);
  }
}

std::vector<VertexInfo> vertices(const Shape& shape, KernelError& error) {
  if (!shape) {
    error.set(kNoVertexGeometry);
    return {};
  }
  return run_guarded(
      [&] {
        const Shape::Impl& impl = *shape.impl();
        TopTools_IndexedDataMapOfShapeListOfShape vertex_edges;
        TopExp::MapShapesAndAncestors(impl.shape, TopAbs_VERTEX, TopAbs_EDGE, vertex_edges);
        std::vector<VertexInfo> records;
        records.reserve(impl.vertices.size());
        // The loop follows the shape's own vertex list and not the ancestor map, whose order comes
        // from exploring the shape, so that record i describes vertex i.
        for (const TopoDS_Vertex& vertex : impl.vertices) {
          const gp_Pnt point = BRep_Tool::Pnt(vertex);
          VertexInfo& record = records.emplace_back();
          record.position = {point.X(), point.Y(), point.Z()};
          // A vertex missing from the map keeps a valence of 0.
          if (vertex_edges.Contains(vertex)) {
            record.valence = distinct_edge_count(vertex_edges.FindFromKey(vertex));
          }
        }
        return records;
      },
      [&](const Standard_Failure& failure) {
        error.set(kVerticesNotListed, {{"because", failure_reason(failure)}});
        return std::vector<VertexInfo>{};
      });
}

Solid combine(const Solid& first, const Solid& second, std::uint8_t operation, KernelError& error,
              CombineHistory* history) {
  if (first.empty() || second.empty()) {
    error.set(kNeedsTwoSolids);
    return {};
  }
  std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder = boolean_builder(operation);
  if (!builder) {
    error.set(kNotCombined);
    return {};
  }
  return run_guarded(
      [&] {
        // Which body goes where matters for a cut: the tools are taken away from the arguments. It
        // also fixes which operand the history calls first.
        builder->SetArguments(list_of(occt_shape(first.shape)));
        builder->SetTools(list_of(occt_shape(second.shape)));
        // Without this the builder may alter the operands' own sub-shapes, for example their
        // tolerances, and these belong to bodies the caller still holds.
        builder->SetNonDestructive(Standard_True);
        return run_boolean_builder(*builder, first, second, error, history);
      },
      [&](const Standard_Failure& failure) {
        error.set(kCombineRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid combine_without_history(const Solid& first, const Solid& second, std::uint8_t operation,
                              KernelError& error) {
  // A null history skips the tracing; the solid is made in the same way.
  return combine(first, second, operation, error, nullptr);
}

}  // namespace kelvo::kernel
