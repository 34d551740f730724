#pragma once
// What the steps of one domain (drawings, components, joints, assemblies), which live outside the
// document's own header so that a new step recompiles only that domain's commands, reach of the
// document that nothing else may: its numbering, its revision and its shared step endings. Private
// to the document library.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::doc {

struct StepAccess {
  static std::uint64_t take_number(Document& document, EntityKind kind) { return document.take_number(kind); }
  // The revision the step raised the document to.
  static std::uint64_t raise_revision(Document& document) { return ++document.revision_; }
  static void record_model_step(Document& document, UndoRecord record, StepOptions options, std::string default_label,
                                bool raises_revision = true) {
    document.record_model_step(std::move(record), std::move(options), std::move(default_label), raises_revision);
  }
  static std::optional<undo::ModifyBodies> apply_body_replacements(Document& document,
                                                                   std::vector<BodyReplacement>& replacements) {
    return document.apply_body_replacements(replacements);
  }
  static SharedList<UndoStep>& undo_steps(Document& document) { return document.undo_steps_; }
  static void carry_attached_geometry(Document& document, const std::vector<BodyReplacement>& replacements,
                                      std::vector<UndoRecord>& records) {
    document.carry_attached_geometry(replacements, records);
  }
};

}  // namespace kelvo::doc
