#include "assembly_shared.hpp"

#include <algorithm>
#include <optional>

#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace assembly_shared_detail {

constexpr MessageTemplate origin_unusable{"joint.origin_face_unusable",
                                          "Face {face} is {surface}, so it has no joint origin."};
constexpr MessageTemplate origin_unusable_hint{
    "joint.origin_face_unusable.hint",
    "A joint origin is inferred from a flat face \u2014 its centre and its normal \u2014 or from a cylindrical one, "
    "which gives a hole's axis. Pick one of those on the {whose, select, parent {parent} child {child} moving {moving} "
    "other {target}} part."};

json phrase_payload(const assembly::Phrase& phrase) {
  json args = message_args_json(phrase.args);
  for (const assembly::PhraseArgument& part : phrase.parts) args[part.name] = phrase_payload(part.phrase);
  return message_payload(phrase.text, phrase.id, args);
}

}  // namespace assembly_shared_detail

using namespace assembly_shared_detail;

Outcome assembly_refusal(assembly::AssemblyRefusal refusal) {
  if (refusal.message.text.empty()) {
    return refusal_with_entities(refusal.code, std::move(refusal.text), std::move(refusal.hint_text),
                                 std::move(refusal.entities));
  }
  json args = message_args_json(refusal.args);
  for (const assembly::PhraseArgument& phrase : refusal.phrases) args[phrase.name] = phrase_payload(phrase.phrase);
  if (refusal.reason) args["reason"] = kernel::kernel_error_message(*refusal.reason);
  return Outcome::failure(make_error_with_entities(refusal.code, refusal.message, refusal.hint, std::move(args),
                                                   std::move(refusal.entities)));
}

json offset_schema(std::string description) {
  const json number = {{"type", "number"}};
  return {{"type", "object"},
          {"description", std::move(description)},
          {"properties", {{"x", number}, {"y", number}, {"z", number}}},
          {"additionalProperties", false}};
}

Vec3 optional_point_argument(const json& args, std::string_view key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_object()) return {};
  const auto member = [&](const char* name) {
    const auto at = found->find(name);
    return at != found->end() && at->is_number() ? at->get<double>() : 0.0;
  };
  return {member("x"), member("y"), member("z")};
}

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
  body = parsed && parsed->owner ? *parsed->owner : 0;
  return true;
}

std::string entry_text(const json& entry) { return entry.is_string() ? entry.get<std::string>() : std::string(); }

std::vector<std::string> entities_if_id(const std::string& text, const std::optional<doc::EntityId>& parsed) {
  if (parsed) return {text};
  return {};
}

std::string entity_text(doc::EntityKind kind, std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(kind, number));
}

// The union of the boxes of the bodies that have geometry; all zero when none has.
Box new_bodies_box(const doc::Document& document, const std::vector<std::string>& ids) {
  std::optional<Box> box;
  for (const std::string& id : ids) {
    const doc::Body* body = document.find_body(id);
    if (!body) continue;
    std::optional<Box> own;
    if (const kernel::Solid* solid = body->find_brep_solid(); solid && !solid->empty()) {
      own = solid->bounds();
    } else if (const mesh::Triangles* triangles = body->mesh_triangles(); triangles && !triangles->positions.empty()) {
      std::vector<Vec3> points;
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
    box->min = {std::min(box->min.x, own->min.x), std::min(box->min.y, own->min.y), std::min(box->min.z, own->min.z)};
    box->max = {std::max(box->max.x, own->max.x), std::max(box->max.y, own->max.y), std::max(box->max.z, own->max.z)};
  }
  return box.value_or(Box{});
}

json face_ids_of(const doc::Document& document, const std::vector<std::string>& body_ids) {
  json faces = json::object();
  for (const std::string& id : body_ids) {
    json list = json::array();
    if (const doc::Body* body = document.find_body(id)) {
      for (std::size_t i = 0; i < body->face_names.size(); ++i) list.push_back(body->face_id(i));
    }
    faces[id] = std::move(list);
  }
  return faces;
}

}  // namespace kelvo::bus
