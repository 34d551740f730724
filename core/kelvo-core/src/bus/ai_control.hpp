#pragma once
// Command classes by name: which commands change models, which are recorded as operations of a
// document, and which accept bodies that are not exact geometry.
#include <string_view>

namespace kelvo::bus {

// The name lies in one of the ten model-changing namespaces ("doc.", "body.", ... "import.").
bool is_journaled_command(std::string_view name);
// A model-changing command that enters the document's timeline (not one of the thirteen that only
// manage files, branches or the timeline itself).
bool records_operation(std::string_view name);
bool is_recorded_command(std::string_view name, bool read_only);

bool is_representation_neutral(std::string_view name);
bool accepts_representation(std::string_view name, std::string_view representation);

}  // namespace kelvo::bus
