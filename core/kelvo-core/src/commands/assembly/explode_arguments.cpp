#include "explode_arguments.hpp"

#include "assembly/interference_report.hpp"
#include "assembly_shared.hpp"

namespace kelvo::bus {
namespace explode_arguments_detail {

constexpr MessageTemplate nothing_holds{"explode.nothing_you_named_holds",
                                        "Nothing you named holds any geometry, so there is nothing to offset."};
constexpr MessageTemplate nothing_holds_hint{
    "explode.nothing_you_named_holds.hint",
    "Name a body, or a placement that has bodies under it. An explode state offsets solids: query.tree lists the ones "
    "this document holds."};

}  // namespace explode_arguments_detail

std::optional<Outcome> explode_bodies(const doc::Document& document, const assembly::BodyNames& names,
                                      std::vector<std::uint64_t>& numbers) {
  using namespace explode_arguments_detail;
  std::vector<const doc::Body*> bodies;
  if (auto refused = assembly::collect_named_bodies(document, names, assembly::PlacementWording::explode, bodies)) {
    return assembly_refusal(std::move(*refused));
  }
  if (bodies.empty()) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, nothing_holds, nothing_holds_hint, json::object(), {}));
  }
  numbers.clear();
  for (const doc::Body* body : bodies) numbers.push_back(body->number);
  return std::nullopt;
}

}  // namespace kelvo::bus
