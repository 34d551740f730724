#pragma once
// A command declares each argument once, as a typed field: the field writes the argument's
// schema, default included, and reads the value the handler gets, so a default has one home.
//
// The bus fills defaults and checks the schema before a handler runs, so a read normally finds the
// value; a handler that is called without that (another command running it, a test) still gets the
// same default from the same field.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::bus {

class ArgumentField {
public:
  const std::string& name() const { return name_; }
  // The argument's JSON Schema, as it appears under "properties".
  const json& schema() const { return schema_; }
  bool required() const { return required_; }
  // Whether the arguments carry the member at all, whatever it holds.
  bool present(const json& args) const { return given(args) != nullptr; }

protected:
  ArgumentField(std::string name, json schema, bool required);
  // The member as given, or null when the arguments lack it.
  const json* given(const json& args) const;
  // The schema's default. Reading a value the arguments lack from a field without a default is a
  // programming error (the schema requires it, or the handler should have used `find`): it throws
  // std::logic_error.
  const json& fallback() const;

private:
  std::string name_;
  json schema_;
  bool required_;
};

// Nothing but blanks, tabs and line ends: a name or an expression that says nothing, which the
// schema's "type": "string" lets through.
bool is_blank_text(std::string_view text);

struct TextOptions {
  std::optional<std::string> fallback;
  std::vector<std::string> choices;  // the only texts allowed, when not empty
  bool required = false;
  // The most characters it may hold; none takes the registry's bound for every text
  // (kMostTextCharacters).
  std::optional<std::uint64_t> most_characters;
};

class TextField : public ArgumentField {
public:
  TextField(std::string name, std::string description, TextOptions options = {});

  // The text given, or nothing when the member is absent or not a text.
  std::optional<std::string> find(const json& args) const;
  // The text given, else the default.
  std::string read(const json& args) const;
};

class BoolField : public ArgumentField {
public:
  BoolField(std::string name, std::string description, std::optional<bool> fallback = std::nullopt,
            bool required = false);

  bool read(const json& args) const;
  // The value given; nothing when the arguments lack it or hold no boolean there.
  std::optional<bool> find(const json& args) const;
};

struct IntegerOptions {
  std::optional<std::int64_t> minimum;
  std::optional<std::int64_t> maximum;
  std::optional<std::int64_t> fallback;
  bool required = false;
};

class IntegerField : public ArgumentField {
public:
  IntegerField(std::string name, std::string description, IntegerOptions options = {});

  // The number given, whole part, held within the signed 64-bit range; nothing when absent or not a
  // number.
  std::optional<std::int64_t> find(const json& args) const;
  std::int64_t read(const json& args) const;
};

struct NumberOptions {
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::optional<double> fallback;
  bool required = false;
};

class NumberField : public ArgumentField {
public:
  NumberField(std::string name, std::string description, NumberOptions options = {});
  // A field whose schema is a fragment shared by many commands (a positive length, a coordinate).
  NumberField(std::string name, json fragment, bool required);

  // The number given; nothing when absent or not a number.
  std::optional<double> find(const json& args) const;
  double read(const json& args) const;
};

// A boolean that is off unless given as true. It is declared without a default, so that a recorded
// call keeps exactly the arguments its caller sent.
class FlagField : public ArgumentField {
public:
  FlagField(std::string name, std::string description);

  bool read(const json& args) const;
};

// A word from a fixed list, read as the value of `Choice` it stands for. The words are the schema's
// "enum", in the order given; the handler sees the value only, so a word is compared nowhere else.
template <typename Choice>
class ChoiceField : public ArgumentField {
public:
  struct Word {
    const char* word;
    Choice value;
  };

  ChoiceField(std::string name, std::string description, std::vector<Word> words,
              std::optional<Choice> fallback = std::nullopt, bool required = false)
      : ArgumentField(std::move(name), choice_schema(std::move(description), words, fallback), required),
        words_(std::move(words)) {}

  // The value of the word given, else the default's. A word outside the list (which the schema keeps
  // out) reads as the default too; a field without one then throws std::logic_error.
  Choice read(const json& args) const {
    if (std::optional<Choice> chosen = find(args)) return *chosen;
    if (const Word* entry = entry_of(fallback().get_ref<const std::string&>())) return entry->value;
    throw std::logic_error("argument '" + name() + "' has a default outside its words");
  }

  // The value of the word given; nothing when the arguments lack it or hold no word of the list.
  std::optional<Choice> find(const json& args) const {
    if (const json* value = given(args); value && value->is_string()) {
      if (const Word* entry = entry_of(value->get_ref<const std::string&>())) return entry->value;
    }
    return std::nullopt;
  }

  // The word a value is written as on the wire and in messages.
  const char* word(Choice value) const {
    for (const Word& entry : words_) {
      if (entry.value == value) return entry.word;
    }
    throw std::logic_error("argument '" + name() + "' has no word for a value");
  }

private:
  const Word* entry_of(std::string_view word) const {
    for (const Word& entry : words_) {
      if (word == entry.word) return &entry;
    }
    return nullptr;
  }

  static json choice_schema(std::string description, const std::vector<Word>& words,
                            std::optional<Choice> fallback) {
    json schema{{"type", "string"}, {"description", std::move(description)}, {"enum", json::array()}};
    for (const Word& entry : words) {
      schema["enum"].push_back(entry.word);
      if (fallback && entry.value == *fallback) schema["default"] = entry.word;
    }
    return schema;
  }

  std::vector<Word> words_;
};

// A field whose schema is a fragment made elsewhere and whose value the handler reads with that
// fragment's own reader (a point, an id, the undo-group token).
class SchemaField : public ArgumentField {
public:
  SchemaField(std::string name, json fragment, bool required = false);

  // The member as given, whatever it holds; null when the arguments lack it.
  const json* find(const json& args) const { return given(args); }
};

// An array of texts. The handler checks the entries itself, so a caller that gets past the schema
// (another command running it, say) still meets the same refusals.
struct ListBounds {
  std::optional<std::size_t> min_items;
  std::optional<std::size_t> max_items;
};

class TextListField : public ArgumentField {
public:
  TextListField(std::string name, std::string description, bool required = false, ListBounds bounds = {});

  // The member as given, whatever it holds; null when the arguments lack it.
  const json* find(const json& args) const;
};

// An array of entries of one schema (`items`), which the handler resolves itself, refusing what they
// fail to name.
struct ListOptions {
  std::size_t least = 1;
  std::size_t most = 1000;
  bool required = false;
};

class ListField : public ArgumentField {
public:
  ListField(std::string name, std::string description, json items, ListOptions options = {});

  // The member as given; an empty array when the arguments lack it.
  const json& list(const json& args) const;
};

// A list of entity id texts, each entry described by `item`.
class IdListField : public ListField {
public:
  IdListField(std::string name, std::string description, std::string item, ListOptions options = {});

  // The entries that are texts, in order.
  std::vector<std::string> read(const json& args) const;
};

// An object of members the handler checks itself (a map of keys to values, say); the schema says
// only that it is an object.
class ObjectField : public ArgumentField {
public:
  ObjectField(std::string name, std::string description, bool required = false);

  // The member as given, whatever it holds; null when the arguments lack it.
  const json* find(const json& args) const;
};

// The one instance of a command's fields (a struct of them), made on first use, from which both its
// schema and its handler's reads come.
template <typename Fields>
const Fields& argument_fields() {
  static const Fields fields;
  return fields;
}

// The schema of an argument object with exactly these members, in any order on the wire:
// {"type": "object", "properties": {...}, "required": [...] (only when some are),
//  "additionalProperties": false}.
json object_schema(std::initializer_list<std::reference_wrapper<const ArgumentField>> fields);
// The same with a "description": the schema of an argument whose value is an object of fields.
json object_schema(std::string description, std::initializer_list<std::reference_wrapper<const ArgumentField>> fields);

}  // namespace kelvo::bus
