#pragma once
// The bodies, faces, edges and corners query.measure names and what it measures of them, as it
// answers and as the requirements read them for themselves: every entry checked in turn, each
// resolved on its body, nothing named twice, then every one measured once, with the totals and the
// distance between exactly two.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/entity_measures.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

// The bodies query.measure is taught besides exact solids: a command that measures for itself
// refuses the others as the registry refuses them for it.
inline constexpr Representations measure_representations = Representations::mesh;

// A body, or a face, an edge or a corner of one.
struct MeasuredIds {
  static bool takes(const doc::EntityId& id);
  static Outcome malformed(const std::string& text, bool);
};
using MeasuredField = IdsField<SchemaField, MeasuredIds>;

// query.measure's argument.
struct MeasureArguments {
  MeasuredField entities;
  MeasureArguments();
};

// One named thing after validation. `part` is the kernel's sub-shape kind: 0 body, 1 face, 2 edge,
// 3 corner.
struct MeasureTarget {
  std::string text;
  const doc::Body* body = nullptr;
  std::string body_id;
  std::int32_t part = 0;
  std::uint64_t index = 0;
};

struct MeasuredEntities {
  std::optional<Outcome> refusal;  // query.measure's, word for word
  std::vector<MeasureTarget> targets;
  analysis::MeasureReport report;  // one row per target, in the order named
};

// What `entities` (a list of id texts, else nothing) names in the document, measured, or
// query.measure's refusal.
MeasuredEntities measure_entities(const doc::Document& document, const json* entities);

}  // namespace kelvo::bus
