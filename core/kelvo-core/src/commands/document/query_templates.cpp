// query.templates: the templates folder and the document files lying in it.
#include "base/build_info.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "stores/template_files.hpp"

namespace kelvo::bus {
namespace query_templates_detail {

// Every entry comes from list_document_files, in the order it returns them. Nothing is sorted or
// filtered here, so the name order promised in the summary has to come from that helper.
Outcome list_templates(Context& context) {
  const std::filesystem::path& folder = context.session->settings().templates_folder;
  json templates = json::array();
  for (const TemplateFile& file : list_document_files(folder)) {
    templates.push_back({{"name", file.name}, {"path", path_to_utf8(file.path)}});
  }
  // The folder is answered beside the list whether or not the list is empty, so a client knows
  // where to send doc.save before the first template exists.
  return Outcome::success({{"directory", path_to_utf8(folder)}, {"templates", std::move(templates)}});
}

}  // namespace query_templates_detail

// Declares a command without arguments: the schema is empty, and list_templates accordingly works
// from the session's settings and never looks at context.args.
CommandDef query_templates() {
  using namespace query_templates_detail;
  return {
      .name = "query.templates",
      .summary = "List the templates a new document can be started from, in name order, and say where Kelvo keeps "
                 "them. A template is an ordinary .kelvo file in that folder: start from one with doc.open on its "
                 "path followed by doc.save to wherever the new part belongs, and make one with doc.save into the "
                 "directory reported here - there is no template format and no template-only command. The folder is "
                 "reported even when it does not exist yet, because saving into it is what creates it. A template's "
                 "name is its file name, so renaming the file renames the template. Answers an empty list on a fresh "
                 "installation.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_templates,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
