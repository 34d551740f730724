/*
 * Exercises the steps between finished shapes and a written file: building the named XCAF
 * document, opening compounds, collecting solids, healing, and counting faulty faces for a
 * message. The document is held by a guard that closes it when it goes out of scope, whether or
 * not every body could be added. Face counts are gathered by one function and turned into message
 * arguments by another, and each is tested separately.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Builder.hxx>
#include <Bnd_Box.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include "exchange/face_health.hpp"
#include "exchange/writer_document.hpp"
#include "kelvo/messages.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::compound_of;
using test::sphere_shape;

// The names of the document's top-level shapes, in order.
std::vector<std::string> label_names(const XdeDocumentGuard& guard) {
  TDF_LabelSequence labels;
  XCAFDoc_DocumentTool::ShapeTool(guard.document->Main())->GetFreeShapes(labels);
  std::vector<std::string> names;
  for (const TDF_Label& label : labels) {
    Handle(TDataStd_Name) name;
    // A label without a name attribute reads as "(none)", so it cannot be confused with an empty
    // name. The conversion without a replacement character yields UTF-8, which is what lets "Zoë"
    // compare equal.
    names.push_back(label.FindAttribute(TDataStd_Name::GetID(), name)
                        ? TCollection_AsciiString(name->Get()).ToCString()
                        : "(none)");
  }
  return names;
}

// Unit boxes start 2 apart, which leaves a gap of 1 between neighbours.
std::vector<TopoDS_Shape> boxes(int count) {
  std::vector<TopoDS_Shape> shapes;
  for (int i = 0; i < count; ++i) shapes.push_back(box_shape(1, 1, 1, gp_Pnt(2.0 * i, 0, 0)));
  return shapes;
}

Bnd_Box box_of(const TopoDS_Shape& shape) {
  Bnd_Box box;
  // The two flags leave out the triangulation and the tolerances, so the box follows the exact
  // geometry and can be compared to within 1e-9.
  BRepBndLib::AddOptimal(shape, box, Standard_False, Standard_False);
  return box;
}

// A plane face bounded by the wire through the corners, in the XY plane.
TopoDS_Shape polygon_face(std::initializer_list<gp_Pnt> corners) {
  // The plane is given outright, so it does not have to be worked out from the wire; the corners
  // must therefore lie at z = 0.
  return BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(), gp_Dir(0, 0, 1)), test::closed_polygon(corners)).Shape();
}

TEST(MakeXcafDocument, NamesEveryBodyOrCallsItKelvo) {
  struct Case {
    const char* name;
    int bodies;
    std::vector<std::string> names;
    std::vector<std::string> labels;
  };
  // The list of names may be shorter than the list of bodies: with three bodies and two names, the
  // empty second name and the absent third both become "Kelvo".
  const Case cases[] = {
      {"a name, an empty name, none", 3, {"A", ""}, {"A", "Kelvo", "Kelvo"}},
      {"UTF-8 names", 2, {"Zoë", "B"}, {"Zoë", "B"}},
      {"no bodies", 0, {}, {}},
  };
  for (const Case& c : cases) {
    KernelError error;
    const XdeDocumentGuard guard = make_xcaf_document(boxes(c.bodies), c.names, "glTF", error);
    EXPECT_FALSE(error.reports_failure()) << c.name;
    EXPECT_TRUE(guard.ok) << c.name;
    EXPECT_EQ(label_names(guard), c.labels) << c.name;
  }
}

TEST(MakeXcafDocument, StopsAtABodyItCannotAddAndClosesTheDocumentEitherWay) {
  const Handle(TDocStd_Application) application = XCAFApp_Application::GetApplication();
  // The application is shared by the whole process, so the test compares with the number open
  // beforehand and does not assume zero.
  const int open_before = application->NbDocuments();
  {
    KernelError error;
    const XdeDocumentGuard guard =
        make_xcaf_document({box_shape(1, 1, 1), TopoDS_Shape(), box_shape(2, 2, 2)}, {"A", "B", "C"}, "OBJ", error);
    EXPECT_FALSE(guard.ok);
    EXPECT_EQ(error.key, "kernel.format_file_not_produced_body_not_added");
    EXPECT_EQ(message_arguments_json(error.arguments), (json{{"format", "OBJ"}}));
    EXPECT_EQ(label_names(guard), std::vector<std::string>{"A"}) << "the bodies after it are not added";
    // A failed build still hands back an open document holding the body added before the failure;
    // it is closed only when the guard leaves this block.
    EXPECT_EQ(application->NbDocuments(), open_before + 1);
  }
  EXPECT_EQ(application->NbDocuments(), open_before);
}

TEST(TopLevelShapes, OpensOneCompoundLevelCarryingItsLocation) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(0, 0, 50));
  const TopLoc_Location moved(shift);
  const TopoDS_Shape three = compound_of({box_shape(1, 1, 1), box_shape(1, 1, 1, gp_Pnt(5, 0, 0)), sphere_shape(1)});
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::size_t pieces;
  };
  // Only the outer level is opened: the last case gives 2, the inner compound and the box, not 4
  // solids.
  const Case cases[] = {
      {"a solid", box_shape(1, 1, 1), 1},
      {"a located compound of three solids", three.Moved(moved), 3},
      {"a compound holding a compound", compound_of({three, box_shape(1, 1, 1)}), 2},
  };
  for (const Case& c : cases) {
    std::vector<TopoDS_Shape> pieces;
    top_level_shapes(c.shape, pieces);
    ASSERT_EQ(pieces.size(), c.pieces) << c.name;
  }
  std::vector<TopoDS_Shape> pieces;
  top_level_shapes(three.Moved(moved), pieces);
  for (const TopoDS_Shape& piece : pieces) {
    // The moved boxes start at z 50 and a sphere of radius 1 about the origin at 49, both within 1
    // of 49. Pieces that lost the compound's location would start near 0.
    EXPECT_NEAR(box_of(piece).CornerMin().Z(), 49.0, 1.0 + 1e-9) << "each piece sits where the compound put it";
  }
}

TEST(SolidsOf, FindsSolidsInsideNestedCompounds) {
  std::vector<TopoDS_Shape> solids;
  // Two solids lie two levels down; the sheet beside them is no solid and is passed over.
  solids_of(compound_of({compound_of({box_shape(1, 1, 1), sphere_shape(1)}), test::sheet_shape(1)}), solids);
  EXPECT_EQ(solids.size(), 2u);
}

TEST(HealShape, MendsAShellWithAFaceTurnedInside) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  int i = 0;
  for (TopExp_Explorer faces(box_shape(5, 5, 5), TopAbs_FACE); faces.More(); faces.Next(), ++i) {
    // One face is reversed against its neighbours, so the shell has no consistent outside. The
    // assertion below makes sure there is something to mend.
    builder.Add(shell, i == 2 ? faces.Current().Reversed() : faces.Current());
  }
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  ASSERT_FALSE(BRepCheck_Analyzer(solid).IsValid());

  EXPECT_TRUE(BRepCheck_Analyzer(heal_shape(solid, 0.1)).IsValid());
}

TEST(CountInvalidFaces, CountsFacesAsTheExplorerMeetsThem) {
  // A bow tie: its wire crosses itself.
  const TopoDS_Shape crossed = polygon_face({gp_Pnt(0, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)});
  const TopoDS_Shape square = polygon_face({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(1, 1, 0), gp_Pnt(0, 1, 0)});
  BRep_Builder builder;
  TopoDS_Shell first, second;
  builder.MakeShell(first);
  builder.MakeShell(second);
  builder.Add(first, crossed);
  builder.Add(first, square);
  builder.Add(second, crossed);
  const TopoDS_Shape body = compound_of({first, second});
  // The analyzer is run on the same compound that is counted, because it holds results only for
  // the shapes it was given.
  const BRepCheck_Analyzer analyzer(body, Standard_True, Standard_False);

  // The nines show that all five fields are set afresh. The shells hold two faces and one, so 3
  // are met, and the crossed one is met in both, so 2 are at fault.
  FaceCheckCount count{9, 9, 9, 9, 9};
  count_invalid_faces(count, analyzer, body);
  EXPECT_EQ(count, (FaceCheckCount{0, 0, 3, 2, 0})) << "the shared crossed face counts twice";
}

TEST(FaceCheckArgs, SaysHowTheOtherBodiesFared) {
  struct Case {
    const char* name;
    FaceCheckCount count;
    json arguments;
  };
  // The body's index is counted from 0 and shown from 1. "more" is the number of failing bodies
  // beyond the one described, so two failing give 1. For the empty count these subtractions must
  // stop at 0 and not wrap round.
  const Case cases[] = {
      {"one body",
       {0, 1, 6, 2, 1},
       {{"index", 1}, {"total", 1}, {"faces", 6}, {"affected", 2}, {"others", "none"}, {"others_fine", 0}, {"more", 0}}},
      {"the second of three failing alone",
       {1, 3, 6, 1, 1},
       {{"index", 2}, {"total", 3}, {"faces", 6}, {"affected", 1}, {"others", "fine"}, {"others_fine", 2}, {"more", 0}}},
      {"two of three failing",
       {0, 3, 4, 4, 2},
       {{"index", 1}, {"total", 3}, {"faces", 4}, {"affected", 4}, {"others", "at_fault"}, {"others_fine", 2},
        {"more", 1}}},
      {"an empty count",
       {},
       {{"index", 1}, {"total", 0}, {"faces", 0}, {"affected", 0}, {"others", "none"}, {"others_fine", 0}, {"more", 0}}},
  };
  for (const Case& c : cases) {
    const json arguments = message_arguments_json(face_check_args(c.count));
    EXPECT_EQ(arguments, c.arguments) << c.name;
    for (const auto& [key, value] : arguments.items()) {
      if (key != "others") {
        // The JSON comparison above treats a signed 1 and an unsigned 1 as equal, so the stored
        // type needs its own check.
        EXPECT_TRUE(value.is_number_unsigned()) << c.name << ": " << key;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::kernel
