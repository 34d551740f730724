// query.strength: will this part hold? The faces are resolved here; the cube model, the solve and
// the reply come from the analysis library, whose faults are answered in the words below.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/strength_check.hpp"
#include "analysis/strength_materials.hpp"
#include "analysis_commands.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "feature/message_words.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/point_arguments.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace query_strength_detail {

using analysis::StrengthResult;

// Also the answer for a body that has no shape at all, since check_strength treats a missing shape
// as one without faces.
constexpr MessageTemplate wire_body{"strength.wire_body",
                                    "{id} is a wire body - curves with no faces and no enclosed material. Only "
                                    "material can carry a load."};
constexpr MessageTemplate wire_body_hint{"strength.wire_body_hint",
                                         "Check a solid. query.tree lists the bodies this document holds."};
constexpr Refusal not_solid{ErrorCode::invalid_argument, "strength.not_solid",
                            "{id} is a sheet - a surface with no thickness, so there is no material inside it to "
                            "carry a load.",
                            "Thicken it into a solid first (feature.thicken), then check that."};
// Goes with the shared sentence for text that is not a face id, and adds what this command asks
// beyond the form of the id: that the face belongs to the body being checked.
constexpr MessageTemplate not_face_hint{
    "strength.not_face.hint",
    "A face is \"fc:<body>.<face>\", e.g. \"fc:1.3\", and every face this read is given must be a face of its body. "
    "query.tree at depth 3 lists them."};
constexpr Refusal face_other_body{ErrorCode::invalid_argument, "strength.face_other_body",
                                  "Face {face} belongs to {owner}, and this check is about {body}.",
                                  "Hold and load faces of the body being checked - one body per query.strength."};
constexpr Refusal zero_direction{ErrorCode::invalid_argument, "strength.zero_direction",
                                 "buildDirection is zero, so it names no direction.",
                                 "Send the way the part was printed upward - z 1 for a part printed flat on the bed - "
                                 "or leave buildDirection out."};
// {count} can be a number or a phrase, because refuse_too_many_cells sends words when the count
// does not fit an integer. {suggested} is worked out by the analysis library and travels in the
// result.
constexpr Refusal too_many_cells{ErrorCode::invalid_argument, "strength.too_many_cells",
                                 "Checking {body} at a {cell} mm cube would take {count} cubes, more than the {limit} "
                                 "this read solves.",
                                 "Send a cellSize of at least {suggested} mm, or leave cellSize out for a size that "
                                 "fits."};
constexpr Refusal no_cells{ErrorCode::invalid_argument, "strength.no_cells",
                           "No {cell} mm cube has its centre inside {body}, so there is nothing to check at that size.",
                           "Send a smaller cellSize - a few cubes across the part's thinnest wall."};
// The face is named as the caller sent it, for a held face and a loaded one alike;
// strength_outcome picks the right list.
constexpr Refusal face_no_cells{ErrorCode::invalid_argument, "strength.face_no_cells",
                                "Face {face} touches no {cell} mm cube of {body} - it is smaller than the cubes the "
                                "part is sampled with.",
                                "Send a smaller cellSize, about a third of the face's narrowest width."};
constexpr Refusal load_held{ErrorCode::invalid_argument, "strength.load_held",
                            "Every cube face {face} touches is held, so its force goes straight into the support and "
                            "bends nothing.",
                            "Load a face away from the held ones, or send a smaller cellSize so the two are cubes "
                            "apart."};
// The plural forms agree throughout the sentence. A count of 1 gives "1 cube of bd:1 at 2 mm is
// not joined to a held face, so it could move freely", and 3 gives "3 cubes", "are" and "they". A
// translation has to keep all three choices tied to count.
constexpr Refusal unheld{ErrorCode::invalid_argument, "strength.unheld",
                         "{count, plural, one {# cube} other {# cubes}} of {body} at {cell} mm {count, plural, one {is} "
                         "other {are}} not joined to a held face, so {count, plural, one {it} other {they}} could move "
                         "freely and the check has no answer.",
                         "Hold a face of every separate piece, or send a smaller cellSize if a thin joint is being "
                         "lost between cubes."};

// A force may name just the components it has, as {"z": -196.1} does for 20 kg (20 times 9.80665,
// pointing down), while a build direction must send all three. Unknown members are rejected in
// both cases, so a misspelt axis is not silently dropped.
json xyz_schema(std::string description, bool all_required) {
  json schema = {{"type", "object"},
                 {"description", std::move(description)},
                 {"properties",
                  {{"x", {{"type", "number"}}}, {"y", {{"type", "number"}}}, {"z", {{"type", "number"}}}}},
                 {"additionalProperties", false}};
  if (all_required) schema["required"] = {"x", "y", "z"};
  return schema;
}

// Zero itself is excluded, since a stiffness or strength of zero would leave nothing to divide by.
// An empty text leaves the description out instead of publishing a blank one.
json positive(std::string description) {
  json schema = {{"type", "number"}, {"exclusiveMinimum", 0}};
  if (!description.empty()) schema["description"] = std::move(description);
  return schema;
}

// The members of one `loads` entry.
struct LoadMembers {
  // Read once per entry of loads. load_schema publishes these same objects as the schema of an
  // entry, so what is checked and what is read stay in step.
  TextField face{"face", "The face the force acts on, e.g. \"fc:1.2\".", {.required = true}};
  PointField force{"force",
                   xyz_schema("The TOTAL force on that face, newtons, as a vector in model space (Z up): 20 kg hanging "
                              "is {\"z\": -196.1}.",
                              false),
                   true};
};

json load_schema() {
  const LoadMembers& members = argument_fields<LoadMembers>();
  return object_schema({members.face, members.force});
}

// Strictly between 0 and 0.5. At 0.5 a material keeps its volume exactly, and the elastic
// constants of a solid divide by 1 - 2v, which is then zero; at PLA's 0.36 that term is 0.28.
json poisson_schema() {
  json poisson = positive("");
  poisson["exclusiveMaximum"] = 0.5;
  return poisson;
}

// The members of `material`, each left as the base material's where not sent.
struct MaterialMembers {
  // None of these is required, and read_material relies on telling a field that was left out from
  // one that was sent. A new property needs a member here, a place in material_schema and a pair
  // in read_material.
  NumberField youngs_modulus{"youngsModulus", positive("Stiffness, MPa (N/mm2)."), false};
  NumberField poisson_ratio{"poissonRatio", poisson_schema(), false};
  NumberField yield_strength{"yieldStrength", positive("The stress it gives way at, MPa."), false};
  NumberField layer_strength{"layerStrength",
                             positive("The stress that pulls two printed layers apart, MPa. Read only with "
                                      "buildDirection."),
                             false};
};

// The PLA figures are written out as text here, while material_base takes them from a
// default-constructed StrengthMaterial, so a change to one has to be carried over to the other.
json material_schema() {
  const MaterialMembers& members = argument_fields<MaterialMembers>();
  return object_schema(
      "What the part is made of. Leave it out, or any field of it, for the body's own material (doc.set_material) "
      "when this check knows it - the metals and printing plastics of query.materials but TPU - and otherwise PLA as "
      "printed: youngsModulus 3500, poissonRatio 0.36, yieldStrength 50, layerStrength 30 (megapascals). The reply "
      "echoes what was used and names the material the figures are for.",
      {members.youngs_modulus, members.poisson_ratio, members.yield_strength, members.layer_strength});
}

// Both lists need at least one entry: a part held nowhere could move freely, and a part without a
// load has nothing to answer. The cap of 1000 bounds how many faces are resolved for one call.
struct StrengthArguments {
  TextField body{"body",
                 "The solid to check, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
  ListField fixed{"fixed",
                  "The faces held still - bolted down, clamped, glued - e.g. [\"fc:1.4\"]. Faces of this body; every "
                  "separate piece of it needs one.",
                  {{"type", "string"}},
                  {.least = 1, .most = 1000, .required = true}};
  ListField loads{"loads", "The forces, each spread evenly over one face.", load_schema(),
                  {.least = 1, .most = 1000, .required = true}};
  SchemaField material{"material", material_schema()};
  SchemaField build_direction{
      "buildDirection",
      xyz_schema("The direction the part was printed upward in, model space, for a printed part - its layers lie "
                 "across it and are weakest pulled apart. Its length does not matter; it cannot be zero. Left out, "
                 "the material is treated as the same in every direction.",
                 true)};
  // The cube counts in this description are plain text. The limit quoted when a check is refused
  // comes from max_strength_cells, so the two have to be kept equal by hand.
  SchemaField cell_size{"cellSize",
                        {{"type", "number"},
                         {"exclusiveMinimum", 0},
                         {"description",
                          "The side of the cubes the body is sampled with, millimetres. Smaller is finer and slower. "
                          "Leave it out for about 20,000 cubes in the body's box, or finer so that four cross the thinnest "
                          "wall where the 400,000-cube limit allows; the reply says what was used."}}};
};

// The index means something only while refusal is empty, so callers test refusal first.
struct FaceReading {
  std::uint64_t index = 0;
  std::optional<Outcome> refusal;
};

// Takes a face from its text to its index in the body's shape in three steps, each with its own
// refusal: the text must be a face id, the face must belong to this body, and the reference must
// lead to a face the shape has now. For "fc:1.3" on bd:1, the owner 1 gives bd:1, which matches,
// and 3 is then resolved against the body.
FaceReading resolve_strength_face(const doc::Body& body, const std::string& body_id, const std::string& text,
                                  std::uint64_t face_count) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // An id of another kind and a face id without an owner are refused together with text that does
  // not parse. The owner must be known to exist before the next statement dereferences it.
  if (!id || id->kind != doc::EntityKind::face || !id->owner) {
    return {0, Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, doc::not_face_id, not_face_hint,
                                                         {{"text", text}}, {}))};
  }
  const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
  // Compared before the reference is resolved, because the number after the dot is relative to its
  // own body: face 3 of another body could otherwise be taken for face 3 of this one.
  if (owner != body_id) {
    return {0, Outcome::failure(face_other_body, {{"face", text}, {"owner", owner}, {"body", body_id}}, {text, body_id})};
  }
  FaceReading reading;
  // Filled by the resolver when it answers refused, with a reason more exact than a missing face.
  // A result of not_found leaves the wording to the branch below.
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(body, naming::ElementKind::face, text, body_id, id->index, reading.index, refusal);
  if (resolution == ReferenceResolution::refused) return {0, std::move(refusal)};
  // Indices count from zero, so a box with 6 faces accepts 0 to 5. The range is tested even after
  // a successful resolution, since the index goes on to the analysis library as it is.
  if (resolution == ReferenceResolution::not_found || reading.index >= face_count) {
    return {0, Outcome::failure(make_error_with_entities(
                   ErrorCode::unknown_entity, body_face_missing_message, body_face_missing_counted_hint,
                   {{"body", body_id}, {"face", text}, {"count", face_count}}, {text, body_id}))};
  }
  return reading;
}

// The sent fields over the base, each replacing its own.
analysis::StrengthMaterial read_material(const json* sent, analysis::StrengthMaterial material) {
  // With nothing sent, the base material is used whole, whether it is the body's own or PLA.
  if (!sent || !sent->is_object()) return material;
  const MaterialMembers& members = argument_fields<MaterialMembers>();
  // Each pair joins a field to the number it replaces. The pointers lead into the by-value
  // parameter, so the caller's base stays untouched and the changed copy is returned. Sending just
  // yieldStrength 60 over PLA gives 3500, 0.36, 60 and 30.
  for (const auto& [field, value] : {std::pair{&members.youngs_modulus, &material.youngsModulus},
                                     std::pair{&members.poisson_ratio, &material.poissonRatio},
                                     std::pair{&members.yield_strength, &material.yieldStrength},
                                     std::pair{&members.layer_strength, &material.layerStrength}}) {
    if (const std::optional<double> sent_value = field->find(*sent)) *value = *sent_value;
  }
  return material;
}

// What the figures are for: the body's own material when the check knows it, else PLA as printed.
struct MaterialBase {
  analysis::StrengthMaterial material;
  std::string name;
  // Becomes "body" when the figures are those of the body's own material, and goes into the reply
  // as materialSource.
  const char* source = "default";
  // Stays null unless the body has a material that the check could not use.
  json note = nullptr;
};

// There are three ways out. A body with no material gets PLA and no note, since nothing was
// overlooked; a known material gives its own figures and the source "body"; an unknown one falls
// back to PLA, keeps the source "default" and says so in the note, so the reply does not pass
// PLA's strength off as the named material's.
MaterialBase material_base(const doc::Body& body, const std::string& body_id) {
  MaterialBase base{{}, std::string(analysis::default_strength_material)};
  if (!body.material) return base;
  if (const auto known = analysis::known_strength_material(body.material->name)) {
    return {*known, body.material->name, "body"};
  }
  base.note = body_id + " is " + body.material->name +
              ", whose stiffness and strength this check does not know, so the figures are for PLA as printed "
              "except where material is sent.";
  return base;
}

// An absent point becomes an explicit null, so the keys of the reply are the same whether or not
// there is a place to name.
json point_json(const std::optional<Vec3>& point) {
  return point ? json{{"x", point->x}, {"y", point->y}, {"z", point->z}} : json(nullptr);
}

json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// Null when the analysis has no coarser check to compare with; may_be_off_text then stays silent
// as well.
json convergence_json(const std::optional<analysis::StrengthConvergence>& convergence) {
  if (!convergence) return nullptr;
  return {{"cellSize", convergence->cell_size},
          {"displacement", convergence->displacement},
          {"stress", convergence->stress},
          {"displacementLowBy", convergence->displacement_low_by},
          {"stressLowBy", convergence->stress_low_by},
          {"displacementHighBy", convergence->displacement_high_by},
          {"stressHighBy", convergence->stress_high_by}};
}

// The words for figures the finer cubes may read higher (`more`) or lower, naming only the figures
// that may move: a displacement that holds still is not said to be low by 0 %.
json may_be_off_text(const analysis::StrengthReport& report, bool more) {
  // The analysis library decides whether the doubt is large enough to mention, by setting
  // may_be_low or may_be_high; this function just words it. The convergence is tested first
  // because the sentence quotes its figures.
  if (!report.convergence || !(more ? report.may_be_low : report.may_be_high)) return nullptr;
  const analysis::StrengthConvergence& coarse = *report.convergence;
  // The low and high percentages are separate fields, and a figure can be in doubt in one
  // direction while the other is zero, so each sentence reads its own pair.
  const double moved = more ? coarse.displacement_low_by : coarse.displacement_high_by;
  const double stressed = more ? coarse.stress_low_by : coarse.stress_high_by;
  const char* way = more ? " % more " : " % less ";
  std::string figures;
  if (moved > 0) figures = feature::format_number_6dp(moved) + way + "displacement";
  // The joining word appears only when a displacement came before it. With 6 and 12 per cent the
  // text reads "6 % more displacement and 12 % more stress"; with 0 and 12 it is "12 % more
  // stress" alone.
  if (stressed > 0) {
    figures += (figures.empty() ? "" : " and ") + feature::format_number_6dp(stressed) + way + "stress";
  }
  // The size and the two readings quoted are those of the coarser check, not of the reply's main
  // figures: a solve at 2 mm cubes is set against what 4 mm cubes read, so the reader can see how
  // far the figures moved.
  return std::string(more ? "The figures may be low" : "The figures may be high") + ": at " +
         feature::format_number_6dp(coarse.cell_size) + " mm cubes they read " +
         feature::format_number_6dp(coarse.displacement) + " mm and " + feature::format_number_6dp(coarse.stress) +
         " MPa, so finer cubes may read up to about " + figures + ". Send a smaller cellSize to see.";
}

// Every key is sent each time, with null where a figure does not apply, so a client need not test
// for missing keys. The numbers come from the report and the material's name, source and note from
// the base.
json report_json(const analysis::StrengthReport& report, const std::string& body_id, const MaterialBase& base) {
  json layers = nullptr;
  // Unset unless the check looked at the layers, in which case the whole acrossLayers object is
  // null rather than an object of nulls.
  if (const auto& across = report.across_layers) {
    layers = {{"max", across->max}, {"at", point_json(across->at)}, {"safetyFactor", optional_number(across->safety_factor)}};
  }
  json hot_faces = json::array();
  for (const analysis::HotFace& hot : report.hot_faces) hot_faces.push_back({{"face", hot.face}, {"stress", hot.stress}});
  json words = json::array();
  for (const char* word : analysis::not_modelled_words) words.push_back(word);
  // These are the figures the solve used, with any sent fields already merged in, so they can
  // differ from the usual ones of the material that materialName gives.
  const analysis::StrengthMaterial& material = report.material;
  return {
      {"body", body_id},
      {"displacement",
       {{"max", report.displacement.max},
        {"at", point_json(report.displacement.at)},
        {"direction", point_json(report.displacement.direction)}}},
      {"stress",
       {{"max", report.stress.max},
        {"at", point_json(report.stress.at)},
        {"face", report.stress.face ? json(*report.stress.face) : json(nullptr)}}},
      {"safetyFactor", optional_number(report.safety_factor)},
      {"acrossLayers", std::move(layers)},
      {"hotFaces", std::move(hot_faces)},
      {"material",
       {{"youngsModulus", material.youngsModulus},
        {"poissonRatio", material.poissonRatio},
        {"yieldStrength", material.yieldStrength},
        {"layerStrength", material.layerStrength}}},
      {"buildDirection", point_json(report.build_direction)},
      {"cellSize", report.cell_size},
      {"cells", report.cells},
      {"modelledVolume", report.modelled_volume},
      {"converged", report.converged},
      {"iterations", report.iterations},
      {"notModelled", std::move(words)},
      {"materialName", base.name},
      {"materialSource", base.source},
      {"materialNote", base.note},
      {"thinnestWall", optional_number(report.thinnest_wall)},
      {"convergence", convergence_json(report.convergence)},
      {"mayBeLow", may_be_off_text(report, true)},
      {"mayBeHigh", may_be_off_text(report, false)},
  };
}

Outcome refuse_too_many_cells(const StrengthResult& result, const std::string& body_id) {
  // A count past the unsigned 64-bit range (an absurdly small side, even an infinite product) is
  // said in words rather than converted, which would be undefined.
  constexpr double beyond = 18446744073709551616.0;
  const json count = result.cell_count < beyond ? json(static_cast<std::uint64_t>(result.cell_count))
                                                : json("more than 18446744073709551615");
  return Outcome::failure(too_many_cells,
                          {{"body", body_id},
                           {"cell", feature::format_number_6dp(result.cell_size)},
                           {"count", count},
                           {"limit", analysis::max_strength_cells},
                           {"suggested", feature::format_number_6dp(result.suggested)}},
                          {body_id});
}

// The faces as sent, which a refusal names.
struct StrengthFaces {
  // Entry i here is the text of entry i in the request's list of the same name. The analysis
  // reports a fault by list and position, so the two must grow together and keep their order.
  std::vector<std::string> fixed;
  std::vector<std::string> loads;
  std::string body_id;
};

// Words every result, whether the check stopped while preparing or ran through the solve, so both
// paths answer the same fault alike. It needs nothing but its arguments, which lets it run after
// the handler has returned.
Outcome strength_outcome(const StrengthResult& result, const StrengthFaces& faces, const MaterialBase& base) {
  const std::string& body_id = faces.body_id;
  const std::string cell = feature::format_number_6dp(result.cell_size);
  // Valid only for a fault that concerns one face, since entry is used to index the lists
  // unchecked. That is why it is a callable used in those two cases and not a value worked out up
  // front.
  const auto face_text = [&] {
    return result.face_is_load ? faces.loads[result.entry] : faces.fixed[result.entry];
  };
  // Leaving the switch means success, so a new fault needs a case that returns; without one it
  // would be answered with a report that was never filled.
  switch (result.fault) {
    case StrengthResult::none: break;
    case StrengthResult::too_many_cells: return refuse_too_many_cells(result, body_id);
    case StrengthResult::kernel_failure: return refuse_kernel_error(result.error);
    case StrengthResult::no_cells:
      return Outcome::failure(no_cells, {{"body", body_id}, {"cell", cell}}, {body_id});
    case StrengthResult::face_no_cells:
      return Outcome::failure(face_no_cells, {{"face", face_text()}, {"cell", cell}, {"body", body_id}},
                              {face_text(), body_id});
    case StrengthResult::load_held:
      return Outcome::failure(load_held, {{"face", face_text()}}, {face_text(), body_id});
    case StrengthResult::unheld:
      return Outcome::failure(unheld, {{"count", result.unheld_count}, {"body", body_id}, {"cell", cell}}, {body_id});
  }
  return Outcome::success(report_json(result.report, body_id, base));
}

// Works from the cheapest refusal to the dearest: the body, its kind, the faces, the direction,
// then the sampling done by prepare_strength. Only a request that passes all of them is given to a
// worker.
Outcome check_strength(Context& context) {
  const StrengthArguments& fields = argument_fields<StrengthArguments>();
  const doc::Document& document = *context.document_slot().document;
  const std::string body_id = fields.body.read(context.args);
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) return refuse_missing_body(body_id, {body_id});
  const kernel::Shape& shape = body->brep_solid().shape;
  // A body may have no boundary shape, and asking an empty one for its solidity is avoided by
  // counting it as having no faces. That also makes the shape usable from here on, as both
  // refusals below return.
  const kernel::Solidity solidity = shape ? shape.solidity() : kernel::Solidity::no_faces;
  if (solidity == kernel::Solidity::no_faces) {
    return invalid_argument_for_entity(body_id, wire_body, wire_body_hint, json::object());
  }
  if (solidity == kernel::Solidity::sheet) return Outcome::failure(not_solid, {{"id", body_id}}, {body_id});
  const std::uint64_t face_count = shape.face_count();

  analysis::StrengthRequest request;
  StrengthFaces faces{.body_id = body_id};
  // An entry that is not text is passed on as empty text, so that resolve_strength_face is the one
  // place that words a bad face. The first face that fails ends the call, and later ones are not
  // looked at.
  for (const json& entry : fields.fixed.list(context.args)) {
    std::string text = entry.is_string() ? entry.get<std::string>() : "";
    FaceReading reading = resolve_strength_face(*body, body_id, text, face_count);
    if (reading.refusal) return std::move(*reading.refusal);
    // The index goes to the analysis and the text to the refusals, pushed side by side to keep
    // positions equal.
    request.fixed.push_back(reading.index);
    faces.fixed.push_back(std::move(text));
  }
  const LoadMembers& load = argument_fields<LoadMembers>();
  for (const json& entry : fields.loads.list(context.args)) {
    std::string text = load.face.find(entry).value_or("");
    FaceReading reading = resolve_strength_face(*body, body_id, text, face_count);
    if (reading.refusal) return std::move(*reading.refusal);
    // The force stays the total on the face, in newtons, as it was sent; it is not divided here by
    // area or by the number of cubes.
    request.loads.push_back({reading.index, load.force.read(entry)});
    faces.loads.push_back(std::move(text));
  }
  const MaterialBase base = material_base(*body, body_id);
  // Only the figures are merged. The base keeps its name and source, so a check with a sent
  // yieldStrength still reports the material the other figures came from.
  request.material = read_material(fields.material.find(context.args), base.material);
  // Scaled to length 1, so that just the direction counts: (0, 0, 5) becomes (0, 0, 1), and (3, 0,
  // 4) with length 5 becomes (0.6, 0, 0.8). The test is written as not greater than zero so that a
  // NaN length is refused too, before anything is divided by it.
  if (const json* sent = fields.build_direction.find(context.args)) {
    const Vec3 direction = point3_from_json(*sent);
    const double length = std::sqrt(dot3(direction, direction));
    if (!(length > 0.0)) return Outcome::failure(zero_direction);
    request.build_direction = Vec3{direction.x / length, direction.y / length, direction.z / length};
  }
  // Left unset when not sent, which leaves the choice of size to the analysis library; the reply
  // gives the size that was used.
  if (const json* side = fields.cell_size.find(context.args); side && side->is_number()) {
    request.cell_size = side->get<double>();
  }

  // The shape is read here; the solve, which takes most of the time, runs on a worker over what was
  // read, while every other client is answered.
  analysis::StrengthPreparation prepared =
      analysis::prepare_strength(shape, request, [&](std::uint64_t face) { return body->face_id(face); });
  // Faults found while sampling are answered at once, without starting a worker.
  if (prepared.result.fault != StrengthResult::none) return strength_outcome(prepared.result, faces, base);
  // The job outlives this handler, so it owns all it needs and captures neither the document nor
  // the body, which may change while it runs. The preparation sits behind a shared pointer so that
  // the callable can be copied without copying the samples.
  return answer_later(context, PendingWork::Kind::processor,
                      [prepared = std::make_shared<analysis::StrengthPreparation>(std::move(prepared)),
                       faces = std::move(faces), base]() -> LaterAnswer {
                        // The preparation is moved into the solve, so this callable is good for
                        // one run. It returns a second callable that puts the finished result into
                        // words, keeping the long work apart from building the reply.
                        auto result = std::make_shared<StrengthResult>(analysis::solve_prepared(std::move(*prepared)));
                        return [result, faces, base] { return strength_outcome(*result, faces, base); };
                      });
}

}  // namespace query_strength_detail

// Declares the command around check_strength. The schema is built from the same StrengthArguments
// object that the handler reads through, and needs_document is what allows the handler to
// dereference the document slot untested.
CommandDef query_strength() {
  using namespace query_strength_detail;
  const StrengthArguments& fields = argument_fields<StrengthArguments>();
  return {
      .name = "query.strength",
      .summary =
          "Will this part hold? A first-order strength check of one solid under one load case. fixed names the faces "
          "held still (bolted, clamped, glued) and loads the forces, each a TOTAL force in newtons spread evenly over "
          "one face. displacement gives max (mm, the largest movement anywhere), at and direction. stress gives max "
          "(MPa, the largest von Mises stress), at and face (the face nearest it). safetyFactor is yieldStrength over "
          "that stress - under 1 means it yields, 2 or more is the usual margin - null when nothing is stressed, and "
          "with buildDirection the smaller of that and the safetyFactor of acrossLayers. acrossLayers (only with "
          "buildDirection) gives max (MPa, the largest stress pulling two printed layers apart), at and safetyFactor "
          "(layerStrength over it). hotFaces lists up to ten faces with the highest stress next to them, highest "
          "first - where to add material. material and buildDirection echo what was used; materialName names the "
          "material the figures are for - the body's own (doc.set_material) when the check knows it, else PLA as "
          "printed - materialSource says which (body or default), and materialNote, when not null, says the body's "
          "material was not known. cellSize, cells and modelledVolume say how finely the part was sampled (equal "
          "cubes, each counting the share of it inside the part; detail smaller than one cube is not seen), "
          "thinnestWall the thickness the default size puts four cubes across, and converged and iterations whether "
          "the solve finished. convergence is the same check on cubes twice the side, with by how many per cent the "
          "displacement and the stress may be below what finer cubes would read (displacementLowBy, stressLowBy) or "
          "above it (displacementHighBy, stressHighBy; the convergence is null when nothing is stressed), and "
          "mayBeLow and mayBeHigh say so in words when either is 5 or more - a sharp inside corner's stress grows "
          "with every finer cube, and a figure that falls as the cubes shrink may read high. "
          "displacement's at is a point of the part: the cube corner that moves most, or where that corner lies "
          "outside the part, the nearest point of its surface. notModelled names what the check leaves out, so a reply is "
          "never read as more than it is: contact between parts, large deflections, buckling, fatigue and creep, "
          "stress concentrations finer than one cube, and a hold placed only to within about one cube. Refused: a sheet or wire body, a face of another body, a face that touches no cube, material not "
          "joined to a held face, a load whose every cube is held, and more than 400,000 cubes; the solve runs while other "
          "connections are answered, for the part as it stood when the check was asked, and the commands this "
          "connection sends after it wait for its answer. Lengths are "
          "millimetres, forces newtons, stresses megapascals, Z up. Nothing is changed, nothing is recorded: this is "
          "a read.",
      .schema = object_schema({fields.body, fields.fixed, fields.loads, fields.material, fields.build_direction,
                               fields.cell_size}),
      .readOnly = true,
      .handler = check_strength,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
