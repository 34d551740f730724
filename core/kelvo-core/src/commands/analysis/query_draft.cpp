// query.draft: how each face of one body leans against a pull direction.
#include <cmath>
#include <string>

#include "analysis/face_reads.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {
namespace query_draft_detail {

// Shorter than this, a pull points nowhere.
constexpr double kShortestPull = 1e-7;

// The {example} slot in the advice is filled by measure_drafts, which passes a unit z vector
// written as JSON text. Renaming the slot here means renaming the key there.
constexpr Refusal pull_zero_length{
    ErrorCode::invalid_argument, "draft.pull_direction_zero_length",
    "A pull direction of zero length points nowhere, so there is nothing to measure these faces against.",
    "Give pull a direction, e.g. {example} to pull straight up. Its length does not matter, only where it points."};

// One set of fields serves both the schema built in query_draft and the reads in measure_drafts,
// so a renamed argument changes in both places at once.
struct QueryDraftArguments {
  TextField body{"bodyId",
                 "The body entity id, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
  PointField pull{"pull",
                  point3_schema_described(
                      "The direction the part is pulled out of its mould, as {x, y, z}. Its length does not matter; "
                      "its sign does \u2014 reversing it asks about the other half of the tool. Required, no default: "
                      "an answer computed against an axis you did not choose is wrong in a way that looks right."),
                  true};
};

// The value is evaluated before the call whichever way the test goes, so a row's numbers are read
// even when undefined and then dropped. An explicit null keeps the key in the row, so rows with
// and without a reading have the same shape.
json nullable(bool defined, json value) { return defined ? std::move(value) : json(nullptr); }

Outcome measure_drafts(Context& context) {
  const QueryDraftArguments& fields = argument_fields<QueryDraftArguments>();
  const std::string id = fields.body.find(context.args).value_or("");
  // The text id is turned into a body number first, because the document is searched by number. An
  // id that finds no body ends in the refusal below, which quotes it as it was sent.
  const doc::Body* body = context.document_slot().document->find(doc::parse_number<doc::BodyNumber>(id));
  if (!body) return refuse_missing_body(id, {id});
  const Vec3 pull = fields.pull.read(context.args);
  // The test is written as "not at least" so that a NaN component, for which every ordered
  // comparison is false, is refused too. A pull of {0, 0, 1e-8} has length 1e-8, below 1e-7, and
  // is refused; {0, 0, 0.001} goes on, and is passed along unnormalised.
  if (!(std::sqrt(pull.x * pull.x + pull.y * pull.y + pull.z * pull.z) >= kShortestPull)) {
    return Outcome::failure(pull_zero_length, {{"example", "{\"x\": 0, \"y\": 0, \"z\": 1}"}}, {id});
  }
  // Starting from an explicit array makes a body that yields no rows answer with an empty list
  // instead of null.
  json faces = json::array();
  for (const analysis::FaceDraftRow& row : analysis::face_drafts(*body, pull)) {
    // Worked reading of a row: angles from -8 to -5 give 5 degrees of draft along the pull,
    // because the greatest, -5, is no more than -5. Angles from -2 to 3 pass neither that test nor
    // its opposite.
    const kernel::FaceDraft& draft = row.draft;
    // The list of key and value pairs becomes one JSON object per face. The four measured values
    // share a single condition, so they are all null or all filled, and a reader need only look at
    // defined.
    faces.push_back({{"id", row.face_id},
                     {"minAngle", nullable(draft.defined, draft.min_angle)},
                     {"maxAngle", nullable(draft.defined, draft.max_angle)},
                     {"undercut", nullable(draft.defined, draft.undercut)},
                     {"sampled", nullable(draft.defined, draft.sampled)},
                     {"defined", draft.defined}});
  }
  return Outcome::success({{"bodyId", id}, {"faces", std::move(faces)}});
}

}  // namespace query_draft_detail

// The summary is the caller's contract for signs, order and nulls, so a change to what
// measure_drafts puts in a row has to be matched in this text.
CommandDef query_draft() {
  using namespace query_draft_detail;
  const QueryDraftArguments& fields = argument_fields<QueryDraftArguments>();
  return {
      .name = "query.draft",
      .summary =
          "How each face of a body leans against a pull direction \u2014 the draft analysis that says whether a "
          "moulded or cast part can leave its tool, and which faces stop it. One row per face in query.tree's order, "
          "each with the least and greatest lean over the face in degrees: 0 for a wall parallel to the pull, "
          "\u00b190 for a face square to it, positive where the face grows along the pull (the opposite of the mould "
          "shop's sign, and the sign feature.draft takes, so a wall drafted at +5 reads +5 here). A face has at least "
          "T degrees of draft along the pull when maxAngle <= -T, and against it when minAngle >= +T; there is no "
          "threshold argument. minAngle and maxAngle are equal exactly when the face is planar. undercut is true when "
          "a face's lean spans zero, so part of it belongs to each half of the tool (the inside of a sideways bore is "
          "the everyday case); a planar face is never undercut. sampled false means exact (a plane, in closed form); "
          "true means the extremes over a finite sample of a curved face, whose true range may be wider. defined "
          "false means the face has no normal the sampler could read, and then minAngle, maxAngle, undercut and "
          "sampled are null. Nothing is changed or recorded.",
      .schema = object_schema({fields.body, fields.pull}),
      .readOnly = true,
      .handler = handled_in_copy(measure_drafts),
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
