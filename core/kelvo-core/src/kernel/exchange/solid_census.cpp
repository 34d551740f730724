// Which of a file's solids came in: the translator skips a solid whose surface, curve or shell it
// cannot read and says so only in its own records, and never reaches one that nothing it reads
// refers to, so the import counts the solids the file's text writes and reads those records back.
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <IFGraph_AllShared.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <IGESData_TransfEntity.hxx>
#include <IGESGeom_TransformationMatrix.hxx>
#include <IGESSolid_ManifoldSolid.hxx>
#include <Interface_Check.hxx>
#include <Interface_EntityIterator.hxx>
#include <Interface_Graph.hxx>
#include <Interface_InterfaceModel.hxx>
#include <StepData_Protocol.hxx>
#include <StepData_ReadWriteModule.hxx>
#include <StepData_WriterLib.hxx>
#include <StepData_StepModel.hxx>
#include <StepShape_ManifoldSolidBrep.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TransferBRep.hxx>
#include <gp_GTrsf.hxx>
#include <gp_Trsf.hxx>
#include <Transfer_Binder.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include "exchange/import_healing.hpp"
#include "kernel/kernel.hpp"

namespace kelvo::kernel {

namespace {

// A translator's sentence is kept whole up to a length no sentence of its reaches.
constexpr std::size_t kMostReasonCharacters = 1000;
// How far a transformation's columns may part from one length at right angles, as a share of
// their squared length, and still be read as a similarity: far more than a matrix written to seven
// figures is off by, far less than any stretch or shear a model is drawn with.
constexpr double kSimilarityTolerance = 1e-6;

// The translator's sentences that say little to a user, in the project's words.
struct Phrase {
  std::string_view said;
  std::string_view ours;
};
constexpr Phrase kPhrases[] = {
    {"Software error : transfer interrupted", "the translator broke off its transfer of it"},
    {"TopoDS_Shell is not closed", "its faces do not close into a shell"},
};

// A sentence of the translator's own as a user may read it: the phrases above in the project's
// words; the places it leaves for a number or a name it never filled in (its message file writes
// "parameter %d") said as words; its own misspelling mended; spaces and the marks it ends with
// tidied.
std::string translator_words(std::string_view sentence) {
  std::string text(sentence);
  for (const Phrase& phrase : kPhrases) {
    if (const std::size_t at = text.find(phrase.said); at != std::string::npos) text.replace(at, phrase.said.size(), phrase.ours);
  }
  static constexpr std::pair<std::string_view, std::string_view> kFills[] = {
      {"Parameter Da ta", "Parameter Data"}, {"parameter %d", "one of its parameters"}, {"Parameter %d", "One of its parameters"},
      {"entity %d", "an entity"},            {"entity %s", "an entity"},                 {"pointer %d", "a pointer"},
      {"entities %d", "entities"},           {"line %d", "a line"},                      {"section %s", "a section"},
      {"Form %d", "a form"},                 {"rank %d", "a rank"},                      {"number %d", "a number"},
  };
  for (const auto& [from, to] : kFills) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  // Any other place left unfilled goes, with the space before it.
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    const std::size_t end = at + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[at + 1])) ? at + 2 : at + 1;
    const std::size_t start = at > 0 && text[at - 1] == ' ' ? at - 1 : at;
    text.erase(start, end - start);
    at = start;
  }
  std::string tidy;
  for (const char c : text) {
    if (c == ' ' && (tidy.empty() || tidy.back() == ' ')) continue;
    if ((c == ':' || c == ',' || c == '.' || c == ')') && !tidy.empty() && tidy.back() == ' ') tidy.pop_back();
    tidy.push_back(c);
  }
  while (!tidy.empty() && (tidy.back() == ' ' || tidy.back() == '.' || tidy.back() == '!')) tidy.pop_back();
  return tidy;
}

bool is_solid_entity(const Handle(Standard_Transient)& entity) {
  return entity->IsKind(STANDARD_TYPE(StepShape_ManifoldSolidBrep)) ||
         entity->IsKind(STANDARD_TYPE(IGESSolid_ManifoldSolid));
}

bool holds_solid(const TopoDS_Shape& shape) {
  return !shape.IsNull() && TopExp_Explorer(shape, TopAbs_SOLID).More();
}

// "#487 B_SPLINE_SURFACE_WITH_KNOTS" for a STEP instance, its IGES name for an IGES entity.
std::string entity_name(const Handle(Interface_InterfaceModel)& model, const Handle(Standard_Transient)& entity) {
  if (const Handle(IGESData_IGESModel) iges = Handle(IGESData_IGESModel)::DownCast(model); !iges.IsNull()) {
    const Handle(IGESData_IGESEntity) found = Handle(IGESData_IGESEntity)::DownCast(entity);
    if (found.IsNull()) return "entity";
    return iges_entity_name(found->TypeNumber(), static_cast<std::size_t>(std::max(iges->DNum(found), 0)));
  }
  const Handle(TCollection_HAsciiString) label = model->StringLabel(entity);
  std::string name = label.IsNull() ? std::string("#?") : std::string(label->ToCString());
  std::string type = entity->DynamicType()->Name();
  if (const Handle(StepData_Protocol) protocol = Handle(StepData_Protocol)::DownCast(model->Protocol());
      !protocol.IsNull()) {
    StepData_WriterLib library(protocol);
    Handle(StepData_ReadWriteModule) module;
    Standard_Integer case_number = 0;
    if (library.Select(entity, module, case_number) && !module->StepType(case_number).IsEmpty()) {
      type = module->StepType(case_number).ToCString();
    }
  }
  return name + " " + type;
}

std::string said(const std::string& name, const char* sentence) {
  std::string text = name + ": " + translator_words(sentence ? sentence : "");
  if (text.size() > kMostReasonCharacters) text = text.substr(0, kMostReasonCharacters) + "...";
  return text;
}

const char* first_sentence(const Handle(Interface_Check)& check) {
  if (check.IsNull()) return nullptr;
  if (check->NbFails() > 0) return check->CFail(1);
  if (check->NbWarnings() > 0) return check->CWarning(1);
  return nullptr;
}

// Why the solid came in as no solid: what the translator could not make of something it is made
// of; else what the reader found wrong in the text of something it is made of; else what the
// translator said of the solid itself; else what it came in as.
std::string reason_for(const Interface_Graph& graph, const Handle(Interface_InterfaceModel)& model,
                       const Handle(Transfer_TransientProcess)& process, const Handle(Standard_Transient)& solid,
                       const TopoDS_Shape& shape) {
  std::string unread;
  for (Interface_EntityIterator part = IFGraph_AllShared(graph, solid).Result(); part.More(); part.Next()) {
    const Handle(Standard_Transient)& entity = part.Value();
    if (entity == solid) continue;
    const Handle(Transfer_Binder) binder = process->Find(entity);
    if (!binder.IsNull() && binder->Check()->HasFailed()) return said(entity_name(model, entity), binder->Check()->CFail(1));
    if (unread.empty()) {
      if (const char* sentence = first_sentence(model->Check(model->Number(entity), Standard_True))) {
        unread = said(entity_name(model, entity), sentence);
      }
    }
  }
  if (!unread.empty()) return unread;
  const Handle(Transfer_Binder) own = process->Find(solid);
  if (!own.IsNull() && own->Check()->HasFailed()) return said(entity_name(model, solid), own->Check()->CFail(1));
  if (shape.IsNull()) return "the translator made nothing of it";
  return "it came in as faces that do not close into a solid";
}

}  // namespace

// A vertex farther from the origin than any length a model holds (or at no number at all), or no
// volume enclosed.
std::optional<SolidCensus::Unbounded> unbounded_solid(const TopoDS_Shape& shape, const std::string& name) {
  for (TopExp_Explorer vertices(shape, TopAbs_VERTEX); vertices.More(); vertices.Next()) {
    const gp_Pnt p = BRep_Tool::Pnt(TopoDS::Vertex(vertices.Current()));
    const double at[3] = {p.X(), p.Y(), p.Z()};
    if (std::all_of(std::begin(at), std::end(at), [](double c) { return std::isfinite(c) && std::abs(c) <= kMaximumLength; })) {
      continue;
    }
    SolidCensus::Unbounded far{name, true, {at[0], at[1], at[2]}};
    return far;
  }
  for (TopExp_Explorer solids(shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    GProp_GProps properties;
    BRepGProp::VolumeProperties(solids.Current(), properties);
    const double volume = properties.Mass();
    if (!(std::isfinite(volume) && volume > 0.0)) return SolidCensus::Unbounded{name, false, {0, 0, 0}};
  }
  return std::nullopt;
}

namespace {

// The matrix's own rotation and translation, in its file's unit, as the file writes them: not what
// the translator composes of it, which leaves out the matrix its directory names.
gp_GTrsf own_matrix(const Handle(IGESData_TransfEntity)& matrix) {
  const Handle(IGESGeom_TransformationMatrix) written = Handle(IGESGeom_TransformationMatrix)::DownCast(matrix);
  if (written.IsNull()) return matrix->Value();
  gp_GTrsf own;
  for (int row = 1; row <= 3; ++row) {
    for (int column = 1; column <= 4; ++column) own.SetValue(row, column, written->Data(row, column));
  }
  return own;
}

}  // namespace

std::optional<SolidCensus::Unbounded> place_iges_solids(const Handle(XSControl_WorkSession)& session,
                                                       std::vector<TopoDS_Shape>& roots, std::vector<FileSolid>& in_file) {
  const Handle(IGESData_IGESModel) model = session.IsNull() ? nullptr : Handle(IGESData_IGESModel)::DownCast(session->Model());
  const Handle(Transfer_TransientProcess) process =
      model.IsNull() || session->TransferReader().IsNull() ? nullptr : session->TransferReader()->TransientProcess();
  if (process.IsNull()) return std::nullopt;
  // The matrix's translation is in the file's unit, as its points are; the shapes came in millimetres.
  const double unit = model->GlobalSection().UnitValue() / model->GlobalSection().CascadeUnit();
  BRepTools_ReShape placed;
  bool any = false;
  std::optional<SolidCensus::Unbounded> far;
  for (FileSolid& solid : in_file) {
    if (solid.type != "186") continue;
    const auto number = static_cast<Standard_Integer>(std::min<std::uint64_t>((solid.number + 1) / 2, INT_MAX));
    if (number < 1 || number > model->NbEntities()) continue;
    const Handle(IGESData_IGESEntity) entity = model->Entity(number);
    if (entity.IsNull()) continue;
    const TopoDS_Shape shape = TransferBRep::ShapeResult(process, entity);
    if (!holds_solid(shape)) continue;
    // One the file itself says cannot come in as it is drawn goes, for the census to name.
    if (!solid.unread.empty()) {
      placed.Remove(shape);
      any = true;
      continue;
    }
    if (!entity->HasTransf()) continue;
    // Each matrix after the one before it, as the format composes a matrix with the one its own
    // directory names; the pre-read has refused a loop of them.
    gp_GTrsf location;
    std::size_t links = 0;
    for (Handle(IGESData_TransfEntity) matrix = entity->Transf(); !matrix.IsNull() && links <= kMaxIgesEntityDepth;
         matrix = matrix->HasTransf() ? matrix->Transf() : nullptr, ++links) {
      location.PreMultiply(own_matrix(matrix));
    }
    const gp_Mat m = location.VectorialPart();
    const gp_XYZ t = location.TranslationPart() * unit;
    // A solid moves whole by a rotation or a mirror, at a scale the same along every axis: its
    // matrix's columns square to one length and stand at right angles, as the pre-read's check of
    // the matrix leaves no singular one.
    const gp_XYZ columns[3] = {m.Column(1), m.Column(2), m.Column(3)};
    const double length = (columns[0].SquareModulus() + columns[1].SquareModulus() + columns[2].SquareModulus()) / 3.0;
    bool similar = length > 0.0;
    for (int i = 0; similar && i < 3; ++i) {
      for (int j = 0; similar && j < 3; ++j) {
        similar = std::abs(columns[i].Dot(columns[j]) - (i == j ? length : 0.0)) <= kSimilarityTolerance * length;
      }
    }
    if (!similar) {
      const Handle(IGESData_TransfEntity) matrix = entity->Transf();
      solid.unread = "it is placed by the " + iges_entity_name(matrix->TypeNumber(), std::max(model->DNum(matrix), 0)) +
                     (links > 1 ? " and the matrices it is placed by" : "") +
                     ", which stretches or shears it, where a solid is only moved, turned, mirrored or scaled alike "
                     "along every axis";
      placed.Remove(shape);
      any = true;
      continue;
    }
    gp_Trsf whole;
    whole.SetValues(m(1, 1), m(1, 2), m(1, 3), t.X(), m(2, 1), m(2, 2), m(2, 3), t.Y(), m(3, 1), m(3, 2), m(3, 3), t.Z());
    const TopoDS_Shape moved = BRepBuilderAPI_Transform(shape, whole, Standard_True).Shape();
    if (!far) {
      const std::optional<SolidCensus::Unbounded> beyond =
          unbounded_solid(moved, iges_entity_name(186, static_cast<std::size_t>(solid.number)));
      if (beyond && beyond->far) far = beyond;
    }
    placed.Replace(shape, moved);
    any = true;
  }
  if (!any) return far;
  for (TopoDS_Shape& root : roots) root = placed.Apply(root);
  std::erase_if(roots, [](const TopoDS_Shape& root) { return root.IsNull(); });
  return far;
}

SolidCensus census_of_solids(const Handle(XSControl_WorkSession)& session, const std::vector<FileSolid>& in_file) {
  SolidCensus census;
  census.held = in_file.size();
  if (in_file.empty()) return census;
  const Handle(Interface_InterfaceModel) model = session.IsNull() ? nullptr : session->Model();
  const Handle(Transfer_TransientProcess) process =
      session.IsNull() || session->TransferReader().IsNull() ? nullptr : session->TransferReader()->TransientProcess();
  const Handle(IGESData_IGESModel) iges = Handle(IGESData_IGESModel)::DownCast(model);
  const Handle(StepData_StepModel) step = Handle(StepData_StepModel)::DownCast(model);
  // A STEP model keeps its labels beside its entities: found once for all the file's solids.
  std::unordered_map<std::uint64_t, Standard_Integer> by_label;
  if (!step.IsNull()) {
    for (Standard_Integer i = 1; i <= step->NbEntities(); ++i) {
      const Standard_Integer label = step->IdentLabel(step->Value(i));
      if (label > 0) by_label.emplace(static_cast<std::uint64_t>(label), i);
    }
  }
  std::optional<Interface_Graph> graph;  // made once a solid is skipped
  for (const FileSolid& solid : in_file) {
    Standard_Integer number = 0;
    if (!iges.IsNull()) {
      number = static_cast<Standard_Integer>(std::min<std::uint64_t>((solid.number + 1) / 2, INT_MAX));
    } else if (const auto found = by_label.find(solid.number); found != by_label.end()) {
      number = found->second;
    }
    const Handle(Standard_Transient) entity =
        model.IsNull() || number < 1 || number > model->NbEntities() ? nullptr : model->Value(number);
    // As the text writes it, until the reader's own entity names it.
    std::string name = iges.IsNull() ? "#" + std::to_string(solid.number) + " " + solid.type
                                     : iges_entity_name(std::stoll(solid.type), static_cast<std::size_t>(solid.number));
    std::string reason;
    TopoDS_Shape shape;
    if (!solid.unread.empty()) {
      reason = solid.unread;
    } else if (entity.IsNull() || process.IsNull()) {
      reason = "the reader kept nothing of it";
    } else if (!is_solid_entity(entity)) {
      // The text says solid, and the reader made something else of it: what it said of it, if anything.
      const char* sentence = first_sentence(model->Check(number, Standard_True));
      reason = sentence ? said(name, sentence) : "the reader did not read it as a solid";
    } else {
      name = entity_name(model, entity);
      shape = TransferBRep::ShapeResult(process, entity);
      if (process->Find(entity).IsNull()) {
        if (!graph) graph.emplace(model);
        // What the reader found wrong in its own text comes first: a reference to nothing leaves
        // it a solid that no transfer asks for.
        const char* own = first_sentence(model->Check(number, Standard_True));
        reason = own ? said(name, own) : reason_for(*graph, model, process, entity, shape);
        // Nothing of it was read wrongly, it was only never asked for.
        if (reason == "the translator made nothing of it") {
          reason = "no shape of the file leads to it, so the translator never reached it";
        }
      } else if (holds_solid(shape)) {
        if (!census.unbounded) census.unbounded = unbounded_solid(shape, name);
        if (solid.undefined_context != 0 && !census.unit_unknown) {
          census.unit_unknown = SolidCensus::UnitUnknown{solid.representation, solid.undefined_context};
        }
        continue;
      }
    }
    ++census.skipped_count;
    if (census.skipped.size() >= kMostSkippedSolidsNamed) continue;
    if (reason.empty()) {
      if (!graph) graph.emplace(model);
      reason = reason_for(*graph, model, process, entity, shape);
    }
    census.skipped.push_back({name, reason});
  }
  return census;
}

}  // namespace kelvo::kernel
