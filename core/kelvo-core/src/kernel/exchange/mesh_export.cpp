#include <BRep_Tool.hxx>
#include <Message_ProgressRange.hxx>
#include <Poly_Triangulation.hxx>
#include <RWGltf_CafWriter.hxx>
#include <RWMesh_CoordinateSystem.hxx>
#include <RWObj_CafWriter.hxx>
#include <TColStd_IndexedDataMapOfStringString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/platform.hpp"
#include "exchange/exchange_guard.hpp"
#include "exchange/export_meshing.hpp"
#include "exchange/writer_document.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kernel/mesh_exchange.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kStlRefused{"kernel.stl_file_not_produced_writer_refused",
                                      "The STL file could not be produced — the writer refused the mesh"};

// What differs between the two writers that work through a scratch file.
struct FileWriterTexts {
  const char* format;     // {format} of the document refusals
  const char* extension;  // of the scratch file
  MessageTemplate no_scratch;
  MessageTemplate refused;
  MessageTemplate not_read_back;
  MessageTemplate empty;
};

constexpr FileWriterTexts kObjTexts{
    "OBJ",
    ".obj",
    {"kernel.obj_file_not_produced_no_temporary", "The OBJ file could not be produced — no temporary file could be made"},
    {"kernel.obj_file_not_produced_writer_refused", "The OBJ file could not be produced — the writer refused the mesh"},
    {"kernel.obj_file_not_produced_writer_output",
     "The OBJ file could not be produced — the writer's output could not be read back"},
    {"kernel.obj_writer_reported_success_but_produced", "The OBJ writer reported success but produced no data"}};

constexpr FileWriterTexts kGltfTexts{
    "glTF",
    ".glb",
    {"kernel.gltf_file_not_produced_no_temporary",
     "The glTF file could not be produced — no temporary file could be made"},
    {"kernel.gltf_file_not_produced_writer_refused",
     "The glTF file could not be produced — the writer refused the mesh"},
    {"kernel.gltf_file_not_produced_writer_output",
     "The glTF file could not be produced — the writer's output could not be read back"},
    {"kernel.gltf_writer_reported_success_but_produced", "The glTF writer reported success but produced no data"}};

// Our own output, read back whole; far past any file a body makes.
constexpr std::size_t kMaxWrittenFile = std::size_t(4) << 30;

// One triangle as a file writes it: corners turned to face out of their face, and the unit normal
// (zero for a triangle without area).
struct OutTriangle {
  gp_Pnt corners[3];
  gp_XYZ normal;
};

// Calls `write` with every triangle of every face in explorer order; false, writing nothing more,
// at a face that carries no triangulation.
template <class Write>
bool for_each_triangle(const TopoDS_Shape& shape, Write&& write) {
  for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangulation = BRep_Tool::Triangulation(face, location);
    if (triangulation.IsNull()) return false;
    const bool located = !location.IsIdentity();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    for (Standard_Integer t = 1; t <= triangulation->NbTriangles(); ++t) {
      Standard_Integer nodes[3];
      triangulation->Triangle(t).Get(nodes[0], nodes[1], nodes[2]);
      if (reversed) std::swap(nodes[1], nodes[2]);
      OutTriangle out;
      for (std::size_t c = 0; c < 3; ++c) {
        out.corners[c] = triangulation->Node(nodes[c]);
        if (located) out.corners[c].Transform(location.Transformation());
      }
      out.normal = (out.corners[1].XYZ() - out.corners[0].XYZ()).Crossed(out.corners[2].XYZ() - out.corners[0].XYZ());
      const double length = out.normal.Modulus();
      out.normal = length > 0.0 ? out.normal / length : gp_XYZ();
      write(out);
    }
  }
  return true;
}

void put_u32(std::string& out, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Little-endian whatever the machine; the shifts compile to one store where the order agrees.
char* store_u32(char* at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return at + 4;
}

char* store_float(char* at, double value) {
  return store_u32(at, std::bit_cast<std::uint32_t>(static_cast<float>(value)));
}

void put_number(std::string& out, double value) {
  char text[32];
  const auto [end, failure] = std::to_chars(std::begin(text), std::end(text), value + 0.0);
  out.append(text, failure == std::errc() ? end : text);
}

void put_xyz(std::string& out, const char* word, const gp_XYZ& point) {
  out.append(word);
  for (int k = 1; k <= 3; ++k) {
    out.push_back(' ');
    put_number(out, point.Coord(k));
  }
  out.push_back('\n');
}

// Binary: an 80-byte header that does not start with "solid", the count, then 50 bytes a triangle.
// Text: one solid named "Kelvo", numbers in their shortest exact form.
bool stl_bytes(const TopoDS_Shape& shape, std::uint64_t triangles, StlEncoding encoding, std::string& out) {
  if (encoding == StlEncoding::binary) {
    if (triangles > UINT32_MAX) return false;
    std::string header = "Binary STL written by Kelvo";
    header.resize(80, ' ');
    out.append(header);
    put_u32(out, static_cast<std::uint32_t>(triangles));
    // Sized once and filled in place: appending a byte at a time cost more than the meshing.
    const std::size_t start = out.size();
    out.resize(start + 50 * triangles);
    char* at = out.data() + start;
    char* const end = out.data() + out.size();
    std::uint64_t written = 0;
    const bool whole = for_each_triangle(shape, [&](const OutTriangle& t) {
      if (++written > triangles) return;
      for (int k = 1; k <= 3; ++k) at = store_float(at, t.normal.Coord(k));
      for (const gp_Pnt& corner : t.corners) {
        for (int k = 1; k <= 3; ++k) at = store_float(at, corner.Coord(k));
      }
      *at++ = '\0';
      *at++ = '\0';
    });
    return whole && written == triangles && at == end;
  }
  out.append("solid ").append(kUnnamedBody).push_back('\n');
  const bool written = for_each_triangle(shape, [&](const OutTriangle& t) {
    put_xyz(out, "  facet normal", t.normal);
    out.append("    outer loop\n");
    for (const gp_Pnt& corner : t.corners) put_xyz(out, "      vertex", corner.XYZ());
    out.append("    endloop\n  endfacet\n");
  });
  out.append("endsolid ").append(kUnnamedBody).push_back('\n');
  return written;
}

// The bodies meshed into a document, written by `perform` into a scratch file and read back.
template <class Perform>
MeshFile write_through_file(const std::vector<Shape>& bodies, const std::vector<std::string>& names, double tolerance,
                            const FileWriterTexts& texts, KernelError& error, Perform&& perform) {
  if (!names.empty() && names.size() != bodies.size()) {
    error.set(kNamesPerBody);
    return {};
  }
  // Outside the guard, so that it is removed on every way out, a fault inside included.
  ExchangeTempFile scratch;
  return guarded_exchange(kRefusedExport, error, [&] {
    MeshFile made;
    const TopoDS_Shape meshed = export_compound(bodies, tolerance, made.not_watertight, error);
    if (error.reports_failure()) return MeshFile{};
    std::vector<TopoDS_Shape> pieces;
    top_level_shapes(meshed, pieces);
    const XdeDocumentGuard document = make_xcaf_document(pieces, names, texts.format, error);
    if (!document.ok) return MeshFile{};
    scratch = write_exchange_temp_file({}, texts.extension);
    if (!scratch) {
      error.set(texts.no_scratch);
      return MeshFile{};
    }
    if (!perform(TCollection_AsciiString(scratch.path().c_str()), document.document)) {
      error.set(texts.refused);
      return MeshFile{};
    }
    std::optional<std::string> bytes = platform::read_file(scratch.path(), kMaxWrittenFile);
    if (!bytes) {
      error.set(texts.not_read_back);
      return MeshFile{};
    }
    if (bytes->empty()) {
      error.set(texts.empty);
      return MeshFile{};
    }
    made.bytes = std::move(*bytes);
    made.triangles = count_triangles(meshed);
    return made;
  });
}

}  // namespace

MeshFile write_stl(const std::vector<Shape>& bodies, double tolerance, StlEncoding encoding, KernelError& error) {
  return guarded_exchange(kRefusedExport, error, [&] {
    MeshFile file;
    const TopoDS_Shape meshed = export_compound(bodies, tolerance, file.not_watertight, error);
    if (error.reports_failure()) return MeshFile{};
    file.triangles = count_triangles(meshed);
    if (file.triangles == 0 || !stl_bytes(meshed, file.triangles, encoding, file.bytes)) {
      error.set(kStlRefused);
      return MeshFile{};
    }
    return file;
  });
}

MeshFile write_obj(const std::vector<Shape>& bodies, const std::vector<std::string>& names, double tolerance,
                   KernelError& error) {
  return write_through_file(bodies, names, tolerance, kObjTexts, error,
                            [](const TCollection_AsciiString& path, const Handle(TDocStd_Document)& document) {
                              // No unit or axis conversion: millimetres, Z up.
                              RWObj_CafWriter writer(path);
                              BoundedOperation bound("the OBJ writer");
                              return writer.Perform(document, TColStd_IndexedDataMapOfStringString(),
                                                    bound.range()) &&
                                     !bound.stopped();
                            });
}

MeshFile write_gltf(const std::vector<Shape>& bodies, const std::vector<std::string>& names, double tolerance,
                    KernelError& error) {
  return write_through_file(bodies, names, tolerance, kGltfTexts, error,
                            [](const TCollection_AsciiString& path, const Handle(TDocStd_Document)& document) {
                              RWGltf_CafWriter writer(path, Standard_True);
                              // One primitive per body, not one per face: a viewer draws each body in
                              // one call, as every reader of the format expects of one part.
                              writer.SetMergeFaces(true);
                              // Millimetres with Z up become glTF's metres with Y up; X stays.
                              RWMesh_CoordinateSystemConverter& converter = writer.ChangeCoordinateSystemConverter();
                              converter.SetInputLengthUnit(0.001);
                              converter.SetOutputLengthUnit(1.0);
                              converter.SetInputCoordinateSystem(RWMesh_CoordinateSystem_Zup);
                              converter.SetOutputCoordinateSystem(RWMesh_CoordinateSystem_glTF);
                              BoundedOperation bound("the glTF writer");
                              return writer.Perform(document, TColStd_IndexedDataMapOfStringString(),
                                                    bound.range()) &&
                                     !bound.stopped();
                            });
}

}  // namespace kelvo::kernel
