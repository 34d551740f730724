// query.mass_properties: the engineering mass report of bodies and placements, with their rollup.
#include <optional>
#include <string>
#include <vector>

#include "analysis/mass_report.hpp"
#include "analysis_reads.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/record_lookups.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly.hpp"
#include "document/construction.hpp"
#include "document/document.hpp"
#include "document/entity_sentences.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_mass_properties_detail {

// Declares the arguments once for two readers: query_mass_properties() builds the schema from
// these fields and weigh() reads the same fields out of the call. From there read_mass() turns the
// frame text into an InertiaFrame and the entities into a flat list of named bodies, refuses
// repeats and runs the analysis, and weigh() writes the result as JSON. A field added here must
// also go into object_schema and into the read_mass() call, or it is undeclared or ignored.
struct MassArguments {
  IdListField entities{"entities",
                       "What to weigh: body ids (\"bd:1\") and component placement ids (\"oc:1\") in any mixture; a "
                       "placement brings in every body it owns, nested placements included. Each body may be "
                       "reached once. Absent: every body in the document.",
                       "A body id (\"bd:1\") or a component placement id (\"oc:1\")."};
  NumberField density{"density",
                      json{{"type", "number"},
                           {"exclusiveMinimum", 0},
                           {"description",
                            "A uniform density in g/cm3 for every body named, overriding their materials (\"weigh it "
                            "all in aluminium\": 2.7). Absent: each body's own material, else no mass."}},
                      false};
  TextField frame{"frame",
                  "Where the inertia tensor is taken: \"com\" about each body's own centre of mass in world axes, "
                  "\"world\" about the document origin in world axes, or a coordinate system's id (\"cs:1\") about "
                  "its origin in its axes. A construction plane is refused.",
                  {.fallback = "com"}};
};

// The last resort of read_frame(): text that parses as no id, and an id of a kind that cannot be a
// frame, such as a body's, both end here.
constexpr Refusal unknown_frame{
    ErrorCode::invalid_argument, "mass_properties.frame_command_knows", "\"{frame}\" is not a frame this command knows.",
    "Send \"com\" for each body's own centre of mass, \"world\" for the document origin and axes, or a coordinate "
    "system's cs: ID."};
// Raised on the kind of the id alone. The plane is not looked up, so an id of a plane the document
// does not hold gets this answer too.
constexpr Refusal plane_frame{
    ErrorCode::invalid_argument, "mass_properties.plane_plane_mass_properties",
    "{frame} is a plane, and a plane cannot be a mass-properties frame: its in-plane axes derive from its normal by "
    "convention, so a tensor in them would be about axes nobody chose.",
    "Send \"com\", \"world\", or a coordinate system's cs: ID \u2014 construct.coordinate_system turns a chosen "
    "origin and axes into one."};
// Covers whatever read_entries() cannot turn into bodies: text that is no id, an id of another
// kind, a body id that carries an owner, and a JSON value that is not a string. The last is quoted
// as its JSON text, so a bare 7 is reported as "7".
constexpr Refusal not_weighable{
    ErrorCode::invalid_argument, "mass_properties.something_query_mass_properties_weigh",
    "\"{id}\" is not something query.mass_properties can weigh.",
    "Name a body (\"bd:1\") or a component placement (\"oc:1\"), or omit entities for every body in the document. "
    "query.tree lists both."};
constexpr MessageTemplate unknown_system_hint{
    "entity.unknown_coordinate_system.hint",
    "query.tree lists the coordinate systems this document holds, under Construction."};
constexpr MessageTemplate placement_not_found_hint{"placement.not_found.hint_mass_properties",
                                                   "Call query.tree for the placements that exist."};
// read_mass() chooses between this message and both_name by comparing the names under which the
// two colliding entries came in. Sending bd:1 twice gives equal names and so this one.
constexpr MessageTemplate named_twice{"mass_rollup.named_twice", "{first} is named twice."};
// The later entry is spoken first. If an entry named oc:1 and then one named bd:1 hold the same
// body bd:1, this reads "bd:1 and oc:1 both name bd:1."
constexpr MessageTemplate both_name{"mass_rollup.both_name", "{second} and {first} both name {body}."};
constexpr MessageTemplate named_twice_hint{
    "mass_rollup.named_twice.hint",
    "Name each body once. The combined rollup is a sum, so a repeat would be a wrong number rather than a harmless "
    "one."};

// Returns a refusal, or nothing once `frame` is set. On a refusal `frame` keeps whatever it held
// before, so the caller must stop there, as read_mass() does.
std::optional<Outcome> read_frame(const doc::Document& document, const std::string& text, analysis::InertiaFrame& frame) {
  if (text == "com") {
    frame = analysis::centre_of_mass_frame();
    return std::nullopt;
  }
  if (text == "world") {
    frame = analysis::world_frame();
    return std::nullopt;
  }
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  // Gives `kind` a value even when the text did not parse. That value means nothing by itself,
  // which is why the tests below check `id` as well.
  const doc::EntityKind kind = id ? id->kind : doc::EntityKind::document;
  if (id && kind == doc::EntityKind::coordinate_system) {
    // Shape and existence fail differently: a well-formed cs: id that the document does not hold
    // is an unknown entity, with a hint towards query.tree, while text of the wrong shape falls
    // through to unknown_frame.
    const doc::CoordinateSystem* system = document.find(doc::parse_number<doc::CoordinateSystemNumber>(text));
    if (!system) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_coordinate_system_message,
                                                       unknown_system_hint, {{"id", text}}, {text}));
    }
    frame = analysis::coordinate_system_frame(id_text(*system), system->origin, system->x_axis, system->y_axis);
    return std::nullopt;
  }
  // Base planes and constructed planes are refused alike, since the reason given, in-plane axes
  // that follow from the normal by convention, is the same for both.
  if (id && (kind == doc::EntityKind::construction_plane || kind == doc::EntityKind::origin_plane)) {
    return Outcome::failure(plane_frame, {{"frame", text}}, {text});
  }
  return Outcome::failure(unknown_frame, {{"frame", text}});
}

// Flattens the request into one entry per body reached, each carrying the name it was reached by.
// Entries point at bodies inside `document`, so the document must stay unchanged while they are in
// use. A body reached twice is entered twice; catching that is left to read_mass(). The first bad
// item ends the read.
std::optional<Outcome> read_entries(const doc::Document& document, const json* sent,
                                    std::vector<analysis::WeighedEntry>& entries) {
  // A null pointer means the argument was absent and selects every body. An empty array is a
  // different request: it passes this test, the loop below finds nothing, and no body is entered.
  if (!sent) {
    for (const doc::Body& body : document.bodies()) entries.push_back({body.id, &body});
    return std::nullopt;
  }
  // A value that is not an array is read as an empty list, so it adds no entries instead of being
  // iterated as something else.
  for (const json& item : sent->is_array() ? *sent : json::array()) {
    const std::string text = item.is_string() ? item.get<std::string>() : item.dump();
    // Parsing is tried on strings alone. Any other JSON value leaves `id` empty and so reaches the
    // not_weighable branch with its dumped text.
    const std::optional<doc::EntityId> id = item.is_string() ? doc::parse_entity_id(text) : std::nullopt;
    // The owner test keeps an id that names a body through an owner out of this branch, because
    // the number lookup below is for a plain body id. Such an id is refused as not weighable.
    if (id && id->kind == doc::EntityKind::body && !id->owner) {
      const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(text));
      if (!body) return refuse_missing_body(text, {text});
      entries.push_back({text, body});
    } else if (id && id->kind == doc::EntityKind::occurrence) {
      const doc::Occurrence* placement = document.find(doc::parse_number<doc::PlacementNumber>(text));
      if (!placement) {
        return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, doc::placement_not_found,
                                                         placement_not_found_hint, {{"id", text}}, {text}));
      }
      // One placement may add several entries or none, and the sent text is handed over with it so
      // that a later clash can be traced to what the caller wrote. The entries are moved out of a
      // temporary that lives until the loop ends.
      for (analysis::WeighedEntry& entry : analysis::placement_entries(document, placement->number, text)) {
        entries.push_back(std::move(entry));
      }
    } else {
      return Outcome::failure(not_weighable, {{"id", text}});
    }
  }
  return std::nullopt;
}

// Absence becomes an explicit JSON null, so the key stays in the row and a missing mass cannot be
// mistaken for zero.
json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// The members a record that encloses material carries, into `row`.
void put_figures(json& row, const analysis::MassFigures& figures) {
  // Volume, area and centre are written unconditionally because they come from shape alone;
  // density, mass and inertia below may each be missing.
  row["volume"] = figures.volume;
  row["area"] = figures.area;
  row["cog"] = doc::vec3_json(figures.centre);
  row["density"] = optional_number(figures.density);
  row["mass"] = optional_number(figures.mass);
  if (const auto& t = figures.inertia) {
    // The products are written as they stand, without a change of sign. By the convention in the
    // command's summary, a reader building the tensor negates them: its first row is ixx, -ixy,
    // -ixz.
    row["inertia"] = {{"ixx", t->ixx}, {"iyy", t->iyy}, {"izz", t->izz}, {"ixy", t->ixy}, {"ixz", t->ixz}, {"iyz", t->iyz}};
  } else {
    row["inertia"] = nullptr;
  }
  json axes = json::array();
  for (const Vec3& axis : figures.principal_axes) axes.push_back(doc::vec3_json(axis));
  // The moments can be null while the axes and radii are still given: moments need a mass, whereas
  // a uniform density cancels out of the other two.
  row["principal"] = {{"axes", std::move(axes)},
                      {"moments", figures.principal_moments ? json(*figures.principal_moments) : json(nullptr)},
                      {"radiiOfGyration", figures.radii_of_gyration}};
}

// Both kinds of row carry the same top-level keys, so a reader can index any of them without first
// testing `solid`.
json mass_row_json(const analysis::MassRow& body) {
  json row = {{"id", body.id}, {"solid", body.solid.has_value()}};
  if (body.solid) {
    put_figures(row, *body.solid);
    return row;
  }
  // This list must match the keys put_figures() writes; one added there alone would be missing
  // from sheet and wire rows. Here "principal" is null as a whole, whereas a solid row has an
  // object whose moments may be null.
  for (const char* key : {"volume", "area", "cog", "density", "mass", "inertia", "principal"}) row[key] = nullptr;
  return row;
}

// The JSON side of the command: it fetches arguments, leaves the reading and refusing to
// read_mass(), and formats what comes back.
Outcome weigh(Context& context) {
  const MassArguments& fields = argument_fields<MassArguments>();
  // The document pointer is dereferenced without a test, which relies on the needs_document flag
  // in the definition below. Presence of entities is asked separately from the list itself, so
  // that absent can be passed on as null.
  const MassRead read =
      read_mass(*context.document_slot().document,
                fields.entities.present(context.args) ? &fields.entities.list(context.args) : nullptr,
                fields.density.find(context.args), fields.frame.read(context.args));
  // Must come before the report is touched: after a refusal the report may be empty or only partly
  // filled.
  if (read.refusal) return *read.refusal;
  const analysis::MassReport& weighed = read.report;
  json report = {{"bodies", json::array()}, {"combined", nullptr}};
  for (const analysis::MassRow& row : weighed.bodies) report["bodies"].push_back(mass_row_json(row));
  if (weighed.combined) {
    // Assigns the object first and lets put_figures() add to it. In the other order this
    // assignment would replace the figures. Without a rollup, "combined" keeps the null it started
    // with.
    report["combined"] = {{"count", weighed.combined->count}, {"measured", weighed.combined->measured}};
    put_figures(report["combined"], weighed.combined->figures);
  }
  report["units"] = "mm";
  report["upAxis"] = "Z";
  // Reports the name held by the resolved frame, not the argument text.
  report["frame"] = read.frame.name;
  return Outcome::success(std::move(report));
}

}  // namespace query_mass_properties_detail

// The report without its JSON, kept outside the detail namespace. Checks run in a fixed order,
// frame, entities, repeats, then the weighing itself, and the first failure is the one returned.
// Callers must look at `refusal` before they use `report`.
MassRead read_mass(const doc::Document& document, const json* entities, std::optional<double> density,
                   const std::string& frame) {
  using namespace query_mass_properties_detail;
  MassRead read;
  if (std::optional<Outcome> refusal = read_frame(document, frame, read.frame)) {
    read.refusal = std::move(refusal);
    return read;
  }
  std::vector<analysis::WeighedEntry> weighed;
  if (std::optional<Outcome> refusal = read_entries(document, entities, weighed)) {
    read.refusal = std::move(refusal);
    return read;
  }
  // Runs on the flattened list, since a body sent directly can clash with one brought in by a
  // placement, which the sent ids alone would not show. The result holds two indices into
  // `weighed`.
  if (const std::optional<analysis::RepeatedBody> repeated = analysis::first_repeated_body(weighed)) {
    const std::string& first = weighed[repeated->first].name;
    const std::string& second = weighed[repeated->second].name;
    read.refusal = Outcome::failure(make_error_with_entities(
        ErrorCode::invalid_argument, first == second ? named_twice : both_name, named_twice_hint,
        {{"first", first}, {"second", second}, {"body", weighed[repeated->second].body->id}}, {second, first}));
    return read;
  }
  // Written as a negated comparison so that NaN is caught along with zero and negative numbers:
  // NaN > 0 is false, so it is dropped too. A dropped density behaves as if none had been sent,
  // and the bodies' materials apply. The parameter is a copy, so the caller's value is untouched.
  if (density && !(*density > 0.0)) density.reset();
  kernel::KernelError error;
  read.report = analysis::mass_report(weighed, density, read.frame, error);
  // The report has already been assigned at this point, so the refusal is what marks it as
  // unusable.
  if (error.reports_failure()) read.refusal = refuse_kernel_error(error);
  return read;
}

// Ties the pieces together: the schema comes from the fields weigh() reads, and
// mass_read_representations sets which kinds of body are accepted.
CommandDef query_mass_properties() {
  using namespace query_mass_properties_detail;
  const MassArguments& fields = argument_fields<MassArguments>();
  return {
      .name = "query.mass_properties",
      .summary =
          "The engineering mass-properties report: for each body named, or every body of the document, its volume "
          "(mm3), surface area (mm2), centre of gravity cog (mm, world axes), density (g/cm3), mass (g), moments and "
          "products of inertia (g.mm2) in the chosen frame, and principal axes, moments and radii of gyration (mm); "
          "plus combined, the rollup over everything named, which is how an assembly is weighed.\n\n"
          "entities absent means every body; a \"bd:\" names one body, an \"oc:\" a component placement with every "
          "body it owns, nested placements included. Each body may be reached only once, because the rollup is a "
          "sum.\n\n"
          "Density: the density argument when sent (it overrides every material), else the density of the material "
          "doc.set_material assigned the body, else none; every row says which number fed it in its own density key "
          "(g/cm3 or null). With a density, mass is in grams and inertia in g.mm2; without one those keys are null, "
          "because a made-up number would be worse than a missing one. Rows may differ in density (a steel pin in an "
          "ABS housing): combined then carries the true mass-weighted rollup with a null density of its own, and "
          "combined's mass is null unless every solid row had a density. The principal axes and the radii of "
          "gyration do not depend on a uniform density (a radius of gyration is sqrt(I/m), the density cancels).\n\n"
          "frame: \"com\" (default) about each body's own centre of mass in world axes, the rollup's about the "
          "combined centre; \"world\" about the document origin in world axes; a coordinate system's cs: id about "
          "its origin in its axes. A construction plane is refused by name, because its in-plane axes derive from "
          "its normal by convention, so a tensor in them would be about axes nobody chose; construct.coordinate_system "
          "turns a chosen frame into something this argument takes. Principal properties are always about the centre "
          "of mass whatever frame says. ixx is the moment integral of (y2+z2) dm and ixy the product integral of xy "
          "dm, positive integrals as a handbook tabulates them; the tensor's off-diagonals are their negatives.\n\n"
          "A sheet or wire body answers solid: false with every measurement null (its area or length is for "
          "query.measure). A mesh body (a scan made a body with body.from_reference_mesh) is weighed off its own "
          "triangles when they close into one consistently wound surface and joins combined like any solid; an open "
          "or inconsistently wound one answers solid: false as a sheet does. combined sums the solid rows only and "
          "says so: count is every row, measured how many fed the sums; it is null when no row is solid. Nothing is "
          "changed and nothing is recorded.",
      .schema = object_schema({fields.entities, fields.density, fields.frame}),
      .readOnly = true,
      .handler = weigh,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = mass_read_representations,
  };
}

}  // namespace kelvo::bus
