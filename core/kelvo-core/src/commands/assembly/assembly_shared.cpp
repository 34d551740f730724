#include "assembly_shared.hpp"

#include "document/document.hpp"
#include "kernel/solid.hpp"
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

}  // namespace assembly_shared_detail

using namespace assembly_shared_detail;

Outcome assembly_refusal(assembly::AssemblyRefusal refusal) {
  return Outcome::failure(make_error_with_entities(refusal.code, refusal.message, refusal.hint, std::move(refusal.args),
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

}  // namespace kelvo::bus
