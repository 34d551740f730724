/*
 * Works out what a change of timeline groups would do, on a flat copy of the timeline that leaves
 * the document untouched. timeline_layout takes that copy in document order, with_features_in
 * rewrites group numbers in it, and find_broken_run and emptied_group judge the result. The other
 * half gathers the id and name of whatever shows a section state, explode state or body, and
 * holders_text joins such a list into one line.
 */
#include "assembly/organisation_rules.hpp"

#include <algorithm>

#include "document/assembly.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "document/drawing.hpp"
#include "document/drawing_table.hpp"
#include "document/organisation.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::assembly {

TimelineLayout timeline_layout(const doc::Document& document) {
  TimelineLayout layout;
  layout.reserve(document.features().size());
  // emptied_group compares this value with TimelineGroup::number, so it is a group's number and
  // not a position.
  for (const doc::Feature& feature : document.features()) layout.push_back({feature.number, feature.group_index});
  return layout;
}

// The layout comes in by value, so a caller's own copy keeps its groups. Feature numbers absent
// from the layout are ignored.
TimelineLayout with_features_in(TimelineLayout layout, const std::vector<std::uint64_t>& features,
                                std::uint64_t group) {
  for (LayoutEntry& entry : layout) {
    if (std::find(features.begin(), features.end(), entry.feature) != features.end()) entry.group = group;
  }
  return layout;
}

std::vector<std::uint64_t> features_spanned(const TimelineLayout& layout, const std::vector<std::uint64_t>& named) {
  const auto is_named = [&named](const LayoutEntry& entry) {
    return std::find(named.begin(), named.end(), entry.feature) != named.end();
  };
  const auto first = std::find_if(layout.begin(), layout.end(), is_named);
  // base() of the reverse match lies one past the last named entry, giving a half-open range. With
  // layout 4, 7, 9, 12 and named 9, 4 the result is 4, 7, 9.
  const auto last = std::find_if(layout.rbegin(), layout.rend(), is_named).base();
  std::vector<std::uint64_t> spanned;
  // When nothing is named, first is end() and last is begin(), so the test has to be < for the
  // loop to stop at once.
  for (auto entry = first; entry < last; ++entry) spanned.push_back(entry->feature);
  return spanned;
}

// A non-zero group must fill one unbroken run. Groups 1, 1, 0, 1 break at the third entry, whose
// feature is returned with group 1.
std::optional<RunBreak> find_broken_run(const TimelineLayout& layout) {
  std::vector<std::uint64_t> tried;
  for (const LayoutEntry& start : layout) {
    const std::uint64_t group = start.group;
    if (group == 0 || std::find(tried.begin(), tried.end(), group) != tried.end()) continue;
    tried.push_back(group);
    const auto in_group = [group](const LayoutEntry& entry) { return entry.group == group; };
    const auto first = std::find_if(layout.begin(), layout.end(), in_group);
    const auto last = std::find_if(layout.rbegin(), layout.rend(), in_group).base();
    const auto gap = std::find_if_not(first, last, in_group);
    if (gap != last) return RunBreak{group, gap->feature};
  }
  return std::nullopt;
}

// A group that holds nothing already is not reported, only one that would lose its last feature;
// kept is exempt.
std::optional<std::uint64_t> emptied_group(const doc::Document& document, const TimelineLayout& after,
                                           std::uint64_t kept) {
  const TimelineLayout now = timeline_layout(document);
  const auto holds = [](const TimelineLayout& layout, std::uint64_t group) {
    return std::any_of(layout.begin(), layout.end(), [group](const LayoutEntry& entry) { return entry.group == group; });
  };
  for (const doc::TimelineGroup& group : document.timeline_groups()) {
    if (group.number == kept) continue;
    if (holds(now, group.number) && !holds(after, group.number)) return group.number;
  }
  return std::nullopt;
}

std::string holders_text(const std::vector<Holder>& holders) {
  std::string text;
  for (const Holder& holder : holders) {
    if (!text.empty()) text += ", ";
    text += holder.id + " (" + holder.name + ")";
  }
  return text;
}

namespace {

// Number is deduced from both the member and the state, so pairing a section member with an
// explode state does not compile.
template <typename Number>
std::vector<Holder> views_holding(const doc::Document& document, Number doc::NamedView::*shown, Number state) {
  std::vector<Holder> holders;
  for (const doc::NamedView& view : document.named_views()) {
    if (view.*shown == state) holders.push_back({doc::id_text(view), view.name});
  }
  return holders;
}

}  // namespace

std::vector<Holder> views_showing_state(const doc::Document& document, doc::SectionStateNumber state) {
  return views_holding(document, &doc::NamedView::section, state);
}

std::vector<Holder> views_showing_state(const doc::Document& document, doc::ExplodeStateNumber state) {
  return views_holding(document, &doc::NamedView::explode, state);
}

std::vector<Holder> pictures_showing_body(const doc::Document& document, std::string_view body) {
  std::vector<Holder> holders;
  const doc::Body* found = document.find(doc::parse_number<doc::BodyNumber>(body));
  if (!found) return holders;
  for (const doc::ExplodeState& state : document.explode_states()) {
    const bool offsets = std::any_of(state.offsets.begin(), state.offsets.end(),
                                     [&](const doc::ExplodeOffset& row) { return row.body.value == found->number; });
    if (offsets) holders.push_back({doc::id_text(state), state.name});
  }
  for (const doc::Drawing& drawing : document.drawings()) {
    for (const doc::Sheet& sheet : drawing.sheets) {
      for (const doc::View& view : sheet.views) {
        const doc::BodyNumber number{found->number};
        const bool draws = std::find(view.bodies.begin(), view.bodies.end(), number) != view.bodies.end();
        // The id is checked against the whole list, so a view met again is not listed twice.
        const bool listed =
            std::any_of(holders.begin(), holders.end(), [&](const Holder& h) { return h.id == doc::id_of(view); });
        if (draws && !listed) holders.push_back({doc::id_of(view), view.name});
      }
    }
  }
  return holders;
}

}  // namespace kelvo::assembly
