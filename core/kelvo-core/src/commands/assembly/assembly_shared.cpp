/*
 * Holds the helpers the assembly commands lean on between the JSON of a call and the document or
 * the geometry behind it. On the way in, the readers note what was sent without judging it: a
 * wrong type becomes an empty string, an empty slot or a flag, and the refusal is left to a later
 * check. On the way out, records, limits and interfering pairs become JSON rows, and an
 * AssemblyRefusal becomes an Outcome. Other helpers work from the document itself, finding joint
 * origins, bounding boxes and face IDs. The functions keep no state of their own, though
 * part_reads_ahead consults the shared component build cache.
 */
#include "assembly_shared.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "assembly/component_build.hpp"
#include "assembly/joint_freedoms.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "component_frame/component_build.hpp"
#include "component_frame/component_file.hpp"
#include "document_frame/document_file.hpp"
#include "document_frame/exact_reads_ahead.hpp"
#include "document_frame/file_arguments.hpp"
#include "bus/command/refusals.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace assembly_shared_detail {

constexpr MessageTemplate origin_unusable{"joint.origin_face_unusable",
                                          "Face {face} is {surface}, so it has no joint origin."};
// `whose` picks the words for the part at fault: parent, child and moving have their own, and any
// other value reads as "target".
constexpr MessageTemplate origin_unusable_hint{
    "joint.origin_face_unusable.hint",
    "A joint origin is inferred from a flat face \u2014 its centre and its normal \u2014 or from a cylindrical one, "
    "which gives a hole's axis. Pick one of those on the {whose, select, parent {parent} child {child} moving {moving} "
    "other {target}} part."};

// Recursive: a phrase may hold further phrases, and each is turned into a full payload and stored
// under its own name among the arguments. A nested phrase replaces a plain argument of the same
// name, because it is written second.
json phrase_payload(const assembly::Phrase& phrase) {
  json args = message_arguments_json(phrase.args);
  for (const assembly::PhraseArgument& part : phrase.parts) args[part.name] = phrase_payload(part.phrase);
  return message_payload(phrase.text, phrase.id, args);
}

}  // namespace assembly_shared_detail

using namespace assembly_shared_detail;

// Finds the exact reads a part's recipe will need, ahead of building it. Null means there is
// nothing to read ahead: the source or recipe could not be read, the build is already cached, or
// the steps ask for no reads. Refusals met here are dropped, so a null result does not prove the
// file is good.
std::shared_ptr<ExactReadsAhead> part_reads_ahead(const Context& context, const json& args,
                                                  const std::optional<std::string>& path, bool rebuilt) {
  // read_import_source is given a copy, so whatever it does to its arguments leaves the caller's
  // as they were sent.
  json copy = args;
  ImportSource source;
  if (read_import_source(copy, "kelvo", {"kelvo"}, "Kelvo document", source, kMaxDocumentFileBytes)) return nullptr;
  json recipe;
  if (read_component_document(source.fileBytes, recipe)) return nullptr;
  const Registry& registry = *context.registry;
  // A cached build makes reading ahead pointless. `rebuilt` skips the question, so the reads are
  // looked for even when the cache holds this key.
  if (!rebuilt && assembly::component_build_cache().holds(component_build_key(recipe, source.sourceName, context, registry))) {
    return nullptr;
  }
  // Without a path of its own the recipe is resolved against the file of the open document.
  const std::filesystem::path base = path ? std::filesystem::path(*path) : context.document_slot().file_path;
  std::shared_ptr<ExactReadsAhead> reads = ExactReadsAhead::find_in_steps(recipe, base, registry);
  return reads->empty() ? nullptr : reads;
}

// Takes refusals in two forms. One with no message template already carries finished text and
// passes straight through; otherwise the arguments, nested phrases and kernel reason are gathered
// into one object for the template.
Outcome assembly_refusal(assembly::AssemblyRefusal refusal) {
  if (refusal.message.text.empty()) {
    return refusal_with_entities(refusal.code, std::move(refusal.text), std::move(refusal.hint_text),
                                 std::move(refusal.entities));
  }
  json args = message_arguments_json(refusal.args);
  for (const assembly::PhraseArgument& phrase : refusal.phrases) args[phrase.name] = phrase_payload(phrase.phrase);
  // Written last, so a kernel error takes the `reason` slot even if an argument already used that
  // name.
  if (refusal.reason) args["reason"] = kernel::kernel_error_message(*refusal.reason);
  return Outcome::failure(make_error_with_entities(refusal.code, refusal.message, refusal.hint, std::move(args),
                                                   std::move(refusal.entities)));
}

// The two bounds of one freedom's limits, which the joint's own schema only describes.
struct LimitMembers {
  // The empty schemas are enough because sent_limits uses these fields only for their names and to
  // look members up.
  SchemaField minimum{"minimum", json::object()};
  SchemaField maximum{"maximum", json::object()};
};

// Records the shape of the limits without refusing anything. {"minimum": 0, "maximum": 90} gives
// one entry with both numbers; [null, {"minimum": "a"}] gives a null entry, then one whose minimum
// is given but has no number. Anything but an object or a list leaves `shaped` false.
assembly::SentLimits sent_limits(const json& limits) {
  const LimitMembers& members = argument_fields<LimitMembers>();
  assembly::SentLimits sent;
  sent.shaped = limits.is_object() || limits.is_array();
  if (!sent.shaped) return sent;
  const auto bound = [](const json& entry, const SchemaField& member) {
    assembly::SentBound read;
    const json* found = member.find(entry);
    // JSON null counts as not given, the same as a missing member. A bound of the wrong type
    // counts as given but has no number, so the two stay distinguishable.
    read.given = found != nullptr && !found->is_null();
    if (read.given && found->is_number()) read.number = found->get<double>();
    return read;
  };
  // A single object is treated as a list of one, so both forms share the loop.
  for (const json& entry : limits.is_object() ? json::array({limits}) : limits) {
    assembly::SentLimit& limit = sent.entries.emplace_back();
    limit.null = entry.is_null();
    limit.object = entry.is_object();
    // A null or non-object entry still keeps its place in the list, so the entries after it do not
    // shift to another freedom.
    if (!limit.object) continue;
    // The object's members come in name order, so the first stranger found is the first by name.
    for (const auto& [key, value] : entry.items()) {
      if (key != members.minimum.name() && key != members.maximum.name()) {
        limit.stranger = key;
        break;
      }
    }
    limit.minimum = bound(entry, members.minimum);
    limit.maximum = bound(entry, members.maximum);
  }
  return sent;
}

// Writes one number per freedom of the kind and leaves out the spare slots. It indexes a
// three-slot array, so a kind must not have more than three freedoms.
json joint_values_json(doc::JointKind kind, const std::array<double, 3>& values) {
  json out = json::array();
  for (std::size_t i = 0; i < assembly::joint_freedoms(kind).size(); ++i) out.push_back(values[i]);
  return out;
}

// Same order and length as joint_values_json. A bound that is not set is written as null, so its
// stored number never leaks out: a minimum of -10 with no maximum gives -10 and null.
json joint_limits_json(doc::JointKind kind, const std::array<doc::JointLimit, 3>& limits) {
  const auto bound = [](double value, bool present) { return present ? json(value) : json(nullptr); };
  json out = json::array();
  for (std::size_t i = 0; i < assembly::joint_freedoms(kind).size(); ++i) {
    out.push_back({{"minimum", bound(limits[i].minimum, limits[i].has_minimum)},
                   {"maximum", bound(limits[i].maximum, limits[i].has_maximum)}});
  }
  return out;
}

json joints_json(const doc::Document& document) {
  json rows = json::array();
  for (const doc::Joint& joint : document.joints()) {
    rows.push_back({{"id", doc::id_text(joint)},
                    {"name", joint.name},
                    {"type", doc::joint_kind_wire_name(joint.type)},
                    {"parent", entity_text(doc::EntityKind::occurrence, joint.parent.value)},
                    {"child", entity_text(doc::EntityKind::occurrence, joint.child.value)},
                    {"parentOrigin", joint.parent_origin},
                    {"childOrigin", joint.child_origin},
                    {"offset", {{"x", joint.offset.x}, {"y", joint.offset.y}, {"z", joint.offset.z}}},
                    {"angle", joint.angle},
                    {"flip", joint.flip},
                    {"values", joint_values_json(joint.type, joint.values)},
                    {"limits", joint_limits_json(joint.type, joint.limits)},
                    {"featureId", entity_text(doc::EntityKind::feature, joint.feature.value)}});
  }
  return rows;
}

// Membership is stored on the placement, not on the group, so each group scans the whole placement
// list. Members therefore come out in document order, and a group that no placement points to gets
// an empty list.
json rigid_groups_json(const doc::Document& document) {
  json rows = json::array();
  for (const doc::RigidGroup& group : document.rigid_groups()) {
    json members = json::array();
    for (const doc::Occurrence& occurrence : document.occurrences()) {
      if (occurrence.rigid_group.value == group.number) members.push_back(doc::id_text(occurrence));
    }
    rows.push_back({{"id", doc::id_text(group)},
                    {"name", group.name},
                    {"occurrences", std::move(members)},
                    {"featureId", entity_text(doc::EntityKind::feature, group.feature.value)}});
  }
  return rows;
}

// An occurrence number of 0 stands for a body that sits in no placement and is written as null
// rather than as an ID.
json body_reference_json(const doc::Body& body) {
  return {{"body", body.id},
          {"occurrence",
           body.occurrence == 0 ? json(nullptr) : json(entity_text(doc::EntityKind::occurrence, body.occurrence))}};
}

// Both body pointers are dereferenced, so the pair must be used while its document still holds
// those bodies. A pair without a box is still reported, with null in its place.
json interfering_pair_json(const assembly::InterferingPair& pair) {
  const auto point = [](const Vec3& p) { return json{{"x", p.x}, {"y", p.y}, {"z", p.z}}; };
  return {
      {"bodies", json::array({body_reference_json(*pair.left), body_reference_json(*pair.right)})},
      {"volume", pair.volume},
      {"boundingBox", pair.box ? json{{"min", point(pair.box->min)}, {"max", point(pair.box->max)}} : json(nullptr)}};
}

json body_pair_json(const assembly::BodyPair& pair) {
  return {{"bodies", json::array({body_reference_json(*pair.first), body_reference_json(*pair.second)})}};
}

// Keeps the count and the positions: ["oc:1", 5] gives "oc:1" and an empty string. A null pointer
// and a value that is not a list both give no entries, so callers cannot tell those from an empty
// list.
std::vector<std::string> entry_texts(const json* list) {
  std::vector<std::string> texts;
  if (!list || !list->is_array()) return texts;
  for (const json& entry : *list) texts.push_back(entry_text(entry));
  return texts;
}

assembly::BodyNames body_names(const ArgumentField& bodies, const ArgumentField& occurrences, const json& args) {
  return {entry_texts(member_of(bodies, args)), entry_texts(member_of(occurrences, args))};
}

const doc::Body* NamedBody::find(const doc::Document& document,
    std::string_view id) { return document.find(doc::parse_number<doc::BodyNumber>(id)); }
Outcome NamedBody::unknown(std::string_view id) { return assembly_refusal(assembly::unknown_body(std::string(id))); }

// Returns a pointer into `args`, good only as long as that object lives unchanged. Null means the
// key is absent or `args` is not an object; a member holding JSON null gives a real pointer.
const json* member_of(const ArgumentField& field, const json& args) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(field.name());
  return found == args.end() ? nullptr : &*found;
}

// Strict about type: 1 and "true" both count as false, as does a missing member. Callers that must
// tell "false" from "not sent" have to test presence first.
bool is_true(const ArgumentField& field, const json& args) {
  const json* value = member_of(field, args);
  return value && value->is_boolean() && value->get<bool>();
}

// 45 sets the number, [0, 90, null] sets a list whose third slot is empty, and anything else, such
// as text, sets neither, which leaves the caller to refuse it.
assembly::SentSweepEnd sent_sweep_end(const json& end) {
  assembly::SentSweepEnd sent;
  if (end.is_number()) sent.number = end.get<double>();
  if (!end.is_array()) return sent;
  sent.list.emplace();
  for (const json& entry : end) {
    sent.list->push_back(entry.is_number() ? std::optional<double>(entry.get<double>()) : std::nullopt);
  }
  return sent;
}

// No member is marked as required, so {"x": 5} fits the schema, while a misspelt axis does not.
json offset_schema(std::string description) {
  const json number = {{"type", "number"}};
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", number}, {"y", number}, {"z", number}}},
          {"additionalProperties", false}};
}

// A value that is not an object is treated like a missing one and gives the default point, with no
// refusal.
Vec3 optional_point_argument(const ArgumentField& field, const json& args) {
  const json* found = member_of(field, args);
  if (!found || !found->is_object()) return {};
  return read_defaulted_point(*found);
}

// Writes `frame` and `body` only on success and `refusal` only on failure, so a caller must test
// the result before using any of them.
bool joint_origin_from_face(const doc::Document& document, const std::string& face, std::string_view whose,
                            assembly::JointFrame& frame, std::uint64_t& body, Outcome& refusal) {
  kernel::Face described;
  if (!read_face_argument(document, face, described, refusal)) return false;
  const std::optional<assembly::JointFrame> origin = assembly::joint_origin_of_face(described);
  if (!origin) {
    refusal = Outcome::failure(make_error_with_entities(
        ErrorCode::invalid_argument, origin_unusable, origin_unusable_hint,
        {{"face", face}, {"surface", surface_kind_message(described)}, {"whose", whose}}, {face}));
    return false;
  }
  frame = *origin;
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(face);
  // The body number comes from the owner part of the face ID; 0 means the ID names no owner.
  body = parsed && parsed->owner ? *parsed->owner : 0;
  return true;
}

std::string entry_text(const json& entry) { return entry.is_string() ? entry.get<std::string>() : std::string(); }

// With `whole` set, an ID that belongs to an owner, such as a face of a body, gives nothing;
// without it the kind is returned either way.
std::optional<doc::EntityKind> id_kind(const std::string& text, bool whole) {
  const std::optional<doc::EntityId> parsed = doc::parse_entity_id(text);
  if (!parsed || (whole && parsed->owner)) return std::nullopt;
  return parsed->kind;
}

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
}

// The union of the boxes of the bodies that have geometry; all zero when none has.
Box new_bodies_box(const doc::Document& document, const std::vector<std::string>& ids) {
  // Stays empty until the first body with geometry. Starting from a zero box instead would stretch
  // the union to the origin for parts that lie away from it.
  std::optional<Box> box;
  for (const std::string& id : ids) {
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id));
    if (!body) continue;
    std::optional<Box> own;
    // The exact solid is preferred, and the mesh is measured only when there is no solid or it is
    // empty. A body with neither is skipped.
    if (const kernel::Solid* solid = body->find_brep_solid(); solid && !solid->empty()) {
      own = solid->bounds();
    } else if (const mesh::Triangles* triangles = body->mesh_triangles(); triangles && !triangles->positions.empty()) {
      std::vector<Vec3> points;
      // Positions are flat x, y, z triples. The bound ignores an incomplete tail: with 7 numbers
      // it reads the points at 0 and 3 and stops.
      for (std::size_t i = 0; i + 2 < triangles->positions.size(); i += 3) {
        points.push_back({triangles->positions[i], triangles->positions[i + 1], triangles->positions[i + 2]});
      }
      own = points_bounds(points);
    }
    if (!own) continue;
    if (!box) {
      box = own;
      continue;
    }
    // Grows the box axis by axis: x from 5 to 8 joined with x from 7 to 12 becomes 5 to 12.
    box->min = {std::min(box->min.x, own->min.x), std::min(box->min.y, own->min.y), std::min(box->min.z, own->min.z)};
    box->max = {std::max(box->max.x, own->max.x), std::max(box->max.y, own->max.y), std::max(box->max.z, own->max.z)};
  }
  return box.value_or(Box{});
}

// An ID that matches no body still gets its key, with an empty list, so a caller can look up any
// ID it passed in.
json face_ids_of(const doc::Document& document, const std::vector<std::string>& body_ids) {
  json faces = json::object();
  for (const std::string& id : body_ids) {
    json list = json::array();
    if (const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id))) {
      // The index into face_names is what face_id takes, so the list follows the body's own face
      // order.
      for (std::size_t i = 0; i < body->face_names.size(); ++i) list.push_back(body->face_id(i));
    }
    faces[id] = std::move(list);
  }
  return faces;
}

}  // namespace kelvo::bus
