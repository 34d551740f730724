/*
 * Turns sketch curves into the text of one SVG page, or into a failure reason with an empty
 * string. A first pass over the curves refuses what SVG cannot hold, cuts each spline into Bezier
 * segments and grows the page box; only when every curve has passed does a second pass write
 * elements, so no partial page is returned. The segments sit at the same index as their curve,
 * which lets the second pass pair them up. Splines are converted exactly by repeated knot
 * insertion rather than sampled. Coordinates stay in the sketch's own axes, and a single flip on
 * the outer group turns them for the page.
 */
#include "plot/svg_writer.hpp"

#include <charconv>
#include <cmath>
#include <numbers>
#include <span>

namespace kelvo::plot {
namespace svg_writer_detail {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// 180 divided by pi, because the SVG rotate transform takes degrees while the curve angles here
// are in radians.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Exact comparison is enough because insertion adds copies of a value already in the list, so
// repeated knots are equal bit for bit.
std::size_t occurrences(const std::vector<double>& knots, double value) {
  std::size_t n = 0;
  for (double knot : knots) n += knot == value ? 1 : 0;
  return n;
}

// Collects output text by appending. Attribute values go in as given, with no escaping, so a value
// must not hold quotes or markup characters; the callers here pass only formatted numbers and
// fixed words.
struct Drawing {
  std::string text;
  void number(double value) { text += svg_number(value); }
  void point(Vec2 p) {
    number(p.x);
    text += ' ';
    number(p.y);
  }
  void attribute(std::string_view name, std::string_view value) {
    text += ' ';
    text += name;
    text += "=\"";
    text += value;
    text += '"';
  }
  void number_attribute(std::string_view name, double value) { attribute(name, svg_number(value)); }
};

// The result is an index into the layer names in write_curves_svg and also the drawing order, so
// the two must change together. Outline leaves the switch and gets 0, as would a pen value outside
// the enumeration.
int group_of(Pen pen) {
  switch (pen) {
    case Pen::centerline: return 2;
    case Pen::construction: return 1;
    case Pen::outline: break;
  }
  return 0;
}

// Appends one element for one curve. Only the spline case reads the segments, and it needs at
// least one of them; write_curves_svg ensures this by refusing a spline whose segment list is
// empty.
void write_element(Drawing& out, const Curve& curve, const std::vector<std::vector<Vec2>>& segments) {
  switch (curve.kind) {
    case CurveKind::point: {
      out.text += "<path";
      // A path from a place to itself has no length and would show nothing with the default butt
      // cap; the round cap makes it a dot as wide as the stroke.
      out.attribute("stroke-linecap", "round");
      const std::string at = svg_number(curve.start.x) + " " + svg_number(curve.start.y);
      out.attribute("d", "M " + at + " L " + at);
      out.text += "/>";
      return;
    }
    case CurveKind::line:
      out.text += "<line";
      out.number_attribute("x1", curve.start.x);
      out.number_attribute("y1", curve.start.y);
      out.number_attribute("x2", curve.end.x);
      out.number_attribute("y2", curve.end.y);
      out.text += "/>";
      return;
    case CurveKind::circle:
      out.text += "<circle";
      out.number_attribute("cx", curve.center.x);
      out.number_attribute("cy", curve.center.y);
      out.number_attribute("r", curve.radius);
      out.text += "/>";
      return;
    case CurveKind::arc: {
      const double cx = curve.center.x, cy = curve.center.y, r = curve.radius, start = curve.start_angle;
      // fmod keeps the sign of its first operand, so the result lies strictly between minus and
      // plus one turn. Adding a turn to zero or less makes the sweep run by increasing angle: from
      // 350 to 10 degrees the difference is -340, which becomes 20. Equal angles give 0 and so a
      // full circle.
      double sweep = std::fmod(curve.end_angle - start, kTwoPi);
      if (sweep <= 0.0) sweep += kTwoPi;
      const auto at = [&](double a) { return Vec2{cx + r * std::cos(a), cy + r * std::sin(a)}; };
      // Two half sweeps: neither needs the large-arc flag, so a full turn is drawn too.
      Drawing d;
      d.text = "M ";
      d.point(at(start));
      for (const double a : {start + sweep / 2.0, start + sweep}) {
        d.text += " A ";
        d.number(r);
        d.text += ' ';
        d.number(r);
        // These are the x-axis rotation, the large-arc flag and the sweep flag. Sweep 1 means
        // increasing angle in the curve's own axes, which the page flip then shows as
        // counterclockwise.
        d.text += " 0 0 1 ";
        d.point(at(a));
      }
      out.text += "<path";
      out.attribute("d", d.text);
      out.text += "/>";
      return;
    }
    case CurveKind::ellipse: {
      const double rotation = ellipse_rotation(curve.major_axis);
      out.text += "<ellipse";
      out.number_attribute("cx", curve.center.x);
      out.number_attribute("cy", curve.center.y);
      out.number_attribute("rx", curve.radius);
      out.number_attribute("ry", curve.minor_radius);
      // The radii lie along x and y, so a tilted ellipse needs a transform. The rotation names the
      // centre as its pivot; without it the ellipse would turn about the origin and move away from
      // its place.
      if (rotation != 0.0) {
        out.attribute("transform", "rotate(" + svg_number(rotation * kDegreesPerRadian) + " " +
                                       svg_number(curve.center.x) + " " + svg_number(curve.center.y) + ")");
      }
      out.text += "/>";
      return;
    }
    case CurveKind::spline: {
      Drawing d;
      d.text = "M ";
      d.point(segments.front().front());
      for (const std::vector<Vec2>& segment : segments) {
        // A segment has one more pole than its degree: 2 make a line, 3 a quadratic and 4 a cubic.
        // Higher degrees were refused before this point, so the last choice means cubic.
        d.text += segment.size() == 2 ? " L" : segment.size() == 3 ? " Q" : " C";
        // Starts at 1 because a segment's first pole is the last pole of the one before it, where
        // the path already stands; for the first segment it is the point after M.
        for (std::size_t i = 1; i < segment.size(); ++i) {
          d.text += ' ';
          d.point(segment[i]);
        }
      }
      if (curve.spline->periodic) d.text += " Z";
      out.text += "<path";
      out.attribute("d", d.text);
      out.text += "/>";
      return;
    }
  }
}

}  // namespace svg_writer_detail

using namespace svg_writer_detail;

// Every number in the page goes through here. The zero test also catches negative zero, which
// would otherwise be written as "-0".
std::string svg_number(double value) {
  if (value == 0.0) return "0";
  // to_chars without a format is the shortest round trip, fixed unless the exponent form is
  // strictly shorter, with at least two exponent digits: exactly the text wanted.
  char buffer[64];
  // The longest shortest-form double takes 24 characters, as in -2.2250738585072014e-308, so the
  // buffer always suffices and the error code needs no check.
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Adds one knot at u and one pole without changing the curve (Boehm's algorithm). Needs ascending
// knots, knots.size() equal to poles.size() + degree + 1, and at least degree + 1 poles; the sizes
// keep that relation afterwards. Example of degree 1: knots 0 0 1 1 with poles (0,0) and (2,0), u
// = 0.5, gives k = 1 and alpha 0.5, so (1,0) goes between the poles and the knots become 0 0 0.5 1
// 1.
void insert_knot(std::vector<double>& knots, std::vector<Vec2>& poles, int degree, double u) {
  const std::size_t p = static_cast<std::size_t>(degree);
  std::size_t k = p;
  for (std::size_t i = p; i < knots.size() && knots[i] <= u; ++i) k = i;
  // At the end of the domain the search runs past the last span that has poles. Stepping back to
  // that span keeps every pole index in range, and the new knot then lands just before the equal
  // ones.
  if (k >= poles.size()) k = poles.size() - 1;
  std::vector<Vec2> moved(poles.size() + 1);
  for (std::size_t j = 0; j < moved.size(); ++j) {
    // Written as a sum because k - p would be unsigned arithmetic. Since k is at least p, j = 0
    // always takes this branch, so poles[j - 1] below never reaches before the start.
    if (j + p <= k) {
      moved[j] = poles[j];
    } else if (j <= k) {
      const double span = knots[j + p] - knots[j];
      // A zero span means that the knots across it coincide; alpha 0 then takes the earlier pole
      // and avoids dividing by zero.
      const double alpha = span == 0.0 ? 0.0 : (u - knots[j]) / span;
      moved[j] = {(1.0 - alpha) * poles[j - 1].x + alpha * poles[j].x,
                  (1.0 - alpha) * poles[j - 1].y + alpha * poles[j].y};
    } else {
      moved[j] = poles[j - 1];
    }
  }
  poles = std::move(moved);
  knots.insert(knots.begin() + static_cast<std::ptrdiff_t>(k) + 1, u);
}

// Raises the knot multiplicities until the poles themselves are the Bezier control points, then
// slices them into runs of degree + 1 that share their end poles. An empty result means that the
// degree, knots and poles describe no curve, and the caller reports it. Weights are not read here,
// so a rational spline must be turned away first.
std::vector<std::vector<Vec2>> spline_bezier_segments(const Spline& spline) {
  const int degree = spline.degree;
  const std::size_t stored = spline.poles.size();
  // A closed spline's list runs past its period on each side, so its poles taken modulo the stored
  // count cover the whole loop.
  std::vector<double> knots = spline.knots;
  if (stored == 0 || degree <= 0) return {};
  const std::size_t p = static_cast<std::size_t>(degree);
  // Checked before the subtraction below, which is unsigned and would wrap for a short knot list.
  if (knots.size() < p + 2) return {};
  const std::size_t m = knots.size() - p - 1;
  // At least degree + 1 poles are needed for a single segment, and insert_knot relies on the same
  // minimum.
  if (m < p + 1) return {};
  std::vector<Vec2> poles(m);
  // With 3 stored poles and m = 6 the indices read are 0 1 2 0 1 2. When the stored count equals m
  // this is a plain copy.
  for (std::size_t i = 0; i < m; ++i) poles[i] = spline.poles[i % stored];
  // The curve is defined only between these two knots; the ones outside merely shape the blending
  // near the ends.
  const double a = knots[p], b = knots[m];
  // Negated so that a NaN bound is refused too, along with an empty or reversed range.
  if (!(a < b)) return {};

  // An upper limit that stops the loop whatever the knots hold. Each step adds one occurrence of
  // one value, and no value needs more than p + 1, so the limit is above the need: a cubic with 8
  // knots gets 4 * 10 + 8 = 48 steps.
  const std::size_t budget = (p + 1) * (knots.size() + 2) + 8;
  for (std::size_t step = 0; step < budget; ++step) {
    double u = 0.0;
    // The ends need p + 1 copies so that the curve starts and finishes on a pole. They are
    // completed before any interior knot is looked at.
    if (occurrences(knots, a) < p + 1) {
      u = a;
    } else if (occurrences(knots, b) < p + 1) {
      u = b;
    } else {
      bool found = false;
      for (double knot : knots) {
        // An interior knot needs only p copies: neighbouring segments then meet in one shared
        // pole. The strict bounds leave knots outside the domain alone.
        if (a < knot && knot < b && occurrences(knots, knot) < p) {
          u = knot;
          found = true;
          break;
        }
      }
      if (!found) break;
    }
    insert_knot(knots, poles, degree, u);
  }

  // The last copy of a and the first copy of b enclose the interior knots, and the slice positions
  // are counted from these two.
  std::size_t last_a = 0;
  bool seen_a = false;
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (knots[i] == a) {
      last_a = i;
      seen_a = true;
    }
  }
  std::size_t first_b = knots.size();
  for (std::size_t i = 0; i < knots.size(); ++i) {
    if (knots[i] == b) {
      first_b = i;
      break;
    }
  }
  // Keeps the unsigned subtraction below from wrapping.
  if (!seen_a || last_a < p) return {};
  // First pole of the curve proper. Poles before it belong to knots ahead of the domain, as in a
  // closed spline, and are left out.
  const std::size_t u0 = last_a - p;
  // The poles from u0 to first_b - 1 must number p times the segments, plus one, and must exist. A
  // cubic with knots 0 0 0 0 1 2 2 2 2 ends with 1 held three times and 7 poles: last_a = 3, u0 =
  // 0, first_b = 7, and 6 divides by 3 into two segments. An interior knot repeated too often
  // breaks the count and is refused.
  if (first_b == 0 || first_b - 1 < u0 || first_b - 1 >= poles.size() || first_b - u0 < p + 1 ||
      (first_b - u0 - 1) % p != 0) {
    return {};
  }
  std::vector<std::vector<Vec2>> segments;
  // Steps by p rather than p + 1 so that neighbours share a pole: in that cubic the slices are
  // poles 0 to 3 and 3 to 6.
  for (std::size_t k = 0; last_a + k * p < first_b; ++k) {
    const std::size_t from = u0 + k * p;
    if (from + p >= poles.size()) return {};
    segments.emplace_back(poles.begin() + static_cast<std::ptrdiff_t>(from),
                          poles.begin() + static_cast<std::ptrdiff_t>(from + p + 1));
  }
  return segments;
}

// Returns the whole document, or an empty string with the failure filled in. The first curve that
// cannot be written, in input order, ends the work.
std::string write_curves_svg(const std::vector<Curve>& curves, SvgFailure& failure) {
  // Clears whatever an earlier call left, so a failure object can be used again.
  failure = {};
  if (curves.empty()) {
    failure.reason.set("svg.sketch_has_no_curves",
                       "That sketch has no curves in it, so there is nothing to export; draw something first, or "
                       "export a different sketch",
                       {});
    return {};
  }
  // Shared exit for refusals about one particular curve. It marks the failure as naming a curve,
  // which the empty-sketch refusal above does not do, and returns the empty string for the caller
  // to pass on.
  const auto refuse = [&](std::string_view key, std::string_view text, MessageArguments args) {
    failure.reason.set(key, text, std::move(args));
    failure.names_curve = true;
    return std::string();
  };
  PageBox box;
  // Kept parallel to the curves; entries of curves other than splines stay empty and are never
  // read.
  std::vector<std::vector<std::vector<Vec2>>> segments(curves.size());
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const Curve& curve = curves[i];
    if (curve.kind == CurveKind::spline) {
      const MessageArguments named = {{"curve", curve.number}};
      // Has to come first, since each later check reads through this pointer.
      if (!curve.spline) {
        return refuse("svg.spline_without_data",
                      "Curve {curve} says it is a spline and carries no spline data, so it cannot be written; report "
                      "this, because it is a defect rather than a drawing this format cannot hold",
                      named);
      }
      if (curve.spline->degree > 3) {
        return refuse("svg.spline_degree_above_cubic",
                      "Curve {curve} is a degree-{degree} spline, and SVG carries nothing above cubic, so Kelvo will "
                      "not write it approximately; export that sketch as DXF, which holds a spline of any degree "
                      "exactly",
                      {{"curve", curve.number}, {"degree", curve.spline->degree}});
      }
      // An empty weight list passes as non-rational, and so does a list in which every weight is
      // exactly 1.
      for (const double weight : curve.spline->weights) {
        // A weight that is not a number compares unequal too, and counts as rational.
        if (!(weight == 1.0)) {
          return refuse("svg.spline_rational",
                        "Curve {curve} is a rational spline \u2014 its control points carry weights \u2014 and SVG has "
                        "no way to express one exactly, so Kelvo will not write it approximately; export that sketch "
                        "as DXF, which holds the weights",
                        named);
        }
      }
      segments[i] = spline_bezier_segments(*curve.spline);
      if (segments[i].empty()) {
        return refuse("svg.spline_knots_describe_nothing",
                      "Curve {curve} is a spline whose knots and control points do not describe a curve, so it cannot "
                      "be written; check the sketch, or export it as DXF to see what is stored",
                      named);
      }
    }
    add_curve_bounds(curve, box);
  }

  // The 0.1 is the stroke width: half of it, 0.05, is added on each side so that lines on the
  // border are not cut. A drawing from x = 0 to 10 gives a width of 10.1 and a view box starting
  // at -0.05.
  const std::string width = svg_number(box.max_x - box.min_x + 0.1);
  const std::string height = svg_number(box.max_y - box.min_y + 0.1);
  Drawing out;
  // A rough estimate to save regrowth; longer text, such as many-segment splines, still fits by
  // growing.
  out.text.reserve(curves.size() * 64 + 512);
  out.text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg";
  out.attribute("xmlns", "http://www.w3.org/2000/svg");
  // Width and height use the same numbers as the view box, so one sketch unit comes out as one
  // millimetre.
  out.attribute("width", width + "mm");
  out.attribute("height", height + "mm");
  // After the flip the sketch's highest y is the top of the page, so the box starts at -max_y: a
  // drawing from y = 2 to 5 starts at -5.05 and is 3.1 high.
  out.attribute("viewBox", svg_number(box.min_x - 0.05) + " " + svg_number(-box.max_y - 0.05) + " " + width + " " + height);
  out.attribute("version", "1.1");
  out.text += ">\n<g";
  // The page's y runs down; one flip of the whole drawing keeps the sketch's y up.
  out.attribute("transform", "scale(1,-1)");
  out.attribute("fill", "none");
  out.attribute("stroke", "#000000");
  // Must agree with the 0.1 and 0.05 used for the page size above.
  out.attribute("stroke-width", svg_number(0.1));
  out.text += ">\n";
  // Indexed by the result of group_of, so the order here has to match it.
  constexpr std::string_view kLayers[] = {"0", "CONSTRUCTION", "CENTERLINE"};
  // One pass per layer puts outlines first, then construction, then centerlines on top, with input
  // order kept inside each layer.
  for (int layer = 0; layer < 3; ++layer) {
    bool opened = false;
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (group_of(curves[i].pen) != layer) continue;
      // The group opens at its first curve, so a layer without curves leaves no empty group
      // behind.
      if (!opened) {
        out.text += "<g";
        out.attribute("id", "layer-" + std::string(kLayers[layer]));
        out.text += ">\n";
        opened = true;
      }
      write_element(out, curves[i], segments[i]);
      out.text += '\n';
    }
    if (opened) out.text += "</g>\n";
  }
  out.text += "</g>\n</svg>\n";
  // A member of a local object is not moved implicitly on return, so without the explicit move the
  // whole text would be copied.
  return std::move(out.text);
}

}  // namespace kelvo::plot
