#pragma once
// Applying a solid feature's new tool to the bodies it is about by join, cut or intersect: which
// bodies it meets, the boolean with each, the split of a result that falls apart, and one undo step
// with the names the tool's faces and edges carry into the changed bodies.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/body_steps.hpp"
#include "document/naming_builders.hpp"
#include "document/timeline.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/message_template.hpp"
#include "kernel/solid.hpp"
#include "modelling/feature_operation.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;

// A tool applied to each result right after the first, by its own operation code.
struct SecondTool {
  kernel::Solid solid;
  feature::ToolOriginLists origins;
  std::uint8_t operation = 0;  // kernel::combine_fuse, combine_cut or combine_common
};

struct ToolApplication {
  std::vector<const doc::Body*> candidates;  // the feature's targets, or every body
  BodyOperation operation = BodyOperation::join;  // join, cut or intersect
  kernel::Solid tool;
  feature::ToolOriginLists origins;
  std::string shape_word;  // "extrude", "emboss", "mirror", "pattern", ...
  std::optional<MessageTemplate> meets_nothing_hint;
  std::optional<MessageTemplate> leaves_nothing_hint;
  std::optional<SecondTool> second_tool;
  std::optional<doc::StepTransform> transform;
};

// The ids the tool's elements carry into the naming of a body combined with it: one list per tool
// face, edge and vertex.
struct ToolSeeds {
  naming::SeedTable faces;
  naming::SeedTable edges;
  naming::SeedTable vertices;
};

// The body's replacement by `result`, its faces, edges and vertices named from the body's own
// tables through `history` and seeded by the tool's lists.
doc::BodyReplacement replacement_for(const doc::Body& body, kernel::Solid result, const kernel::CombineHistory& history,
                                     const ToolSeeds& seeds, std::uint64_t feature);

// join 0, cut 1, anything else 2.
std::uint8_t operation_code(BodyOperation operation);

// A refusal, the preview reply, or the committed reply with its "geometry.changed" event. The
// document changes only on commit, as one undo step.
Outcome apply_extrude_operation(Context& context, doc::Document& document, const ToolApplication& application);

// The end of a feature that builds one solid, "feature.<word>": under operation "new_body" a body
// of its own named after `word`, otherwise the solid applied to `candidates` by `operation`, its
// faces named from `curve_names` through `record`.
Outcome commit_feature_solid(Context& context, doc::Document& document, BodyOperation operation,
                             std::vector<const doc::Body*> candidates, kernel::Solid built,
                             const kernel::NamingHistory& record, const std::vector<std::string>& curve_names,
                             const std::string& word, std::uint32_t segments, doc::PlacementNumber placement);

// The refusal of a cut (`what` "cut") or thread (`what` "thread") the kernel failed to make in
// `body`, though what it takes cannot be all of the body (kernel::KernelError::Kind::material_lost):
// the body named, and where it carries a modelled thread, whose helical faces are what the kernel
// fails to rebuild against, the two ways round it.
Outcome refuse_uncut_body(const doc::Document& document, const doc::Body& body, std::string_view what);

// A combination of bodies the document would not record.
inline constexpr Refusal combine_record_refused{
    ErrorCode::kernel_op_failed, "body_edit.document_refused_record_combine",
    "The document refused to record that {operation, select, join {join} cut {cut} other {intersect}}.",
    "Call query.tree and try again \u2014 a body this feature was about is no longer in the document."};
}  // namespace kelvo::bus
