/*
 * Counts the faces of a body that the analyzer rejects, and turns such a count into the arguments
 * of a refusal message.
 */
#include "exchange/face_health.hpp"

#include <TopExp_Explorer.hxx>

namespace kelvo::kernel {

void count_invalid_faces(FaceCheckCount& count, const BRepCheck_Analyzer& analyzer, const TopoDS_Shape& body) {
  count = FaceCheckCount{};
  for (TopExp_Explorer faces(body, TopAbs_FACE); faces.More(); faces.Next()) {
    ++count.faces;
    if (!analyzer.IsValid(faces.Current())) ++count.affected;
  }
}

MessageArguments face_check_args(const FaceCheckCount& count) {
  // With 3 bodies of which 1 fails, the word is "fine", others_fine is 2 and more is 0. The zero
  // tests keep the unsigned subtractions from wrapping.
  const char* others = count.total <= 1 ? "none" : count.failing < 2 ? "fine" : "at_fault";
  return {{"index", count.index + 1},
          {"total", count.total},
          {"affected", count.affected},
          {"faces", count.faces},
          {"others", std::string(others)},
          {"others_fine", count.total == 0 ? std::uint64_t{0} : count.total - 1},
          {"more", count.failing == 0 ? std::uint64_t{0} : count.failing - 1}};
}

}  // namespace kelvo::kernel
