/*
 * Ties element ids in command arguments to reference keys, and later turns recorded ids into the
 * ids the same elements have in another state of the document. reference_keys_of_args builds the
 * map from id to key, and reresolve_reference_keys looks those keys up again and rewrites the
 * arguments. Both walk the JSON through visit_strings and let element_id decide which strings
 * count. Rewriting takes two passes, one to collect replacements and one to apply them, so a
 * strict refusal leaves the arguments as they came in.
 */
#include "replay/reference_rewrite.hpp"

#include <algorithm>
#include <optional>

#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

namespace reference_rewrite_detail {

constexpr MessageTemplate kNeverMade{
    "reference_key.never_made",
    "{who} stands on {kind, select, face {face} edge {edge} other {corner}} {reference}, and the recipe as it "
    "now stands never makes it."};
// never_made picks this hint when a feature number is known and the next one when it is 0, since
// there is no feature to name then.
constexpr MessageTemplate kNeverMadeHint{
    "reference_key.never_made.hint",
    "Unsuppress or restore the feature that made it, or edit {feature} to point at geometry the recipe still "
    "makes."};
constexpr MessageTemplate kNeverMadeHintCommand{
    "reference_key.never_made.hint_command",
    "Unsuppress or restore the feature that made it, or edit this command to point at geometry the recipe "
    "still makes."};

// An id is a few digits either side of its prefix: a longer text (a file's bytes) is no id, and is
// not searched through for one.
constexpr std::size_t kLongestElementId = 64;

// A face, edge or vertex id with its owning body.
std::optional<doc::EntityId> element_id(std::string_view text) {
  if (text.size() > kLongestElementId) return std::nullopt;
  std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // An id without an owner is turned away here, so callers may dereference owner on whatever this
  // returns.
  if (!id || !id->owner) return std::nullopt;
  if (id->kind != doc::EntityKind::face && id->kind != doc::EntityKind::edge && id->kind != doc::EntityKind::vertex) {
    return std::nullopt;
  }
  return id;
}

// Every string among the values, objects by member name and arrays in order, depth first; member
// names are never visited. Stops when `visit` answers false. Keeps its own stack: arguments can
// nest as deep as a frame may.
template <class Json, class Visit>
void visit_strings(Json& root, Visit&& visit) {
  std::vector<Json*> pending{&root};
  while (!pending.empty()) {
    Json* value = pending.back();
    pending.pop_back();
    if (value->is_object() || value->is_array()) {
      // Children are pushed in reverse because the stack pops the last one first: for [a, [b, c],
      // d] the visits come as a, b, c, d.
      for (auto child = value->rbegin(); child != value->rend(); ++child) pending.push_back(&*child);
    } else if (value->is_string()) {
      if (!visit(*value)) return;
    }
  }
}

std::string body_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
}

// Builds the strict refusal. id must have an owner, as element_id ensures, because the body is
// reported among the entities next to the reference. Without a feature number the command alone
// stands for who.
Error never_made(const std::string& reference, const doc::EntityId& id, std::uint64_t feature,
                 std::string_view command) {
  const std::string feature_id = feature != 0 ? doc::id_text(doc::FeatureNumber{feature}) : std::string();
  const std::string who = feature != 0 ? feature_id + " (" + std::string(command) + ")" : std::string(command);
  const char* kind = id.kind == doc::EntityKind::face ? "face" : id.kind == doc::EntityKind::edge ? "edge" : "corner";
  json args{{"feature", feature_id}, {"kind", kind}, {"reference", reference}, {"who", who}};
  return make_error_with_entities(ErrorCode::topology_reference_gone, kNeverMade,
                                  feature != 0 ? kNeverMadeHint : kNeverMadeHintCommand, std::move(args),
                                  {reference, body_id(*id.owner)});
}

void note_unresolved(std::vector<std::string>& unresolved, const std::string& id) {
  if (std::find(unresolved.begin(), unresolved.end(), id) == unresolved.end()) unresolved.push_back(id);
}

}  // namespace reference_rewrite_detail

ReferenceKeyMap reference_keys_of_args(const json& args, const doc::Document& document) {
  using namespace reference_rewrite_detail;
  ReferenceKeyMap keys;
  visit_strings(args, [&](const json& value) {
    const std::string& text = value.get_ref<const std::string&>();
    // A repeated id is skipped before the document is asked again.
    if (keys.count(text) != 0 || !element_id(text)) return true;
    if (std::optional<std::string> key = document.reference_key_of(text)) keys.emplace(text, std::move(*key));
    return true;
  });
  return keys;
}

ReresolveResult reresolve_reference_keys(const json& args, const ReferenceKeyMap& keys,
                                         const doc::Document& document, std::uint64_t feature,
                                         std::string_view command, bool lenient) {
  using namespace reference_rewrite_detail;
  ReresolveResult result;
  result.rewritten_args = args;
  // With nothing recorded there is nothing to look up, and the arguments go back unchanged.
  if (keys.empty()) return result;

  std::map<std::string, std::string> rewrites;  // old id -> new id
  visit_strings(args, [&](const json& value) {
    const std::string& text = value.get_ref<const std::string&>();
    const std::optional<doc::EntityId> id = element_id(text);
    if (!id || rewrites.count(text) != 0) return true;
    const auto recorded = keys.find(text);
    // An id that had no key when recorded is left as written and is not listed as unresolved.
    if (recorded == keys.end()) return true;
    if (document.find(doc::parse_number<doc::BodyNumber>(body_id(*id->owner))) == nullptr) {
      // The command meets the missing body on its own terms.
      if (lenient) note_unresolved(result.unresolved, text);
      return true;
    }
    // The search stays within the recorded owner body and kind. An element that kept its id is
    // entered too, mapped to itself, which marks the id as handled.
    if (std::optional<std::string> now = document.element_of_reference_key(id->kind, *id->owner, recorded->second)) {
      rewrites.emplace(text, std::move(*now));
      return true;
    }
    if (lenient) {
      note_unresolved(result.unresolved, text);
      return true;
    }
    // Returning false ends the walk; the caller then gets the refusal with the arguments
    // unrewritten and reference_keys empty.
    result.ok = false;
    result.refusal = never_made(text, *id, feature, command);
    return false;
  });
  if (!result.ok) return result;

  // Moves the keys over to the new ids, so that the map matches the rewritten arguments. Should
  // two ids end up on the same element, the later one in id order supplies the key.
  for (const auto& [id, key] : keys) {
    const auto rewritten = rewrites.find(id);
    result.reference_keys.insert_or_assign(rewritten != rewrites.end() ? rewritten->second : id, key);
  }
  // Entries mapped to themselves do not count as a change.
  result.changed = std::any_of(rewrites.begin(), rewrites.end(), [](const auto& entry) { return entry.first != entry.second; });
  if (result.changed) {
    // Every string is replaced at most once, from its original text, so a swap works: with e1 to
    // e2 and e2 to e1, the list [e1, e2] becomes [e2, e1] and not two equal ids.
    visit_strings(result.rewritten_args, [&](json& value) {
      const auto rewritten = rewrites.find(value.get_ref<const std::string&>());
      if (rewritten != rewrites.end()) value = rewritten->second;
      return true;
    });
  }
  return result;
}

ReferenceKeyMap reference_keys_of_args(const json& args, const DocumentSlot& slot) {
  return slot.document ? reference_keys_of_args(args, *slot.document) : ReferenceKeyMap{};
}

ReresolveResult reresolve_reference_keys(const json& args, const ReferenceKeyMap& keys, const DocumentSlot& slot,
                                         std::uint64_t feature, std::string_view command, bool lenient) {
  // Without a document no key can be checked, so arguments and keys both pass through as given.
  if (!slot.document) {
    ReresolveResult result;
    result.rewritten_args = args;
    result.reference_keys = keys;
    return result;
  }
  return reresolve_reference_keys(args, keys, *slot.document, feature, command, lenient);
}

}  // namespace kelvo::bus
