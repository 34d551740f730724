// Putting views on drawing sheets, changing them and taking them off.
#include <algorithm>

#include "document/drawing_step_support.hpp"

namespace kelvo::doc {
namespace walk = drawing_walk;

namespace {

// A new view's number, id and name; an unnamed view is called after its place on the sheet it
// joins, counted when it is made and never renumbered.
View start_view(std::uint64_t& view_counter, const Sheet& target, std::string name) {
  View view;
  walk::number_record(view, view_counter, EntityKind::drawing_view);
  view.name = name.empty() ? "View" + std::to_string(target.views.size() + 1) : std::move(name);
  return view;
}

// A projected, section or auxiliary view: its place and aim follow the parent on every read, so
// x, y and direction stay at their defaults.
View make_child_view(const View& parent, std::size_t name_position, std::uint64_t number, std::string name,
                     std::vector<std::string> bodies, ProjectionSide side, double offset,
                     std::optional<double> section, std::optional<double> scale, bool hiddenLines,
                     bool tangentEdges) {
  View view;
  view.id = format_entity_id(make_entity_id(EntityKind::drawing_view, number));
  view.number = number;
  view.name = name.empty() ? "View" + std::to_string(name_position) : std::move(name);
  view.bodies = std::move(bodies);
  view.parent = parent.id;
  view.side = side;
  view.offset = offset;
  view.section = section;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return view;
}

const View* append_view(Document& document, Sheet& sheet, View view, std::string_view label_word,
                        StepOptions options) {
  std::string label = std::string(label_word) + view.name;
  std::vector<Drawing> before = document.drawings;
  sheet.views.push_back(std::move(view));
  const View* added = &sheet.views.back();
  walk::record_drawings_step(document, std::move(before), std::move(label), std::move(options));
  return added;
}

struct ChildView {
  std::string name;
  std::vector<std::string> bodies;
  ProjectionSide side = ProjectionSide::right;
  double offset = 0.0;
  std::optional<double> section;
  std::optional<double> scale;
  bool hiddenLines = false;
  bool tangentEdges = false;
  std::optional<AuxiliaryHinge> hinge;
};

const View* add_child_view(Document& document, std::uint64_t parent_number, ChildView child,
                           std::string_view label_word, StepOptions options) {
  walk::ViewPlace<Drawing> parent = walk::find_view(document.drawings, walk::with_number(parent_number));
  if (!parent.view) return nullptr;
  const std::uint64_t number = ++document.view_counter;
  View view = make_child_view(*parent.view, parent.sheet->views.size() + 1, number, std::move(child.name),
                              std::move(child.bodies), child.side, child.offset, child.section, child.scale,
                              child.hiddenLines, child.tangentEdges);
  view.auxiliary = std::move(child.hinge);
  return append_view(document, *parent.sheet, std::move(view), label_word, std::move(options));
}

// The positions of the view at `root` and of every view made from it, at any depth. Each view is
// taken once, so a parent chain that loops back on itself ends the walk: it can never hold more
// views than the sheet has.
std::vector<bool> view_family(const std::vector<View>& views, std::size_t root) {
  std::vector<bool> in_family(views.size(), false);
  std::vector<std::size_t> pending{root};
  in_family[root] = true;
  while (!pending.empty()) {
    const std::string& parent_id = views[pending.back()].id;
    pending.pop_back();
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (in_family[i] || views[i].parent != parent_id) continue;
      in_family[i] = true;
      pending.push_back(i);
    }
  }
  return in_family;
}

}  // namespace

const View* Document::place_view(std::uint64_t sheet_number, std::string name, std::vector<std::string> bodies,
                                 ViewDirection direction, double x, double y, std::optional<double> scale,
                                 bool hiddenLines, bool tangentEdges, StepOptions options) {
  walk::SheetPlace<Drawing> place = walk::find_sheet(drawings, walk::with_number(sheet_number));
  if (!place.sheet) return nullptr;
  View view = start_view(view_counter, *place.sheet, std::move(name));
  view.bodies = std::move(bodies);
  view.direction = direction;
  view.x = x;
  view.y = y;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return append_view(*this, *place.sheet, std::move(view), "Place view ", std::move(options));
}

const View* Document::flat_pattern_view(std::uint64_t sheet_number, std::string name, std::string body, double x,
                                        double y, std::optional<double> scale, StepOptions options) {
  walk::SheetPlace<Drawing> place = walk::find_sheet(drawings, walk::with_number(sheet_number));
  if (!place.sheet) return nullptr;
  View view = start_view(view_counter, *place.sheet, std::move(name));
  view.bodies.push_back(std::move(body));
  view.x = x;
  view.y = y;
  view.scale = scale;
  view.flatPattern = true;
  return append_view(*this, *place.sheet, std::move(view), "Flat pattern view ", std::move(options));
}

const View* Document::project_view(std::uint64_t parent, std::string name, std::vector<std::string> bodies,
                                   ProjectionSide side, double offset, std::optional<double> scale,
                                   bool hiddenLines, bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), side, offset, std::nullopt, scale, hiddenLines, tangentEdges,
                  std::nullopt};
  return add_child_view(*this, parent, std::move(child), "Project view ", std::move(options));
}

const View* Document::section_view(std::uint64_t parent, std::string name, std::vector<std::string> bodies,
                                   ProjectionSide side, double offset, double section, std::optional<double> scale,
                                   bool hiddenLines, bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), side, offset, section, scale, hiddenLines, tangentEdges,
                  std::nullopt};
  return add_child_view(*this, parent, std::move(child), "Section view ", std::move(options));
}

const View* Document::auxiliary_view(std::uint64_t parent, std::string name, std::vector<std::string> bodies,
                                     AuxiliaryHinge hinge, double offset, std::optional<double> scale,
                                     bool hiddenLines, bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), ProjectionSide::right, offset, std::nullopt, scale,
                  hiddenLines, tangentEdges, std::move(hinge)};
  return add_child_view(*this, parent, std::move(child), "Auxiliary view ", std::move(options));
}

const View* Document::detail_view(std::uint64_t parent_number, std::string name, std::vector<std::string> bodies,
                                  DetailWindow window, double x, double y, std::optional<double> scale,
                                  bool hiddenLines, bool tangentEdges, StepOptions options) {
  walk::ViewPlace<Drawing> parent = walk::find_view(drawings, walk::with_number(parent_number));
  if (!parent.view) return nullptr;
  View view = start_view(view_counter, *parent.sheet, std::move(name));
  view.bodies = std::move(bodies);
  view.parent = parent.view->id;
  view.x = x;
  view.y = y;
  view.detail = window;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return append_view(*this, *parent.sheet, std::move(view), "Detail view ", std::move(options));
}

bool Document::remove_view(std::uint64_t view_number, StepOptions options) {
  walk::ViewPlace<Drawing> place = walk::find_view(drawings, walk::with_number(view_number));
  if (!place.view) return false;
  std::string label = "Remove view " + place.view->name;
  std::vector<Drawing> before = drawings;
  std::vector<View>& views = place.sheet->views;
  const std::vector<bool> doomed = view_family(views, place.index);
  std::vector<View> kept;
  kept.reserve(views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (!doomed[i]) kept.push_back(std::move(views[i]));
  }
  views = std::move(kept);
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

bool Document::set_view(std::uint64_t view_number, std::optional<std::vector<std::string>> bodies,
                        std::optional<ViewDirection> direction, std::optional<double> x, std::optional<double> y,
                        std::optional<std::optional<double>> scale, std::optional<bool> hiddenLines,
                        std::optional<double> offset, std::optional<std::optional<double>> section,
                        StepOptions options, std::optional<DetailWindow> detail,
                        std::optional<AuxiliaryHinge> auxiliary, std::optional<std::optional<ViewBreak>> broken,
                        std::optional<std::optional<ViewBreakout>> breakout, std::optional<bool> tangentEdges) {
  View* view = walk::find_view(drawings, walk::with_number(view_number)).view;
  if (!view) return false;
  std::vector<Drawing> before = drawings;
  if (bodies) view->bodies = std::move(*bodies);
  if (direction) view->direction = *direction;
  if (x) view->x = *x;
  if (y) view->y = *y;
  if (scale) view->scale = *scale;
  if (hiddenLines) view->hiddenLines = *hiddenLines;
  if (offset) view->offset = *offset;
  if (section) view->section = *section;
  if (broken) view->broken = *broken;
  if (breakout) view->breakout = *breakout;
  if (tangentEdges) view->tangentEdges = *tangentEdges;
  // A window or hinge never turns a view into another kind.
  if (detail && view->detail) view->detail = *detail;
  if (auxiliary && view->auxiliary) view->auxiliary = std::move(*auxiliary);
  std::string label = "Set view " + view->name;
  walk::record_drawings_step(*this, std::move(before), std::move(label), std::move(options));
  return true;
}

}  // namespace kelvo::doc
