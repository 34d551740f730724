/*
 * Builds the JSON Schema of command arguments and reads the same arguments back as C++ values.
 * Each field's constructor turns its options into a schema, which ArgumentField keeps;
 * object_schema later gathers the schemas of several fields into one. On the way back, given()
 * locates the member, a typed find() checks its JSON type, and read() turns to the default stored
 * in the schema when find() has nothing. Bounds, lengths and choices are only written into the
 * schema: the reads here do not enforce them.
 */
#include "bus/command/arguments.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace kelvo::bus {

namespace arguments_detail {

json described(const char* type, std::string description) {
  return json{{"type", type}, {"description", std::move(description)}};
}

json text_schema(std::string description, const TextOptions& options) {
  json schema = described("string", std::move(description));
  // An empty list means any text is allowed, so no "enum" is written; an empty "enum" would allow
  // none.
  if (!options.choices.empty()) schema["enum"] = options.choices;
  if (options.fallback) schema["default"] = *options.fallback;
  if (options.most_characters) schema["maxLength"] = *options.most_characters;
  return schema;
}

json bool_schema(std::string description, std::optional<bool> fallback) {
  json schema = described("boolean", std::move(description));
  // This asks whether a default was set, not what it is, so a default of false is written too.
  if (fallback) schema["default"] = *fallback;
  return schema;
}

// An integer or number schema with the bounds and default its options give.
template <typename Options>
json bounded_schema(const char* type, std::string description, const Options& options) {
  // Serves both IntegerOptions and NumberOptions, which need only share these member names. A
  // bound or default of 0 is written like any other, because the tests ask only whether the option
  // is set.
  json schema = described(type, std::move(description));
  if (options.minimum) schema["minimum"] = *options.minimum;
  if (options.maximum) schema["maximum"] = *options.maximum;
  if (options.fallback) schema["default"] = *options.fallback;
  return schema;
}

// Doubles at or beyond 2^63 do not fit; the cast of one would be undefined.
std::int64_t whole_part_held(double value) {
  // This is 2^63, which a double holds exactly; the largest int64, 2^63 - 1, would be rounded up
  // to it.
  constexpr double limit = 9223372036854775808.0;
  // The negated comparison also catches NaN, which compares false with everything and so comes out
  // as the largest integer.
  if (!(value < limit)) return std::numeric_limits<std::int64_t>::max();
  if (!(value >= -limit)) return std::numeric_limits<std::int64_t>::min();
  // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
  return static_cast<std::int64_t>(value);
}

}  // namespace arguments_detail

ArgumentField::ArgumentField(std::string name, json schema, bool required)
    : name_(std::move(name)), schema_(std::move(schema)), required_(required) {}

// The pointer leads into args and is good only while args lives unchanged. A member holding null
// is still found, so present() is true for it although a typed find() returns nothing.
const json* ArgumentField::given(const json& args) const {
  if (!args.is_object()) return nullptr;
  auto member = args.find(name_);
  return member == args.end() ? nullptr : &*member;
}

// Returns a reference into this field's own schema, so changing the "default" there changes what
// read() gives.
const json& ArgumentField::fallback() const {
  auto value = schema_.find("default");
  if (value == schema_.end()) throw std::logic_error("argument '" + name_ + "' was read without a value or a default");
  return *value;
}

TextField::TextField(std::string name, std::string description, TextOptions options)
    : ArgumentField(std::move(name), arguments_detail::text_schema(std::move(description), options), options.required) {}

std::optional<std::string> TextField::find(const json& args) const {
  const json* value = given(args);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A member of the wrong type is treated like a missing one: with the default "a", both {} and a
// member holding 5 read as "a".
std::string TextField::read(const json& args) const {
  if (std::optional<std::string> text = find(args)) return std::move(*text);
  return fallback().get<std::string>();
}

BoolField::BoolField(std::string name, std::string description, std::optional<bool> fallback, bool required)
    : ArgumentField(std::move(name), arguments_detail::bool_schema(std::move(description), fallback), required) {}

bool BoolField::read(const json& args) const {
  if (std::optional<bool> value = find(args)) return *value;
  return fallback().get<bool>();
}

std::optional<bool> BoolField::find(const json& args) const {
  const json* value = given(args);
  if (value && value->is_boolean()) return value->get<bool>();
  return std::nullopt;
}

IntegerField::IntegerField(std::string name, std::string description, IntegerOptions options)
    : ArgumentField(std::move(name), arguments_detail::bounded_schema("integer", std::move(description), options),
                    options.required) {}

std::optional<std::int64_t> IntegerField::find(const json& args) const {
  using namespace arguments_detail;
  const json* value = given(args);
  if (!value) return std::nullopt;
  // Unsigned values must be tested first, because is_number_integer() is true for them as well.
  // Without the cap, 18446744073709551615 would turn into -1; here it becomes 9223372036854775807.
  if (value->is_number_unsigned()) {
    const std::uint64_t number = value->get<std::uint64_t>();
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(number > largest ? largest : number);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) return whole_part_held(value->get<double>());
  return std::nullopt;
}

std::int64_t IntegerField::read(const json& args) const {
  if (std::optional<std::int64_t> number = find(args)) return *number;
  return fallback().get<std::int64_t>();
}

NumberField::NumberField(std::string name, std::string description, NumberOptions options)
    : ArgumentField(std::move(name), arguments_detail::bounded_schema("number", std::move(description), options),
                    options.required) {}

// The fragment is stored as it comes, so its "default", if it has one, may be of any JSON type;
// read() checks for that.
NumberField::NumberField(std::string name, json fragment, bool required)
    : ArgumentField(std::move(name), std::move(fragment), required) {}

std::optional<double> NumberField::find(const json& args) const {
  const json* value = given(args);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

double NumberField::read(const json& args) const {
  if (std::optional<double> number = find(args)) return *number;
  const json& fallback_value = fallback();
  // Reports a wrong default as a mistake in the field's declaration, by name, instead of leaving
  // it to the JSON library's type error.
  if (!fallback_value.is_number()) throw std::logic_error("argument '" + name() + "' has a default that is no number");
  return fallback_value.get<double>();
}

FlagField::FlagField(std::string name, std::string description)
    : ArgumentField(std::move(name), arguments_detail::described("boolean", std::move(description)), false) {}

// Does not go through fallback(), which would throw because the schema has no default. Only a JSON
// true counts: 1 and "true" both read as false.
bool FlagField::read(const json& args) const {
  const json* value = given(args);
  return value && value->is_boolean() && value->get<bool>();
}

SchemaField::SchemaField(std::string name, json fragment, bool required)
    : ArgumentField(std::move(name), std::move(fragment), required) {}

namespace arguments_detail {

json text_list_schema(std::string description, const ListBounds& bounds) {
  // The doubled braces around "type" make "items" an object; with a single pair it would become
  // the array ["type", "string"].
  json schema{{"type", "array"}, {"items", {{"type", "string"}}}, {"description", std::move(description)}};
  if (bounds.min_items) schema["minItems"] = *bounds.min_items;
  if (bounds.max_items) schema["maxItems"] = *bounds.max_items;
  return schema;
}

}  // namespace arguments_detail

TextListField::TextListField(std::string name, std::string description, bool required, ListBounds bounds)
    : ArgumentField(std::move(name), arguments_detail::text_list_schema(std::move(description), bounds), required) {}

const json* TextListField::find(const json& args) const { return given(args); }

// Both bounds are always written, so with the default options the schema asks for 1 to 1000
// entries and rules out an empty array.
ListField::ListField(std::string name, std::string description, json items, ListOptions options)
    : ArgumentField(std::move(name),
                    {{"type", "array"},
                     {"description", std::move(description)},
                     {"items", std::move(items)},
                     {"minItems", options.least},
                     {"maxItems", options.most}},
                    options.required) {}

const json& ListField::list(const json& args) const {
  // Static, so that the reference returned for a missing member stays valid after the call.
  static const json none = json::array();
  const json* value = given(args);
  return value ? *value : none;
}

IdListField::IdListField(std::string name, std::string description, std::string item, ListOptions options)
    : ListField(std::move(name), std::move(description), {{"type", "string"}, {"description", std::move(item)}},
                options) {}

std::vector<std::string> IdListField::read(const json& args) const {
  std::vector<std::string> texts;
  for (const json& entry : list(args)) {
    // Other entries are skipped without an error: ["a", 5, "b"] gives "a" and "b", so positions in
    // the result may differ from those in the argument.
    if (entry.is_string()) texts.push_back(entry.get<std::string>());
  }
  return texts;
}

ObjectField::ObjectField(std::string name, std::string description, bool required)
    : ArgumentField(std::move(name), arguments_detail::described("object", std::move(description)), required) {}

const json* ObjectField::find(const json& args) const { return given(args); }

// Copies each field's schema, so the fields need not outlive the result. A required "name" and an
// optional "count" give two properties and "required": ["name"].
json object_schema(std::initializer_list<std::reference_wrapper<const ArgumentField>> fields) {
  json properties = json::object();
  json required = json::array();
  for (const ArgumentField& field : fields) {
    properties[field.name()] = field.schema();
    if (field.required()) required.push_back(field.name());
  }
  json schema = {{"type", "object"}, {"properties", std::move(properties)}, {"additionalProperties", false}};
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

json object_schema(std::string description, std::initializer_list<std::reference_wrapper<const ArgumentField>> fields) {
  json schema = object_schema(fields);
  schema["description"] = std::move(description);
  return schema;
}

// Empty text counts as blank too, since nothing is found in it. Only these four characters are
// blanks; any other, such as a no-break space, counts as content.
bool is_blank_text(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace kelvo::bus
