// The exchange readers and writers beside the bare library calls they wrap, on 100 bodies of 10
// faces each (a block with four drilled holes): the STEP writer (its geometry check, the document
// that names products, the copy to memory) beside Open CASCADE's plain writer to a file and beside
// its document writer, which names the products the same way, to a file; the STEP
// reader (its check of every solid, in the forked copy it reads in) beside the plain reader and
// beside the same reading in this process; the 3MF writer and reader beside lib3mf
// given the same triangles; the STL reader beside Open CASCADE's binary reader on 1 M triangles; and
// the OBJ reader beside Open CASCADE's OBJ reader on a grid of 180,000 triangles.
// Offset faces: a shelled, rounded enclosure (its offset tori written as tori) and a thickened
// freeform dome (its offsets approximated by B-splines) written to STEP beside the plain writer
// given the offsets as they are, and the carrying of the offsets alone.
#include <benchmark/benchmark.h>

#include <BRepCheck_Analyzer.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRep_Tool.hxx>
#include <IGESControl_Controller.hxx>
#include <IGESControl_Reader.hxx>
#include <Interface_Static.hxx>
#include <OSD_Path.hxx>
#include <Message_ProgressRange.hxx>
#include <RWObj_TriangulationReader.hxx>
#include <RWStl.hxx>
#include <STEPControl_Controller.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_Writer.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_StepModel.hxx>
#include <StepData_StepWriter.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <bit>
#include <filesystem>
#include <map>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "bench_pairs.hpp"
#include "exchange/exchange_guard.hpp"
#include "exchange/import_healing.hpp"
#include "exchange/offset_faces.hpp"
#include "kernel/shell.hpp"
#include "kernel/thicken.hpp"
#include "test_shapes.hpp"
#include "drilled_plate.hpp"
#include "hundred_blocks.hpp"
#include "nested_files.hpp"
#include "exchange/three_mf_walk.hpp"
#include "kernel/exact_exchange.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kernel/mesh_exchange.hpp"
#include "shape/shape_impl.hpp"

namespace {

namespace kernel = kelvo::kernel;
namespace fs = std::filesystem;

using kernel::check_lib3mf;
using kernel::Lib3mfHandle;

constexpr double kTolerance = 0.05;

const std::vector<kernel::Shape>& hundred_bodies() { return kelvo::bench::hundred_blocks(); }

const std::string& hundred_bodies_step() {
  static const std::string bytes = [] {
    kernel::KernelError error;
    std::string written = kernel::write_step(hundred_bodies(), std::vector<std::string>(100), kernel::StepSchema::ap242, error);
    if (error.reports_failure()) throw std::runtime_error(error.message);
    return written;
  }();
  return bytes;
}

void BM_BareStepWrite(benchmark::State& state) {
  kernel::quiet_translators();
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file({}, ".step");
  const fs::path& path = file.path();
  for (auto _ : state) {
    STEPControl_Controller::Init();
    Interface_Static::SetIVal("write.step.schema", 5);
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPControl_Writer writer;
    for (const kernel::Shape& body : hundred_bodies()) writer.Transfer(kernel::occt_shape(body), STEPControl_AsIs);
    if (writer.Write(path.c_str()) != IFSelect_RetDone) state.SkipWithError("the plain writer failed");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}

// The route that names products: one document label per body, named, and the document writer.
void BM_BareStepDocumentWrite(benchmark::State& state) {
  kernel::quiet_translators();
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file({}, ".step");
  const Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  for (auto _ : state) {
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    for (const kernel::Shape& body : hundred_bodies()) {
      TDataStd_Name::Set(shapes->AddShape(kernel::occt_shape(body), Standard_False), "Block");
    }
    STEPControl_Controller::Init();
    Interface_Static::SetIVal("write.step.schema", 5);
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPCAFControl_Writer writer;
    writer.SetNameMode(Standard_True);
    if (!writer.Transfer(document, STEPControl_AsIs) || writer.Write(file.path().c_str()) != IFSelect_RetDone) {
      state.SkipWithError("the document writer failed");
    }
    application->Close(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file.path())));
}

void BM_WriteStep(benchmark::State& state) {
  const std::vector<std::string> names(100, "Block");
  std::size_t size = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    size = kernel::write_step(hundred_bodies(), names, kernel::StepSchema::ap242, error).size();
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_BareStepRead(benchmark::State& state) {
  kernel::quiet_translators();
  const std::string& bytes = hundred_bodies_step();
  for (auto _ : state) {
    STEPControl_Controller::Init();
    STEPControl_Reader reader;
    std::istringstream in(bytes);
    if (reader.ReadStream("bench.step", in) != IFSelect_RetDone || reader.TransferRoots() < 1) {
      state.SkipWithError("the plain reader failed");
    }
    benchmark::DoNotOptimize(reader.NbShapes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// The same reading in this process, without the forked copy read_step runs it in: the gap between
// the two is what the copy, its bound and the shapes' way back cost. Wall time for both, as the
// copy's work is not this process's.
void BM_ReadStepHere(benchmark::State& state) {
  const std::string& bytes = hundred_bodies_step();
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedSolids read = kernel::read_step_here(bytes, {0.01, false}, error);
    if (read.solids.size() != 100) state.SkipWithError("the reader lost bodies");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

KELVO_BENCH_PAIR("BM_ReadStep/real_time", "BM_ReadStepHere/real_time", "same wall");

// The looks before the translator, as the read makes them in its copy, on the hundred blocks: the
// statements and words, the blanks the translator would misread, the labels, the nesting, the
// numbers, lists and loops, the units of what the representations hold, the mapped items, and the
// solids the text writes.
void BM_StepPreRead(benchmark::State& state) {
  const std::string& bytes = hundred_bodies_step();
  for (auto _ : state) {
    std::uint64_t undefined = 0;
    std::string read;
    if (kernel::step_text_trouble(bytes).kind != kernel::StepTextTrouble::none ||
        !kernel::step_text_for_translator(bytes).empty() || !kernel::step_labels_sound(bytes, &undefined) ||
        kernel::step_list_depth(bytes) > kernel::kMaxStepListDepth || kernel::step_trouble(bytes).kind != kernel::StepTrouble::none ||
        kernel::step_unit_trouble(bytes, &read).kind != kernel::StepUnitTrouble::none ||
        !kernel::step_mappings(bytes).unread.empty()) {
      state.SkipWithError("a sound file was refused");
    }
    benchmark::DoNotOptimize(kernel::step_file_solids(bytes).size());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}


void BM_ReadStep(benchmark::State& state) {
  const std::string& bytes = hundred_bodies_step();
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedSolids read = kernel::read_step(bytes, {0.01, false}, error);
    if (read.solids.size() != 100) state.SkipWithError("the reader lost bodies");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

const std::string& hundred_bodies_iges() {
  static const std::string bytes = [] {
    kernel::KernelError error;
    std::string written = kernel::write_iges(hundred_bodies(), error);
    if (error.reports_failure()) throw std::runtime_error(error.message);
    return written;
  }();
  return bytes;
}

// The translator alone on the file staged once: no look before it, no copy, no check of the solids.
void BM_BareIgesRead(benchmark::State& state) {
  kernel::quiet_translators();
  const std::string& bytes = hundred_bodies_iges();
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file(bytes, ".igs");
  for (auto _ : state) {
    IGESControl_Controller::Init();
    IGESControl_Reader reader;
    if (reader.ReadFile(file.path().c_str()) != IFSelect_RetDone || reader.TransferRoots() < 1) {
      state.SkipWithError("the plain reader failed");
    }
    benchmark::DoNotOptimize(reader.NbShapes());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// A file of `blocks` of the hundred blocks, ten rows of them in each layer of a hundred.
const std::string& blocks_iges(std::size_t blocks) {
  static std::map<std::size_t, std::string> files;
  std::string& bytes = files[blocks];
  if (!bytes.empty()) return bytes;
  std::vector<kernel::Shape> bodies;
  for (std::size_t i = 0; i < blocks; ++i) {
    gp_Trsf layer;
    layer.SetTranslation(gp_Vec(0, 0, 20.0 * static_cast<double>(i / 100)));
    const TopoDS_Shape block = kernel::occt_shape(hundred_bodies()[i % 100]);
    bodies.push_back(kernel::wrap_shape(BRepBuilderAPI_Transform(block, layer, true).Shape()).shape);
  }
  kernel::KernelError error;
  bytes = kernel::write_iges(bodies, error);
  if (error.reports_failure()) throw std::runtime_error(error.message);
  return bytes;
}

// The look before the translator, as the read makes it in its copy: the lines each entry claims,
// its numbers, counts and strings, how deep entities hold each other; on 10, 100 and 1,000 blocks.
void BM_IgesPreRead(benchmark::State& state) {
  const std::string& bytes = blocks_iges(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (kernel::iges_trouble(bytes).kind != kernel::IgesTrouble::none) state.SkipWithError("a sound file was refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["kilobytes"] = static_cast<double>(bytes.size()) / 1000;
}

// A file of so many entries each claiming its whole parameter section, refused: 0.2, 1 and 1.9 MB.
void BM_IgesPreReadEveryEntryClaimingEveryLine(benchmark::State& state) {
  const std::string bytes = kelvo::test::iges_claiming_every_line(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    if (kernel::iges_trouble(bytes).kind != kernel::IgesTrouble::overlapping_lines) state.SkipWithError("not refused");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["kilobytes"] = static_cast<double>(bytes.size()) / 1000;
}

void BM_ReadIges(benchmark::State& state) {
  const std::string& bytes = hundred_bodies_iges();
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedSolids read = kernel::read_iges(bytes, {0.01, false}, error);
    if (read.solids.size() != 100) state.SkipWithError("the reader lost bodies");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

KELVO_BENCH_PAIR("BM_ReadIges/real_time", "BM_BareIgesRead", "part wall");
KELVO_BENCH_PAIR("BM_BareIgesRead", "BM_IgesPreRead/blocks:100", "part");

// The bodies meshed on copies and handed to lib3mf as they are: no check, no welding, no closure
// test.
void BM_Bare3mfWrite(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    Lib3mfHandle model, writer;
    check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
    for (const kernel::Shape& body : hundred_bodies()) {
      const TopoDS_Shape copy = BRepBuilderAPI_Copy(kernel::occt_shape(body), Standard_False, Standard_False).Shape();
      BRepMesh_IncrementalMesh(copy, kTolerance, Standard_False, std::numbers::pi / 12, Standard_False);
      std::vector<NMR::MODELMESHVERTEX> vertices;
      std::vector<NMR::MODELMESHTRIANGLE> triangles;
      for (TopExp_Explorer faces(copy, TopAbs_FACE); faces.More(); faces.Next()) {
        TopLoc_Location location;
        const Handle(Poly_Triangulation)& mesh = BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location);
        const auto first = static_cast<DWORD>(vertices.size());
        for (Standard_Integer n = 1; n <= mesh->NbNodes(); ++n) {
          const gp_Pnt p = mesh->Node(n);
          vertices.push_back({{static_cast<float>(p.X()), static_cast<float>(p.Y()), static_cast<float>(p.Z())}});
        }
        for (Standard_Integer t = 1; t <= mesh->NbTriangles(); ++t) {
          Standard_Integer a = 0, b = 0, c = 0;
          mesh->Triangle(t).Get(a, b, c);
          triangles.push_back({{first + DWORD(a - 1), first + DWORD(b - 1), first + DWORD(c - 1)}});
        }
      }
      Lib3mfHandle object, item;
      check_lib3mf(NMR::lib3mf_model_addmeshobject(model.get(), object.slot()), model.get());
      check_lib3mf(NMR::lib3mf_meshobject_setgeometry(object.get(), vertices.data(), DWORD(vertices.size()),
                                                      triangles.data(), DWORD(triangles.size())),
                   object.get());
      check_lib3mf(NMR::lib3mf_model_addbuilditem(model.get(), object.get(), nullptr, item.slot()), model.get());
    }
    check_lib3mf(NMR::lib3mf_model_querywriter(model.get(), "3mf", writer.slot()), model.get());
    ULONG64 bytes = 0;
    check_lib3mf(NMR::lib3mf_writer_getstreamsize(writer.get(), &bytes), writer.get());
    std::vector<BYTE> buffer(bytes);
    check_lib3mf(NMR::lib3mf_writer_writetobuffer(writer.get(), buffer.data(), bytes), writer.get());
    size = buffer.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_Write3mf(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    kernel::KernelError error;
    size = kernel::write_3mf(hundred_bodies(), {}, {}, {}, kTolerance, error).bytes.size();
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

const std::string& hundred_bodies_3mf() {
  static const std::string bytes = [] {
    kernel::KernelError error;
    std::string written = kernel::write_3mf(hundred_bodies(), {}, {}, {}, kTolerance, error).bytes;
    if (error.reports_failure()) throw std::runtime_error(error.message);
    return written;
  }();
  return bytes;
}

// lib3mf's read and its copies of each build item's vertices and triangles.
void BM_Bare3mfRead(benchmark::State& state) {
  std::vector<BYTE> bytes(hundred_bodies_3mf().begin(), hundred_bodies_3mf().end());
  for (auto _ : state) {
    Lib3mfHandle model, reader, items;
    check_lib3mf(NMR::lib3mf_createmodel(model.slot()), nullptr);
    check_lib3mf(NMR::lib3mf_model_queryreader(model.get(), "3mf", reader.slot()), model.get());
    check_lib3mf(NMR::lib3mf_reader_readfrombuffer(reader.get(), bytes.data(), bytes.size()), reader.get());
    check_lib3mf(NMR::lib3mf_model_getbuilditems(model.get(), items.slot()), model.get());
    std::size_t read = 0;
    for (BOOL more = 0; check_lib3mf(NMR::lib3mf_builditemiterator_movenext(items.get(), &more), items.get()), more;) {
      Lib3mfHandle item, object;
      check_lib3mf(NMR::lib3mf_builditemiterator_getcurrent(items.get(), item.slot()), items.get());
      check_lib3mf(NMR::lib3mf_builditem_getobjectresource(item.get(), object.slot()), item.get());
      DWORD vertex_count = 0, triangle_count = 0;
      check_lib3mf(NMR::lib3mf_meshobject_getvertexcount(object.get(), &vertex_count), object.get());
      check_lib3mf(NMR::lib3mf_meshobject_gettrianglecount(object.get(), &triangle_count), object.get());
      std::vector<NMR::MODELMESHVERTEX> vertices(vertex_count);
      std::vector<NMR::MODELMESHTRIANGLE> triangles(triangle_count);
      check_lib3mf(NMR::lib3mf_meshobject_getvertices(object.get(), vertices.data(), vertex_count, nullptr), object.get());
      check_lib3mf(NMR::lib3mf_meshobject_gettriangleindices(object.get(), triangles.data(), triangle_count, nullptr),
                   object.get());
      read += triangles.size();
    }
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_Read3mf(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::read_3mf(hundred_bodies_3mf(), error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hundred_bodies_3mf().size()));
}

// A wavy 708 x 708 grid of points, two triangles a cell (1,000,000 give or take), as a binary STL.
const std::string& million_triangle_stl() {
  static const std::string bytes = [] {
    constexpr int kGrid = 708;
    const auto point = [](int row, int column) {
      return gp_Pnt(0.1 * column, 0.1 * row, 0.01 * ((row * column) % 7));
    };
    std::string out(80, ' ');
    const auto put = [&out](std::uint32_t value) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2 * (kGrid - 1) * (kGrid - 1));
    const auto facet = [&](const gp_Pnt& a, const gp_Pnt& b, const gp_Pnt& c) {
      for (int k = 0; k < 3; ++k) put(0);
      for (const gp_Pnt* p : {&a, &b, &c}) {
        for (int k = 1; k <= 3; ++k) put(std::bit_cast<std::uint32_t>(static_cast<float>(p->Coord(k))));
      }
      out.append(2, '\0');
    };
    for (int row = 0; row + 1 < kGrid; ++row) {
      for (int column = 0; column + 1 < kGrid; ++column) {
        facet(point(row, column), point(row, column + 1), point(row + 1, column + 1));
        facet(point(row, column), point(row + 1, column + 1), point(row + 1, column));
      }
    }
    return out;
  }();
  return bytes;
}

void BM_BareStlReadBinary(benchmark::State& state) {
  kernel::quiet_translators();
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file(million_triangle_stl(), ".stl");
  for (auto _ : state) {
    const Handle(Poly_Triangulation) mesh = RWStl::ReadBinary(OSD_Path(file.path().c_str()));
    if (mesh.IsNull()) state.SkipWithError("the plain reader failed");
    benchmark::DoNotOptimize(mesh->NbTriangles());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * million_triangle_stl().size()));
}

void BM_ReadStl(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedMesh mesh = kernel::read_stl(million_triangle_stl(), error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * million_triangle_stl().size()));
}

// A wavy 300 x 300 grid of points as an OBJ text with a normal per vertex: 179,402 triangles, a
// quad face a cell as most writers put out a grid.
const std::string& grid_obj() {
  static const std::string text = [] {
    constexpr int kGrid = 300;
    std::ostringstream out;
    out.precision(9);
    for (int row = 0; row < kGrid; ++row) {
      for (int column = 0; column < kGrid; ++column) {
        out << "v " << 0.1 * column << ' ' << 0.1 * row << ' ' << 0.01 * ((row * column) % 7) << '\n';
      }
    }
    out << "vn 0 0 1\n";
    for (int row = 0; row + 1 < kGrid; ++row) {
      for (int column = 0; column + 1 < kGrid; ++column) {
        const int a = row * kGrid + column + 1;
        out << "f " << a << "//1 " << a + 1 << "//1 " << a + kGrid + 1 << "//1 " << a + kGrid << "//1\n";
      }
    }
    return out.str();
  }();
  return text;
}

// Open CASCADE's OBJ reader on the same text, as a file, its triangles gathered.
void BM_BareRWObjRead(benchmark::State& state) {
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file(grid_obj(), ".obj");
  for (auto _ : state) {
    RWObj_TriangulationReader reader;
    if (!reader.Read(TCollection_AsciiString(file.path().c_str()), Message_ProgressRange())) {
      state.SkipWithError("the plain reader failed");
    }
    std::size_t triangles = 0;
    for (TopExp_Explorer faces(reader.ResultShape(), TopAbs_FACE); faces.More(); faces.Next()) {
      TopLoc_Location location;
      triangles += static_cast<std::size_t>(BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location)->NbTriangles());
    }
    benchmark::DoNotOptimize(triangles);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * grid_obj().size()));
}

// The reader: every record checked and every corner numbered from the start, staged to a scratch
// file, read as above, and its triangles counted against the faces'.
void BM_ReadObj(benchmark::State& state) {
  for (auto _ : state) {
    kernel::KernelError error;
    const kernel::ImportedMesh mesh = kernel::read_obj(grid_obj(), error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    benchmark::DoNotOptimize(mesh.indices.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * grid_obj().size()));
}

// The two bodies whose faces lie on offset surfaces.
const kernel::Shape& offset_body(bool dome) {
  static const kernel::Shape enclosure = [] {
    const kernel::Solid box = kernel::test::wrapped(kernel::test::rounded_box_shape(80, 50, 30, 6, 3));
    std::uint64_t top = 0;
    for (std::uint64_t f = 0; f < box.shape.face_count(); ++f) {
      Bnd_Box bounds;
      BRepBndLib::Add(box.shape.impl()->faces[f], bounds);
      if (bounds.CornerMin().Z() > 29.999) top = f;
    }
    kernel::KernelError error;
    kernel::ElementHistory history;
    return kernel::shell_faces(box.shape, {top}, -2, {}, error, history).shape;
  }();
  static const kernel::Shape slab = [] {
    kernel::KernelError error;
    return kernel::thicken(kernel::test::body(kernel::test::domed_sheet_shape(40, 8)), 1.5, error).shape;
  }();
  return dome ? slab : enclosure;
}

void BM_BareStepWriteOffsets(benchmark::State& state) {
  kernel::quiet_translators();
  const kernel::Shape& body = offset_body(state.range(0) != 0);
  for (auto _ : state) {
    STEPControl_Controller::Init();
    Interface_Static::SetIVal("write.step.schema", 5);
    STEPControl_Writer writer;
    writer.Transfer(kernel::occt_shape(body), STEPControl_AsIs);
    // To memory, as the kernel's writer does.
    std::ostringstream out;
    StepData_StepWriter step(writer.Model());
    step.SendModel(Handle(StepData_Protocol)::DownCast(writer.Model()->Protocol()));
    if (!step.Print(out)) state.SkipWithError("the plain writer failed");
    benchmark::DoNotOptimize(out.tellp());
  }
}

void BM_WriteStepOffsets(benchmark::State& state) {
  const kernel::Shape& body = offset_body(state.range(0) != 0);
  for (auto _ : state) {
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::write_step({body}, {"Body"}, kernel::StepSchema::ap242, error).size());
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

void BM_CarryOffsetFaces(benchmark::State& state) {
  const kernel::Shape& body = offset_body(state.range(0) != 0);
  for (auto _ : state) {
    const kernel::CarriedOffsets carried = kernel::carry_offset_faces(kernel::occt_shape(body), 1e-6);
    if (carried.shape.IsNull()) state.SkipWithError(carried.failure.c_str());
    state.counters["exact"] = static_cast<double>(carried.exact);
    state.counters["approximated"] = static_cast<double>(carried.approximated);
  }
}

// A 380 x 130 x 2 plate with 38 x 13 holes: 500 faces, 494 wires on each of its two big faces, the
// case whose whole-shape check grows with the square of a face's wires.
const TopoDS_Shape& five_hundred_face_plate() {
  static const TopoDS_Shape plate = kelvo::bench::drilled_plate_shape(38, 13);
  return plate;
}

// {checked}: the first export's like-for-like partner checks the body before writing it, as a body
// never checked is, so that no file leaves with a shape the library calls invalid.
void write_plate_bare(benchmark::State& state, bool checked) {
  kernel::quiet_translators();
  const kernel::ExchangeTempFile file = kernel::write_exchange_temp_file({}, ".step");
  for (auto _ : state) {
    if (checked && !BRepCheck_Analyzer(five_hundred_face_plate(), Standard_True).IsValid()) {
      state.SkipWithError("the plate is invalid");
    }
    STEPControl_Controller::Init();
    Interface_Static::SetIVal("write.step.schema", 5);
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPControl_Writer writer;
    writer.Transfer(five_hundred_face_plate(), STEPControl_AsIs);
    if (writer.Write(file.path().c_str()) != IFSelect_RetDone) state.SkipWithError("the plain writer failed");
  }
}
void BM_BareStepWritePlate(benchmark::State& state) { write_plate_bare(state, false); }
void BM_BareCheckedStepWritePlate(benchmark::State& state) { write_plate_bare(state, true); }

// The whole-shape check alone on the same plate: what an export of a body never checked pays.
void BM_BareShapeCheckPlate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BRepCheck_Analyzer(five_hundred_face_plate(), Standard_True).IsValid());
}

// {again}: 0 a body never checked before, wrapped afresh off the clock each time, so the export
// pays the whole-shape check; 1 the same body every time, whose answer the first export kept.
void BM_WriteStepPlate(benchmark::State& state) {
  const std::vector<std::string> names{"Plate"};
  std::vector<kernel::Shape> bodies{kernel::wrap_shape(five_hundred_face_plate()).shape};
  if (state.range(0) == 1) {
    kernel::KernelError error;
    kernel::write_step(bodies, names, kernel::StepSchema::ap242, error);
  }
  for (auto _ : state) {
    if (state.range(0) == 0) {
      state.PauseTiming();
      bodies.front() = kernel::wrap_shape(five_hundred_face_plate()).shape;
      state.ResumeTiming();
    }
    kernel::KernelError error;
    benchmark::DoNotOptimize(kernel::write_step(bodies, names, kernel::StepSchema::ap242, error));
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
  }
}

const bool exchange_registered = [] {
  benchmark::RegisterBenchmark("BM_BareStepWrite", BM_BareStepWrite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareStepDocumentWrite", BM_BareStepDocumentWrite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WriteStep", BM_WriteStep)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareStepWritePlate", BM_BareStepWritePlate)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareShapeCheckPlate", BM_BareShapeCheckPlate)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareCheckedStepWritePlate", BM_BareCheckedStepWritePlate)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WriteStepPlate", BM_WriteStepPlate)->Arg(0)->Arg(1)->ArgName("again")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareStepRead", BM_BareStepRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadStepHere", BM_ReadStepHere)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadStep", BM_ReadStep)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_StepPreRead", BM_StepPreRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareIgesRead", BM_BareIgesRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IgesPreRead", BM_IgesPreRead)->Arg(10)->Arg(100)->Arg(1000)->ArgName("blocks")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_IgesPreReadEveryEntryClaimingEveryLine", BM_IgesPreReadEveryEntryClaimingEveryLine)
      ->Arg(800)->Arg(4'000)->Arg(8'000)->ArgName("entries")->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadIges", BM_ReadIges)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Bare3mfWrite", BM_Bare3mfWrite)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Write3mf", BM_Write3mf)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Bare3mfRead", BM_Bare3mfRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Read3mf", BM_Read3mf)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareStlReadBinary", BM_BareStlReadBinary)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadStl", BM_ReadStl)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_BareRWObjRead", BM_BareRWObjRead)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_ReadObj", BM_ReadObj)->Unit(benchmark::kMillisecond);
  // 0: the shelled enclosure, 1: the thickened dome.
  benchmark::RegisterBenchmark("BM_BareStepWriteOffsets", BM_BareStepWriteOffsets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_WriteStepOffsets", BM_WriteStepOffsets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CarryOffsetFaces", BM_CarryOffsetFaces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  return true;
}();
KELVO_BENCH_PAIR("BM_WriteStep", "BM_BareStepWrite", "part");
KELVO_BENCH_PAIR("BM_WriteStep", "BM_BareStepDocumentWrite", "part");
KELVO_BENCH_PAIR("BM_BareCheckedStepWritePlate", "BM_BareShapeCheckPlate", "part");
KELVO_BENCH_PAIR("BM_WriteStepPlate/again:0", "BM_BareCheckedStepWritePlate", "same");
KELVO_BENCH_PAIR("BM_WriteStepPlate/again:1", "BM_BareStepWritePlate", "same");
KELVO_BENCH_PAIR("BM_ReadStepHere", "BM_BareStepRead", "part");
KELVO_BENCH_PAIR("BM_BareStepRead", "BM_StepPreRead", "part");
KELVO_BENCH_PAIR("BM_Write3mf", "BM_Bare3mfWrite", "part");
KELVO_BENCH_PAIR("BM_Read3mf", "BM_Bare3mfRead", "part");
KELVO_BENCH_PAIR("BM_ReadStl", "BM_BareStlReadBinary", "part");
KELVO_BENCH_PAIR("BM_ReadObj", "BM_BareRWObjRead", "part");
KELVO_BENCH_PAIR("BM_WriteStepOffsets", "BM_BareStepWriteOffsets", "part");
KELVO_BENCH_PAIR("BM_WriteStepOffsets", "BM_CarryOffsetFaces", "part");

}  // namespace
