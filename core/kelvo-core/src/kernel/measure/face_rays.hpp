#pragma once
// Lines cast against every face of a body.
#include <IntCurveSurface_TransitionOnCurve.hxx>
#include <IntCurvesFace_Intersector.hxx>
#include <TopAbs_State.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Lin.hxx>

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace kelvo::kernel {

// Finds what Open CASCADE's intersector loaded with the whole shape finds, at the same tolerance:
// every point where a stretch of a line crosses or touches a face, face by face in the order given.
// That intersector tries every face with every line; this one tries only the faces whose box the
// stretch passes through, and prepares a face the first time a line reaches it. On a body of a
// thousand faces most lines meet a handful of boxes, so most of the work is gone.
class FaceRayCaster {
public:
  struct Hit {
    double w = 0.0;  // the line's parameter: the distance along it, the direction being a unit one
    double u = 0.0;  // on the face's surface
    double v = 0.0;
    IntCurveSurface_TransitionOnCurve transition = IntCurveSurface_Tangent;
    TopAbs_State state = TopAbs_ON;  // IN: inside the face; ON: on its boundary
    std::size_t face = 0;  // position in the list given
  };

  // The faces must outlive the caster.
  FaceRayCaster(const std::vector<TopoDS_Face>& faces, double tolerance);
  ~FaceRayCaster();
  FaceRayCaster(const FaceRayCaster&) = delete;
  FaceRayCaster& operator=(const FaceRayCaster&) = delete;

  // The hits between parameters `from` and `to` (as the face intersectors give them, a tolerance
  // beyond either end included). The list lives until the next cast.
  const std::vector<Hit>& cast(const gp_Lin& line, double from, double to);

  // The smallest parameter among the hits `accept` takes, or infinity. Faces are tried in the order
  // the line enters their boxes, and once a hit is taken no face whose box the line enters beyond it
  // is tried: its hits lie beyond too.
  template <class Accept>
  double nearest(const gp_Lin& line, double from, double to, Accept&& accept) {
    double best = std::numeric_limits<double>::infinity();
    for (const Entry& entry : reached(line, from, to, true)) {
      if (entry.enter > best) break;
      face_hits_.clear();
      perform(entry.face, line, from, to, face_hits_);
      for (const Hit& hit : face_hits_) {
        if (hit.w < best && accept(hit)) best = hit.w;
      }
    }
    return best;
  }

  // The face lies all round the hit: it is inside the face, or on a seam the face closes round and
  // clear of every other edge, so that the line passes through the face rather than past its rim.
  bool face_all_round(const Hit& hit, const gp_Lin& line) const;

private:
  // A face box, ready for the slab test.
  struct Slab {
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
    bool empty = true;  // the face has no extent: no line reaches it
    bool unbounded = false;  // every line reaches it
  };
  // Where a line enters a face's box.
  struct Entry {
    double enter = 0.0;
    std::size_t face = 0;
  };

  // The faces whose boxes the stretch passes through, in face order or by where it enters them.
  const std::vector<Entry>& reached(const gp_Lin& line, double from, double to, bool by_entry);
  // Appends the face's hits.
  void perform(std::size_t face, const gp_Lin& line, double from, double to, std::vector<Hit>& hits);

  const std::vector<TopoDS_Face>& faces_;
  double tolerance_;
  std::vector<Slab> slabs_;
  std::vector<std::unique_ptr<IntCurvesFace_Intersector>> intersectors_;
  std::vector<Entry> reached_;
  std::vector<Hit> hits_;
  std::vector<Hit> face_hits_;
};

}  // namespace kelvo::kernel
