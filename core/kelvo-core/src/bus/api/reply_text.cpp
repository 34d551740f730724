#include "bus/command/reply_text.hpp"

namespace kelvo::bus {

namespace reply_text_detail {

// A name of printable ASCII but the quote and the backslash is written as it is: a reply's names
// are such words, and the escaping writer cost nearly as much per name as the digits per number.
bool plain_name(std::string_view name) {
  for (const char c : name) {
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return false;
  }
  return true;
}

}  // namespace reply_text_detail

void JsonTextWriter::key(std::string_view name) {
  separate();
  if (reply_text_detail::plain_name(name)) {
    out_ += '"';
    out_.append(name);
    out_.append("\":", 2);
  } else {
    append_json_string(out_, name);
    out_ += ':';
  }
  comma_ = false;
}

void JsonTextWriter::value(const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      begin_object();
      for (const auto& [name, member] : value.get_ref<const json::object_t&>()) {
        key(name);
        this->value(member);
      }
      end_object();
      return;
    case json::value_t::array:
      begin_array();
      for (const json& element : value.get_ref<const json::array_t&>()) this->value(element);
      end_array();
      return;
    case json::value_t::number_float: this->value(value.get<double>()); return;
    default:
      separate();
      append_json(out_, value);
      comma_ = true;
  }
}

}  // namespace kelvo::bus
