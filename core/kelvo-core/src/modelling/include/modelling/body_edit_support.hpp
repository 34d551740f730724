#pragma once
// Small pieces that the commands which edit bodies directly share with commands of other families:
// the refusal about one entity, the box of a list of points, the starting provenance of a body's
// edges, the new body an edit splits off, and the text helpers their refusal templates are filled
// with.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
struct Body;
struct ResultBody;
}  // namespace kelvo::doc
namespace kelvo::kernel {
class Solid;
struct CombineOrigins;
}  // namespace kelvo::kernel

namespace kelvo::bus {

// An INVALID_ARGUMENT refusal about one entity: its id joins the message arguments as `id` and is
// the refusal's only entity.
Outcome invalid_argument_for_entity(std::string_view id, const MessageTemplate& message, const MessageTemplate& hint,
                                    json args);

// "No body {id} exists in this document.": an argument names a body the document does not hold.
// The entities are the caller's: the body id alone, or the element text that led to it first.
Outcome refuse_missing_body(std::string_view body_id, std::vector<std::string> entities);

// The smallest box holding every point; all zero for no points.
Box points_bounds(const std::vector<Vec3>& points);

// One list per edge of the body's exact shape, in edge order, each holding that edge's id alone;
// none for a body that is not exact.
std::vector<std::vector<std::string>> per_edge_id_lists(const doc::Body& body);
// The same for the vertices.
std::vector<std::vector<std::string>> per_vertex_id_lists(const doc::Body& body);

// The id lists of a two-operand result's elements of one kind, from the lists of the operands' own
// elements: per result element, the ids of the first operand's elements it came from, then the
// second's, each text once. Positions past an operand's lists are skipped.
std::vector<std::vector<std::string>> merge_source_id_lists(const std::vector<kernel::CombineOrigins>& history,
                                                            const std::vector<std::vector<std::string>>& first,
                                                            const std::vector<std::vector<std::string>>& second);

// A piece an edit of `source` by `feature` split off, as a new body: made by `word`, named after the
// source with the ordinal `k` ("Plate (2)"), its segments and provenance the source's.
doc::ResultBody split_off_body(const doc::Body& source, kernel::Solid piece, std::size_t k, const std::string& word,
                               std::uint64_t feature);

// The select key a template branches on for a phrase: "a press-pull" gives "press_pull", "an
// untrim" gives "untrim".
std::string phrase_select_key(std::string_view phrase);

// A kernel sentence that ends in advice, split where the advice starts (". Use "); the remedy is
// empty when there is none.
struct ReasonAndRemedy {
  std::string reason;
  std::string remedy;
};
ReasonAndRemedy split_reason_remedy(std::string_view sentence);

}  // namespace kelvo::bus
