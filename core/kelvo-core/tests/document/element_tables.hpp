#pragma once
#include <gtest/gtest.h>
// Bodies whose element tables hold names written out by hand, so that a test can say exactly
// which durable names point at which.
#include <string>
#include <vector>

#include "document/document.hpp"

namespace kelvo::doc::testing {

// Replaces the table by live records named in order (record i is number i).
inline void set_names(BodyElementTable& table, const std::vector<std::string>& names) {
  table.entries.clear();
  for (const std::string& name : names) {
    ElementRecord& record = table.entries.emplace_back();
    record.number = table.entries.size() - 1;
    record.name = name;
    record.kind = static_cast<std::uint8_t>(table.kind);
    record.live = true;
  }
  table.next_number = table.entries.size();
}

inline void retire(BodyElementTable& table, std::uint64_t number, std::vector<std::uint64_t> successors) {
  ElementRecord& record = table.entries.edit(number);
  record.live = false;
  record.successors = std::move(successors);
}

inline void add_named_body(Document& document, std::uint64_t number, const std::vector<std::string>& face_names) {
  Body body;
  body.number = number;
  body.id = "bd:" + std::to_string(number);
  body.face_names.assign(face_names.size(), "Face");
  set_names(body.face_table, face_names);
  for (std::uint64_t i = 0; i < face_names.size(); ++i) body.face_numbers.push_back(i);
  document.bodies().put(std::move(body));
}

// Changes the document's body with the number through `change(Body&)`.
template <typename Change>
void change_body(Document& document, std::uint64_t number, Change change) {
  ASSERT_TRUE(document.bodies().edit(number, change));
}

}  // namespace kelvo::doc::testing
