#pragma once
// A sketch hands out curve and constraint numbers in rising order, appends each new record and
// keeps the order when it removes some, so its lists stay sorted by number: a lookup by number is
// a binary search, where a walk would make every operation over many curves quadratic.
#include <algorithm>
#include <cstdint>

namespace kelvo::sketch {

// The record numbered `number` in `records`, or their end.
template <typename Records>
auto numbered_record(Records& records, std::uint64_t number) {
  const auto found = std::lower_bound(records.begin(), records.end(), number,
                                      [](const auto& record, std::uint64_t n) { return record.number < n; });
  return found != records.end() && found->number == number ? found : records.end();
}

}  // namespace kelvo::sketch
