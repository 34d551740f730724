#include "viewer_replies.hpp"

namespace kelvo::bus {

std::vector<double> read_number_list(const json& reply, std::string_view key) {
  std::vector<double> numbers;
  if (!reply.is_object()) return numbers;
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_array()) return numbers;
  numbers.reserve(found->size());
  for (const json& value : *found) numbers.push_back(value.is_number() ? value.get<double>() : 0.0);
  return numbers;
}

std::vector<std::uint32_t> read_index_list(const json& reply) {
  std::vector<std::uint32_t> indices;
  if (!reply.is_object()) return indices;
  const auto found = reply.find("indices");
  if (found == reply.end() || !found->is_array()) return indices;
  indices.reserve(found->size());
  for (const json& value : *found) {
    std::uint32_t index = 0;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu) {
      index = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 0xFFFFFFFFll) {
      index = static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    indices.push_back(index);
  }
  return indices;
}

std::vector<double> read_edge_segments(const json& reply) {
  std::vector<double> segments;
  if (!reply.is_object()) return segments;
  const auto edges = reply.find("edges");
  if (edges == reply.end() || !edges->is_array()) return segments;
  for (const json& edge : *edges) {
    const std::vector<double> points = read_number_list(edge, "points");
    const std::size_t count = points.size() / 3;
    if (count < 2) continue;
    const json* closed = edge.contains("closed") ? &edge["closed"] : nullptr;
    const bool is_closed = closed && closed->is_boolean() && closed->get<bool>();
    const std::size_t pieces = is_closed ? count : count - 1;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::size_t from = 3 * i;
      const std::size_t to = 3 * ((i + 1) % count);
      segments.insert(segments.end(), {points[from], points[from + 1], points[from + 2], points[to], points[to + 1],
                                       points[to + 2]});
    }
  }
  return segments;
}

}  // namespace kelvo::bus
