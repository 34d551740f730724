#include "document/document.hpp"

#include <algorithm>
#include <atomic>

#include "document/entity_id.hpp"

namespace kelvo::doc {
namespace {

std::string mint_document_id() {
  static std::atomic<std::uint64_t> last_document_number{0};
  const std::uint64_t number = last_document_number.fetch_add(1, std::memory_order_relaxed) + 1;
  return format_entity_id(make_entity_id(EntityKind::document, number));
}

}  // namespace

Document::Document(std::string name, std::string units)
    : id(mint_document_id()), name(std::move(name)), units(std::move(units)) {}

std::uint64_t Document::next_entity_number() {
  ++feature_numbers_issued;
  std::uint64_t number = 0;
  if (reserved_feature_number != 0) {
    number = std::exchange(reserved_feature_number, 0);
    feature_number_mark = std::max(feature_number_mark, number);
  } else {
    number = ++feature_number_mark;
  }
  last_feature_number = number;
  return number;
}

std::uint64_t Document::next_body_number() {
  const auto issued = [this](std::uint64_t n) {
    return std::find(issued_body_numbers.begin(), issued_body_numbers.end(), n) !=
           issued_body_numbers.end();
  };
  std::uint64_t number = 0;
  auto reserved = reserved_body_numbers.begin();
  while (reserved != reserved_body_numbers.end() && (*reserved == 0 || issued(*reserved))) {
    ++reserved;
  }
  if (reserved != reserved_body_numbers.end()) {
    number = *reserved++;
    body_number_mark = std::max(body_number_mark, number);
  } else {
    number = ++body_number_mark;
  }
  reserved_body_numbers.erase(reserved_body_numbers.begin(), reserved);
  issued_body_numbers.push_back(number);
  return number;
}

void Document::raise_number_marks(std::uint64_t feature_mark, std::uint64_t body_mark) {
  feature_number_mark = std::max(feature_number_mark, feature_mark);
  body_number_mark = std::max(body_number_mark, body_mark);
}

}  // namespace kelvo::doc
