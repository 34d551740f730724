#include "kernel/combine.hpp"

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <TopTools_ListOfShape.hxx>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "boolean/boolean_builder.hpp"
#include "boolean/same_domain.hpp"
#include "naming/lineage_capture.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape/size_measure.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kNotCombined{"kernel.not_combine_two_solids",
                                       "The geometry kernel could not combine those two solids"};
constexpr MessageTemplate kCombineRefused{"kernel.refused_combination",
                                          "The geometry kernel refused that combination{because}"};
constexpr MessageTemplate kCutLostMaterial{
    "kernel.cut_lost_material",
    "The geometry kernel could not cut that body: the cut came back without material, though the tool cannot take "
    "all of it"};

// Sized to the result, the first operand's origins into `first`, the second's into `second`, every
// list normalised.
void capture_combine_history(BuilderHistory builder, const Shape& first, const Shape& second,
                             const Shape& result, CombineHistory& history) {
  size_history_to(history, result);
  capture_operand_history(builder, first, result, history, Operand::first);
  capture_operand_history(builder, second, result, history, Operand::second);
  normalize_combine_history(history);
}

// Default-constructed, so that setting the operands does not run the boolean before the options
// are in place.
std::unique_ptr<BRepAlgoAPI_BooleanOperation> combine_builder_for(std::uint8_t operation) {
  switch (operation) {
    case combine_fuse: return std::make_unique<BRepAlgoAPI_Fuse>();
    case combine_cut: return std::make_unique<BRepAlgoAPI_Cut>();
    case combine_common: return std::make_unique<BRepAlgoAPI_Common>();
    default: return nullptr;
  }
}

TopTools_ListOfShape combine_operand_list(const Solid& operand) {
  TopTools_ListOfShape list;
  list.Append(occt_shape(operand.shape));
  return list;
}

// The operands' canonical faces, edges and vertices laid end to end, as a history of many operands
// indexes them.
struct JoinedLists {
  std::vector<TopoDS_Shape> faces;
  std::vector<TopoDS_Shape> edges;
  std::vector<TopoDS_Shape> vertices;
};

JoinedLists joined_lists(const std::vector<Solid>& bodies) {
  JoinedLists lists;
  const auto append = [](std::vector<TopoDS_Shape>& into, SubShapeList from) {
    for (std::size_t i = 0; i < from.size(); ++i) into.push_back(from[i]);
  };
  for (const Solid& body : bodies) {
    append(lists.faces, faces_of(body.shape));
    append(lists.edges, edges_of(body.shape));
    append(lists.vertices, vertices_of(body.shape));
  }
  return lists;
}

void capture_joined_history(BuilderHistory builder, const std::vector<Solid>& bodies, const Shape& result,
                            CombineHistory& history) {
  size_history_to(history, result);
  const JoinedLists lists = joined_lists(bodies);
  capture_modified(builder, lists.faces, faces_of(result), history.faces);
  capture_modified(builder, lists.edges, edges_of(result), history.edges);
  capture_modified(builder, lists.vertices, vertices_of(result), history.vertices);
  capture_edges_generated_from_faces(builder, lists.faces, edges_of(result), history.edges_from_faces);
  capture_vertices_generated_from_edges(builder, lists.edges, vertices_of(result), history.vertices_from_edges);
  normalize_combine_history(history);
}

}  // namespace

namespace {

// The volume a shape holds at least: what a cut carried on when that is known, else its measured
// volume, measured once; 0 when Open CASCADE cannot measure it.
double volume_at_least(const Shape& shape) {
  const Shape::Impl& impl = *shape.impl();
  if (impl.volume_at_least > 0.0 && !impl.measures[3].held) return impl.volume_at_least;
  return run_guarded([&] { return cached_measure(shape, measure_kind_of(Solidity::solid)); },
                     [](const Standard_Failure&) { return 0.0; });
}

// Whether cutting `tool` out of `body` must leave material, whatever the boolean answers: some of
// the body lies outside the tool's box, or the tool holds less than the body. Asked only once a cut
// came back empty, so that the measuring is paid only on that rare road.
bool cut_must_leave_material(const Shape& body, const Shape& tool) {
  const Box inside = bounding_box_or_zero(tool);
  const Box outer = bounding_box_or_zero(body);
  constexpr double kBoxMargin = 0.01;
  for (std::size_t axis = 0; axis < 3; ++axis) {
    if (outer.min[axis] < inside.min[axis] - kBoxMargin || outer.max[axis] > inside.max[axis] + kBoxMargin) return true;
  }
  return run_guarded(
      [&] {
        return cut_leaves_some(volume_at_least(body),
                               cached_measure(tool, measure_kind_of(Solidity::solid)));
      },
      [](const Standard_Failure&) { return false; });
}

// The builder run, its result merged and wrapped, the merge kept in `merged` for the history. Not
// done: a failure in `error`. Measuring the volume of a detailed result costs a good part of the
// boolean itself, so it is measured only where nothing cheaper tells whether material is left. A
// union of operands that all hold solids keeps all of each, so only a result without any solid
// can lack material. A cut of one solid by another leaves at least the body's volume less the
// tool's, which the result carries on, so that a chain of small cuts is never integrated. Without
// material: an empty Solid and no failure.
Solid run_and_wrap(BRepAlgoAPI_BuilderAlgo& builder, const std::vector<const Shape*>& operands, std::uint8_t operation,
                   KernelError& error, MergedResult& merged) {
  BoundedOperation bound("the boolean");
  builder.Build(bound.range());
  if (bound.fail_if_stopped(error)) return {};
  if (!builder.IsDone()) {
    error.set(kNotCombined);
    return {};
  }
  merged = merge_same_domain(builder);
  const TopoDS_Shape& shape = merged.shape;
  const auto all_solid = [&operands] {
    return std::all_of(operands.begin(), operands.end(),
                       [](const Shape* operand) { return count_solids(occt_shape(*operand)) > 0; });
  };
  double left = 0.0;
  if (operation == combine_cut && operands.size() == 2 && count_solids(shape) == 1 && all_solid()) {
    // A tool Open CASCADE cannot measure tells nothing, and the result is measured as before.
    const double taken = run_guarded([&] { return cached_measure(*operands[1], measure_kind_of(Solidity::solid)); },
                                     [](const Standard_Failure&) { return std::numeric_limits<double>::infinity(); });
    left = volume_at_least(*operands[0]) - taken;
  }
  const bool holds_material = (operation == combine_fuse && count_solids(shape) > 0 && all_solid()) ||
                              left > kSmallestSolidVolume;
  if (!holds_material && !has_positive_volume(shape)) {
    if (operation == combine_cut && operands.size() == 2 && all_solid() &&
        cut_must_leave_material(*operands[0], *operands[1])) {
      error.kind = KernelError::Kind::material_lost;
      error.set(kCutLostMaterial);
    }
    return {};
  }
  Solid result = wrap_shape(shape);
  result.shape.impl()->volume_at_least = std::max(left, 0.0);
  for (const Shape* operand : operands) share_unchanged_runs(*operand, result.shape);
  result.face_labels = result.shape.impl()->face_labels;
  return result;
}

}  // namespace

Solid run_boolean_builder(BRepAlgoAPI_BuilderAlgo& builder, const Solid& first,
                          const Solid& second, std::uint8_t operation, KernelError& error,
                          CombineHistory* history) {
  MergedResult merged;
  Solid result = run_and_wrap(builder, {&first.shape, &second.shape}, operation, error, merged);
  if (history != nullptr && !error.reports_failure()) {
    if (result.empty()) {
      *history = CombineHistory{};
    } else {
      capture_combine_history(history_of(builder, merged), first.shape, second.shape, result.shape, *history);
    }
  }
  return result;
}

Solid combine(const Solid& first, const Solid& second, std::uint8_t operation, KernelError& error,
              CombineHistory* history) {
  if (first.empty() || second.empty()) {
    error.set(kBooleanNeedsTwoSolids);
    return {};
  }
  return run_guarded(
      [&] {
        std::unique_ptr<BRepAlgoAPI_BooleanOperation> builder = combine_builder_for(operation);
        if (!builder) {
          error.set(kNotCombined);
          return Solid{};
        }
        builder->SetArguments(combine_operand_list(first));
        builder->SetTools(combine_operand_list(second));
        // Operands are live bodies and undo images: the boolean must copy a sub-shape whose
        // tolerance it needs to raise rather than change it in place.
        builder->SetNonDestructive(Standard_True);
        return run_boolean_builder(*builder, first, second, operation, error, history);
      },
      [&](const Standard_Failure& failure) {
        error.set(kCombineRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

Solid combine_without_history(const Solid& first, const Solid& second, std::uint8_t operation,
                              KernelError& error) {
  return combine(first, second, operation, error, nullptr);
}

Solid fuse_all(const std::vector<Solid>& bodies, KernelError& error, CombineHistory* history) {
  if (bodies.size() < 2 ||
      std::any_of(bodies.begin(), bodies.end(), [](const Solid& body) { return body.empty(); })) {
    error.set(kBooleanNeedsTwoSolids);
    return {};
  }
  return run_guarded(
      [&] {
        BRepAlgoAPI_Fuse builder;
        TopTools_ListOfShape tools;
        std::vector<const Shape*> operands{&bodies.front().shape};
        for (std::size_t i = 1; i < bodies.size(); ++i) {
          tools.Append(occt_shape(bodies[i].shape));
          operands.push_back(&bodies[i].shape);
        }
        builder.SetArguments(combine_operand_list(bodies.front()));
        builder.SetTools(tools);
        builder.SetNonDestructive(Standard_True);
        MergedResult merged;
        Solid result = run_and_wrap(builder, operands, combine_fuse, error, merged);
        if (history != nullptr && !error.reports_failure()) {
          if (result.empty()) {
            *history = CombineHistory{};
          } else {
            capture_joined_history(history_of(builder, merged), bodies, result.shape, *history);
          }
        }
        return result;
      },
      [&](const Standard_Failure& failure) {
        error.set(kCombineRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
