/*
 * Small helpers for commands that edit bodies: they build refusals, measure points, name split-off
 * pieces and carry edge and vertex ids through an operation. For the ids, the per-edge or
 * per-vertex lists of the inputs go into merge_source_id_lists along with the operation's history,
 * and each result element gets the ids of its sources.
 */
#include "modelling/body_edit_support.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::bus {

namespace body_edit_support_detail {


}  // namespace body_edit_support_detail

Outcome invalid_argument_for_entity(std::string_view id, const MessageTemplate& message, const MessageTemplate& hint,
                                    json args) {
  // Anything but an object, null included, is replaced, since a named key can only be set on an
  // object. The id then overwrites any "id" the caller had put in.
  if (!args.is_object()) args = json::object();
  args["id"] = std::string(id);
  return Outcome::failure(
      make_error_with_entities(ErrorCode::invalid_argument, message, hint, std::move(args), {std::string(id)}));
}

Outcome refuse_missing_body(std::string_view body_id, std::vector<std::string> entities) {
  using namespace body_edit_support_detail;
  return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message, unknown_body_hint,
                                                   {{"id", std::string(body_id)}}, std::move(entities)));
}

// The first point seeds both ends of the box, so no infinities are needed; an empty list gives a
// default Box.
Box points_bounds(const std::vector<Vec3>& points) {
  if (points.empty()) return {};
  Box box{points.front(), points.front()};
  for (const Vec3& point : points) {
    for (std::size_t axis = 0; axis < 3; ++axis) {
      box.min[axis] = std::min(box.min[axis], point[axis]);
      box.max[axis] = std::max(box.max[axis], point[axis]);
    }
  }
  return box;
}

// List i holds the one id of edge i, so the position must match the edge numbers in the history. A
// body without a solid gives no lists.
std::vector<std::vector<std::string>> per_edge_id_lists(const doc::Body& body) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid) return {};
  const std::size_t count = solid->shape.edge_count();
  std::vector<std::vector<std::string>> lists;
  lists.reserve(count);
  for (std::size_t i = 0; i < count; ++i) lists.push_back({body.edge_id(i)});
  return lists;
}

doc::ResultBody split_off_body(const doc::Body& source, kernel::Solid piece, std::size_t k, const std::string& word,
                               std::uint64_t feature) {
  doc::ResultBody made;
  made.shape_text = word;
  // The labels must be copied before the piece is moved into the shared pointer below.
  made.face_names = piece.face_labels;
  made.name = source.name + " (" + std::to_string(k) + ")";
  made.shape = std::make_shared<const kernel::Solid>(std::move(piece));
  made.segments = source.segments;
  made.feature_number = feature;
  made.source_body = source.number;
  return made;
}

std::vector<std::vector<std::string>> per_vertex_id_lists(const doc::Body& body) {
  const kernel::Solid* solid = body.find_brep_solid();
  if (!solid) return {};
  const std::size_t count = solid->shape.vertex_count();
  std::vector<std::vector<std::string>> lists;
  lists.reserve(count);
  for (std::size_t i = 0; i < count; ++i) lists.push_back({body.vertex_id(i)});
  return lists;
}

// Ids keep the order they are first met, those from `first` leading, and repeats are dropped:
// sources {a}, {b} from one side and {b} from the other give a, b.
std::vector<std::vector<std::string>> merge_source_id_lists(const std::vector<kernel::CombineOrigins>& history,
                                                            const std::vector<std::vector<std::string>>& first,
                                                            const std::vector<std::vector<std::string>>& second) {
  std::vector<std::vector<std::string>> merged(history.size());
  const auto gather = [](std::vector<std::string>& into, const kernel::IndexList& sources,
                         const std::vector<std::vector<std::string>>& lists) {
    for (const std::uint64_t source : sources) {
      // Also covers an input whose lists are empty because its body has no solid.
      if (source >= lists.size()) continue;
      for (const std::string& id : lists[source]) {
        if (std::find(into.begin(), into.end(), id) == into.end()) into.push_back(id);
      }
    }
  };
  for (std::size_t i = 0; i < history.size(); ++i) {
    gather(merged[i], history[i].first, first);
    gather(merged[i], history[i].second, second);
  }
  return merged;
}

// Drops a leading article and joins the words: "an old-style hinge" becomes "old_style_hinge".
std::string phrase_select_key(std::string_view phrase) {
  if (phrase.size() > 1 && phrase.starts_with("a ")) {
    phrase.remove_prefix(2);
  } else if (phrase.size() > 2 && phrase.starts_with("an ")) {
    phrase.remove_prefix(3);
  }
  std::string key(phrase);
  std::replace_if(key.begin(), key.end(), [](char c) { return c == ' ' || c == '-'; }, '_');
  return key;
}

// Splits at the first ". Use ", leaving the full stop with the reason: "Too thin. Use 2 mm." gives
// "Too thin." and "Use 2 mm.". Without that mark the whole sentence is the reason and the remedy
// stays empty.
ReasonAndRemedy split_reason_remedy(std::string_view sentence) {
  const std::size_t use = sentence.size() > 5 ? sentence.find(". Use ") : std::string_view::npos;
  if (use == std::string_view::npos) return {std::string(sentence), {}};
  return {std::string(sentence.substr(0, use + 1)), std::string(sentence.substr(use + 2))};
}

}  // namespace kelvo::bus
