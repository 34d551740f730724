/*
 * Stands in for an OCCT shape builder by keeping two maps from input shape to image list, which
 * the test fills before passing the builder to code that queries Modified and Generated.
 */
#pragma once
// A builder whose history the test writes, for the cases no real builder produces on demand.
#include <BRepBuilderAPI_MakeShape.hxx>
#include <TopTools_DataMapOfShapeListOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Shape.hxx>

namespace kelvo::kernel::test {

class ScriptedBuilder : public BRepBuilderAPI_MakeShape {
public:
  void modify(const TopoDS_Shape& input, const TopoDS_Shape& image) { add(modified_, input, image); }
  void generate(const TopoDS_Shape& input, const TopoDS_Shape& image) { add(generated_, input, image); }

  // The reference returned points into this object, so an unknown input gets the member empty list
  // and not a temporary. The map ignores orientation, so a reversed input finds the same images.
  const TopTools_ListOfShape& Modified(const TopoDS_Shape& input) override {
    return modified_.IsBound(input) ? modified_.Find(input) : none_;
  }
  const TopTools_ListOfShape& Generated(const TopoDS_Shape& input) override {
    return generated_.IsBound(input) ? generated_.Find(input) : none_;
  }

private:
  static void add(TopTools_DataMapOfShapeListOfShape& map, const TopoDS_Shape& input, const TopoDS_Shape& image) {
    // Repeated calls for one input add to its list in call order, and duplicates are kept.
    if (!map.IsBound(input)) map.Bind(input, TopTools_ListOfShape());
    map.ChangeFind(input).Append(image);
  }

  TopTools_DataMapOfShapeListOfShape modified_;
  TopTools_DataMapOfShapeListOfShape generated_;
  TopTools_ListOfShape none_;
};

}  // namespace kelvo::kernel::test
