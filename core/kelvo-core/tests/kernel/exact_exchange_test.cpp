#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BinTools.hxx>
#include <Bnd_Box.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Trsf.hxx>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>
#include <random>
#include <regex>
#include <sstream>

#include "exchange/import_healing.hpp"
#include "exchange/offset_faces.hpp"
#include "kernel/shell.hpp"
#include "kernel/thicken.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kelvo/messages.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"
#include "nested_files.hpp"
#include "test_support.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::body;
using test::box_shape;
using test::compound_of;

constexpr HealOptions kNoHealing{0.01, false};
constexpr HealOptions kHealing{0.01, true};

double volume(const Solid& solid) { return solid.measure(measure_kind_of(Solidity::solid)); }

std::vector<double> volumes(const std::vector<Solid>& solids) {
  std::vector<double> values;
  // Whole cubic millimetres: sewing moves faces by up to its tolerance.
  for (const Solid& solid : solids) values.push_back(std::round(volume(solid)));
  return values;
}

// A shell of the box's faces, one of them (by explorer order) altered.
TopoDS_Shell box_shell(double side, int altered, const std::function<TopoDS_Shape(const TopoDS_Shape&)>& alter) {
  BRep_Builder builder;
  TopoDS_Shell shell;
  builder.MakeShell(shell);
  int i = 0;
  for (TopExp_Explorer faces(box_shape(side, side, side), TopAbs_FACE); faces.More(); faces.Next(), ++i) {
    builder.Add(shell, i == altered ? alter(faces.Current()) : faces.Current());
  }
  return shell;
}

TopoDS_Shape solid_of(const TopoDS_Shell& shell) {
  BRep_Builder builder;
  TopoDS_Solid solid;
  builder.MakeSolid(solid);
  builder.Add(solid, shell);
  return solid;
}

// The box's faces apart, its top face lifted by `gap`: surfaces only.
TopoDS_Shape loose_faces(double side, double gap) {
  BRep_Builder builder;
  TopoDS_Compound faces;
  builder.MakeCompound(faces);
  gp_Trsf lift;
  lift.SetTranslation(gp_Vec(0, 0, gap));
  for (TopExp_Explorer face(box_shape(side, side, side), TopAbs_FACE); face.More(); face.Next()) {
    Bnd_Box box;
    BRepBndLib::Add(face.Current(), box);
    const bool top = box.CornerMin().Z() > side / 2;
    builder.Add(faces, top ? BRepBuilderAPI_Transform(face.Current(), lift, Standard_True).Shape() : face.Current());
  }
  return faces;
}

// A solid with one face turned inside, which the fixer turns back.
TopoDS_Shape mendable_solid(double side) {
  return solid_of(box_shell(side, 2, [](const TopoDS_Shape& face) { return face.Reversed(); }));
}

// A solid with a face whose boundary does not close (a gap of a tenth of the side), which no fixer
// mends.
TopoDS_Shape broken_solid(double side) {
  return solid_of(box_shell(side, 0, [side](const TopoDS_Shape&) -> TopoDS_Shape {
    BRep_Builder builder;
    TopoDS_Wire open;
    builder.MakeWire(open);
    const gp_Pnt corners[] = {{0, 0, 0}, {side, 0, 0}, {side, side, 0}, {0, side, 0}, {0, side / 10, 0}};
    for (int i = 0; i < 4; ++i) builder.Add(open, BRepBuilderAPI_MakeEdge(corners[i], corners[i + 1]).Edge());
    return BRepBuilderAPI_MakeFace(gp_Pln(), open, Standard_True).Face();
  }));
}

std::string step_of(const std::vector<TopoDS_Shape>& shapes) {
  std::vector<Shape> bodies;
  for (const TopoDS_Shape& shape : shapes) bodies.push_back(body(shape));
  KernelError error;
  std::string bytes = write_step(bodies, std::vector<std::string>(bodies.size()), StepSchema::ap214, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  return bytes;
}

std::vector<std::string> exchange_files(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

TEST(WriteStep, NamesEachProductAsGivenInTheChosenSchemaAndReadsBack) {
  const std::vector<Shape> cubes{body(box_shape(10, 10, 10)), body(box_shape(5, 5, 5, gp_Pnt(20, 0, 0)))};
  struct Case {
    StepSchema schema;
    const char* file_schema;
  };
  for (const Case& c : {Case{StepSchema::ap203, "'CONFIG_CONTROL_DESIGN'"},
                        Case{StepSchema::ap214, "'AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'"},
                        Case{StepSchema::ap242, "'AP242_MANAGED_MODEL_BASED_3D_ENGINEERING_MIM_LF."}}) {
    KernelError error;
    const std::string bytes = write_step(cubes, {"Alpha", ""}, c.schema, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    EXPECT_THAT(bytes, HasSubstr(std::string("FILE_SCHEMA((") + (c.schema == StepSchema::ap242 ? "\n" : "") +
                                 c.file_schema));
    EXPECT_THAT(bytes, HasSubstr("PRODUCT('Alpha','Alpha'"));
    EXPECT_THAT(bytes, HasSubstr("PRODUCT('Kelvo','Kelvo'"));
    EXPECT_THAT(bytes, Not(HasSubstr("Alpha 1")));

    KernelError read_error;
    const ImportedSolids read = read_step(bytes, kNoHealing, read_error);
    ASSERT_FALSE(read_error.reports_failure()) << read_error.message;
    EXPECT_EQ(volumes(read.solids), (std::vector<double>{1000, 125}));
    EXPECT_FALSE(read.healed);
  }
}

// Offsets of rounds and of freeform faces leave the program on surfaces every reader evaluates: the
// torus an offset torus is, and a B-spline within the modelling tolerance where no elementary
// surface is the offset. Each file reads back valid, without an offset surface, and as heavy.
TEST(ExactWriters, CarryOffsetFacesOnSurfacesEveryReaderEvaluates) {
  const Solid box = test::wrapped(test::rounded_box_shape(80, 50, 30, 6, 3));
  KernelError error;
  ElementHistory history;
  const Solid enclosure = shell_faces(box.shape, {test::face_near(box, {40, 25, 30})}, -2, {}, error, history);
  const Solid slab = thicken(body(test::domed_sheet_shape(40, 8)), 1.5, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  struct Case {
    const char* name;
    const Solid& solid;
    bool approximated;  // some face has no elementary surface that is its offset
  };
  for (const Case& c : {Case{"a shelled enclosure", enclosure, false}, Case{"a thickened dome", slab, true}}) {
    SCOPED_TRACE(c.name);
    const TopoDS_Shape& shape = occt_shape(c.solid.shape);
    ASSERT_TRUE(has_offset_faces(shape));
    const CarriedOffsets carried = carry_offset_faces(shape, 1e-6);
    ASSERT_FALSE(carried.shape.IsNull()) << carried.failure;
    EXPECT_FALSE(has_offset_faces(carried.shape));
    EXPECT_EQ(carried.approximated > 0, c.approximated);
    EXPECT_LE(carried.deviation, 1e-6);
    const double expected = volume(c.solid);
    for (const bool step : {true, false}) {
      SCOPED_TRACE(step ? "STEP" : "IGES");
      KernelError write_error, read_error;
      const std::string bytes =
          step ? write_step({c.solid.shape}, {""}, StepSchema::ap242, write_error) : write_iges({c.solid.shape}, write_error);
      ASSERT_FALSE(write_error.reports_failure()) << write_error.message;
      EXPECT_THAT(bytes, Not(HasSubstr("OFFSET_SURFACE")));
      const ImportedSolids read = step ? read_step(bytes, kNoHealing, read_error) : read_iges(bytes, kNoHealing, read_error);
      ASSERT_FALSE(read_error.reports_failure()) << read_error.message;
      ASSERT_EQ(read.solids.size(), 1u);
      EXPECT_FALSE(has_offset_faces(occt_shape(read.solids[0].shape)));
      EXPECT_NEAR(volume(read.solids[0]), expected, 1e-6 * expected);
    }
  }
}

TEST(ExactWriters, RefuseTheWholeExportAtTheFirstBodyThatCannotLeave) {
  struct Case {
    const char* name;
    std::vector<Shape> bodies;
    std::vector<std::string> names;
    const char* key;
    json arguments;
  };
  const Shape cube = body(box_shape(1, 1, 1));
  const Case cases[] = {
      {"no body", {}, {}, "kernel.nothing_export_select_create_least_body", json::object()},
      {"a body without geometry", {cube, Shape()}, {"", ""}, "kernel.bodies_export_no_behind", json::object()},
      {"a body failing the check", {cube, body(mendable_solid(2))}, {"", ""}, "kernel.bodies_not_valid_solid_not_open",
       json::object()},
  };
  for (const Case& c : cases) {
    for (const bool step : {true, false}) {
      KernelError error;
      const std::string bytes = step ? write_step(c.bodies, c.names, StepSchema::ap242, error) : write_iges(c.bodies, error);
      EXPECT_TRUE(bytes.empty()) << c.name;
      EXPECT_EQ(error.key, c.key) << c.name << (step ? " as STEP" : " as IGES");
      EXPECT_EQ(message_arguments_json(error.arguments), c.arguments) << c.name;
      EXPECT_EQ(error.kind == KernelError::Kind::result_invalid, std::string(c.key).find("not_valid") != std::string::npos)
          << c.name;
    }
  }
  KernelError error;
  EXPECT_TRUE(write_step({cube, cube}, {"Alpha"}, StepSchema::ap242, error).empty());
  EXPECT_EQ(error.message, "the export was given 1 name for 2 bodies");
}

using kelvo::test::dangling_step;
using kelvo::test::nested_iges;
using kelvo::test::nested_step;

TEST(ReadStep, RefusesWhatIsNoStepFile) {
  struct Case {
    const char* name;
    std::string bytes;
    HealOptions options;
    const char* key;
    const char* status;
  };
  const Case cases[] = {
      {"no bytes", "", kNoHealing, "kernel.nothing_import_file_empty", nullptr},
      {"junk", "\x7f" "ELF not a model at all;\n#1=#1;", kNoHealing, "kernel.file_not_read_as_format", nullptr},
      {"a header only", "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\nENDSEC;\nEND-ISO-10303-21;\n", kNoHealing, nullptr,
       nullptr},
      {"an instance labelled twice", [] {
         std::string bytes = step_of({box_shape(1, 1, 1)});
         const std::size_t tenth = bytes.find("\n#10 =");
         return bytes.insert(bytes.find("ENDSEC", tenth), bytes.substr(tenth + 1, bytes.find('\n', tenth + 1) - tenth));
       }(), kNoHealing, "kernel.file_not_read_as_format", nullptr},
      {"healing at no tolerance", step_of({box_shape(1, 1, 1)}), {0.0, true}, "kernel.healing_tolerance_must_greater_zero",
       nullptr},
      {"a list nested 80,000 deep", nested_step(80'000), kNoHealing, "kernel.format_file_nests_too_deeply", nullptr},
      {"a million vertices on points it never defines", dangling_step(1'000'000), kNoHealing,
       "kernel.step_file_refers_entities_never_defines", nullptr},
      {"one past the limit of what a damaged file may miss", dangling_step(kMostUndefinedStepReferences + 1),
       kNoHealing, "kernel.step_file_refers_entities_never_defines", nullptr},
      {"a list nested one past the limit", nested_step(kMaxStepListDepth + 1), kNoHealing,
       "kernel.format_file_nests_too_deeply", nullptr},
      {"healing at no number", step_of({box_shape(1, 1, 1)}), {std::nan(""), true},
       "kernel.healing_tolerance_must_greater_zero", nullptr},
      {"an oriented edge whose edge is itself", kelvo::test::step_edge_referring_to_itself(step_of({box_shape(1, 1, 1)})),
       kNoHealing, "kernel.step_file_entity_refers_itself", nullptr},
      {"two oriented edges each the other's edge",
       kelvo::test::step_edges_referring_to_each_other(step_of({box_shape(1, 1, 1)})), kNoHealing,
       "kernel.step_file_entity_refers_itself", nullptr},
      {"coordinates past a double's range", kelvo::test::step_coordinates_written(step_of({box_shape(1, 1, 1)}), "1.E400"),
       kNoHealing, "kernel.step_file_number_not_finite", nullptr},
      {"coordinates that are no number", kelvo::test::step_coordinates_written(step_of({box_shape(1, 1, 1)}), "NaN"),
       kNoHealing, "kernel.step_file_number_not_finite", nullptr},
      {"a point of 300,000 coordinates", kelvo::test::step_point_of_coordinates(step_of({box_shape(1, 1, 1)}), 300'000),
       kNoHealing, "kernel.step_file_point_too_many_coordinates", nullptr},
  };
  for (const Case& c : cases) {
    KernelError error;
    const ImportedSolids read = read_step(c.bytes, c.options, error);
    EXPECT_TRUE(read.solids.empty() && !read.healed) << c.name;
    ASSERT_TRUE(error.reports_failure()) << c.name;
    if (c.key != nullptr) {
      EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    }
    if (error.key == "kernel.file_not_read_as_format") {
      EXPECT_EQ(test::argument_text(error, "format"), "STEP") << c.name;
    }
  }
  // At the limit the translator reads the file, and finds no geometry in vertices on nothing.
  KernelError at_limit;
  read_step(dangling_step(kMostUndefinedStepReferences), kNoHealing, at_limit);
  EXPECT_NE(at_limit.key, "kernel.step_file_refers_entities_never_defines") << at_limit.message;
}

TEST(StepLabelsSound, WantsEachInstanceLabelledOnceWithinTheTranslatorsIntegers) {
  const std::tuple<const char*, bool, std::uint64_t> cases[] = {
      {"#1=A(#2);#2=B('#1=x;''#2=y;');", true, 0},
      {"/* #1=A(); */ #1 = A();\n#2\t=B(#1);", true, 0},
      {"#2147483647=A();", true, 0},
      {"#1=A();#2=B();#1  =C();", false, 0},
      {"#1=A(#3000000000);", false, 0},
      {"#00000000000000000001=A();", true, 0},
      {"#99999999999999999999999=A();", false, 0},
      {"#1=A(#5,#5,#6,#1);", true, 2},
      {"#1=A(/* #7 */'#8',#9);", true, 1},
  };
  for (const auto& [text, sound, undefined] : cases) {
    std::uint64_t found = 99;
    EXPECT_EQ(step_labels_sound(text, &found), sound) << text;
    if (sound) EXPECT_EQ(found, undefined) << text;
  }
}

TEST(StepListDepth, CountsOnlyTheParenthesesOfLists) {
  const std::pair<const char*, std::size_t> cases[] = {
      {"#1=A((1.,2.),(3.,(4.)));", 3},
      {"#1=A('((((' , /* (((( */ (1.));", 2},
      {"#1=A((((;#2=B((1.));", 4},
      {"#1=A(1.)));#2=B((1.));", 2},
  };
  for (const auto& [text, depth] : cases) EXPECT_EQ(step_list_depth(text), depth) << text;
  EXPECT_EQ(step_list_depth(nested_step(kMaxStepListDepth)), kMaxStepListDepth);
}

// A length unit is read in each form writers give it, its factor where a complex measure holds
// it; one that would put the file's lengths at a guessed scale is named by its entity.
TEST(StepUnitTrouble, ReadsTheLengthUnitInEachFormWritersGiveIt) {
  const auto with = [](const std::string& unit) {
    return "#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT((#10,#11)) "
           "REPRESENTATION_CONTEXT('',''));#11=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));" + unit;
  };
  const auto inch = [&](const std::string& factor) {
    return with("#10=(CONVERSION_BASED_UNIT('INCH',#12) LENGTH_UNIT() NAMED_UNIT(#13));#12=(LENGTH_MEASURE_WITH_UNIT() "
                "MEASURE_WITH_UNIT(LENGTH_MEASURE(" + factor + "),#14));#14=(LENGTH_UNIT() NAMED_UNIT(*) "
                "SI_UNIT(.MILLI.,.METRE.));");
  };
  const std::string foot = with(
      "#10=(CONVERSION_BASED_UNIT('FOOT',#12) LENGTH_UNIT() NAMED_UNIT(#13));#12=LENGTH_MEASURE_WITH_UNIT("
      "LENGTH_MEASURE(12.),#15);#15=(CONVERSION_BASED_UNIT('INCH',#16) LENGTH_UNIT() NAMED_UNIT(#13));"
      "#16=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#14);#14=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));");
  // The context's length unit #10 a conversion of #101, of #102 and so on, `count` in all, down to
  // the millimetre.
  const auto chain = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string unit = i == 0 ? "#10" : "#" + std::to_string(100 + i);
      const std::string next = i + 1 == count ? "#14" : "#" + std::to_string(101 + i);
      text += unit + "=(CONVERSION_BASED_UNIT('U',#" + std::to_string(200 + i) + ") LENGTH_UNIT() NAMED_UNIT(#13));#" +
              std::to_string(200 + i) + "=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(2.),"  + next + ");";
    }
    return with(text + "#14=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));");
  };
  // A solid's representation #20 given in `context`, which #9 lists `units` of.
  const auto holding = [&](const std::string& units, const std::string& context) {
    return "#9=(GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNIT_ASSIGNED_CONTEXT(" +
           std::string(units.front() == '(' ? units : "(#10,#11)") +
           ") REPRESENTATION_CONTEXT('',''));#10=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));"
           "#11=(NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.));#20=ADVANCED_BREP_SHAPE_REPRESENTATION('',(#21),"
           + context + ");#21=MANIFOLD_SOLID_BREP('',#23);";
  };
  const struct {
    const char* name;
    std::string text;
    StepUnitTrouble::Kind kind;
    const char* entity;
  } cases[] = {
      {"millimetres", with("#10=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.));"), StepUnitTrouble::none, ""},
      {"metres", with("#10 = ( LENGTH_UNIT ( ) NAMED_UNIT ( * ) SI_UNIT ( $ , .METRE. ) ) ;"), StepUnitTrouble::none, ""},
      {"the inch, its factor in a complex measure", inch("25.4"), StepUnitTrouble::none, ""},
      {"an inch of 0 mm", inch("0."), StepUnitTrouble::factor, "#10"},
      {"a conversion of nothing", with("#10=(CONVERSION_BASED_UNIT('INCH',#99) LENGTH_UNIT() NAMED_UNIT(#13));"),
       StepUnitTrouble::factor, "#10"},
      {"a length unit of no kind", with("#10=(LENGTH_UNIT() NAMED_UNIT(*));"), StepUnitTrouble::empty, "#10"},
      {"a point in no unit context", "#1=CARTESIAN_POINT('',(0.,0.,0.));", StepUnitTrouble::no_context, ""},
      {"a foot of twelve inches", foot, StepUnitTrouble::none, ""},
      {"a unit nine conversions down", chain(kMostUnitConversions + 1), StepUnitTrouble::conversion_chain, "#10"},
      {"a unit eight conversions down", chain(kMostUnitConversions), StepUnitTrouble::none, ""},
      {"an inch of 25.4 radians", with("#10=(CONVERSION_BASED_UNIT('INCH',#12) LENGTH_UNIT() NAMED_UNIT(#13));"
                                       "#12=LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#11);"),
       StepUnitTrouble::conversion_of_no_length, "#10"},
      {"shapes given in a point", holding("#9", "#22") + "#22=CARTESIAN_POINT('',(0.,0.,0.));",
       StepUnitTrouble::not_unit_context, "#20"},
      {"shapes given in nothing the file defines, so never read", holding("#9", "#99"), StepUnitTrouble::none, ""},
      {"two length units", holding("(#10,#11,#17)", "#9") + "#17=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.));",
       StepUnitTrouble::two_lengths, "#9"},
      {"the same two length units in a context no shape is given in",
       holding("(#10,#11,#17)", "#9").substr(0, holding("(#10,#11,#17)", "#9").find("#20=")) +
           "#17=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.));",
       StepUnitTrouble::none, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StepUnitTrouble trouble = step_unit_trouble(c.text);
    EXPECT_EQ(trouble.kind, c.kind) << trouble.value;
    EXPECT_EQ(trouble.entity, c.entity);
  }
  // The foot is written again as 304.8 of the millimetre its inch is of, nothing else changed; a
  // file of no chain is read as it is.
  std::string read;
  step_unit_trouble(foot, &read);
  EXPECT_EQ(read, std::regex_replace(foot, std::regex(R"(LENGTH_MEASURE\(12\.\),#15)"), "LENGTH_MEASURE(304.8),#14"));
  read.clear();
  step_unit_trouble(inch("25.4"), &read);
  EXPECT_EQ(read, "");
  const StepUnitTrouble two = step_unit_trouble(holding("(#10,#11,#17)", "#9") + "#17=(LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT($,.METRE.));");
  EXPECT_EQ(two.value, "#10");
  EXPECT_EQ(two.second, "#17");
  EXPECT_EQ(step_unit_trouble(holding("#9", "#22") + "#22=CARTESIAN_POINT('',(0.,0.,0.));").second, "CARTESIAN_POINT");
  // The solids the text writes, simple or complex; none in a comment or a string; a kind the
  // translator reads none of with why; a swept solid only where a representation holds it, not as
  // an operand of another.
  const std::vector<FileSolid> solids = step_file_solids(
      "#1=MANIFOLD_SOLID_BREP('',#2);#3=(BREP_WITH_VOIDS('',#2,(#4)) MANIFOLD_SOLID_BREP('',#2));"
      "/* #6=MANIFOLD_SOLID_BREP('',#2); */#7=B('#8=MANIFOLD_SOLID_BREP(');#5 = FACETED_BREP('',#2);"
      "#9=TESSELLATED_SOLID('',(#10),$);#11=EXTRUDED_AREA_SOLID('',#12,#13,#14,5.);"
      "#15=EXTRUDED_AREA_SOLID('',#12,#13,#14,5.);#16=SHAPE_REPRESENTATION('',(#15),#17);"
      "#18=EXTRUDED_AREA_SOLID_TAPERED('',#12,#13,#14,5.,#19);#20=SHAPE_REPRESENTATION('',(#18),#17);");
  ASSERT_EQ(solids.size(), 6u);
  EXPECT_EQ(solids[0].number, 1u);
  EXPECT_EQ(solids[1].number, 3u);
  EXPECT_EQ(solids[1].type, "BREP_WITH_VOIDS");
  EXPECT_EQ(solids[2].number, 5u);
  EXPECT_EQ(solids[2].unread, "");
  EXPECT_EQ(solids[3].number, 9u);
  EXPECT_EQ(solids[3].unread, "tessellated solids are not read");
  EXPECT_EQ(solids[4].number, 15u);
  EXPECT_EQ(solids[4].unread, "swept solids are not read");
  EXPECT_EQ(solids[5].type, "EXTRUDED_AREA_SOLID_TAPERED");
  EXPECT_EQ(solids[5].unread, "swept solids are not read");
}

// A statement the reader cannot take is found by its line, whatever ends the lines; a word in lower
// case outside strings and comments is found apart, as the standard writes none.
TEST(StepTextTrouble, FindsWhatTheReaderWouldPassOverByItsLine) {
  const std::string header = "ISO-10303-21;\nHEADER;\nFILE_NAME('a /* (',\n  'b''s');\nENDSEC;\nDATA;\n";  // 6 lines
  const std::string sound = header + "#1=A('x );',(1.,2.E-3),.T.,$,*, \"0F\");\n#2 = ( B() C(#1) );\n/* ( ' */\nENDSEC;\n"
                                     "END-ISO-10303-21;\n";
  using Kind = StepTextTrouble::Kind;
  const struct {
    const char* name;
    std::string text;
    Kind kind;
    std::uint64_t line;
    const char* entity;
    const char* word;  // the first in lower case, if any
  } cases[] = {
      {"a sound file", sound, Kind::none, 0, "", ""},
      {"its lines ended by lone CRs", std::regex_replace(header + "#1=A();\n# 2=B();\nENDSEC;\n", std::regex("\n"), "\r"),
       Kind::not_an_instance, 8, "in the data section", ""},
      {"a space in an instance name", header + "#1=A();\n# 15 = B();\nENDSEC;", Kind::not_an_instance, 8,
       "in the data section", ""},
      {"an instance without =", header + "#1 A();", Kind::not_an_instance, 7, "in the data section", ""},
      {"a string never closed", header + "#1=A();\n#2=B('x);\n#3=C();", Kind::unclosed_string, 8, "#2", ""},
      {"a string running on", header + "#1=A('x'y',1.);", Kind::string_runs_on, 7, "#1", ""},
      {"a comment never closed", header + "#1=A();\n/* #2=B();", Kind::unclosed_comment, 8, "#1", ""},
      {"a list left open", header + "#1=A((1.,2.);\n#2=B();", Kind::list_left_open, 7, "#1", ""},
      {"a list closed twice", header + "#1=A(1.));", Kind::list_not_open, 7, "#1", ""},
      {"a unit in lower case", header + "#1=A();\n#2=(LENGTH_UNIT() NAMED_UNIT(*) si_unit(.centi.,.metre.));",
       Kind::none, 0, "", "si_unit"},
      {"an exponent in lower case", header + "#1=A((5.e0,1.E1));", Kind::none, 0, "", "5.e0"},
      {"an enumeration in lower case", header + "#1=A(.t.);", Kind::none, 0, "", ".t."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const StepTextTrouble trouble = step_text_trouble(c.text);
    EXPECT_EQ(trouble.kind, c.kind);
    EXPECT_EQ(trouble.line, c.line);
    if (c.kind != Kind::none) EXPECT_EQ(trouble.entity, c.entity);
    EXPECT_EQ(trouble.lower_case ? trouble.lower_case->word : "", c.word);
  }
  EXPECT_EQ(step_text_trouble(header + "# 15 = B();").text, "# 15 = B()");
  const StepTextTrouble lower = step_text_trouble(header + "#1=A();\n#2=A(.centi.);");
  ASSERT_TRUE(lower.lower_case);
  EXPECT_EQ(lower.lower_case->line, 8u);
  EXPECT_EQ(lower.lower_case->entity, "#2");
}

TEST(StepTrouble, FindsLoopsNumbersNoDoubleHoldsAndListsTooLong) {
  std::string long_list = "#1=CLOSED_SHELL('',(#2";
  for (std::uint64_t i = 1; i <= kMostStepListItems; ++i) long_list += ",#2";
  long_list += "));#2=FACE('');";
  const struct {
    std::string text;
    StepTrouble::Kind kind;
    const char* entity;
    std::uint64_t count;
  } cases[] = {
      {"#1=A(#2,(1.,-2.5E-3,1.E308,1.E-400,.T.,.E.));#2=B('NaN 1.E400 #1',$,*);", StepTrouble::none, "", 0},
      {"#1=A(#1);", StepTrouble::loop, "#1", 1},
      {"#1=A(#2);#2=B((#3,#4));#3=C();#4=D(#1);", StepTrouble::loop, "#1", 3},
      {"#5=A(/* #5 */ '#5', #6);#6=B();", StepTrouble::none, "", 0},
      {"#1=A(1.E400);", StepTrouble::non_finite, "#1", 0},
      {"#1=A(-1.8E308);", StepTrouble::non_finite, "#1", 0},
      {"#1=A((0.,nan,0.));", StepTrouble::non_finite, "#1", 0},
      {"#1=A(-Infinity);", StepTrouble::non_finite, "#1", 0},
      {"#1=(NAN(1.) B());#2=C(.INF.);", StepTrouble::none, "", 0},
      {"FILE_NAME(1" + std::string(320, '0') + ".);", StepTrouble::non_finite, "in the header", 0},
      {"#1=CARTESIAN_POINT('',(1.,2.,3.));#2=DIRECTION('',(0.,0.,1.));", StepTrouble::none, "", 0},
      {"#1=CARTESIAN_POINT('',(1.,2.,3.,4.));", StepTrouble::too_many_coordinates, "#1", 4},
      {long_list, StepTrouble::long_list, "#1", kMostStepListItems + 1},
  };
  for (const auto& c : cases) {
    const StepTrouble trouble = step_trouble(c.text);
    EXPECT_EQ(trouble.kind, c.kind) << c.text.substr(0, 80);
    EXPECT_EQ(trouble.entity, c.entity) << c.text.substr(0, 80);
    if (c.count != 0) EXPECT_EQ(trouble.count, c.count) << c.text.substr(0, 80);
  }
  // One item short of the limit passes.
  long_list.replace(long_list.find(",#2"), 3, "");
  EXPECT_EQ(step_trouble(long_list).kind, StepTrouble::none);
}

// The text the translator reads keeps every byte where it was but for the blanks it would take
// otherwise than ISO 10303-21 writes them: comments, a line end between an instance's name and its
// =, a blank before a section's semicolon. A text needing none is left as it is.
TEST(StepTextForTranslator, MakesBlanksWhatTheTranslatorTakesForBlanks) {
  const std::pair<std::string, std::string> cases[] = {
      {"ISO-10303-21;\nDATA;\n#1=A('x');\nENDSEC;\n", ""},
      {"#1=A('x' /* a, (#2) ; */,#2);", "#1=A('x'                ,#2);"},
      {"#1=A('/* not a comment */');", ""},
      {"#15\n= A();\n#16 /* b\n */\t= B();", "#15 = A();\n#16          = B();"},
      {"ISO-10303-21\n;\nDATA /* data */ ;\nENDSEC\r\n;", "ISO-10303-21;\n\nDATA;            \nENDSEC;\n\r"},
      {"#1=A(HEADER ;);#2=DATAX\n;", ""},
  };
  for (const auto& [text, expected] : cases) {
    const std::string read = step_text_for_translator(text);
    EXPECT_EQ(read, expected) << text;
    if (!read.empty()) EXPECT_EQ(read.size(), text.size()) << text;
  }
}

// What ISO 10303-21 allows wherever it allows a blank (a comment, a line end) is read as the blank
// it is: by the looks before the translator, which find each instance, unit and solid where it is,
// and by the translator, which otherwise passes an instance over or refuses the file.
TEST(ReadStep, ReadsCommentsAndLineEndsWhereverTheStandardAllowsBlanks) {
  const std::string box = step_of({box_shape(10, 20, 30)});
  const std::string inch = std::regex_replace(
      box, std::regex(R"(#(\d+) = \( LENGTH_UNIT\(\) NAMED_UNIT\(\*\) SI_UNIT\(\.MILLI\.,\.METRE\.\) \);)"),
      "#$1 = ( CONVERSION_BASED_UNIT('INCH',#900001) LENGTH_UNIT() NAMED_UNIT(#900002) );\n"
      "#900001 = LENGTH_MEASURE_WITH_UNIT(LENGTH_MEASURE(25.4),#900003);\n"
      "#900002 = DIMENSIONAL_EXPONENTS(1.,0.,0.,0.,0.,0.,0.);\n"
      "#900003 = ( LENGTH_UNIT() /* the millimetre */ NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );",
      std::regex_constants::format_first_only);
  const auto altered = [](const std::string& text, const std::string& pattern, const std::string& by) {
    return std::regex_replace(text, std::regex(pattern), by, std::regex_constants::format_first_only);
  };
  const struct {
    const char* name;
    std::string bytes;
    double volume;
  } cases[] = {
      {"a solid's name and its = on two lines", altered(box, R"(\n#(\d+) = MANIFOLD_SOLID_BREP)", "\n#$1\n= MANIFOLD_SOLID_BREP"),
       6000},
      {"a comment between a shell's name and its =", altered(box, R"(\n#(\d+) = CLOSED_SHELL)", "\n#$1 /* shell */ = CLOSED_SHELL"),
       6000},
      {"a comment after a solid's name", altered(box, R"(MANIFOLD_SOLID_BREP\('')", "MANIFOLD_SOLID_BREP('' /* name */"),
       6000},
      {"a blank before the data section's semicolon", altered(box, R"(\nDATA;)", "\nDATA\n;"), 6000},
      {"the inch, a comment inside its millimetre", inch, 6000 * 25.4 * 25.4 * 25.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.bytes, box);
    KernelError error;
    const ImportedSolids read = read_step(c.bytes, kNoHealing, error);
    ASSERT_EQ(read.solids.size(), 1u) << error.message;
    EXPECT_NEAR(volume(read.solids[0]), c.volume, 1e-6 * c.volume);
    EXPECT_EQ(read.solids_in_file, 1u);
  }
  // A comment that opens between a name and its = and never closes is named where it opens.
  const StepTextTrouble unclosed = step_text_trouble("ISO-10303-21;\nDATA;\n#1=A();\n#2\n/* = B();");
  EXPECT_EQ(unclosed.kind, StepTextTrouble::unclosed_comment);
  EXPECT_EQ(unclosed.line, 5u);
}

// Every solid model a representation holds is one of the file's solids, read or named with why; a
// solid inside another (a replica's parent held by nothing else, a thickened face's operand) is
// not, and a B-rep is one wherever it stands. A solid held only in a context the file never
// defines says so.
TEST(StepFileSolids, CountsEverySolidModelAndNamesTheKindsNotRead) {
  const std::vector<FileSolid> solids = step_file_solids(
      "#1=MANIFOLD_SOLID_BREP('',#2);#3=SOLID_REPLICA('',#1,#4);#5=THICKENED_FACE_SOLID('',#6,1.,0.);"
      "#7=SOLID_REPLICA('',#3,#4);#8=( GEOMETRIC_REPRESENTATION_ITEM() MANIFOLD_SOLID_BREP('',#2) "
      "REPRESENTATION_ITEM('') SOLID_MODEL() );#9=( REPRESENTATION_ITEM('') SOLID_MODEL() "
      "SOLID_WITH_FLAT_BOTTOM_ROUND_HOLE(#1,#4,5.,2.) );#10=SHAPE_REPRESENTATION('',(#3,#5,#8,#9),#11);"
      "#11=GEOMETRIC_REPRESENTATION_CONTEXT(3);#12=SHAPE_REPRESENTATION('',(#1,#13),#99);"
      "#13=MANIFOLD_SOLID_BREP('',#2);#14=SHAPE_REPRESENTATION('',(#13),#11);#15=TRIMMED_VOLUME('',#16,0.,1.,0.,1.,0.,1.);"
      "#17=SHAPE_REPRESENTATION('',(#15),#99);");
  const struct {
    std::uint64_t number;
    const char* type;
    const char* unread;
    std::uint64_t undefined_context;
  } expected[] = {
      {1, "MANIFOLD_SOLID_BREP", "", 99},
      {3, "SOLID_REPLICA", "solid replicas are not read", 0},
      {5, "THICKENED_FACE_SOLID", "thickened faces are not read", 0},
      {8, "MANIFOLD_SOLID_BREP", "", 0},
      {9, "SOLID_WITH_FLAT_BOTTOM_ROUND_HOLE", "solids given by the operations that made them are not read", 0},
      {13, "MANIFOLD_SOLID_BREP", "", 0},
      {15, "TRIMMED_VOLUME", "trimmed volumes are not read", 99},
  };
  ASSERT_EQ(solids.size(), std::size(expected));
  for (std::size_t i = 0; i < solids.size(); ++i) {
    SCOPED_TRACE(expected[i].number);
    EXPECT_EQ(solids[i].number, expected[i].number);
    EXPECT_EQ(solids[i].type, expected[i].type);
    EXPECT_EQ(solids[i].unread, expected[i].unread);
    EXPECT_EQ(solids[i].undefined_context, expected[i].undefined_context);
    if (expected[i].undefined_context != 0) EXPECT_EQ(solids[i].representation, expected[i].number == 1 ? 12u : 17u);
  }
}

// A mapped item of shapes is read where its target puts it: an axis placement as it stands, an
// operator of three dimensions at the scale 1, simple or complex, its axes taken as the format
// takes them, written as the axis placement it is. Any other target leaves the item out with its
// solids and why, but for a solid another way reaches; a mapping of what holds no shape is not the
// reader's concern.
TEST(StepMappings, WritesEachOperatorAsItsPlacementOrLeavesItsItemOutNamingWhy) {
  // #1 maps the representation #3 (the solid #4, or through #20 a mapping of it) by the target #5;
  // #10 holds #1, and with `also` the solid itself.
  const auto mapping = [](const std::string& target, const std::string& held = "#4", bool also = false) {
    return "#1=MAPPED_ITEM('',#2,#5);#2=REPRESENTATION_MAP(#6,#3);#3=SHAPE_REPRESENTATION('',(#6," + held +
           "),#9);#4=MANIFOLD_SOLID_BREP('',#7);#6=AXIS2_PLACEMENT_3D('',#8,$,$);#10=SHAPE_REPRESENTATION('',(#1" +
           (also ? ",#4" : "") + "),#9);#20=MAPPED_ITEM('',#21,#6);#21=REPRESENTATION_MAP(#6,#22);" +
           "#22=SHAPE_REPRESENTATION('',(#4),#9);#8=CARTESIAN_POINT('',(5.,0.,0.));#11=DIRECTION('',(0.,0.,-1.));" +
           "#12=DIRECTION('',(0.,-2.,0.));#13=DIRECTION('',(1.,0.,0.));" + target;
  };
  const auto operator_of = [](const std::string& axes, const std::string& scale) {
    return "#5=CARTESIAN_TRANSFORMATION_OPERATOR_3D('','',''," + axes.substr(0, axes.rfind(',')) + ",#8," + scale + "," +
           axes.substr(axes.rfind(',') + 1) + ");";
  };
  const struct {
    const char* what;
    std::string text;
    const char* placement;  // what #5 is written as; nullptr: as it was
    const char* why;        // the item's reason to be left out; nullptr: read
    std::vector<std::uint32_t> solids = {4};
  } cases[] = {
      {"an axis placement", mapping("#5=AXIS2_PLACEMENT_3D('',#8,$,$);"), nullptr, nullptr},
      {"an operator at the scale 1", mapping(operator_of("$,$,$", "1.")), "AXIS2_PLACEMENT_3D('',#8,#23,#24)", nullptr},
      {"an operator of no scale, turned about x", mapping(operator_of("$,#12,#11", "$")), "AXIS2_PLACEMENT_3D('',#8,#23,#24)",
       nullptr},
      {"a complex operator turned about x",
       mapping("#5=( CARTESIAN_TRANSFORMATION_OPERATOR(#13,#12,#8,1.) CARTESIAN_TRANSFORMATION_OPERATOR_3D(#11) "
               "FUNCTIONALLY_DEFINED_TRANSFORMATION('','') GEOMETRIC_REPRESENTATION_ITEM() REPRESENTATION_ITEM('') );"),
       "AXIS2_PLACEMENT_3D('',#8,#23,#24)", nullptr},
      // Left out, y is the format's (0, 1, 0), which with z turned makes the axes mirror.
      {"a complex operator of z turned and no y",
       mapping("#5=( CARTESIAN_TRANSFORMATION_OPERATOR(#13,$,#8,1.) CARTESIAN_TRANSFORMATION_OPERATOR_3D(#11) "
               "FUNCTIONALLY_DEFINED_TRANSFORMATION('','') GEOMETRIC_REPRESENTATION_ITEM() REPRESENTATION_ITEM('') );"),
       nullptr, "it is placed by the mapped item #1 through #5, a CARTESIAN_TRANSFORMATION_OPERATOR_3D, whose axes mirror it"},
      {"an operator at the scale 2", mapping(operator_of("$,$,$", "2.")), nullptr,
       "it is placed by the mapped item #1 through #5, a CARTESIAN_TRANSFORMATION_OPERATOR_3D, at a scale of 2., where a "
       "solid comes in only at the size its file draws it"},
      {"axes that mirror", mapping(operator_of("$,$,#11", "1.")), nullptr, "whose axes mirror it"},
      {"axes along one line", mapping(operator_of("#13,$,#13", "1.")), nullptr, "whose axes do not span three dimensions"},
      {"an uneven operator",
       mapping("#5=CARTESIAN_TRANSFORMATION_OPERATOR_3D_NON_UNIFORM('','','',$,$,#8,1.,$,2.,3.);"), nullptr,
       "which scales it unevenly"},
      {"an even operator of three scales",
       mapping("#5=CARTESIAN_TRANSFORMATION_OPERATOR_3D_NON_UNIFORM('','','',$,$,#8,1.,$,$,1.);"),
       "AXIS2_PLACEMENT_3D('',#8,#23,#24)", nullptr},
      {"an operator of two dimensions", mapping("#5=CARTESIAN_TRANSFORMATION_OPERATOR_2D('','','',$,$,#8,1.);"), nullptr,
       "a CARTESIAN_TRANSFORMATION_OPERATOR_2D, which places in two dimensions only"},
      {"a point", mapping("#5=CARTESIAN_POINT('',(1.,2.,3.));"), nullptr, "a CARTESIAN_POINT, which is no placement"},
      {"nothing the file defines", mapping(""), nullptr, "it is placed by the mapped item #1 through #5, which the file never defines"},
      {"a mapping of a mapping of a solid at the scale 2", mapping(operator_of("$,$,$", "2."), "#20"), nullptr, "at a scale of 2."},
      {"a solid also held as it stands", mapping(operator_of("$,$,$", "2."), "#4", true), nullptr, "at a scale of 2.", {}},
      {"a mapping of no shape at the scale 2", mapping(operator_of("$,$,$", "2."), "#8"), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const StepMappings found = step_mappings(c.text);
    const std::string read = found.text.empty() ? c.text : found.text;
    const std::size_t target = read.find("#5=");
    if (c.placement) EXPECT_THAT(read.substr(target == std::string::npos ? 0 : target), ::testing::StartsWith(std::string("#5=") + c.placement));
    if (!c.why) {
      EXPECT_TRUE(found.unread.empty());
      EXPECT_THAT(read, ::testing::StartsWith("#1=MAPPED_ITEM('',#2,#5);"));
      continue;
    }
    ASSERT_EQ(found.unread.size(), 1u);
    EXPECT_EQ(found.unread[0].entity, "#1");
    EXPECT_THAT(found.unread[0].reason, HasSubstr(c.why));
    EXPECT_EQ(found.unread[0].solids, c.solids);
    EXPECT_FALSE(found.unread[0].surfaces);
    // The item holds nothing the translator reads, every other instance as it was.
    EXPECT_THAT(read, ::testing::StartsWith("#1=REPRESENTATION_ITEM('');#2=REPRESENTATION_MAP(#6,#3);"));
  }
  // Surfaces, which no census counts, make the file refused with their item rather than left out
  // without a word.
  std::string surfaces = mapping(operator_of("$,$,$", "2."));
  surfaces.replace(surfaces.find("MANIFOLD_SOLID_BREP"), 19, "SHELL_BASED_SURFACE_MODEL");
  const StepMappings on_surfaces = step_mappings(surfaces);
  ASSERT_EQ(on_surfaces.unread.size(), 1u);
  EXPECT_TRUE(on_surfaces.unread[0].surfaces);
  EXPECT_TRUE(on_surfaces.unread[0].solids.empty());
  EXPECT_EQ(on_surfaces.unread[0].why, "at a scale of 2.");
  // The placements' directions are the operator's axes as the format makes them, after the last
  // instance: turned half about x, z is -z and x stays.
  const StepMappings turned = step_mappings(mapping(operator_of("$,#12,#11", "$")));
  EXPECT_THAT(turned.text, ::testing::EndsWith("#5=AXIS2_PLACEMENT_3D('',#8,#23,#24);\n#23=DIRECTION('',(0.,0.,-1.));\n"
                                                "#24=DIRECTION('',(1.,0.,0.));"));
}

// Through the reader: a mapped solid comes in where its operator puts it, however the operator is
// written; one at another scale is named as left out with why, the other solids read; and a solid
// whose representation is given in a context the file never defines is refused rather than read
// in millimetres.
TEST(ReadStep, ReadsAMappedSolidWhereItsTargetPutsItOrNamesItAsLeftOut) {
  const std::string box = step_of({box_shape(10, 20, 30)});
  const std::string three = step_of({box_shape(10, 20, 30), box_shape(5, 5, 5, gp_Pnt(30, 0, 0)), box_shape(5, 5, 5, gp_Pnt(60, 0, 0))});
  const auto at_100 = [](const std::string& step, std::string_view scale) {
    return kelvo::test::step_part_mapped(step, scale, "100.,0.,0.");
  };
  const std::string complex_operator = std::regex_replace(
      at_100(three, "1."), std::regex(R"(#900003 = CARTESIAN_TRANSFORMATION_OPERATOR_3D\('','','',(#\d+),(#\d+),(#\d+),1\.,(#\d+)\);)"),
      "#900003 = ( CARTESIAN_TRANSFORMATION_OPERATOR($1,$2,$3,1.) CARTESIAN_TRANSFORMATION_OPERATOR_3D($4) "
      "FUNCTIONALLY_DEFINED_TRANSFORMATION('','') GEOMETRIC_REPRESENTATION_ITEM() REPRESENTATION_ITEM('') );");
  // Turned a quarter about z: x along y.
  const std::string turned = std::regex_replace(at_100(three, "1."), std::regex(R"(OPERATOR_3D\('','','',#900005,#900006,)"),
                                                "OPERATOR_3D('','','',#900006,$,");
  const struct {
    const char* what;
    std::string text;
    std::size_t bodies;
    Box first;  // where the mapped box comes in
  } read_cases[] = {
      {"alone at the scale 1", at_100(box, "1."), 1, {{100, 0, 0}, {110, 20, 30}}},
      {"beside two others at the scale 1", at_100(three, "1."), 3, {{100, 0, 0}, {110, 20, 30}}},
      {"beside two others, of no scale", at_100(three, "$"), 3, {{100, 0, 0}, {110, 20, 30}}},
      {"by a complex operator", complex_operator, 3, {{100, 0, 0}, {110, 20, 30}}},
      {"turned a quarter about z", turned, 3, {{80, 0, 0}, {100, 10, 30}}},
  };
  for (const auto& c : read_cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.text.find("#900003"), std::string::npos);
    KernelError error;
    const ImportedSolids read = read_step(c.text, kNoHealing, error);
    ASSERT_EQ(read.solids.size(), c.bodies) << error.message;
    EXPECT_EQ(read.solids_skipped, 0u);
    test::expect_near_box(read.solids[0].bounds(), c.first, 1e-5);
  }
  KernelError scaled_error;
  const ImportedSolids scaled = read_step(at_100(three, "2."), kNoHealing, scaled_error);
  ASSERT_FALSE(scaled_error.reports_failure()) << scaled_error.message;
  EXPECT_EQ(volumes(scaled.solids), (std::vector<double>{125, 125}));
  EXPECT_EQ(scaled.solids_in_file, 3u);
  ASSERT_EQ(scaled.skipped.size(), 1u);
  EXPECT_THAT(scaled.skipped[0].entity, HasSubstr("MANIFOLD_SOLID_BREP"));
  EXPECT_EQ(scaled.skipped[0].reason,
            "it is placed by the mapped item #900000 through #900003, a CARTESIAN_TRANSFORMATION_OPERATOR_3D, at a scale "
            "of 2., where a solid comes in only at the size its file draws it");
  KernelError alone;
  EXPECT_TRUE(read_step(at_100(box, "2."), kNoHealing, alone).solids.empty());
  EXPECT_EQ(alone.key, "kernel.format_file_every_solid_skipped");
  // Given in a context the file never defines, its one solid would be read in millimetres.
  KernelError undefined;
  const std::string nowhere = std::regex_replace(box, std::regex(R"((ADVANCED_BREP_SHAPE_REPRESENTATION\('[^']*',\(#\d+,#\d+\),)#\d+\))"),
                                                 "$1#999999)", std::regex_constants::format_first_only);
  EXPECT_TRUE(read_step(nowhere, kNoHealing, undefined).solids.empty());
  EXPECT_EQ(undefined.key, "kernel.step_file_length_unit_unreadable");
  EXPECT_THAT(undefined.message, HasSubstr(" in #999999, which it never defines, so it says nothing of their unit"));
}

// The refusals read apart say which entity and what: the words of one of each.
TEST(ReadStep, SaysWhichEntityAndWhatTheTroubleIs) {
  const std::string box = step_of({box_shape(1, 1, 1)});
  KernelError loop;
  read_step(kelvo::test::step_edge_referring_to_itself(box), kNoHealing, loop);
  EXPECT_THAT(loop.message, ::testing::MatchesRegex("that STEP file's entity #[0-9]+ refers back to itself — a loop of "
                                                    "references that cannot be read"));
  KernelError pair;
  read_step(kelvo::test::step_edges_referring_to_each_other(box), kNoHealing, pair);
  EXPECT_THAT(pair.message, HasSubstr("refers back to itself through a loop of 2 entities"));
  KernelError number;
  read_step(kelvo::test::step_coordinates_written(box, "1.E400"), kNoHealing, number);
  EXPECT_THAT(number.message, HasSubstr(" holds 1.E400, which is no finite number — too damaged to read"));
  KernelError point;
  read_step(kelvo::test::step_point_of_coordinates(box, 300'000), kNoHealing, point);
  EXPECT_THAT(point.message, HasSubstr("gives a point or direction 300000 coordinates, where one has at most 3"));
}

TEST(StatusName, NamesTheFiveStatusesAndNoOther) {
  const std::pair<int, std::string> cases[] = {{0, "void"},     {1, "done"},     {2, "error"},   {3, "fail"},
                                               {4, "stop"},     {5, "unnamed"},  {-1, "unnamed"}};
  for (const auto& [status, name] : cases) EXPECT_EQ(status_name(status), name) << status;
}

// The lines of a file may end in LF, CR LF or a lone CR, or its cards run on with no line ends, as
// the translator reads them all: each is read alike, its solids counted and its numbers checked. A
// number broken across two lines is named by the lines of the section and of the file.
TEST(IgesTrouble, ReadsTheCardsWhateverEndsTheirLinesAndFindsANumberBrokenAcrossTwo) {
  KernelError error;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const std::string broken = kelvo::test::iges_number_broken(box, 502);
  // The lines of the start, global and directory sections, before the parameter section's first.
  std::size_t before = 0;
  std::istringstream lines(box);
  for (std::string line; std::getline(lines, line);) before += line.size() >= 73 && std::string_view("SGD").find(line[72]) != std::string_view::npos;
  for (const auto& [name, ends] : std::initializer_list<std::pair<const char*, const char*>>{
           {"LF", "\n"}, {"CR LF", "\r\n"}, {"lone CR", "\r"}, {"no line ends", ""}}) {
    SCOPED_TRACE(name);
    const auto ended = [&](const std::string& text) { return std::regex_replace(text, std::regex("\n"), ends); };
    EXPECT_EQ(iges_trouble(ended(box)).kind, IgesTrouble::none);
    EXPECT_EQ(iges_file_solids(ended(box)).size(), 1u);
    const IgesTrouble trouble = iges_trouble(ended(broken));
    EXPECT_EQ(trouble.kind, IgesTrouble::split_number);
    EXPECT_EQ(trouble.count, 13u);  // the vertex list's first parameter line
    EXPECT_EQ(trouble.last, before + 13);
    KernelError read;
    EXPECT_EQ(volumes(read_iges(ended(box), kNoHealing, read).solids), std::vector<double>{1000}) << read.message;
  }
}

// The core's own files never break a number across two lines, however long its numbers and
// however many lines an entity takes.
TEST(WriteIges, WritesEveryNumberWholeOnOneLine) {
  KernelError error;
  const std::string iges = write_iges({body(box_shape(10.123456789, 7.0 / 3.0, 1e-3 * std::acos(-1.0))),
                                       body(test::cylinder_shape(1.0 / 3.0, 123.456789)),
                                       body(test::sphere_shape(2.0 / 7.0, gp_Pnt(-1.0 / 7.0, 1e6 / 3.0, std::sqrt(2.0))))},
                                      error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  std::size_t continued = 0;  // parameter lines after an entity's first
  std::istringstream lines(iges);
  std::string previous;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() >= 80 && line[72] == 'P' && previous.size() >= 80 && previous[72] == 'P' &&
        line.substr(64, 8) == previous.substr(64, 8)) {
      ++continued;
    }
    previous = line;
  }
  EXPECT_GT(continued, 10u);
  const IgesTrouble trouble = iges_trouble(iges);
  EXPECT_EQ(trouble.kind, IgesTrouble::none) << trouble.entity << ": " << trouble.number << " | " << trouble.second;
}

TEST(Iges, WritesToMemoryAndReadsThroughAScratchFileItAlwaysRemoves) {
  const kelvo::test::TempDir temporary;
  const kelvo::test::ScopedEnv appdata{"APPDATA", temporary.path().string()};
  KernelError error;
  const std::string bytes = write_iges({body(box_shape(10, 10, 10))}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;

  const ImportedSolids read = read_iges(bytes, kNoHealing, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(volumes(read.solids), std::vector<double>{1000});
  EXPECT_TRUE(exchange_files(exchange_scratch_folder()).empty());

  KernelError junk;
  EXPECT_TRUE(read_iges("not an IGES file\n", kNoHealing, junk).solids.empty());
  EXPECT_TRUE(junk.reports_failure());
  EXPECT_TRUE(exchange_files(exchange_scratch_folder()).empty());

  kelvo::test::write_text(temporary / "a file", "");
  const kelvo::test::ScopedEnv unusable{"APPDATA", (temporary / "a file").string()};
  KernelError unstaged;
  EXPECT_TRUE(read_iges(bytes, kNoHealing, unstaged).solids.empty());
  EXPECT_EQ(unstaged.key, "kernel.kelvo_not_stage_iges_file_reading");
}

TEST(ReadIges, RefusesEntitiesNestedTooDeepOrInsideThemselvesBeforeTheTranslatorRecurses) {
  const std::pair<const char*, std::string> cases[] = {
      {"composite curves nested 80,000 deep", nested_iges(80'000)},
      {"one past the limit", nested_iges(kMaxIgesEntityDepth + 1)},
      {"two curves holding each other", nested_iges(3, true)},
  };
  for (const auto& [name, bytes] : cases) {
    KernelError error;
    EXPECT_TRUE(read_iges(bytes, kNoHealing, error).solids.empty()) << name;
    EXPECT_EQ(error.key, "kernel.iges_file_nests_entities_too_deeply") << name << ": " << error.message;
    EXPECT_EQ(error.message, "that IGES file nests its entities more than 200 deep, or inside themselves — too deep to read")
        << name;
  }
  // At the limit the translator reads the curve; a curve alone is no solid.
  KernelError error;
  EXPECT_TRUE(read_iges(nested_iges(kMaxIgesEntityDepth), kNoHealing, error).solids.empty());
  EXPECT_EQ(error.key, "kernel.format_file_no_solid_bodies_surfaces_only") << error.message;
}

TEST(IgesEntityDepth, FollowsOnlyTheLinksOfEntitiesThatHoldOthers) {
  KernelError error;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // A subfigure whose name, a Hollerith string, holds both delimiters and a number: passed over
  // whole, the count and the pointer after it are still found.
  std::string named = nested_iges(2);
  for (std::size_t at = named.find("     102"); at != std::string::npos; at = named.find("     102", at))
    named.replace(at, 8, "     308");
  named.replace(named.find("102,1,3;        "), 16, "308,0,3H,;3,1,3;");
  const std::tuple<const char*, std::string, std::size_t> cases[] = {
      {"a line alone", nested_iges(1), 1},
      {"the limit exactly", nested_iges(kMaxIgesEntityDepth), kMaxIgesEntityDepth},
      {"a curve holding itself", nested_iges(2, true), std::numeric_limits<std::size_t>::max()},
      {"a named subfigure", named, 2},
      {"no IGES at all", "not an IGES file\n", 0},
  };
  for (const auto& [name, bytes, depth] : cases) EXPECT_EQ(iges_entity_depth(bytes), depth) << name;
  // A written box: its B-rep entities are a handful deep, whatever numbers their parameters hold.
  EXPECT_GE(iges_entity_depth(box), 1u);
  EXPECT_LE(iges_entity_depth(box), 10u);
}

// The core's own box as IGES, altered in the ways that make the translator read NaN without a word,
// take gigabytes or minutes: each is found, naming the entity, before the translator sees it.
TEST(IgesTrouble, FindsNumbersNoDoubleHoldsCountsPastTheParametersAndOverlongStrings) {
  using kelvo::test::iges_of_parameters;
  using kelvo::test::iges_parameter_written;
  KernelError error;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  std::string global_nan = box;
  global_nan.replace(global_nan.find(",10.,"), 5, ",NaN,");
  const struct {
    const char* name;
    std::string bytes;
    IgesTrouble::Kind kind;
    const char* entity;  // how the trouble's entity begins
    std::uint64_t count, limit;
  } cases[] = {
      {"the box as written", box, IgesTrouble::none, "", 0, 0},
      {"a point at 1.D400", iges_parameter_written(box, 116, 1, "1.D400"), IgesTrouble::non_finite, "point at", 0, 0},
      {"a direction of NaN", iges_parameter_written(box, 123, 2, "NaN"), IgesTrouble::non_finite, "direction at", 0, 0},
      {"a line to -INF", iges_parameter_written(box, 110, 4, "-INF"), IgesTrouble::non_finite, "line at", 0, 0},
      {"a vertex at 1.E400", iges_parameter_written(box, 502, 3, "1.E400"), IgesTrouble::non_finite, "vertex list", 0, 0},
      {"a transform of Infinity", iges_of_parameters({"124,1.,0.,0.,0.,0.,1.,0.,Infinity,0.,0.,1.,0.;"}),
       IgesTrouble::non_finite, "transformation matrix at directory line 1 (type 124)", 0, 0},
      {"a model size of NaN", global_nan, IgesTrouble::global_field, "the largest coordinate", 0, 0},
      {"a number at the edge of the range", iges_parameter_written(box, 116, 1, "1.7976931348623157D308"),
       IgesTrouble::none, "", 0, 0},
      {"an edge list of 10^9 edges", iges_parameter_written(box, 504, 1, "1000000000"),
       IgesTrouble::count_past_parameters, "edge list at", 1'000'000'000, 12},
      {"a loop of 10^9 edges", iges_parameter_written(box, 508, 1, "1000000000"), IgesTrouble::count_past_parameters,
       "loop at", 1'000'000'000, 4},
      {"a loop edge of 10^9 curves", iges_parameter_written(box, 508, 6, "1000000000"),
       IgesTrouble::count_past_parameters, "loop at", 1'000'000'000, 7},
      {"a face of 10^9 loops", iges_parameter_written(box, 510, 2, "1000000000"), IgesTrouble::count_past_parameters,
       "face at", 1'000'000'000, 1},
      {"a vertex list of 10^9 vertices", iges_parameter_written(box, 502, 1, "1000000000"),
       IgesTrouble::count_past_parameters, "vertex list at", 1'000'000'000, 8},
      {"a B-spline of 10^9 poles", iges_of_parameters({"126,1000000000,1,0,0,1,0,0.,0.,1.,1.,1.,1.,0.,0.,0.;"}),
       IgesTrouble::count_past_parameters, "B-spline curve at directory line 1 (type 126)", 1'000'000'000, 9},
      {"a product name of the longest string", kelvo::test::iges_product_name_of_length(box, kMostIgesStringCharacters),
       IgesTrouble::none, "", 0, 0},
      {"a product name one longer", kelvo::test::iges_product_name_of_length(box, kMostIgesStringCharacters + 1),
       IgesTrouble::long_string, "global section", kMostIgesStringCharacters + 1, kMostIgesStringCharacters},
      {"a vertex's number broken across two lines", kelvo::test::iges_number_broken(box, 502), IgesTrouble::split_number,
       "vertex list at directory line", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.bytes, c.name == std::string("the box as written") ? std::string() : box) << "no alteration made";
    const IgesTrouble trouble = iges_trouble(c.bytes);
    EXPECT_EQ(trouble.kind, c.kind);
    EXPECT_THAT(trouble.entity, ::testing::StartsWith(c.entity));
    if (c.kind == IgesTrouble::count_past_parameters || c.kind == IgesTrouble::long_string) {
      EXPECT_EQ(trouble.count, c.count);
      EXPECT_EQ(trouble.limit, c.limit);
    }
  }
}

// The global section read field by field, as the translator reads it, for the unit above all: a
// string declared longer or shorter than written shifts every field after it, so it is found where
// it is, as is a unit flag naming no unit and a scale or a unit name of the wrong kind.
TEST(IgesTrouble, ReadsTheGlobalSectionFieldByField) {
  KernelError error;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const auto with = [&](const std::string& pattern, const std::string& replacement) {
    return std::regex_replace(box, std::regex(pattern), replacement, std::regex_constants::format_first_only);
  };
  // The global section's last string, the model's date.
  const std::size_t last_string = box.rfind("15H", box.rfind("G0000"));
  std::string past_end = box;
  past_end.replace(last_string, 3, "99H");
  const struct {
    const char* name;
    std::string bytes;
    std::uint64_t field;
    const char* problem;
  } cases[] = {
      {"the box as written", box, 0, ""},
      {"a product name declared longer than written", with(R"(\n,,\d\dH)", "\n,,40H"), 3, "runs_on"},
      {"a product name declared shorter than written", with(R"(\n,,\d\dH)", "\n,,20H"), 3, "runs_on"},
      {"the date declared past the section's end", past_end, 25, "past_end"},
      {"a unit flag of 0", with(R"(,2,2HMM,)", ",0,2HMM,"), 14, "bad_unit"},
      {"a unit flag written as a string", with(R"(,1\.,2,2HMM,)", ",1.,1H2,MM,"), 14, "bad_unit"},
      {"a scale that is no number", with(R"(,1\.,2,2HMM,)", ",X.,2,2HMM,"), 13, "not_number"},
      {"a unit name that is no string", with(R"(,2,2HMM,)", ",2,2222,"), 15, "not_string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.field != 0) ASSERT_NE(c.bytes, box) << "no alteration made";
    const IgesTrouble trouble = iges_trouble(c.bytes);
    if (c.field == 0) {
      EXPECT_EQ(trouble.kind, IgesTrouble::none) << trouble.entity;
      continue;
    }
    EXPECT_EQ(trouble.kind, IgesTrouble::global_field);
    EXPECT_EQ(trouble.count, c.field) << trouble.entity;
    EXPECT_EQ(trouble.other, c.problem);
  }
}

// Every parameter line belongs to one entry and lies in the section: an entry that claims one past
// it, before it, or one another entry claims is found before any of the parameters are looked at.
TEST(IgesTrouble, FindsEntriesWhoseLinesRunPastTheSectionOrAreClaimedTwice) {
  using kelvo::test::iges_directory_field_written;
  using kelvo::test::iges_of_parameters;
  const std::string lines = iges_of_parameters({"110,0.,0.,0.,1.,0.,0.;", "110,0.,0.,0.,2.,0.,0.;",
                                                "110,0.,0.,0.,3.,0.,0.;"});
  const struct {
    const char* name;
    std::string bytes;
    IgesTrouble::Kind kind;
    std::uint64_t first, last, limit;
    const char* other;
  } cases[] = {
      {"three lines as written", lines, IgesTrouble::none, 0, 0, 0, ""},
      {"the last entry claiming two lines", iges_directory_field_written(lines, 2, 13, 2), IgesTrouble::lines_past_section,
       3, 4, 3, ""},
      {"an entry starting past the section", iges_directory_field_written(lines, 1, 1, 9), IgesTrouble::lines_past_section,
       9, 9, 3, ""},
      {"an entry starting before it", iges_directory_field_written(lines, 1, 1, 0), IgesTrouble::lines_past_section,
       0, 0, 3, ""},
      {"a count of nearly 10^8", iges_directory_field_written(lines, 0, 13, 99'999'999), IgesTrouble::lines_past_section, 1,
       99'999'999, 3, ""},
      {"the second claiming the third's line too", iges_directory_field_written(lines, 1, 13, 2),
       IgesTrouble::overlapping_lines, 3, 0, 0, "line at directory line 3 (type 110)"},
      {"every entry claiming every line", kelvo::test::iges_claiming_every_line(3), IgesTrouble::overlapping_lines, 1,
       0, 0, "line at directory line 1 (type 110)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const IgesTrouble trouble = iges_trouble(c.bytes);
    EXPECT_EQ(trouble.kind, c.kind) << trouble.entity;
    if (c.kind == IgesTrouble::none) continue;
    EXPECT_EQ(trouble.count, c.first);
    if (c.kind == IgesTrouble::lines_past_section) {
      EXPECT_EQ(trouble.last, c.last);
      EXPECT_EQ(trouble.limit, c.limit);
    } else {
      EXPECT_EQ(trouble.other, c.other);
    }
  }
}

// What the reader is refused with says which entity and what: the words of one of each, and the
// sound box still reads.
TEST(ReadIges, SaysWhichEntityAndWhatTheTroubleIs) {
  using kelvo::test::iges_parameter_written;
  KernelError written;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, written);
  const struct {
    std::string bytes;
    const char* key;
    const char* words;
  } cases[] = {
      {iges_parameter_written(box, 116, 1, "1.D400"), "kernel.iges_file_number_not_finite",
       "that IGES file's point at directory line 9 (type 116) holds 1.D400, which is no finite number — too damaged "
       "to read"},
      {iges_parameter_written(box, 504, 1, "1000000000"), "kernel.iges_file_count_past_parameters",
       "that IGES file's edge list at directory line 17 (type 504) gives a count of 1000000000 where its parameters "
       "hold at most 12 — too damaged to read"},
      {kelvo::test::iges_product_name_of_length(box, 10'000'000), "kernel.iges_file_string_too_long",
       "that IGES file's global section holds a string of 10000000 characters, more than the 65536 any name or note "
       "needs — too long to read"},
      {kelvo::test::iges_claiming_every_line(3), "kernel.iges_file_lines_claimed_twice",
       "that IGES file's line at directory line 3 (type 110) claims parameter line 1, which its line at directory "
       "line 1 (type 110) claims already — too damaged to read"},
      {kelvo::test::iges_directory_field_written(box, 0, 13, 10'000), "kernel.iges_file_lines_past_section",
       "that IGES file's solid at directory line 1 (type 186) claims parameter lines 1 to 10000, where its parameter "
       "section holds 55 — too damaged to read"},
  };
  for (const auto& c : cases) {
    KernelError error;
    EXPECT_TRUE(read_iges(c.bytes, kNoHealing, error).solids.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.message, c.words);
  }
  KernelError sound;
  EXPECT_EQ(read_iges(box, kNoHealing, sound).solids.size(), 1u) << sound.message;
}

// A constructive solid the file writes beside its B-rep is counted and named as left out, as the
// translator reads none; one that is an operand of another is no solid of the file's; a file of it
// alone is refused naming it.
TEST(ReadIges, CountsAConstructiveSolidAndNamesItLeftOut) {
  KernelError written;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, written);
  const std::string block = "150,20.,20.,20.,0.,0.,0.,1.,0.,0.,0.,0.,1.;";
  KernelError beside;
  const ImportedSolids read = read_iges(kelvo::test::iges_entity_added(box, block), kNoHealing, beside);
  EXPECT_EQ(volumes(read.solids), std::vector<double>{1000}) << beside.message;
  EXPECT_EQ(read.solids_in_file, 2u);
  EXPECT_EQ(read.solids_skipped, 1u);
  ASSERT_EQ(read.skipped.size(), 1u);
  EXPECT_THAT(read.skipped[0].entity, testing::MatchesRegex("block at directory line [0-9]+ \\(type 150\\)"));
  EXPECT_EQ(read.skipped[0].reason, "constructive solids are not read");
  KernelError operand;
  const ImportedSolids within = read_iges(kelvo::test::iges_entity_added(box, block, "00010000"), kNoHealing, operand);
  EXPECT_EQ(within.solids.size(), 1u) << operand.message;
  EXPECT_EQ(within.solids_in_file, 1u);
  KernelError alone;
  EXPECT_TRUE(read_iges(kelvo::test::iges_of_parameters({block}), kNoHealing, alone).solids.empty());
  EXPECT_EQ(alone.key, "kernel.format_file_every_solid_skipped");
  EXPECT_EQ(alone.message,
            "the one solid in that IGES file could not be read: block at directory line 1 (type 150) was skipped "
            "(constructive solids are not read) — nothing usable is left to import");
}

// A solid its directory places by a transformation matrix comes in where the matrix puts it, its
// translation in the file's unit, as the translator leaves it where it is drawn: moved, turned,
// mirrored or scaled alike along every axis. One the matrix stretches is named as left out; a
// singular matrix, one past the directory or one that places itself refuses the file naming it.
TEST(ReadIges, PlacesASolidByItsTransformationMatrixOrNamesIt) {
  using kelvo::test::iges_directory_field_written;
  using kelvo::test::iges_entity_added;
  KernelError written;
  const std::string box = write_iges({body(box_shape(10, 10, 10))}, written);
  const std::string inches = kelvo::test::iges_global_field_written(kelvo::test::iges_global_field_written(box, 14, "1"), 15, "4HINCH");
  // The file with the matrix of `parameters` after its entities, the solid (its first entry)
  // placed by it; or by the directory line `line` when one is given.
  const auto placed = [&](const std::string& file, const std::string& parameters, long line = 0) {
    if (line == 0) return kelvo::test::iges_entity_placed(file, 0, parameters);
    return iges_directory_field_written(iges_entity_added(file, "124," + parameters), 0, 6, line);
  };
  // The entry (from 0) of the file's first entity of `type`.
  const auto entry_of = [&](int type) {
    std::istringstream lines(box);
    std::size_t entry = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.size() < 80 || line[72] != 'D' || std::stoul(line.substr(73)) % 2 == 0) continue;
      if (std::stol(line.substr(0, 8)) == type) return entry;
      ++entry;
    }
    return entry;
  };
  const auto chained = [&](std::size_t entry, const std::string& first, const std::string& then) {
    return kelvo::test::iges_entity_placed_twice(box, entry, first, then);
  };
  const std::string moved_50 = "1.,0.,0.,50.,0.,1.,0.,0.,0.,0.,1.,0.";
  const struct {
    const char* name;
    std::string bytes;
    Box bounds;
    double volume;
  } read_cases[] = {
      {"moved 100 along x and scaled 2", placed(box, "2.,0.,0.,100.,0.,2.,0.,0.,0.,0.,2.,0."), {{100, 0, 0}, {120, 20, 20}}, 8000},
      {"moved 50 by a matrix another moves 50 more", chained(0, moved_50, moved_50), {{100, 0, 0}, {110, 10, 10}}, 1000},
      {"turned a quarter about z, then moved 100 along x",
       chained(0, "0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0.", "1.,0.,0.,100.,0.,1.,0.,0.,0.,0.,1.,0."), {{90, 0, 0}, {100, 10, 10}},
       1000},
      {"turned a quarter about z", placed(box, "0.,-1.,0.,0.,1.,0.,0.,0.,0.,0.,1.,0."), {{-10, 0, 0}, {0, 10, 10}}, 1000},
      {"mirrored in x", placed(box, "-1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0."), {{-10, 0, 0}, {0, 10, 10}}, 1000},
      {"moved 100 inches along x", placed(inches, "1.,0.,0.,100.,0.,1.,0.,0.,0.,0.,1.,0."),
       {{2540, 0, 0}, {2794, 254, 254}}, 254.0 * 254.0 * 254.0},
  };
  for (const auto& c : read_cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const ImportedSolids read = read_iges(c.bytes, kNoHealing, error);
    ASSERT_EQ(read.solids.size(), 1u) << error.message;
    EXPECT_TRUE(test::valid_solid(read.solids[0]));
    EXPECT_NEAR(volume(read.solids[0]), c.volume, 1e-6 * c.volume);
    test::expect_near_box(read.solids[0].bounds(), c.bounds, 1e-4);
  }
  const struct {
    const char* name;
    std::string bytes;
    const char* key;
    const char* words;
  } refused_cases[] = {
      {"stretched along x", placed(box, "3.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0."), "kernel.format_file_every_solid_skipped",
       "was skipped (it is placed by the transformation matrix at directory line "},
      {"flattened", placed(box, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,0.,0."), "kernel.iges_file_transform_singular",
       ", which places its solid at directory line 1 (type 186), is singular — it flattens what it places to nothing"},
      {"placed by a line past the directory", placed(box, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.", 999),
       "kernel.iges_file_transform_past_directory",
       "that IGES file's solid at directory line 1 (type 186) names directory line 999 for its transformation matrix, "
       "past the "},
      {"placed by a line below 0", iges_directory_field_written(box, 0, 6, -3), "kernel.iges_file_transform_not_matrix",
       "that IGES file's solid at directory line 1 (type 186) names directory line -3 for its transformation matrix, where "
       "only a transformation matrix (type 124) places an entity"},
      {"placed by a point", iges_directory_field_written(box, 0, 6, 2 * static_cast<long>(entry_of(116)) + 1),
       "kernel.iges_file_transform_not_matrix", "names the point at directory line "},
      {"placed by a line no entry begins on", iges_directory_field_written(box, 0, 6, 8), "kernel.iges_file_transform_not_matrix",
       "names directory line 8 (where no entry begins) for its transformation matrix"},
      {"its shell placed by a matrix", kelvo::test::iges_entity_placed(box, entry_of(514), moved_50),
       "kernel.format_file_every_solid_skipped",
       "was skipped (its shell at directory line 3 (type 514) is placed by the transformation matrix at directory line "},
      {"a face placed by a matrix", kelvo::test::iges_entity_placed(box, entry_of(510), moved_50),
       "kernel.format_file_every_solid_skipped", "its face at directory line 5 (type 510) is placed by"},
      {"a line of an edge placed by a chain of matrices", chained(entry_of(110), moved_50, moved_50),
       "kernel.iges_file_transform_chained", "is placed by the transformation matrix at directory line "},
      {"moved past the model's reach", placed(box, "1.,0.,0.,1.E9,0.,1.,0.,0.,0.,0.,1.,0."), "import.point_past_model_reach",
       "that IGES file puts a vertex of the solid at directory line 1 (type 186), as its transformation matrix places it, "
       "at (1000000000, 0, 0) mm, farther from the origin than the 10000000 mm any model reaches"},
  };
  for (const auto& c : refused_cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_TRUE(read_iges(c.bytes, kNoHealing, error).solids.empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_THAT(error.message, HasSubstr(c.words));
  }
  // A matrix placed by itself would be composed with itself for ever.
  const std::string by_itself = placed(box, "1.,0.,0.,0.,0.,1.,0.,0.,0.,0.,1.,0.");
  const long matrix = kelvo::test::iges_last_entry_line(by_itself);
  KernelError loop;
  EXPECT_TRUE(read_iges(iges_directory_field_written(by_itself, static_cast<std::size_t>(matrix / 2), 6, matrix), kNoHealing,
                        loop).solids.empty());
  EXPECT_EQ(loop.key, "kernel.iges_file_nests_entities_too_deeply");
}

// The reading copy may grow by a base and so much per byte of the file, never past half the
// machine's memory, and never under the base.
TEST(ApartReadAddressSpace, FollowsTheFileAndTheMachine) {
  constexpr std::uint64_t gib = std::uint64_t{1} << 30;
  const struct {
    std::size_t file;
    std::uint64_t machine, expected;
  } cases[] = {
      {0, 16 * gib, kApartReadBaseBytes},
      {std::size_t{1} << 20, 16 * gib, kApartReadBaseBytes + kApartReadBytesPerFileByte * (std::uint64_t{1} << 20)},
      {std::size_t{200} << 20, 16 * gib, 8 * gib},
      {std::size_t{200} << 20, 0, kApartReadBaseBytes},
      {std::size_t{1} << 20, gib, kApartReadBaseBytes},
  };
  for (const auto& c : cases) EXPECT_EQ(apart_read_address_space(c.file, c.machine), c.expected) << c.file << " " << c.machine;
}

// A read begun here is waited for on another thread, and one stopped before it ends answers at once
// that nothing was read; neither leaves its copy behind.
TEST(ExactRead, IsWaitedForElsewhereAndStoppedFromAnywhere) {
  const std::string box = step_of({box_shape(10, 10, 10)});
  KernelError begun;
  std::unique_ptr<ExactRead> read = begin_read_step(box, kNoHealing, begun);
  ASSERT_TRUE(read) << begun.message;
  std::thread waiter([&] { read->wait(); });
  waiter.join();
  KernelError error;
  EXPECT_EQ(read->take(error).solids.size(), 1u) << error.message;

  // A list read in the square of its length keeps the reader busy far longer than the test waits.
  std::string slow = box;
  std::string list = "#9000001=PRESENTATION_LAYER_ASSIGNMENT('a','',(#1";
  for (int i = 1; i < 99'999; ++i) list += ",#1";
  slow.insert(slow.rfind("ENDSEC;"), list + "));\n");
  std::unique_ptr<ExactRead> stopped = begin_read_step(slow, kNoHealing, begun);
  ASSERT_TRUE(stopped);
  std::thread stopping([&] { stopped->wait(); });
  stopped->stop();
  stopping.join();
  KernelError refused;
  EXPECT_TRUE(stopped->take(refused).solids.empty());
  EXPECT_EQ(refused.key, "kernel.format_reader_stopped_before_read");
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a copy was left behind";
}

// A copy of the process made while the gate is shut stands still at its start for good, as one
// that waits for a lock another thread held at its fork does: only the first made after it is
// shut, or every one.
enum class StandStill : int { none, first, every };
std::atomic<StandStill> copies_stand_still{StandStill::none};

void shut_the_gate(StandStill which) {
  static std::once_flag registered;
  std::call_once(registered, [] {
    ::pthread_atfork(
        nullptr,
        [] {
          StandStill first = StandStill::first;
          copies_stand_still.compare_exchange_strong(first, StandStill::none);
        },
        [] {
          if (copies_stand_still == StandStill::none) return;
          ::prctl(PR_SET_PDEATHSIG, SIGKILL);
          for (;;) ::pause();
        });
  });
  copies_stand_still = which;
}

// A reader's copy that stands still at a lock held at its fork is forked again and reads the file;
// when every copy stands still the read is refused in words that ask for the import again and
// blame nothing in the file. Neither leaves a copy behind.
TEST(ExactRead, ForksAgainPastALockHeldAtItsFork) {
  KernelError written;
  const std::string step = step_of({box_shape(10, 10, 10)});
  const std::string iges = write_iges({body(box_shape(10, 10, 10))}, written);
  ASSERT_FALSE(iges.empty()) << written.message;
  const struct {
    const char* name;
    bool step;
    StandStill gate;
    std::size_t solids;
    const char* key;
  } cases[] = {
      {"STEP, its first copy stood still", true, StandStill::first, 1, ""},
      {"IGES, its first copy stood still", false, StandStill::first, 1, ""},
      {"STEP, every copy stood still", true, StandStill::every, 0, "kernel.format_reader_stopped_answering"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    shut_the_gate(c.gate);
    const ImportedSolids read = c.step ? read_step(step, kNoHealing, error) : read_iges(iges, kNoHealing, error);
    shut_the_gate(StandStill::none);
    EXPECT_EQ(read.solids.size(), c.solids);
    EXPECT_EQ(error.key, c.key) << error.message;
    if (*c.key) {
      EXPECT_THAT(error.message, HasSubstr("try the import again"));
      EXPECT_THAT(error.message, Not(HasSubstr("damaged")));
    }
  }
  int status = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a copy was left behind";
}

TEST(HealImportedShapes, KeepsValidSolidsSewsSurfacesAndRefusesWhatHealingCannotCure) {
  const auto inside_out = [] {
    TopoDS_Shape faces = loose_faces(10, 0);
    BRep_Builder builder;
    TopoDS_Compound turned;
    builder.MakeCompound(turned);
    for (TopExp_Explorer face(faces, TopAbs_FACE); face.More(); face.Next()) builder.Add(turned, face.Current().Reversed());
    return TopoDS_Shape(turned);
  };
  struct Case {
    const char* name;
    std::vector<TopoDS_Shape> roots;
    HealOptions options;
    const char* key;
    std::uint8_t healing;
    std::vector<double> volumes;
    bool healed;
  };
  const Case cases[] = {
      {"valid solids, healing asked", {box_shape(10, 10, 10), box_shape(5, 5, 5)}, kHealing, nullptr, 0, {1000, 125}, false},
      {"surfaces only, healing off", {loose_faces(10, 0)}, kNoHealing,
       "kernel.format_file_no_solid_bodies_surfaces_only", KernelError::healing_untried, {}, false},
      {"a gap below the tolerance", {loose_faces(10, 0.001)}, kHealing, nullptr, 0, {1000}, true},
      {"a gap above the tolerance", {loose_faces(10, 0.1)}, kHealing,
       "kernel.format_file_surfaces_not_sewn_healing_tolerance", KernelError::healing_insufficient, {}, false},
      {"faces all turned inside", {inside_out()}, kHealing, nullptr, 0, {1000}, true},
      {"a mendable solid, healing off", {box_shape(1, 1, 1), mendable_solid(2), box_shape(3, 3, 3)}, kNoHealing,
       "kernel.import_body_not_valid_solid", KernelError::healing_untried, {}, false},
      {"a mendable solid, healing on", {box_shape(1, 1, 1), mendable_solid(2), box_shape(3, 3, 3)}, kHealing, nullptr, 0,
       {1, 8, 27}, true},
      {"a broken solid, healing on", {broken_solid(2)}, kHealing, "kernel.import_body_not_repaired_healing_tolerance",
       KernelError::healing_insufficient, {}, false},
  };
  for (const Case& c : cases) {
    KernelError error;
    const ImportedSolids result = heal_imported_shapes(c.roots, c.options, "STEP", error);
    EXPECT_EQ(error.key, c.key == nullptr ? "" : c.key) << c.name << ": " << error.message;
    EXPECT_EQ(error.healing, c.healing) << c.name;
    EXPECT_EQ(volumes(result.solids), c.volumes) << c.name;
    EXPECT_EQ(result.healed, c.healed) << c.name;
    if (c.key != nullptr) {
      EXPECT_EQ(test::argument_text(error, "format"), "STEP") << c.name;
    }
  }
}

TEST(HealImportedShapes, NamesTheFirstFailingBodyAndCountsTheRest) {
  struct Case {
    const char* name;
    std::vector<TopoDS_Shape> roots;
    FaceCheckCount invalid;
    const char* sentence;
  };
  const TopoDS_Shape good = box_shape(1, 1, 1), bad = broken_solid(2);
  const Case cases[] = {
      {"the second of three", {good, bad, good}, {1, 3, 6, 1, 1},
       "body 2 of 3 in that STEP file is not a valid solid (1 of its 6 faces fails the geometry check, and the other 2 "
       "bodies are fine), so importing it"},
      {"the second and third of three", {good, bad, bad}, {1, 3, 6, 1, 2},
       "body 2 of 3 in that STEP file is not a valid solid (1 of its 6 faces fails the geometry check, and 1 more of "
       "the 3 bodies fails the same check), so importing it"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(heal_imported_shapes(c.roots, kNoHealing, "STEP", error).solids.empty()) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::result_invalid) << c.name;
    EXPECT_EQ(error.invalid_body, c.invalid) << c.name;
    EXPECT_THAT(error.message, HasSubstr(c.sentence)) << c.name;
  }
}

// Surface files often carry every face as a root of its own, which no root closes up alone.
TEST(ReadExactFiles, SewAFileOfSurfacesOnlyWhenAskedWhetherOneRootOrOneRootAFace) {
  std::vector<TopoDS_Shape> every_face;
  for (TopExp_Explorer face(loose_faces(10, 0.001), TopAbs_FACE); face.More(); face.Next()) {
    every_face.push_back(face.Current());
  }
  std::vector<Shape> face_bodies;
  for (const TopoDS_Shape& face : every_face) face_bodies.push_back(body(face));
  KernelError written;
  const std::string iges = write_iges(face_bodies, written);
  ASSERT_FALSE(written.reports_failure()) << written.message;
  struct Case {
    const char* name;
    std::string bytes;
    bool step;
  };
  for (const Case& c : {Case{"STEP, one root", step_of({loose_faces(10, 0.001)}), true},
                        Case{"STEP, a root a face", step_of(every_face), true}, Case{"IGES, a root a face", iges, false}}) {
    SCOPED_TRACE(c.name);
    const auto read = [&](HealOptions options, KernelError& error) {
      return c.step ? read_step(c.bytes, options, error) : read_iges(c.bytes, options, error);
    };
    KernelError refused;
    EXPECT_TRUE(read(kNoHealing, refused).solids.empty());
    EXPECT_EQ(refused.healing, KernelError::healing_untried);
    KernelError error;
    const ImportedSolids healed = read(kHealing, error);
    ASSERT_FALSE(error.reports_failure()) << error.message;
    EXPECT_EQ(volumes(healed.solids), std::vector<double>{1000});
    EXPECT_TRUE(healed.healed);
  }
}

// The clipboard bytes of whatever shape, written as the copy writes them.
std::string clipboard_bytes(const TopoDS_Shape& shape) {
  std::ostringstream out;
  BinTools::Write(shape, out, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
  return out.str();
}

TEST(Clipboard, CopiesAndPastesBodiesAsTheyWere) {
  gp_Trsf shift;
  shift.SetTranslation(gp_Vec(30, 0, 0));
  const std::vector<Shape> bodies{body(box_shape(10, 10, 10)), body(test::sphere_shape(2).Moved(shift)),
                                  body(test::sheet_shape(3)), body(test::closed_polygon({gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0), gp_Pnt(0, 1, 0)}))};
  KernelError error;
  const std::string bytes = copy_bodies(bodies, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const std::vector<Solid> pasted = paste_bodies(bytes, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(pasted.size(), bodies.size());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    test::expect_near_box(pasted[i].bounds(), wrap_shape(occt_shape(bodies[i])).bounds(), 1e-9);
    EXPECT_EQ(pasted[i].shape.solidity(), bodies[i].solidity()) << i;
  }

  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::size_t pieces;
  };
  const Case cases[] = {
      {"a lone solid", box_shape(1, 1, 1), 1},
      {"a compound inside the compound", compound_of({compound_of({box_shape(1, 1, 1), box_shape(2, 2, 2)}), box_shape(3, 3, 3)}), 2},
  };
  for (const Case& c : cases) {
    KernelError paste_error;
    EXPECT_EQ(paste_bodies(clipboard_bytes(c.shape), paste_error).size(), c.pieces) << c.name;
    EXPECT_FALSE(paste_error.reports_failure()) << c.name << ": " << paste_error.message;
  }
}

TEST(Clipboard, RefusesShapeDataNamingOrientationsNoShapeHas) {
  // One byte of the last sub-shape references damaged at a time: some name an orientation past
  // the four there are, which the reader would store and index its tables by.
  const std::string bytes = clipboard_bytes(box_shape(1, 1, 1));
  int damaged = 0;
  for (std::size_t i = bytes.size() - 1; i + 200 > bytes.size(); --i) {
    std::string broken = bytes;
    broken[i] = 0x7f;
    KernelError error;
    const std::vector<Solid> pasted = paste_bodies(broken, error);
    if (error.key != "kernel.paste_damaged_shape_data") continue;
    ++damaged;
    EXPECT_TRUE(pasted.empty()) << i;
    EXPECT_EQ(error.message, "that paste is damaged shape data — it names orientations or kinds of shape that do not "
                             "exist");
  }
  EXPECT_GT(damaged, 0);
}

TEST(Clipboard, RefusesAllOrNothing) {
  const Shape cube = body(box_shape(1, 1, 1));
  struct CopyCase {
    const char* name;
    std::vector<Shape> bodies;
    const char* key;
  };
  for (const CopyCase& c : {CopyCase{"nothing", {}, "kernel.nothing_copy_select_least_body_try"},
                            CopyCase{"a body without geometry", {cube, Shape()}, "kernel.bodies_copy_no_behind"},
                            CopyCase{"an invalid body", {cube, body(broken_solid(1))}, "kernel.bodies_not_valid_copying_give_you"}}) {
    KernelError error;
    EXPECT_TRUE(copy_bodies(c.bodies, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
  }

  std::mt19937 random(7);
  std::string noise(1024, '\0');
  for (char& byte : noise) byte = static_cast<char>(random());
  const TopoDS_Shape good = box_shape(1, 1, 1), bad = broken_solid(1);
  struct PasteCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
  };
  const PasteCase cases[] = {
      {"nothing", "", {"kernel.nothing_paste_clipboard_holds_no"}},
      {"noise", noise, {"kernel.bytes_not_kelvo_read_clipboard_data", "kernel.refused_paste"}},
      {"a truncated copy", clipboard_bytes(good).substr(0, 300), {"kernel.bytes_not_kelvo_read_clipboard_data", "kernel.refused_paste"}},
      {"an empty compound", clipboard_bytes(compound_of({})), {"kernel.bytes_hold_no_bodies_all_clipboard"}},
      {"two invalid of three", clipboard_bytes(compound_of({good, bad, bad})), {"kernel.paste_body_not_valid_geometry"}},
  };
  for (const PasteCase& c : cases) {
    KernelError error;
    EXPECT_TRUE(paste_bodies(c.bytes, error).empty()) << c.name;
    EXPECT_THAT(c.keys, ::testing::Contains(std::string(error.key))) << c.name << ": " << error.message;
  }
  KernelError error;
  paste_bodies(clipboard_bytes(compound_of({good, bad, bad})), error);
  EXPECT_EQ(error.kind, KernelError::Kind::result_invalid);
  EXPECT_EQ(error.invalid_body, (FaceCheckCount{1, 3, 6, 1, 2}));
  EXPECT_EQ(message_arguments_json(error.arguments).at("others"), "at_fault");
  EXPECT_EQ(message_arguments_json(error.arguments).at("more"), 1);
  EXPECT_THAT(error.message, HasSubstr("body 2 of 3 is not valid geometry"));
}

// The bytes the last copy wrote paste without a second check; bytes of the same length differing
// in one orientation are still read in the trial copy and refused.
TEST(Clipboard, PastesItsOwnLastCopyWithoutCheckingItAgain) {
  const std::vector<Shape> bodies{body(box_shape(1, 1, 1)), body(box_shape(2, 3, 4))};
  KernelError error;
  const std::string bytes = copy_bodies(bodies, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const std::vector<Solid> pasted = paste_bodies(bytes, error);
  ASSERT_EQ(pasted.size(), 2u) << error.message;
  for (std::size_t i = 0; i < pasted.size(); ++i) {
    EXPECT_EQ(pasted[i].shape.impl()->validity.load(), Shape::Impl::kValid) << i;
    EXPECT_FALSE(occt_shape(pasted[i].shape).IsPartner(occt_shape(bodies[i]))) << "a paste reads fresh shapes";
    test::expect_near_box(pasted[i].bounds(), wrap_shape(occt_shape(bodies[i])).bounds(), 1e-9);
  }

  int damaged = 0;
  for (std::size_t i = bytes.size() - 1; i + 200 > bytes.size(); --i) {
    std::string broken = bytes;
    broken[i] = 0x7f;
    if (broken == bytes) continue;
    KernelError refused;
    const std::vector<Solid> refused_paste = paste_bodies(broken, refused);
    if (refused.key != "kernel.paste_damaged_shape_data") continue;
    ++damaged;
    EXPECT_TRUE(refused_paste.empty()) << i;
  }
  EXPECT_GT(damaged, 0);
}

// The whole-shape check is asked of a body once: the answer stays on it for every later export
// or copy, a pasted body comes in already known, and a failed body stays refused.
TEST(ShapeValidity, IsWorkedOutOnceAndKeptOnTheBody) {
  const auto validity = [](const Shape& shape) { return shape.impl()->validity.load(); };
  const Shape cube = body(box_shape(1, 1, 1));
  const Shape broken = body(broken_solid(1));
  ASSERT_EQ(validity(cube), Shape::Impl::kValidityUnknown);
  KernelError error;
  EXPECT_FALSE(write_step({cube}, {"Cube"}, StepSchema::ap242, error).empty()) << error.message;
  EXPECT_EQ(validity(cube), Shape::Impl::kValid);
  EXPECT_FALSE(copy_bodies({cube}, error).empty()) << error.message;
  EXPECT_EQ(validity(cube), Shape::Impl::kValid);

  for (int attempt = 0; attempt < 2; ++attempt) {
    KernelError refused;
    EXPECT_TRUE(write_step({broken}, {"Broken"}, StepSchema::ap242, refused).empty());
    EXPECT_EQ(refused.key, "kernel.bodies_not_valid_solid_not_open");
    EXPECT_EQ(validity(broken), Shape::Impl::kInvalid);
  }

  KernelError pasting;
  const std::vector<Solid> pasted = paste_bodies(clipboard_bytes(box_shape(2, 2, 2)), pasting);
  ASSERT_EQ(pasted.size(), 1u) << pasting.message;
  EXPECT_EQ(validity(pasted.front().shape), Shape::Impl::kValid);
}

}  // namespace
}  // namespace kelvo::kernel
