#pragma once
// The one vocabulary in which the commands that divide a body along a tool (a split, a face split, a
// trim) name that tool: an unbounded plane (`plane`, `face` or `constructionPlane`), a sheet body
// (`tool`, bounded), or a sketch region swept both ways along its sketch's normal into a fence
// (`profile`). Exactly one kind is given; the tool is only read, never consumed. Each command has its
// own words for the same rules.
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/message_template.hpp"
#include "kernel/solid.hpp"
#include "modelling/planar_support.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

// The texts one command uses for the tool. Refusals without a hint of their own share `tool_hint`
// (no kind, or more than one).
struct CuttingToolWording {
  std::string_view verb_phrase;    // "split with": completes the plane arguments' descriptions
  std::string_view support_label;  // "A split plane": how a plane's refusals name it
  MessageTemplate curved_face_hint;
  std::string_view tool_description;
  std::string_view profile_description;
  MessageTemplate needs_tool;
  MessageTemplate one_tool;
  MessageTemplate tool_hint;
  Refusal self_tool;         // {body}: the body being cut
  MessageTemplate not_exact_tool;
  MessageTemplate wire_tool;
  Refusal solid_tool;        // {tool}: the text sent
};

extern const CuttingToolWording split_tool_wording;
extern const CuttingToolWording face_split_tool_wording;
extern const CuttingToolWording trim_tool_wording;

// The five arguments, none required: which may go together is the handler's rule.
struct CuttingToolFields {
  explicit CuttingToolFields(const CuttingToolWording& wording);

  SupportFields support;
  TextField tool;
  TextField profile;
};

// What the kernel receives: a plane through `point` with unit `normal`, or a shape (a sheet body's, or
// a profile's fence).
struct CuttingTool {
  bool is_plane = false;
  Vec3 point;
  Vec3 normal;
  kernel::Solid shape;
};

// The tool the arguments name for cutting `body` (whose id text is `body_id`), or the refusal.
std::optional<Outcome> resolve_cutting_tool(const json& args, const doc::Document& document, const doc::Body& body,
                                            const std::string& body_id, const CuttingToolWording& wording,
                                            CuttingTool& tool);

// How far along a plane's normal a fence must reach to pass clean through everything in `box`, from
// `lo` to `hi`: the box's corners' signed distances from the plane, widened by a tenth of their spread
// and 10 mm on each side, so the fence ends outside the body as an unbounded one would.
struct FenceReach {
  double lo = 0.0;
  double hi = 0.0;
};
FenceReach fence_reach(const Box& box, const Vec3& origin, const Vec3& normal);

}  // namespace kelvo::bus
