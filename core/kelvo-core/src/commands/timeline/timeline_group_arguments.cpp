#include "timeline_group_arguments.hpp"

#include <algorithm>
#include <string>

#include "bus/command/record_lookups.hpp"
#include "document/document.hpp"
#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace {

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
constexpr Refusal not_in_timeline{ErrorCode::unknown_entity, "intent.feature_document_timeline",
                                  "No feature {id} is in this document's timeline.",
                                  "query.features lists every timeline feature this document holds."};
constexpr Refusal not_group_id{
    ErrorCode::invalid_argument, "timeline_group.not_group_id",
    "`{argument}` is \"{id}\", which is not a timeline group ID.",
    "A timeline group is \"tg:<n>\", e.g. \"tg:1\". query.features lists every one this document holds in its groups "
    "array; doc.create_timeline_group makes one."};

std::string text_of(const json& value) { return value.is_string() ? value.get<std::string>() : std::string(); }

std::vector<std::string> entities_if_parsed(const std::string& text, bool parsed) {
  if (!parsed) return {};
  return {text};
}

}  // namespace

std::variant<std::vector<std::uint64_t>, Outcome> read_group_features(const doc::Document& document,
                                                                      const json* features) {
  if (!features || !features->is_array()) return Outcome::failure(features_required);
  if (features->empty()) return Outcome::failure(features_empty);
  std::vector<std::uint64_t> numbers;
  for (const json& entry : *features) {
    const std::string text = text_of(entry);
    const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
    if (!parsed || parsed->kind != doc::EntityKind::feature || parsed->owner) {
      return Outcome::failure(not_feature_id, {{"id", text}}, entities_if_parsed(text, parsed.has_value()));
    }
    if (!document.find_feature(parsed->index)) return Outcome::failure(not_in_timeline, {{"id", text}}, {text});
    if (std::find(numbers.begin(), numbers.end(), parsed->index) == numbers.end()) numbers.push_back(parsed->index);
  }
  return numbers;
}

std::variant<std::uint64_t, Outcome> read_timeline_group_argument(const doc::Document& document, const json& value,
                                                                  std::string_view argument) {
  const std::string text = text_of(value);
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  if (!parsed || parsed->kind != doc::EntityKind::timeline_group || parsed->owner) {
    return Outcome::failure(not_group_id, {{"argument", std::string(argument)}, {"id", text}},
                            entities_if_parsed(text, parsed.has_value()));
  }
  const doc::TimelineGroup* group = document.find_timeline_group(text);
  if (!group) return unknown_record_refusal(doc::EntityKind::timeline_group, text);
  return group->number;
}

std::string feature_id_text(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

json timeline_group_id_json(std::uint64_t number) {
  if (number == 0) return nullptr;
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::timeline_group, number));
}

}  // namespace kelvo::bus
