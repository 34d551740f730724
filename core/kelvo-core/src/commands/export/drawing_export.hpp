#pragma once
// What export.dxf and export.svg share: the arguments, the subject (a sketch, a flat face or a
// sheet of faces), the path checks and the write. Only the format words and the writer differ.
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "export_frame/dxf_export_target.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "kelvo/reason.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {

struct Context;

// The drawing's bytes, or none with `reason` set; `names_curve` when the failure is one curve the
// format cannot carry.
struct DrawingBytes {
  std::string bytes;
  Reason reason;
  bool names_curve = false;
};

struct DrawingFormat {
  std::string command;          // "export.dxf"
  std::string word;             // "dxf": the extension and the refusals' select word
  std::string article;          // "A DXF"
  std::string article_lower;    // "a DXF"
  MessageTemplate curved_face_hint;
  DrawingBytes (*write)(const std::vector<sketch::SketchCurve>& curves);
};

struct DrawingExportFields {
  explicit DrawingExportFields(const DrawingFormat& format);
  TextField sketch_id;
  DxfTargetFields target;
  TextField face_id;
  SchemaField faces;
  NumberField kerf;

  json schema() const;
};

Outcome export_drawing(Context& context, const DrawingFormat& format, const DrawingExportFields& fields);

// The sentences of the description that both commands state alike.
std::string drawing_export_shared_rules(bool svg);

}  // namespace kelvo::bus
