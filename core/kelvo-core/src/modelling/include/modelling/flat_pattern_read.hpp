#pragma once
// A sheet-metal body's flat pattern as query.flat_pattern answers it, and as the commands that
// export, draw or price its blank read it for themselves: developed from the part on every call
// with the body's rule, its cutter's travel measured, priced at the rates sent, and the answer
// written.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// The bodies query.flat_pattern is taught: exact solids only. A command that reads the blank for
// itself refuses the others as the registry refuses them for it.
inline constexpr Representations flat_pattern_representations = Representations::exact;

// query.flat_pattern's arguments but its body: the rates and what they are counted in.
struct FlatPatternRates {
  FlatPatternRates();
  NumberField per_bend;
  NumberField per_cut_metre;
  NumberField setup_per_part;
  TextField currency;
};

// The blank priced: only what the shop does to it, a rate left out counting as nothing.
struct FlatPatternCost {
  std::optional<std::string> currency;
  double per_bend = 0.0;
  double per_cut_metre = 0.0;
  double setup = 0.0;
  std::size_t bends = 0;
  double bending = 0.0;
  double cutting = 0.0;
  double total = 0.0;
};

struct FlatPatternRead {
  std::optional<Outcome> refusal;  // query.flat_pattern's, word for word
  const doc::Body* body = nullptr;
  double k_factor = 0.0;
  kernel::FlatPattern pattern;
  double cut_length = 0.0;  // mm: the boundary and every hole
  std::optional<FlatPatternCost> cost;  // when any rate is sent
};

// The blank of `body_id`, unpriced, or the refusal: no such body, no sheet-metal rule, or the
// kernel's.
FlatPatternRead read_flat_pattern(const doc::Document& document, const std::string& body_id);
// The same for a body already held by number (a flat-pattern view's); the words name it by its id
// text, and number 0 by none.
FlatPatternRead read_flat_pattern(const doc::Document& document, doc::BodyNumber body);
// The same priced at `rates` (the arguments the rates are read from); a currency that is no
// three-letter code is refused before anything is developed.
FlatPatternRead read_priced_flat_pattern(const doc::Document& document, const std::string& body_id,
                                         const json& rates);

// What a blank's price leaves out, as its answer lists it.
const std::vector<std::string>& flat_pattern_not_counted();

// query.flat_pattern's answer: the blank's record, with its cost when priced.
json flat_pattern_json(const FlatPatternRead& read);

}  // namespace kelvo::bus
