#pragma once
// The building blocks with which every step that adds a body forms it; internal to the document.
#include <cstdint>
#include <string>
#include <vector>

#include "document/body.hpp"
#include "document/record_tables.hpp"

namespace kelvo::doc {

class Document;

// A visible exact body with the next body number, its id, the given texts and the name asked for
// or the default one; no geometry yet.
Body numbered_body(Document& document, std::string shape_text, std::string name, RunList<std::string> face_names);

// The placement asked for when not 0, else the body numbered `source`'s, else 0.
std::uint64_t placement_of_new_body(const BodyTable& bodies, PlacementNumber occurrence, BodyNumber source);

// Material, colour and sheet-metal rule of the body numbered `source`; nothing when there is none.
void inherit_from_source(const BodyTable& bodies, std::uint64_t source, Body& body);

// Names every face, edge and vertex of a new body afresh under its feature number.
void name_fresh_elements(Body& body);

}  // namespace kelvo::doc
