#pragma once
// What the sketch queries share: the page filler of every paged sketch list, the `limit`
// property, the reported form of a curve, and who first consumed a sketch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/context.hpp"
#include "document/document.hpp"
#include "modelling/sketch_references.hpp"
#include "kelvo/json.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

struct PageRequest {
  std::uint64_t start = 0;
  std::uint64_t limit = 200;
};

// Items from `start` on, at most `limit` of them; `resume` is set only when an item is left after
// the page.
template <typename List, typename Writer>
json fill_page(const List& list, const PageRequest& request, Writer&& write, std::optional<std::uint64_t>& resume) {
  json page = json::array();
  resume.reset();
  for (std::uint64_t i = request.start; i < list.size(); ++i) {
    if (page.size() >= request.limit) {
      resume = i;
      break;
    }
    page.push_back(write(list[static_cast<std::size_t>(i)]));
  }
  return page;
}

// The arguments every paged sketch query takes: the sketch, and where and how long a page is.
TextField sketch_id_field();
IntegerField page_limit_field(std::string description);
IntegerField page_start_field(std::string description);
// A negative start counts as 0.
PageRequest read_page_request(const json& args, const IntegerField& start, const IntegerField& limit);

struct QueriedSketch {
  const doc::Document* document = nullptr;
  const sketch::Sketch* sketch = nullptr;
};
// The open document and the stored sketch whose id text equals the argument exactly; otherwise the
// no-document or unknown-sketch refusal.
std::optional<Outcome> find_queried_sketch(const Context& context, const TextField& sketch_id, QueriedSketch& found);

// Sampled output reads 0, never -0: IEEE addition of +0 turns -0 into +0 and leaves every other
// value as it is.
inline double without_negative_zero(double value) { return value + 0.0; }

// The support fields with `frame`, `supportIssue` on a face sketch, and `nextCurveIndex` when set:
// the tail of both sampled-curve queries.
void add_sampled_sketch_tail(json& result, const doc::Document& document, const sketch::Sketch& sketch,
                             const std::optional<std::uint64_t>& next_curve);
// [{index, tangent {x, y}, curvature only when the handle has one}], in the order given.
json fit_tangents_to_json(const std::vector<sketch::FitTangent>& handles);
// From the last solve: true or false, or null when the sketch holds none or the curve came after it.
json fully_constrained_json(const sketch::Sketch& sketch, std::uint64_t curve);
json curve_to_json(const doc::Document& document, const sketch::Sketch& sketch, const sketch::SketchCurve& curve);

// Whether the value names sketch n (its id, a curve or a profile of it), at any depth.
bool mentions_sketch(const json& value, std::string_view number);
// Adds `firstConsumer` and `editedAfterConsumer`.
void add_sketch_consumers(json& out, const Context& context, std::string_view sketch_id);

}  // namespace kelvo::bus
