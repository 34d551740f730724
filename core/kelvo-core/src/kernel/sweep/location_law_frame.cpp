/*
 * Finds which sub-law covers an arc length, evaluates it there and turns the result into a
 * right-handed frame.
 */
#include "sweep/location_law_frame.hpp"

#include <GeomFill_LocationLaw.hxx>
#include <gp_Mat.hxx>
#include <gp_Vec.hxx>

namespace kelvo::kernel {

namespace {
constexpr double kShortestLawColumn = 1e-7;
}  // namespace

bool location_law_frame(BRepFill_LocationLaw& law, double abscissa, gp_Ax3& frame) {
  int index = 0;
  double parameter = 0.0;
  law.Parameter(abscissa, index, parameter);
  if (index < 1 || index > law.NbLaw()) return false;
  gp_Mat matrix;
  gp_Vec point;
  if (!law.Law(index)->D0(parameter, matrix, point)) return false;
  const gp_XYZ x = matrix.Column(1);
  const gp_XYZ z = matrix.Column(3);
  if (x.Modulus() <= kShortestLawColumn || z.Modulus() <= kShortestLawColumn) return false;
  // gp_Ax3 keeps z exactly and squares x against it, so the columns need not be perpendicular,
  // only not parallel.
  frame = gp_Ax3(gp_Pnt(point.XYZ()), gp_Dir(z), gp_Dir(x));
  return true;
}

}  // namespace kelvo::kernel
