// query.wall_thickness: how thick the wall behind each face of one body is.
#include <string>

#include "analysis_reads.hpp"
#include "analysis/face_reads.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "modelling/body_edit_support.hpp"

namespace kelvo::bus {
namespace query_wall_thickness_detail {

// One field object serves both sides: the schema in query_wall_thickness is built from it and
// measure_walls parses with it, so a change to the key or to the required flag reaches both
// together.
struct WallThicknessArguments {
  TextField body{"bodyId",
                 "The body entity id, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
};

// The handler adds no measuring of its own. It turns the rows of read_walls into JSON in the order
// they come, and hands a refusal back before any row is built, so an answer never mixes the two.
Outcome measure_walls(Context& context) {
  const std::string id = argument_fields<WallThicknessArguments>().body.find(context.args).value_or("");
  const WallsRead read = read_walls(*context.document_slot().document, id);
  if (read.refusal) return *read.refusal;
  json faces = json::array();
  for (const analysis::FaceWallRow& row : read.rows) {
    const kernel::FaceWallThickness& wall = row.wall;
    // Both figures go out as null when the wall is not defined, so a caller cannot take whatever
    // the struct holds for a thickness. The keys stay in the row either way.
    faces.push_back({{"id", row.face_id},
                     {"minThickness", wall.defined ? json(wall.min_thickness) : json(nullptr)},
                     {"maxThickness", wall.defined ? json(wall.max_thickness) : json(nullptr)},
                     {"defined", wall.defined}});
  }
  return Outcome::success({{"bodyId", id}, {"faces", std::move(faces)}});
}

}  // namespace query_wall_thickness_detail

// Shared with read_answer, which checks a wall requirement on the same rows this command reports.
// Callers must test refusal before using rows: on a refusal rows is left empty, which would
// otherwise look like a body without faces.
WallsRead read_walls(const doc::Document& document, const std::string& body_id) {
  WallsRead read;
  const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(body_id));
  if (!body) {
    read.refusal = refuse_missing_body(body_id, {body_id});
    return read;
  }
  read.rows = analysis::face_walls(*body);
  return read;
}

// measure_walls dereferences the slot's document at once, so needs_document has to stay true. The
// representations list is also what refuse_untaught_read passes for a wall read, which keeps a
// requirement and the command agreeing on the bodies they take.
CommandDef query_wall_thickness() {
  using namespace query_wall_thickness_detail;
  return {
      .name = "query.wall_thickness",
      .summary =
          "How thick the wall is behind each face of a body \u2014 the check that says whether a shelled, cast or "
          "moulded part is thin anywhere, and which face is thin. One row per face in query.tree's order with the "
          "least and greatest thickness over the face in millimetres; minThickness is the number to compare with "
          "what the process needs, and there is no threshold argument. Each measurement fires a ray from a point on "
          "the face along its inward normal, into the material, and takes the distance to the first face it meets, "
          "so on a tube's bore it reports the wall and not the hole. It is a ray thickness rather than a rolling-ball "
          "one, so where two walls are not parallel it reads long (a corner's true minimum runs across the diagonal, "
          "which the inward normal misses). The face is sampled on a grid rather than solved, so a thin spot smaller "
          "than the sampling can be missed and the true minimum may be smaller than reported. defined is false where "
          "nothing on the face could be measured, and then minThickness and maxThickness are null: when the body has "
          "no solid in it (a surface or wire body has no material side; measure across its two faces with "
          "query.measure), when every ray leaves the body without meeting a far wall, or when the face has no normal "
          "the sampler could read. Nothing is changed or recorded.",
      .schema = object_schema({argument_fields<WallThicknessArguments>().body}),
      .readOnly = true,
      .handler = handled_in_copy(measure_walls),
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = wall_read_representations,
  };
}

}  // namespace kelvo::bus
