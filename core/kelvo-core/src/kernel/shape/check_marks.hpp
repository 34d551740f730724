#pragma once
// The shape writer records on every shape the mark the validity check sets (and meshing or an edit
// clears), and on each body whether it is free. Neither says anything about the geometry, yet both
// depend on what was done to the shape before: on which checks ran, on whether a kept state or a
// rebuild made it, on whether it was ever put in a compound. Bytes written of the same geometry
// must not differ by that past, so a writer sets every mark to one value while it writes and puts
// the old ones back afterwards, whatever way the writing ends.
#include <TopExp.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS_Shape.hxx>
#include <TopoDS_TShape.hxx>

#include <utility>
#include <vector>

namespace kelvo::kernel {

class CheckMarks {
public:
  // Before the bodies are added to a compound, so that their own free marks are the ones saved.
  explicit CheckMarks(const std::vector<TopoDS_Shape>& roots) {
    for (const TopoDS_Shape& root : roots) free_.emplace_back(root.TShape(), root.TShape()->Free());
  }
  CheckMarks(const CheckMarks&) = delete;
  CheckMarks& operator=(const CheckMarks&) = delete;
  // Backwards: a shape met twice (under two locations) was saved the second time already set, so
  // its first, true value must be the last one put back.
  ~CheckMarks() {
    for (auto it = checked_.rbegin(); it != checked_.rend(); ++it) it->first->Checked(it->second);
    for (auto it = free_.rbegin(); it != free_.rend(); ++it) it->first->Free(it->second);
  }

  // Every shape under `root`, `root` included, marked `checked`.
  void mark(const TopoDS_Shape& root, bool checked) {
    TopTools_IndexedMapOfShape all;
    TopExp::MapShapes(root, all, Standard_True, Standard_True);
    checked_.reserve(checked_.size() + static_cast<std::size_t>(all.Extent()));
    for (Standard_Integer i = 1; i <= all.Extent(); ++i) {
      const Handle(TopoDS_TShape)& shape = all(i).TShape();
      checked_.emplace_back(shape, shape->Checked());
      shape->Checked(checked ? Standard_True : Standard_False);
    }
  }

private:
  std::vector<std::pair<Handle(TopoDS_TShape), Standard_Boolean>> checked_;
  std::vector<std::pair<Handle(TopoDS_TShape), Standard_Boolean>> free_;
};

}  // namespace kelvo::kernel
