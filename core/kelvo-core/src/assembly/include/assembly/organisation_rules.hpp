#pragma once
// The rules that keep a document's organisation honest: every timeline group stays one unbroken
// run of adjacent features, and nothing a saved picture shows disappears from under it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/record_numbers.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::assembly {

// One timeline feature and the group it is in (0: none), in timeline order.
struct LayoutEntry {
  std::uint64_t feature = 0;
  std::uint64_t group = 0;

  bool operator==(const LayoutEntry&) const = default;
};
using TimelineLayout = std::vector<LayoutEntry>;

// A group number no real group reaches, for the group a request would make.
inline constexpr std::uint64_t kProspectiveGroup = ~std::uint64_t{0};

TimelineLayout timeline_layout(const doc::Document& document);
// The layout with every named feature put in `group`.
TimelineLayout with_features_in(TimelineLayout layout, const std::vector<std::uint64_t>& features,
                                std::uint64_t group);

// Every feature from the first named to the last named, in timeline order.
std::vector<std::uint64_t> features_spanned(const TimelineLayout& layout, const std::vector<std::uint64_t>& named);

struct RunBreak {
  std::uint64_t group = 0;
  std::uint64_t feature = 0;  // the first feature inside the group's span that is not in it

  bool operator==(const RunBreak&) const = default;
};
// Groups are tried in the order they first appear along the layout; the first broken one answers.
std::optional<RunBreak> find_broken_run(const TimelineLayout& layout);

// The first group of the document, in creation order and other than `kept`, that has members now
// and would have none in `after`.
std::optional<std::uint64_t> emptied_group(const doc::Document& document, const TimelineLayout& after,
                                           std::uint64_t kept);

// Holders written one after another as "<id> (<name>)", joined with ", ".
struct Holder {
  std::string id;
  std::string name;
};
std::string holders_text(const std::vector<Holder>& holders);

// The named views, in list order, that show through `state`, or show it.
std::vector<Holder> views_showing_state(const doc::Document& document, doc::SectionStateNumber state);
std::vector<Holder> views_showing_state(const doc::Document& document, doc::ExplodeStateNumber state);

// For a body the document holds: the explode states that offset it, then the drawing views that
// name it (drawings, sheets and views in order), each once. Empty for any other id.
std::vector<Holder> pictures_showing_body(const doc::Document& document, std::string_view body);

}  // namespace kelvo::assembly
