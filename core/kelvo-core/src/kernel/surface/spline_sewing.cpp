// Fitted B-spline patches made into faces and sewn into one solid or one sheet.
#include "surface/spline_sewing.hpp"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeSolid.hxx>
#include <BRepBuilderAPI_Sewing.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRep_Builder.hxx>
#include <GProp_GProps.hxx>
#include <GeomConvert_BSplineSurfaceToBezierSurface.hxx>
#include <Geom_BezierSurface.hxx>
#include <TColGeom_Array2OfBezierSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <queue>
#include <string>

#include "kernel/spline_patches.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_impl.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kSplineNoFaces{"kernel.no_faces_sew_into_solid_sheet",
                                   "There are no faces to sew into a {what, select, solid {solid} other {sheet}}"};
constexpr MessageTemplate kSplineTolerance{"kernel.sewing_tolerance_must_more_zero",
                                     "The sewing tolerance must be more than zero"};
constexpr MessageTemplate kInconsistent{"kernel.face_poles_knots_multiplicities_not_describe",
                                        "Face {face}'s poles, knots and multiplicities do not describe one B-spline"};
constexpr MessageTemplate kSplineFaceNotMade{"kernel.occt_not_make_face_b_spline",
                                  "OCCT could not make a face of one of the B-spline surfaces"};
constexpr MessageTemplate kOpenEdges{
    "kernel.faces_leave_edge_s_open_they",
    "The faces leave {edges, plural, one {# edge} other {# edges}} open, so they do not enclose a solid"};
constexpr MessageTemplate kClosesUp{"kernel.faces_close_up_no_edge_left",
                                    "The faces close up with no edge left open, so they make a solid rather than a sheet"};
constexpr MessageTemplate kSplineShells{"kernel.faces_sew_into_shells_not_one",
                                  "The faces sew into {shells, plural, one {# shell} other {# shells}}, not the one "
                                  "{what, select, solid {closed shell a solid needs} other {surface a sheet needs}}"};
constexpr MessageTemplate kSplineNoSolid{"kernel.occt_not_make_solid_sewn_shell", "OCCT could not make a solid of the sewn shell"};
constexpr MessageTemplate kSplineInvalid{"kernel.sewn_faces_not_make_valid_solid_sheet",
                                   "The sewn faces do not make a valid {what, select, solid {solid} other {sheet}}"};
constexpr MessageTemplate kUnsewn{"kernel.face_not_sewn_solid_sheet",
                                  "Face {face} is not in the sewn {what, select, solid {solid} other {sheet}}"};
constexpr MessageTemplate kOcctFailed{
    "kernel.occt_not_sew_faces_into_solid_sheet",
    "OCCT could not sew the faces into a {what, select, solid {solid} other {sheet}}{because}"};

// Cap on the splits in one call of bezier_extent, so the search ends even when the bounds close in
// slowly.
constexpr int kMostSplits = 200000;
// A piece that could improve the extent by no more than this is not split further.
constexpr double kExtentSlack = 1e-9;

// Sets the kind and message and returns an empty Solid, so a failing step can leave in one
// statement.
Solid spline_fail(KernelError& error, KernelError::Kind kind, const MessageTemplate& message, MessageArguments arguments = {}) {
  error.kind = kind;
  error.set(message, std::move(arguments));
  return {};
}

// Has to pass before surface_of, which uses the counts as they are. A grid of 4 by 4 needs exactly
// 16 poles. The finite test on the knots is still needed after the ascending test, because an
// infinite last knot would pass that one.
bool patch_described(const SplinePatch& patch) {
  if (patch.poles.size() != patch.u_pole_count * patch.v_pole_count) return false;
  if (!spline_description_consistent(patch.u_pole_count, patch.u_degree, patch.u_knots, patch.u_mults)) return false;
  if (!spline_description_consistent(patch.v_pole_count, patch.v_degree, patch.v_knots, patch.v_mults)) return false;
  // Nothing that is not a number reaches Open CASCADE.
  return std::all_of(patch.poles.begin(), patch.poles.end(), [](const Vec3& p) { return all_finite(p); }) &&
         std::all_of(patch.u_knots.begin(), patch.u_knots.end(), [](double k) { return std::isfinite(k); }) &&
         std::all_of(patch.v_knots.begin(), patch.v_knots.end(), [](double k) { return std::isfinite(k); });
}

// Open CASCADE arrays are numbered from 1 here, so values[0] lands in array(1).
template <class Array>
Array filled_array(const auto& values) {
  Array array(1, static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) array(static_cast<int>(i) + 1) = values[i];
  return array;
}

Handle(Geom_BSplineSurface) surface_of(const SplinePatch& patch) {
  const int nu = static_cast<int>(patch.u_pole_count);
  const int nv = static_cast<int>(patch.v_pole_count);
  TColgp_Array2OfPnt poles(1, nu, 1, nv);
  for (int i = 0; i < nu; ++i) {
    for (int j = 0; j < nv; ++j) {
      // Poles are stored with v running fastest. With 4 poles in v, the pole at i = 2, j = 1 is
      // poles[9] and goes to position (3, 2).
      const Vec3& p = patch.poles[static_cast<std::size_t>(i) * patch.v_pole_count + static_cast<std::size_t>(j)];
      poles(i + 1, j + 1) = gp_Pnt(p.x, p.y, p.z);
    }
  }
  // No weights are given, so the surface is not rational, and the two closing flags make it
  // non-periodic in u and v.
  return new Geom_BSplineSurface(poles, filled_array<TColStd_Array1OfReal>(patch.u_knots),
                                 filled_array<TColStd_Array1OfReal>(patch.v_knots),
                                 filled_array<TColStd_Array1OfInteger>(patch.u_mults),
                                 filled_array<TColStd_Array1OfInteger>(patch.v_mults), patch.u_degree,
                                 patch.v_degree, Standard_False, Standard_False);
}

// Uses the same layout as SplinePatch, v fastest, but with zero-based indices.
const Vec3& bezier_pole_at(const BezierPatch& piece, std::int32_t i, std::int32_t j) {
  return piece.poles[static_cast<std::size_t>(i) * static_cast<std::size_t>(piece.v_pole_count) +
                     static_cast<std::size_t>(j)];
}

// A Bezier patch passes through its four corner poles, so this value is really reached on the
// surface and the true minimum cannot lie above it. A sign of -1 turns the search for a maximum
// into one for a minimum.
double smallest_corner(const BezierPatch& piece, int axis, double sign) {
  const std::int32_t u = piece.u_pole_count - 1;
  const std::int32_t v = piece.v_pole_count - 1;
  return std::min({sign * bezier_pole_at(piece, 0, 0)[axis], sign * bezier_pole_at(piece, 0, v)[axis],
                   sign * bezier_pole_at(piece, u, 0)[axis], sign * bezier_pole_at(piece, u, v)[axis]});
}

// A Bezier patch stays within the convex hull of its poles, so no point of it lies below this
// value. Together with smallest_corner it brackets the true minimum.
double smallest_pole(const BezierPatch& piece, int axis, double sign) {
  double least = std::numeric_limits<double>::infinity();
  for (const Vec3& p : piece.poles) least = std::min(least, sign * p[axis]);
  return least;
}

// de Casteljau at 1/2 over `count` values spaced `stride` apart from `first`.
void halve_bezier_row(const std::vector<Vec3>& in, std::size_t first, std::size_t stride, std::size_t count,
           std::vector<Vec3>& left, std::vector<Vec3>& right) {
  // The row is copied so that the averaging below leaves the input poles untouched.
  std::vector<Vec3> work(count);
  for (std::size_t k = 0; k < count; ++k) work[k] = in[first + k * stride];
  // Each level gives its first value to the left half, front to back, and its last value to the
  // right half, back to front. The values 0, 2, 4 average to 1, 3 and then to 2, so the left half
  // becomes 0, 1, 2 and the right half 2, 3, 4, sharing the split point.
  for (std::size_t level = 0; level < count; ++level) {
    left[first + level * stride] = work[0];
    right[first + (count - 1 - level) * stride] = work[count - 1 - level];
    for (std::size_t k = 0; k + 1 < count - level; ++k) {
      work[k] = {0.5 * (work[k].x + work[k + 1].x), 0.5 * (work[k].y + work[k + 1].y),
                 0.5 * (work[k].z + work[k + 1].z)};
    }
  }
}

}  // namespace

// Knots must rise strictly and the multiplicities must add up to degree + poles + 1. A cubic with
// 4 poles, knots 0 and 1 and multiplicities 4 and 4 fits, since 8 = 3 + 4 + 1.
bool spline_description_consistent(std::uint64_t pole_count, std::int32_t degree, const std::vector<double>& knots,
                                   const std::vector<std::int32_t>& mults) {
  if (degree <= 0 || knots.size() < 2 || mults.size() != knots.size()) return false;
  for (std::size_t i = 1; i < knots.size(); ++i) {
    // Written as a negation so that a NaN knot, which compares false with everything, is refused
    // too.
    if (!(knots[i] > knots[i - 1])) return false;
  }
  // Summed in 64 bits, so large 32-bit multiplicities do not overflow the total.
  std::int64_t sum = 0;
  for (const std::int32_t mult : mults) sum += mult;
  return sum == static_cast<std::int64_t>(degree) + static_cast<std::int64_t>(pole_count) + 1;
}

std::pair<BezierPatch, BezierPatch> split_bezier_patch(const BezierPatch& piece, int direction) {
  // Both halves start as copies of the piece, which gives them their pole counts and full-size
  // arrays. halve_bezier_row writes by index and relies on that size.
  std::pair<BezierPatch, BezierPatch> halves{piece, piece};
  const auto nu = static_cast<std::size_t>(piece.u_pole_count);
  const auto nv = static_cast<std::size_t>(piece.v_pole_count);
  if (direction == 0) {
    // A row along u starts at j and steps by the v count: a grid of 3 by 2 has the rows 0, 2, 4
    // and 1, 3, 5. Any direction other than 0 splits along v, where the poles lie side by side.
    for (std::size_t j = 0; j < nv; ++j) halve_bezier_row(piece.poles, j, nv, nu, halves.first.poles, halves.second.poles);
  } else {
    for (std::size_t i = 0; i < nu; ++i) halve_bezier_row(piece.poles, i * nv, 1, nv, halves.first.poles, halves.second.poles);
  }
  return halves;
}

// Finds the least value of sign times the coordinate by splitting the most promising piece first.
// Corners give a value already reached and poles a floor. Take a patch whose u rows are 0, -2, 0:
// the best is 0 and the floor -2. Halving gives 0, -1, -1 and -1, -1, 0, so both meet at -1 and
// the search ends. With no pieces the result is infinity.
double bezier_extent(const std::vector<BezierPatch>& pieces, int axis, double sign) {
  double best = std::numeric_limits<double>::infinity();
  struct Queued {
    double bound;
    std::uint64_t order;
    BezierPatch piece;
  };
  // The queue keeps its greatest element on top, so the comparison is reversed to bring out the
  // lowest floor. Equal floors go by order of entry, which makes the run repeatable.
  const auto later = [](const Queued& a, const Queued& b) {
    return a.bound != b.bound ? a.bound > b.bound : a.order > b.order;
  };
  std::priority_queue<Queued, std::vector<Queued>, decltype(later)> queue(later);
  std::uint64_t order = 0;
  // The corners of the whole set are read before any splitting, so the first comparison already
  // uses the lowest value known.
  for (const BezierPatch& piece : pieces) best = std::min(best, smallest_corner(piece, axis, sign));
  for (const BezierPatch& piece : pieces) queue.push({smallest_pole(piece, axis, sign), order++, piece});
  for (int split = 0; split < kMostSplits && !queue.empty(); ++split) {
    // The top piece has the lowest floor in the queue, so once it cannot beat the best by more
    // than the slack, no other piece can.
    if (!(queue.top().bound < best - kExtentSlack)) break;
    // Copied out, because pop destroys the element that top() refers to.
    const BezierPatch piece = queue.top().piece;
    queue.pop();
    const auto [low, high] = split_bezier_patch(piece, 0);
    for (const BezierPatch* half : {&low, &high}) {
      const auto [first, second] = split_bezier_patch(*half, 1);
      for (const BezierPatch* quarter : {&first, &second}) {
        best = std::min(best, smallest_corner(*quarter, axis, sign));
        const double bound = smallest_pole(*quarter, axis, sign);
        // A quarter whose floor cannot beat the best is dropped at once, which keeps the queue
        // small.
        if (bound < best - kExtentSlack) queue.push({bound, order++, *quarter});
      }
    }
  }
  return best;
}

// Measures the surfaces themselves, not their poles, which may lie well outside them. Each surface
// is cut into Bezier pieces, because corners and hull bound the extent only piece by piece.
// Weights are not read, which suits the surfaces built by surface_of.
Box spline_patches_bounding_box(const std::vector<Handle(Geom_BSplineSurface)>& surfaces) {
  std::vector<BezierPatch> pieces;
  for (const Handle(Geom_BSplineSurface)& surface : surfaces) {
    GeomConvert_BSplineSurfaceToBezierSurface converter(surface);
    const int rows = converter.NbUPatches();
    const int columns = converter.NbVPatches();
    TColGeom_Array2OfBezierSurface split(1, rows, 1, columns);
    converter.Patches(split);
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        const Handle(Geom_BezierSurface)& bezier = split(r, c);
        BezierPatch piece;
        piece.u_pole_count = bezier->NbUPoles();
        piece.v_pole_count = bezier->NbVPoles();
        // The poles are appended with v running fastest, the order bezier_pole_at expects.
        for (int i = 1; i <= piece.u_pole_count; ++i) {
          for (int j = 1; j <= piece.v_pole_count; ++j) {
            const gp_Pnt p = bezier->Pole(i, j);
            piece.poles.push_back({p.X(), p.Y(), p.Z()});
          }
        }
        pieces.push_back(std::move(piece));
      }
    }
  }
  Box box;
  for (int axis = 0; axis < 3; ++axis) {
    box.min[axis] = bezier_extent(pieces, axis, 1.0);
    // The maximum is the negated minimum of the negated coordinate: a top at 5 is found as -5 and
    // turned back into 5.
    box.max[axis] = -bezier_extent(pieces, axis, -1.0);
  }
  return box;
}

// Checks the input, makes a face of each patch, sews the faces, insists on one shell, closes it
// into a solid if asked, and checks validity. Last it pairs the sewn faces with the patches, so
// that face i of the result belongs to patch i.
Solid sew_spline_patches(const std::vector<SplinePatch>& patches, double tolerance, bool solid, KernelError& error,
                         std::stop_token stop) {
  using Kind = KernelError::Kind;
  const std::string what = solid ? "solid" : "sheet";
  if (patches.empty()) return spline_fail(error, Kind::invalid_argument, kSplineNoFaces, {{"what", what}});
  // The negated comparison refuses a NaN tolerance along with zero and negative ones.
  if (!(tolerance > 0.0)) return spline_fail(error, Kind::invalid_argument, kSplineTolerance);
  for (std::size_t i = 0; i < patches.size(); ++i) {
    if (!patch_described(patches[i])) {
      return spline_fail(error, Kind::invalid_argument, kInconsistent, {{"face", static_cast<std::uint64_t>(i)}});
    }
  }
  return run_guarded(
      [&]() -> Solid {
        BRepBuilderAPI_Sewing sewing(tolerance, Standard_True, Standard_True, Standard_True, Standard_False);
        // The surfaces are kept beside the faces because the bounding box is computed from them at
        // the end.
        std::vector<Handle(Geom_BSplineSurface)> surfaces;
        std::vector<TopoDS_Face> inputs;
        surfaces.reserve(patches.size());
        inputs.reserve(patches.size());
        for (const SplinePatch& patch : patches) {
          surfaces.push_back(surface_of(patch));
          BRepBuilderAPI_MakeFace made(surfaces.back(), 1e-7);
          if (!made.IsDone()) return spline_fail(error, Kind::failed, kSplineFaceNotMade);
          inputs.push_back(made.Face());
          sewing.Add(inputs.back());
        }
        BoundedOperation bound("the sewing of the patches", stop);
        sewing.Perform(bound.range());
        // A sewing that was stopped has no complete result, so this comes before its edges or
        // shape are read.
        if (bound.fail_if_stopped(error)) return Solid{};
        // The count of open edges tells a solid from a sheet. Six patches around a cube leave 0;
        // without the lid 4 stay open, which a sheet accepts and a solid does not.
        const int free_edges = sewing.NbFreeEdges();
        if (solid && free_edges >= 1) {
          return spline_fail(error, Kind::result_invalid, kOpenEdges, {{"edges", static_cast<std::int64_t>(free_edges)}});
        }
        if (!solid && free_edges == 0) return spline_fail(error, Kind::result_invalid, kClosesUp);
        const TopoDS_Shape sewn = sewing.SewedShape();
        std::vector<TopoDS_Shell> shells;
        for (TopExp_Explorer explorer(sewn, TopAbs_SHELL); explorer.More(); explorer.Next()) {
          shells.push_back(TopoDS::Shell(explorer.Current()));
        }
        // A sheet of one face comes back from the sewing as that face: its shell is made here.
        if (shells.empty() && !sewn.IsNull() && sewn.ShapeType() == TopAbs_FACE) {
          BRep_Builder builder;
          TopoDS_Shell shell;
          builder.MakeShell(shell);
          builder.Add(shell, sewn);
          shells.push_back(shell);
        }
        // Open edges alone do not settle this: two separate closed shells leave none open, pass
        // the test for a solid above, and are caught here.
        if (shells.size() != 1) {
          return spline_fail(error, Kind::result_invalid, kSplineShells,
                      {{"shells", static_cast<std::uint64_t>(shells.size())}, {"what", what}});
        }
        TopoDS_Shape result = shells.front();
        if (solid) {
          BRepBuilderAPI_MakeSolid made(shells.front());
          if (!made.IsDone()) return spline_fail(error, Kind::result_invalid, kSplineNoSolid);
          TopoDS_Solid closed = made.Solid();
          GProp_GProps properties;
          BRepGProp::VolumeProperties(closed, properties, Standard_False, Standard_False, Standard_False);
          // A negative volume means the shell's normals point inwards, so the solid is reversed to
          // put its material inside.
          if (properties.Mass() < 0.0) closed.Reverse();
          result = closed;
        }
        if (!BRepCheck_Analyzer(result, Standard_True).IsValid()) {
          return spline_fail(error, Kind::result_invalid, kSplineInvalid, {{"what", what}});
        }
        // Each image is asked for once: the sewing rebuilds it on every request.
        std::vector<TopoDS_Shape> images;
        images.reserve(inputs.size());
        for (const TopoDS_Face& input : inputs) images.push_back(sewing.Modified(input));
        std::vector<TopoDS_Face> matched(inputs.size());
        std::vector<bool> taken(inputs.size(), false);
        for (TopExp_Explorer explorer(result, TopAbs_FACE); explorer.More(); explorer.Next()) {
          for (std::size_t i = 0; i < inputs.size(); ++i) {
            // IsSame ignores orientation, so a face the sewing turned round still matches its
            // image. The taken flag keeps one patch from claiming two faces.
            if (!taken[i] && images[i].IsSame(explorer.Current())) {
              taken[i] = true;
              matched[i] = TopoDS::Face(explorer.Current());
              break;
            }
          }
        }
        std::vector<std::string> origins;
        origins.reserve(inputs.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
          // Without this, a patch lost in the sewing would leave a null face in matched. The index
          // reported counts from zero, while the origin names below count from 1.
          if (!taken[i]) {
            return spline_fail(error, Kind::result_invalid, kUnsewn, {{"face", static_cast<std::uint64_t>(i)}, {"what", what}});
          }
          origins.push_back("Patch " + std::to_string(i + 1));
        }
        const Box box = spline_patches_bounding_box(surfaces);
        Solid made = wrap_shape_with_faces(result, std::move(matched), std::move(origins));
        Shape::Impl& impl = *made.shape.impl();
        // Filling the bounds through their once-flag means that a later call_once on the same flag
        // keeps this box instead of computing another.
        std::call_once(impl.bounds_once, [&] { impl.bounds = box; });
        return made;
      },
      [&](const Standard_Failure& failure) {
        return spline_fail(error, Kind::failed, kOcctFailed, {{"what", what}, {"because", failure_reason(failure)}});
      });
}

// Succeeds only if at least one edge stays open after sewing; a closed result is refused, not
// returned as a solid.
Solid sew_patches_into_sheet(const std::vector<SplinePatch>& patches, double tolerance, KernelError& error,
                             std::stop_token stop) {
  return sew_spline_patches(patches, tolerance, false, error, std::move(stop));
}

// Succeeds only if no edge stays open, so gaps wider than the tolerance end in a refusal that
// gives the number of open edges.
Solid sew_patches_into_solid(const std::vector<SplinePatch>& patches, double tolerance, KernelError& error,
                             std::stop_token stop) {
  return sew_spline_patches(patches, tolerance, true, error, std::move(stop));
}

}  // namespace kelvo::kernel
