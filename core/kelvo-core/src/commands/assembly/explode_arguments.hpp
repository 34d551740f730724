#pragma once
// What the explode commands share: the way each names its bodies, and the offset that would draw
// them nowhere else.
#include <optional>
#include <vector>

#include "assembly/interference_report.hpp"
#include "bus/command/outcome.hpp"
#include "document/body.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The bodies named through `bodies` and `occurrences`, each once; a refusal when a name is wrong
// or the names hold no body. Replaying, a body id that names no body keeps its place by number: a
// state keeps a row for a body that is gone, and a rebuild may replay the state's record while its
// body is (suppressed, say) where it stood when the state was made.
std::optional<Outcome> explode_bodies(const doc::Document& document, const assembly::BodyNames& names,
                                      bool replaying, std::vector<std::uint64_t>& numbers);

}  // namespace kelvo::bus
