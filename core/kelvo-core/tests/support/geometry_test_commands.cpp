#include "geometry_test_commands.hpp"

#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <thread>

#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "document/assembly.hpp"
#include "document/assembly_steps.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "document/drawing_steps.hpp"
#include "document/recipe_json.hpp"
#include "bus/session/document_road.hpp"
#include "kernel/blend_operands.hpp"
#include "kernel/combine.hpp"
#include "kernel/fillet.hpp"
#include "kernel/motion.hpp"
#include "kernel/operation_budget.hpp"
#include "kernel/primitives.hpp"
#include "kernel/unstitch.hpp"
#include "modelling/entity_lookups.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::test {

namespace {

using bus::Context;
using bus::Outcome;

json number_member(double fallback) { return {{"type", "number"}, {"default", fallback}}; }

json object_of(json properties, json required) {
  return {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)},
          {"additionalProperties", false}};
}

// The solid as a new body of the open document, one feature.
Outcome add_test_body(Context& context, std::string command, kernel::Solid solid, std::uint64_t source = 0) {
  doc::Document& document = *context.document_slot().document;
  doc::BodyDraft draft;
  draft.shape_text = "test";
  draft.face_names = solid.face_labels;
  draft.shape = std::make_shared<const kernel::Solid>(std::move(solid));
  draft.source_body = source;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(context.args);
  draft.command = std::move(command);
  draft.client_id = context.connection->client_id();
  const doc::Body& body = document.create_body(std::move(draft));
  return Outcome::success({{"bodyId", body.id}}, {bus::Event{"geometry.changed", {{"bodyIds", {body.id}}}}});
}

// Runs the maker on an open document; a kernel refusal becomes the command's.
template <typename Make>
Outcome make_test_body(Context& context, const char* command, Make make) {
  if (!context.document_slot().document) return bus::refuse_no_document();
  kernel::KernelError error;
  kernel::Solid solid = make(context.args, error);
  if (solid.empty()) return bus::refuse_kernel_error(error);
  return add_test_body(context, command, std::move(solid));
}

kernel::Solid cube(double size, kernel::KernelError& error) {
  return kernel::make_box({0, 0, 0}, size, size, size, error);
}

Outcome copy_body(Context& context) {
  bus::DocumentSlot& slot = context.document_slot();
  if (!slot.document) return bus::refuse_no_document();
  const std::string body_id = context.args["body"];
  if (std::optional<Outcome> refusal = bus::unknown_body_refusal(slot, body_id, body_id)) return std::move(*refusal);
  const doc::Body& source = *slot.document->find(doc::parse_number<doc::BodyNumber>(body_id));
  const double turn = context.args["turn"].get<double>() * std::numbers::pi / 180.0;
  const PlaneFrame world{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const PlaneFrame target{{context.args["dx"].get<double>(), context.args["dy"].get<double>(),
                           context.args["dz"].get<double>()},
                          {std::cos(turn), std::sin(turn), 0},
                          {-std::sin(turn), std::cos(turn), 0},
                          {0, 0, 1}};
  kernel::KernelError error;
  kernel::Solid placed = kernel::place(source.brep_solid(), world, target, error);
  if (placed.empty()) return bus::refuse_kernel_error(error);
  return add_test_body(context, "body.test_copy", std::move(placed), source.number);
}

kernel::Solid hollow_cube(const json& args, kernel::KernelError& error) {
  const double size = args["size"].get<double>();
  const double wall = args["wall"].get<double>();
  const kernel::Solid outer = cube(size, error);
  const kernel::Solid cavity =
      kernel::make_box({wall, wall, wall}, size - 2 * wall, size - 2 * wall, size - 2 * wall, error);
  if (outer.empty() || cavity.empty()) return {};
  return kernel::combine_without_history(outer, cavity, kernel::combine_cut, error);
}

kernel::Solid rounded_cube(const json& args, kernel::KernelError& error) {
  const double size = args["size"].get<double>();
  const kernel::Solid block = cube(size, error);
  if (block.empty()) return {};
  // The vertical edges are the ones whose two ends differ only in height.
  std::vector<kernel::FilletEdge> verticals;
  for (std::uint64_t edge = 0; edge < block.shape.edge_count(); ++edge) {
    const kernel::EdgeMeasure measured = kernel::measure_edge(block.shape, edge, error);
    if (measured.has_direction && std::abs(std::abs(measured.direction.z) - 1.0) < 1e-9) {
      verticals.push_back({edge, args["radius"].get<double>(), {}});
    }
  }
  return kernel::fillet_edges(block, verticals, error);
}

Outcome tetrahedron(Context& context) {
  bus::DocumentSlot& slot = context.document_slot();
  if (!slot.document) return bus::refuse_no_document();
  doc::Document& document = *slot.document;
  doc::BodyDraft draft;
  draft.shape_text = "mesh";
  draft.mesh = mesh::Triangles{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
  // Without its last face the surface is open.
  if (context.args.value("open", false)) draft.mesh->triangles.resize(9);
  // Raw triangles as sent, faults and all, for the commands that must cope with them.
  if (context.args.contains("positions") || context.args.contains("triangles")) {
    draft.mesh = mesh::Triangles{context.args.value("positions", std::vector<double>{}),
                                 context.args.value("triangles", std::vector<std::uint32_t>{})};
  }
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(context.args);
  draft.command = "body.test_mesh";
  draft.client_id = context.connection->client_id();
  const doc::Body& body = document.create_body(std::move(draft));
  return Outcome::success({{"bodyId", body.id}}, {bus::Event{"geometry.changed", {{"bodyIds", {body.id}}}}});
}

// One face of a 10 mm cube as a sheet body.
// Face `face` (0 to 5) of a 10 mm cube alone, or with `loose` all six in one body, none of them
// sewn to another: what a file of surfaces holds.
kernel::Solid cube_face_sheet(const json& args, kernel::KernelError& error) {
  const kernel::Solid block = cube(10, error);
  if (block.empty()) return {};
  std::vector<kernel::LumpOrigins> origins;
  std::vector<kernel::Solid> sheets = kernel::unstitch(block.shape, error, origins);
  if (args.value("loose", false)) {
    BRep_Builder builder;
    TopoDS_Compound faces;
    builder.MakeCompound(faces);
    for (const kernel::Solid& sheet : sheets) builder.Add(faces, kernel::occt_shape(sheet.shape));
    return kernel::wrap_shape(faces);
  }
  const std::size_t face = args.value("face", 0u);
  if (face >= sheets.size()) return {};
  return std::move(sheets[face]);
}

// A body of the draft's payload, stored as given: the drawing queries meet it as it came.
Outcome add_payload_body(Context& context, const char* command, doc::BodyDraft draft) {
  bus::DocumentSlot& slot = context.document_slot();
  if (!slot.document) return bus::refuse_no_document();
  doc::Document& document = *slot.document;
  draft.feature_number = document.next_entity_number();
  draft.args = doc::recorded(context.args);
  draft.command = command;
  draft.client_id = context.connection->client_id();
  const doc::Body& body = document.create_body(std::move(draft));
  return Outcome::success({{"bodyId", body.id}}, {bus::Event{"geometry.changed", {{"bodyIds", {body.id}}}}});
}

Outcome cage_body(Context& context) {
  doc::Cage cage;
  cage.points = context.args.at("points").get<std::vector<double>>();
  cage.faces = context.args.at("faces").get<std::vector<std::vector<std::uint32_t>>>();
  for (const json& crease : context.args.value("creases", json::array())) {
    cage.creases.push_back({crease.at("from"), crease.at("to"), crease.at("sharpness")});
  }
  doc::BodyDraft draft;
  draft.shape_text = "cage";
  draft.cage = std::move(cage);
  return add_payload_body(context, "body.test_cage", std::move(draft));
}

Outcome field_body(Context& context) {
  std::vector<doc::FieldNodeRecord> nodes;
  for (const json& node : context.args.at("nodes")) {
    nodes.push_back({node.at("type"), node.value("numbers", std::vector<double>{}),
                     node.value("inputs", std::vector<std::uint32_t>{})});
  }
  doc::BodyDraft draft;
  draft.shape_text = "field";
  draft.field_nodes = std::move(nodes);
  return add_payload_body(context, "body.test_field", std::move(draft));
}

// Appends raw curves to a sketch as one edit, for the sketch queries to read before a drawing
// command exists to put them there.
Outcome add_test_curves(Context& context) {
  if (!context.document_slot().document) return bus::refuse_no_document();
  doc::Document& document = *context.document_slot().document;
  const sketch::Sketch* stored = document.find(
      doc::parse_number<doc::SketchNumber>(context.args.at("sketchId").get<std::string>()));
  if (!stored) return bus::lookup_sketch(context.args.at("sketchId").get<std::string>());
  sketch::Sketch sketch = *stored;
  for (const json& curve : context.args.at("curves")) {
    const std::string kind = curve.at("kind").get<std::string>();
    const std::vector<double> p = curve.at("params").get<std::vector<double>>();
    const bool construction = curve.value("construction", false);
    std::uint64_t number = 0;
    if (kind == "point") number = sketch.add_point(p.at(0), p.at(1), construction);
    if (kind == "line") number = sketch.add_line(p.at(0), p.at(1), p.at(2), p.at(3), construction);
    if (kind == "circle") number = sketch.add_circle(p.at(0), p.at(1), p.at(2), construction);
    if (kind == "arc") number = sketch.add_arc(p.at(0), p.at(1), p.at(2), p.at(3), p.at(4), construction);
    if (curve.value("centerline", false)) sketch.set_centerline(number, true);
  }
  const std::string id = sketch::sketch_id_text(sketch);
  document.edit_sketch(std::move(sketch), {.command = "sketch.test_curves", .args = doc::recorded(context.args)});
  return Outcome::success({{"sketchId", id}});
}

// Component definitions and their placements written straight into the tables, nested as given,
// for the queries that read an assembly tree no command of this core builds yet.
Outcome add_test_components(Context& context) {
  if (!context.document_slot().document) return bus::refuse_no_document();
  doc::Document& document = *context.document_slot().document;
  std::vector<std::uint64_t> components;
  json component_ids = json::array();
  const json recipes = context.args.value("recipes", json::array());
  for (const json& name : context.args.value("components", json::array())) {
    doc::Component component;
    if (components.size() < recipes.size()) component.source = doc::recorded(recipes[components.size()]);
    component.number = document.components().take_number();
    component.name = name.get<std::string>();
    component_ids.push_back(doc::id_text(component));
    components.push_back(component.number);
    document.components().put(std::move(component));
  }
  std::vector<std::uint64_t> placements;
  json placement_ids = json::array();
  for (const json& entry : context.args.value("placements", json::array())) {
    doc::Occurrence occurrence;
    occurrence.number = document.occurrences().take_number();
    occurrence.component = doc::ComponentNumber{components.at(entry.value("component", 0u))};
    const std::size_t parent = entry.value("parent", 0u);
    occurrence.parent = parent == 0 ? doc::PlacementNumber{} : doc::PlacementNumber{placements.at(parent - 1)};
    placement_ids.push_back(doc::id_text(occurrence));
    placements.push_back(occurrence.number);
    document.occurrences().put(std::move(occurrence));
  }
  return Outcome::success({{"componentIds", component_ids}, {"placementIds", placement_ids}});
}

// A component made of loose bodies and placements, placed once; grounded on request as a second
// step. Ids the document does not hold are left out.
Outcome test_placement(Context& context) {
  if (!context.document_slot().document) return bus::refuse_no_document();
  doc::Document& document = *context.document_slot().document;
  doc::ComponentDraft draft;
  draft.name = context.args.value("name", std::string());
  for (const json& id : context.args.value("bodies", json::array())) {
    if (const doc::Body* body = document.find(
        doc::parse_number<doc::BodyNumber>(id.get<std::string>()))) draft.bodies.push_back(body->number);
  }
  for (const json& id : context.args.value("occurrences", json::array())) {
    if (const doc::Occurrence* placed = document.find(doc::parse_number<doc::PlacementNumber>(id.get<std::string>()))) {
      draft.occurrences.push_back(placed->number);
    }
  }
  draft.feature = document.next_entity_number();
  draft.arguments = doc::recorded(context.args);
  draft.options = context.step<doc::StepOptions>();
  const doc::CreatedComponent made = doc::create_component(document, std::move(draft));
  const std::string id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::occurrence, made.occurrence));
  if (context.args.value("grounded", false)) doc::set_grounded(document, {made.occurrence}, true, context.step<doc::StepOptions>());
  return Outcome::success({{"occurrenceId", id}}, {bus::Event{"component.changed", {{"occurrenceId", id}}}});
}


// Stores a view's break or break-out exactly as sent, past every check drawing.set_view makes: the
// way a test hands the projections a cut they must refuse.
Outcome store_view_cut(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const std::uint64_t view = context.args.value("view", std::uint64_t{0});
  std::optional<std::optional<doc::ViewBreak>> broken;
  std::optional<std::optional<doc::ViewBreakout>> breakout;
  if (const auto cut = context.args.find("broken"); cut != context.args.end()) {
    broken.emplace(doc::ViewBreak{cut->value("axis", std::string()) == "y", cut->value("from", 0.0),
                                  cut->value("to", 0.0), cut->value("gap", 0.0)});
  }
  if (const auto pocket = context.args.find("breakout"); pocket != context.args.end()) {
    breakout.emplace(doc::ViewBreakout{pocket->value("x", 0.0), pocket->value("y", 0.0),
                                       pocket->value("radius", 0.0), pocket->value("depth", 0.0)});
  }
  if (!doc::set_view(document, doc::ViewNumber{view}, {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, broken, breakout}, context.step<doc::StepOptions>())) {
    return bus::refusal_with_entities(ErrorCode::unknown_entity, "No such view.", "Test only.", {});
  }
  return Outcome::success({{"view", view}});
}

// Stands for a command that works long: the command thread is held until the time is up or the
// release file exists, and its client hears first that it holds. With tellOthers every other
// client is sent an event first, as a change to a shared document announces itself.
Outcome hold_command_thread(Context& context) {
  const std::chrono::duration<double> seconds(context.args["seconds"].get<double>());
  const auto until = std::chrono::steady_clock::now() + seconds;
  const std::string release = context.args.value("releaseFile", std::string());
  const auto released = [&] { return !release.empty() && std::filesystem::exists(release); };
  if (context.args.value("tellOthers", false)) {
    for (const std::string& other : context.session->connected_clients()) {
      if (other != context.caller_id()) context.session->send_to_client(other, bus::Event{"test.held", json::object()});
    }
  }
  // Told once the work beside has a finding the command thread, held here, cannot yet finish.
  bool tell_done = context.args.value("tellWhenWorkDone", false);
  // Held until that client's departure is on its way to the command thread, whatever the file says.
  const std::string gone = context.args.value("untilGone", std::string());
  const auto still_there = [&] {
    if (gone.empty()) return false;
    const std::vector<std::string> clients = context.session->connected_clients();
    return std::find(clients.begin(), clients.end(), gone) != clients.end();
  };
  context.connection->send_event(bus::Event{"test.holding", json::object()});
  while ((!released() || still_there()) && std::chrono::steady_clock::now() < until) {
    if (tell_done && context.session->work().pending_work.has_done()) {
      context.connection->send_event(bus::Event{"test.work_done", json::object()});
      tell_done = false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Outcome::success({{"released", released()}});
}

// A cube made only once the release file exists (a bound of two minutes aside), each time it runs:
// recorded, so a recipe holding it is replayed up to it and waits there, where a test makes sure
// of what others are answered while a replay runs. Once it waits, the file named as the release
// file with ".waiting" after it exists, for a test to act on at that moment. It stands for kernel
// work, so it ends as that does: at its command's time limit, its client's leaving or the core's
// stop.
Outcome waited_cube(Context& context) {
  const std::string release = context.args["releaseFile"].get<std::string>();
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  if (!std::filesystem::exists(release)) std::ofstream(release + ".waiting").close();
  while (!std::filesystem::exists(release) && std::chrono::steady_clock::now() < until) {
    if (kernel::budget_spent("the waited cube")) {
      return bus::refusal_with_entities(ErrorCode::kernel_op_failed, "Stopped while it waited.", "Test only.", {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return make_test_body(context, "body.test_waited_cube", [](const json& args, kernel::KernelError& error) {
    return cube(args["size"].get<double>(), error);
  });
}

// What the session has beside the command thread: its jobs and the documents they keep still.
Outcome pending_work_now(Context& context) {
  const bus::Session& session = *context.session;
  json holds = json::array();
  for (const bus::OutsideRead& read : session.work().outside_reads) {
    holds.push_back({{"document", read.document}, {"command", read.command}, {"client", read.client}});
  }
  // What each open document's road kept ahead of its next edit, as the document stands now, and
  // how many records its idle keepings ran rather than taking a kept state.
  json kept_ahead = json::object();
  json keeping_ran = json::object();
  for (const bus::DocumentSlot& slot : session.documents) {
    const std::string* id = slot.document_id();
    const bus::DocumentRoad* road = id ? bus::road_of(slot) : nullptr;
    if (!road) continue;
    keeping_ran[*id] = road->idle.ran;
    if (road->idle.kept_at == bus::standing_of(slot)) {
      kept_ahead[*id] = {{"records", road->idle.records}, {"kept", road->idle.kept}};
    }
  }
  // Jobs of commands: the documents' own idle keeping is not counted among them.
  const std::size_t all = session.work().pending_work.pending_count();
  const std::size_t pending = all - std::min(all, session.work().states_ahead.under_way);
  return Outcome::success({{"pending", pending},
                           {"done", session.work().pending_work.has_done()},
                           {"holds", std::move(holds)},
                           {"keptAhead", std::move(kept_ahead)},
                           {"keepingRan", std::move(keeping_ran)}});
}

// Every command of the core with the road a live call of it takes, whether it needs a document, and
// its schema: what a test of the roads is made from.
Outcome roads_of_commands(Context& context) {
  static const char* const names[] = {"document", "own", "session", "tabs", "view", "records"};
  json commands = json::array();
  for (const auto& [name, command] : *context.registry) {
    commands.push_back({{"name", name},
                        {"road", names[static_cast<std::size_t>(command.road)]},
                        {"needsDocument", command.needs_document},
                        {"readOnly", command.readOnly},
                        {"schema", command.schema}});
  }
  return Outcome::success({{"commands", std::move(commands)}});
}

}  // namespace

void register_geometry_test_commands(bus::Registry& registry) {
  const auto add = [&](std::string name, json schema, bus::Handler handler) {
    bus::CommandDef command;
    command.name = std::move(name);
    command.summary = "Test only.";
    command.schema = std::move(schema);
    command.handler = std::move(handler);
    command.command_class = bus::CommandClass::recorded;
    command.representations = bus::Representations::mesh;
    registry.add(std::move(command));
  };
  const json positive = {{"type", "number"}, {"exclusiveMinimum", 0}};
  add("body.test_copy",
      object_of({{"body", {{"type", "string"}}},
                 {"dx", number_member(0)},
                 {"dy", number_member(0)},
                 {"dz", number_member(0)},
                 {"turn", number_member(0)}},
                {"body"}),
      copy_body);
  add("body.test_hollow", object_of({{"size", positive}, {"wall", positive}}, {"size", "wall"}),
      [](Context& context) { return make_test_body(context, "body.test_hollow", hollow_cube); });
  add("body.test_waited_cube",
      object_of({{"size", positive}, {"releaseFile", {{"type", "string"}}}}, {"size", "releaseFile"}), waited_cube);
  add("body.test_rounded", object_of({{"size", positive}, {"radius", positive}}, {"size", "radius"}),
      [](Context& context) { return make_test_body(context, "body.test_rounded", rounded_cube); });
  add("body.test_mesh",
      object_of({{"open", {{"type", "boolean"}}},
                 {"positions", {{"type", "array"}, {"items", {{"type", "number"}}}}},
                 {"triangles", {{"type", "array"}, {"items", {{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}}}}}},
                json::array()),
      tetrahedron);
  add("body.test_sheet",
      object_of({{"face", {{"type", "integer"}, {"minimum", 0}, {"maximum", 5}}}, {"loose", {{"type", "boolean"}}}},
                json::array()),
      [](Context& context) { return make_test_body(context, "body.test_sheet", cube_face_sheet); });
  const json numbers = {{"type", "array"}, {"items", {{"type", "number"}}}};
  const json index = {{"type", "integer"}, {"minimum", 0}, {"maximum", 4294967295u}};
  const json indices = {{"type", "array"}, {"items", index}};
  add("body.test_cage",
      object_of({{"points", numbers},
                 {"faces", {{"type", "array"}, {"items", indices}}},
                 {"creases",
                  {{"type", "array"},
                   {"items", object_of({{"from", index}, {"to", index}, {"sharpness", {{"type", "number"}}}},
                                       {"from", "to", "sharpness"})}}}},
                {"points", "faces"}),
      cage_body);
  add("body.test_field",
      object_of({{"nodes", {{"type", "array"},
                            {"items", object_of({{"type", {{"type", "string"}}}, {"numbers", numbers}, {"inputs", indices}},
                                                {"type"})}}}},
                {"nodes"}),
      field_body);
  const json ids = {{"type", "array"}, {"items", {{"type", "string"}}}};
  add("assembly.test_placement",
      object_of({{"bodies", ids}, {"occurrences", ids}, {"name", {{"type", "string"}}}, {"grounded", {{"type", "boolean"}}}},
                json::array()),
      test_placement);
  registry.add({.name = "sketch.test_curves",
                .summary = "Test only.",
                .schema = object_of({{"sketchId", {{"type", "string"}}}, {"curves", {{"type", "array"}}}},
                                    {"sketchId", "curves"}),
                .handler = add_test_curves,
                .command_class = bus::CommandClass::journaled});
  registry.add({.name = "assembly.test_components",
                .summary = "Test only.",
                .schema = object_of({{"components", {{"type", "array"}, {"items", {{"type", "string"}}}}},
                                     {"recipes", {{"type", "array"}}},
                                     {"placements",
                                      {{"type", "array"},
                                       {"items", object_of({{"component", index}, {"parent", index}}, {"component"})}}}},
                                    {"components"}),
                .handler = add_test_components,
                .command_class = bus::CommandClass::journaled});
  // An answer whose arithmetic overflows past `factor` 1.8: the road every command takes refuses it.
  registry.add({.name = "query.test_overflow",
                .summary = "Test only.",
                .schema = object_of({{"factor", {{"type", "number"}}}}, {"factor"}),
                .readOnly = true,
                .handler =
                    [](bus::Context& context) {
                      return Outcome::success({{"value", 1e308 * context.args["factor"].get<double>()}});
                    },
                .command_class = bus::CommandClass::other});
  registry.add({.name = "query.test_hold",
                .summary = "Test only.",
                .schema = object_of({{"seconds", {{"type", "number"}, {"exclusiveMinimum", 0}, {"maximum", 120}}},
                                     {"releaseFile", {{"type", "string"}}},
                                     {"tellOthers", {{"type", "boolean"}}},
                                     {"tellWhenWorkDone", {{"type", "boolean"}}},
                                     {"untilGone", {{"type", "string"}}}},
                                    {"seconds"}),
                .readOnly = true,
                .handler = hold_command_thread,
                .command_class = bus::CommandClass::other,
                .road = bus::Road::session});
  registry.add({.name = "query.test_pending",
                .summary = "Test only.",
                .schema = object_of(json::object(), json::array()),
                .readOnly = true,
                .handler = pending_work_now,
                .command_class = bus::CommandClass::other,
                .road = bus::Road::session});
  registry.add({.name = "query.test_roads",
                .summary = "Test only.",
                .schema = object_of(json::object(), json::array()),
                .readOnly = true,
                .handler = roads_of_commands,
                .command_class = bus::CommandClass::other,
                .road = bus::Road::session});
  const json free_object = {{"type", "object"}};
  registry.add({.name = "drawing.test_view_cut",
                .summary = "Test only.",
                .schema = object_of({{"view", index}, {"broken", free_object}, {"breakout", free_object}}, {"view"}),
                .handler = store_view_cut,
                .command_class = bus::CommandClass::journaled,
                .needs_document = true});
}

}  // namespace kelvo::test
