#include "document/naming.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "document/record_numbers.hpp"
#include "kernel/geometry_digest.hpp"

namespace kelvo::naming {

namespace {

void sort_unique(std::vector<std::uint64_t>& numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
}

void sort_unique(std::vector<std::string>& texts) {
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

// What a name holds in place of origins it only digests: "@~" and sixteen hexadecimal digits.
constexpr std::string_view kDigestMark = "@~";
constexpr std::size_t kDigestLength = 16;

// The "@" part of a name: the origins, or their digest when `digest` is set, or nothing.
std::string origin_part(const std::vector<std::uint64_t>& origins, bool digest) {
  if (origins.empty()) return {};
  if (digest) return std::string(kDigestMark) + hex16(fnv1a64(joined_numbers(origins)));
  return '@' + joined_numbers(origins);
}

// Everything of a name before its "#": origins and seeds must already be sorted without repeats.
std::string name_stem(const std::string& feature_id, ElementKind kind, const std::string& origins,
                      const std::vector<std::string>& seeds) {
  std::string stem = feature_id;
  stem += '/';
  stem += kind_letter(kind);
  stem += origins;
  if (!seeds.empty()) {
    stem += '[';
    for (std::size_t i = 0; i < seeds.size(); ++i) {
      if (i > 0) stem += ',';
      stem += seeds[i];
    }
    stem += ']';
  }
  return stem;
}

std::string with_counter(const std::string& stem, std::uint64_t counter) {
  return stem + '#' + std::to_string(counter);
}

// Groups of elements joined through shared origins: a union-find over the elements followed by
// the distinct origins, with path halving.
class OriginGroups {
public:
  OriginGroups(std::size_t elements, std::vector<std::uint64_t> distinct_origins)
      : elements_(elements), origins_(std::move(distinct_origins)), parent_(elements + origins_.size()) {
    for (std::size_t i = 0; i < parent_.size(); ++i) parent_[i] = i;
  }

  void join(std::size_t element, std::uint64_t origin) { unite(element, origin_node(origin)); }
  std::size_t group_of_element(std::size_t element) { return find(element); }
  // The group an origin belongs to, or none when no element named it.
  std::optional<std::size_t> group_of_origin(std::uint64_t origin) {
    const auto found = std::lower_bound(origins_.begin(), origins_.end(), origin);
    if (found == origins_.end() || *found != origin) return std::nullopt;
    return find(elements_ + static_cast<std::size_t>(found - origins_.begin()));
  }

private:
  std::size_t origin_node(std::uint64_t origin) const {
    return elements_ + static_cast<std::size_t>(
                           std::lower_bound(origins_.begin(), origins_.end(), origin) - origins_.begin());
  }
  std::size_t find(std::size_t node) {
    while (parent_[node] != node) {
      parent_[node] = parent_[parent_[node]];
      node = parent_[node];
    }
    return node;
  }
  void unite(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    if (a != b) parent_[std::max(a, b)] = std::min(a, b);
  }

  std::size_t elements_;
  std::vector<std::uint64_t> origins_;
  std::vector<std::size_t> parent_;
};

enum class Category : std::uint8_t { fresh = 0, continues = 1, piece = 2, merged = 3, mixed = 4 };

Category category_of(std::size_t origin_count, std::size_t element_count) {
  if (origin_count == 0) return Category::fresh;
  if (origin_count == 1) return element_count == 1 ? Category::continues : Category::piece;
  return element_count == 1 ? Category::merged : Category::mixed;
}

bool keeps_old_number(Category category) {
  return category == Category::continues || category == Category::merged;
}

// One element of the new shape while a step is applied.
struct Working {
  std::uint64_t index = 0;
  std::vector<std::uint64_t> origins;
  std::vector<std::string> seeds;
  OrderKey key;
  std::size_t group = 0;
  std::string name;
  std::string stem;  // the name without its counter, for elements that get a fresh name
  doc::NumberList named_origins;  // the origins a digest in the name stands for
  std::uint64_t number = 0;
  Category category = Category::fresh;
  bool tie = false;
};

struct Group {
  std::vector<std::size_t> elements;  // index order
  std::vector<std::uint64_t> origins;  // ascending
};

bool is_live(const doc::BodyElementTable& table, std::uint64_t number) {
  return number < table.entries.size() && table.entries[number].live;
}

std::vector<Working> working_records(const doc::BodyElementTable& table, Step& step) {
  std::vector<Working> working(step.entries.size());
  for (std::size_t i = 0; i < working.size(); ++i) {
    StepEntry& entry = step.entries[i];
    Working& element = working[i];
    element.index = i;
    for (std::uint64_t origin : entry.origins) {
      if (is_live(table, origin)) element.origins.push_back(origin);
    }
    sort_unique(element.origins);
    element.seeds = std::move(entry.seeds);
    sort_unique(element.seeds);
    element.key = entry.key;
  }
  return working;
}

// Groups indexed by their union-find root. A root is always an element (the smaller node becomes
// the root, elements come before origins, and every origin was named by some element), so the
// roots are element indices. With `every_live`, each element also descends from all of those
// numbers: joined through the first, so one group holds them all without a join per pair.
std::vector<Group> group_elements(std::vector<Working>& working, OriginGroups& groups,
                                  const std::vector<std::uint64_t>& every_live) {
  for (std::size_t i = 0; i < working.size(); ++i) {
    for (std::uint64_t origin : working[i].origins) groups.join(i, origin);
    if (!every_live.empty()) groups.join(i, every_live.front());
  }
  if (!working.empty()) {
    for (std::uint64_t origin : every_live) groups.join(0, origin);
  }
  std::vector<Group> by_root(working.size());
  for (std::size_t i = 0; i < working.size(); ++i) {
    working[i].group = groups.group_of_element(i);
    Group& group = by_root[working[i].group];
    group.elements.push_back(i);
    group.origins.insert(group.origins.end(), working[i].origins.begin(), working[i].origins.end());
  }
  if (!working.empty() && !every_live.empty()) {
    std::vector<std::uint64_t>& origins = by_root[groups.group_of_element(0)].origins;
    origins.insert(origins.end(), every_live.begin(), every_live.end());
  }
  for (Group& group : by_root) sort_unique(group.origins);
  for (Working& element : working) {
    const Group& group = by_root[element.group];
    element.category = category_of(group.origins.size(), group.elements.size());
  }
  return by_root;
}

// The names of the table's live records that begin with `prefix`: a fresh name begins with the
// step's feature id, so only those can take one.
std::set<std::string_view> live_names_from(const doc::BodyElementTable& table, std::string_view prefix) {
  std::set<std::string_view> names;
  for (const doc::ElementRecord& record : table.entries) {
    if (record.live && record.name.starts_with(prefix)) names.insert(record.name);
  }
  return names;
}

// Orders one name group by quantised key (stable), marks equal neighbours as tied and gives each
// element the first free name, the counter running on across the group.
void name_group(std::vector<Working*>& members, const std::set<std::string_view>& live,
                std::set<std::string>& given) {
  std::vector<std::pair<QuantisedKey, Working*>> ordered;
  ordered.reserve(members.size());
  for (Working* member : members) ordered.emplace_back(quantise(member->key), member);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    ordered[i].second->tie = (i > 0 && ordered[i].first == ordered[i - 1].first) ||
                             (i + 1 < ordered.size() && ordered[i].first == ordered[i + 1].first);
  }
  std::uint64_t counter = 0;
  for (auto& [key, member] : ordered) {
    for (;;) {
      std::string candidate = with_counter(member->stem, counter++);
      if (live.count(candidate) == 0 && given.count(candidate) == 0) {
        member->name = candidate;
        given.insert(std::move(candidate));
        break;
      }
    }
  }
}

void retire(doc::BodyElementTable& table, std::uint64_t number, doc::NumberList successors) {
  doc::ElementRecord& record = table.entries.edit(number);
  record.live = false;
  record.tie = false;
  record.successors = std::move(successors);
}

void write_record(doc::BodyElementTable& table, const Working& element) {
  if (table.entries.size() <= element.number) table.entries.resize(element.number + 1);
  const doc::ElementRecord& held = table.entries[element.number];
  const auto kind = static_cast<std::uint8_t>(table.kind);
  if (held.live && held.name == element.name) {
    // A continuing element: its name stands, and a record with nothing to change is left shared.
    if (held.number == element.number && held.kind == kind && held.tie == element.tie && held.successors.empty()) {
      return;
    }
    doc::ElementRecord& record = table.entries.edit(element.number);
    record.number = element.number;
    record.kind = kind;
    record.tie = element.tie;
    record.successors.clear();
    return;
  }
  doc::ElementRecord& record = table.entries.edit(element.number);
  record.number = element.number;
  record.name = element.name;
  record.kind = kind;
  record.live = true;
  record.tie = element.tie;
  record.successors.clear();
  record.origins = element.named_origins;
}

}  // namespace

std::int64_t quantise(double value) {
  if (!std::isfinite(value)) return 0;
  const double scaled = std::round(value / 1e-6);
  // 2^63 is exact in a double; anything at or beyond it saturates.
  constexpr double limit = 9223372036854775808.0;
  if (scaled >= limit) return std::numeric_limits<std::int64_t>::max();
  if (scaled < -limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(scaled);
}

QuantisedKey quantise(const OrderKey& key) {
  return {static_cast<std::int64_t>(key.shape_class), quantise(key.measure), quantise(key.x),
          quantise(key.y), quantise(key.z)};
}

std::string joined_numbers(const std::vector<std::uint64_t>& numbers) {
  std::string text;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) text += ',';
    text += std::to_string(numbers[i]);
  }
  return text;
}

std::string feature_id_of(std::uint64_t feature) { return doc::id_text(doc::FeatureNumber{feature}); }

char kind_letter(ElementKind kind) {
  switch (kind) {
    case ElementKind::edge: return 'e';
    case ElementKind::vertex: return 'v';
    default: return 'f';
  }
}

std::string new_element_label(ElementKind kind, std::uint64_t index) {
  const char* word = kind == ElementKind::edge ? "edge" : kind == ElementKind::vertex ? "vertex" : "face";
  char label[48];
  std::snprintf(label, sizeof label, "%s:%06llu", word, static_cast<unsigned long long>(index));
  return label;
}

Step new_body_step(std::uint64_t feature, std::uint64_t count, ElementKind kind) {
  Step step;
  step.feature_id = feature_id_of(feature);
  step.kind = kind;
  step.entries.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) step.entries[i].seeds.push_back(new_element_label(kind, i));
  return step;
}

std::string make_element_name(const Step& step, ElementKind table_kind,
                              std::vector<std::uint64_t> origins, std::vector<std::string> seeds,
                              std::uint64_t counter) {
  std::sort(origins.begin(), origins.end());
  std::sort(seeds.begin(), seeds.end());
  return with_counter(name_stem(step.feature_id, table_kind, origin_part(origins, false), seeds), counter);
}

std::string name_text(const doc::ElementRecord& record) {
  if (record.origins.empty()) return record.name;
  const std::size_t slash = record.name.find('/');
  const std::size_t mark = slash == std::string::npos ? std::string::npos : record.name.find(kDigestMark, slash);
  if (mark == std::string::npos || record.name.size() < mark + kDigestMark.size() + kDigestLength) {
    return record.name;
  }
  return record.name.substr(0, mark) + '@' + joined_numbers(record.origins.values()) +
         record.name.substr(mark + kDigestMark.size() + kDigestLength);
}

std::vector<NamedElement> apply_naming_step(doc::BodyElementTable& table, Step step) {
  std::vector<Working> working = working_records(table, step);
  std::vector<std::uint64_t> every_live;
  if (step.from_every_live && !working.empty()) {
    for (std::uint64_t number = 0; number < table.entries.size(); ++number) {
      if (table.entries[number].live) every_live.push_back(number);
    }
  }

  std::vector<std::uint64_t> distinct_origins = every_live;
  for (const Working& element : working) {
    distinct_origins.insert(distinct_origins.end(), element.origins.begin(), element.origins.end());
  }
  sort_unique(distinct_origins);
  OriginGroups groups(working.size(), distinct_origins);
  std::vector<Group> by_root = group_elements(working, groups, every_live);

  // Continuing and merged elements keep the smallest old number of their group, and its name
  // (a live name, so fresh names keep clear of it).
  std::vector<bool> kept(table.entries.size(), false);
  for (Working& element : working) {
    if (!keeps_old_number(element.category)) continue;
    element.number = by_root[element.group].origins.front();
    element.name = table.entries[element.number].name;
    kept[element.number] = true;
  }

  // Everything else is named fresh: elements of one stem are told apart by their keys. A group
  // that descends from every live number is one group; its origins are spelled, or digested and
  // shared, once.
  std::map<std::string, std::vector<Working*>> name_groups;
  std::optional<std::pair<std::string, doc::NumberList>> every_live_origins;
  for (Working& element : working) {
    if (keeps_old_number(element.category)) continue;
    std::string origins;
    if (element.category != Category::fresh && !every_live.empty()) {
      if (!every_live_origins) {
        const std::vector<std::uint64_t>& all = by_root[element.group].origins;
        every_live_origins.emplace(origin_part(all, true), doc::NumberList(all));
      }
      origins = every_live_origins->first;
      element.named_origins = every_live_origins->second;
    } else if (element.category != Category::fresh) {
      origins = origin_part(by_root[element.group].origins, false);
    }
    element.stem = name_stem(step.feature_id, table.kind, origins, element.seeds);
    name_groups[with_counter(element.stem, 0)].push_back(&element);
  }
  // A key only orders the members of one name group, and measuring costs far more than naming:
  // an element alone under its stem is never measured.
  if (step.order_key) {
    for (auto& [base_name, members] : name_groups) {
      if (members.size() < 2) continue;
      for (Working* member : members) member->key = step.order_key(member->index);
    }
  }
  std::set<std::string> given;
  if (!name_groups.empty()) {
    const std::set<std::string_view> live = live_names_from(table, step.feature_id + '/');
    for (auto& [base_name, members] : name_groups) name_group(members, live, given);
  }

  std::vector<Working*> fresh;
  for (Working& element : working) {
    if (!keeps_old_number(element.category)) fresh.push_back(&element);
  }
  std::sort(fresh.begin(), fresh.end(), [](const Working* a, const Working* b) { return a->name < b->name; });
  std::uint64_t next = std::max<std::uint64_t>(table.next_number, table.entries.size());
  for (Working* element : fresh) element->number = next++;

  // Old live numbers that no element kept are retired, pointing at what their group became: one
  // list per group, shared by every number the group retires.
  std::vector<std::optional<doc::NumberList>> successors_of(by_root.size());
  for (std::uint64_t number = 0; number < table.entries.size(); ++number) {
    if (!table.entries[number].live || kept[number]) continue;
    doc::NumberList successors;
    if (const std::optional<std::size_t> root = groups.group_of_origin(number)) {
      if (!successors_of[*root]) {
        std::vector<std::uint64_t> numbers;
        for (std::size_t member : by_root[*root].elements) numbers.push_back(working[member].number);
        sort_unique(numbers);
        successors_of[*root] = doc::NumberList(std::move(numbers));
      }
      successors = *successors_of[*root];
    }
    retire(table, number, std::move(successors));
  }

  for (const Working& element : working) write_record(table, element);
  table.next_number = next;
  if (table.entries.size() < next) table.entries.resize(next);

  std::vector<NamedElement> rows;
  rows.reserve(working.size());
  for (const Working& element : working) rows.push_back({element.index, element.number, element.name});
  std::sort(rows.begin(), rows.end(), [](const NamedElement& a, const NamedElement& b) { return a.name < b.name; });
  return rows;
}

}  // namespace kelvo::naming
