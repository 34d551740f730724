#pragma once
// A reply's large members, written once by one piece of code: straight as the text the reply's
// frame carries when it goes into one, or as json values for an in-process caller that reads them.
// A handler writes such a member through a writer of either kind (a generic lambda taking
// `auto& out`); both make the same bytes, so the frame is the one the values would give.
#include <array>
#include <charconv>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/json_writing.hpp"

namespace kelvo::bus {

// Writes JSON text into a string, byte for byte what dump_json writes for the value the same calls
// build in a JsonTreeWriter. An object's names must come in ascending byte order, the order in which
// dump_json writes them. A number that is not finite is written as null, as dump_json writes it,
// and noted: the caller builds the member as values instead, whose check names the number's place.
class JsonTextWriter {
public:
  explicit JsonTextWriter(std::string& out) : out_(out) {}

  void begin_object() { open('{'); }
  void end_object() { close('}'); }
  void begin_array() { open('['); }
  void end_array() { close(']'); }
  void key(std::string_view name);

  void value(double number) {
    separate();
    if (!std::isfinite(number)) non_finite_ = true;
    append_json_double(out_, number);
    comma_ = true;
  }
  template <std::integral Integer>
    requires(!std::same_as<Integer, bool>)
  void value(Integer number) {
    separate();
    std::array<char, 24> digits;
    const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), number).ptr;
    out_.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
    comma_ = true;
  }
  void value(bool flag) { word(flag ? "true" : "false"); }
  void value(std::nullptr_t) { word("null"); }
  void value(std::string_view text) {
    separate();
    append_json_string(out_, text);
    comma_ = true;
  }
  void value(const char* text) { value(std::string_view(text)); }
  void value(const std::string& text) { value(std::string_view(text)); }
  // A value already built, walked here so that its numbers are checked as they are written.
  void value(const json& value);

  bool wrote_non_finite() const { return non_finite_; }

private:
  void separate() {
    if (comma_) out_ += ',';
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    comma_ = false;
  }
  void close(char bracket) {
    out_ += bracket;
    comma_ = true;
  }
  void word(std::string_view text) {
    separate();
    out_ += text;
    comma_ = true;
  }

  std::string& out_;
  bool comma_ = false;
  bool non_finite_ = false;
};

// Builds the json value the same calls write as text in a JsonTextWriter.
class JsonTreeWriter {
public:
  void begin_object() { open(json(json::value_t::object)); }
  void end_object() { open_.pop_back(); }
  void begin_array() { open(json(json::value_t::array)); }
  void end_array() { open_.pop_back(); }
  void key(std::string_view name) { key_.assign(name); }

  template <class Value>
  void value(Value&& value) {
    place(json(std::forward<Value>(value)));
  }
  void value(std::string_view text) { place(json(std::string(text))); }

  json take() { return std::move(root_); }

private:
  // Only the innermost open container grows, so the places of those open around it stay put.
  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      json::array_t& elements = parent.get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    json::object_t& members = parent.get_ref<json::object_t&>();
    // The names come in order: each goes at the end.
    return &members.emplace_hint(members.end(), std::move(key_), std::move(value))->second;
  }
  void open(json container) { open_.push_back(place(std::move(container))); }

  json root_;
  std::vector<json*> open_;
  std::string key_;
};

// Puts member `name` of a result: as text in `written` when the reply goes straight into a frame
// (Context::replyAsText) and every number in it is finite, else as json values in `result`, where
// the check of every answer finds a number that is not finite and names its place.
template <class Write>
void put_written_member(json& result, WrittenMembers& written, const Context& context, const std::string& name,
                        Write&& write) {
  if (context.replyAsText) {
    std::string text;
    JsonTextWriter out(text);
    write(out);
    if (!out.wrote_non_finite()) {
      if (result.is_object()) result.erase(name);
      written.insert_or_assign(name, std::move(text));
      return;
    }
  }
  JsonTreeWriter out;
  write(out);
  written.erase(name);
  result[name] = out.take();
}

template <class Write>
void put_written_member(Outcome& reply, const Context& context, const std::string& name, Write&& write) {
  put_written_member(reply.result, reply.writtenResult, context, name, std::forward<Write>(write));
}

}  // namespace kelvo::bus
