#pragma once
// How a part made elsewhere enters a document: STEP and IGES files become exact bodies, STL, OBJ
// and 3MF files reference meshes, an IDF circuit board a board body and its components. What the
// five file imports share: the constants of each format, their
// argument fields, the two handler bodies, and the refusal of a file that could not be read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "document_frame/file_arguments.hpp"
#include "kelvo/json.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/mesh_exchange.hpp"

namespace kelvo::bus {

class Registry;
struct Context;

void register_import_commands(Registry& registry);

// What an import command names its format by.
struct ImportFormat {
  std::string_view name;            // "STEP": in the texts and the source refusals
  std::string_view extension_text;  // ".step or .stp": in the path's description
  std::vector<std::string> accepted;  // the extensions the path may end in, lower case, no dot
  std::string_view tag;             // stored on a reference mesh: "stl"
};

// `path`, `content` and `name`, described for the format.
struct ImportSourceFields {
  ImportSourceFields(const ImportFormat& format, std::string_view name_description);
  SchemaField path;
  SchemaField content;
  TextField name;
};

struct ExactImportFields {
  explicit ExactImportFields(const ImportFormat& format);
  ImportSourceFields source;
  BoolField heal;
  NumberField heal_tolerance;
  SchemaField occurrence;
  SchemaField group;

  // How a call heals what it reads: the one reading of it, so that a file a replay read ahead is
  // always the read the import then asks for.
  kernel::HealOptions heal_options(const json& args) const;
  // What a recorded call reads ahead of its replay: its content, healed as above.
  std::optional<FileReadAhead> reads_ahead(const json& args, const ImportFormat& format) const;
};

struct MeshImportFields {
  MeshImportFields(const ImportFormat& format, std::string scale_description);
  ImportSourceFields source;
  NumberField scale;
  FlagField preview;
  SchemaField group;
};

// The description of `scale` for the formats that record no unit.
extern const char* const unitless_scale_description;

using ExactReader = kernel::ImportedSolids (*)(std::string_view, kernel::HealOptions, kernel::KernelError&);
using MeshReader = kernel::ImportedMesh (*)(std::string_view, kernel::KernelError&);

// Every solid of the file a new exact body, all under one feature and one undo step.
Outcome import_exact_bodies(Context& context, const ImportFormat& format, const ExactImportFields& fields,
                            ExactReader reader);
// The whole file one reference mesh, or with `preview` only its size.
Outcome import_reference_mesh(Context& context, const ImportFormat& format, const MeshImportFields& fields,
                              MeshReader reader);

// What a path import records in place of its arguments: the same without `path`, with the file's
// bytes as `content` and its name as `name`, so replaying the step needs no file.
json record_with_content(const json& args, const ImportSource& source);

// IMPORT_FAILED with the reader's sentence, and the hint and `healing` detail its verdict calls for.
Outcome import_failure_refusal(const kernel::KernelError& error);

// The facets an STL file says it holds: a binary file's header count when its size matches it,
// else the "endfacet" lines of a text file (in any letter case), else a binary count the file
// exceeds, else 0.
std::uint64_t stl_facet_count(std::string_view bytes);

// "No reference mesh {id} exists in this document.", with the hint the command names.
Outcome refuse_unknown_reference_mesh(const std::string& id, const MessageTemplate& hint);

}  // namespace kelvo::bus
