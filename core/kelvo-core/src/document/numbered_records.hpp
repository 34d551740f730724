#pragma once
// The first record of a list that carries a number: the document's lists are searched by number
// in list order, and the first match wins where a damaged list holds a number twice.
#include <algorithm>
#include <cstdint>

namespace kelvo::doc {

template <typename List>
auto first_numbered(List& list, std::uint64_t number) -> decltype(&*list.begin()) {
  auto found = std::find_if(list.begin(), list.end(), [number](const auto& record) { return record.number == number; });
  return found == list.end() ? nullptr : &*found;
}

}  // namespace kelvo::doc
