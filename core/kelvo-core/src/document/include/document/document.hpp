#pragma once
// The in-memory model of one open document: every record it holds, one table per kind, the
// counters new ids are minted from, the timeline and parameters, the undo history, the model
// revision and the display-mesh cache. A document belongs to the core's main thread; only the
// counter its id is minted from is shared between threads.
//
// Records are shared, never copied for their own sake: copying a document costs a pointer per
// table, and a step copies only the records it changes, which its undo record then keeps as the
// before-image. Counters hold the highest number issued for their kind: a new record takes the
// counter plus one. Counters only grow and only the document's own operations move them, so a
// number is never handed out twice in one document; undo restores records, never counters.
//
// The steps of drawings, components, joints and assemblies are free functions declared beside what
// they take (drawing_steps.hpp, component_steps.hpp, joint_steps.hpp, assembly_steps.hpp), so that
// a new one recompiles its own domain's commands rather than everything that sees a document. So
// are the records of those domains: this header only names the assembly's, the organisation's and
// the drawings' tables, which their record headers (assembly_records.hpp, organisation_records.hpp,
// drawing_records.hpp) hold; what reads one of those tables includes its domain's header.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "document/body.hpp"
#include "document/body_creation.hpp"
#include "document/body_steps.hpp"
#include "document/construction.hpp"
#include "document/construction_steps.hpp"
#include "document/display_mesh_cache.hpp"
#include "document/domain_records.hpp"
#include "document/model_undo.hpp"
#include "document/record_numbers.hpp"
#include "document/record_tables.hpp"
#include "document/shared_list.hpp"
#include "document/sketch_parameter_steps.hpp"
#include "document/timeline.hpp"
#include "document/undo_step.hpp"
#include "document/view_camera.hpp"
#include "kelvo/entity_id.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::doc {

// What an appearance id resolves to: a body, one face of a body, or a placement, by number.
// Empty when it names nothing; applying a colour to an empty target does nothing.
// Why a recorded id no longer finds its element: its element is gone, or several elements match
// its reference key (their ids, in order).
struct ReferenceIssue {
  bool ambiguous = false;
  std::vector<std::string> candidates;

  bool operator==(const ReferenceIssue&) const = default;
};

struct AppearanceTarget {
  std::uint64_t body = 0;
  std::uint64_t face = 0;  // the stable face number, when `is_face`
  bool is_face = false;
  std::uint64_t occurrence = 0;

  bool empty() const { return body == 0 && occurrence == 0; }
  bool operator==(const AppearanceTarget&) const = default;
};

// While one stands on a thread, the first document made there takes `id` in place of a fresh
// number. A replay that only keeps states ahead of an edit makes a document no one sees, so the
// numbers the session hands out do not depend on whether its core happened to be idle.
class KeptIdScope {
public:
  explicit KeptIdScope(std::string id);
  ~KeptIdScope();
  KeptIdScope(const KeptIdScope&) = delete;
  KeptIdScope& operator=(const KeptIdScope&) = delete;

private:
  std::optional<std::string> outer_;
};

class Document {
public:
  // Mints a fresh "doc:<n>" from the process-wide counter (the first document is doc:1), unless a
  // KeptIdScope on this thread gives the id.
  Document(std::string name, std::string units);
  // Out of line: they copy and free the domains' record sets, which this header only names.
  Document(const Document& other);
  Document(Document&& other) noexcept;
  Document& operator=(const Document& other);
  Document& operator=(Document&& other) noexcept;
  ~Document();

  // The number of a new feature or other numbered entity: the reserved number when one is set
  // (raising the mark to it when higher) and no feature holds it, otherwise one above the mark.
  // A reserved number declined that way is kept in `declined_reserved_numbers` for the log.
  std::uint64_t next_entity_number();
  // Takes back `number` when it is the last one `next_entity_number` issued, leaving the numbering
  // as it stood before: a step refused with it must leave the next feature number as it was.
  void give_back_entity_number(std::uint64_t number);
  // The first reserved body number that is neither 0 nor issued before, otherwise one above the
  // mark; recorded as issued.
  std::uint64_t next_body_number();
  // Raises each mark to the given value when that is higher; never lowers one.
  void raise_number_marks(FeatureNumber feature_mark, BodyNumber body_mark);
  // What a replayed record asks for: the feature number and the body numbers it was issued when
  // it was recorded, and whether it is a curve-deriving sketch command recorded without a
  // feature number. Cleared after the record ran.
  void reserve_numbers(FeatureNumber feature, std::vector<std::uint64_t> bodies, bool unnumbered_derivation);
  // The replay number a replayed record's step had: the next step opened takes it, unless a step
  // of this history already holds it. Cleared with the other reserved numbers.
  void reserve_operation_number(std::uint64_t operation);
  // What a replayed record asks for of the other numbered kinds: the first number of each it took
  // when it was recorded, by id prefix. That number comes next: the records of a discarded step,
  // which a rebuild leaves out, took numbers the records after them still name, so the kind's
  // counter is raised to just below it; a record standing after others given later numbers (a
  // reorder, or a rollback marker with records made at it, put it there) takes its own numbers
  // below the counter while no record holds them (RecordTable::reserve_from). A counter never goes
  // down, so a kind that hands out more numbers than it did first hands out the next free ones.
  void reserve_kind_numbers(const std::map<std::string, std::uint64_t>& first_numbers);
  void clear_reserved_numbers();
  // Raises the counter of each numbered kind named, by id prefix, to the value given when that is
  // higher: the numbers records held apart took (those a rollback marker holds) are not handed out
  // again while they are.
  void raise_kind_counters(const std::map<std::string, std::uint64_t>& counters);

  // Lookups by typed number: binary searches; null when no record holds the number (number 0,
  // which `parse_number` gives for a text that is no such id, names none). A pointer stays valid
  // until its table changes.
  const Body* find(BodyNumber number) const;
  const sketch::Sketch* find(SketchNumber number) const;
  const ConstructionPlane* find(PlaneNumber number) const;
  const ConstructionAxis* find(AxisNumber number) const;
  const ConstructionPoint* find(PointNumber number) const;
  const CoordinateSystem* find(CoordinateSystemNumber number) const;
  const ReferenceMesh* find(ReferenceMeshNumber number) const;
  const Canvas* find(CanvasNumber number) const;
  const Feature* find(FeatureNumber number) const;
  const Component* find(ComponentNumber number) const;
  const Occurrence* find(PlacementNumber number) const;
  const Joint* find(JointNumber number) const;
  const RigidGroup* find(RigidGroupNumber number) const;
  const ExplodeState* find(ExplodeStateNumber number) const;
  const SectionState* find(SectionStateNumber number) const;
  const NamedView* find(NamedViewNumber number) const;
  const Folder* find(FolderNumber number) const;
  const TimelineGroup* find(TimelineGroupNumber number) const;
  const Drawing* find(DrawingNumber number) const;
  std::optional<sketch::Sketch> copy_sketch(SketchNumber number) const;
  // A body ("bd:<n>") or an element of one ("fc:", "eg:", "vx:<body>.<n>") as a typed reference,
  // parsed once: nothing when the text is no such id spelled exactly, its body is not in the
  // document, or the body has no element of that kind with the number.
  std::optional<ElementReference> resolve_element(std::string_view id) const;
  // The element reached through the placement: nothing when it does not resolve or its body is
  // not carried by the placement (held by it or by a placement nested in it). Placement 0 takes
  // the document's own bodies, which no placement holds.
  std::optional<OccurrencePath> resolve_path(PlacementNumber placement, std::string_view element_id) const;
  // The first in timeline order with the number (the first in list order for a parameter name).
  const Feature* find_feature(std::uint64_t number) const;
  const IntentNote* find_feature_intent(std::uint64_t number) const;
  const DocumentParameter* find_parameter(std::string_view name) const;
  const Colour* body_appearance(std::string_view id) const;
  const Material* body_material(std::string_view id) const;
  const SheetMetalRule* body_sheet_metal_rule(std::string_view id) const;
  std::optional<double> body_opacity(std::string_view id) const;

  // Whether the document holds the entity an id names (a sub-entity through its owner).
  bool has_entity(std::string_view id) const;
  // The display name of a named record; empty for ids whose records carry no name of their own.
  std::optional<std::string> entity_name(std::string_view id) const;
  // Renames the named record with this id text, found as `entity_name` finds it; nothing happens
  // when none has it.
  void set_entity_name(std::string_view id, std::string name);
  // The document's own metadata for no owner, else the metadata of that component; null when there
  // is none.
  const PartMetadata* find_metadata(std::optional<ComponentNumber> owner) const;
  // An appearance id ("bd:<n>", "fc:<body>.<face>", "oc:<n>") as a target in this document.
  AppearanceTarget resolve_appearance_target(std::string_view id) const;
  // Writes the colour to the target; an empty colour clears it.
  void apply_appearance(const AppearanceTarget& target, const std::optional<Colour>& colour);

  // Stored references to faces, edges and vertices. The reference key of an element id depends
  // on its durable name and, recursively, on the names it points at, never on the numbers, so
  // it finds the same element in a model rebuilt with other numbers. Nothing when the id names
  // no element record.
  std::optional<std::string> reference_key_of(std::string_view id) const;
  // The element of a body whose key this is: the lowest live match, else the highest retired one.
  std::optional<std::string> element_of_reference_key(EntityKind kind, std::uint64_t body,
                                                      std::string_view key) const;
  // Nothing while a recorded id is in order, else why it is not.
  std::optional<ReferenceIssue> entity_reference_issue(std::string_view id) const;
  std::optional<ReferenceIssue> reference_issue(const sketch::Support& support) const;

  // Recording: drops the steps that had been undone, then joins the records to the newest step
  // when the group token is not empty and the step has the same token and client (in a replay,
  // to the step of that gesture under the reserved replay number), else opens a new step; the
  // position ends after the last step. A feature is appended to the timeline and kept in the
  // step. Never changes the revision: the step that changed the model raised it.
  void record_step(std::vector<UndoRecord> records, std::string command, std::string label, std::string client_id,
                   std::string group, std::optional<Feature> feature = std::nullopt);
  void record_step(UndoRecord record, std::string command, std::string label, std::string client_id,
                   std::string group, std::optional<Feature> feature = std::nullopt);
  // Each step a client `authors` names made is the step of the client it names instead: a replay that
  // took a state kept by a replay of the same records under other authors gives the steps to its own.
  void reassign_step_authors(const std::map<std::string, std::string, std::less<>>& authors);

  // Undo and redo of one step: null, changing nothing, when there is no step to move over.
  // Otherwise they restore (re-apply) its records, take its features out of (put them back into)
  // the timeline, move the position and raise the revision by one. The pointer stays valid until
  // the history changes.
  const UndoStep* undo_step();
  const UndoStep* redo_step();
  // One record's before-image and after-image. Rebuild and feature-only records restore nothing.
  void undo_record(const UndoRecord& record);
  void redo_record(const UndoRecord& record);
  // The step an undo (a redo) would move over; null when there is none.
  const UndoStep* last_done_step() const;
  const UndoStep* next_redo_step() const;

  // A rebuilt document, whose history is what the replay of the recipe made (or what it held when
  // it was kept as the state a move through the history returns to), takes over the history of
  // the document it replaces (see HistoryCarry). False, changing nothing, when the two
  // disagree: a carried step the replay did not make again, or one applied on one side only.
  bool carry_history(const HistoryCarry& carry);
  void drop_redo_steps();
  // Raises the step counter and the replay-number counter to the given values when those are
  // higher: steps this history holds apart (those of the records a rollback marker holds) keep
  // their numbers for when they come back.
  void raise_history_counters(std::uint64_t step_at_least, std::uint64_t operation_at_least);

  // The steps of changes to the timeline itself. Each raises the revision by one and records one
  // step under the texts' label or its own default label; the rebuild steps never join another.
  void record_rebuild_step(std::uint64_t feature, Recorded arguments_before, Recorded arguments_after,
                           std::string command_before, std::string command_after, StepTexts texts);
  void record_roll_back(std::string marker_before, std::string marker_after, StepTexts texts);
  // The places are the numbers of the features the moved one followed (0 = first); see
  // undo::Rebuild for the records that stood behind the first.
  void record_feature_move(std::uint64_t feature, std::uint64_t position_before, std::uint64_t records_behind_before,
                           std::uint64_t position_after, StepTexts texts);
  void record_plane_edit(std::uint64_t plane, Recorded arguments_before, Recorded arguments_after,
                         StepTexts texts);
  // Appends a feature that makes no geometry; under a group token it can join a gesture's step.
  void append_feature_record(Feature feature, StepTexts texts, std::string group);
  // A step that changes nothing, standing for a record that did not build and made no feature (its
  // numbers are its records' own), with why; under a group token it joins a gesture's step.
  void append_failed_step(StepRefusal refusal, StepTexts texts, std::string group);

  // --- Tree, record-editing and organisation steps -------------------------------------------
  // A step reports a missing target by its result (null, false, 0) and then changes nothing. One
  // that changes the model raises the revision by one and records one undo step, except where
  // said otherwise; the options' label, when not empty, replaces the default label word for word.

  // The document's id followed by "/bodies", "/sketches", "/construction", "/reference" and
  // "/components".
  std::string bodies_folder_id() const;
  std::string sketches_folder_id() const;
  std::string construction_folder_id() const;
  std::string reference_folder_id() const;
  std::string placements_folder_id() const;
  // The reference issue of each of the plane's bases, in order.
  std::vector<std::optional<ReferenceIssue>> plane_reference_issues(const ConstructionPlane& plane) const;

  // Creation: the kind's counter gives the number, the draft's name or the kind's word and the
  // number the name ("Create <name>"; "Import <name>" for reference meshes and canvases, and a
  // canvas never joins an undo group). The new record's number.
  std::uint64_t add_construction_plane(PlaneDraft draft);
  std::uint64_t add_construction_axis(AxisDraft draft);
  std::uint64_t add_construction_point(PointDraft draft);
  std::uint64_t add_coordinate_system(CoordinateSystemDraft draft);
  std::uint64_t add_reference_mesh(ReferenceDraft draft);
  std::uint64_t add_canvas(CanvasDraft draft);
  std::optional<ConstructionPlane> copy_construction_plane(PlaneNumber number) const;
  // The plane with the given plane's number becomes it, whole ("Edit <old name>").
  bool edit_construction_plane(ConstructionPlane plane, StepOptions options);
  void edit_canvas_frame(std::uint64_t canvas, CanvasFrame frame, StepSource source);
  // The colour a face (a placement) has of its own; null when it has none or is not there.
  const Colour* face_colour(std::string_view id) const;
  const Colour* placement_colour(std::string_view id) const;
  bool is_origin_plane_visible(std::int32_t index) const;
  // Removes every explode state, section state and named view with this id; not undoable.
  bool remove_display_state(std::string_view id);

  std::uint64_t add_sketch(SketchDraft draft);
  // The sketch with the edited copy's number becomes the copy ("Edit <old name>").
  bool edit_sketch(sketch::Sketch sketch, SketchEditStep step);
  void set_parameters(std::vector<DocumentParameter> parameters, ParameterStep step);

  // Folders file bodies, sketches, placements and folders; timeline groups gather features. A
  // returned reference is valid until its list next changes.
  const Folder& create_folder(std::string name, std::uint64_t parent, StepOptions options);
  // How many members and subfolders were released (subfolders move up to the folder's parent).
  std::uint64_t delete_folder(std::uint64_t number, StepOptions options);
  // How many memberships changed; folder 0 takes things out of every folder.
  std::uint64_t move_to_folder(std::vector<std::string> ids, std::uint64_t folder, StepOptions options);
  // Whether `sought` is `start` or one of its ancestors (that number); a loop answers where it
  // was found to close.
  std::optional<std::uint64_t> folder_chain_meets(std::uint64_t sought, std::uint64_t start) const;
  const TimelineGroup& create_timeline_group(std::string name, std::vector<std::uint64_t> features,
                                             StepOptions options);
  std::uint64_t delete_timeline_group(std::uint64_t number, StepOptions options);
  std::uint64_t move_to_timeline_group(std::vector<std::uint64_t> features, std::uint64_t group, StepOptions options);

  // Saved pictures, visibility, opacity and units raise the revision but record no undo step, so
  // undo and redo pass them by. Only renaming is undoable ("Rename <old name>").
  const NamedView& add_named_view(NamedView view);
  bool update_named_view(std::uint64_t number, std::optional<ViewCamera> camera,
                         std::optional<std::string> display_style, std::optional<SectionStateNumber> section,
                         std::optional<ExplodeStateNumber> explode,
                         std::optional<std::vector<std::string>> hidden_ids);
  const SectionState& add_section_state(std::string name, Vec3 origin, Vec3 normal);
  bool set_section_plane(std::uint64_t number, Vec3 origin, Vec3 normal);
  bool rename(std::string_view id, std::string name, StepOptions options);
  bool set_visible(std::string_view id, bool visible);
  std::optional<bool> visibility_of(std::string_view id) const;
  bool set_body_opacity(std::string_view id, double opacity);
  bool set_units(std::string units);

  // The assembly tree, read only.
  // The placement that holds this one in space: itself or its nearest grounded ancestor.
  const Occurrence* grounded_ancestor(std::uint64_t occurrence) const;
  // 1 for the first placement of its component under its parent, 2 for the second...; 0 when absent.
  std::uint64_t occurrence_ordinal(const Occurrence& occurrence) const;
  // The placement and every placement nested in it at any depth: it first, then in list order.
  std::vector<std::uint64_t> occurrence_subtree(std::uint64_t occurrence) const;
  std::vector<std::uint64_t> occurrence_subtree_bodies(std::uint64_t occurrence) const;
  std::vector<std::uint64_t> rigid_group_of(std::uint64_t occurrence) const;
  // The placements that travel with this one when it is moved: it first, then, member by member
  // as the list grows, the children of the joints it is the parent of and the placements welded
  // to it, each once. Empty when there is no such placement.
  std::vector<std::uint64_t> carried_occurrences(std::uint64_t occurrence) const;
  bool interference_pair_ignored(std::uint64_t a, std::uint64_t b) const;

  // Facts that change no geometry; each applies all its entries or, when one names nothing,
  // none. The intent steps leave the revision alone.
  bool set_appearance(std::vector<AppearanceChange> changes, StepOptions options);
  bool set_material(std::vector<MaterialChange> changes, StepOptions options);
  bool set_sheet_metal_rule(std::vector<SheetMetalRuleChange> changes, StepOptions options);
  bool set_feature_intent(std::vector<FeatureIntentChange> changes, StepOptions options);
  bool set_parameter_intent(std::vector<ParameterIntentChange> changes, StepOptions options);
  // No owner names the document's own metadata.
  bool set_metadata(std::optional<ComponentNumber> owner, PartMetadata metadata, StepOptions options);
  const IntentNote* find_parameter_intent(std::string_view name) const;

  // Bodies, sketches and construction geometry, all in one undo step; false, deleting nothing,
  // when an id is repeated, names nothing or names another kind.
  bool delete_entities(std::vector<std::string> ids, StepOptions options);
  // --- End of tree, record-editing and organisation steps -------------------------------------

  // --- Body steps -----------------------------------------------------------------------------
  // Every body is born here: the next body number, the name, the representation, what it takes
  // over from its source body and fresh element names. `create_body` is one "Create <name>" step;
  // the returned body is valid until the body list next changes. `add_body_from_shape` adds an
  // exact body, or a mesh body when the result carries triangles, inside a step its caller records,
  // at the caller's revision.
  const Body& create_body(BodyDraft draft);
  std::string add_body_from_shape(ResultBody result, PlacementNumber occurrence, std::uint64_t at_revision,
                                  std::vector<UndoRecord>& records);
  // Replaces, adds and removes bodies as one step, or refuses the whole request (`ok` false) with
  // nothing changed, the step's feature number given back: an empty request, a missing body, a
  // body replaced or removed twice, or a replaced body also removed.
  AppliedChanges apply_step_changes(StepChanges changes, EditStep step);
  // Replaces geometry only; planes and sketches on rigidly moved bodies go along. Refused as
  // `apply_step_changes` refuses a replacement.
  bool replace_bodies(std::vector<BodyReplacement> replacements, EditStep step);
  // What a boolean worked out of whether a mesh body passes through itself, kept on the body as it
  // stands when nothing was known: no step and no revision, since no command, undo or drawing can
  // tell, and an undo that brings back an older record brings back an answer as true of it.
  void keep_mesh_self_intersection(BodyNumber body, mesh::SelfIntersection found);

  // --- End of body steps ----------------------------------------------------------------------

  // --- The document's state, read only --------------------------------------------------------
  const std::string& id() const { return id_; }
  const std::string& name() const { return name_; }
  const std::string& units() const { return units_; }
  // A document rebuilt to replace this one takes its id and name.
  void take_identity_of(const Document& replaced);
  // A document that replaces another in its tab under a new id, with no step of its own to
  // follow, counts its revision on past the replaced one's.
  void continue_revision_of(const Document& replaced);
  // A document rebuilt in the place of another counts its revision on from the replaced one's,
  // whichever road rebuilt it (a replay, or a state kept from before), so that the step or move
  // that follows reads as one change newer: clients key meshes and cursors by revision.
  void count_revision_on_from(const Document& replaced) { revision_ = replaced.revision_; }
  // A document replayed from another recipe of the same file keeps the file's name; no step.
  void keep_name(std::string name) { name_ = std::move(name); }

  // Each table in ascending number. The mutable forms are for building a model record by record
  // (loading, tests); the editing members above are the way a command changes a model.
  const BodyTable& bodies() const { return bodies_; }
  BodyTable& bodies() { return bodies_; }
  const SketchTable& sketches() const { return sketches_; }
  SketchTable& sketches() { return sketches_; }
  const PlaneTable& planes() const { return planes_; }
  PlaneTable& planes() { return planes_; }
  const AxisTable& axes() const { return axes_; }
  AxisTable& axes() { return axes_; }
  const PointTable& points() const { return points_; }
  PointTable& points() { return points_; }
  const CoordinateSystemTable& coordinate_systems() const { return coordinate_systems_; }
  CoordinateSystemTable& coordinate_systems() { return coordinate_systems_; }
  const ReferenceMeshTable& reference_meshes() const { return reference_meshes_; }
  ReferenceMeshTable& reference_meshes() { return reference_meshes_; }
  const CanvasTable& canvases() const { return canvases_; }
  CanvasTable& canvases() { return canvases_; }
  const ComponentTable& components() const;
  ComponentTable& components();
  const OccurrenceTable& occurrences() const;
  OccurrenceTable& occurrences();
  const PartMetadata& metadata() const { return metadata_; }
  PartMetadata& metadata() { return metadata_; }
  const JointTable& joints() const;
  JointTable& joints();
  const RigidGroupTable& rigid_groups() const;
  RigidGroupTable& rigid_groups();
  const InterferencePairs& ignored_interference_pairs() const;
  InterferencePairs& ignored_interference_pairs();
  const ExplodeStateTable& explode_states() const;
  ExplodeStateTable& explode_states();
  const SectionStateTable& section_states() const;
  SectionStateTable& section_states();
  const NamedViewTable& named_views() const;
  NamedViewTable& named_views();
  const FolderTable& folders() const;
  FolderTable& folders();
  const TimelineGroupTable& timeline_groups() const;
  TimelineGroupTable& timeline_groups();
  const DrawingTable& drawings() const;
  DrawingTable& drawings();
  // The timeline, in timeline order.
  const FeatureList& features() const { return features_; }
  FeatureList& features() { return features_; }
  const ParameterList& parameters() const { return parameters_; }
  ParameterList& parameters() { return parameters_; }
  // dp:1 (XY), dp:2 (XZ), dp:3 (YZ).
  const std::array<bool, 3>& origin_plane_visible() const { return origin_plane_visible_; }
  DisplayMeshCache& mesh_cache() { return mesh_cache_; }
  const DisplayMeshCache& mesh_cache() const { return mesh_cache_; }

  // --- Counters and marks: they only grow, but for a number a refused step gives back -----------
  // The counter of a numbered kind (sk, pl, ax, pt, cs, rm, cv, cp, oc, jt, rg, ex, sx, nv, fd, tg
  // and the drawing kinds); 0 for a kind without one.
  std::uint64_t counter(EntityKind kind) const;
  // The counter of every numbered kind but bodies, by id prefix; kinds without one are left out.
  std::map<std::string, std::uint64_t> kind_counters() const;
  std::uint64_t body_number_mark() const { return bodies_.counter(); }
  // The numbers the next bodies must take, front first, and every body number issued, in order.
  const std::vector<std::uint64_t>& reserved_body_numbers() const { return reserved_body_numbers_; }
  const std::vector<std::uint64_t>& issued_body_numbers() const;
  std::uint64_t feature_number_mark() const { return feature_number_mark_; }
  std::uint64_t reserved_feature_number() const { return reserved_feature_number_; }
  bool replay_unnumbered_derivation() const { return replay_unnumbered_derivation_; }
  // How many feature numbers were issued: a command compares it before and after.
  std::uint64_t feature_numbers_issued() const { return feature_numbers_issued_; }
  std::uint64_t last_feature_number() const { return last_feature_number_; }
  // Every reserved number not issued because a feature already held it, in order.
  const std::vector<std::uint64_t>& declined_reserved_numbers() const { return declined_reserved_numbers_; }
  std::uint64_t revision() const { return revision_; }

  // --- The undo history -------------------------------------------------------------------------
  const SharedList<UndoStep>& undo_steps() const { return undo_steps_; }
  // Steps applied; those at and after it can be redone.
  std::uint64_t undo_position() const { return undo_position_; }
  std::uint64_t step_counter() const { return step_counter_; }
  std::uint64_t operation_counter() const { return operation_counter_; }
  // The features of every failed step some state of this history held (carried by rebuilds): a move
  // back to such a state may find them failing again, as they did there.
  const std::set<std::uint64_t>& features_seen_failing() const { return features_seen_failing_; }
  // Alike, the operation numbers of the failed steps of records that made no feature.
  const std::set<std::uint64_t>& operations_seen_failing() const { return operations_seen_failing_; }
  // Undo and redo pass the display commands by: a body an undo takes away keeps the visible flag
  // and opacity it was last given for the redo that brings it back, since its step's image holds
  // those it was made with.
  void keep_undone_display(const Body& body);
  void restore_undone_display(BodyNumber body);

private:
  // Replaces the geometry of the named bodies; the before- and after-images of those bodies. The
  // geometry is moved out of the replacements, their numbers and motions stay. Nothing, changing
  // nothing, for an empty list, a missing body or a body named twice. Raises the revision and
  // records no step.
  std::optional<undo::ModifyBodies> apply_body_replacements(std::vector<BodyReplacement>& replacements);
  // Construction planes that lie on faces of one rigidly moved body, and sketches on such faces or
  // on those planes, follow the motion; one record per moved plane, then per moved sketch, is
  // appended. Only references written as ids move: a reference key does not follow.
  void carry_attached_geometry(const std::vector<BodyReplacement>& replacements, std::vector<UndoRecord>& records);
  // The number a new record of a numbered kind takes.
  std::uint64_t take_number(EntityKind kind);
  // The replay number of a step being opened: the reserved one when no step holds it yet.
  std::uint64_t take_operation_number();
  // The step a record of the gesture (group token and client) joins: the newest step when it is
  // the gesture's, else in a replay the gesture's step under the reserved replay number; none for
  // a record that opens a step of its own.
  std::optional<std::size_t> step_to_join(const std::string& group, const std::string& client_id) const;

  // The ending of most steps: one revision (unless the step leaves the revision alone), the
  // options' label or the default one, and one undo step of the one record with no feature.
  void record_model_step(UndoRecord record, StepOptions options, std::string default_label,
                         bool raises_revision = true);
  // Numbers and names a new record of a construction, reference or canvas table ("Create
  // <name>", or "Import <name>" when imported) and records it as one step.
  template <typename Table, typename Record>
  std::uint64_t add_new_record(Table& table, Record record, const char* default_stem, bool imported,
                               NewRecordTexts texts);

  friend struct StepAccess;

  std::string id_;
  std::string name_;
  std::string units_;
  BodyTable bodies_;  // its counter is the body-number mark
  std::vector<std::uint64_t> reserved_body_numbers_;
  // Shared between copies until one issues a number: the guard of every document-changing command
  // copies the document, and the list grows with every body the document ever had.
  std::shared_ptr<std::vector<std::uint64_t>> issued_body_numbers_;
  SketchTable sketches_;
  PlaneTable planes_;
  AxisTable axes_;
  PointTable points_;
  CoordinateSystemTable coordinate_systems_;
  ReferenceMeshTable reference_meshes_;
  CanvasTable canvases_;
  PartMetadata metadata_;
  DomainRecords<AssemblyRecords> assembly_;
  DomainRecords<OrganisationRecords> organisation_;
  DomainRecords<DrawingTable> drawings_;
  std::uint64_t feature_number_mark_ = 0;      // highest feature number issued
  std::uint64_t reserved_feature_number_ = 0;  // set by a replay: the number to issue next
  bool replay_unnumbered_derivation_ = false;
  std::uint64_t feature_numbers_issued_ = 0;
  std::uint64_t last_feature_number_ = 0;
  std::vector<std::uint64_t> declined_reserved_numbers_;
  // The feature numbering as it stood before the last number was issued, until it is given back.
  struct FeatureNumbering {
    std::uint64_t mark = 0;
    std::uint64_t reserved = 0;
    std::uint64_t issued = 0;
    std::uint64_t last = 0;
    std::size_t declined = 0;
  };
  std::optional<FeatureNumbering> before_last_number_;
  FeatureList features_;
  ParameterList parameters_;
  std::array<bool, 3> origin_plane_visible_{};
  std::map<std::uint64_t, std::pair<bool, double>> undone_display_;  // visible, opacity by body number
  std::uint64_t revision_ = 0;
  SharedList<UndoStep> undo_steps_;
  std::uint64_t undo_position_ = 0;
  std::uint64_t step_counter_ = 0;
  std::uint64_t operation_counter_ = 0;
  std::set<std::uint64_t> features_seen_failing_;
  std::set<std::uint64_t> operations_seen_failing_;
  std::uint64_t reserved_operation_number_ = 0;  // set by a replay: the replay number to take next
  std::vector<EntityKind> reserved_kinds_;         // the kinds a replayed record reserved numbers of
  DisplayMeshCache mesh_cache_;
};

}  // namespace kelvo::doc
