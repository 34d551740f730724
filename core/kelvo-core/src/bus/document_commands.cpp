// New documents, display units and the paged browser tree. The core keeps no paging state: a
// cursor carries everything a page sequence needs and names the document and model revision it
// was cut from, so a cursor that a change has made stale is refused instead of answering a page
// that would skip or repeat nodes.
#include "bus/document_commands.hpp"

#include "base64.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/refusals.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"

namespace kelvo::bus {
namespace {

// These depth bounds repeat the minimum and maximum written in tree_schema, so change both
// together. Otherwise query.tree could issue cursors that decode_tree_cursor refuses.
constexpr std::uint64_t kMinTreeDepth = 1;
constexpr std::uint64_t kMaxTreeDepth = 3;
constexpr std::uint64_t kMaxCursorIndex = 1'000'000'000;

// refuse_tree_cursor attaches this hint to each refusal, so it has to suit all three messages
// below.
constexpr MessageTemplate tree_cursor_hint{"page_cursor.tree.hint",
                                           "Call query.tree again with no cursor to start a fresh page sequence."};
constexpr MessageTemplate cursor_not_issued{"page_cursor.not_issued", "That cursor is not one Kelvo issued."};
constexpr MessageTemplate cursor_other_document{"page_cursor.other_document",
                                                "That cursor was issued for document {issued}, but {open} is open now."};
constexpr MessageTemplate cursor_model_changed{
    "page_cursor.model_changed",
    "The model changed while you were paging through the tree, so that cursor would have skipped or repeated nodes."};

// A value of the wrong type is treated like a missing one and gives the fallback.
std::string text_argument(const json& args, const char* name, const char* fallback) {
  auto value = args.find(name);
  return value != args.end() && value->is_string() ? value->get<std::string>() : std::string(fallback);
}

bool bool_argument(const json& args, const char* name) {
  auto value = args.find(name);
  return value != args.end() && value->is_boolean() && value->get<bool>();
}

// The schema has already bounded the number; a missing one gives the fallback.
std::int64_t integer_argument(const json& args, const char* name, std::int64_t fallback) {
  // Goes through double, so 2.0 reads as 2 and a fraction would be cut towards zero.
  auto value = args.find(name);
  return value != args.end() && value->is_number() ? static_cast<std::int64_t>(value->get<double>()) : fallback;
}

// `required` is left out of the schema altogether when no property is required.
json object_schema(json properties, json required = json::array()) {
  json schema = {{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

json units_property(const char* description) {
  return {{"type", "string"}, {"enum", {"mm", "cm", "m", "in", "ft"}}, {"description", description}};
}

json new_document_schema() {
  json units = units_property("Display units. Storage is always millimetres.");
  // Set here and not in units_property, because doc.set_units shares that helper and requires its
  // unit. It matches the "mm" fallback in new_document.
  units["default"] = "mm";
  return object_schema({
      {"name", {{"type", "string"}, {"default", "Untitled"}, {"description", "Document name."}}},
      {"units", std::move(units)},
      {"keepCurrent",
       {{"type", "boolean"},
        {"default", false},
        {"description",
         "Leave the document you are on open and move this connection to the new one, rather than replacing it - "
         "the only way to have two documents open at once. Other connections stay where they are. Ignored when "
         "nothing is open yet, because there is nothing to keep, so a client may send it on every call. Never part "
         "of a recipe: a .kelvo records this call without it."}}},
  });
}

json set_units_schema() {
  return object_schema({{"units", units_property("The unit to read this document in. The preference units.length is "
                                                 "what a NEW document gets; this is what THIS one uses.")}},
                       {"units"});
}

// Replaces the document the caller is on, or with keepCurrent opens a new slot beside it and
// moves only the caller there. A slot being replayed into is always replaced.
Outcome new_document(Context& context) {
  Session& session = *context.session;
  const json& args = context.args;
  // A pointer rather than a reference, because the keepCurrent branch aims it at another slot.
  DocumentSlot* slot = &context.document_slot();
  json replaced = nullptr;
  // With no document open neither branch runs: the caller's empty slot is filled and `replaced`
  // stays null, whatever keepCurrent says.
  if (bool_argument(args, "keepCurrent") && slot->document && !slot->replaying) {
    session.documents.emplace_back();
    // The index stored is the new last position: with one slot before the call, the size is now 2
    // and the caller moves to index 1. Only this client's entry changes, so other connections stay
    // on their slots.
    session.slot_index[context.connection->client_id()] = session.documents.size() - 1;
    slot = &session.documents.back();
  } else if (slot->document) {
    // The outgoing document's cache counts are added to the session totals and its details copied
    // into `replaced` before put_document overwrites it; afterwards they could no longer be read
    // from the slot.
    session.mesh_cache_hits += slot->document->mesh_cache().hits;
    session.mesh_cache_misses += slot->document->mesh_cache().misses;
    replaced = {{"documentId", slot->document->id()},
                {"name", slot->document->name()},
                {"operations", slot->timeline.size()}};
  }
  slot->put_document(doc::Document(text_argument(args, "name", "Untitled"), text_argument(args, "units", "mm")));
  const doc::Document& document = *slot->document;

  Outcome outcome = Outcome::success(
      {{"documentId", document.id()},
       {"name", document.name()},
       {"units", document.units()},
       {"replaced", std::move(replaced)}},
      {Event{"document.changed", {{"documentId", document.id()}}}, Event{"document.list_changed", json::object()}});
  // The recorded arguments drop keepCurrent, so replaying the call does not open a second slot.
  // The caller's own arguments are left unchanged.
  json recorded = args;
  recorded.erase("keepCurrent");
  outcome.recordedArgs = std::move(recorded);
  return outcome;
}

// document.units_changed is sent on every successful call, even when `changed` is false;
// document.list_changed is added only when it is true.
Outcome set_units(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  doc::Document& document = *slot.document;
  const bool changed = document.set_units(text_argument(context.args, "units", "mm"));
  std::vector<Event> events{
      Event{"document.units_changed", {{"documentId", document.id()}, {"units", document.units()}}}};
  if (changed) events.push_back(Event{"document.list_changed", json::object()});
  return Outcome::success({{"documentId", document.id()}, {"units", document.units()}, {"changed", changed}},
                          std::move(events));
}

// Answers one page of the tree. Without a cursor it starts at node 0 with the depth and limit from
// the arguments; with one it continues where the earlier page stopped.
Outcome query_tree(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document();
  const doc::Document& document = *slot.document;
  const json& args = context.args;
  auto depth = static_cast<std::int32_t>(integer_argument(args, "depth", 2));
  auto limit = static_cast<std::uint64_t>(integer_argument(args, "limit", static_cast<std::int64_t>(kTreePageSize)));
  std::uint64_t start = 0;
  if (auto given = args.find("cursor"); given != args.end() && given->is_string()) {
    std::optional<TreeCursor> cursor = decode_tree_cursor(given->get<std::string>());
    // The checks run from general to specific: a cursor that cannot be decoded, then one for
    // another document, then one for another revision. Revisions are compared only once the
    // document is known to match, as a revision means nothing across documents.
    if (!cursor) return refuse_tree_cursor(cursor_not_issued, json::object());
    if (cursor->document_id != document.id()) {
      return refuse_tree_cursor(cursor_other_document, {{"issued", cursor->document_id}, {"open", document.id()}});
    }
    if (cursor->revision != document.revision()) return refuse_tree_cursor(cursor_model_changed, json::object());
    // The cursor's values replace the arguments, so a sequence begun at depth 2 stays at depth 2
    // even if this call asks for 3. Changing depth midway would make the index point at a
    // different node.
    depth = static_cast<std::int32_t>(cursor->depth);
    limit = cursor->limit;
    start = cursor->index;
  }
  const doc::TreePage page = document.tree_page(depth, limit, start);
  json result = {{"tree", page.tree},
                 {"depth", depth},
                 {"bodyCount", document.bodies().size()},
                 {"nodeCount", page.returned},
                 {"totalNodes", page.total},
                 {"truncated", page.next.has_value()}};
  // nextCursor is present exactly when `truncated` is true. It carries the depth and limit used
  // for this page, not the raw arguments, so they survive over any number of pages.
  if (page.next) {
    result["nextCursor"] = encode_tree_cursor(
        {document.id(), document.revision(), static_cast<std::uint64_t>(depth), limit, *page.next});
  }
  return Outcome::success(std::move(result));
}

}  // namespace

// Writes a small JSON object and encodes it as base64url. For document A at revision 7, depth 2,
// limit 200 and index 200 the text is {"v":1,"d":"A","r":7,"p":2,"l":200,"i":200}. The id goes
// through quote_json_string so that a quote in it cannot break the object. The keys must match
// those decode_tree_cursor reads.
std::string encode_tree_cursor(const TreeCursor& cursor) {
  const std::string text = "{\"v\":1,\"d\":" + quote_json_string(cursor.document_id) +
                           ",\"r\":" + std::to_string(cursor.revision) + ",\"p\":" + std::to_string(cursor.depth) +
                           ",\"l\":" + std::to_string(cursor.limit) + ",\"i\":" + std::to_string(cursor.index) + "}";
  return base64url_encode(text);
}

// Checks form and ranges only. Whether the cursor fits the open document and its revision is left
// to query_tree, which has the document at hand. Anything malformed gives an empty result, with no
// word on which part was wrong.
std::optional<TreeCursor> decode_tree_cursor(std::string_view text) {
  std::optional<json> parsed = decode_cursor_object(text);
  if (!parsed) return std::nullopt;
  const json& value = *parsed;
  auto document = value.find("d");
  if (document == value.end() || !document->is_string() || document->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  TreeCursor cursor;
  cursor.document_id = document->get<std::string>();
  if (!read_unsigned_member(value, "r", cursor.revision) || !read_unsigned_member(value, "p", cursor.depth) ||
      !read_unsigned_member(value, "l", cursor.limit) || !read_unsigned_member(value, "i", cursor.index)) {
    return std::nullopt;
  }
  // Only a page sequence this core could have started: a forged depth or page size would build
  // a tree or a reply no query.tree call can ask for.
  if (cursor.depth < kMinTreeDepth || cursor.depth > kMaxTreeDepth || cursor.limit < 1 ||
      cursor.limit > kTreePageSize || cursor.index > kMaxCursorIndex) {
    return std::nullopt;
  }
  return cursor;
}

// All cursor refusals share one error code; the message and its arguments tell the cases apart.
Outcome refuse_tree_cursor(const MessageTemplate& message, json args) {
  return Outcome::failure(make_error("INVALID_CURSOR", message, tree_cursor_hint, std::move(args)));
}

json tree_schema() {
  json schema = json::parse(R"({
    "type": "object",
    "properties": {
      "depth": {
        "type": "integer",
        "minimum": 1,
        "maximum": 3,
        "default": 2,
        "description": "1 = document only, 2 = bodies (default), 3 = faces. Ignored with a cursor."
      },
      "limit": {
        "type": "integer",
        "minimum": 1,
        "description": "Maximum nodes per page. Ignored with a cursor, which carries the page size it was issued with."
      },
      "cursor": {
        "type": "string",
        "description": "The nextCursor from the previous page. Opaque \u2014 pass it back unchanged. It expires the moment the model changes."
      }
    },
    "additionalProperties": false
  })");
  // The page size is filled in after parsing because the raw text cannot hold the constant. The
  // same constant bounds the limit in decode_tree_cursor, so a limit the schema allows also comes
  // back intact in a cursor.
  schema["properties"]["limit"]["maximum"] = kTreePageSize;
  schema["properties"]["limit"]["default"] = kTreePageSize;
  return schema;
}

// Each entry ties a name and schema to its handler. The handlers lean on those schemas: query_tree
// does no range check on a depth or limit taken from the arguments, so loosening a schema means
// adding checks there.
void register_document_commands(Registry& registry) {
  registry.add(CommandSpec{
      "doc.new",
      "Create a new empty document and make it current. Without keepCurrent it REPLACES the document this connection "
      "is on, and that document's unsaved work is discarded - the reply's `replaced` names it. Save it first, or "
      "pass keepCurrent: true to keep it open beside the new one.",
      new_document_schema(), false, new_document});
  registry.add(CommandSpec{
      "doc.set_units",
      "Change the unit this document's lengths are shown in and typed in. Storage is always millimetres, so nothing "
      "about the geometry moves - only how a number is written for a person and read back from them. Not undoable: "
      "it is a way of reading the drawing, not a change to it.",
      set_units_schema(), false, set_units});
  // The 200 in this description is fixed text and does not follow kTreePageSize, so update it
  // whenever that constant changes.
  registry.add(CommandSpec{
      "query.tree",
      "The scene tree. Summary by default (depth 2) so large models stay cheap to read; ask for more depth "
      "explicitly. Pages at 200 nodes \u2014 pass nextCursor back for the rest.",
      tree_schema(), true, query_tree});
}

}  // namespace kelvo::bus
