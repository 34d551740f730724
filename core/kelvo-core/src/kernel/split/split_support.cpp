#include "split/split_support.hpp"

#include <BRepAlgoAPI_Splitter.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>

namespace kelvo::kernel {

bool run_splitter(BRepAlgoAPI_Splitter& splitter, const TopoDS_Shape& argument,
                  const TopoDS_Shape& tool) {
  TopTools_ListOfShape arguments;
  arguments.Append(argument);
  TopTools_ListOfShape tools;
  tools.Append(tool);
  splitter.SetArguments(arguments);
  splitter.SetTools(tools);
  splitter.SetNonDestructive(Standard_True);
  splitter.Build();
  return splitter.IsDone();
}

void capture_division_history(BuilderHistory builder, const Shape& operand, const Shape& result,
                              CombineHistory& history) {
  size_history_to(history, result);
  capture_operand_history(builder, operand, result, history);
  normalize_combine_history(history);
}

bool loop_is_free(const TopoDS_Wire& wire,
                  const TopTools_IndexedDataMapOfShapeListOfShape& edge_faces) {
  for (TopExp_Explorer explorer(wire, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    const int found = edge_faces.FindIndex(explorer.Current());
    if (found != 0 && edge_faces.FindFromIndex(found).Extent() > 1) return false;
  }
  return true;
}

}  // namespace kelvo::kernel
