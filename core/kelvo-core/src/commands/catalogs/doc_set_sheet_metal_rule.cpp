// doc.set_sheet_metal_rule: what bodies are folded by. Assigning a rule is what makes a body sheet
// metal, and clearing it what stops it being. A part its own base or contour flange made is
// re-folded: the flange's recorded rule is rewritten and the part rebuilt from its recipe, so that
// every bend after the flange follows the new stock; any other body's rule is a record.
#include <algorithm>
#include <set>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "assigned_bodies.hpp"
#include "document/recipe_json.hpp"
#include "modelling/change_events.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/record_json.hpp"
#include "modelling/sheet_metal_rule_arguments.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace doc_set_sheet_metal_rule_detail {

constexpr Refusal kind_no_rule{
    ErrorCode::invalid_argument, "sheet_metal_rules.kind_no_rule",
    "{id} is {kind}, which is not folded from anything on its own.",
    "Only bodies carry a sheet-metal rule: a thickness is a property of the stock, so a face, an edge or a placement "
    "has none. Name the body that owns it - query.tree lists every one."};
constexpr Refusal rule_named_twice{
    ErrorCode::invalid_argument, "sheet_metal_rules.entities_named_twice", "`entities` names {id} twice.",
    "Name each body at most once. Setting one body's sheet-metal rule twice in one call cannot mean two different "
    "things."};
constexpr Refusal stock_follows_parameter{
    ErrorCode::invalid_argument, "sheet_metal_rules.stock_follows_parameter",
    "{body}'s stock follows a parameter through {feature}'s rule, so a rule sent here would be overwritten by it.",
    "Change the parameter with param.set - query.parameters lists it and every feature it drives - and the part "
    "re-folds at its value."};
constexpr Refusal refold_one_per_call{
    ErrorCode::invalid_argument, "sheet_metal_rules.refold_one_per_call",
    "`entities` names {count} bodies, and {body} was folded by its own {feature}, so changing its rule re-folds it.",
    "Set the rule on one folded part per call: each re-fold rebuilds the part from its recipe and is its own undo "
    "step. Bodies that doc.set_sheet_metal_rule made sheet metal can still be set together."};
constexpr Refusal refold_no_group{
    ErrorCode::invalid_argument, "sheet_metal_rules.refold_no_group",
    "Changing {body}'s rule re-folds it, which rebuilds the whole part, so it cannot join a group.",
    "Send it without `group`. The re-fold is one undo step on its own, exactly like feature.edit."};
constexpr MessageTemplate refold_failed{
    "sheet_metal.set_rule.rebuild_failed",
    "Re-folding {id} at that rule failed: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, yes "
    "{ {intent}} other {}}"};
constexpr MessageTemplate refold_failed_hint{
    "sheet_metal.set_rule.rebuild_failed.hint",
    "The document has not changed. Try a rule the rest of the part can still be folded at - a thicker stock needs "
    "room at every corner - or edit whatever the message names first."};

constexpr const char* kSetLabel = "Set sheet-metal rule";

// What becomes of one changed body: its rule is a record (none), its flange is re-folded, or its
// flange takes the rule from a parameter expression, which a rule sent here cannot override.
enum class RefoldKind : std::uint8_t { none, refold, follows_parameter };

struct RefoldPlan {
  RefoldKind kind = RefoldKind::none;
  std::string body_id;
  std::uint64_t feature_number = 0;
  std::string feature_id;
  json feature_args;
};

bool names_body(const json& args, const std::string& body_id) {
  const auto entities = args.find("entities");
  if (entities == args.end() || !entities->is_array()) return false;
  return std::any_of(entities->begin(), entities->end(), [&](const json& entry) { return entry == body_id; });
}

RefoldPlan plan_refold(const DocumentSlot& slot, const doc::Document& document, const doc::SheetMetalRuleChange& change) {
  RefoldPlan plan;
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(change.body_id));
  if (!body || !body->sheet_metal_rule) return plan;
  const auto made = std::find_if(slot.timeline.begin(), slot.timeline.end(), [&](const journal::Record& record) {
    return std::find(record.bodies.begin(), record.bodies.end(), body->number) != record.bodies.end();
  });
  if (made == slot.timeline.end() || made->feature == 0 ||
      (made->command != "feature.base_flange" && made->command != "feature.contour_flange")) {
    return plan;
  }
  // A rule set on the body since is a record of its own, which a rewritten flange would undercut;
  // one undone (or discarded) stands for nothing.
  const std::set<std::uint64_t> applied = applied_operations(document);
  if (std::any_of(std::next(made), slot.timeline.end(), [&](const journal::Record& record) {
        return record.command == "doc.set_sheet_metal_rule" && names_body(record.args, change.body_id) &&
               (record.replayNumber == 0 || applied.count(record.replayNumber) != 0);
      })) {
    return plan;
  }
  const doc::Feature* feature = document.find_feature(made->feature);
  const json& recorded_args = feature ? doc::recorded_json(feature->arguments) : json::object();
  if (!feature || feature->suppressed || !recorded_args.is_object() || !recorded_args.contains("rule")) {
    return plan;
  }
  const SheetMetalRuleArgument recorded = parse_sheet_metal_rule_argument(recorded_args.at("rule"));
  if (!recorded.rule || !(*recorded.rule == *body->sheet_metal_rule)) return plan;
  plan.body_id = change.body_id;
  plan.feature_number = made->feature;
  plan.feature_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, made->feature));
  plan.feature_args = recorded_args;
  plan.kind = RefoldKind::refold;
  if (const auto expressions = plan.feature_args.find("expressions");
      expressions != plan.feature_args.end() && expressions->is_object()) {
    for (const auto& [path, text] : expressions->items()) {
      if (path == "rule" || path.starts_with("rule.")) plan.kind = RefoldKind::follows_parameter;
    }
  }
  return plan;
}

// The flange rebuilt with the rule as the command received it, as one undo step of its own; the
// rebuilt recipe already holds the flange with its new rule, so the command itself is not recorded.
// `received` is the rule as sent, `rule` as the body keeps it.
Outcome refold_body(Context& context, const RefoldPlan& plan, const std::vector<std::string>& ids, const json& rule,
                    const json& received) {
  DocumentSlot& slot = context.document_slot();
  json new_args = plan.feature_args;
  new_args["rule"] = received;
  RebuildReport report;
  rebuild_with_feature_edit(report, context, *context.registry, plan.feature_number, new_args, "");
  if (!report.ok) {
    RebuildRefusal refusal{refold_failed, refold_failed_hint};
    refusal.args = {{"id", plan.body_id}};
    refusal.details = {{"featureId", plan.feature_id}, {"bodyId", plan.body_id}};
    refusal.entities = {plan.body_id, plan.feature_id};
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  doc::Document& document = *slot.document;
  document.record_rebuild_step(plan.feature_number, doc::recorded(plan.feature_args), doc::recorded(new_args), "", "",
                               context.step<doc::StepTexts>(kSetLabel));
  Outcome refolded = Outcome::success(
      {{"entities", ids}, {"rule", rule}, {"changed", {plan.body_id}}, {"refolded", {plan.feature_id}}},
      {sheet_metal_rule_changed_event(ids), Event{"document.changed", {{"documentId", document.id()}}}});
  refolded.unrecorded = true;
  return refolded;
}

struct DocSetSheetMetalRuleArguments {
  TextListField entities = assigned_bodies_field(
      "Body IDs to assign or clear, e.g. [\"bd:1\"]. Bodies only: a face is cut from the stock its body is, and has "
      "no thickness of its own.");
  SchemaField rule{
      "rule",
      {{"description",
        "The rule, as {\"thickness\": 1.5, \"bendRadius\": 1.5, \"kFactor\": 0.42, \"relief\": {\"type\": "
        "\"tear\"}} - a query.sheet_metal_rules row works verbatim, its id, label, material, ref and source ignored "
        "and not stored. Lengths are millimetres and greater than zero; kFactor is strictly between 0 and 1, where 0 "
        "is the inside face and 1 the outside. relief.type is rectangular, round or tear; a rectangular or round "
        "relief carries a width and a depth greater than zero, and a tear carries neither because it is a rip rather "
        "than a cut-out. Send null to say these bodies are not sheet metal - there is no default, because a default "
        "thickness is a blank nobody asked for."}},
      true};
  SchemaField group{"group", group_schema()};
};

Outcome assign_sheet_metal_rule(Context& context) {
  const DocSetSheetMetalRuleArguments& fields = argument_fields<DocSetSheetMetalRuleArguments>();
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const json* sent = fields.rule.find(context.args);
  SheetMetalRuleArgument argument = parse_sheet_metal_rule_argument(sent ? *sent : json());
  if (argument.refusal) return std::move(*argument.refusal);

  std::vector<std::string> ids;
  if (const json* entities = fields.entities.find(context.args)) {
    if (std::optional<Outcome> refusal =
            read_assigned_bodies(*entities, document, {kind_no_rule, rule_named_twice}, ids)) {
      return std::move(*refusal);
    }
  }
  std::vector<doc::SheetMetalRuleChange> changes;
  std::vector<std::string> changed;
  for (const std::string& id : ids) {
    if (document.find(doc::parse_number<doc::BodyNumber>(id))->sheet_metal_rule == argument.rule) continue;
    changes.push_back({id, argument.rule});
    changed.push_back(id);
  }
  const json rule = argument.rule ? doc::sheet_metal_rule_to_json(*argument.rule) : json();

  // A recipe being replayed already holds every flange as it was re-folded; a recovered journal
  // holds only this command, so it re-folds again, or the body would carry the new rule on geometry
  // folded at the old stock.
  if (argument.rule && !context.replaying_recipe()) {
    std::vector<RefoldPlan> refolds;
    for (const doc::SheetMetalRuleChange& change : changes) {
      RefoldPlan plan = plan_refold(slot, document, change);
      if (plan.kind == RefoldKind::follows_parameter) {
        return Outcome::failure(stock_follows_parameter, {{"body", plan.body_id}, {"feature", plan.feature_id}},
                                {plan.body_id, plan.feature_id});
      }
      if (plan.kind == RefoldKind::refold) refolds.push_back(std::move(plan));
    }
    if (!refolds.empty()) {
      const RefoldPlan& first = refolds.front();
      if (ids.size() > 1) {
        return Outcome::failure(refold_one_per_call,
                                {{"count", ids.size()}, {"body", first.body_id}, {"feature", first.feature_id}},
                                {first.body_id, first.feature_id});
      }
      if (!group_argument(context.args).empty()) {
        return Outcome::failure(refold_no_group, {{"body", first.body_id}}, {first.body_id});
      }
      return refold_body(context, first, ids, rule, *sent);
    }
  }

  json result = {{"entities", ids}, {"rule", rule}, {"changed", changed}, {"refolded", json::array()}};
  // The event names every listed body, whether or not its rule changed.
  std::vector<Event> events{sheet_metal_rule_changed_event(ids)};
  if (changes.empty()) {
    Outcome unchanged = Outcome::success(std::move(result), std::move(events));
    // Nothing happened, so nothing joins the timeline: a no-op must not read as an edit.
    unchanged.unrecorded = true;
    return unchanged;
  }
  const std::string label = argument.rule ? kSetLabel : "Clear sheet-metal rule";
  if (!document.set_sheet_metal_rule(std::move(changes), context.step<doc::StepOptions>(label))) {
    return refuse_body_left();
  }
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace doc_set_sheet_metal_rule_detail

CommandDef doc_set_sheet_metal_rule() {
  using namespace doc_set_sheet_metal_rule_detail;
  const DocSetSheetMetalRuleArguments& fields = argument_fields<DocSetSheetMetalRuleArguments>();
  return {
      .name = "doc.set_sheet_metal_rule",
      .summary =
          "Say what bodies are FOLDED BY - a thickness, the inside bend radius, the K-factor and the bend relief. Send "
          "a query.sheet_metal_rules row verbatim, or your own numbers; send null to clear. Assigning a rule is what "
          "makes a body sheet metal and clearing it is what stops it being, so there is no separate flag, and a body "
          "with no rule is not sheet metal at some default thickness - it is a body nobody has said is sheet metal. "
          "The numbers are stored on the body, never a reference to the table, so a saved model's flat pattern can "
          "never change because a machine's rule table did. Bodies only: a thickness is a property of the stock, and "
          "a face has none of its own. One rule per body, because a second flange folds the same sheet as the first. "
          "query.tree discloses it. Undoable. A part its own base or contour flange made is RE-FOLDED at the new "
          "rule: that flange's rule is rewritten and the part rebuilt from its recipe, so every bend after it follows "
          "the new stock, and refolded names the flange - one such part per call, and never in a group. Any other "
          "body's rule is a record and moves no geometry.",
      .schema = object_schema({fields.entities, fields.rule, fields.group}),
      .handler = assign_sheet_metal_rule,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Refolds live only: a recipe being replayed holds every flange as it was refolded.
      .differs_when_replayed = true,
  };
}

}  // namespace kelvo::bus
