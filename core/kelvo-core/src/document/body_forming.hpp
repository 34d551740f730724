#pragma once
// The building blocks with which every step that adds a body forms it; internal to the document.
#include <cstdint>
#include <string>
#include <vector>

#include "document/body.hpp"

namespace kelvo::doc {

class Document;

// A visible exact body with the next body number, its id, the given texts and the name asked for
// or the default one; no geometry yet.
Body numbered_body(Document& document, std::string shape_text, std::string name, std::vector<std::string> face_names);

// The placement asked for when not 0, else the first body numbered `source`'s, else 0.
std::uint64_t placement_of_new_body(const std::vector<Body>& bodies, std::uint64_t occurrence, std::uint64_t source);

// Material and colour of the first body numbered `source`; nothing when there is none.
void inherit_material_and_colour(const std::vector<Body>& bodies, std::uint64_t source, Body& body);

// Names every face, edge and vertex of a new body afresh under its feature number.
void name_fresh_elements(Body& body);

}  // namespace kelvo::doc
