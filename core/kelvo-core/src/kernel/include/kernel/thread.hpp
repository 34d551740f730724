#pragma once
// Modelled threads: a helical groove cut into cylindrical faces of a solid, the face itself being
// the thread's crest. No Open CASCADE here.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/lineage.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// The numbers of one thread, shared by every face it cuts.
struct ThreadNumbers {
  double pitch = 0.0;  // mm per turn
  bool right_handed = true;
  // mm, a printed-fit allowance that moves the whole form the loosening way; 0 for none.
  double clearance = 0.0;
};

// How deep the groove of a thread of this pitch is cut past its crest, in mm: five eighths of the
// 60-degree form's fundamental triangle, as the groove below is cut. An inside thread cut on a
// drilled wall reaches its major diameter, the size it is named by, at twice this past the wall.
double thread_form_depth(double pitch);

// Cuts the groove of every named face (positions in the body's face list): either all are cut or
// the body is left as it was. A boss gets an outside thread, a hole wall an inside one. The grooves
// of many walls are cut in few booleans, and those of a boolean that goes wrong again wall by wall,
// so a thread costs about what its walls cost threaded one by one. A cut is taken only when it took
// about what the form's groove takes out of each wall, and no more than all the grooves hold; when
// no way of cutting it does, or two grooves of different phase fall short alike where the body
// lacks the material, the refusal (groove_short) names the faces it fell short on. Where plain
// cylinders about a wall's axis show the body lacks so much of the groove's material beside it (the
// groove would break out of a side running along the wall) that no phase could cut it whole, the
// refusal (groove_outside_body) names those walls before any groove is cut. `history`, when given,
// is filled on success: the body's positions in `first`, in `second`
// the roles of the groove pieces an element came from (0 crest, 1 flank, 2 root). An empty Solid
// after a refusal.
Solid thread(const Shape& body, const std::vector<std::uint64_t>& faces, const ThreadNumbers& numbers,
             KernelError& error, CombineHistory* history = nullptr);
// The same with the history emptied first; it holds something only after success.
Solid thread_with_history(const Shape& body, const std::vector<std::uint64_t>& faces,
                          const ThreadNumbers& numbers, KernelError& error, CombineHistory& history);

// The body with its modelled threads taken out: the grooves (their flanks and roots, positions in
// its face order) and the crest's pieces dropped, each threaded wall put back whole, and the faces
// the threads ran out in remade round the walls' rims. What a drawing shows a thread by, as it
// shows a cosmetic one. Worked out once for a shape and those faces and kept beside the shape,
// since a drawing asks for it at every read of every view. A round hole crossing a threaded wall is
// put back to meet the plain wall, and a flat face slanted across a wall's end (a chamfer a hole
// is drilled through) is remade round the ellipse the plain wall meets it in. Null when the faces
// are none or not the body's, or a thread runs out in a face that is neither flat, nor turned about
// its wall's axis, nor a round hole crossing it.
std::shared_ptr<const Solid> without_thread_grooves(const Solid& body, const std::vector<std::uint64_t>& grooves);
// The grooves the shape's plain form (or its failure) was last worked out for, kept beside the
// shape: what a drawing of the same shape asks for again need not be traced again. None when no
// plain form was asked of this shape.
std::optional<std::vector<std::uint64_t>> kept_thread_grooves(const Solid& body);
// Why a body has no such plain form, and what shows its threads instead: the faces (positions in
// its face order) the plain walls could not be made to meet (every face its threads run out in
// when no one face is to blame, the grooves themselves when no wall is found), and an outline drawn
// instead, unjoined: the faces the threads neither cut nor run out in with each wall put back
// whole, or, where the walls are not found, the faces bordering no groove; the edges a cosmetic
// thread shows, without the helices or their notches. Empty when the plain form was made or the
// grooves are none or not the body's.
struct UnplainThreads {
  std::vector<std::uint64_t> faces;
  std::shared_ptr<const Solid> outline;
};
UnplainThreads unplain_threads(const Solid& body, const std::vector<std::uint64_t>& grooves);
// The faces of that plain form (positions in its face order) standing for any of the body's
// `faces`: a face kept or remade, and a wall put back for any face of its groove or crest; the
// faces themselves when there is no plain form.
std::vector<std::uint64_t> unthreaded_faces(const Solid& body, const std::vector<std::uint64_t>& grooves,
                                            const std::vector<std::uint64_t>& faces);

}  // namespace kelvo::kernel
