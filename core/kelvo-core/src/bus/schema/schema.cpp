/*
 * Turns a JSON schema into a tree of ready values, walks argument values against that tree, and
 * words what it finds as one refusal. Compiling recurses through properties, items and anyOf forms
 * and throws on a keyword it does not know; walking only reads the tree, so one compiled schema
 * serves many checks. Violations gather in a capped list, which the text, message and refusal
 * builders then read. Defaults are filled in by a separate step that reports nothing, and number
 * texts come from one formatter so that messages agree.
 */
#include "bus/schema/schema.hpp"

#include "bus/command/command_def.hpp"
#include "kelvo/text_length.hpp"
#include "schema/schema_pattern.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>
#include <stdexcept>
#include <utility>

namespace kelvo::bus {

namespace schema_detail {

// Each template here starts with "{path} ", which add_violation relies on when it cuts the path
// off the rendered text.
constexpr MessageTemplate wrong_type{"schema_violation.wrong_type", "{path} expected {expected}, got {got}"};
constexpr MessageTemplate not_an_option{"schema_violation.not_an_option", "{path} must be one of {options}"};
constexpr MessageTemplate below_minimum{"schema_violation.below_minimum", "{path} must be >= {bound}"};
constexpr MessageTemplate above_maximum{"schema_violation.above_maximum", "{path} must be <= {bound}"};
constexpr MessageTemplate not_above{"schema_violation.not_above", "{path} must be > {bound}"};
constexpr MessageTemplate not_below{"schema_violation.not_below", "{path} must be < {bound}"};
// The four numeric bounds in the order both walkers check them, each with its message.
struct BoundKeyword {
  const char* name;
  const MessageTemplate* message;
  // True when the value breaks the bound, not when it keeps it.
  bool (*fails)(double x, double bound);
};
constexpr BoundKeyword kBoundKeywords[] = {
    {"minimum", &below_minimum, [](double x, double b) { return x < b; }},
    {"maximum", &above_maximum, [](double x, double b) { return x > b; }},
    {"exclusiveMinimum", &not_above, [](double x, double b) { return x <= b; }},
    {"exclusiveMaximum", &not_below, [](double x, double b) { return x >= b; }},
};
constexpr MessageTemplate too_few_items{"schema_violation.too_few_items", "{path} needs at least {count} item(s)"};
constexpr MessageTemplate too_many_items{"schema_violation.too_many_items", "{path} allows at most {count} item(s)"};
constexpr MessageTemplate too_short{"schema_violation.too_short", "{path} needs at least {count} character(s)"};
constexpr MessageTemplate too_long{"schema_violation.too_long", "{path} allows at most {count} character(s)"};
constexpr MessageTemplate unmatched_pattern{"schema_violation.pattern", "{path} must match {pattern}"};
constexpr MessageTemplate no_form{"schema_violation.no_form", "{path} must match one of the forms {forms}"};
constexpr MessageTemplate required_member{"schema_violation.required", "{path} is required"};
constexpr MessageTemplate unknown_argument{"schema_violation.unknown_argument",
                                           "{path} is not a known argument of this command"};
// Must stay equal to the unknown_argument template without its leading path: schema_refusal
// recognises an unknown argument by comparing the violation's text with this.
constexpr std::string_view unknown_argument_text = "is not a known argument of this command";

void add_violation(ViolationList& out, const std::string& shown, const MessageTemplate& message, json args) {
  // Past the cap nothing is rendered, only counted, so each further violation costs next to
  // nothing.
  if (out.kept.size() >= ViolationList::max_kept) {
    ++out.omitted;
    return;
  }
  args["path"] = shown;
  std::string rendered = render_message(message.text, args);
  // Drops the path and the space after it: "width must be >= 1" with the path "width" leaves "must
  // be >= 1". A rendering too short to hold more than the path is kept whole.
  std::string text = rendered.size() > shown.size() + 1 ? rendered.substr(shown.size() + 1) : rendered;
  out.kept.push_back(SchemaViolation{shown, std::move(text), std::string(message.id), std::string(message.text),
                                     std::move(args)});
}

// The JSON types a "type" keyword may name, as bits, so that a value's match against a list of
// names is one test. A name outside these matches nothing, as in the walker above.
enum TypeBit : std::uint8_t {
  null_bit = 1,
  object_bit = 2,
  array_bit = 4,
  string_bit = 8,
  boolean_bit = 16,
  number_bit = 32,
  integer_bit = 64,
};

std::uint8_t type_bit(std::string_view name) {
  if (name == "null") return null_bit;
  if (name == "object") return object_bit;
  if (name == "array") return array_bit;
  if (name == "string") return string_bit;
  if (name == "boolean") return boolean_bit;
  if (name == "number") return number_bit;
  if (name == "integer") return integer_bit;
  return 0;
}

bool type_mask_matches(const json& value, std::uint8_t mask) {
  switch (value.type()) {
    case json::value_t::null: return (mask & null_bit) != 0;
    case json::value_t::object: return (mask & object_bit) != 0;
    case json::value_t::array: return (mask & array_bit) != 0;
    case json::value_t::string: return (mask & string_bit) != 0;
    case json::value_t::boolean: return (mask & boolean_bit) != 0;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: {
      if ((mask & (number_bit | integer_bit)) == 0) return false;
      const double x = value.get<double>();
      // An infinity or a NaN counts as neither a number nor an integer.
      if (!std::isfinite(x)) return false;
      // A whole value is an integer however it was written: 3.0 passes for "integer", 3.5 passes
      // only where "number" is allowed too.
      return (mask & number_bit) != 0 || std::floor(x) == x;
    }
    default: return false;
  }
}

// A numeric keyword's value beside its text in a message.
struct Limit {
  // The value is compared as a double; the text is made once at compile time, so that a violation
  // only has to copy it.
  double value = 0;
  std::string text;
};

struct NumberBound {
  const MessageTemplate* message;
  bool (*fails)(double x, double bound);
  Limit limit;
};

// Every keyword a schema may state: those the check holds, and those only people read. A served
// schema promises what it states, so one the check does not hold is refused where it is compiled.
constexpr std::array kHeldKeywords = {
    "type",     "enum",     "minimum",   "maximum",   "exclusiveMinimum", "exclusiveMaximum",
    "minItems", "maxItems", "minLength", "maxLength", "pattern",          "items",
    "required", "properties", "additionalProperties", "anyOf",
};
constexpr std::array kNotesOnly = {"default", "description", "title", "examples"};

// Looks at the keywords of this one schema object. Nested schemas are covered because each is
// compiled by its own CompiledSchema constructor, which calls this again; property names are not
// keywords and are never tested here.
void refuse_unheld_keywords(const json& schema) {
  const auto listed = [](const auto& names, const std::string& key) {
    return std::find(names.begin(), names.end(), key) != names.end();
  };
  for (const auto& [key, value] : schema.items()) {
    if (!listed(kHeldKeywords, key) && !listed(kNotesOnly, key)) {
      throw std::invalid_argument("the keyword \"" + key + "\", which the schema check does not hold");
    }
  }
}

// A length bound: a count of characters, so a whole number that is not negative.
std::optional<Limit> length_limit(const json& schema, const char* name) {
  auto it = schema.find(name);
  if (it == schema.end()) return std::nullopt;
  // Tests the stored kind and not just the value, so a bound written as 10.0 is refused although
  // it is whole.
  if (!it->is_number_integer() || it->get<std::int64_t>() < 0) {
    throw std::invalid_argument(std::string(name) + " that is not a whole number of characters");
  }
  return Limit{it->get<double>(), schema_value_text(*it)};
}

}  // namespace schema_detail

namespace schema {

// One schema object; a schema that is no object checks nothing (`checks` false).
class CompiledSchema {
public:
  explicit CompiledSchema(const json& schema);

  bool checks = false;
  // Kept apart from the mask because the two differ at zero: no "type" at all lets every value
  // through, while a "type" naming nothing known has the mask 0 and matches no value.
  bool typed = false;
  std::uint8_t type_mask = 0;
  std::string expected;  // the type names, for the message
  bool has_enum = false;
  std::vector<json> options;
  std::string listed;  // the options, for the message
  std::vector<schema_detail::NumberBound> bounds;
  std::optional<schema_detail::Limit> min_items;
  std::optional<schema_detail::Limit> max_items;
  std::optional<schema_detail::Limit> min_length;
  std::optional<schema_detail::Limit> max_length;
  std::unique_ptr<const Pattern> pattern;
  // Held by pointer, since a class cannot contain itself as a member; null when the schema says
  // nothing of its elements.
  std::unique_ptr<CompiledSchema> items;
  std::vector<std::string> required;
  bool has_properties = false;
  // In the byte order of their names, the order of the members of the objects they check.
  std::vector<std::pair<std::string, CompiledSchema>> properties;
  bool closed = false;
  // The defaults of this object's direct properties only; a nested object keeps its own in its own
  // node, where with_compiled_defaults does not go.
  std::vector<std::pair<std::string, json>> defaults;
  std::vector<CompiledSchema> any_of;
  std::string forms;  // the anyOf schemas, for the message
};

CompiledSchema::CompiledSchema(const json& schema) {
  using namespace schema_detail;
  if (!schema.is_object()) return;
  checks = true;
  refuse_unheld_keywords(schema);
  if (auto type = schema.find("type"); type != schema.end()) {
    typed = true;
    // Gathers one name into both the mask and the message: ["number", "null"] gives the bits 32
    // and 1, so a mask of 33, and the text "number,null". A name with no bit still shows in the
    // text.
    const auto consider = [this](const json& name) {
      if (!name.is_string()) return;
      const std::string& text = name.get_ref<const std::string&>();
      type_mask |= type_bit(text);
      expected += expected.empty() ? text : "," + text;
    };
    if (type->is_array()) {
      for (const json& name : *type) consider(name);
    } else {
      consider(*type);
    }
  }
  if (auto found = schema.find("enum"); found != schema.end() && found->is_array()) {
    has_enum = true;
    for (const json& option : *found) {
      options.push_back(option);
      listed += listed.empty() ? schema_value_text(option) : ", " + schema_value_text(option);
    }
  }
  // Walks the table and not the schema, so the bounds are stored, and later reported, in the
  // table's order whatever order the schema states them in.
  for (const BoundKeyword& keyword : kBoundKeywords) {
    auto it = schema.find(keyword.name);
    if (it == schema.end() || !it->is_number()) continue;
    bounds.push_back({keyword.message, keyword.fails, {it->get<double>(), schema_value_text(*it)}});
  }
  const auto limit = [&schema](const char* name) -> std::optional<Limit> {
    auto it = schema.find(name);
    if (it == schema.end() || !it->is_number()) return std::nullopt;
    return Limit{it->get<double>(), schema_value_text(*it)};
  };
  min_items = limit("minItems");
  max_items = limit("maxItems");
  min_length = length_limit(schema, "minLength");
  max_length = length_limit(schema, "maxLength");
  if (auto found = schema.find("pattern"); found != schema.end()) {
    if (!found->is_string()) throw std::invalid_argument("a pattern that is not a text");
    pattern = std::make_unique<const Pattern>(found->get_ref<const std::string&>());
  }
  if (auto found = schema.find("anyOf"); found != schema.end()) {
    // An empty list has to be refused here: it would leave any_of empty, which `walk` reads as a
    // schema without anyOf, and every value would pass.
    if (!found->is_array() || found->empty()) throw std::invalid_argument("an anyOf that lists no schemas");
    for (const json& form : *found) {
      if (!form.is_object()) throw std::invalid_argument("an anyOf form that is not a schema");
      any_of.emplace_back(form);
      forms += forms.empty() ? schema_value_text(form) : " or " + schema_value_text(form);
    }
  }
  if (auto found = schema.find("items"); found != schema.end() && found->is_object()) {
    items = std::make_unique<CompiledSchema>(*found);
  }
  if (auto found = schema.find("required"); found != schema.end() && found->is_array()) {
    for (const json& name : *found) {
      if (name.is_string()) required.push_back(name.get<std::string>());
    }
  }
  auto found = schema.find("properties");
  if (found == schema.end() || !found->is_object()) return;
  has_properties = true;
  properties.reserve(found->size());
  // The names arrive in the byte order of the JSON object and are stored in that order, which the
  // single pass in check_object depends on. Sorting or appending to `properties` in another way
  // would make known members look unknown.
  for (const auto& [name, property] : found->items()) {
    properties.emplace_back(name, CompiledSchema(property));
    if (!property.is_object()) continue;
    if (auto fallback = property.find("default"); fallback != property.end()) defaults.emplace_back(name, *fallback);
  }
  auto additional = schema.find("additionalProperties");
  // Only a literal false closes the object; a schema given as additionalProperties leaves unknown
  // members unreported.
  closed = additional != schema.end() && additional->is_boolean() && !additional->get<bool>();
}

}  // namespace schema

namespace schema_detail {

// The walk of a compiled schema. The place of the value being checked is kept as the members and
// elements on the way down, and spelled out only for a violation.
class CompiledValidator {
public:
  // Keeps references to the list and to the base path, so both must outlive the validator.
  CompiledValidator(ViolationList& out, const std::string& path) : out_(out), base_(path) {}

  void walk(const json& value, const schema::CompiledSchema& schema) {
    if (!schema.checks) return;
    // A value of the wrong type gets this one violation and nothing more: its bounds, members or
    // forms would only repeat the same mistake in other words.
    if (schema.typed && !type_mask_matches(value, schema.type_mask)) {
      add(shown(), wrong_type, {{"expected", schema.expected}, {"got", json_type_name(value)}});
      return;
    }
    if (schema.has_enum) check_enum(value, schema);
    // The checks are chosen by what the value is, so a keyword for another kind is passed over:
    // "minimum" says nothing about a string when the schema names no type.
    switch (value.type()) {
      case json::value_t::number_integer:
      case json::value_t::number_unsigned:
      case json::value_t::number_float: check_bounds(value.get<double>(), schema); break;
      case json::value_t::string: check_string(value.get_ref<const std::string&>(), schema); break;
      case json::value_t::array: check_array(value, schema); break;
      case json::value_t::object: check_object(value, schema); break;
      default: break;
    }
    if (!schema.any_of.empty()) check_forms(value, schema);
  }

private:
  // The name is borrowed from the schema or from the checked value, both of which outlive the
  // walk, so going down a level copies no text.
  struct Segment {
    const std::string* member;  // null for an element
    std::size_t index;
  };

  // Puts a segment on the path for as long as it is in scope. The destructor takes it off again on
  // every way out, so the path matches the depth of the walk even after an early return or
  // `continue`.
  class Step {
  public:
    Step(std::vector<Segment>& path, Segment segment) : path_(path) { path_.push_back(segment); }
    ~Step() { path_.pop_back(); }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

  private:
    std::vector<Segment>& path_;
  };

  // Joins the segments to the base path: the member "points", the element 2 and the member "x"
  // give "points[2].x". A dot is written only between names, so a first member has none before it.
  std::string spelled() const {
    std::string path = base_;
    for (const Segment& segment : segments_) {
      if (segment.member) {
        if (!path.empty()) path += '.';
        path += *segment.member;
      } else {
        path += '[';
        path += std::to_string(segment.index);
        path += ']';
      }
    }
    return path;
  }

  std::string shown() const {
    std::string path = spelled();
    return path.empty() ? std::string("(root)") : path;
  }

  void add(const std::string& shown, const MessageTemplate& message, json args) {
    add_violation(out_, shown, message, std::move(args));
  }

  // JSON equality compares numbers by value, so 1.0 is accepted where the option is 1.
  void check_enum(const json& value, const schema::CompiledSchema& schema) {
    for (const json& option : schema.options) {
      if (option == value) return;
    }
    add(shown(), not_an_option, {{"options", schema.listed}});
  }

  void check_bounds(double x, const schema::CompiledSchema& schema) {
    for (const NumberBound& bound : schema.bounds) {
      if (bound.fails(x, bound.limit.value)) add(shown(), *bound.message, {{"bound", bound.limit.text}});
    }
  }

  void check_string(const std::string& text, const schema::CompiledSchema& schema) {
    // A character takes one to four bytes: a text whose size alone says it is within its bounds is
    // not counted, so a file's bytes as base64 cost nothing here however long they are.
    const auto bytes = static_cast<double>(text.size());
    // With a maxLength of 10, a text of 9 bytes cannot be too long and is not counted, while 12
    // bytes may be anything from 3 to 12 characters and are. With a minLength of 3, 9 bytes hold
    // at least 3 characters, but 8 bytes may hold only 2, so those are counted.
    const bool surely_within = (!schema.max_length || bytes <= schema.max_length->value) &&
                               (!schema.min_length || std::ceil(bytes / 4) >= schema.min_length->value);
    if ((schema.min_length || schema.max_length) && !surely_within) {
      const auto length = static_cast<double>(character_count(text));
      if (schema.min_length && length < schema.min_length->value) {
        add(shown(), too_short, {{"count", schema.min_length->text}});
      }
      if (schema.max_length && length > schema.max_length->value) {
        add(shown(), too_long, {{"count", schema.max_length->text}});
      }
    }
    if (schema.pattern && !schema.pattern->found_in(text)) {
      add(shown(), unmatched_pattern, {{"pattern", schema.pattern->source()}});
    }
  }

  // The value passes when one form takes it whole; what each form found wrong is not told apart.
  void check_forms(const json& value, const schema::CompiledSchema& schema) {
    for (const schema::CompiledSchema& form : schema.any_of) {
      ViolationList found;
      // Each form gets a fresh list, so its findings never reach the caller's and do not use up
      // the cap there. Only whether that list stayed empty matters; when no form fits, the value
      // gets a single violation that names them all.
      CompiledValidator(found, base_).walk(value, form);
      if (found.empty()) return;
    }
    add(shown(), no_form, {{"forms", schema.forms}});
  }

  // A wrong number of items does not end the check: the elements are still walked, so one refusal
  // can name both faults.
  void check_array(const json& value, const schema::CompiledSchema& schema) {
    const auto size = static_cast<double>(value.size());
    if (schema.min_items && size < schema.min_items->value) add(shown(), too_few_items, {{"count", schema.min_items->text}});
    if (schema.max_items && size > schema.max_items->value) add(shown(), too_many_items, {{"count", schema.max_items->text}});
    if (!schema.items) return;
    std::size_t index = 0;
    for (const json& element : value) {
      const Step step(segments_, {nullptr, index++});
      walk(element, *schema.items);
    }
  }

  void check_object(const json& value, const schema::CompiledSchema& schema) {
    for (const std::string& name : schema.required) {
      if (!value.contains(name)) {
        // The missing member is put on the path just long enough to spell it, so that the
        // violation names the member and not the object that lacks it.
        const Step step(segments_, {&name, 0});
        add(spelled(), required_member, json::object());
      }
    }
    if (!schema.has_properties) return;
    // The members and the properties are both in byte order of their names: one pass pairs them,
    // each name compared once. The members no property names are told after every member checked.
    const auto& members = value.get_ref<const json::object_t&>();
    std::vector<const std::string*> unknown;
    auto property = schema.properties.begin();
    const auto last = schema.properties.end();
    for (const auto& [name, member] : members) {
      // Stays -1 when the properties have run out, so the member is taken as unknown. With the
      // properties a, c, d and the members b, c: for b the pass skips a and stops at c, which
      // sorts after b, so b is unknown; for c the comparison gives 0, c is walked and the pass
      // moves on to d.
      int order = -1;
      while (property != last && (order = property->first.compare(name)) < 0) ++property;
      if (property != last && order == 0) {
        const Step step(segments_, {&property->first, 0});
        walk(member, property->second);
        ++property;
        continue;
      }
      // Without additionalProperties false an unknown member is accepted in silence.
      if (schema.closed) unknown.push_back(&name);
    }
    for (const std::string* name : unknown) {
      const Step step(segments_, {name, 0});
      add(spelled(), unknown_argument, json::object());
    }
  }

  ViolationList& out_;
  const std::string& base_;
  std::vector<Segment> segments_;
};

// Puts back the path that add_violation cut off, so the full sentence reads as it was rendered.
std::string full_text(const SchemaViolation& violation) { return violation.path + " " + violation.text; }

// The closing clause of a list that was cut short.
json omitted_message(std::uint64_t omitted) {
  json args = {{"count", omitted}};
  return message_payload(render_message("and {count} more", args), "schema_violation.more", args);
}

}  // namespace schema_detail

namespace schema {

// The uncompiled counterpart of with_compiled_defaults; the two must fill the same members, since
// with_command_defaults picks one by whether the command has been compiled. A member that is
// present keeps its value, even an explicit null, and only the top level is filled.
json with_defaults(json args, const json& schema) {
  json copy = std::move(args);
  if (!schema.is_object() || !copy.is_object()) return copy;
  auto properties = schema.find("properties");
  if (properties == schema.end() || !properties->is_object()) return copy;
  for (const auto& [name, property] : properties->items()) {
    if (copy.contains(name) || !property.is_object()) continue;
    auto fallback = property.find("default");
    if (fallback != property.end()) copy[name] = *fallback;
  }
  return copy;
}

// Compiling can throw std::invalid_argument, so a schema with an unknown keyword fails here and
// not as a violation.
ViolationList validate(const json& value, const json& schema, const std::string& path) {
  return validate_compiled(value, CompiledSchema(schema), path);
}

void bound_texts(json& schema) {
  if (!schema.is_object()) return;
  const auto type = schema.find("type");
  // A type list counts as text as soon as "string" is among its names, so ["string", "null"] is
  // bounded too. An enum needs no bound, because its options already limit the text.
  const bool text = type != schema.end() && (*type == "string" || (type->is_array() && std::find(type->begin(), type->end(),
                                                                                                  json("string")) != type->end()));
  if (text && !schema.contains("maxLength") && !schema.contains("enum")) schema["maxLength"] = kMostTextCharacters;
  if (auto properties = schema.find("properties"); properties != schema.end() && properties->is_object()) {
    for (auto& [name, property] : properties->items()) bound_texts(property);
  }
  if (auto items = schema.find("items"); items != schema.end()) bound_texts(*items);
  if (auto forms = schema.find("anyOf"); forms != schema.end() && forms->is_array()) {
    for (json& form : *forms) bound_texts(form);
  }
}

// Works on a copy and walks it with a list of open nodes in place of recursion. Only existing
// values are overwritten and no member is added, so the pointers waiting in the list stay valid.
std::optional<json> record_schema(const json& schema) {
  json record = schema;
  bool kept = false;
  std::vector<json*> open{&record};
  while (!open.empty()) {
    json& at = *open.back();
    open.pop_back();
    if (at.is_object()) {
      // A file's text is recognised by its bound alone: a maxLength equal to kMostFileCharacters
      // is raised wherever it stands. A text field that is no file must therefore not be given
      // exactly that bound.
      if (auto most = at.find("maxLength"); most != at.end() && *most == kMostFileCharacters) {
        *most = kMostKeptFileCharacters;
        kept = true;
      }
      for (auto& [key, value] : at.items()) open.push_back(&value);
    } else if (at.is_array()) {
      for (json& value : at) open.push_back(&value);
    }
  }
  if (!kept) return std::nullopt;
  return record;
}

std::shared_ptr<const CompiledSchema> compile(const json& schema) { return std::make_shared<const CompiledSchema>(schema); }

json with_compiled_defaults(json args, const CompiledSchema& schema) {
  json copy = std::move(args);
  if (!schema.checks || !copy.is_object()) return copy;
  // Assigned in a copy of the arguments, and only where the name is missing, so running it a
  // second time changes nothing.
  for (const auto& [name, fallback] : schema.defaults) {
    if (!copy.contains(name)) copy[name] = fallback;
  }
  return copy;
}

ViolationList validate_compiled(const json& value, const CompiledSchema& schema, const std::string& path) {
  using namespace schema_detail;
  ViolationList out;
  CompiledValidator(out, path).walk(value, schema);
  return out;
}

json with_command_defaults(json args, const CommandDef& command) {
  if (command.compiled_schema) return with_compiled_defaults(std::move(args), *command.compiled_schema);
  return with_defaults(std::move(args), command.schema);
}

ViolationList validate_command_arguments(const json& value, const CommandDef& command, bool record) {
  // A command that takes no file's bytes has no record schema, so its records are held to the
  // ordinary one below.
  if (record && command.compiled_record_schema) return validate_compiled(value, *command.compiled_record_schema);
  if (command.compiled_schema) return validate_compiled(value, *command.compiled_schema);
  return validate(value, command.schema);
}

}  // namespace schema

std::string violations_text(const ViolationList& violations) {
  using namespace schema_detail;
  std::string text;
  for (const SchemaViolation& violation : violations.kept) {
    if (!text.empty()) text += "; ";
    text += full_text(violation);
  }
  // The omitted count is above zero only when the kept list is full, so the leading "; " always
  // has text before it.
  if (violations.omitted > 0) text += "; " + omitted_message(violations.omitted)["message"].get<std::string>();
  return text;
}

json violations_message(const ViolationList& violations) {
  using namespace schema_detail;
  if (violations.empty()) return json{{"message", ""}};
  const auto& kept = violations.kept;
  auto single = [](const SchemaViolation& v) { return message_payload(full_text(v), v.messageId, v.args); };
  // Each link carries the whole text so far beside its two parts, so the message can be read as
  // plain text or rebuilt from the nested ids and arguments.
  auto chain = [](const json& first, const json& rest) {
    std::string text = first["message"].get<std::string>() + "; " + rest["message"].get<std::string>();
    return message_payload(text, "schema_violation.and", json{{"first", first}, {"rest", rest}});
  };
  // Built from the back, so the nesting leans right: three violations give first = v0 and rest =
  // (first = v1, rest = v2). The count of omitted ones, when there is one, is paired with the last
  // kept violation and so ends the text.
  json combined = violations.omitted > 0 ? chain(single(kept.back()), omitted_message(violations.omitted))
                                          : single(kept.back());
  // The index is lowered before the body runs, so it starts at the last but one; with a single
  // violation the loop does not run at all.
  for (std::size_t i = kept.size() - 1; i-- > 0;) combined = chain(single(kept[i]), combined);
  return combined;
}

Error schema_refusal(std::string_view command, const ViolationList& violations, const json& schema) {
  using namespace schema_detail;
  json listed = json::array();
  for (const SchemaViolation& violation : violations.kept) {
    listed.push_back({{"path", violation.path}, {"message", violation.text}});
  }
  json details = {{"violations", std::move(listed)}};
  if (violations.omitted > 0) details["violationsOmitted"] = violations.omitted;

  json args = {{"command", std::string(command)}, {"violations", violations_message(violations)}};
  bool top_level_unknown = false;
  for (const SchemaViolation& violation : violations.kept) {
    // A path with neither a dot nor a bracket is an argument of the command itself. The unknown
    // "colour" brings up the list of names, while "style.colour" does not, since the command's own
    // argument names would not help there.
    top_level_unknown = top_level_unknown ||
                        (violation.text == unknown_argument_text &&
                         violation.path.find_first_of(".[") == std::string::npos);
  }
  MessageTemplate hint{"schema_refusal.check.hint",
                       "Check the offending fields against the schema from query.commands (filter: "
                       "\"{command}\")."};
  if (top_level_unknown) {
    std::vector<std::string> names;
    auto properties = schema.is_object() ? schema.find("properties") : schema.end();
    if (schema.is_object() && properties != schema.end() && properties->is_object()) {
      for (const auto& [name, property] : properties->items()) names.push_back(name);
    }
    // No names means a command without arguments, or a schema with no properties object to read
    // them from.
    if (names.empty()) {
      hint = {"schema_refusal.takes_nothing.hint",
              "{command} takes no arguments. Check the offending fields against the schema from "
              "query.commands (filter: \"{command}\")."};
    } else {
      args["names"] = join_options(names);
      hint = {"schema_refusal.takes.hint",
              "{command} takes {names}. Check the offending fields against the schema from "
              "query.commands (filter: \"{command}\")."};
    }
  }
  Error error = make_error(ErrorCode::schema_validation_failed, {"schema_refusal.failed", "{command}: {violations}."},
                           hint, std::move(args));
  return with_details(std::move(error), std::move(details));
}

// Gives the shortest decimal that reads back as the same double, laid out as JavaScript prints
// numbers. The value must be finite, since an infinity's text has no exponent to split at;
// schema_value_text tests that before calling. Negative zero prints as "0".
std::string shortest_number_text(double x) {
  if (x == 0) return "0";
  if (x < 0) return "-" + shortest_number_text(-x);
  char buffer[64];
  // Tries 1 to 17 significant digits and stops at the first that survives the round trip; 17 are
  // enough for every finite double. For 0.1 the first try, "1e-01", already does.
  for (int precision = 0; precision <= 16; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*e", precision, x);
    if (std::strtod(buffer, nullptr) == x) break;
  }
  // buffer holds d.ddde±XX: split into digits and exponent.
  std::string text(buffer);
  auto e = text.find('e');
  std::string digits;
  for (std::size_t i = 0; i < e; ++i) {
    if (text[i] != '.') digits += text[i];
  }
  const int k = static_cast<int>(digits.size());
  // The place of the decimal point counted from the start of the digits: 12.5 prints as
  // "1.25e+01", so the digits are 125 and n is 2.
  const int n = std::atoi(text.c_str() + e + 1) + 1;
  // The four layouts by example: 1500 has the digits 15 and n = 4, so two zeros are added; 12.5 is
  // cut after two digits; 0.05 has n = -1 and gets one zero after the point; 1e21 has n = 22 and
  // 1e-7 has n = -6, both outside the plain range, so they keep an exponent.
  if (k <= n && n <= 21) return digits + std::string(static_cast<std::size_t>(n - k), '0');
  if (0 < n && n <= 21) return digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
  if (-6 < n && n <= 0) return "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
  std::string out = digits.substr(0, 1);
  if (k > 1) out += "." + digits.substr(1);
  out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
  return out;
}

std::string schema_value_text(const json& value) {
  if (value.is_null()) return "null";
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  // Numbers go through the shared formatter, so a bound written as 3.0 reads "3" in a message.
  if (value.is_number() && std::isfinite(value.get<double>())) return shortest_number_text(value.get<double>());
  return dump_json(value);
}

std::string json_type_name(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::object: return "object";
    case json::value_t::array: return "array";
    case json::value_t::string: return "string";
    case json::value_t::boolean: return "boolean";
    // Whole and fractional numbers share one name, so 2.5 given for an integer reads "expected
    // integer, got number".
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "number";
    default: return "undefined";
  }
}

}  // namespace kelvo::bus
