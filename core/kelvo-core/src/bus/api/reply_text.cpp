#include "bus/command/reply_text.hpp"

namespace kelvo::bus {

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
