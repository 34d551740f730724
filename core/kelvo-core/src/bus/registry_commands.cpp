/*
 * Lists the command table a page at a time and handles the request to stop the core. A page begins
 * from the arguments or from a cursor, list_commands collects its rows, and the position of the
 * first match left over goes into the next cursor. The cursor carries the filter, page size,
 * position and registry size, so nothing is remembered between calls.
 */
#include "bus/registry_commands.hpp"

#include "base64.hpp"
#include "bus/context.hpp"
#include "bus/refusals.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"
#include "bus/connection.hpp"
#include "journal.hpp"

namespace kelvo::bus {

namespace {

// The largest count, limit or index a cursor may carry; decoding fails on anything above it.
constexpr std::uint64_t max_cursor_value = 1'000'000;

json query_commands_schema() {
  json schema = json::parse(R"({
    "type": "object",
    "properties": {
      "filter": {
        "type": "string",
        "description": "Substring or namespace prefix, e.g. \"body\" or \"query.\". Ignored with a cursor."
      },
      "limit": {
        "type": "integer",
        "description": "Maximum commands per page. Ignored with a cursor, which carries the page size it was issued with.",
        "minimum": 1
      },
      "cursor": {
        "type": "string",
        "description": "The nextCursor from the previous page. Opaque \u2014 pass it back unchanged. It expires if the core's command set changes."
      }
    },
    "additionalProperties": false
  })");
  schema["properties"]["limit"]["maximum"] = 200;
  // Must agree with the starting value of the limit in query_commands, which applies when the
  // argument is absent.
  schema["properties"]["limit"]["default"] = 50;
  return schema;
}

Outcome query_commands(const Registry& registry, Context& context) {
  const json& args = context.args;
  // A missing filter becomes the empty string, which matches every command.
  std::string filter = args.contains("filter") && args["filter"].is_string() ? args["filter"].get<std::string>() : "";
  std::uint64_t limit = 50;
  std::uint64_t start = 0;
  if (auto given = args.find("limit"); given != args.end() && given->is_number()) {
    // Read as a double, so 20.0 is taken as 20.
    limit = static_cast<std::uint64_t>(given->get<double>());
  }
  if (auto cursor = args.find("cursor"); cursor != args.end() && cursor->is_string()) {
    std::optional<CommandsCursor> decoded = decode_commands_cursor(cursor->get<std::string>());
    if (!decoded) return refuse_invalid_cursor({"page_cursor.not_issued", "That cursor is not one Kelvo issued."}, json::object());
    // An index counts matches in name order, and a command added or removed could shift them: a
    // cursor issued at 120 commands is refused once there are 121.
    if (decoded->count != registry.size()) {
      return refuse_invalid_cursor({"page_cursor.command_set_changed",
                                    "That cursor was issued against a command set of {issued} commands, but this core "
                                    "has {now}."},
                                   {{"issued", decoded->count}, {"now", registry.size()}});
    }
    filter = decoded->filter;
    limit = decoded->limit;
    start = decoded->index;
  }
  CommandListing listing = list_commands(registry, filter, limit, start);
  // With 120 matches, a limit of 50 and a start of 50, commandCount is 50, matched is 120 and the
  // next cursor points at 100.
  json result = {{"commandCount", listing.rows.size()},
                 {"matched", listing.matched},
                 {"total", registry.size()},
                 {"truncated", listing.next.has_value()}};
  if (listing.next) {
    result["nextCursor"] = encode_commands_cursor(CommandsCursor{filter, registry.size(), limit, *listing.next});
  }
  // Moved only here, after commandCount has read the number of rows.
  result["commands"] = std::move(listing.rows);
  return Outcome::success(std::move(result));
}

}  // namespace

std::string encode_commands_cursor(const CommandsCursor& cursor) {
  // The filter is quoted as a JSON string because it is the caller's free text; the other members
  // are plain numbers.
  const std::string text = "{\"v\":1,\"f\":" + quote_json_string(cursor.filter) + ",\"n\":" +
                           std::to_string(cursor.count) + ",\"l\":" + std::to_string(cursor.limit) +
                           ",\"i\":" + std::to_string(cursor.index) + "}";
  return base64url_encode(text);
}

// All or nothing: a missing member, one of the wrong type or a number above the bound gives
// nullopt, never a partly filled cursor.
std::optional<CommandsCursor> decode_commands_cursor(const std::string& text) {
  std::optional<json> parsed = decode_cursor_object(text);
  if (!parsed) return std::nullopt;
  const json& value = *parsed;
  CommandsCursor cursor;
  auto filter = value.find("f");
  if (filter == value.end() || !filter->is_string() ||
      !read_unsigned_member(value, "n", cursor.count) || !read_unsigned_member(value, "l", cursor.limit) ||
      !read_unsigned_member(value, "i", cursor.index)) {
    return std::nullopt;
  }
  if (cursor.count > max_cursor_value || cursor.limit > max_cursor_value || cursor.index > max_cursor_value) {
    return std::nullopt;
  }
  cursor.filter = filter->get<std::string>();
  return cursor;
}

// Walks the whole registry even once the page is full, because matched counts every match and not
// just the rows returned.
CommandListing list_commands(const Registry& registry, const std::string& filter, std::uint64_t limit,
                             std::uint64_t start) {
  // Both sides are lowered, so "BODY" finds names containing "body", at any place in the name.
  const std::string needle = journal::ascii_lower(filter);
  CommandListing listing;
  std::uint64_t position = 0;
  for (const auto& [name, command_spec] : registry) {
    // Skipped names do not advance the position, which therefore numbers the matches alone, from
    // 0.
    if (!needle.empty() && journal::ascii_lower(name).find(needle) == std::string::npos) continue;
    ++listing.matched;
    if (position >= start) {
      if (listing.rows.size() < limit) {
        listing.rows.push_back(
            {{"name", name}, {"summary", command_spec.summary}, {"readOnly", command_spec.readOnly}, {"schema", command_spec.schema}});
      } else if (!listing.next) {
        // Set once, at the first match that did not fit: start 50 and limit 50 take positions 50
        // to 99 and leave 100 here.
        listing.next = position;
      }
    }
    ++position;
  }
  return listing;
}

// The handler keeps a reference to the registry it is added to, so the registry must outlive it
// and stay in place. It reads the table when called, and so also lists commands added later.
void add_query_commands(Registry& registry) {
  registry.add(CommandSpec{
      "query.commands",
      "The command registry with JSON Schemas \u2014 the self-describing API surface. Pages at 50 commands \u2014 "
      "pass nextCursor back for the rest.",
      query_commands_schema(), true, [&registry](Context& context) { return query_commands(registry, context); }});
}

void register_shutdown_command(Registry& registry, std::function<void()> stop) {
  registry.add(CommandSpec{
      "core.shutdown",
      "Stop the core gracefully, removing its discovery file. Enabled only when the core was launched with "
      "--allow-remote-shutdown. Declined - stopping false, attachedWindows saying how many - while another Kelvo "
      "window is attached to this core, because closing one window must not end the session another is still "
      "drawing; the last window's close is the one that stops it.",
      json{{"type", "object"}, {"properties", json::object()}, {"additionalProperties", false}}, false,
      [stop = std::move(stop)](Context& context) {
        // The caller's own window is left out of the count, so the last one attached can stop the
        // core.
        const std::size_t windows =
            context.session->render_router.viewport_count_except(context.connection->client_id());
        // Declining is still a success; a caller has to read "stopping" to know what happened.
        if (windows != 0) return Outcome::success({{"stopping", false}, {"attachedWindows", windows}});
        // Runs before the answer is built, so it has to return for the caller to get one.
        stop();
        return Outcome::success({{"stopping", true}});
      }});
}

}  // namespace kelvo::bus
