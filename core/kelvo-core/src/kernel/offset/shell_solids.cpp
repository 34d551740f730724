/*
 * Shells a body through its open faces, whether it is one solid or several separate ones. Each
 * request first copies the body, then sorts the named faces by the piece they lie on. A body that
 * does not split goes straight to the wall builder; otherwise each piece with an open face is
 * shelled in its own numbering and the rest stay solid. Walls that may grow outward are tested
 * against each other before the results are joined and their history is translated back to the
 * body's numbers. A refusal that comes from building is followed by probes of the same shell at
 * other thicknesses.
 */
#include "kernel/shell.hpp"

#include <cstddef>

#include "kernel/separation.hpp"
#include "kernel/unstitch.hpp"
#include "offset/separate_solid_walls.hpp"
#include "offset/shell_walls.hpp"
#include "offset/thin_wall.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kPiecesNotFound{
    "kernel.body_not_taken_apart_pieces_faces",
    "That body could not be taken apart into the pieces its faces belong to"};
constexpr MessageTemplate kWallOnClosedPiece{
    "kernel.face_piece_body_shell_not_open",
    "Face {face} is on a piece of this body that this shell does not open, so it has no wall to "
    "give a thickness to. Open a face of that piece too, or drop the thickness."};
constexpr MessageTemplate kPieceRefused{
    "kernel.piece_could_not_take_shell",
    "The body is in {pieces} separate pieces and piece {piece} could not take that shell - "
    "{reason}"};
constexpr MessageTemplate kPiecesCollide{
    "kernel.body_separate_pieces_wall_thick_makes",
    "The body is in {pieces} separate pieces and a wall that thick makes piece {piece} and piece "
    "{piece2} run into each other. Use a thinner wall, or shell inward."};
constexpr MessageTemplate kNotPutBack{
    "kernel.shelled_pieces_body_not_put_back",
    "The shelled pieces of that body could not be put back into one body"};

// The body taken apart for a shell, and the request's faces in each piece's own numbering.
struct ShellPieces {
  // pieces, origins, open_faces and walls run in parallel once split is true: entry i of each
  // belongs to piece i.
  std::vector<Solid> pieces;
  std::vector<LumpOrigins> origins;
  // False sends the caller down the single-body path; the face lists and the counts below are then
  // unfilled.
  bool split = false;
  std::vector<std::vector<std::uint64_t>> open_faces;
  std::vector<std::vector<FaceWall>> walls;
  // How many requested faces and walls found a piece. The shell compares both with the request to
  // be sure that none was lost on the way.
  std::size_t open_placed = 0;
  std::size_t walls_placed = 0;
};

// The faces are not checked here, because the count of pieces left solid is asked for without any
// check: a number past the body's last face is passed over, and a repeated open face is marked
// once.
ShellPieces partition_by_piece(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                               const std::vector<FaceWall>& walls) {
  ShellPieces parts;
  // A body of one solid is one piece: taking it apart would measure and wrap it for nothing.
  if (count_solids(occt_shape(body)) < 2) return parts;
  KernelError split_error;
  parts.pieces = separate_solids(body, split_error, parts.origins);
  if (split_error.reports_failure() || parts.pieces.size() < 2 ||
      parts.origins.size() != parts.pieces.size()) {
    return parts;
  }
  parts.split = true;
  const std::uint64_t face_count = body.face_count();
  std::vector<bool> open(face_count, false);
  for (const std::uint64_t face : open_faces) {
    if (face < face_count) open[face] = true;
  }
  parts.open_faces.resize(parts.pieces.size());
  parts.walls.resize(parts.pieces.size());
  for (std::size_t i = 0; i < parts.pieces.size(); ++i) {
    // If piece 1 has the origins 6, 7, 8, then body face 8 is that piece's face 2, and a wall on
    // body face 8 is stored as a wall on face 2.
    const std::vector<std::uint64_t>& to_body = parts.origins[i].faces;
    for (std::uint64_t j = 0; j < to_body.size(); ++j) {
      const std::uint64_t face = to_body[j];
      if (face < face_count && open[face]) {
        parts.open_faces[i].push_back(j);
        ++parts.open_placed;
      }
      for (const FaceWall& wall : walls) {
        if (wall.face != face) continue;
        parts.walls[i].push_back({j, wall.thickness});
        ++parts.walls_placed;
      }
    }
  }
  return parts;
}

using PieceBuilder = Solid (*)(const Shape&, const std::vector<std::uint64_t>&, double,
                               const std::vector<FaceWall>&, KernelError&, ElementHistory*);

Solid shell_faces_impl(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                       double thickness, const std::vector<FaceWall>& walls, bool middle,
                       KernelError& error, ElementHistory* history) {
  // Both builders share one signature, so the piece loop below need not know which side the wall
  // goes to.
  const PieceBuilder build = middle ? &shell_middle : &shell_one_side;
  const ShellPieces parts = partition_by_piece(body, open_faces, walls);
  // The builder checks the arguments itself, so an unsplit body is not checked twice.
  if (!parts.split) return build(body, open_faces, thickness, walls, error, history);
  // This has to come before the counts are compared: a face named twice is placed once, and would
  // otherwise be reported as a body that cannot be taken apart.
  if (!check_shell_arguments(body, open_faces, thickness, walls, error)) return {};
  if (parts.open_placed != open_faces.size() || parts.walls_placed != walls.size()) {
    error.kind = KernelError::Kind::result_invalid;
    error.set(kPiecesNotFound);
    return {};
  }
  const std::uint64_t count = parts.pieces.size();
  std::vector<Solid> results;
  // Stays empty when no history is wanted, as during a thickness probe, so it may be indexed only
  // behind the same null test.
  std::vector<ElementHistory> histories(history != nullptr ? count : 0);
  for (std::size_t i = 0; i < count; ++i) {
    const Solid& piece = parts.pieces[i];
    if (parts.open_faces[i].empty()) {
      if (!parts.walls[i].empty()) {
        // The wall carries the piece's face number; the message has to name the face by the body's
        // number, which is the one the caller used.
        const std::uint64_t face = parts.origins[i].faces[parts.walls[i].front().face];
        error.set(kWallOnClosedPiece, {{"face", face}});
        return {};
      }
      // A piece left solid still needs a history in which each element comes from itself, or its
      // faces would lose their lineage when the pieces are merged.
      if (history != nullptr) histories[i] = identity_element_history(piece.shape);
      results.push_back(piece);
      continue;
    }
    // The piece reports into an error of its own, so that its message can become the reason inside
    // the sentence about the whole body. Pieces are numbered from 1 in that sentence.
    KernelError piece_error;
    Solid shelled = build(piece.shape, parts.open_faces[i], thickness, parts.walls[i],
                          piece_error, history != nullptr ? &histories[i] : nullptr);
    if (piece_error.reports_failure() || shelled.empty()) {
      record_inner_failure(error, piece_error, kPieceRefused,
                          {{"pieces", count}, {"piece", std::uint64_t{i + 1}}});
      return {};
    }
    results.push_back(std::move(shelled));
  }
  // Walls grown outward (or straddling the skin) can reach into a neighbouring piece.
  if (middle || thickness > 0.0) {
    // An empty collision means that the walls stay apart, so a library failure during the test
    // needs a flag of its own to be told from that answer.
    bool refused = false;
    const auto collision = run_guarded(
        [&] { return first_overlapping_walls(results); },
        [&](const Standard_Failure& failure) {
          refused = true;
          error.set(kShellRefused, {{"because", failure_reason(failure)}});
          return std::optional<std::pair<std::size_t, std::size_t>>{};
        });
    if (refused) return {};
    if (collision) {
      error.kind = KernelError::Kind::result_invalid;
      error.set(kPiecesCollide, {{"pieces", count},
                                 {"piece", std::uint64_t{collision->first + 1}},
                                 {"piece2", std::uint64_t{collision->second + 1}}});
      return {};
    }
  }
  return run_guarded(
      [&]() -> Solid {
        // The compound lists solids in piece order. The histories can be merged only after it is
        // wrapped, because the merge looks up each piece's elements in the finished body's
        // numbering.
        Solid whole = wrap_shape(compound_of_walls(results));
        if (!whole.shape || occt_shape(whole.shape).IsNull()) {
          error.kind = KernelError::Kind::result_invalid;
          error.set(kNotPutBack);
          return {};
        }
        if (history != nullptr) {
          merge_piece_histories(body, results, histories, parts.origins, whole.shape, *history);
        }
        return whole;
      },
      [&](const Standard_Failure& failure) {
        error.set(kShellRefused, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

// The history is emptied first and holds something only after success.
Solid shell_entry(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                  double thickness, const std::vector<FaceWall>& walls, bool middle,
                  KernelError& error, ElementHistory& history) {
  history = ElementHistory{};
  // The offset builders widen the tolerances of the shape they are given, in place; the body's own
  // shape is held by the document and its undo history, so they get a copy. Its lists hold the
  // images of the body's elements in the body's order, so every index still names the body's
  // element.
  const bool copied = body && !occt_shape(body).IsNull();
  // A null body is passed on uncopied, so that the argument check can refuse it with its own
  // sentence.
  const Shape own = !copied ? body
                            : run_guarded([&] { return unshared_copy(body); },
                                          [&](const Standard_Failure& failure) {
                                            error.set(kShellRefused, {{"because", failure_reason(failure)}});
                                            return Shape{};
                                          });
  if (copied && !own) return {};
  Solid result = shell_faces_impl(own, open_faces, thickness, walls, middle, error, &history);
  if (result.empty()) history = ElementHistory{};
  // Only what the builders made of the wall: a request refused before them is not about its thickness.
  const bool built = error.kind == KernelError::Kind::result_invalid || error.key == kShellRefused.id;
  if (built) {
    refuse_as_too_thin(thickness, error, [&](double probe) {
      // Each probe runs the whole shell again at another thickness, leaving the per-face walls as
      // they were. It has its own error and asks for no history, so neither the refusal nor the
      // caller's history is touched by it.
      KernelError probe_error;
      return !shell_faces_impl(own, open_faces, probe, walls, middle, probe_error, nullptr).empty() &&
             !probe_error.reports_failure();
    });
  }
  return result;
}

}  // namespace

// The sign of the thickness chooses the side: negative walls go into the body and positive ones
// grow out of it.
Solid shell_faces(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                  double thickness, const std::vector<FaceWall>& walls, KernelError& error,
                  ElementHistory& history) {
  return shell_entry(body, open_faces, thickness, walls, false, error, history);
}

// The thickness here is a size that is split evenly across the skin, so it must be positive.
Solid shell_faces_middle(const Shape& body, const std::vector<std::uint64_t>& open_faces,
                         double thickness, const std::vector<FaceWall>& walls,
                         KernelError& error, ElementHistory& history) {
  return shell_entry(body, open_faces, thickness, walls, true, error, history);
}

// Three separate solids with open faces on just one of them give 2. A body that is one solid, or
// that could not be taken apart, gives 0 whatever faces are named.
std::uint64_t shell_pieces_left_solid(const Shape& body,
                                      const std::vector<std::uint64_t>& open_faces) {
  const ShellPieces parts = partition_by_piece(body, open_faces, {});
  if (!parts.split) return 0;
  std::uint64_t left = 0;
  for (const auto& open : parts.open_faces) left += open.empty() ? 1 : 0;
  return left;
}

}  // namespace kelvo::kernel
