#pragma once
// What the timeline group commands share: the features a request names, the group an argument
// names, and ids rebuilt from numbers.
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// A group holds timeline features and nothing else.
struct GroupedFeatureWords : OfKind<doc::EntityKind::feature> {
  static Outcome malformed(const std::string& text, bool is_an_id);
};
using GroupFeaturesField = IdsField<TextListField, GroupedFeatureWords>;

// The numbers of the features the field names, each once in the order first named.
std::variant<std::vector<std::uint64_t>, Outcome> read_group_features(const doc::Document& document,
                                                                      const GroupFeaturesField& field,
                                                                      const json& args);
// A group named by its id, refused in the words of every command that names one.
struct NamedGroup : OfKind<doc::EntityKind::timeline_group>, RecordLookup<doc::TimelineGroup> {
  static Outcome malformed(std::string_view argument, const std::string& text, bool is_an_id);
};
using TimelineGroupField = IdField<doc::TimelineGroup, NamedGroup>;
std::string feature_id_text(std::uint64_t number);
// "tg:<n>", or null for 0.
json timeline_group_id_json(std::uint64_t number);

}  // namespace kelvo::bus
