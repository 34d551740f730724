#pragma once
// Flat faces of exact bodies as 2-D drawings in their own plane: one face as its outline and holes,
// optionally moved out to a cutter's path, and several faces turned and placed on one sheet. The
// curves live only for the call; nothing of the document changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// What a face route needs of the command that calls it.
struct FaceDrawingRequest {
  std::string_view command;         // "export.dxf"
  MessageTemplate curved_face_hint;  // told to the caller when the face is not flat
  double kerf = 0.0;                // millimetres; 0 for the face's own boundary
};

// The face's curves in the frame a sketch on that face would get, in the kernel's loop order.
bool read_face_drawing(const doc::Document& document, std::string_view face, const FaceDrawingRequest& request,
                       std::vector<sketch::SketchCurve>& curves, Outcome& refusal);

// The faces of a sheet, each turned by its rotation and moved so that the bottom-left corner of its
// box lands on its position.
struct SheetLayout {
  std::vector<std::string> entity_ids;  // every face named, in order, repeats included
  std::string subject;                  // "2 faces on one sheet"
  std::uint64_t faces = 0;
  json parts = json::array();           // {"size": [width, height]} per entry
  std::vector<sketch::SketchCurve> curves;
};
bool lay_out_sheet(const doc::Document& document, const json* faces, const FaceDrawingRequest& request,
                   SheetLayout& layout, Outcome& refusal);

// The members of one face placed on a sheet, which the exporting command's schema is made of.
struct SheetFaceMembers {
  SchemaField face;
  SchemaField position;
  SchemaField rotation;
  SheetFaceMembers();
};

}  // namespace kelvo::bus
