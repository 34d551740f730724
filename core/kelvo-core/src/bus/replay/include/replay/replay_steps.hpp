#pragma once
// A recipe reduced to the steps still in force that change the model, and the model as it stood
// after one of them: what step-by-step outputs of a part's making are built from.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/journal.hpp"
#include "document/timeline.hpp"
#include "replay/journal_replay.hpp"
#include "replay/rebuild_with_edits.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

class Registry;
class Session;
struct SlotState;

// Navigation, selection, views, queries, sketching, constructions and parameters never build.
bool is_non_geometry_step(std::string_view command);

// One flag per step: false for the history moves themselves and for the steps whose change the
// replayed document no longer holds in force (undone later in the recording).
std::vector<bool> effective_steps(const std::vector<journal::Record>& steps, const journal::ReplayResult& replay,
                                  const SlotState& slot);

// The first step always, then every step still in force. A recording that does not replay whole
// is answered as it is. The live session lends only its preference values.
std::vector<journal::Record> filter_recipe_steps(const std::vector<journal::Record>& recipe, const Registry& registry,
                                                 const Session& live);

struct ShownStep {
  std::uint64_t index = 0;              // in the filtered recipe
  std::optional<doc::Feature> feature;  // none for a step that made bodies but no feature
};
std::vector<ShownStep> replayable_steps(const std::vector<journal::Record>& filtered, const doc::Document& document);

// The model after each step of `recipe` from the first, as replay_step_models builds it, read from
// the states the session's rebuild cache keeps (a set forked from the document's road snapshot, on a
// road or in a copy of the core) rather than replayed: as far as every state on the way is kept. None
// for a recipe that reads or renames parameters, whose step models a replay builds against the
// parameters it had set up by then.
std::vector<doc::Document> kept_step_models(const Registry& registry, const Session& session,
                                            const std::vector<doc::DocumentParameter>& parameters,
                                            const std::vector<journal::Record>& recipe);

// The model after the last step of `recipe`, left in the scratch session's first slot. A recipe
// that uses expressions is rebuilt a second time against the parameters it had itself set up by
// then, so a value changed later in the recording does not reach back.
RebuildResult replay_step_models(const Registry& registry, const Session& live,
                                 const std::vector<doc::DocumentParameter>& parameters,
                                 const std::filesystem::path& document_path,
                                 const std::vector<journal::Record>& recipe, Session& scratch);

}  // namespace kelvo::bus
