/*
 * Turns the body ids and placements of an explode command into a plain list of body numbers. Live,
 * the names go to the shared collector unchanged; replaying, ids whose body is gone are set aside
 * first and merged back by number afterwards.
 */
#include "explode_arguments.hpp"

#include "assembly/interference_report.hpp"
#include "assembly_shared.hpp"
#include "document/document.hpp"
#include "document/record_numbers.hpp"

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
                                      bool replaying, std::vector<std::uint64_t>& numbers) {
  using namespace explode_arguments_detail;
  // The number of each body id held apart, 0 for those looked up as usual.
  std::vector<std::uint64_t> absent(names.bodies.size(), 0);
  // A copy, because replay filters the body ids; the placements named beside them stay in it
  // untouched.
  assembly::BodyNames present = names;
  if (replaying) {
    present.bodies.clear();
    for (std::size_t i = 0; i < names.bodies.size(); ++i) {
      // Text that parses to 0 stays among the present names, so the collector judges it and it is
      // not taken for a body that is gone.
      const std::uint64_t number = doc::parse_number<doc::BodyNumber>(names.bodies[i]).value;
      if (number != 0 && !document.find(doc::BodyNumber{number})) {
        absent[i] = number;
      } else {
        present.bodies.push_back(names.bodies[i]);
      }
    }
  }
  std::vector<const doc::Body*> bodies;
  if (auto refused = assembly::collect_named_bodies(document, present, assembly::PlacementWording::explode, bodies)) {
    return assembly_refusal(std::move(*refused));
  }
  // Cleared after collection has succeeded, so a refused name leaves the caller's list as it was.
  numbers.clear();
  std::size_t next = 0;
  for (const std::uint64_t number : absent) numbers.push_back(number != 0 ? number : bodies[next++]->number);
  for (; next < bodies.size(); ++next) numbers.push_back(bodies[next]->number);
  // Tested on the merged list, so the numbers of gone bodies count as content.
  if (numbers.empty()) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, nothing_holds, nothing_holds_hint, json::object(), {}));
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
