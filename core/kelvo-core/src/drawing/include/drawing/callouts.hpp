#pragma once
// The words of a hole or thread callout, read off what the feature that made the hole recorded on
// every read (so editing the feature edits the print) and off what the drawn bodies hold (a hole
// drilled through reads THRU, a tapped hole's thread is named by its nominal size), the places its
// holes sit, and the holes a drawing view draws: those of the hole and thread features as the
// drawn bodies hold them now, and the plain bores its solids show end-on that no feature drilled.
// Nothing here changes or keeps anything.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "feature/hole_facts.hpp"
#include "feature/hole_records.hpp"
#include "drawing/view_edits.hpp"
#include "drawing/view_frames.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/solid.hpp"

namespace kelvo::drawing {

// Where a hole meets the surface it is drilled in: the axis it runs along and the radius of the
// widest circle it opens with there (a counterbore's or a countersink's, else the wall's), model
// millimetres. A leader to the hole ends on that circle where the hole is seen end-on.
struct HoleOpening {
  Vec3 axis;
  double radius = 0.0;
  // The point stands on the axis midway along a wall (a shaft's thread), not where a hole enters
  // the surface: seen from the side, a leader ends on the wall's outline rather than on the point.
  bool mid_wall = false;

  bool operator==(const HoleOpening&) const = default;
};

// Which drawing standard a sheet follows, as its callouts write a tapped hole: ISO names the drill
// of a blind one only, ASME every drill.
enum class CalloutStyle : std::uint8_t { iso, asme };
// The style of the drawing that holds the view; ISO for a view no drawing holds.
CalloutStyle callout_style(const doc::Document& document, const doc::View& view);

// What a callout's feature gives. Dangling keeps whatever words were made: a suppressed hole still
// says what it is, a removed one says nothing.
struct CalloutReading {
  // With the count: "4X ⌀6.6 ↧12"; a tapped hole's a line for each thing done to it, joined by
  // line feeds: "4X M10×1.5 THRU", then "⌀8.5 THRU" where the style writes the drill.
  std::string text;
  std::string single_text;  // without it
  std::vector<Vec3> points;  // one per hole or threaded wall the view's bodies hold, model millimetres
  std::vector<HoleOpening> openings;  // one per point
  bool dangling = true;
  std::string subject;  // "hole", "thread", or empty when no such feature was found
};

// One hole as a view draws it.
struct ViewHole {
  std::string feature;  // "ft:<n>"; empty for a bore
  std::string subject;  // "hole", "thread" or "bore"
  std::string text;
  std::string single_text;
  double x = 0.0;  // view millimetres
  double y = 0.0;
  double depth = 0.0;
  std::string face;  // a bore's cylindrical face; empty for a feature's hole

  bool operator==(const ViewHole&) const = default;
};

bool is_hole_or_thread_feature(const doc::Feature& feature);
// The face measured now, or nothing when the id names no face that reads.
std::optional<kernel::Face> find_face_surface(const FaceReader& faces, std::string_view id);

// "" below 2, else "4X ".
std::string count_prefix(std::uint64_t count);
// What the bodies a view draws hold now, body by body: their holes, and their threaded walls that
// no hole feature drilled, with what every hole and thread feature recorded, read once for them
// all. The bodies sit where the document holds them, so a move, a pattern, a mirror, a placement
// or a joint has already carried them.
struct ViewBodyHoles {
  feature::HoleFeatureRecords records;
  std::vector<feature::BodyHole> holes;
  std::vector<feature::ThreadedWall> threaded_walls;
};
ViewBodyHoles view_body_holes(const doc::Document& document, const doc::View& view);

// The holes of one view's bodies, traced on the first read and kept, so that every part of one
// answer about the view (its holes, its hole charts, its callouts) reads one tracing. The document
// must not change while it is held.
class HeldHoles {
public:
  HeldHoles(const doc::Document& document, const doc::View& view) : document_(document), view_(view) {}
  const ViewBodyHoles& get();

private:
  const doc::Document& document_;
  const doc::View& view_;
  std::optional<ViewBodyHoles> held_;
};

// The callout of the feature on `view`, whose bodies hold `held`: a hole feature's holes among
// them, a thread's walls among them (the faces it names and their copies, for a wall no hole
// feature made). Dangling when the view holds none of them. A tapped hole reads the same from its
// hole feature and from its thread: the thread and how far it runs, then the drill and the head.
CalloutReading derive_callout(const doc::View& view, const ViewBodyHoles& held, const FaceReader& faces,
                              doc::FeatureNumber number, CalloutStyle style);

// The holes of the hole and thread features in the bodies the view draws, in timeline order: each
// feature's own, so a tapped hole is there once as its hole feature's and once as its thread's.
std::vector<ViewHole> view_feature_holes(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                                         const FaceReader& faces, const ViewBodyHoles& held);
// What a hole chart lists, one row per hole: feature by feature in timeline order, each drilled
// hole with its thread when tapped ("⌀5 THRU M6×1") and each tapped wall no hole feature drilled
// (a thread on a boss is no hole), then the bores of the view's exact solids seen end-on that none
// of those covers. The words are without a count.
std::vector<ViewHole> view_holes_with_bores(const doc::Document& document, const doc::View& view,
                                            const ViewBasis& basis, const ViewBodyHoles& held);

}  // namespace kelvo::drawing
