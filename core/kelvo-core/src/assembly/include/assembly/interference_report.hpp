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

// The bodies a command names through `bodies` and `occurrences`: each entry's text, empty when the
// entry is no text.
struct BodyNames {
  std::vector<std::string> bodies;
  std::vector<std::string> occurrences;
};

// The bodies `bodies` names, in order, then those under each placement `occurrences` names, in
// the document's body order; each body once, at its first position. A body named twice in
// `bodies` refuses, a body reached again through a placement does not.
std::optional<AssemblyRefusal> collect_named_bodies(const doc::Document& document, const BodyNames& names,
                                                    PlacementWording wording, std::vector<const doc::Body*>& bodies);

// The exact shape of a body, or the empty solid when it has none.
const kernel::Solid& exact_solid_or_empty(const doc::Body& body);

// Two bodies that share space, with the volume they share and the box it sits in, or that only
// touch: a volume of 0 and no box.
struct InterferingPair {
  const doc::Body* left = nullptr;
  const doc::Body* right = nullptr;
  double volume = 0.0;
  std::optional<Box> box;
};

struct BodyPair {
  const doc::Body* first = nullptr;
  const doc::Body* second = nullptr;
};

// What one pair of bodies was found to be: a pair for the report or nothing, or the kernel step
// that failed.
enum class PairStep : std::uint8_t { none, overlap, measure, gap };
struct PairFinding {
  std::optional<InterferingPair> entry;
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

// The report over the bodies, which are all exact: each interfering pair once, left body first in
// list order, and the ignored pairs among the bodies.
struct InterferenceReport {
  std::vector<InterferingPair> pairs;
  std::size_t checked = 0;
  std::vector<BodyPair> ignored;
};
// The report, or the refusal of the first pair the kernel failed on.
std::optional<AssemblyRefusal> interference_report(const doc::Document& document,
                                                   const std::vector<const doc::Body*>& bodies, bool touching,
                                                   InterferenceReport& report);

}  // namespace kelvo::assembly
