/*
 * Turns the ids sent in a timeline group request into plain numbers, and numbers back into ids for
 * replies. Reading a feature list ends in one of two ways: the complete list of numbers, or the
 * refusal for the first problem met, never a partial list. Text of the wrong form is refused in
 * the words the malformed functions supply, while a well-formed id is separately looked up in the
 * document.
 */
#include "timeline_group_arguments.hpp"

#include <algorithm>
#include <string>

#include "bus/command/id_field.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "timeline_commands.hpp"

namespace kelvo::bus {
namespace timeline_group_arguments_detail {

constexpr Refusal features_required{
    ErrorCode::invalid_argument, "timeline_group.features_required_name_timeline",
    "`features` is required - name which timeline features.",
    "Send an array of ft: ids, e.g. [\"ft:2\", \"ft:3\"]. query.features lists the timeline in order."};
constexpr Refusal features_empty{
    ErrorCode::invalid_argument, "timeline_group.features_names_nothing", "`features` names nothing.",
    "Send at least one ft: id. An empty list could only mean a call that does nothing, which is a mistake rather "
    "than a no-op."};
constexpr Refusal not_feature_id{
    ErrorCode::invalid_argument, "timeline_group.not_feature_id", "\"{id}\" is not a timeline feature ID.",
    "A timeline group holds features (\"ft:<n>\") and nothing else. query.features lists the timeline in order."};
constexpr Refusal not_group_id{
    ErrorCode::invalid_argument, "timeline_group.not_group_id",
    "`{argument}` is \"{id}\", which is not a timeline group ID.",
    "A timeline group is \"tg:<n>\", e.g. \"tg:1\". query.features lists every one this document holds in its groups "
    "array; doc.create_timeline_group makes one."};

}  // namespace timeline_group_arguments_detail

using namespace timeline_group_arguments_detail;

// The argument's name goes into the message so that one wording can serve whichever argument named
// the group.
Outcome NamedGroup::malformed(std::string_view argument, const std::string& text, bool is_an_id) {
  return Outcome::failure(not_group_id, {{"argument", argument}, {"id", text}}, id_entities(text, is_an_id));
}

Outcome GroupedFeatureWords::malformed(const std::string& text, bool is_an_id) {
  return Outcome::failure(not_feature_id, {{"id", text}}, id_entities(text, is_an_id));
}

// Callers must check which alternative they hold before using the numbers. A returned list is
// never empty, because an empty request is refused and a non-empty one keeps at least its first
// number.
std::variant<std::vector<std::uint64_t>, Outcome> read_group_features(const doc::Document& document,
                                                                      const GroupFeaturesField& field,
                                                                      const json& args) {
  const json* features = field.find(args);
  // A missing list and a value that is not an array get the same refusal; an empty array gets its
  // own, so the sender learns which mistake was made.
  if (!features || !features->is_array()) return Outcome::failure(features_required);
  if (features->empty()) return Outcome::failure(features_empty);
  std::vector<std::uint64_t> numbers;
  for (const json& entry : *features) {
    SentId sent = field.read_entry(entry);
    // Has to come before the id is read on the next line.
    if (sent.refusal) return std::move(*sent.refusal);
    const std::uint64_t number = sent.id->index;
    if (!document.find_feature(number)) {
      return Outcome::failure(feature_not_in_timeline, {{"id", sent.text}}, {sent.text});
    }
    // Repeats are dropped silently and the first mention sets the place: ft:3, ft:2, ft:3 gives 3,
    // 2. The search is linear, which suits short lists.
    if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) numbers.push_back(number);
  }
  return numbers;
}

std::string feature_id_text(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

// Zero stands for no group and becomes null, so it never shows up as an id; 7 becomes "tg:7".
json timeline_group_id_json(std::uint64_t number) {
  if (number == 0) return nullptr;
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::timeline_group, number));
}

}  // namespace kelvo::bus
