#include "blends/blend_failure.hpp"

#include <string>

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kOneEdgeUnsuitable{
    "kernel.edge_not_one_blend_rest_on",
    "Edge {edge} is not one a {verb, select, round {round} other {chamfer}} can rest on — it does "
    "not sit between two faces the {verb, select, round {round} other {chamfer}} could be measured "
    "on (a seam, a degenerate edge, or an edge the previous features no longer make). Name a "
    "different edge; query.edges lists them"};
constexpr MessageTemplate kSomeEdgeUnsuitable{
    "kernel.one_edges_named_not_one_blend_rest_on",
    "{named, plural, one {The edge named} other {One of the # edges named}} is not one a {verb, "
    "select, round {round} other {chamfer}} can rest on — it does not sit between two faces the "
    "{verb, select, round {round} other {chamfer}} could be measured on (a seam, a degenerate "
    "edge, or an edge the previous features no longer make). Name a different edge; query.edges "
    "lists them"};

constexpr std::string_view kNoSuitableEdges = "no suitable edges";

}  // namespace

void blame_unsuitable_edge(std::string_view verb, std::uint64_t edge, KernelError& error) {
  error.kind = KernelError::Kind::invalid_argument;
  error.edge = edge;
  error.set(kOneEdgeUnsuitable, {{"edge", edge}, {"verb", std::string(verb)}});
}

bool explain_blend_failure(const Standard_Failure& failure, std::string_view verb,
                           std::size_t named, std::uint64_t first_edge, KernelError& error) {
  const char* text = failure.GetMessageString();
  if (text == nullptr) return false;
  const std::string_view said(text);
  if (said.find(kNoSuitableEdges) == std::string_view::npos) return false;
  error.kind = KernelError::Kind::invalid_argument;
  if (named == 1) {
    blame_unsuitable_edge(verb, first_edge, error);
  } else {
    error.set(kSomeEdgeUnsuitable,
              {{"named", static_cast<std::uint64_t>(named)}, {"verb", std::string(verb)}});
  }
  return true;
}

}  // namespace kelvo::kernel
