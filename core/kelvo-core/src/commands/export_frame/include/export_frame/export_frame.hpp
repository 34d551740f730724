#pragma once
// What the body exports share: their common arguments, the ordered checks of those arguments, the
// bodies to write and their checks, the writer's failure, the preview reply, the atomic write with
// its reply, and the hand-over of the written file to a program of this computer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/json.hpp"
#include "kernel/mesh_exchange.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_list.hpp"

namespace kelvo::doc {
class Document;
struct Body;
}  // namespace kelvo::doc

namespace kelvo::bus {

struct Context;


using ExportBodies = std::vector<const doc::Body*>;

// `path`, `bodies`, `open` and `openWith`, `path` described with the command's extensions
// (".step or .stp").
struct ExportCommonFields {
  explicit ExportCommonFields(std::string_view extension_text, bool path_required = false);
  TextField path;
  SchemaField bodies;
  SchemaField open;
  SchemaField open_with;
};

// `preview` and `tolerance` of the four mesh exports.
struct ExportMeshFields {
  ExportMeshFields();
  FlagField preview;
  NumberField tolerance;
};

// What each command gives the frame.
struct ExportSettings {
  std::string_view extension_key;   // named in the path hints: "stl"
  std::string_view format_label;    // named in the body refusals: "STL"
  std::vector<std::string> openable;  // the extensions `open` accepts
  bool mesh_bodies = false;         // mesh bodies are written as the triangles they hold
};

struct ExportTarget {
  std::optional<Outcome> refusal;
  std::filesystem::path path;  // empty for a preview
  ExportBodies bodies;
};

// The argument checks in their order, ending with the bodies: a refusal, or the target and bodies.
ExportTarget read_export_arguments(Context& context, const ExportCommonFields& fields, const ExportSettings& settings,
                                   bool preview);
// `verb` is "export" or "copy".
ResolvedBodies resolve_export_bodies(const json* given, const doc::Document& document, std::string_view verb,
                                     std::string_view format_label, bool mesh_bodies);
// Refuses a list in which no body has a face to triangulate, naming its first body.
std::optional<Outcome> check_wire_bodies(const ExportBodies& bodies, std::string_view format_label);

struct ExportShapes {
  std::optional<Outcome> refusal;
  std::vector<kernel::Shape> shapes;  // one per body, in order
};
// The writer's input: exact shapes (empty for a body without one) and mesh bodies as triangles.
ExportShapes collect_export_shapes(const ExportBodies& bodies);
// Each body's exact shape, or an empty one.
std::vector<kernel::Shape> exact_export_shapes(const ExportBodies& bodies);
std::vector<std::string> export_body_names(const ExportBodies& bodies);
json export_body_ids(const ExportBodies& bodies);

Outcome refuse_export_kernel_error(const kernel::KernelError& error);
Outcome preview_export_reply(const kernel::MeshFile& file, const ExportBodies& bodies);
// Writes the bytes atomically (6 attempts, the first retry after 20 ms, a rescue copy beside a target
// that cannot be replaced): the failure refusal, or `result` with `path` and the writer's `message`
// when it has one; `written_to` is where the bytes landed.
Outcome write_export_file(const std::filesystem::path& target, const std::string& bytes, json result,
                          std::filesystem::path& written_to);
// Writes the bytes atomically and answers where they landed, opening the file when asked.
Outcome write_export(const std::filesystem::path& target, const std::string& bytes, const ExportBodies& bodies,
                     const json& args, const ExportCommonFields& fields);
void add_watertight_fields(json& result, const kernel::MeshFile& file, const ExportBodies& bodies);
// The start the four mesh exports share: `preview`, the frame's checks, the wire check when
// `wire_check`, the command's own check of the bodies when it has one, then the writer's input.
struct MeshExportInput {
  std::optional<Outcome> refusal;
  bool preview = false;
  ExportTarget target;
  std::vector<kernel::Shape> shapes;
};
MeshExportInput read_mesh_export(Context& context, const ExportCommonFields& fields, const ExportMeshFields& mesh,
                                 const ExportSettings& settings, bool wire_check,
                                 std::optional<Outcome> (*check_bodies)(const ExportBodies&) = nullptr);
// What follows a mesh writer: its refusal, the preview reply, or the write and its reply with
// `triangles` and the watertight fields.
Outcome finish_mesh_export(const kernel::MeshFile& file, const kernel::KernelError& error,
                           const MeshExportInput& input, const json& args, const ExportCommonFields& fields);

// The whole of a mesh export whose writer needs only the shapes, each body's name and the
// tolerance: read, write, answer.
using NamedMeshWriter = kernel::MeshFile (*)(const std::vector<kernel::Shape>& bodies,
                                             const std::vector<std::string>& names, double tolerance,
                                             kernel::KernelError& error);
Outcome export_named_meshes(Context& context, const ExportCommonFields& fields, const ExportMeshFields& mesh,
                            const ExportSettings& settings, bool wire_check, NamedMeshWriter writer);

// Opening what was written: `open` true, or `openWith` given.
bool wants_open(const json& args, const ExportCommonFields& fields);
// `openWith` beside `open: false`, or beside `preview`.
std::optional<Outcome> refuse_open_with_conflicts(const json& args, const ExportCommonFields& fields, bool preview);
// `openWith` must be the id of a program the desktop lists for the target's extension.
std::optional<Outcome> check_open_with_listed(const json& args, const ExportCommonFields& fields,
                                              std::string_view target);
void open_after_export(json& result, const json& args, const ExportCommonFields& fields,
                       const std::filesystem::path& written);

}  // namespace kelvo::bus
