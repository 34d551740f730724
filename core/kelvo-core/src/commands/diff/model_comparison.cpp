/*
 * Compares two recorded versions of a model and reports what differs in features, parameters,
 * other steps and geometry digest. Features are paired by number and parameters by name, so a
 * reordered or edited item shows as changed instead of removed and added. JSON values go through
 * json_values_equal, which ignores how a number happens to be stored. compare_features and
 * compare_parameters add to the count maps they receive, and diff_summary turns those maps into a
 * sentence, so it has to run after both.
 */
#include "model_comparison.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "document/recipe_json.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {
namespace model_comparison_detail {

// An integer and a floating-point number are equal only when the number is exactly that integer.
bool integer_equals_float(const json& integer, double value) {
  // Rejects infinities, NaN and fractions such as 2.5 first, because the casts below are defined
  // only for values that fit the integer type.
  if (!std::isfinite(value) || value != std::trunc(value)) return false;
  if (integer.is_number_unsigned()) {
    const auto number = integer.get<std::uint64_t>();
    // The limit is 2^64, which a double holds exactly. The largest unsigned integer, one less,
    // would round up to it, so the test has to be "at or above" to keep the cast in range.
    if (value < 0.0 || value >= 18446744073709551616.0) return false;
    return static_cast<std::uint64_t>(value) == number;
  }
  const auto number = integer.get<std::int64_t>();
  // The lower bound -2^63 is itself a valid signed value and passes; the upper bound 2^63 is one
  // too many and fails.
  if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return false;
  return static_cast<std::int64_t>(value) == number;
}

// Compares without rounding. Turning the integer into a double instead would make 9007199254740993
// equal 9007199254740992.0, whereas here 5 equals 5.0 but those two differ.
bool numbers_equal(const json& a, const json& b) {
  const bool a_float = a.is_number_float(), b_float = b.is_number_float();
  if (a_float && b_float) return a.get<double>() == b.get<double>();
  if (a_float) return integer_equals_float(b, a.get<double>());
  if (b_float) return integer_equals_float(a, b.get<double>());
  if (a.is_number_unsigned() == b.is_number_unsigned()) return a == b;
  const json& signed_one = a.is_number_unsigned() ? b : a;
  const json& unsigned_one = a.is_number_unsigned() ? a : b;
  const auto value = signed_one.get<std::int64_t>();
  // The sign test must come first: cast to unsigned, -1 would become 18446744073709551615 and
  // could match a real value.
  return value >= 0 && static_cast<std::uint64_t>(value) == unsigned_one.get<std::uint64_t>();
}

// Maps feature number to its place in the list; if a number repeats, the last place wins.
std::map<std::uint64_t, std::size_t> feature_positions(const std::vector<doc::Feature>& features) {
  std::map<std::uint64_t, std::size_t> index;
  for (std::size_t i = 0; i < features.size(); ++i) index[features[i].number] = i;
  return index;
}

// Holds pointers into the given vector, which must outlive the map and not be resized meanwhile.
std::map<std::string, const doc::DocumentParameter*> parameters_by_name(
    const std::vector<doc::DocumentParameter>& parameters) {
  std::map<std::string, const doc::DocumentParameter*> index;
  for (const doc::DocumentParameter& parameter : parameters) index[parameter.name] = &parameter;
  return index;
}

json one_sided_feature(const doc::Feature& feature, const char* status) {
  return {{"feature", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature.number))},
          {"status", status},
          {"command", feature.command},
          {"label", feature.label},
          {"arguments", doc::recorded_json(feature.arguments)}};
}

// These steps are left out of the other steps because their effect already shows in the parameter
// comparison.
bool is_parameter_step(const std::string& command) {
  return command == "param.create" || command == "param.set" || command == "param.set_many" ||
         command == "param.delete";
}

// One flag per position: true for those on one longest strictly increasing run.
std::vector<bool> kept_in_order(const std::vector<std::size_t>& positions) {
  // Entry k is the index of the smallest value that ends an increasing run of length k + 1, so the
  // values it points at stay sorted and can be searched by halving.
  std::vector<std::size_t> pile_ends;
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> predecessor(positions.size(), none);
  for (std::size_t i = 0; i < positions.size(); ++i) {
    // Finds the first run end not below this value. An equal value replaces that end instead of
    // extending it, which keeps runs strictly increasing.
    const auto pile = std::lower_bound(pile_ends.begin(), pile_ends.end(), positions[i],
                                       [&](std::size_t end, std::size_t value) { return positions[end] < value; });
    // Remembers the end of the next shorter run at this moment, since that pile may be overwritten
    // later.
    if (pile != pile_ends.begin()) predecessor[i] = *(pile - 1);
    if (pile == pile_ends.end()) {
      pile_ends.push_back(i);
    } else {
      *pile = i;
    }
  }
  std::vector<bool> kept(positions.size(), false);
  if (pile_ends.empty()) return kept;
  // Walks back from the end of the longest run. For positions 1, 2, 0 the run is 1, 2, so the
  // first two are kept and the last is not.
  for (std::size_t at = pile_ends.back(); at != none; at = predecessor[at]) kept[at] = true;
  return kept;
}

// Lists differing arguments, command and suppression, sorted by name because they pass through a
// map. A label that differs is not reported.
json feature_changes(const doc::Feature& before, const doc::Feature& after) {
  std::map<std::string, json> changes;
  const json& old_recorded = doc::recorded_json(before.arguments);
  const json& new_recorded = doc::recorded_json(after.arguments);
  // Arguments that are not an object count as having no members. The conditional yields a
  // temporary, which the const reference keeps alive to the end of the function.
  const json& old_args = old_recorded.is_object() ? old_recorded : json::object();
  const json& new_args = new_recorded.is_object() ? new_recorded : json::object();
  std::set<std::string> names;
  for (auto member = old_args.begin(); member != old_args.end(); ++member) names.insert(member.key());
  for (auto member = new_args.begin(); member != new_args.end(); ++member) names.insert(member.key());
  for (const std::string& name : names) {
    const auto old_value = old_args.find(name);
    const auto new_value = new_args.find(name);
    const bool both = old_value != old_args.end() && new_value != new_args.end();
    if (both && json_values_equal(*old_value, *new_value)) continue;
    json change = {{"name", "arguments." + name}};
    // A side that lacks the argument gets no key, so a missing argument can be told from one
    // recorded as null.
    if (old_value != old_args.end()) change["before"] = *old_value;
    if (new_value != new_args.end()) change["after"] = *new_value;
    changes.emplace("arguments." + name, std::move(change));
  }
  if (before.command != after.command) {
    changes.emplace("command", json{{"name", "command"}, {"before", before.command}, {"after", after.command}});
  }
  if (before.suppressed != after.suppressed) {
    changes.emplace("suppressed",
                    json{{"name", "suppressed"}, {"before", before.suppressed}, {"after", after.suppressed}});
  }
  json list = json::array();
  for (auto& [name, change] : changes) list.push_back(std::move(change));
  return list;
}

// What is put in here is what decides equality: two parameters with the same expression and kind
// count as unchanged.
json compared_parameter_json(const doc::DocumentParameter& parameter) {
  return {{"expression", parameter.expression}, {"kind", std::string(doc::parameter_kind_name(parameter.kind))}};
}

// The pointers refer to the version's own steps, so the version must outlive this.
struct OtherSteps {
  std::vector<const journal::Record*> in_force;
  std::uint64_t count = 0;  // steps not in force included
};

OtherSteps other_steps(const ComparedVersion& version) {
  OtherSteps other;
  for (std::size_t i = 0; i < version.steps.size(); ++i) {
    const journal::Record& step = version.steps[i];
    // Steps tied to a feature, and parameter steps, are left to the other comparisons.
    if (step.feature != 0 || is_parameter_step(step.command)) continue;
    ++other.count;
    // An empty flag list means every step is in force. With a shorter list, steps past its end are
    // not: flags true, false for three such steps give a count of 3 and one in force.
    if (version.effective.empty() || (i < version.effective.size() && version.effective[i])) {
      other.in_force.push_back(&step);
    }
  }
  return other;
}

// Produces phrases such as "1 feature changed" and "2 features added" in this fixed order,
// skipping zero counts.
void append_count_phrases(std::vector<std::string>& phrases, const CountMap& counts, std::string_view noun) {
  for (const char* status : {"changed", "added", "removed"}) {
    const auto found = counts.find(status);
    if (found == counts.end() || found->second == 0) continue;
    phrases.push_back(std::to_string(found->second) + " " + std::string(noun) + (found->second == 1 ? "" : "s") +
                      " " + status);
  }
}

}  // namespace model_comparison_detail

bool json_values_equal(const json& a, const json& b) {
  using namespace model_comparison_detail;
  // Numbers are handled before the type test, which would otherwise call 5 and 5.0 different.
  if (a.is_number() && b.is_number()) return numbers_equal(a, b);
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!json_values_equal(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    // With equal sizes, finding each key of one in the other proves the key sets match, so no
    // second pass is needed.
    if (a.size() != b.size()) return false;
    for (auto member = a.begin(); member != a.end(); ++member) {
      const auto other = b.find(member.key());
      if (other == b.end() || !json_values_equal(*member, *other)) return false;
    }
    return true;
  }
  return a == b;
}

// Counts are added to whatever the map already holds, so pass an empty map for fresh totals.
json compare_features(const ComparedVersion& before, const ComparedVersion& after, CountMap& counts) {
  using namespace model_comparison_detail;
  const auto before_index = feature_positions(before.features);
  const auto after_index = feature_positions(after.features);

  // Gathers features present in both versions in their new order, each with its old position. The
  // two lists run in step, so a flag at index i belongs to the number at index i.
  std::vector<std::uint64_t> shared_numbers;
  std::vector<std::size_t> before_positions;
  for (const doc::Feature& feature : after.features) {
    const auto found = before_index.find(feature.number);
    if (found == before_index.end()) continue;
    shared_numbers.push_back(feature.number);
    before_positions.push_back(found->second);
  }
  // If A, B, C becomes B, C, A, the old positions read 1, 2, 0; only A falls outside the kept run
  // and is marked moved, not all three.
  const std::vector<bool> kept = kept_in_order(before_positions);
  std::set<std::uint64_t> moved;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (!kept[i]) moved.insert(shared_numbers[i]);
  }

  // Merges both sets of numbers so entries come out in ascending feature number, whatever the
  // order in either version.
  std::set<std::uint64_t> numbers;
  for (const auto& [number, position] : before_index) numbers.insert(number);
  for (const auto& [number, position] : after_index) numbers.insert(number);
  json entries = json::array();
  for (const std::uint64_t number : numbers) {
    const auto old_one = before_index.find(number);
    const auto new_one = after_index.find(number);
    if (new_one == after_index.end()) {
      entries.push_back(one_sided_feature(before.features[old_one->second], "removed"));
      ++counts["removed"];
      continue;
    }
    if (old_one == before_index.end()) {
      entries.push_back(one_sided_feature(after.features[new_one->second], "added"));
      ++counts["added"];
      continue;
    }
    const doc::Feature& was = before.features[old_one->second];
    const doc::Feature& now = after.features[new_one->second];
    json changes = feature_changes(was, now);
    const bool was_moved = moved.count(number) != 0;
    // A feature that only changed place is still reported, with an empty list of changes.
    if (changes.empty() && !was_moved) continue;
    entries.push_back({{"feature", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number))},
                       {"status", "changed"},
                       {"command", now.command},
                       {"label", now.label},
                       {"moved", was_moved},
                       {"changes", std::move(changes)}});
    ++counts["changed"];
  }
  return entries;
}

// Walks the sorted union of names, so a renamed parameter appears as one removed and one added.
json compare_parameters(const ComparedVersion& before, const ComparedVersion& after, CountMap& counts) {
  using namespace model_comparison_detail;
  const auto before_index = parameters_by_name(before.parameters);
  const auto after_index = parameters_by_name(after.parameters);
  std::set<std::string> names;
  for (const auto& [name, parameter] : before_index) names.insert(name);
  for (const auto& [name, parameter] : after_index) names.insert(name);
  json entries = json::array();
  for (const std::string& name : names) {
    const auto old_one = before_index.find(name);
    const auto new_one = after_index.find(name);
    if (old_one == before_index.end()) {
      entries.push_back({{"name", name}, {"status", "added"}, {"after", compared_parameter_json(*new_one->second)}});
      ++counts["added"];
    } else if (new_one == after_index.end()) {
      entries.push_back({{"name", name}, {"status", "removed"}, {"before", compared_parameter_json(*old_one->second)}});
      ++counts["removed"];
    } else {
      json was = compared_parameter_json(*old_one->second);
      json now = compared_parameter_json(*new_one->second);
      if (json_values_equal(was, now)) continue;
      entries.push_back({{"name", name}, {"status", "changed"}, {"before", std::move(was)}, {"after", std::move(now)}});
      ++counts["changed"];
    }
  }
  return entries;
}

// The counts include steps not in force, but identical looks only at those in force. Four steps
// with one out of force can therefore be identical to three.
json compare_other_steps(const ComparedVersion& before, const ComparedVersion& after) {
  using namespace model_comparison_detail;
  const OtherSteps was = other_steps(before);
  const OtherSteps now = other_steps(after);
  bool identical = was.in_force.size() == now.in_force.size();
  // The size test above guards the indexing; steps are compared pairwise, so the same steps in
  // another order are not identical.
  for (std::size_t i = 0; identical && i < was.in_force.size(); ++i) {
    identical = was.in_force[i]->command == now.in_force[i]->command &&
                json_values_equal(was.in_force[i]->args, now.in_force[i]->args);
  }
  return {{"before", was.count}, {"after", now.count}, {"identical", identical}};
}

// Takes the text before the last hyphen, so "a-b-12" gives "a-b"; without a hyphen the scheme is
// empty.
std::string digest_scheme(std::string_view digest) {
  const std::size_t hyphen = digest.rfind('-');
  return hyphen == std::string_view::npos ? std::string() : std::string(digest.substr(0, hyphen));
}

json compare_geometry(const ComparedVersion& before, const ComparedVersion& after) {
  const std::string& was = before.geometryDigest;
  const std::string& now = after.geometryDigest;
  json same = nullptr;
  // Stays null when a digest is missing or the schemes differ, because unequal text would then say
  // nothing about the shapes.
  if (!was.empty() && !now.empty() && digest_scheme(was) == digest_scheme(now)) same = was == now;
  return {{"before", was.empty() ? json(nullptr) : json(was)},
          {"after", now.empty() ? json(nullptr) : json(now)},
          {"same", std::move(same)}};
}

// Expects the objects returned by compare_geometry and compare_other_steps. A result can read "1
// feature changed, 2 parameters added; the geometry is the same; the other recorded steps differ."
std::string diff_summary(const CountMap& feature_counts, const CountMap& parameter_counts, const json& geometry,
                         const json& other) {
  using namespace model_comparison_detail;
  std::vector<std::string> phrases;
  append_count_phrases(phrases, feature_counts, "feature");
  append_count_phrases(phrases, parameter_counts, "parameter");
  std::string head;
  for (const std::string& phrase : phrases) head += (head.empty() ? "" : ", ") + phrase;
  if (head.empty()) head = "No feature or parameter differs";
  const json& same = geometry.at("same");
  // Null has to be tested before the value is read as a boolean, since it stands for a comparison
  // that could not be made.
  const char* geometry_phrase = same.is_null()       ? "the geometry could not be compared"
                                : same.get<bool>() ? "the geometry is the same"
                                                   : "the geometry differs";
  const char* steps_phrase =
      other.at("identical").get<bool>() ? "the other recorded steps are the same" : "the other recorded steps differ";
  return head + "; " + geometry_phrase + "; " + steps_phrase + ".";
}

}  // namespace kelvo::bus
