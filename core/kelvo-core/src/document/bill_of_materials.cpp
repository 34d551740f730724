/*
 * Lists a document's components with item numbers and quantities, either flat with one row per
 * component or as a tree that follows the placements. Both forms begin with gather, which fills
 * lookup tables that the row builders then only read. Item numbers count the components not marked
 * as excluded, in table order, and bom_item_number repeats that count by itself, so the two loops
 * have to agree. Excluded components get no row and are listed separately by bom_excluded.
 */
#include "document/bill_of_materials.hpp"

#include <map>
#include <set>
#include <vector>

#include "document/assembly.hpp"
#include "document/document.hpp"

namespace kelvo::doc {

namespace {

// What every row of one call reads, gathered in one pass over the components and one over the
// placements.
struct BomTables {
  std::map<std::uint64_t, std::uint64_t> items;      // component -> item number (excluded ones absent)
  std::map<std::uint64_t, std::uint64_t> placed;     // component -> placements anywhere
  std::map<std::uint64_t, std::vector<std::uint64_t>> children;  // placement -> its placements
  std::map<std::uint64_t, std::uint64_t> component_of;           // placement -> component
};

// Without with_tree, children and component_of stay empty, which is enough for the flat list.
BomTables gather(const Document& document, bool with_tree) {
  BomTables tables;
  std::uint64_t item = 0;
  for (const Component& component : document.components()) {
    // Excluded components use up no number: with components 10, 11 and 12 and 11 excluded, 10 gets
    // item 1 and 12 gets item 2.
    if (!component.metadata.excludeFromBom) tables.items[component.number] = ++item;
  }
  for (const Occurrence& occurrence : document.occurrences()) {
    ++tables.placed[occurrence.component.value];
    if (!with_tree) continue;
    tables.component_of[occurrence.number] = occurrence.component.value;
    // Placements without a parent collect under key 0, where the structured tree starts.
    tables.children[occurrence.parent.value].push_back(occurrence.number);
  }
  return tables;
}

// Also true for a number that no component has, so a placement of an unknown component is passed
// through like an excluded one.
bool excluded(const BomTables& tables, std::uint64_t component) { return !tables.items.contains(component); }

// The component must not be excluded, because at() throws when it has no item number. Callers
// check first.
BomRow bom_row(const Component& component, const BomTables& tables, std::uint64_t quantity) {
  return {.component = ComponentNumber{component.number},
          .item = tables.items.at(component.number),
          .name = component.name,
          .quantity = quantity,
          .metadata = component.metadata};
}

const std::vector<std::uint64_t>& children_of(const BomTables& tables, std::uint64_t placement) {
  // One lasting empty list, so a placement without children can still return a reference.
  static const std::vector<std::uint64_t> none;
  const auto found = tables.children.find(placement);
  return found == tables.children.end() ? none : found->second;
}

// One level of the structured tree. `visited` holds every placement already given a place in the
// tree, so a parent chain that loops back on itself ends instead of recursing for ever.
std::vector<BomRow> level_rows(
    const Document& document, const BomTables& tables, const std::vector<std::uint64_t>& placements,
                bool top_level, std::set<std::uint64_t>& visited) {
  std::map<std::uint64_t, std::vector<std::uint64_t>> groups;  // component -> its placements here
  // Reversed because the loop takes from the back, which yields the placements in their given
  // order.
  std::vector<std::uint64_t> pending(placements.rbegin(), placements.rend());
  while (!pending.empty()) {
    const std::uint64_t placement = pending.back();
    pending.pop_back();
    if (!visited.insert(placement).second) continue;
    const std::uint64_t component = tables.component_of.at(placement);
    if (!excluded(tables, component)) {
      groups[component].push_back(placement);
      continue;
    }
    // An excluded level is passed through: its placements take its place, in their order.
    const std::vector<std::uint64_t>& inner = children_of(tables, placement);
    // For {A, X, B} with X excluded and holding {C, D}, the order taken is A, X, C, D, B.
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
  std::vector<BomRow> rows;
  // Rows follow the component table, not the order of the placements.
  for (const Component& component : document.components()) {
    const auto group = groups.find(component.number);
    if (group != groups.end()) {
      std::vector<std::uint64_t> next;
      for (std::uint64_t placement : group->second) {
        const std::vector<std::uint64_t>& inner = children_of(tables, placement);
        // The contents of all placements of a component are merged below its single row, so child
        // quantities are totals. Two placements holding three bolts each give quantity 2 with a
        // bolt row of 6 under it.
        next.insert(next.end(), inner.begin(), inner.end());
      }
      BomRow row = bom_row(component, tables, group->second.size());
      row.children = level_rows(document, tables, next, false, visited);
      rows.push_back(std::move(row));
    } else if (top_level && !excluded(tables, component.number) && !tables.placed.contains(component.number)) {
      rows.push_back(bom_row(component, tables, 0));
    }
  }
  return rows;
}

}  // namespace

// Gives nullopt both for an excluded component and for a number not in the table.
std::optional<std::uint64_t> bom_item_number(const Document& document, std::uint64_t component) {
  std::uint64_t item = 0;
  for (const Component& listed : document.components()) {
    if (listed.metadata.excludeFromBom) {
      if (listed.number == component) return std::nullopt;
      continue;
    }
    ++item;
    if (listed.number == component) return item;
  }
  return std::nullopt;
}

std::vector<BomRow> bom_rows(const Document& document, bool structured) {
  const BomTables tables = gather(document, structured);
  if (structured) {
    std::set<std::uint64_t> visited;
    return level_rows(document, tables, children_of(tables, 0), true, visited);
  }
  std::vector<BomRow> rows;
  for (const Component& component : document.components()) {
    if (excluded(tables, component.number)) continue;
    const auto placed = tables.placed.find(component.number);
    // Counts placements at any depth, including those inside excluded components.
    rows.push_back(bom_row(component, tables, placed == tables.placed.end() ? 0 : placed->second));
  }
  return rows;
}

std::vector<BomExclusion> bom_excluded(const Document& document) {
  std::vector<BomExclusion> entries;
  for (const Component& component : document.components()) {
    if (component.metadata.excludeFromBom) entries.push_back({ComponentNumber{component.number}, component.name});
  }
  return entries;
}

}  // namespace kelvo::doc
