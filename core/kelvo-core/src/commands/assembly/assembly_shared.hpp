#pragma once
// What the assembly commands share: their checks' refusals as command refusals, the `offset`
// argument, joint origins read from face arguments, and the reading of id texts.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembly/assembly_refusal.hpp"
#include "assembly/interference_checks.hpp"
#include "assembly/interference_report.hpp"
#include "assembly/joint_checks.hpp"
#include "assembly/joint_frames.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

class ExactReadsAhead;
struct Context;

Outcome assembly_refusal(assembly::AssemblyRefusal refusal);

// The STEP and IGES files the build of the part a call names by its `content` or `path` will read,
// to be read ahead of it; null when there are none, when the build is kept already (unless
// `rebuilt`: a linked part is built anew every time), or when the part cannot be read, which the
// handler then refuses in its own words. A recipe's files are found beside the `path` sent, else
// beside the open document's file.
std::shared_ptr<ExactReadsAhead> part_reads_ahead(const Context& context, const json& args,
                                                  const std::optional<std::string>& path, bool rebuilt);

// A joint's `limits` as sent, for the joint checks to read.
assembly::SentLimits sent_limits(const json& limits);

// A body an assembly command names, refused in the words of the interference checks.
struct NamedBody {
  static const doc::Body* find(const doc::Document& document, std::string_view id);
  static Outcome unknown(std::string_view id);
};

// Whether the field's member is the boolean true: anything else, absent included, is false.
bool is_true(const ArgumentField& field, const json& args);
// The field's member as sent; null when the arguments lack it.
const json* member_of(const ArgumentField& field, const json& args);

// A sweep end as sent, for the sweep checks to read.
assembly::SentSweepEnd sent_sweep_end(const json& end);

// {x, y, z} numbers in millimetres, no other members, none required.
json offset_schema(std::string description);
// The object argument's x, y and z; absent, or a member missing: 0.
Vec3 optional_point_argument(const ArgumentField& field, const json& args);

// The joint origin of the face an argument names; `whose` ("parent", "child", "moving", "target")
// says in the refusal which part it was to be on. The face's body number goes to `body`.
bool joint_origin_from_face(const doc::Document& document, const std::string& face, std::string_view whose,
                            assembly::JointFrame& frame, std::uint64_t& body, Outcome& refusal);

// An entry of an id list as text: the empty text when it is not a text.
std::string entry_text(const json& entry);
// The kind of record a text would name as an id, whatever the document holds; none for no id, and,
// with `whole`, for an id with an owner part.
std::optional<doc::EntityKind> id_kind(const std::string& text, bool whole = false);
std::string entity_text(doc::EntityKind kind, std::uint64_t number);

// The first as many values, and one {minimum, maximum} per freedom (null for an absent bound), as
// the kind has freedoms.
json joint_values_json(doc::JointKind kind, const std::array<double, 3>& values);
json joint_limits_json(doc::JointKind kind, const std::array<doc::JointLimit, 3>& limits);

// One row per joint, as query.joints lists them, and one per rigid group with the placements it
// welds.
json joints_json(const doc::Document& document);
json rigid_groups_json(const doc::Document& document);

// {"body": id, "occurrence": the owning placement's id, or null for a loose body}.
json body_reference_json(const doc::Body& body);
// {"bodies": [left, right], "volume", "boundingBox"}, the box null for a pair that only touches.
json interfering_pair_json(const assembly::InterferingPair& pair);
// {"bodies": [first, second]}.
json body_pair_json(const assembly::BodyPair& pair);
// The texts of an id list argument as sent, an entry that is no text as the empty text; none for
// a value that is no list.
std::vector<std::string> entry_texts(const json* list);
// The bodies the two lists name.
assembly::BodyNames body_names(const ArgumentField& bodies, const ArgumentField& occurrences, const json& args);

// What a command that brings new bodies in answers about them: the union of their boxes (all zero
// when none has geometry), and each body's face ids, an empty list for a body that is gone.
Box new_bodies_box(const doc::Document& document, const std::vector<std::string>& ids);
json face_ids_of(const doc::Document& document, const std::vector<std::string>& body_ids);

}  // namespace kelvo::bus
