#pragma once
// feature.pattern's request, read and checked once, and what makes its copies: the frames of a path
// pattern, the copies of an exact body fused into one tool, the copies of a mesh body gathered into
// one mesh, and further placements of a component.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/outcome.hpp"
#include "feature/curve_chain.hpp"
#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/motion.hpp"
#include "kernel/solid.hpp"
#include "modelling/feature_operation.hpp"
#include "modelling/pattern_rules.hpp"
#include "document/assembly_records.hpp"

namespace kelvo::doc {
class Document;
struct Body;
struct Occurrence;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

enum class PatternKind { rectangular, circular, path };

// The run a path pattern marches along, as read with the arguments.
struct PathPlacement {
  feature::CurveChain chain;
  PlaneFrame sketch_frame;                 // sketch curves only
  std::vector<CurveGeometry> travellable;  // sketch curves only, in travel order
  Vec3 chain_start;                        // model coordinates
  Vec3 chain_end;
};

struct PatternRequest {
  PatternKind kind = PatternKind::rectangular;
  std::uint64_t count = 0;
  SkipInstances skip;
  Vec3 direction;    // unit: the rectangular steps' direction, or the circular axis
  double spacing = 0.0;  // rectangular (signed) and path (arc length)
  Vec3 axis_origin;
  double angle = 0.0;  // radians between adjacent circular instances
  bool fixed = false;  // path: copies keep the operand's attitude
  std::optional<PathPlacement> path;
  std::vector<PlaneFrame> frames;  // path: one per instance, filled once the operand is known
  std::string operand_text;        // the `body` or `occurrence` text as sent
};

// The run of `path`, closed or not, its ends in model space; a refusal of the chain passes through.
std::optional<Outcome> read_pattern_path(const doc::Document& document, const json& path, PathPlacement& placement);

// The end of the path nearer the operand's shapes, or the refusal of ends equally near.
std::optional<Outcome> choose_path_start(const PathPlacement& placement, const std::vector<const kernel::Solid*>& shapes,
                                         const std::string& operand_text, Vec3& start);
// One frame per instance, frame 0 at `start`; empty with `error` set on a failure.
std::vector<PlaneFrame> body_path_frames(const PathPlacement& placement, std::uint64_t count, double spacing,
                                         const Vec3& start, kernel::KernelError& error);
Outcome refuse_path_frames_error(double spacing, std::uint64_t count, const kernel::KernelError& error);
// choose_path_start then body_path_frames, into `request.frames`.
std::optional<Outcome> place_on_path(PatternRequest& request, const std::vector<const kernel::Solid*>& shapes);

// Instance k of the request's exact shape, with the history of its elements.
kernel::Solid move_instance(const PatternRequest& request, const kernel::Solid& shape, std::uint64_t k,
                            kernel::KernelError& error, kernel::MotionHistory& history);
// The same motion as a matrix, for a mesh.
RigidMotion instance_motion(const PatternRequest& request, std::uint64_t k);

// "copy:" and the instance in at least six digits.
std::string instance_tag(std::uint64_t instance);

// The copies of an exact body, made, fused into one tool and applied (`operation`, `targets`).
Outcome pattern_exact_body(Context& context, doc::Document& document, PatternRequest& request, const doc::Body& operand,
                           BodyOperation operation, std::vector<const doc::Body*> targets);
// The copies of a mesh body, gathered into one new mesh body.
Outcome pattern_mesh_body(Context& context, const PatternRequest& request, const doc::Body& operand);
// Further placements of the component the placement shows, with the bodies below it.
Outcome pattern_placement(Context& context, doc::Document& document, PatternRequest& request,
                          const doc::Occurrence& placement);

}  // namespace kelvo::bus
