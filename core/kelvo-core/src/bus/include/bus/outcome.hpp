#pragma once
// What a command handler returns, the refusal record, events, and sentences carried as data.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/reason.hpp"

namespace kelvo::bus {

struct Event {
  std::string type;
  json payload;  // null when the event carries nothing

  // "payload" only when neither null nor an empty object.
  json to_json() const;
  bool operator==(const Event&) const = default;
};

// The id a text was rendered from, and the text as rendered: while the text is unchanged the id
// (and the arguments) may travel with it.
struct TemplateMark {
  std::string id;
  std::string rendered;
  bool operator==(const TemplateMark&) const = default;
};

struct Error {
  std::string code;
  std::string message;
  std::string hint;
  std::vector<std::string> entities;
  json details;
  std::optional<TemplateMark> messageMark;
  std::optional<TemplateMark> hintMark;
  json messageArgs;

  json to_json() const;
  bool message_still_identified() const { return messageMark && messageMark->rendered == message; }
  bool hint_still_identified() const { return hintMark && hintMark->rendered == hint; }
};

struct Outcome {
  bool ok = true;
  bool deferred = false;
  std::string deferredAs;
  json result = json::object();
  std::vector<Event> events;
  Error error;
  bool unrecorded = false;
  std::optional<json> recordedArgs;
  std::optional<json> recordExtra;
  std::map<std::string, std::string> labels;

  static Outcome success(json result, std::vector<Event> events = {});
  static Outcome failure(Error error);
};

Error make_error(std::string code, const MessageTemplate& message, const MessageTemplate& hint, json args);
Error make_error_with_entities(std::string code, const MessageTemplate& message, const MessageTemplate& hint,
                               json args, std::vector<std::string> entities);
Error with_details(Error error, json details);

// The 30 event types that concern one document; every other type is process-wide.
bool is_document_scoped_event(std::string_view type);

Event selection_changed_event(const std::vector<std::string>& ids);
std::vector<std::string> merge_selection(const std::vector<std::string>& current,
                                         const std::vector<std::string>& given, std::string_view mode);

// The optional `group` argument that joins several commands into one undo step.
json group_schema();
std::string group_argument(const json& args);

}  // namespace kelvo::bus
