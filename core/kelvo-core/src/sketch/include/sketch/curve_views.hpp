#pragma once
// Named views over a curve's parameter list, one per kind, so that the layout of sketch.hpp is
// spelled out here once: `ArcView{curve}.start()`, not params[5] and params[6]. A view reads and
// writes the list it was made from (only reads, made from a const curve or list) and is as cheap
// as the span it holds. It checks neither the kind nor the length: the caller knows the kind, and
// a list shorter than its kind's is read by nothing (tools::has_layout).
#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <type_traits>
#include <vector>

#include "kelvo/geometry.hpp"

namespace kelvo::sketch {

// `Value` is double for a view that writes, const double for one that only reads.
template <class Value>
class CurveParamView {
public:
  explicit CurveParamView(std::span<Value> params) : p_(params) {}
  template <class Curve>
    requires requires(Curve& curve) { curve.params; }
  explicit CurveParamView(Curve& curve) : p_(curve.params) {}

  std::span<Value> params() const { return p_; }

protected:
  Vec2 point_at(std::size_t i) const { return {p_[i], p_[i + 1]}; }
  void set_point_at(std::size_t i, Vec2 point) const
    requires(!std::is_const_v<Value>)
  {
    p_[i] = point.x;
    p_[i + 1] = point.y;
  }

  std::span<Value> p_;
};

// x, y.
template <class Value>
class PointView : public CurveParamView<Value> {
public:
  using CurveParamView<Value>::CurveParamView;
  Vec2 at() const { return this->point_at(0); }
};

// x1, y1, x2, y2: start, then end.
template <class Value>
class LineView : public CurveParamView<Value> {
public:
  using CurveParamView<Value>::CurveParamView;
  Vec2 start() const { return this->point_at(0); }
  Vec2 end() const { return this->point_at(2); }
  Vec2 point(bool at_end) const { return at_end ? end() : start(); }
  // From start to end.
  Vec2 direction() const { return {this->p_[2] - this->p_[0], this->p_[3] - this->p_[1]}; }
  void set_point(bool at_end, Vec2 point) const { this->set_point_at(at_end ? 2 : 0, point); }
};

// cx, cy, r.
template <class Value>
class CircleView : public CurveParamView<Value> {
public:
  using CurveParamView<Value>::CurveParamView;
  Vec2 center() const { return this->point_at(0); }
  Value& radius() const { return this->p_[2]; }
};

// cx, cy, r, a0, a1, sx, sy, ex, ey: counter-clockwise from a0 to a1, then the start and end points
// the angles give, which the solver keeps in step with them. The list begins as a circle's, so
// code that treats circles and arcs alike reads both through a CircleView.
template <class Value>
class ArcView : public CurveParamView<Value> {
public:
  using CurveParamView<Value>::CurveParamView;
  Vec2 center() const { return this->point_at(0); }
  Value& radius() const { return this->p_[2]; }
  Value& start_angle() const { return this->p_[3]; }
  Value& end_angle() const { return this->p_[4]; }
  Value& angle(bool at_end) const { return at_end ? end_angle() : start_angle(); }
  Vec2 start() const { return this->point_at(5); }
  Vec2 end() const { return this->point_at(7); }
  Vec2 point(bool at_end) const { return at_end ? end() : start(); }
  void set_point(bool at_end, Vec2 point) const { this->set_point_at(at_end ? 7 : 5, point); }
};

// cx, cy, fx, fy, b: centre, one focus and the minor radius.
template <class Value>
class EllipseView : public CurveParamView<Value> {
public:
  using CurveParamView<Value>::CurveParamView;
  Vec2 center() const { return this->point_at(0); }
  Vec2 focus() const { return this->point_at(2); }
  Value& minor_radius() const { return this->p_[4]; }
};

// With n poles and k distinct knots: the poles as x, y pairs, the n weights, the k knots, then the
// start and end point (the first and last pole when open, the point at the first knot when
// periodic). k is what the list does not say: the length of the spline data's multiplicities.
template <class Value>
class SplineView : public CurveParamView<Value> {
public:
  SplineView(std::span<Value> params, std::size_t knot_count)
      : CurveParamView<Value>(params), knot_count_(knot_count) {}
  template <class Curve>
    requires requires(Curve& curve) { curve.spline; }
  explicit SplineView(Curve& curve)
      : SplineView(std::span<Value>(curve.params), curve.spline ? curve.spline->multiplicities.size() : 0) {}

  // 0 when the list is too short to hold the knots and the ends.
  std::size_t pole_count() const {
    return this->p_.size() < knot_count_ + 4 ? 0 : (this->p_.size() - knot_count_ - 4) / 3;
  }
  std::size_t knot_count() const { return knot_count_; }
  Vec2 pole(std::size_t i) const { return this->point_at(2 * i); }
  Value& weight(std::size_t i) const { return this->p_[2 * pole_count() + i]; }
  Value& knot(std::size_t i) const { return this->p_[3 * pole_count() + i]; }
  // Both need a list of at least four.
  Vec2 start() const { return this->point_at(this->p_.size() - 4); }
  Vec2 end() const { return this->point_at(this->p_.size() - 2); }

private:
  std::size_t knot_count_ = 0;
};

// A list read as zeros past its end, for the readers that answer for any record however short:
// `const PaddedParams padded{curve.params};` then `ArcView{padded}` reads what `ArcView{curve}`
// would where the list holds it and 0 beyond. It holds the longest fixed layout, an arc's nine; a
// spline's list is read through SplineView. A view of it only reads.
struct PaddedParams {
  std::array<double, 9> params{};

  explicit PaddedParams(std::span<const double> list) {
    std::copy_n(list.begin(), std::min(list.size(), params.size()), params.begin());
  }
};

// A view made from a curve record writes when the record may be changed; one made from a bare list
// likewise.
template <class Curve>
using CurveParamValue = std::remove_reference_t<decltype(std::declval<Curve&>().params[0])>;

template <class Curve> PointView(Curve&) -> PointView<CurveParamValue<Curve>>;
template <class Curve> LineView(Curve&) -> LineView<CurveParamValue<Curve>>;
template <class Curve> CircleView(Curve&) -> CircleView<CurveParamValue<Curve>>;
template <class Curve> ArcView(Curve&) -> ArcView<CurveParamValue<Curve>>;
template <class Curve> EllipseView(Curve&) -> EllipseView<CurveParamValue<Curve>>;
template <class Curve> SplineView(Curve&) -> SplineView<CurveParamValue<Curve>>;

PointView(std::vector<double>&) -> PointView<double>;
PointView(const std::vector<double>&) -> PointView<const double>;
LineView(std::vector<double>&) -> LineView<double>;
LineView(const std::vector<double>&) -> LineView<const double>;
CircleView(std::vector<double>&) -> CircleView<double>;
CircleView(const std::vector<double>&) -> CircleView<const double>;
ArcView(std::vector<double>&) -> ArcView<double>;
ArcView(const std::vector<double>&) -> ArcView<const double>;
EllipseView(std::vector<double>&) -> EllipseView<double>;
EllipseView(const std::vector<double>&) -> EllipseView<const double>;
SplineView(std::vector<double>&, std::size_t) -> SplineView<double>;
SplineView(const std::vector<double>&, std::size_t) -> SplineView<const double>;

}  // namespace kelvo::sketch
