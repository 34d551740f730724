/*
 * Turns the `targets` argument of a command into the list of bodies it may change. Each entry
 * passes through the same steps in order: ID shape, lookup in the document, duplicate check, then
 * the caller's own check. The first failure ends the walk with a refusal, and nullopt means the
 * whole list was accepted.
 */
#include "feature_targets.hpp"

#include <utility>

#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/message_template.hpp"
#include "refusals.hpp"

namespace kelvo::bus {

namespace {

constexpr MessageTemplate target_not_body{"id_text.not_body", "\"{text}\" is not a body ID."};
constexpr MessageTemplate target_not_body_hint{
    "id_text.not_body.hint_sketch_2",
    "A `targets` entry looks like \"bd:1\". query.tree lists the bodies this document holds."};
constexpr MessageTemplate target_twice{"sketch.body_named_twice_targets", "Body {text} is named twice in `targets`."};
constexpr MessageTemplate target_twice_hint{"sketch.body_named_twice_targets.hint", "Name each body at most once."};

// The offending text goes in twice: through `args` to fill the message's placeholder, and in the
// entity list.
Outcome target_refusal(const char* code, const MessageTemplate& message, const MessageTemplate& hint, json args,
                       const std::string& text) {
  return Outcome::failure(make_error_with_entities(code, message, hint, std::move(args), {text}));
}

}  // namespace

std::optional<Outcome> resolve_target_bodies(const doc::Document& document, const json& args,
                                             std::vector<const doc::Body*>& targets, const TargetCheck& check) {
  // An absent key selects every body, while an empty array selects none and is still accepted.
  if (!args.contains("targets")) {
    for (const doc::Body& body : document.bodies()) targets.push_back(&body);
    return std::nullopt;
  }
  for (const json& entry : args.at("targets")) {
    const std::string text = entry.is_string() ? entry.get<std::string>() : std::string();
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    if (!id || id->kind != doc::EntityKind::body) {
      return target_refusal("INVALID_ARGUMENT", target_not_body, target_not_body_hint, {{"text", text}}, text);
    }
    const doc::Body* body = document.find_body(text);
    if (!body) return target_refusal("UNKNOWN_ENTITY", unknown_body_message, unknown_body_held_hint, {{"id", text}}, text);
    // Pointers are compared, not texts, so two spellings that find the same body count as a
    // duplicate. The vector is not cleared first, so bodies the caller left in it count too.
    for (const doc::Body* earlier : targets) {
      if (earlier == body) {
        return target_refusal("INVALID_ARGUMENT", target_twice, target_twice_hint, {{"text", text}}, text);
      }
    }
    if (check) {
      // A refusal here leaves the bodies accepted so far in `targets`.
      if (std::optional<Outcome> refusal = check(*body, text)) return refusal;
    }
    targets.push_back(body);
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
