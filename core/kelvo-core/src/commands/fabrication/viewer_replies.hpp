#pragma once
// What the web viewer's page is built from, read out of the replies of the tessellation and edge
// queries.
#include <cstdint>
#include <string_view>
#include <vector>

#include "kelvo/json.hpp"

namespace kelvo::bus {

// The array under `key` as numbers (anything else in it reads 0); an absent key or a value that is
// not an array gives nothing.
std::vector<double> read_number_list(const json& reply, std::string_view key);
// `indices` as unsigned 32-bit integers; an entry that is not one reads 0.
std::vector<std::uint32_t> read_index_list(const json& reply);
// `edges` as straight segments, six numbers each (start, end): an edge of n points gives n - 1
// segments, or n when `closed`, the last back to its first point; fewer than two points give none.
std::vector<double> read_edge_segments(const json& reply);

}  // namespace kelvo::bus
