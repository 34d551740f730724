#pragma once
// Test-only modelling commands for the timeline: real boxes that later features grow, construction
// planes that pads stand on, and a reader of the whole model. They exist so that the rebuild from
// the recipe can be driven through real handlers, in process and in a core started for a test,
// before this core has modelling commands of its own.
//
//   body.test_box       {size, height = 10, name?}      a size x size x height box: one feature
//   body.test_described_box {size, height = 10}     the same box, whose feature reports only a
//                                                       description of the request
//   doc.test_timeline_group {name, features}       a timeline group of those ft: ids
//   feature.test_grow   {body, by}                      widens a body's box: one feature; refuses
//                                                       a body that is gone or would vanish
//   construct.test_plane {type, distance?, angle?, fraction?}   a construction plane
//   feature.test_pad    {plane, size}                   a box standing on the plane: one feature;
//                                                       refuses a plane further than 100 mm out
//   feature.test_note   {feature, note, entities = []}  an intent note on a feature
//   query.test_model    {}                              the recipe, features, bodies, planes,
//                                                       undo history and the digest of the
//                                                       exact geometry, for comparing two models
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "kelvo/json.hpp"

namespace kelvo::bus {
class Registry;
struct DocumentSlot;
}  // namespace kelvo::bus

namespace kelvo::test {

// How many times each test handler ran, by command name: a replay runs each of its records once.
struct HandlerRuns {
  std::map<std::string, std::uint64_t> by_command;
  std::uint64_t total() const;
};

// Registers the commands above; with `runs`, every handler run is counted there.
void register_timeline_test_commands(bus::Registry& registry, HandlerRuns* runs = nullptr);

// What query.test_model answers for the slot: enough to tell two models apart.
json model_summary(const bus::DocumentSlot& slot);

}  // namespace kelvo::test
