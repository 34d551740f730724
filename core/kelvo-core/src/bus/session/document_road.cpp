/*
 * Keeps one document's rebuild states as a snapshot swapped under a lock, and its weight within
 * totals shared by the session's roads. Readers keep the snapshot they took while a later one is
 * published; road_of ties a road to the document's id, not to its slot.
 */
#include "bus/session/document_road.hpp"

#include <utility>

#include "bus/session/session.hpp"

namespace kelvo::bus {

DocumentRoad::DocumentRoad(std::string document, std::shared_ptr<RoadStates> together)
    : document_(std::move(document)), together_(std::move(together)) {}

DocumentRoad::~DocumentRoad() {
  together_->kept_bytes -= kept_bytes_;
  together_->world_bytes -= world_bytes_;
}

std::shared_ptr<const RebuildCache> DocumentRoad::states() const {
  const std::lock_guard lock(mutex_);
  return states_;
}

void DocumentRoad::publish(const std::function<Published(const std::shared_ptr<const RebuildCache>& now)>& next) {
  // The snapshot that goes is freed after the lock: its last reader may be this one.
  std::shared_ptr<const RebuildCache> gone;
  const std::lock_guard lock(mutex_);
  // `next` must not call states() or publish() on this road: the mutex is not recursive.
  Published published = next(states_);
  // A smaller snapshot still counts right, as unsigned arithmetic wraps: from 100 to 60 bytes, the
  // total drops by 40.
  together_->kept_bytes += published.kept_bytes - kept_bytes_;
  together_->world_bytes += published.world_bytes - world_bytes_;
  kept_bytes_ = published.kept_bytes;
  world_bytes_ = published.world_bytes;
  gone = std::exchange(states_, std::move(published.states));
}

DocumentRoad* road_of(Session& session, DocumentSlot& slot) {
  if (!session.roads || !slot.document || slot.held) return nullptr;
  const std::string& id = slot.document->id();
  // Jobs sharing the old road keep it alive; its bytes leave the totals when the last lets go.
  if (!slot.road || slot.road->document() != id) slot.road = std::make_shared<DocumentRoad>(id, session.roads);
  return slot.road.get();
}

const DocumentRoad* road_of(const DocumentSlot& slot) {
  const std::string* id = slot.document_id();
  return id && slot.road && slot.road->document() == *id ? slot.road.get() : nullptr;
}

SlotStanding standing_of(const DocumentSlot& slot) {
  return {slot.generation, slot.document ? slot.document->revision() : 0, slot.timeline.size()};
}

}  // namespace kelvo::bus
