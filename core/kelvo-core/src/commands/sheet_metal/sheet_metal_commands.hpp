#pragma once
// The sheet-metal features and the bends query, and what the folds share: a body is sheet metal
// exactly when it carries a rule; the edges a fold names are resolved to one body, and each is
// checked to be a straight rim of that body's stock before a wall is stood on it.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "export_frame/dxf_export_target.hpp"
#include "feature/named_solids.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"
#include "modelling/tool_application.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// A fold whose bend and the metal it carries do not make one solid.
inline constexpr MessageTemplate bend_not_combined{
    "sketch.bend_metal_carries_combined", "The bend and the metal it carries could not be combined into one solid."};

class Registry;
struct Context;

void register_sheet_metal_commands(Registry& registry);

// The example stock the flanges' descriptions and rule-null hints show.
inline constexpr const char* kSheetMetalStockExample =
    "{\"thickness\": 1.5, \"bendRadius\": 1.5, \"kFactor\": 0.42, \"relief\": {\"type\": \"tear\"}}";
// The `rule` of a flange that makes a body: required, never null.
json sheet_metal_stock_schema();

// Which side of the sketch plane a flange's extent lies on, and the span it gives an extent of
// `depth` along the plane's normal.
enum class SheetSide : std::uint8_t { front, back, middle };
struct SheetSpan {
  double from = 0.0;
  double to = 0.0;
};
SheetSpan sheet_side_span(SheetSide side, double depth);
std::vector<ChoiceField<SheetSide>::Word> sheet_side_words();

// One kind of fold that names edges: the words its refusals use and whether it needs a rule.
struct FoldKind {
  const char* noun;
  const char* plural;
  const char* command;
  MessageTemplate meets_nothing_hint;
  MessageTemplate leaves_nothing_hint;
  bool needs_rule;
};
const FoldKind& flange_fold();
const FoldKind& hem_fold();
const FoldKind& rip_fold();

// The edges of one call: their body, its id, their current positions, and the texts as sent.
struct FoldEdges {
  const doc::Body* body = nullptr;
  std::string body_id;
  std::vector<std::uint64_t> numbers;
  std::vector<std::string> texts;
};

// What one call folds each edge by.
struct FoldRequest {
  double angle = 0.0;  // radians
  double bend_radius = 0.0;
  double flat_length = 0.0;  // beyond the bend
  bool up = true;  // toward the side the wall face's outward normal points to
  bool has_width = false;
  double width = 0.0;
  std::string relief_type;
  std::optional<double> relief_width;
  std::optional<double> relief_depth;
  bool cut_relief = false;
};

// "Body {body} is not sheet metal ..." naming the body.
Outcome refuse_not_sheet_metal(const std::string& body_id);

// The edges a fold is made along, each an edge of a body.
struct FoldEdge : OfKind<doc::EntityKind::edge> {
  static Outcome malformed(const std::string& text, bool is_an_id);
};
using FoldEdgesField = IdsField<SchemaField, FoldEdge>;

// The `edges` list to one body's distinct live edges; the first refusal met otherwise. The rule
// is tested last, so a wrong edge on a body without one reports the edge.
std::optional<Outcome> resolve_fold_edges(const doc::Document& document, const FoldEdgesField& field, const json& args,
                                          const FoldKind& kind, FoldEdges& out);

// A wall stood on every edge, notched at its ends when asked, and all of it joined to the body as
// one step; nothing changes before every edge has been built.
Outcome build_fold_walls(Context& context, doc::Document& document, const FoldEdges& edges,
                         const FoldRequest& request, const FoldKind& kind);

// Which side of the wall a fold turns to: toward the side the named edge is on, or away.
enum class FoldDirection : std::uint8_t { up, down };
std::vector<ChoiceField<FoldDirection>::Word> fold_direction_words();

// What every fold of one call shares besides its turn and flat: the radius (the body's unless
// sent), the side, the span (`width`, when sent) and the relief, which stays the body's unless
// `relief` is sent (the member as sent, null when it is not); and the checks a relief to be cut must pass.
// `spanning_whole_edge` and `no_size` are the command's own refusals; nothing is returned when the request may go on.
std::optional<Outcome> read_fold_request(const json* relief, const FoldEdges& edges, std::optional<double> bend_radius,
                                         FoldDirection direction, std::optional<double> width,
                                         const Refusal& spanning_whole_edge, const Refusal& no_size,
                                         FoldRequest& request);

// Tool solids with the names of their faces and edges, extruded, tagged and fused.
using feature::fuse_into;
using feature::NamedSolid;
using feature::named_extrusion;
using feature::tag_names;

// `tool` applied to the one body by `operation`, then `second` when there is one, as one feature
// and one undo step, the feature carrying `transform` when given; `shape_word` and the hints word
// the refusals of a tool that meets nothing or leaves nothing.
Outcome apply_sheet_tool(Context& context, doc::Document& document, const doc::Body& body, BodyOperation operation,
                         NamedSolid tool, std::string shape_word, const MessageTemplate& meets_nothing_hint,
                         const MessageTemplate& leaves_nothing_hint, std::optional<SecondTool> second = std::nullopt,
                         std::optional<doc::StepTransform> transform = std::nullopt);

// The shared descriptions of the fold arguments.
json fold_edges_schema(const std::string& description);
json fold_relief_schema();

}  // namespace kelvo::bus
