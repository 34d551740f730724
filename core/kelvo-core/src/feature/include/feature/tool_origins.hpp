#pragma once
// The names a newly built tool's faces and edges carry into the bodies it changes: what each was
// swept from ("cap:start", "cap:end", the generating curve ids), or one numbered default name each.
#include <cstddef>
#include <string>
#include <vector>

#include "feature/history_names.hpp"
#include "kernel/lineage.hpp"

namespace kelvo::kernel {
class Solid;
}

namespace kelvo::feature {

// One list of names per tool face and one per tool edge, in the tool's face and edge order.
using ToolOriginLists = ElementNameLists;

// The names of one element: the generating names its indices pick (an index past the list picks
// nothing), then "cap:start" and "cap:end" for the caps it lies on.
std::vector<std::string> generation_names(const std::vector<std::string>& names, const kernel::ElementOrigins& entry);

// n lists, list i holding the single name "sweep:" followed by i in at least six digits.
std::vector<std::vector<std::string>> default_origin_list(std::size_t count);
ToolOriginLists make_default_origin_lists(std::size_t faces, std::size_t edges);

// The tool's lists from what its build reported. A record that does not hold exactly one entry per
// face and per edge (or none at all) gives defaults for both, never a mixture.
ToolOriginLists name_cap_faces(std::size_t faces, std::size_t edges, const kernel::NamingHistory* record,
                               const std::vector<std::string>& names);
ToolOriginLists name_cap_faces(const kernel::Solid& tool, const kernel::NamingHistory* record,
                               const std::vector<std::string>& names);

// The lists themselves when they fit the tool's counts, else defaults of those counts.
ToolOriginLists origin_lists_fitting(ToolOriginLists lists, std::size_t faces, std::size_t edges);

}  // namespace kelvo::feature
