#pragma once
// Bent sheet-metal parts for the flat-pattern tests and benchmarks: a strip of stock drawn in the
// XZ plane as flats joined by right-angled bends, pushed along +Y.
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>

#include <cmath>
#include <numbers>
#include <tuple>
#include <utility>
#include <vector>

namespace kelvo::kernel::test {

// Flats `flats[i]` long (a flat of 0 is left out), each but the last followed by a bend of inside
// radius `r` turning `turns[i]` (+1 left, -1 right, as the XZ plane is drawn), in stock `t` thick and `width` wide. The centre line starts at
// the origin running along +X.
inline TopoDS_Shape strip_prism(const std::vector<double>& flats, const std::vector<int>& turns,
                                double r, double t, double width) {
  struct Piece {
    gp_Pnt from, middle, to;
    bool arc = false;
  };
  const auto at = [](double x, double z) { return gp_Pnt(x, 0, z); };
  const auto turned = [](double x, double z, double angle) {
    return std::pair{x * std::cos(angle) - z * std::sin(angle), x * std::sin(angle) + z * std::cos(angle)};
  };
  std::vector<Piece> left, right;  // the two faces of the stock, along the centre line
  double px = 0, pz = 0, dx = 1, dz = 0;
  for (std::size_t i = 0; i < flats.size(); ++i) {
    const double nx = -dz, nz = dx;
    if (flats[i] > 0) {
      for (auto [side, e] : {std::pair{&left, t / 2}, std::pair{&right, -t / 2}}) {
        side->push_back({at(px + e * nx, pz + e * nz), {},
                         at(px + flats[i] * dx + e * nx, pz + flats[i] * dz + e * nz)});
      }
      px += flats[i] * dx;
      pz += flats[i] * dz;
    }
    if (i >= turns.size()) break;
    const double s = turns[i];
    const double radius = r + t / 2;
    const double cx = px + s * radius * nx, cz = pz + s * radius * nz;
    for (auto [side, e] : {std::pair{&left, t / 2}, std::pair{&right, -t / 2}}) {
      const double bx = px + e * nx - cx, bz = pz + e * nz - cz;
      const auto [mx, mz] = turned(bx, bz, s * std::numbers::pi / 4);
      const auto [ex, ez] = turned(bx, bz, s * std::numbers::pi / 2);
      side->push_back({at(cx + bx, cz + bz), at(cx + mx, cz + mz), at(cx + ex, cz + ez), true});
    }
    const auto [qx, qz] = turned(px - cx, pz - cz, s * std::numbers::pi / 2);
    px = cx + qx;
    pz = cz + qz;
    std::tie(dx, dz) = turned(dx, dz, s * std::numbers::pi / 2);
  }
  BRepBuilderAPI_MakeWire wire;
  const auto add = [&](const gp_Pnt& from, const gp_Pnt& middle, const gp_Pnt& to, bool arc) {
    if (arc) {
      wire.Add(BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(from, middle, to).Value()).Edge());
    } else {
      wire.Add(BRepBuilderAPI_MakeEdge(from, to).Edge());
    }
  };
  for (const Piece& piece : left) add(piece.from, piece.middle, piece.to, piece.arc);
  add(left.back().to, {}, right.back().to, false);
  for (auto piece = right.rbegin(); piece != right.rend(); ++piece) {
    add(piece->to, piece->middle, piece->from, piece->arc);
  }
  add(right.front().from, {}, left.front().from, false);
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire.Wire()).Face(), gp_Vec(0, width, 0))
      .Shape();
}

// Bend allowance of a right angle.
inline double right_angle_allowance(double k_factor, double r, double t) {
  return std::numbers::pi / 2 * (k_factor * t + r);
}

}  // namespace kelvo::kernel::test
