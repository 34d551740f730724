#pragma once
// The document as it stood right after one of its recorded steps: the slot's recipe replayed from
// its start through that step in a scratch session nobody sees, under the caller's preferences and
// the document's parameters. What a command that needs a part's geometry as it was first made reads
// it from, when no recipe of its own rebuilds it.
#include <cstdint>
#include <optional>
#include <string>

#include "document/document.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

struct Context;
class Registry;

struct PrefixRebuild {
  std::optional<doc::Document> document;  // set when the replay succeeded
  bool record_missing = false;            // no recorded step made `feature`
  std::string failure;
  json failure_payload;  // the replay's first refusal as a message payload
};

PrefixRebuild rebuild_through_feature(const Context& context, const Registry& registry, std::uint64_t feature);

}  // namespace kelvo::bus
