// query.provenance: one element's durable name, the feature that made it, whether it is still in its
// body and what replaced it, and the recorded operations whose arguments name it.
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "modelling/entity_sentences.hpp"
#include "provenance_commands.hpp"
#include "document/document.hpp"
#include "document/naming.hpp"
#include "document/reference_keys.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_kind_phrases.hpp"

namespace kelvo::bus {
namespace query_provenance_detail {

// Answers where one face, edge or vertex came from by looking its id up in the tables its body
// keeps. The id passes a row of gates first: well formed, of a kind with a derivation, owned by a
// body that exists, and within that body's table. Later steps dereference what the earlier gates
// established, so their order matters. The element's reference key then links it to the timeline,
// where dependents_of collects the operations that used it.
constexpr MessageTemplate not_an_entity_id_hint{"provenance.entity_id.hint",
                                               "Name a face, an edge or a vertex, e.g. \"fc:1.3\"."};
constexpr Refusal not_an_entity_id = Refusal::of(ErrorCode::invalid_argument, not_entity_id, not_an_entity_id_hint);
// Goes with an id that is well formed but names nothing in the document. An id that does exist and
// is of the wrong kind gets no_derivation instead, with the same advice.
constexpr MessageTemplate none_called_hint{
    "entity.none_called.hint_provenance",
    "query.provenance answers for a face, an edge or a vertex. A body's maker is query.tree's featureId."};
constexpr Refusal no_derivation{
    ErrorCode::invalid_argument, "provenance_query.kind_has_no_derivation",
    "{id} is {kind}, which has no derivation.",
    "query.provenance answers for a face, an edge or a vertex. A body's maker is query.tree's featureId."};
// The select has branches for face and edge, and everything else reads as a vertex. That holds
// because trace_provenance lets just these three kinds reach this refusal; a fourth kind in
// has_derivation would need its own branch here.
constexpr Refusal never_had_element{
    ErrorCode::unknown_entity, "provenance_query.never_had_element",
    "{kind, select, face {Body {body} has no face {id}, and never had one.} edge {Body {body} has no edge {id}, and "
    "never had one.} other {Body {body} has no vertex {id}, and never had one.}}",
    "Call query.tessellate, query.edges or query.vertices for the ones it does have."};

// Any id may be sent; which kinds have a derivation is told after.
struct TracedEntity : AnyKind {
  // Replaces the base's answer for unreadable text so that the hint speaks of faces, edges and
  // vertices. The text is echoed back as it was sent, and the flag is not needed for that.
  static Outcome malformed(const std::string& text, bool) { return Outcome::failure(not_an_entity_id, {{"id", text}}); }
};

struct QueryProvenanceArguments {
  EntityIdField<TracedEntity> entity{"entity",
                                     "A face, edge or vertex entity ID, e.g. \"fc:1.3\", \"eg:1.16\" or \"vx:1.4\". "
                                     "query.tessellate, query.edges and query.vertices list the ones a body has."};
};

// Guards the second half of trace_provenance, which dereferences the id's owner, its index and its
// element table. Adding a kind here means that kind must have all three.
bool has_derivation(doc::EntityKind kind) {
  return kind == doc::EntityKind::face || kind == doc::EntityKind::edge || kind == doc::EntityKind::vertex;
}

// The operations of the timeline whose arguments name the element under any id: matched by
// reference key, one row per operation, by the id that sorts first.
json dependents_of(const DocumentSlot& slot, const std::string& key) {
  // Rows come out in timeline order, since records are walked from first to last. An element
  // nothing refers to gives an empty array.
  json rows = json::array();
  for (const journal::Record& record : slot.timeline) {
    for (const auto& [id, reference_key] : record.refs) {
      // Keys are compared, not ids, so an operation that knew this element under an older number
      // still matches.
      if (reference_key != key) continue;
      // Feature number 0 marks a record that made no feature, and it gives a null featureId. A
      // nonzero number whose feature can't be found in the document still gives its featureId,
      // with a null label.
      const doc::Feature* feature = record.feature != 0 ? slot.document->find_feature(record.feature) : nullptr;
      rows.push_back(
          {{"seq", record.seq},
           {"command", record.command},
           {"featureId", record.feature != 0
                             ? json(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, record.feature)))
                             : json(nullptr)},
           {"label", feature ? json(feature->label) : json(nullptr)},
           {"via", id}});
      // Stops at the first match so that an operation naming the element twice gives one row. The
      // ids sort as text: if "fc:1.12" and "fc:1.3" both carry the key, via is "fc:1.12".
      break;
    }
  }
  return rows;
}

// Each gate returns its own refusal, so the success reply at the end is reached with a known body
// and a record in its table. Nothing in the document is written.
Outcome trace_provenance(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  const SentId sent = argument_fields<QueryProvenanceArguments>().entity.read(context.args);
  // Past this return sent.id is taken to hold a value, and it is dereferenced without another
  // test.
  if (sent.refusal) return *sent.refusal;
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  // A kind without a derivation is refused either way, but the reason depends on whether the id
  // exists. A body id the document lacks is reported as unknown, while one it has is told that
  // bodies have no derivation. The document's own kind skips the existence test and gets the
  // second answer.
  if (!has_derivation(id->kind)) {
    if (id->kind != doc::EntityKind::document && !document.has_entity(text)) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, no_entity_called, none_called_hint,
                                                       {{"id", text}}, {text}));
    }
    return Outcome::failure(no_derivation, {{"id", text}, {"kind", kind_noun_payload(id->kind)}}, {text});
  }

  // The owner is dereferenced untested here and on the next line: faces, edges and vertices are
  // numbered within a body, and other kinds have already left.
  const std::string body_id = doc::format_entity_id(*id->owner_id());
  const doc::Body* body = document.find(doc::BodyNumber{*id->owner});
  if (!body) return refuse_missing_body(body_id, {text});
  const std::string kind(doc::entity_kind_name(id->kind));
  const doc::BodyElementTable& table = *doc::element_table(*body, id->kind);
  // The index counts from 0, so a table of 5 entries covers 0 to 4 and index 5 is refused.
  // Replaced elements keep their entries, which is why being past the end means the body never had
  // the element, while a dead one goes on and is answered with alive false.
  if (id->index >= table.entries.size()) {
    return Outcome::failure(never_had_element, {{"kind", kind}, {"body", body_id}, {"id", text}}, {text});
  }

  const doc::ElementRecord& record = table.entries[id->index];
  json successors = json::array();
  // Successors are stored as bare numbers and share the kind and the body of the element they
  // replace. For face 3 of body 1, the numbers 7 and 9 become "fc:1.7" and "fc:1.9". They are not
  // followed further, so a successor may itself have been replaced.
  for (std::uint64_t number : record.successors) {
    successors.push_back(doc::format_entity_id(doc::make_sub_entity_id(id->kind, body->number, number)));
  }
  // The same parser is run on the names of edges and vertices too. When it finds no head, madeBy
  // is null below, not an empty string.
  const doc::FaceKeyParts parts = doc::parse_face_key(record.name);
  // Without a key there is nothing to match the timeline against. derivationKey is then null and
  // dependents empty, so an empty dependents list means "no operation names it" just when
  // derivationKey is set.
  const std::optional<std::string> key = document.reference_key_of(text);
  return Outcome::success({{"entity", text},
                           {"bodyId", body_id},
                           {"kind", kind},
                           {"name", naming::name_text(record)},
                           {"derivationKey", key ? json(*key) : json(nullptr)},
                           {"alive", record.live},
                           {"successors", std::move(successors)},
                           {"madeBy", parts.head.empty() ? json(nullptr) : json(parts.head)},
                           {"seeds", parts.seeds},
                           {"dependents", key ? dependents_of(slot, *key) : json::array()}});
}

}  // namespace query_provenance_detail

CommandDef query_provenance() {
  using namespace query_provenance_detail;
  // needs_document has to stay set, because trace_provenance dereferences the slot's document
  // without testing for one. The schema takes its single property from the same field object the
  // handler reads with, so the two can't drift apart.
  return {
      .name = "query.provenance",
      .summary =
          "What made one face, edge or vertex, and what stands on it - the document's own record of where a piece of "
          "geometry came from and what would break if it went away. madeBy is the ft: of the timeline feature that "
          "CREATED this element's durable name, and seeds are what that feature built it from (a sketch curve cu:, a "
          "hole role like \"hole:shank\", a primitive's canonical face) - an element a later feature merely carried "
          "through keeps its name, so madeBy is its origin and not the last thing that touched it. dependents lists "
          "every committed operation whose arguments name this element: its command, the ft: it minted if it minted "
          "one, that feature's label, and via - the id the arguments spelled. They are matched by DERIVATION, not by "
          "the id string, so a reference is still found after a rebuild renumbered it. alive says whether this "
          "element is still in the body; when it is not, successors names what replaced it, so a stale reference can "
          "be followed by hand. Every answer comes from the operation log and the naming tables - nothing is guessed "
          "from geometry, and a question the records cannot answer comes back null rather than invented. A body is "
          "not an element and is refused: query.tree's featureId says which feature made one. Nothing is changed, "
          "nothing is recorded: this is a read.",
      .schema = object_schema({argument_fields<QueryProvenanceArguments>().entity}),
      .readOnly = true,
      .handler = trace_provenance,
      .command_class = CommandClass::other,
      .needs_document = true,
      .road = Road::records,
  };
}

}  // namespace kelvo::bus
