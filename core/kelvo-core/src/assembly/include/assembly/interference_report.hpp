#pragma once
// Which exact bodies share space and how much: the set of bodies a command names through `bodies`
// and `occurrences`, one pair of bodies checked the way every interference report checks it, and
// the whole report over a body list. Nothing of the document changes here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "document/body.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// UNKNOWN_ENTITY for a body id the document does not hold; the text is an entity when it parses.
AssemblyRefusal unknown_body(const std::string& text);

// Which words refuse an `occurrences` entry that is no placement id.
enum class PlacementWording : std::uint8_t { interference, explode };

// Whether the arguments name anything at all through `bodies` or `occurrences`.
bool names_bodies(const json& args);
// The bodies `bodies` names, in order, then those under each placement `occurrences` names, in
// the document's body order; each body once, at its first position. A body named twice in
// `bodies` refuses, a body reached again through a placement does not.
std::optional<AssemblyRefusal> collect_named_bodies(const doc::Document& document, const json& args,
                                                    PlacementWording wording, std::vector<const doc::Body*>& bodies);

// The exact shape of a body, or the empty solid when it has none.
const kernel::Solid& exact_solid_or_empty(const doc::Body& body);

// What one pair of bodies was found to be: an entry for the report ({"bodies", "volume",
// "boundingBox"}) or nothing, or the kernel step that failed.
enum class PairStep : std::uint8_t { none, overlap, measure, gap };
struct PairFinding {
  std::optional<json> entry;
  PairStep failed = PairStep::none;
  kernel::KernelError error;
};
struct PairSide {
  const doc::Body& body;
  const kernel::Solid& shape;
  const Box& box;
};
// Screens on the boxes (1e-7 mm slack, or the 1e-6 mm contact reach with `touching`) and on the
// document's ignore list, then intersects, and measures the shared solid or, with `touching`, the
// gap (a contact at most 1e-6 mm).
PairFinding check_body_pair(const doc::Document& document, const PairSide& left, const PairSide& right, bool touching);

// The interference report over the bodies, which are all exact: {"pairs", "checked", "ignored"}
// with each pair once, left body first in list order; or the refusal of the first pair the kernel
// failed on.
std::optional<AssemblyRefusal> interference_report(const doc::Document& document,
                                                   const std::vector<const doc::Body*>& bodies, bool touching,
                                                   json& report);

}  // namespace kelvo::assembly
