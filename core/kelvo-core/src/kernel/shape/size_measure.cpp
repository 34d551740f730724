/*
 * Measures a shape's volume, area or length and keeps each result in the shape's record. The
 * solidity picks a kind, and the kind's dimension then picks both the integration and the cache
 * slot. A record with its cache off is measured afresh on each request and never written.
 */
#include "shape/size_measure.hpp"

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>

#include <limits>

#include "shape/occt_guard.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

// The dimension itself indexes the slot array, so a kind outside 1 to 3 must be turned away before
// the lookup.
bool slot_usable(const Shape::Impl& impl, int dimension) {
  return !impl.measures_off && dimension >= 1 && dimension <= 3;
}

}  // namespace

MeasureKind measure_kind_of(Solidity solidity) {
  switch (solidity) {
    case Solidity::sheet:
      return {"sheet", 1e-12, 2};
    case Solidity::no_faces:
      return {"wire", 1e-6, 1};
    case Solidity::solid:
      break;
  }
  return {"solid", 1e-18, 3};
}

double measure_shape(const TopoDS_Shape& shape, const MeasureKind& kind) {
  if (kind.dimension == 3) return volume_of(shape);
  if (kind.dimension == 2) return area_of(shape);
  // Any dimension other than 3 or 2 ends here and is measured as a length.
  GProp_GProps properties;
  BRepGProp::LinearProperties(shape, properties, Standard_False, Standard_False);
  return properties.Mass();
}

double cached_measure(const Shape& shape, const MeasureKind& kind) {
  if (!shape || shape.impl()->shape.IsNull()) return 0.0;
  Shape::Impl& impl = *shape.impl();
  if (!slot_usable(impl, kind.dimension)) return measure_shape(impl.shape, kind);
  Shape::Impl::Measure& slot = impl.measures[static_cast<std::size_t>(kind.dimension)];
  // The flag, not the value, marks a filled slot, so a measured 0 is kept too. If measuring
  // throws, the flag stays false and the next call measures again.
  if (!slot.held) {
    slot.value = measure_shape(impl.shape, kind);
    slot.held = true;
  }
  return slot.value;
}

void store_measure(const Shape& shape, const MeasureKind& kind, double value) {
  if (!shape || !slot_usable(*shape.impl(), kind.dimension)) return;
  shape.impl()->measures[static_cast<std::size_t>(kind.dimension)] = {value, true};
}

void ensure_size_measure(const Shape& shape) {
  if (!shape || shape.impl()->shape.IsNull() || shape.impl()->measures_off) return;
  cached_measure(shape, measure_kind_of(shape.solidity()));
}

double Solid::measure(const MeasureKind& kind) const {
  // A failure becomes NaN, which compares false with every number, itself included.
  return run_guarded(
      [&] { return cached_measure(shape, kind); },
      [](const Standard_Failure&) { return std::numeric_limits<double>::quiet_NaN(); });
}

}  // namespace kelvo::kernel
