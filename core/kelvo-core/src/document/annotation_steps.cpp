// Facts about the part that change no geometry: colours, materials, sheet-metal rules, intent
// notes and properties. A list step resolves every entry before it changes anything, keeps for
// undo the value each target held before the step and the value it received, and applies all of
// its entries or none.
#include <algorithm>

#include "document/document.hpp"

namespace kelvo::doc {
namespace {

struct ListStep {
  UndoKind kind;
  const char* default_label;
  bool raises_revision;
};

// `resolve` gives a target (tested by `found`), `snapshot` the entry of what the target holds
// now, `apply` writes an entry to its target.
template <typename Change, typename Resolve, typename Found, typename Snapshot, typename Apply>
bool apply_change_list(Document& document, std::vector<Change> changes, StepOptions options, const ListStep& step,
                       std::vector<Change> UndoRecord::*before, std::vector<Change> UndoRecord::*after,
                       Resolve resolve, Found found, Snapshot snapshot, Apply apply) {
  if (changes.empty()) return false;
  using Target = decltype(resolve(changes.front()));
  std::vector<Target> targets;
  targets.reserve(changes.size());
  for (const Change& change : changes) {
    targets.push_back(resolve(change));
    if (!found(targets.back())) return false;
  }
  UndoRecord record;
  record.kind = step.kind;
  for (std::size_t i = 0; i < changes.size(); ++i) (record.*before).push_back(snapshot(changes[i], targets[i]));
  for (std::size_t i = 0; i < changes.size(); ++i) apply(targets[i], changes[i]);
  record.*after = std::move(changes);
  if (step.raises_revision) ++document.revision;
  std::string label = options.label.empty() ? std::string(step.default_label) : std::move(options.label);
  document.record_step(std::move(record), std::move(options.command), std::move(label), std::move(options.client_id),
                       std::move(options.group));
  return true;
}

const auto is_set = [](const auto* target) { return target != nullptr; };

std::optional<Colour> colour_of(const AppearanceTarget& target) {
  if (target.occurrence) return target.occurrence->appearance;
  if (!target.is_face) return target.body->appearance;
  auto colour = target.body->face_appearances.find(target.face);
  return colour == target.body->face_appearances.end() ? std::nullopt : std::optional<Colour>(colour->second);
}

}  // namespace

bool Document::set_appearance(std::vector<AppearanceChange> changes, StepOptions options) {
  return apply_change_list(
      *this, std::move(changes), std::move(options), {UndoKind::appearance, "Set appearance", true},
      &UndoRecord::appearances_before, &UndoRecord::appearances_after,
      [this](const AppearanceChange& change) { return resolve_appearance_target(change.entity_id); },
      [](const AppearanceTarget& target) { return !target.empty(); },
      [](const AppearanceChange& change, const AppearanceTarget& target) {
        return AppearanceChange{change.entity_id, colour_of(target)};
      },
      [](const AppearanceTarget& target, const AppearanceChange& change) { target.apply(change.colour); });
}

bool Document::set_material(std::vector<MaterialChange> changes, StepOptions options) {
  return apply_change_list(
      *this, std::move(changes), std::move(options), {UndoKind::material, "Set material", true},
      &UndoRecord::materials_before, &UndoRecord::materials_after,
      [this](const MaterialChange& change) { return find_body(change.body_id); }, is_set,
      [](const MaterialChange& change, Body* body) { return MaterialChange{change.body_id, body->material}; },
      [](Body* body, const MaterialChange& change) { body->material = change.material; });
}

bool Document::set_sheet_metal_rule(std::vector<SheetMetalRuleChange> changes, StepOptions options) {
  return apply_change_list(
      *this, std::move(changes), std::move(options), {UndoKind::sheet_metal_rule, "Set sheet-metal rule", true},
      &UndoRecord::sheet_metal_rules_before, &UndoRecord::sheet_metal_rules_after,
      [this](const SheetMetalRuleChange& change) { return find_body(change.body_id); }, is_set,
      [](const SheetMetalRuleChange& change, Body* body) {
        return SheetMetalRuleChange{change.body_id, body->sheet_metal_rule};
      },
      [](Body* body, const SheetMetalRuleChange& change) { body->sheet_metal_rule = change.rule; });
}

bool Document::set_feature_intent(std::vector<FeatureIntentChange> changes, StepOptions options) {
  return apply_change_list(
      *this, std::move(changes), std::move(options), {UndoKind::feature_intent, "Set intent", false},
      &UndoRecord::feature_intents_before, &UndoRecord::feature_intents_after,
      [this](const FeatureIntentChange& change) { return find_feature(change.feature); }, is_set,
      [](const FeatureIntentChange& change, Feature* feature) {
        return FeatureIntentChange{change.feature, feature->intent};
      },
      [](Feature* feature, const FeatureIntentChange& change) { feature->intent = change.note; });
}

bool Document::set_parameter_intent(std::vector<ParameterIntentChange> changes, StepOptions options) {
  return apply_change_list(
      *this, std::move(changes), std::move(options), {UndoKind::parameter_intent, "Set intent", false},
      &UndoRecord::parameter_intents_before, &UndoRecord::parameter_intents_after,
      [this](const ParameterIntentChange& change) { return find_parameter(change.parameter); }, is_set,
      [](const ParameterIntentChange& change, DocumentParameter* parameter) {
        return ParameterIntentChange{change.parameter, parameter->intent};
      },
      [](DocumentParameter* parameter, const ParameterIntentChange& change) { parameter->intent = change.note; });
}

bool Document::set_metadata(std::string_view id, PartMetadata value, StepOptions options) {
  PartMetadata* current = find_metadata(id);
  if (!current) return false;
  UndoRecord record;
  record.kind = UndoKind::metadata;
  record.metadata_owner = std::string(id);
  record.metadata_before = *current;
  record.metadata_after = value;
  *current = std::move(value);
  ++revision;
  std::string label = options.label.empty() ? std::string("Edit properties") : std::move(options.label);
  record_step(std::move(record), std::move(options.command), std::move(label), std::move(options.client_id),
              std::move(options.group));
  return true;
}

const IntentNote* Document::find_parameter_intent(std::string_view parameter_name) const {
  const DocumentParameter* parameter = find_parameter(parameter_name);
  return parameter && parameter->intent ? &*parameter->intent : nullptr;
}

}  // namespace kelvo::doc
