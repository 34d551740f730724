// query.open_with: the programs the desktop offers to open a kind of file, so a client can hand
// one back as an export's openWith. Read afresh every call; nothing is started.
#include "base/desktop_open.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"

namespace kelvo::bus {
namespace query_open_with_detail {

// The pattern takes one optional dot and then one to ten ASCII letters or digits, so ".3mf" and
// "STL" match while "tar.gz" does not.
struct OpenWithArguments {
  SchemaField extension{"extension",
                        {{"type", "string"},
                         {"pattern", "^\\.?[A-Za-z0-9]{1,10}$"},
                         {"description",
                          "The file type to ask about, with or without its dot - 3mf, stl, step. Usually the extension "
                          "of an export you are about to write."}},
                        true};
};

// Brings the extension to one spelling before asking the desktop, and sends that spelling back:
// ".STL" is looked up and answered as "stl".
Outcome list_open_with(Context& context) {
  const OpenWithArguments& fields = argument_fields<OpenWithArguments>();
  const json* given = fields.extension.find(context.args);
  // A missing or non-string value becomes an empty string, which the steps below pass through
  // unchanged.
  std::string extension = given && given->is_string() ? given->get<std::string>() : std::string();
  // The emptiness test has to come first, since front() on an empty string is undefined. Only one
  // dot is removed.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  // Folds ASCII letters by hand, so the result does not depend on the locale. Digits stay as they
  // are.
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Starts as an array so that a type with no programs answers an empty list and not null.
  json handlers = json::array();
  for (const desktop::OpenWithCandidate& candidate : desktop::open_with_candidates(extension)) {
    handlers.push_back({{"id", candidate.id}, {"name", candidate.name}, {"default", candidate.is_default}});
  }
  // This desktop lists its handlers (the XDG associations), so a client can always choose among them.
  return Outcome::success({{"extension", extension}, {"handlers", std::move(handlers)}, {"canChoose", true}});
}

}  // namespace query_open_with_detail

// The handler reads the call's arguments and the desktop's list and no document, so needs_document
// is not set here.
CommandDef query_open_with() {
  using namespace query_open_with_detail;
  const OpenWithArguments& fields = argument_fields<OpenWithArguments>();
  return {
      .name = "query.open_with",
      .summary =
          "List the programs this computer offers to open a kind of file - its own Open with list for an extension, "
          "so for 3mf or stl usually the slicers installed here (Bambu Studio, PrusaSlicer, OrcaSlicer...) and for "
          "step the CAD packages. Each handler has an id, the name the desktop shows, and default: true on the one a "
          "double-click uses. Hand an id back as openWith on export.3mf, export.stl, export.obj, export.gltf, "
          "export.step or export.iges to write the file and open it in that program rather than the default. Kelvo "
          "keeps no list of programs of its own: this is the desktop's list, so it is empty on a machine with "
          "nothing registered for the type and on platforms where the desktop does not list handlers (canChoose: "
          "false) - open: true still opens the default there. Reading the list starts nothing.",
      .schema = object_schema({fields.extension}),
      .readOnly = true,
      .handler = list_open_with,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
