#pragma once
// What the two symmetry reads share: their arguments' shape, the refusals of a body whose surface
// cannot be compared with a moved copy of itself, and the reply's head.
#include <optional>
#include <string>

#include "analysis/body_symmetry.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// One command's own wording of the refusals; the rest are shared.
struct SymmetryRefusals {
  MessageTemplate wire_body;
  MessageTemplate wire_body_hint;
  MessageTemplate untriangulated;
  Refusal no_area;
};

TextField symmetry_body_field();

// The body the argument names, or the refusal that it names none.
const doc::Body* find_symmetry_body(const doc::Document& document, const std::string& id, std::optional<Outcome>& refusal);

// The refusal for an analysis that could not run or found no area; nothing when it answered.
std::optional<Outcome> refuse_unanalysed(analysis::SurfaceSource source, const kernel::KernelError& failure, double area,
                                         const doc::Body& body, const std::string& id,
                                         const SymmetryRefusals& refusals);

// body, units, representation, tolerance, area, triangles and samples.
json symmetry_reply_head(const std::string& id, const doc::Body& body, double tolerance, double area,
                         std::uint64_t triangles, std::uint64_t samples);

}  // namespace kelvo::bus
