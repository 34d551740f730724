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
  // The count is taken before the view joins: on a sheet with two views the new one becomes
  // "View3". If one of those three is later removed, the next unnamed view is "View3" again, so a
  // name does not identify a view; its number does.
  view.name = name.empty() ? "View" + std::to_string(target.views.size() + 1) : std::move(name);
  return view;
}

// A new view drawn as `look` asks.
View start_view(Document& document, const Sheet& target, ViewLook look) {
  View view = start_view(document, target, std::move(look.name));
  view.bodies = std::move(look.bodies);
  view.scale = look.scale;
  view.hiddenLines = look.hiddenLines;
  view.tangentEdges = look.tangentEdges;
  return view;
}

// Puts the view on the sheet the place found (the sheet itself, or the sheet of a parent view).
template <typename T>
const View* append_view(Document& document, const DrawingPlace<T>& place, View view, std::string_view label_word,
                        StepOptions options, Placing placing) {
  // The label is built first because the view, and its name with it, is moved into the sheet
  // inside the change.
  std::string label = std::string(label_word) + view.name;
  const std::size_t sheet = place.sheet_index;
  // `place` holds pointers found before the change, so the lookup at the end goes by this number
  // and the sheet's index instead.
  const std::uint64_t drawing = place.drawing->number;
  // `set_view` clears this flag as soon as an x, y or offset is given.
  view.placedByDefault = placing.byDefault;
  DrawingSteps::change(document, drawing, std::move(label), std::move(options), [&](Drawing& changed) {
    // The moves that come with the placing share one change with the new view, so a single step
    // carries both. They run before the append and so see only the views already on the sheet.
    DrawingSteps::move_items(changed.sheets[sheet], placing.moves);
    changed.sheets[sheet].views.push_back(std::move(view));
  });
  // Correct only while the append stays the last thing the change does to the list of views.
  return &document.drawings().find(drawing)->sheets[sheet].views.back();
}

// A projected, section or auxiliary view: its place and aim follow the parent on every read, so
// x, y and direction stay at their defaults.
const View* add_child_view(Document& document, ViewNumber parent_number, ChildViewDraft draft,
                           std::optional<double> section, std::optional<AuxiliaryHinge> hinge,
                           std::string_view label_word, StepOptions options) {
  const DrawingPlace<View> parent = document.drawings().locate<View>(parent_number.value);
  // A missing parent ends here, before `start_view` numbers a record.
  if (!parent) return nullptr;
  View view = start_view(document, *parent.sheet, std::move(draft.look));
  // The link is the parent's number, not its position, so it still holds when other views leave
  // the sheet.
  view.parent = ViewNumber{parent.view->number};
  // With a hinge the draft's side is ignored and a fixed one is stored.
  view.side = hinge ? ProjectionSide::right : draft.side;
  view.offset = draft.offset;
  view.section = section;
  view.auxiliary = std::move(hinge);
  return append_view(document, parent, std::move(view), label_word, std::move(options), std::move(draft.placing));
}

// The positions of the view at `root` and of every view made from it, at any depth. Each view is
// taken once, so a parent chain that loops back on itself ends the walk: it can never hold more
// views than the sheet has.
std::vector<bool> view_family(const std::vector<View>& views, std::size_t root) {
  // One flag per position in `views`. With views numbered 4, 5, 6 and 7, where 5 is made from 4
  // and 6 from 5, root 0 gives true, true, true, false.
  std::vector<bool> in_family(views.size(), false);
  std::vector<std::size_t> pending{root};
  // Marked before the walk starts, so a chain that leads back to the root does not queue it again.
  in_family[root] = true;
  while (!pending.empty()) {
    // The number is read before `pop_back` drops the position it is found by.
    const ViewNumber parent{views[pending.back()].number};
    pending.pop_back();
    // A view names its parent but not its children, so the whole list is scanned for each one
    // taken. A child is found even if it stands before its parent.
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (in_family[i] || views[i].parent != parent) continue;
      in_family[i] = true;
      pending.push_back(i);
    }
  }
  return in_family;
}

}  // namespace

// The view gets no parent, so the draft's x, y and direction are its own. An unknown sheet gives
// null before anything is numbered or changed.
const View* place_view(Document& document, SheetNumber sheet, ViewDraft draft, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet.value);
  if (!place) return nullptr;
  View view = start_view(document, *place.sheet, std::move(draft.look));
  view.direction = draft.direction;
  view.x = draft.x;
  view.y = draft.y;
  return append_view(document, place, std::move(view), "Place view ", std::move(options), std::move(draft.placing));
}

// The draft brings a name but no `ViewLook`, so hidden lines and tangent edges keep the defaults
// of `View`. The scale and the one body are set here instead.
const View* flat_pattern_view(Document& document, SheetNumber sheet, FlatViewDraft draft, StepOptions options) {
  const DrawingPlace<Sheet> place = document.drawings().locate<Sheet>(sheet.value);
  if (!place) return nullptr;
  View view = start_view(document, *place.sheet, std::move(draft.name));
  view.bodies.push_back(draft.body);
  view.x = draft.x;
  view.y = draft.y;
  view.scale = draft.scale;
  view.flatPattern = true;
  return append_view(document, place, std::move(view), "Flat pattern view ", std::move(options),
                     std::move(draft.placing));
}

// With neither a section nor a hinge passed on, the draft's side decides where the view goes.
const View* project_view(Document& document, ViewNumber parent, ChildViewDraft draft, StepOptions options) {
  return add_child_view(document, parent, std::move(draft), std::nullopt, std::nullopt, "Project view ",
                        std::move(options));
}

// The plain number always fills the optional, so a section at 0 is still a section and differs
// from having none.
const View* section_view(Document& document, ViewNumber parent, ChildViewDraft draft, double section,
                         StepOptions options) {
  return add_child_view(document, parent, std::move(draft), section, std::nullopt, "Section view ",
                        std::move(options));
}

const View* auxiliary_view(Document& document, ViewNumber parent, ChildViewDraft draft, AuxiliaryHinge hinge,
                           StepOptions options) {
  return add_child_view(document, parent, std::move(draft), std::nullopt, std::move(hinge), "Auxiliary view ",
                        std::move(options));
}

// Unlike the views from `add_child_view`, a detail view has its own x and y and takes no side or
// offset. It still names its parent, so `view_family` counts it and removing the parent removes it
// too.
const View* detail_view(Document& document, ViewNumber parent_number, DetailViewDraft draft, StepOptions options) {
  const DrawingPlace<View> parent = document.drawings().locate<View>(parent_number.value);
  if (!parent) return nullptr;
  View view = start_view(document, *parent.sheet, std::move(draft.look));
  view.parent = ViewNumber{parent.view->number};
  view.x = draft.x;
  view.y = draft.y;
  view.detail = draft.window;
  return append_view(document, parent, std::move(view), "Detail view ", std::move(options), std::move(draft.placing));
}

// Takes the views made from this one along, since they would otherwise name a parent that is gone.
// An unknown number gives false with nothing changed.
bool remove_view(Document& document, ViewNumber view_number, StepOptions options) {
  const DrawingPlace<View> place = document.drawings().locate<View>(view_number.value);
  if (!place) return false;
  std::string label = "Remove view " + place.view->name;
  // Worked out before the change from the views as they stand. The flags are positions, so they
  // fit only while the list in `changed` has the same order.
  const std::vector<bool> doomed = view_family(place.sheet->views, place.view_index);
  return DrawingSteps::change(document, place.drawing->number, std::move(label), std::move(options),
                              [&](Drawing& changed) {
                                std::vector<View>& views = changed.sheets[place.sheet_index].views;
                                std::vector<View> kept;
                                kept.reserve(views.size());
                                // The survivors keep their order: of A, B made from A, and C,
                                // removing A leaves just C.
                                for (std::size_t i = 0; i < views.size(); ++i) {
                                  if (!doomed[i]) kept.push_back(std::move(views[i]));
                                }
                                views = std::move(kept);
                              });
}

// Fields absent from `change` leave the view's own values alone.
bool set_view(Document& document, ViewNumber view_number, ViewChange change, StepOptions options) {
  const DrawingPlace<View> place = document.drawings().locate<View>(view_number.value);
  if (!place) return false;
  std::string label = "Set view " + place.view->name;
  return DrawingSteps::change(document, place.drawing->number, std::move(label), std::move(options),
                              [&](Drawing& changed) {
                                View& view = drawing_item_at(changed, place);
                                if (change.bodies) view.bodies = std::move(*change.bodies);
                                if (change.direction) view.direction = *change.direction;
                                if (change.x) view.x = *change.x;
                                if (change.y) view.y = *change.y;
                                // Presence counts, not difference: giving the x the view already
                                // has still ends its default placing.
                                if (change.x || change.y || change.offset) view.placedByDefault = false;
                                if (change.scale) view.scale = *change.scale;
                                if (change.hiddenLines) view.hiddenLines = *change.hiddenLines;
                                if (change.offset) view.offset = *change.offset;
                                if (change.section) view.section = *change.section;
                                if (change.broken) view.broken = *change.broken;
                                if (change.breakout) view.breakout = *change.breakout;
                                if (change.tangentEdges) view.tangentEdges = *change.tangentEdges;
                                // A window or hinge never turns a view into another kind.
                                if (change.detail && view.detail) view.detail = *change.detail;
                                if (change.auxiliary && view.auxiliary) view.auxiliary = std::move(*change.auxiliary);
                              });
}

}  // namespace kelvo::doc
