#pragma once
// Tool solids with the names their faces and edges carry into the body they are applied to, as the
// sheet-metal features extrude, tag and fuse them.
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "feature/history_names.hpp"
#include "feature/sheet_metal_sections.hpp"
#include "feature/tool_origins.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::doc {
struct Body;
}

namespace kelvo::feature {

// A tool solid with the names of its faces and edges.
struct NamedSolid {
  kernel::Solid solid;
  ToolOriginLists names;
};

// The body's own faces and edges as they enter a boolean: each named by its id.
ElementNameLists body_element_names(const doc::Body& body);

// Every non-empty list of the element names gets the tags.
void tag_names(ToolOriginLists& names, std::initializer_list<std::string> tags);

// `part` fused into `running` (taken whole when `running` is still empty); false when the fuse left
// nothing, with `error` set when it failed.
bool fuse_into(NamedSolid& running, NamedSolid part, kernel::KernelError& error);

// One extruded section named after its curves, every name tagged; nothing, with `error` set, when
// the kernel refuses.
std::optional<NamedSolid> named_extrusion(const PlaneFrame& frame, Section section,
                                          const std::vector<std::string>& curve_names, double from, double to,
                                          std::initializer_list<std::string> tags, kernel::KernelError& error);

}  // namespace kelvo::feature
