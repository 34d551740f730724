#pragma once
// What the section-state and named-view commands share: the cutting plane's refusals, the camera
// a view stores, the state a view shows through, the entities it hides, and the views' JSON.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/record_numbers.hpp"
#include "document/view_camera.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::doc {
class Document;
struct NamedView;
struct SectionState;
}  // namespace kelvo::doc

namespace kelvo::bus {

// The plane as sent (`origin` and `normal` null when absent), or the refusal of a missing point or a
// normal of zero length. `moving` picks the hint that says the plane travels whole.
std::variant<std::pair<Vec3, Vec3>, Outcome> read_section_plane(const json* origin, const json* normal, bool moving);
json section_state_json(const doc::SectionState& state);
json vec3_json(const Vec3& v);

json camera_schema(std::string description);
const std::vector<std::string>& display_style_words();

std::variant<doc::ViewCamera, Outcome> read_camera_argument(const json& value);
// Reads into `into` the state a text names, once the document holds one of that kind; where
// `null_clears`, a null names none. Otherwise the refusal, in the words of that kind.
std::optional<Outcome> read_shown_state(const doc::Document& document, const json& value, bool null_clears,
                                        doc::SectionStateNumber& into);
std::optional<Outcome> read_shown_state(const doc::Document& document, const json& value, bool null_clears,
                                        doc::ExplodeStateNumber& into);
std::variant<std::vector<std::string>, Outcome> resolve_hidden_ids(const doc::Document& document, const json& value);
json named_view_json(const doc::NamedView& view);

}  // namespace kelvo::bus
