// export.viewer: the model as one self-contained web page that turns it in any browser. Every
// triangle and edge on the page is drawn as query.tessellate and query.edges draw it, from the same
// cached display mesh and the same edge polylines, so the page draws each body exactly as the
// window does.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document_frame/file_arguments.hpp"
#include "fabrication_output.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/body_list.hpp"
#include "modelling/tessellation_reply.hpp"
#include "plot/web_viewer_page.hpp"
#include "viewer_replies.hpp"

namespace kelvo::bus {
namespace export_viewer_detail {

// Answers a resolved body list that came back empty, and is checked before any mesh is made.
constexpr Refusal document_bodies_show{
    ErrorCode::invalid_argument, "viewer.document_bodies_show", "This document has no bodies to show.",
    "Make a body first - a web page with no model in it opens and shows nothing."};
// Needs both totals to be zero over the whole call. One body with a triangle or a segment is
// enough to pass, and bodies without geometry then stay in the page's list.
constexpr Refusal none_these_bodies_surface{
    ErrorCode::invalid_argument, "viewer.none_these_bodies_surface",
    "None of these bodies has a surface or an edge to draw, so the page would show nothing.",
    "Name a body with geometry in `bodies`, or leave it out to show every body."};

// One set of definitions serves twice: export_viewer() builds the schema from it and the handler
// reads the call through it, so a field changed here changes both.
struct ViewerArguments {
  TextField path{"path",
                 "Absolute path of the page to write, ending in .html. Required unless preview is true. The folder "
                 "must exist. If the file is locked the bytes land in a stamped file beside it and the reply's path "
                 "says so."};
  SchemaField title{
      "title",
      title_schema("What the page is headed with and its browser tab is called. Omitted, the document's name.")};
  FlagField preview{"preview",
                    "Tell me, do not do it. The page is built exactly as a real call builds it and the bytes are "
                    "thrown away: the reply carries bytes, triangles and edges, and no path because nothing landed. "
                    "Send it without path."};
  SchemaField bodies{"bodies", body_list_schema("show")};
  SchemaField open{"open", open_schema()};
};

// The body's own appearance, else the look of its material.
json body_display_color(const doc::Body& body) {
  // Points into the body and copies nothing, so the pointer holds only while the body does.
  const doc::Colour* colour = body.appearance ? &*body.appearance : nullptr;
  if (!colour && body.material && body.material->appearance) colour = &*body.material->appearance;
  // Null tells the handler to leave `color` out of the entry.
  if (!colour) return nullptr;
  return json::array({colour->r, colour->g, colour->b});
}

// Checks the output arguments, resolves the bodies, gathers mesh and edges for each, then builds
// the whole page in memory. Preview branches off after that, so its counts and byte size are
// measured on a finished page, not estimated. The first body that cannot be meshed ends the call,
// and nothing has been written by then.
Outcome export_viewer_handler(Context& context) {
  const ViewerArguments& fields = argument_fields<ViewerArguments>();
  const json& args = context.args;
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;

  OutputRequest request;
  // A `path` that was not sent becomes an empty string here, and `open`, kept as raw JSON by its
  // field, is turned into a bool by flag_sent.
  const OutputRequest sent{fields.preview.read(args), flag_sent(fields.open.find(args)),
                           fields.path.find(args).value_or("")};
  // Runs before any body is resolved or meshed, so a bad path costs no tessellation.
  if (auto refused = read_output_request(args, sent, "html", {"html", "htm"}, request)) return std::move(*refused);

  // The refusal has to be tested before the list: a refused lookup would otherwise be reported as
  // a document without bodies.
  ResolvedBodies taken = resolve_body_ids(fields.bodies.find(args), document);
  if (taken.refusal) return std::move(*taken.refusal);
  if (taken.bodies.empty()) return Outcome::failure(document_bodies_show);

  json entries = json::array();
  json body_ids = json::array();
  std::uint64_t triangles = 0;
  std::uint64_t segments = 0;
  for (const doc::Body* body : taken.bodies) {
    DrawnBody drawn;
    if (std::optional<Outcome> refusal = drawn_at_own_density(document, *body, drawn)) return std::move(*refusal);
    std::variant<std::shared_ptr<const DisplayMesh>, Outcome> mesh = display_mesh_of(drawn);
    if (Outcome* refusal = std::get_if<Outcome>(&mesh)) return std::move(*refusal);
    // The mesh is shared, not copied. `mesh` holds the pointer until the end of this pass, which
    // keeps this reference and the three below it valid.
    const DisplayMesh& drawn_mesh = *std::get<std::shared_ptr<const DisplayMesh>>(mesh);
    const std::vector<double>& positions = drawn_mesh.positions;
    const std::vector<double>& normals = drawn_mesh.normals;
    const std::vector<std::uint32_t>& indices = drawn_mesh.indices;

    // A body query.edges is not taught (a mesh, a cage), or whose edges it cannot list, is drawn
    // without them.
    std::vector<double> edges;
    // The refusal serves as a yes or no here and is dropped. The test also guards brep_solid()
    // below, which is called only for bodies that pass it.
    if (!refuse_untaught_body("query.edges", edges_representations, {{"bodyId", body->id}}, document)) {
      kernel::KernelError unlisted;
      const std::vector<kernel::EdgePolyline> polylines =
          kernel::edge_polylines(body->brep_solid().shape, static_cast<std::int32_t>(drawn.segments), unlisted);
      // A failed listing leaves `edges` empty and the export goes on with the triangles alone.
      if (!unlisted.reports_failure()) edges = edge_segments(polylines);
    }
    // Three indices make a triangle and six numbers a segment. A plain box with 36 indices and 72
    // edge numbers adds 12 to each total. The reply's `edges` therefore counts straight pieces: a
    // closed edge of 32 points adds 32, not 1.
    triangles += indices.size() / 3;
    segments += edges.size() / 6;
    body_ids.push_back(body->id);
    // Assigned member by member: a braced list would copy each text, and these are most of the page.
    json entry = json::object();
    entry["id"] = body->id;
    entry["name"] = body->name.empty() ? body->id : body->name;
    // A hidden body is written in full with this flag false, so its triangles count towards the
    // totals and the page size too.
    entry["visible"] = body->visible;
    entry["positions"] = plot::float32_base64(positions);
    entry["normals"] = plot::float32_base64(normals);
    entry["indices"] = plot::uint32_base64(indices);
    entry["edges"] = plot::float32_base64(edges);
    // The key is absent, not null, when neither the body nor its material has an appearance.
    if (json colour = body_display_color(*body); !colour.is_null()) entry["color"] = std::move(colour);
    entries.push_back(std::move(entry));
  }
  if (triangles == 0 && segments == 0) return Outcome::failure(none_these_bodies_surface);

  // Only a missing or non-string title falls back to the document's name, and then to "Untitled".
  // An empty string counts as given and is kept.
  const json* given_title = fields.title.find(args);
  const std::string title = given_title && given_title->is_string() ? given_title->get<std::string>()
                            : document.name().empty()               ? std::string("Untitled")
                                                                    : document.name();
  json payload = {{"format", "kelvo-viewer"}, {"version", 1}, {"units", "mm"}, {"upAxis", "Z"}, {"title", title}};
  // Moved in after the braced list for the reason the entries are filled member by member: the
  // encoded text is large.
  payload["bodies"] = std::move(entries);
  const std::string page = plot::web_viewer_page(title, payload);

  json result = {{"bodyIds", std::move(body_ids)},
                 {"title", title},
                 {"triangles", triangles},
                 {"edges", segments},
                 {"bytes", page.size()}};
  if (request.preview) {
    result["preview"] = true;
    return Outcome::success(std::move(result));
  }
  // "browser" is the holder a failed write names in its refusal.
  return write_output(request, page, std::move(result), "browser");
}

}  // namespace export_viewer_detail

// The handler dereferences the slot's document without a test, so needs_document has to stay true.
// readOnly speaks of the document, which the export leaves unchanged although it writes a file.
CommandDef export_viewer() {
  using namespace export_viewer_detail;
  const ViewerArguments& fields = argument_fields<ViewerArguments>();
  return {
      .name = "export.viewer",
      .summary =
          "Write the model as ONE web page anyone can open in a browser and turn round - drag to turn, right-drag "
          "to move, scroll or pinch to zoom - with no Kelvo, no install, no account and no network: the page holds "
          "the model's triangles and edges itself and loads nothing, so it works offline, from a USB stick or "
          "attached to an e-mail. Each body is drawn as the window draws it, at its own display density and in its "
          "colour, and listed by name so it can be shown or hidden; a hidden body is in the page, hidden. Every "
          "body is written unless bodies names a subset. Every page says Made with Kelvo. It is a way to show a "
          "part, not an exchange format: its numbers are single precision. Exporting changes nothing and cannot be "
          "undone; the file is written atomically. Set preview true to be told how many triangles, edges and bytes "
          "the page would be without writing anything, and open true to open the page in this computer's browser "
          "once written.",
      .schema = object_schema({fields.path, fields.title, fields.preview, fields.bodies, fields.open}),
      .readOnly = true,
      .handler = export_viewer_handler,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::any,
  };
}

}  // namespace kelvo::bus
