// Facts about the part that change no geometry: colours, materials, sheet-metal rules, intent
// notes and properties. A list step resolves every entry before it changes anything, keeps for
// undo the value each target held before the step and the value it received, and applies all of
// its entries or none.
#include <algorithm>

#include "document/document.hpp"
#include "domain_record_sets.hpp"

namespace kelvo::doc {
namespace {

// Resolves every entry (`resolve` gives a target, `found` tests it) before anything changes; then
// keeps what each target holds now (`snapshot`) and applies every entry (`apply`). The record of
// the step, or nothing when an entry names nothing.
template <typename Change, typename Resolve, typename Found, typename Snapshot, typename Apply>
std::optional<undo::BeforeAfter<Change>> apply_change_list(std::vector<Change> changes, Resolve resolve, Found found,
                                                           Snapshot snapshot, Apply apply) {
  if (changes.empty()) return std::nullopt;
  using Target = decltype(resolve(changes.front()));
  std::vector<Target> targets;
  targets.reserve(changes.size());
  for (const Change& change : changes) {
    targets.push_back(resolve(change));
    if (!found(targets.back())) return std::nullopt;
  }
  undo::BeforeAfter<Change> record;
  for (std::size_t i = 0; i < changes.size(); ++i) record.before.push_back(snapshot(changes[i], targets[i]));
  for (std::size_t i = 0; i < changes.size(); ++i) apply(targets[i], changes[i]);
  record.after = std::move(changes);
  return record;
}

// Notes of intent on the records of a keyed list: features by number, parameters by name.
template <typename List, typename Change, typename Key>
std::optional<undo::BeforeAfter<Change>> apply_intent_changes(List& list, std::vector<Change> changes,
                                                              Key Change::*key) {
  using Place = std::optional<std::size_t>;
  return apply_change_list(
      std::move(changes), [&](const Change& change) { return list.position_of(change.*key); },
      [](const Place& at) { return at.has_value(); },
      [&](const Change& change, const Place& at) { return Change{change.*key, list[*at].intent}; },
      [&](const Place& at, const Change& change) {
        list.edit_at(*at, [&change](auto& record) { record.intent = change.note; });
      });
}

// A fact a body holds of its own (its material, its sheet-metal rule), set or cleared body by
// body; the bodies are found by id and kept by number.
template <typename Change, typename Value>
std::optional<undo::BeforeAfter<Change>> apply_body_changes(BodyTable& bodies, std::vector<Change> changes,
                                                            std::optional<Value> Body::*field,
                                                            std::optional<Value> Change::*value) {
  return apply_change_list(
      std::move(changes),
      [&](const Change& change) {
        const Body* body = bodies.find(change.body_id);
        return body ? body->number : 0;
      },
      [](std::uint64_t body) { return body != 0; },
      [&](const Change& change, std::uint64_t body) { return Change{change.body_id, bodies.find(body)->*field}; },
      [&](std::uint64_t body, const Change& change) {
        bodies.edit(body, [&](Body& changed) { changed.*field = change.*value; });
      });
}

std::optional<Colour> colour_of(const Document& document, const AppearanceTarget& target) {
  if (target.occurrence != 0) return document.occurrences().find(target.occurrence)->appearance;
  const Body& body = *document.bodies().find(target.body);
  if (!target.is_face) return body.appearance;
  auto colour = body.face_appearances.find(target.face);
  return colour == body.face_appearances.end() ? std::nullopt : std::optional<Colour>(colour->second);
}

}  // namespace

bool Document::set_appearance(std::vector<AppearanceChange> changes, StepOptions options) {
  std::optional<undo::Appearances> record = apply_change_list(
      std::move(changes), [this](const AppearanceChange& change) { return resolve_appearance_target(change.entity_id); },
      [](const AppearanceTarget& target) { return !target.empty(); },
      [this](const AppearanceChange& change, const AppearanceTarget& target) {
        return AppearanceChange{change.entity_id, colour_of(*this, target)};
      },
      [this](const AppearanceTarget& target, const AppearanceChange& change) {
        apply_appearance(target, change.colour);
      });
  if (!record) return false;
  record_model_step(std::move(*record), std::move(options), "Set appearance");
  return true;
}

bool Document::set_material(std::vector<MaterialChange> changes, StepOptions options) {
  std::optional<undo::Materials> record =
      apply_body_changes(bodies_, std::move(changes), &Body::material, &MaterialChange::material);
  if (!record) return false;
  record_model_step(std::move(*record), std::move(options), "Set material");
  return true;
}

bool Document::set_sheet_metal_rule(std::vector<SheetMetalRuleChange> changes, StepOptions options) {
  std::optional<undo::SheetMetalRules> record =
      apply_body_changes(bodies_, std::move(changes), &Body::sheet_metal_rule, &SheetMetalRuleChange::rule);
  if (!record) return false;
  record_model_step(std::move(*record), std::move(options), "Set sheet-metal rule");
  return true;
}

bool Document::set_feature_intent(std::vector<FeatureIntentChange> changes, StepOptions options) {
  std::optional<undo::FeatureIntents> record =
      apply_intent_changes(features_, std::move(changes), &FeatureIntentChange::feature);
  if (!record) return false;
  // An intent note changes no geometry: the revision stays.
  record_model_step(std::move(*record), std::move(options), "Set intent", false);
  return true;
}

bool Document::set_parameter_intent(std::vector<ParameterIntentChange> changes, StepOptions options) {
  std::optional<undo::ParameterIntents> record =
      apply_intent_changes(parameters_, std::move(changes), &ParameterIntentChange::parameter);
  if (!record) return false;
  record_model_step(std::move(*record), std::move(options), "Set intent", false);
  return true;
}

bool Document::set_metadata(std::optional<ComponentNumber> owner, PartMetadata value, StepOptions options) {
  const PartMetadata* current = find_metadata(owner);
  if (!current) return false;
  undo::Metadata record{owner, *current, value};
  if (!owner) {
    metadata_ = std::move(value);
  } else {
    assembly_->components.edit(owner->value, [&value](Component& component) { component.metadata = std::move(value); });
  }
  record_model_step(std::move(record), std::move(options), "Edit properties");
  return true;
}

const IntentNote* Document::find_parameter_intent(std::string_view parameter_name) const {
  const DocumentParameter* parameter = find_parameter(parameter_name);
  return parameter && parameter->intent ? &*parameter->intent : nullptr;
}

}  // namespace kelvo::doc
