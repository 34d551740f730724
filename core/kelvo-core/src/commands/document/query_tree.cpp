// query.tree: the scene tree of the caller's document, in pages.
#include "query_tree.hpp"

#include "base/base64.hpp"
#include "bus/command/page_cursor.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "modelling/document_tree.hpp"

namespace kelvo::bus {
namespace query_tree_detail {

// These bounds serve both the depth argument's schema and decode_tree_cursor, so a cursor cannot
// ask for a depth the argument does not offer.
constexpr std::uint64_t kMinTreeDepth = 1;
constexpr std::uint64_t kMaxTreeDepth = 3;
// The largest index decode_tree_cursor accepts: 1000000000 passes and 1000000001 is treated as a
// cursor that was never issued.
constexpr std::uint64_t kMaxCursorIndex = 1'000'000'000;

// Attached by refuse_tree_cursor to every cursor refusal, since the remedy is the same whichever
// check failed.
constexpr MessageTemplate tree_cursor_hint{"page_cursor.tree.hint",
                                           "Call query.tree again with no cursor to start a fresh page sequence."};
constexpr MessageTemplate cursor_other_document{"page_cursor.other_document",
                                                "That cursor was issued for document {issued}, but {open} is open now."};
constexpr MessageTemplate cursor_model_changed{
    "page_cursor.model_changed",
    "The model changed while you were paging through the tree, so that cursor would have skipped or repeated nodes."};

// With no arguments at all the fallbacks give depth 2, 200 nodes per page and a start at the first
// node.
struct QueryTreeArguments {
  IntegerField depth{"depth",
                     "1 = document only, 2 = bodies (default), 3 = faces. Ignored with a cursor.",
                     {.minimum = kMinTreeDepth, .maximum = kMaxTreeDepth, .fallback = 2}};
  IntegerField limit{"limit",
                     "Maximum nodes per page. Ignored with a cursor, which carries the page size it was issued with.",
                     {.minimum = 1, .maximum = kTreePageSize, .fallback = kTreePageSize}};
  TextField cursor{"cursor",
                   "The nextCursor from the previous page. Opaque \u2014 pass it back unchanged. It expires the moment "
                   "the model changes."};
};

// A page starts either from the arguments or from a cursor, never from a mix: a cursor that passes
// its checks replaces depth, limit and start together. Nothing is stored between calls, so the
// whole sequence lives in what the client passes back.
Outcome read_tree_page(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  const QueryTreeArguments& arguments = argument_fields<QueryTreeArguments>();
  const json& args = context.args;
  auto depth = static_cast<std::int32_t>(arguments.depth.read(args));
  auto limit = static_cast<std::uint64_t>(arguments.limit.read(args));
  std::uint64_t start = 0;
  if (std::optional<std::string> given = arguments.cursor.find(args)) {
    std::optional<TreeCursor> cursor = decode_tree_cursor(*given);
    if (!cursor) return refuse_tree_cursor(cursor_not_issued, json::object());
    // The document is compared before the revision, because a revision number says nothing across
    // documents: a cursor from another one is refused with both ids even if the two revisions
    // happen to be equal.
    if (cursor->document_id != document.id()) {
      return refuse_tree_cursor(cursor_other_document, {{"issued", cursor->document_id}, {"open", document.id()}});
    }
    // Any difference ends the sequence, a lower revision as well as a higher one, because the
    // index only has meaning in the tree it was counted in.
    if (cursor->revision != document.revision()) return refuse_tree_cursor(cursor_model_changed, json::object());
    // The narrowing cast loses nothing, since decode_tree_cursor has already held depth to 1
    // through 3.
    depth = static_cast<std::int32_t>(cursor->depth);
    limit = cursor->limit;
    start = cursor->index;
  }
  const doc::TreePage page = doc::tree_page(document, depth, limit, start);
  // The depth reported is the one in effect, which with a cursor may differ from the argument.
  // truncated and nextCursor both follow page.next, so one is true exactly when the other is
  // present.
  json result = {{"tree", page.tree},
                 {"depth", depth},
                 {"bodyCount", document.bodies().size()},
                 {"nodeCount", page.returned},
                 {"totalNodes", page.total},
                 {"truncated", page.next.has_value()}};
  // The cursor records the depth and limit in effect, so the following call needs nothing but the
  // cursor to go on with the same tree and page size.
  if (page.next) {
    result["nextCursor"] = encode_tree_cursor(
        {document.id(), document.revision(), static_cast<std::uint64_t>(depth), limit, *page.next});
  }
  return Outcome::success(std::move(result));
}

}  // namespace query_tree_detail

// The text is put together by hand so that the member order stays fixed and does not depend on how
// a json object orders its keys. Document a at revision 7 with depth 2, limit 200 and index 400
// gives {"v":1,"d":"a","r":7,"p":2,"l":200,"i":400} before encoding. Only the id needs quoting and
// escaping; the rest are plain integers.
std::string encode_tree_cursor(const TreeCursor& cursor) {
  const std::string text = "{\"v\":1,\"d\":" + quote_json_string(cursor.document_id) +
                           ",\"r\":" + std::to_string(cursor.revision) + ",\"p\":" + std::to_string(cursor.depth) +
                           ",\"l\":" + std::to_string(cursor.limit) + ",\"i\":" + std::to_string(cursor.index) + "}";
  return base64url_encode(text);
}

// Checks form and ranges only. Whether the cursor fits the open document and its revision is left
// to read_tree_page, which has a separate message for each case.
std::optional<TreeCursor> decode_tree_cursor(std::string_view text) {
  using namespace query_tree_detail;
  std::optional<json> parsed = decode_cursor_object(text);
  if (!parsed) return std::nullopt;
  const json& value = *parsed;
  auto document = value.find("d");
  // The order of these tests matters: get_ref may only be asked for a string once the member is
  // known to exist and to be one.
  if (document == value.end() || !document->is_string() || document->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  TreeCursor cursor;
  cursor.document_id = document->get<std::string>();
  // The numbers are read straight into the cursor, which may be half filled when one of them
  // fails; that is harmless because the cursor is then dropped.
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

// Gives every cursor refusal the same error code and hint, so only the message differs. args must
// hold the values that message names, such as issued and open for cursor_other_document, and is an
// empty object for the others.
Outcome refuse_tree_cursor(const MessageTemplate& message, json args) {
  using namespace query_tree_detail;
  return Outcome::failure(make_error(ErrorCode::invalid_cursor, message, tree_cursor_hint, std::move(args)));
}

// needs_document matters to the handler: read_tree_page dereferences the slot's document without
// testing it, so it may only run where a document is open.
CommandDef query_tree() {
  using namespace query_tree_detail;
  const QueryTreeArguments& arguments = argument_fields<QueryTreeArguments>();
  return {
      .name = "query.tree",
      .summary = "The scene tree. Summary by default (depth 2) so large models stay cheap to read; ask for more depth "
                 "explicitly. Pages at 200 nodes \u2014 pass nextCursor back for the rest.",
      .schema = object_schema({arguments.depth, arguments.limit, arguments.cursor}),
      .readOnly = true,
      .handler = read_tree_page,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
