#pragma once
// Durable names of faces, edges and vertices. An edit describes, per element kind, where every
// element of a body's new shape came from (a `Step`); applying the step to the body's element
// table hands out stable numbers and durable names and retires what vanished. The names are
// saved in documents and recipes through the reference keys made from them, so their text is a
// contract: change nothing here without changing the file format.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/body.hpp"

namespace kelvo::naming {

// The geometric signature that orders elements of equal lineage. Compared only quantised.
struct OrderKey {
  std::int32_t shape_class = 0;  // the curve or surface class
  double measure = 0.0;          // length, area, or 0 for a vertex
  double x = 0.0;                // centre of mass, or the vertex's position
  double y = 0.0;
  double z = 0.0;

  bool operator==(const OrderKey&) const = default;
};

// The class widened, then each float in whole millionths, halves away from zero; a non-finite
// float counts as 0 and one beyond the integer range as that range's end.
using QuantisedKey = std::array<std::int64_t, 5>;
std::int64_t quantise(double value);
QuantisedKey quantise(const OrderKey& key);

// One element of the new shape.
struct StepEntry {
  std::vector<std::uint64_t> origins;  // stable numbers of the same kind in the old body
  std::vector<std::string> seeds;      // other things it was made from (ids, labels)
  OrderKey key;                        // left zero when the step measures lazily

  bool operator==(const StepEntry&) const = default;
};

// Where every element of one kind of a body's new shape came from; entry i describes element i
// in the kernel's fixed order.
struct Step {
  std::string feature_id = "ft:0";
  ElementKind kind = ElementKind::face;
  std::vector<StepEntry> entries;
  // When set, the signature of an element is measured on demand instead of read from `key`, and
  // only for elements that share their name's stem with another: a lone one needs no order.
  std::function<OrderKey(std::uint64_t)> order_key;
  // Every element descends from every live number of the table besides its entry's origins: a
  // step that cannot say where anything went. Named as if each entry listed them all, in time
  // linear in the body: the names carry a digest of the list, the records share the list.
  bool from_every_live = false;
};

struct NamedElement {
  std::uint64_t index = 0;   // in the new shape
  std::uint64_t number = 0;  // the stable number
  std::string name;

  bool operator==(const NamedElement&) const = default;
};

// Decimal numbers separated by commas, as names and messages list them.
std::string joined_numbers(const std::vector<std::uint64_t>& numbers);
// "ft:" and the feature's number.
std::string feature_id_of(std::uint64_t feature);
// "f", "e" or "v"; "f" for anything else.
char kind_letter(ElementKind kind);

// The seed of element `index` of a body made from scratch: "face:000017", "edge:...",
// "vertex:...", the index padded to at least six digits.
std::string new_element_label(ElementKind kind, std::uint64_t index);
// A body made from scratch: entry i has no origins, the zero key and its label as seed.
Step new_body_step(std::uint64_t feature, std::uint64_t count, ElementKind kind);

// feature "/" letter ["@" origins ascending] ["[" seeds sorted "]"] "#" counter.
std::string make_element_name(const Step& step, ElementKind table_kind,
                              std::vector<std::uint64_t> origins, std::vector<std::string> seeds,
                              std::uint64_t counter);

// The name as its origins spell it: a name that carries a digest of its origins ("@~" and sixteen
// hexadecimal digits) with the digest replaced by the origins, any other name as it is.
std::string name_text(const doc::ElementRecord& record);

// Names every element of the step in the table: continuing and merged elements keep the smallest
// old number of their group, pieces and new elements get fresh numbers in the byte order of their
// names, and every old live number no element kept is retired with its group's numbers as
// successors. One row per entry, sorted by name.
std::vector<NamedElement> apply_naming_step(doc::BodyElementTable& table, Step step);

}  // namespace kelvo::naming
