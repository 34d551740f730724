#include <memory>

#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "component_frame/component_build.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::bus {

std::vector<std::string> find_thread_faces(const json& steps, double thread_radius, const Context& context,
                                           const Registry& registry, assembly::RecipeFailure& failure) {
  // The failure sits inside the insertion's own sentence, so it starts in lower case.
  const auto fail = [&](std::string_view id, std::string_view text) {
    failure.set_message(id, lower_first_letter(std::string(text)));
    return std::vector<std::string>{};
  };
  constexpr const char* name = "standard part";
  // Every rebuild that inserts the part again (a duplicate, a recovery, a rebuild without kept
  // states) would otherwise replay its recipe once more just to find the same faces.
  return assembly::cached_thread_faces(component_build_key(steps, name, context, registry), thread_radius, [&] {
    std::unique_ptr<Session> scratch = make_scratch_session(*context.session);
    DocumentSlot& slot = scratch->documents.front();
    const DocumentSlot& calling = context.document_slot();
    slot.document.emplace(name, calling.document ? calling.document->units() : std::string("mm"));
    const journal::ReplayResult replayed =
        journal::replay(assembly::recipe_records(steps, context.caller_id()), registry, *scratch);
    // A part of the recipe, built before its command was stopped, has no thread faces to keep.
    if (replayed.cut_short) return fail("assembly.standard_part.stopped", "The part's build was stopped");
    if (!replayed.firstFailure.empty()) {
      failure.text = replayed.firstFailure;
      failure.message = replayed.firstFailurePayload;
      return std::vector<std::string>{};
    }
    const DocumentSlot& built = scratch->documents.front();
    const doc::Body* body = built.document ? built.document->find(doc::BodyNumber{1}) : nullptr;
    if (!body) return fail("assembly.standard_part.no_body", "The part's recipe built no body");
    std::vector<std::string> ids = assembly::thread_face_ids(*body, thread_radius);
    if (ids.empty()) return fail("assembly.standard_part.no_thread_face", "The part's thread face could not be found");
    return ids;
  });
}

}  // namespace kelvo::bus
