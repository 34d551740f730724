#pragma once
// Where a flat DXF (or SVG) export writes, read from its arguments, and its answer once written.
#include <optional>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

// Where a flat DXF export writes: `path`, `preview` and `open` checked in their order, after the
// command's own reading of the model.
struct DxfTarget {
  std::optional<Outcome> refusal;
  bool preview = false;
  bool open = false;
  std::string path;
};
struct DxfTargetFields {
  // `extension` is what the path must end in: "dxf" unless the drawing goes out in another format.
  DxfTargetFields(std::string path_description, std::string preview_description, std::string extension = "dxf");
  std::string extension;
  TextField path;
  FlagField preview;
  SchemaField open;
};
DxfTarget read_dxf_target(const json& args, const DxfTargetFields& fields);
// The preview's reply as it is, or the reply with where the bytes landed, opened when asked.
Outcome finish_dxf_export(const DxfTarget& target, const std::string& bytes, json reply);

}  // namespace kelvo::bus
