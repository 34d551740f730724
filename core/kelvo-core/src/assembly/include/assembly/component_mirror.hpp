#pragma once
// A placement reflected in a plane into the opposite hand: the reflected bodies, the nested
// components and placements that come along, and a stored recipe for every placement of the
// subtree, so that placing the mirrored part again rebuilds it from bus commands alone.
//
// The recipes are written here and run only when the part is placed again. In them a repeated
// nested part is placed again by its component id in the document that replays the recipe; that
// number counts every component the recipe's earlier steps create there, nested ones included, so it
// stays right when an earlier child is itself an assembly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "document/component_steps.hpp"
#include "document/recorded.hpp"
#include "document/timeline.hpp"
#include "kelvo/geometry.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// The document-file text that holds a nested part's recipe and, when not empty, its metadata: what
// an "assembly.insert_component" step of a mirrored recipe embeds.
using PartDocumentWriter = std::function<std::string(const doc::Recorded& recipe, const doc::PartMetadata& metadata)>;

struct ComponentMirror {
  doc::Recorded recipe;  // of the mirrored placement itself
  std::vector<doc::ResultBody> bodies;  // the reflected bodies, in document order, nested ones too
  doc::ComponentImport import;          // the nested components and placements
};

// How deep placements may nest under the one mirrored. Placing the mirror again replays one recipe
// inside another per level, and each level embeds the one below as base64 text; past the replay's
// own nesting limit the recipe could never be placed, and its text would grow by a third per level.
inline constexpr std::size_t mirror_depth_limit = 15;

// " Mirror" after a name; the empty text stays empty.
std::string mirrored_name(std::string_view name);
// What an opposite hand keeps of a part's metadata: description, material and custom fields. Part
// number, revision and exclusion from parts lists belong to the source part alone.
doc::PartMetadata copy_mirror_metadata(const doc::PartMetadata& metadata);

// The placement `occurrence` (its id as sent in `source`) reflected in the plane through `point`
// facing `normal`. Refuses a subtree without bodies (RESULT_INVALID), a body the kernel cannot
// reflect, mesh bodies included, and reflected solids that cannot be written as clipboard text
// (KERNEL_OP_FAILED). Reads the document only.
std::optional<AssemblyRefusal> mirror_component_placement(const doc::Document& document, std::uint64_t occurrence,
                                                          const std::string& source, const Vec3& point,
                                                          const Vec3& normal, const PartDocumentWriter& write,
                                                          ComponentMirror& mirror);

}  // namespace kelvo::assembly
