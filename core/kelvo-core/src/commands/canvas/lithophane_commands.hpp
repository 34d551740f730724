#pragma once
// What the lithophane and relief commands share: the arguments of a lithophane, their reading into
// the height field's parameters, the one build step (the triangle limit, then the picture), and the
// new mesh body both body commands add.
#include <optional>
#include <string>
#include <string_view>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/outcome.hpp"
#include "document/construction.hpp"
#include "kelvo/json.hpp"
#include "kelvo/mesh_triangles.hpp"
#include "picture/lithophane.hpp"

namespace kelvo::bus {

struct Context;

// {"type": "number", "exclusiveMinimum": 0, "description", "default" when one is given}.
json positive_number_schema(std::string_view description, std::optional<double> fallback = std::nullopt);

// The description of a canvas argument, naming what is made of its picture.
std::string picture_canvas_description(std::string_view what);
extern const char* const picture_width_description;
extern const char* const picture_resolution_description;

// The properties `body.lithophane` and `export.lithophane` share, in their schema order.
struct LithophaneFields {
  LithophaneFields();
  IdField<doc::Canvas> canvas;
  NumberField width;
  NumberField min_thickness;
  NumberField max_thickness;
  NumberField resolution;
  NumberField frame;
  ChoiceField<std::int32_t> shape;
  NumberField angle;
};

// The parameters of a lithophane from its arguments, or the refusal of a bend, a dome's angle or
// the two thicknesses.
std::optional<Outcome> read_lithophane_params(const LithophaneFields& fields, const json& args,
                                              const doc::Canvas& canvas, picture::LithophaneParams& params);
// The start both lithophane commands share, in its order: an open document, the canvas, then the
// parameters. `canvas` is set exactly when nothing was refused.
struct LithophaneRequest {
  std::optional<Outcome> refusal;
  std::string canvas_id;
  const doc::Canvas* canvas = nullptr;
  picture::LithophaneParams params;
};
LithophaneRequest read_lithophane_request(Context& context, const LithophaneFields& fields);
// The width sent, else the canvas's calibrated one; the height follows the picture's proportions.
void lithophane_size(std::optional<double> width, const doc::Canvas& canvas, picture::LithophaneParams& params);

// `noun` is "one body" or "one file", `what` "lithophane" or "relief": both only choose words.
struct BuiltLithophane {
  std::optional<Outcome> refusal;
  picture::HeightField field;
};
BuiltLithophane build_lithophane(std::string_view canvas_id, const doc::Canvas& canvas,
                                 const picture::LithophaneParams& params, std::string_view noun, std::string_view what);

// The field's solid as a mesh, by way of its STL bytes, so a body is exactly what an export writes;
// the bytes are let go before the mesh is handed back.
mesh::Triangles lithophane_mesh(picture::HeightField field);

// Adds the mesh as a new body of kind `kind` ("lithophane", "relief") with its timeline feature and
// one undo step; answers `reply` with the body's members, its bounding box and the event.
Outcome add_picture_body(Context& context, std::string_view kind, std::string name, mesh::Triangles mesh, json reply);

}  // namespace kelvo::bus
