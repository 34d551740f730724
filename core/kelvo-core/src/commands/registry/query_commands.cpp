// query.commands: the registry itself, page by page: names, summaries, read-only flags and schemas.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "base/base64.hpp"
#include "bus/command/page_cursor.hpp"
#include "base/journal.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "registry_commands.hpp"

namespace kelvo::bus {

namespace query_commands_detail {

constexpr std::uint64_t max_cursor_value = 1'000'000;
constexpr std::int64_t max_page_size = 200;

struct QueryCommandsArguments {
  TextField filter{"filter",
                   "Substring or namespace prefix, e.g. \"body\" or \"query.\". Ignored with a cursor."};
  IntegerField limit{
      "limit",
      "Maximum commands per page. Ignored with a cursor, which carries the page size it was issued with.",
      {.minimum = 1, .maximum = max_page_size, .fallback = 50}};
  TextField cursor{"cursor",
                   "The nextCursor from the previous page. Opaque \u2014 pass it back unchanged. It expires if the "
                   "core's command set changes."};
};

// Each command's row as text, written the first time a page lists it. A row cannot change while
// its command is registered (the registry only grows, and hands its commands out read-only), and
// its schema is most of a page: copied, written and destroyed on every call it cost more than the
// rest of the call together. Keyed by the command's place in the registry, and the name checked,
// so that a command registered later, in this registry or another sharing the handler, is never
// answered with another's row.
class RowTexts {
public:
  void append(std::string& out, const CommandDef& command) {
    std::lock_guard lock(mutex_);
    Kept& kept = rows_[&command];
    if (kept.text.empty() || kept.name != command.name) {
      kept.name = command.name;
      kept.text.clear();
      append_json(kept.text, command_row(command));
    }
    out += kept.text;
  }

private:
  struct Kept {
    std::string name;
    std::string text;
  };
  std::mutex mutex_;
  std::unordered_map<const CommandDef*, Kept> rows_;
};

Outcome list_registry_page(Context& context, RowTexts& texts) {
  const Registry& registry = *context.registry;
  const QueryCommandsArguments& arguments = argument_fields<QueryCommandsArguments>();
  const json& args = context.args;
  std::string filter = arguments.filter.find(args).value_or("");
  auto limit = static_cast<std::uint64_t>(arguments.limit.read(args));
  std::uint64_t start = 0;
  if (std::optional<std::string> cursor = arguments.cursor.find(args)) {
    std::optional<CommandsCursor> decoded = decode_commands_cursor(*cursor);
    if (!decoded) return refuse_invalid_cursor(cursor_not_issued, json::object());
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
  json result = {{"commandCount", listing.rows.size()},
                 {"matched", listing.matched},
                 {"total", registry.size()},
                 {"truncated", listing.next.has_value()}};
  if (listing.next) {
    result["nextCursor"] = encode_commands_cursor(CommandsCursor{filter, registry.size(), limit, *listing.next});
  }
  if (!context.replyAsText) {
    json rows = json::array();
    for (const CommandDef* command : listing.rows) rows.push_back(command_row(*command));
    result["commands"] = std::move(rows);
    return Outcome::success(std::move(result));
  }
  Outcome reply = Outcome::success(std::move(result));
  std::string& text = reply.writtenResult["commands"];
  text += '[';
  for (std::size_t i = 0; i < listing.rows.size(); ++i) {
    if (i) text += ',';
    texts.append(text, *listing.rows[i]);
  }
  text += ']';
  return reply;
}

}  // namespace query_commands_detail

std::string encode_commands_cursor(const CommandsCursor& cursor) {
  const std::string text = "{\"v\":1,\"f\":" + quote_json_string(cursor.filter) + ",\"n\":" +
                           std::to_string(cursor.count) + ",\"l\":" + std::to_string(cursor.limit) +
                           ",\"i\":" + std::to_string(cursor.index) + "}";
  return base64url_encode(text);
}

std::optional<CommandsCursor> decode_commands_cursor(const std::string& text) {
  using namespace query_commands_detail;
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
  // Only a page size a call could ask for: a page of none would name itself as the next page, and a
  // client following the cursors would never reach the end.
  if (cursor.count > max_cursor_value || cursor.limit < 1 || cursor.limit > static_cast<std::uint64_t>(max_page_size) ||
      cursor.index > max_cursor_value) {
    return std::nullopt;
  }
  cursor.filter = filter->get<std::string>();
  return cursor;
}

CommandListing list_commands(const Registry& registry, const std::string& filter, std::uint64_t limit,
                             std::uint64_t start) {
  const std::string needle = journal::ascii_lower(filter);
  CommandListing listing;
  if (needle.empty()) {
    // Every command matches: the page is found by counting, without walking the rest.
    listing.matched = registry.size();
    if (start >= registry.size()) return listing;
    auto it = std::next(registry.begin(), static_cast<std::ptrdiff_t>(start));
    for (; it != registry.end() && listing.rows.size() < limit; ++it) listing.rows.push_back(&it->second);
    if (it != registry.end()) listing.next = start + limit;
    return listing;
  }
  std::uint64_t position = 0;
  for (const auto& [name, command] : registry) {
    if (journal::ascii_lower(name).find(needle) == std::string::npos) continue;
    ++listing.matched;
    if (position >= start) {
      if (listing.rows.size() < limit) {
        listing.rows.push_back(&command);
      } else if (!listing.next) {
        listing.next = position;
      }
    }
    ++position;
  }
  return listing;
}

json command_row(const CommandDef& command) {
  return json{{"name", command.name},
              {"summary", command.summary},
              {"readOnly", command.readOnly},
              {"schema", command.schema}};
}

CommandDef query_commands() {
  using namespace query_commands_detail;
  const QueryCommandsArguments& arguments = argument_fields<QueryCommandsArguments>();
  return {
      .name = "query.commands",
      .summary = "The command registry with JSON Schemas \u2014 the self-describing API surface. Pages at 50 commands "
                 "\u2014 pass nextCursor back for the rest.",
      .schema = object_schema({arguments.filter, arguments.limit, arguments.cursor}),
      .readOnly = true,
      .handler = [texts = std::make_shared<RowTexts>()](Context& context) { return list_registry_page(context, *texts); },
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
