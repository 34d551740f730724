#pragma once
// One face's thread groove: the basic 60-degree form worked out from the face's radius and the
// pitch, swept along a helix on the face's own cylinder and trimmed to the face's span, with a
// clearance ring when the thread has a clearance. Kernel-private; Open CASCADE failures pass to the
// thread operation's guard.
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <Bnd_Box.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>

class IntCurvesFace_Intersector;

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "kernel/thread.hpp"
#include "naming/lineage_capture.hpp"

namespace kelvo::kernel {

// What a groove piece is to the thread, the tag its images carry in the history.
enum ThreadRole : std::uint8_t { thread_crest = 0, thread_flank = 1, thread_root = 2 };

// A face or an edge of a groove tool, tagged with its ThreadRole.
using ThreadElement = TaggedPiece;

// The groove's section, in mm from the axis. An outside thread's groove runs into the boss, from
// the crest inward; an inside thread's into the hole's wall, from the crest outward.
struct ThreadForm {
  double depth = 0.0;  // 5/8 of the fundamental triangle's height
  double crest = 0.0;  // the radius the clearance moves the face to
  double root = 0.0;  // the groove's bottom
  double mouth = 0.0;  // the groove's opening, a sixteenth of a pitch past the crest
  double root_half_width = 0.0;
  double crest_half_width = 0.0;
  double mouth_half_width = 0.0;
  double helix_radius = 0.0;  // the centroid of the section between root and crest
};
ThreadForm thread_form(double radius, double pitch, double clearance, bool external);

// The helix of one construction: how many turns it winds and the axial parameter it starts at, so
// that it reaches one pitch past both ends of the span [low, high]. Construction 0 winds exactly
// what the span asks, 1 rounds that up to whole turns and 2 adds a third of a turn more.
struct ThreadHelix {
  double turns = 0.0;
  double start = 0.0;
};
ThreadHelix thread_helix(double low, double high, double pitch, double lead, int construction);

// The axial rise per radian of the frame's angle: pitch / 2 pi, positive when the frame's hand
// and the thread's agree.
double helix_lead_per_radian(const gp_Ax3& frame, double pitch, bool right_handed);

// The wall a groove was cut in, which no piece of its tool may stand off once the groove is cut:
// nothing of it nearer the axis than a hole's wall, nothing farther than a boss's. (A clearance
// moves the crest into the material, so the wall as drilled or turned is what bounds the body.)
//
// With it, what the groove takes out of the material over the wall: `material` the basic form's
// groove (and the clearance's ring) over the wall's area, short of the ends the groove stops short
// of, which a cut must take nearly all of; `most` the same all round the groove's whole span,
// which no cut can exceed, since the groove's mouth lies where the body has none.
struct GrooveWall {
  gp_Ax1 axis;
  double radius = 0.0;
  double pitch = 0.0;
  bool external = false;
  TopoDS_Face face;
  double material = 0.0;  // mm^3
  double most = 0.0;      // mm^3
};

// The volume the basic form's groove takes out of the material per mm along its wall, and the
// clearance's ring between the wall and the loosened crest: however the helix turns, the groove's
// section at every height round the axis is the same.
struct GrooveSection {
  double groove = 0.0;  // mm^3 per mm
  double ring = 0.0;    // mm^3 per mm
};
GrooveSection groove_section(const ThreadForm& form, double radius, double pitch);

// Where the groove's tool stops along the face's span [low, high]: a quarter of a pitch past an
// end the body leaves open (a plate's face round a through hole, a free end), so that no face of
// the tool lies where the body has one; an eighth of a pitch short of an end the body goes on
// past (a floor, a drill point, the plate under a boss, a shoulder), so that the groove's end is
// cut inside the material rather than on the face it runs out in.
struct GrooveSpan {
  double low = 0.0;
  double high = 0.0;
};
GrooveSpan groove_span(double low, double high, double pitch, bool open_below, bool open_above);

// The body's faces and their boxes, gathered once for every wall of a thread.
struct BodyFaces {
  std::vector<TopoDS_Face> faces;
  std::vector<Bnd_Box> boxes;
};
BodyFaces body_faces_of(const TopoDS_Shape& body);

// Where the body has material, looked at along a ray the caller chooses. A whole-solid classifier
// casts a ray of its own, which on a body holding a row of threaded holes meets the boxes of every
// groove's helical edges and faces, and each later thread on the body paid for all of them. A ray
// out along a wall's axis past its end meets only what stands over that end. Where the ray tells
// nothing sure (it grazes a face, meets an edge, or two faces at once), the whole-solid classifier
// answers.
class MaterialProbe {
public:
  explicit MaterialProbe(const TopoDS_Shape& body);
  ~MaterialProbe();
  MaterialProbe(const MaterialProbe&) = delete;
  MaterialProbe& operator=(const MaterialProbe&) = delete;

  // Whether `point` lies off the body, neither in its material nor on its boundary, as the first
  // face the ray from it along `direction` crosses tells.
  bool outside(const gp_Pnt& point, const gp_Dir& direction);
  const BodyFaces& faces();

private:
  bool classified_outside(const gp_Pnt& point);

  TopoDS_Shape body_;
  std::optional<BodyFaces> faces_;
  Bnd_Box whole_;
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> crossings_;
  std::optional<BRepClass3d_SolidClassifier> classifier_;
};

// Appends the face's cutting solids to `tools`, its wall to `walls` and its groove faces and their
// edges, tagged with their roles, to `faces` and `edges`. `body` says where the body has material
// beyond the face's ends. False after recording why the face cannot be threaded; what was appended
// before then is the caller's to discard.
bool build_thread_groove(const TopoDS_Face& face, std::uint64_t index, const ThreadNumbers& numbers,
                         int construction, MaterialProbe& body,
                         std::vector<TopoDS_Shape>& tools, std::vector<GrooveWall>& walls,
                         std::vector<ThreadElement>& faces, std::vector<ThreadElement>& edges,
                         KernelError& error);

// What the body holds of a wall's groove, told from plain cylinders about the wall's axis rather
// than from the helix: the whole-groove check's measure of a cut (the material taken from about the
// wall, less what opens out of the body's other faces) averaged over every phase of the groove,
// beside the form's groove over the wall as GrooveWall::material has it. Null where no cut is
// needed to tell, or none could be told from it: the wall is not a whole turn of a cylinder, or
// some face within the groove's reach is neither flat across the axis nor running along it (a
// chamfer, a cross hole, a cone, another named wall, whose meeting with the groove the phase
// decides), or nothing but the wall and flat ends lies within reach, or a boolean failed.
struct HeldGroove {
  double held = 0.0;      // mm^3
  double material = 0.0;  // mm^3
  double length = 0.0;    // the wall's mean length, mm
};
std::optional<HeldGroove> groove_held_by_body(const TopoDS_Face& face, const ThreadNumbers& numbers,
                                              const TopoDS_Shape& body, MaterialProbe& material,
                                              const std::vector<TopoDS_Face>& walls);

// The first construction (0 to `construction`) whose groove along the face is this one's: a face a
// whole number of pitches long winds the same turns from the same start in the first two, and
// cutting the same groove again into the same body only repeats what it came back with.
int first_alike_construction(const TopoDS_Face& face, const ThreadNumbers& numbers, int construction);

// The named faces (positions in the body's face list, `faces` in the walls' order) of the walls a
// cut of the tools took far less from than the form's groove over them, or none. `removed` is what
// the cut took from the body in all; when that falls far short though no wall alone does, every
// face is named.
std::vector<std::uint64_t> walls_cut_short(BRepAlgoAPI_Cut& cut, const TopoDS_Shape& body, double removed,
                                           const std::vector<TopoDS_Shape>& tools,
                                           const std::vector<std::size_t>& tool_walls,
                                           const std::vector<GrooveWall>& walls,
                                           const std::vector<std::uint64_t>& faces);

// kernel::thread, telling how many constructions it built before it answered.
Solid thread_counting(const Shape& body, const std::vector<std::uint64_t>& faces,
                      const ThreadNumbers& numbers, KernelError& error, CombineHistory* history,
                      int& constructions);

}  // namespace kelvo::kernel
