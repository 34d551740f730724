#pragma once
// The undo payloads of the model's own records: bodies, sketches, construction and reference
// geometry, canvases, parameters, the timeline and the facts that change no geometry. Their kinds
// are set up, with their restores, in undo_restore.cpp.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/body.hpp"
#include "document/construction.hpp"
#include "document/record_images.hpp"
#include "document/record_tables.hpp"
#include "document/shared_list.hpp"
#include "document/timeline.hpp"
#include "document/undo_record.hpp"
#include "document/recorded.hpp"
#include "kelvo/values.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

// In the change entries an empty value clears what the target holds.
struct AppearanceChange {
  std::string entity_id;  // "bd:<n>", "fc:<body>.<face>" or "oc:<n>"
  std::optional<Colour> colour;

  bool operator==(const AppearanceChange&) const = default;
};

struct MaterialChange {
  std::string body_id;
  std::optional<Material> material;

  bool operator==(const MaterialChange&) const = default;
};

struct SheetMetalRuleChange {
  std::string body_id;
  std::optional<SheetMetalRule> rule;

  bool operator==(const SheetMetalRuleChange&) const = default;
};

struct FeatureIntentChange {
  std::uint64_t feature = 0;
  std::optional<IntentNote> note;

  bool operator==(const FeatureIntentChange&) const = default;
};

struct ParameterIntentChange {
  std::string parameter;
  std::optional<IntentNote> note;

  bool operator==(const ParameterIntentChange&) const = default;
};

namespace undo {

// Every "before" and "after" below is the record as it was and as it became; a null one means
// the record was absent on that side.

struct AddBody {
  static const UndoKindInfo undo_kind;

  Shared<Body> body;
};

// The changed bodies, in the same order on both sides.
struct ModifyBodies {
  static const UndoKindInfo undo_kind;

  std::vector<Shared<Body>> bodies_before;
  std::vector<Shared<Body>> bodies_after;
};

struct DeleteBody {
  static const UndoKindInfo undo_kind;

  Shared<Body> body;
};

struct Rename {
  static const UndoKindInfo undo_kind;

  std::string entity_id;
  std::string name_before;
  std::string name_after;
};

struct Parameters {
  static const UndoKindInfo undo_kind;

  ParameterList parameters_before;
  ParameterList parameters_after;
  std::string old_parameter_name;  // set only when the step renamed a parameter
  std::string new_parameter_name;
};

// What a rebuild must replay to step back or forward; read by the history commands, never
// restored by the record itself.
struct Rebuild {
  static const UndoKindInfo undo_kind;

  std::uint64_t rebuild_feature = 0;
  std::uint64_t rebuild_plane = 0;  // 0 = none
  Recorded arguments_before;
  Recorded arguments_after;
  std::string command_before;  // empty: the edited record keeps its command
  std::string command_after;
  bool moves_feature = false;
  // A moved feature's place is the number of the feature it followed (0 = first in the timeline),
  // not an index: a replay finds it by number whatever else moved.
  std::uint64_t position_before = 0;
  std::uint64_t position_after = 0;
  // How many records that make no feature stood between the record of the feature it followed and
  // its own: moving it back puts it exactly where it was, so the records around it keep their order.
  std::uint64_t records_behind_before = 0;
  bool relinks = false;
  std::string link_before;
  std::string link_after;
  bool moves_rollback = false;
  std::string rollback_before;  // "start", "end" or an ft: id
  std::string rollback_after;

  bool operator==(const Rebuild&) const = default;
};

// The step's timeline features are all it changed.
struct FeatureOnly {
  static const UndoKindInfo undo_kind;
};

struct CanvasFrameEdit {
  static const UndoKindInfo undo_kind;

  std::uint64_t canvas_number = 0;
  doc::CanvasFrame canvas_frame_before;
  doc::CanvasFrame canvas_frame_after;
};

struct Metadata {
  static const UndoKindInfo undo_kind;

  std::optional<ComponentNumber> metadata_owner;  // none for the document's own
  PartMetadata metadata_before;
  PartMetadata metadata_after;
};

// A list step's entries as the targets held them before the step and as the step set them, in
// the same order.
template <typename Change>
struct BeforeAfter {
  static const UndoKindInfo undo_kind;

  std::vector<Change> before;
  std::vector<Change> after;
};

using Materials = BeforeAfter<MaterialChange>;

using SheetMetalRules = BeforeAfter<SheetMetalRuleChange>;

using Appearances = BeforeAfter<AppearanceChange>;

using FeatureIntents = BeforeAfter<FeatureIntentChange>;

using ParameterIntents = BeforeAfter<ParameterIntentChange>;

// Whichever records the deletion removed; undo puts them back and redo removes them in this order.
struct DeleteConstruction {
  static const UndoKindInfo undo_kind;

  Shared<sketch::Sketch> sketch;
  Shared<ConstructionPlane> plane;
  Shared<ConstructionAxis> axis;
  Shared<ConstructionPoint> point;
  Shared<CoordinateSystem> coordinate_system;
};

// The tables whose steps add, edit and remove whole records.
using Sketches = RecordImages<SketchTable>;
using Planes = RecordImages<PlaneTable>;
using Axes = RecordImages<AxisTable>;
using Points = RecordImages<PointTable>;
using CoordinateSystems = RecordImages<CoordinateSystemTable>;
using ReferenceMeshes = RecordImages<ReferenceMeshTable>;
using Canvases = RecordImages<CanvasTable>;

template <>
const UndoKindInfo Sketches::undo_kind;
template <>
const UndoKindInfo Planes::undo_kind;
template <>
const UndoKindInfo Axes::undo_kind;
template <>
const UndoKindInfo Points::undo_kind;
template <>
const UndoKindInfo CoordinateSystems::undo_kind;
template <>
const UndoKindInfo ReferenceMeshes::undo_kind;
template <>
const UndoKindInfo Canvases::undo_kind;

// Each list kind is a kind of its own.
template <>
const UndoKindInfo BeforeAfter<MaterialChange>::undo_kind;
template <>
const UndoKindInfo BeforeAfter<SheetMetalRuleChange>::undo_kind;
template <>
const UndoKindInfo BeforeAfter<AppearanceChange>::undo_kind;
template <>
const UndoKindInfo BeforeAfter<FeatureIntentChange>::undo_kind;
template <>
const UndoKindInfo BeforeAfter<ParameterIntentChange>::undo_kind;

}  // namespace undo

}  // namespace kelvo::doc
