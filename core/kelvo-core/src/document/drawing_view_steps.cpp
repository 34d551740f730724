// Putting views on drawing sheets, changing them and taking them off.
#include <algorithm>

#include "drawing_step_support.hpp"

namespace kelvo::doc {

namespace {

// A new view's number, id and name; an unnamed view is called after its place on the sheet it
// joins, counted when it is made and never renumbered.
View start_view(Document& document, const Sheet& target, std::string name) {
  View view;
  DrawingSteps::number_record(document, view, EntityKind::drawing_view);
  view.name = name.empty() ? "View" + std::to_string(target.views.size() + 1) : std::move(name);
  return view;
}

// A projected, section or auxiliary view: its place and aim follow the parent on every read, so
// x, y and direction stay at their defaults.
View make_child_view(Document& document, const View& parent, const Sheet& sheet, std::string name,
                     std::vector<BodyNumber> bodies, ProjectionSide side, double offset,
                     std::optional<double> section, std::optional<double> scale, bool hiddenLines,
                     bool tangentEdges) {
  View view = start_view(document, sheet, std::move(name));
  view.bodies = std::move(bodies);
  view.parent = ViewNumber{parent.number};
  view.side = side;
  view.offset = offset;
  view.section = section;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return view;
}

// Puts the view on the sheet the place found (the sheet itself, or the sheet of a parent view).
template <typename T>
const View* append_view(Document& document, const DrawingPlace<T>& place, View view, std::string_view label_word,
                        StepOptions options) {
  std::string label = std::string(label_word) + view.name;
  const std::size_t sheet = place.sheet_index;
  const std::uint64_t drawing = place.drawing->number;
  DrawingSteps::change(document, drawing, std::move(label), std::move(options),
                       [&](Drawing& changed) { changed.sheets[sheet].views.push_back(std::move(view)); });
  return &document.drawings().find(drawing)->sheets[sheet].views.back();
}

struct ChildView {
  std::string name;
  std::vector<BodyNumber> bodies;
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
  const DrawingPlace<View> parent = document.drawings().locate<View>(parent_number);
  if (!parent) return nullptr;
  View view = make_child_view(document, *parent.view, *parent.sheet, std::move(child.name), std::move(child.bodies),
                              child.side, child.offset, child.section, child.scale, child.hiddenLines,
                              child.tangentEdges);
  view.auxiliary = std::move(child.hinge);
  return append_view(document, parent, std::move(view), label_word, std::move(options));
}

// The positions of the view at `root` and of every view made from it, at any depth. Each view is
// taken once, so a parent chain that loops back on itself ends the walk: it can never hold more
// views than the sheet has.
std::vector<bool> view_family(const std::vector<View>& views, std::size_t root) {
  std::vector<bool> in_family(views.size(), false);
  std::vector<std::size_t> pending{root};
  in_family[root] = true;
  while (!pending.empty()) {
    const ViewNumber parent{views[pending.back()].number};
    pending.pop_back();
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (in_family[i] || views[i].parent != parent) continue;
      in_family[i] = true;
      pending.push_back(i);
    }
  }
  return in_family;
}

}  // namespace

const View* place_view(Document& document, std::uint64_t sheet_number, std::string name,
                       std::vector<BodyNumber> bodies, ViewDirection direction, double x, double y,
                       std::optional<double> scale, bool hiddenLines, bool tangentEdges, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet_number);
  if (!place) return nullptr;
  View view = start_view(document, *place.sheet, std::move(name));
  view.bodies = std::move(bodies);
  view.direction = direction;
  view.x = x;
  view.y = y;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return append_view(document, place, std::move(view), "Place view ", std::move(options));
}

const View* flat_pattern_view(Document& document, std::uint64_t sheet_number, std::string name, BodyNumber body,
                              double x, double y, std::optional<double> scale, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet_number);
  if (!place) return nullptr;
  View view = start_view(document, *place.sheet, std::move(name));
  view.bodies.push_back(body);
  view.x = x;
  view.y = y;
  view.scale = scale;
  view.flatPattern = true;
  return append_view(document, place, std::move(view), "Flat pattern view ", std::move(options));
}

const View* project_view(Document& document, std::uint64_t parent, std::string name, std::vector<BodyNumber> bodies,
                         ProjectionSide side, double offset, std::optional<double> scale, bool hiddenLines,
                         bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), side, offset, std::nullopt, scale, hiddenLines, tangentEdges,
                  std::nullopt};
  return add_child_view(document, parent, std::move(child), "Project view ", std::move(options));
}

const View* section_view(Document& document, std::uint64_t parent, std::string name, std::vector<BodyNumber> bodies,
                         ProjectionSide side, double offset, double section, std::optional<double> scale,
                         bool hiddenLines, bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), side, offset, section, scale, hiddenLines, tangentEdges,
                  std::nullopt};
  return add_child_view(document, parent, std::move(child), "Section view ", std::move(options));
}

const View* auxiliary_view(Document& document, std::uint64_t parent, std::string name, std::vector<BodyNumber> bodies,
                           AuxiliaryHinge hinge, double offset, std::optional<double> scale, bool hiddenLines,
                           bool tangentEdges, StepOptions options) {
  ChildView child{std::move(name), std::move(bodies), ProjectionSide::right, offset, std::nullopt, scale,
                  hiddenLines, tangentEdges, std::move(hinge)};
  return add_child_view(document, parent, std::move(child), "Auxiliary view ", std::move(options));
}

const View* detail_view(Document& document, std::uint64_t parent_number, std::string name,
                        std::vector<BodyNumber> bodies, DetailWindow window, double x, double y,
                        std::optional<double> scale, bool hiddenLines, bool tangentEdges, StepOptions options) {
  const DrawingPlace<View> parent = document.drawings().locate<View>(parent_number);
  if (!parent) return nullptr;
  View view = start_view(document, *parent.sheet, std::move(name));
  view.bodies = std::move(bodies);
  view.parent = ViewNumber{parent.view->number};
  view.x = x;
  view.y = y;
  view.detail = window;
  view.scale = scale;
  view.hiddenLines = hiddenLines;
  view.tangentEdges = tangentEdges;
  return append_view(document, parent, std::move(view), "Detail view ", std::move(options));
}

bool remove_view(Document& document, std::uint64_t view_number, StepOptions options) {
  const DrawingPlace<View> place = document.drawings().locate<View>(view_number);
  if (!place) return false;
  std::string label = "Remove view " + place.view->name;
  const std::vector<bool> doomed = view_family(place.sheet->views, place.view_index);
  return DrawingSteps::change(document, place.drawing->number, std::move(label), std::move(options),
                              [&](Drawing& changed) {
                                std::vector<View>& views = changed.sheets[place.sheet_index].views;
                                std::vector<View> kept;
                                kept.reserve(views.size());
                                for (std::size_t i = 0; i < views.size(); ++i) {
                                  if (!doomed[i]) kept.push_back(std::move(views[i]));
                                }
                                views = std::move(kept);
                              });
}

bool set_view(Document& document, std::uint64_t view_number, std::optional<std::vector<BodyNumber>> bodies,
              std::optional<ViewDirection> direction, std::optional<double> x, std::optional<double> y,
              std::optional<std::optional<double>> scale, std::optional<bool> hiddenLines, std::optional<double> offset,
              std::optional<std::optional<double>> section, StepOptions options, std::optional<DetailWindow> detail,
              std::optional<AuxiliaryHinge> auxiliary, std::optional<std::optional<ViewBreak>> broken,
              std::optional<std::optional<ViewBreakout>> breakout, std::optional<bool> tangentEdges) {
  const DrawingPlace<View> place = document.drawings().locate<View>(view_number);
  if (!place) return false;
  std::string label = "Set view " + place.view->name;
  return DrawingSteps::change(document, place.drawing->number, std::move(label), std::move(options),
                              [&](Drawing& changed) {
                                View& view = drawing_item_at(changed, place);
                                if (bodies) view.bodies = std::move(*bodies);
                                if (direction) view.direction = *direction;
                                if (x) view.x = *x;
                                if (y) view.y = *y;
                                if (scale) view.scale = *scale;
                                if (hiddenLines) view.hiddenLines = *hiddenLines;
                                if (offset) view.offset = *offset;
                                if (section) view.section = *section;
                                if (broken) view.broken = *broken;
                                if (breakout) view.breakout = *breakout;
                                if (tangentEdges) view.tangentEdges = *tangentEdges;
                                // A window or hinge never turns a view into another kind.
                                if (detail && view.detail) view.detail = *detail;
                                if (auxiliary && view.auxiliary) view.auxiliary = std::move(*auxiliary);
                              });
}

}  // namespace kelvo::doc
