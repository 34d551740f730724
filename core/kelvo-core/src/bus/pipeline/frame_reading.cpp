// The first handling of a text frame, on the thread of the connection that read it: what it costs
// is in proportion to the frame, and it reads nothing of the session, so no other client's command
// waits on it.
#include "pipeline/frame_reading.hpp"

#include <exception>
#include <utility>

#include "bus/command/ai_control.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "pipeline/command_pipeline.hpp"

namespace kelvo::bus {

namespace frame_reading_detail {

constexpr MessageTemplate envelope_hint{"bus.envelope.hint",
                                        "Send '{ id, cmd, args }'. Call query.commands to see the available commands."};
constexpr MessageTemplate not_json{"bus.envelope.not_json", "The frame was not valid JSON."};
// The depth every frame is parsed to: deeper values recurse once per level in every copy and dump.
constexpr int frame_depth_limit = 512;
constexpr Refusal too_deep{ErrorCode::bad_request, "bus.envelope.too_deep",
                           "The frame nests arrays and objects more than {limit} levels deep, deeper than the core "
                           "reads a frame.",
                           "Send the same command with its arguments nested at most {limit} levels deep; no command "
                           "takes arguments nested anywhere near that."};
constexpr Refusal number_too_large{
    ErrorCode::bad_request, "bus.envelope.number_too_large",
    "The frame holds the number {number} at {member}, past the largest a number may be (about 1.8e308).",
    "Send the same command with its numbers within that range; no command takes one anywhere near it."};
constexpr Refusal member_twice{
    ErrorCode::bad_request, "bus.envelope.member_twice",
    "The frame gives the member \"{member}\" twice, where each member is given once.",
    "Send it once. Readers of a frame differ on which of two members they take, so the core runs neither."};
constexpr MessageTemplate malformed{"bus.envelope.malformed", "The request was not a well-formed command envelope."};
constexpr Refusal unknown_member{
    ErrorCode::bad_request, "bus.envelope.unknown_member",
    "The envelope carries the member \"{member}\", which no envelope has: it holds id, cmd and args, and nothing else.",
    "Send '{ id, cmd, args }', with the command's own arguments inside args. The core runs no frame part of which it "
    "would pass over, as its sender may have meant that part to count."};
constexpr Refusal retired_confirm{
    ErrorCode::bad_request, "bus.envelope.retired_confirm",
    "The envelope carries a top-level \"confirm\", which no command reads.",
    "Confirmation is a command argument \u2014 send it inside args, e.g. '{ id, cmd: \"doc.undo\", args: { "
    "confirm: true } }'. Call query.commands to see which commands take one."};
constexpr Refusal unknown_command{ErrorCode::unknown_command, "bus.command.unknown",
                                  "No command is registered under the name \"{command}\".",
                                  "Call query.commands (or the MCP list_commands tool) for the current "
                                  "registry."};
constexpr Refusal too_much_waiting{
    ErrorCode::rate_limited, "bus.command.too_much_waiting",
    "{bound, select, connection {This connection's frames not yet run hold {held} bytes, and this one of {bytes} "
    "bytes would take them past the {limit} bytes one connection's may hold.} other {The frames of all connections "
    "not yet run hold {held} bytes past what each may hold of its own, and this one of {bytes} bytes would take them "
    "past the {limit} bytes they may hold together.}}",
    "Wait for the replies to come before sending more, and send a large file by path rather than by content. "
    "Nothing of this frame was run, and the connection goes on."};

std::string text_id_or_unknown(const json& value) {
  if (value.is_object()) {
    auto id = value.find("id");
    if (id != value.end() && id->is_string()) return id->get<std::string>();
  }
  return "unknown";
}

// Reads a frame's top-level "id" without building the frame: a text that nests too deeply to be
// parsed, or breaks off after its id, is still answered under the id its sender waits on.
class FrameIdReader final : public nlohmann::json_sax<json> {
public:
  std::optional<std::string> id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && at_id_) {
      id = text;
      return false;
    }
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& name) override {
    at_id_ = depth_ == 1 && name == "id";
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  bool value() {
    // An id that is no text names no request; nothing further down the frame is its id.
    if (depth_ == 1 && at_id_) return false;
    return true;
  }
  bool open() {
    if (!value()) return false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return depth_ > 0;
  }

  std::size_t depth_ = 0;
  bool at_id_ = false;
};

// What a member holds, in the words of a JSON type.
std::string held_kind(const json& envelope, const char* member) {
  const auto found = envelope.find(member);
  if (found == envelope.end()) return "missing";
  if (found->is_string() && found->get_ref<const std::string&>().empty()) return "empty string";
  return found->type_name();
}

// Why the value is no command envelope, as the refusal's details: the first member at fault in
// the order id, cmd, args, what it must hold and what it held. Nothing when it is one.
std::optional<json> envelope_fault(const json& value) {
  if (!value.is_object()) return json{{"expected", "object"}, {"got", value.type_name()}};
  struct Member {
    const char* name;
    const char* expected;
    bool (*holds)(const json&);
  };
  static constexpr Member members[] = {
      {"id", "non-empty string", [](const json& v) { return v.is_string() && !v.get_ref<const std::string&>().empty(); }},
      {"cmd", "string", [](const json& v) { return v.is_string(); }},
      {"args", "object", [](const json& v) { return v.is_object(); }},
  };
  for (const Member& member : members) {
    const auto found = value.find(member.name);
    if (found == value.end() || !member.holds(*found)) {
      return json{{"member", member.name}, {"expected", member.expected}, {"got", held_kind(value, member.name)}};
    }
  }
  return std::nullopt;
}

// The members the road reads, found in one walk of the envelope's few members. Complete only for
// a well-formed envelope: anything else goes the long way, to the refusal that names its fault.
// Beside them, the first member no envelope has.
struct EnvelopeMembers {
  const std::string* id = nullptr;
  const std::string* cmd = nullptr;
  json* args = nullptr;
  const std::string* unknown = nullptr;
};

std::optional<EnvelopeMembers> well_formed_members(json& envelope) {
  if (!envelope.is_object()) return std::nullopt;
  EnvelopeMembers found;
  for (auto& [key, value] : envelope.get_ref<json::object_t&>()) {
    if (key == "id") {
      if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
      found.id = &value.get_ref<const std::string&>();
    } else if (key == "cmd") {
      if (!value.is_string()) return std::nullopt;
      found.cmd = &value.get_ref<const std::string&>();
    } else if (key == "args") {
      if (!value.is_object()) return std::nullopt;
      found.args = &value;
    } else if (key == "confirm") {
      return std::nullopt;
    } else if (!found.unknown) {
      found.unknown = &key;
    }
  }
  if (!found.id || !found.cmd || !found.args) return std::nullopt;
  return found;
}

// Whether a run may go to the journal or the timeline, which keep the arguments as sent. A copy of
// a document is journaled too: a recovery makes it again with them.
bool keeps_arguments(const CommandDef& command) {
  return (!command.readOnly && is_journaled_command(command)) || command.copies_document;
}


}  // namespace frame_reading_detail

std::string frame_id_or_unknown(std::string_view text) {
  using namespace frame_reading_detail;
  FrameIdReader reader;
  try {
    json::sax_parse(text.begin(), text.end(), &reader);
  } catch (const std::exception&) {
    // Only an allocation failure throws here.
  }
  return reader.id.value_or("unknown");
}

ReadFrame read_frame(const Registry& registry, std::string_view text) {
  using namespace frame_reading_detail;
  ReadFrame frame;
  const auto refused = [&frame](Error error) {
    frame.refusal = std::move(error);
    return std::move(frame);
  };
  JsonFault fault;
  std::optional<json> parsed = parse_json_strict(text, fault, frame_depth_limit);
  if (!parsed) {
    // Answered under the first id the frame gives, the one a reader that stops there waits on.
    frame.id = frame_id_or_unknown(text);
    switch (fault.kind) {
      case JsonFault::Kind::too_deep: return refused(make_error(too_deep, {{"limit", frame_depth_limit}}));
      case JsonFault::Kind::number_too_large:
        return refused(with_details(make_error(number_too_large, {{"number", fault.number}, {"member", fault.where}}),
                                    {{"member", fault.where}}));
      case JsonFault::Kind::member_twice:
        return refused(with_details(make_error(member_twice, {{"member", fault.where}}), {{"member", fault.where}}));
      case JsonFault::Kind::none:
      case JsonFault::Kind::syntax: break;
    }
    return refused(make_error(ErrorCode::bad_request, not_json, envelope_hint, json::object()));
  }
  json& envelope = *parsed;
  const std::optional<EnvelopeMembers> members = well_formed_members(envelope);
  if (!members) {
    frame.id = text_id_or_unknown(envelope);
    if (envelope.is_object() && envelope.contains("confirm")) return refused(make_error(retired_confirm, json::object()));
    std::optional<json> fault = envelope_fault(envelope);
    return refused(with_details(make_error(ErrorCode::bad_request, malformed, envelope_hint, json::object()),
                                fault ? std::move(*fault) : json::object()));
  }
  frame.id = *members->id;
  if (members->unknown) {
    return refused(with_details(make_error(unknown_member, {{"member", *members->unknown}}), {{"member", *members->unknown}}));
  }
  const std::string& name = *members->cmd;
  frame.command = registry.find(name);
  if (!frame.command) {
    frame.refusal_log = name + " refused: UNKNOWN_COMMAND";
    return refused(make_error(unknown_command, {{"command", name}}));
  }
  const CommandDef& command = *frame.command;
  frame.args = std::move(*members->args);
  // What the timeline and the journal keep: the arguments as sent, with their expressions. A
  // command that goes to neither keeps nothing.
  if (keeps_arguments(command)) frame.recorded = schema::with_command_defaults(frame.args, command);
  frame.prepared = prepare_arguments_apart(command, frame.args);
  return frame;
}

ReadFrame unkept_frame(std::string id, std::uint64_t bytes, bool of_connection, std::uint64_t held,
                       std::uint64_t limit) {
  using namespace frame_reading_detail;
  ReadFrame frame;
  frame.id = std::move(id);
  const char* bound = of_connection ? "connection" : "core";
  frame.refusal = with_details(
      make_error(too_much_waiting, {{"bound", bound}, {"held", held}, {"bytes", bytes}, {"limit", limit}}),
      {{"bound", bound}, {"bytes", bytes}, {"limit", limit}});
  frame.refusal_log = "frame of " + std::to_string(bytes) + " bytes refused: RATE_LIMITED (past the " +
                      std::to_string(limit) + " bytes " + (of_connection ? "one connection's" : "all connections'") +
                      " frames not yet run may hold)";
  return frame;
}

}  // namespace kelvo::bus
