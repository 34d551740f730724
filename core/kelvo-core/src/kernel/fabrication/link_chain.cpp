/*
 * Builds a chain by modelling one link along +z and copying it onto each pair of neighbouring
 * joints. Ball and hinge chains follow the same path: check the input, build the link at the first
 * link's length, require it to be a single solid, then place the copies in a compound without
 * fusing them. One length serves the whole chain, which is why uneven joints are refused
 * beforehand. Links are numbered from 1, link i running from joints[i - 1] to joints[i], so five
 * joints make four links.
 */
#include "kernel/link_chain.hpp"

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRep_Builder.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Ax2.hxx>
#include <gp_Ax3.hxx>
#include <gp_Trsf.hxx>

#include <cmath>
#include <optional>

#include "kernel/extrusion.hpp"
#include "shape/occt_guard.hpp"
#include "shape/occt_values.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kChainTooShort{"kernel.chain_needs_least_two_joints_each",
                                         "A chain needs at least two joints, one at each end of a link"};
constexpr MessageTemplate kBallSizes{
    "kernel.link_sizes_make_no_link_cavity",
    "Those link sizes make no link: the cavity must be larger than the ball and the socket's outside larger than "
    "the cavity"};
constexpr MessageTemplate kBallJointsClose{"kernel.first_two_joints_closer_socket_wide",
                                           "The first two joints are closer than the socket is wide"};
constexpr MessageTemplate kJointsUneven{"kernel.joints_not_equally_spaced_link_cannot",
                                        "The joints are not equally spaced, so one link cannot be every link"};
constexpr MessageTemplate kSectionUps{
    "kernel_chain_section.needs_up_square",
    "A chain with a section needs one up direction per link, of unit length and square to that link"};
constexpr MessageTemplate kSectionNotSwept{"kernel_chain_section.not_swept",
                                           "The geometry kernel could not sweep that section along a link"};
constexpr MessageTemplate kBallLinkNotSolid{"kernel.not_build_link_chain_solid",
                                            "The geometry kernel could not build one link of the chain as one solid"};
constexpr MessageTemplate kLinkNotPlaced{"kernel.not_place_link_chain",
                                         "The geometry kernel could not place link {link} of the chain"};
constexpr MessageTemplate kBallChainFailed{"kernel.not_build_chain", "The geometry kernel could not build the chain{because}"};
constexpr MessageTemplate kHingeSizes{
    "kernel.link_sizes_make_no_hinge_bore",
    "Those link sizes make no hinge: the bore must be larger than the pin and the knuckle larger than the bore"};
constexpr MessageTemplate kHingeNoAxis{"kernel.hinge_chain_needs_axis_hinges_turn",
                                       "A hinge chain needs the axis its hinges turn about"};
constexpr MessageTemplate kHingeJointsClose{"kernel.first_two_joints_closer_hinge_link",
                                            "The first two joints are closer than a hinge link is long"};
constexpr MessageTemplate kHingeNotSquare{"kernel.link_not_square_hinge_axis_hinge",
                                          "Link {link} is not square to the hinge axis, so its hinge cannot turn about it"};
constexpr MessageTemplate kHingeLinkNotSolid{
    "kernel.not_build_hinge_link_chain_solid",
    "The geometry kernel could not build one hinge link of the chain as one solid"};
constexpr MessageTemplate kHingeChainFailed{"kernel.not_build_hinge_chain",
                                            "The geometry kernel could not build the hinge chain{because}"};

constexpr double kUnitSlack = 1e-6;  // of an up direction's length and of its lean along the link
// Allows a link to lean about 0.0006 degrees from square to the axis.
constexpr double kHingeLean = 1e-5;  // cosine between a link and the hinge axis

// Returns false every time, so a check can record its refusal and leave in one statement. The
// invalid argument kind set here separates bad input from the build failures further down, which
// leave the kind alone.
bool refuse_input(KernelError& error, const MessageTemplate& refusal, MessageArguments arguments = {}) {
  error.kind = KernelError::Kind::invalid_argument;
  error.set(refusal, std::move(arguments));
  return false;
}

// hypot does not overflow while squaring, so finite components give an infinite result only when
// the length itself is beyond a double.
double length_of(const Vec3& v) { return std::hypot(v.x, v.y, v.z); }
// The link number must lie between 1 and joints.size() - 1; 0 would read before the first joint.
Vec3 link_vector(const std::vector<Vec3>& joints, std::size_t link) {
  const Vec3& near = joints[link - 1];
  const Vec3& far = joints[link];
  return {far.x - near.x, far.y - near.y, far.z - near.z};
}

// Every joint finite and every link of finite length (joints far beyond any part would overflow).
bool joints_finite(const std::vector<Vec3>& joints) {
  for (std::size_t i = 0; i < joints.size(); ++i) {
    if (!all_finite(joints[i]) || (i > 0 && !std::isfinite(length_of(link_vector(joints, i))))) return false;
  }
  return true;
}

// One link of length `first` can be link `link` too.
bool evenly_spaced(double first, const std::vector<Vec3>& joints, std::size_t link) {
  // The slack grows with the length, and the added 1 keeps it from vanishing for short links: a
  // first link of 20 mm allows 21 * 1e-6 = 0.000021 mm of difference.
  return std::abs(length_of(link_vector(joints, link)) - first) <= (first + 1.0) * 1e-6;
}

// The checks both chains start with; the first link's length when they pass.
std::optional<double> joints_usable(const std::vector<Vec3>& joints, KernelError& error) {
  if (joints.size() < 2) {
    refuse_input(error, kChainTooShort);
    return std::nullopt;
  }
  if (!joints_finite(joints)) {
    refuse_input(error, kPointNotFinite);
    return std::nullopt;
  }
  // Two joints at one point give 0 here. Both callers refuse that later, when they require the
  // length to exceed a positive link size.
  return length_of(link_vector(joints, 1));
}

// A non-null `ups` also means that a section replaces the round neck, and neck_radius is then not
// checked at all.
bool ball_input_usable(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, const std::vector<Vec3>* ups,
                       KernelError& error) {
  const std::optional<double> first = joints_usable(joints, error);
  if (!first) return false;
  const bool with_section = ups != nullptr;
  // The radii form a rising chain, ball below cavity below outside, so a finite outer radius
  // bounds the other two. Ball 3, cavity 3.2 and outside 5 pass; a cavity of 3 is refused. The
  // opening angle is in radians and stays short of a quarter turn, where its tangent would run
  // away. A value that is not a number fails its comparison and is refused.
  const bool sizes_usable = sizes.ball_radius > 0.0 &&
                            (with_section || (sizes.neck_radius > 0.0 && std::isfinite(sizes.neck_radius))) &&
                            sizes.cavity_radius > sizes.ball_radius && sizes.outer_radius > sizes.cavity_radius &&
                            std::isfinite(sizes.outer_radius) && sizes.opening_angle > 0.0 && sizes.opening_angle < 1.5;
  if (!sizes_usable) return refuse_input(error, kBallSizes);
  // This also gives the neck a positive length, since it starts inside the socket's wall, below
  // the outer radius.
  if (!(*first > sizes.outer_radius)) return refuse_input(error, kBallJointsClose);
  // Starts at link 2 because link 1 is the measure the others are held to.
  for (std::size_t link = 2; link < joints.size(); ++link) {
    if (!evenly_spaced(*first, joints, link)) return refuse_input(error, kJointsUneven);
  }
  if (!with_section) return true;
  if (ups->size() != joints.size() - 1) return refuse_input(error, kSectionUps);
  for (std::size_t link = 1; link < joints.size(); ++link) {
    const Vec3& up = (*ups)[link - 1];
    // Dividing by the link length turns the dot product into a cosine, so the limit does not
    // depend on how long the links are. On a 20 mm link, an up direction leaning 0.001 along it
    // gives 0.02 / 20 = 0.001, far over the limit. The first length can stand for each link
    // because the spacing has just been checked.
    const bool square = std::abs(length_of(up) - 1.0) < kUnitSlack &&
                        std::abs(dot3(link_vector(joints, link), up)) / *first < kUnitSlack;
    if (!square) return refuse_input(error, kSectionUps);
  }
  return true;
}

bool hinge_input_usable(const std::vector<Vec3>& joints, const Vec3& axis, const HingeLinkSizes& sizes,
                        KernelError& error) {
  const std::optional<double> first = joints_usable(joints, error);
  if (!first) return false;
  const HingeLinkSizes& s = sizes;
  // The comparisons below put no upper bound on several of these sizes, so an infinite one has to
  // be caught here.
  const bool finite = std::isfinite(s.pin_radius) && std::isfinite(s.bore_radius) && std::isfinite(s.knuckle_radius) &&
                      std::isfinite(s.half_thickness) && std::isfinite(s.bar_start) && std::isfinite(s.bar_depth) &&
                      std::isfinite(s.gap);
  // bar_start at or beyond the knuckle radius keeps the cross bar clear of the previous link's
  // middle knuckle, which sits at this link's near joint and turns there.
  const bool sizes_usable = finite && s.pin_radius > 0.0 && s.bore_radius > s.pin_radius &&
                            s.knuckle_radius > s.bore_radius && s.half_thickness > 0.0 &&
                            s.knuckle_radius >= s.half_thickness && s.bar_start >= s.knuckle_radius &&
                            s.bar_depth > 0.0 && s.gap > 0.0;
  if (!sizes_usable) return refuse_input(error, kHingeSizes);
  const double axis_length = length_of(axis);
  if (!all_finite(axis) || !(axis_length > 0.0) || !std::isfinite(axis_length)) return refuse_input(error, kHingeNoAxis);
  // The far joint has to lie beyond the cross bar, so that the middle arm reaches past the bar to
  // its knuckle.
  if (!(*first > s.bar_start + s.bar_depth)) return refuse_input(error, kHingeJointsClose);
  // Unlike the ball chain, this starts at link 1, because the first link must be tested against
  // the axis too.
  for (std::size_t link = 1; link < joints.size(); ++link) {
    if (!evenly_spaced(*first, joints, link)) return refuse_input(error, kJointsUneven);
    const Vec3 run = link_vector(joints, link);
    // The axis may have any positive length, as both lengths are divided out. An axis of (0, 0, 5)
    // and a run of (20, 0, 0.001) give 0.005 / 100 = 0.00005, which is over the limit and refused.
    if (!(std::abs(dot3(run, axis)) / (length_of(run) * axis_length) <= kHingeLean)) {
      return refuse_input(error, kHingeNotSquare, {{"link", std::uint64_t{link}}});
    }
  }
  return true;
}

// The shape's one solid; null when it has none or several.
TopoDS_Shape single_solid(const TopoDS_Shape& shape) {
  if (shape.IsNull()) return {};
  TopExp_Explorer solids(shape, TopAbs_SOLID);
  if (!solids.More()) return {};
  const TopoDS_Shape solid = solids.Current();
  solids.Next();
  return solids.More() ? TopoDS_Shape() : solid;
}

// Null once any step is not done, so that a failed boolean ends the link rather than feeding the
// next one.
TopoDS_Shape cut_by(const TopoDS_Shape& shape, const TopoDS_Shape& tool) {
  if (shape.IsNull()) return {};
  BRepAlgoAPI_Cut cut;
  return boolean_with_tools(cut, shape, {tool});
}
TopoDS_Shape fused_with(const TopoDS_Shape& shape, const TopoDS_Shape& tool) {
  if (shape.IsNull()) return {};
  BRepAlgoAPI_Fuse fuse;
  return boolean_with_tools(fuse, shape, {tool});
}

const gp_Pnt kLocalOrigin(0.0, 0.0, 0.0);
const gp_Dir kLocalX(1.0, 0.0, 0.0);
const gp_Dir kLocalZ(0.0, 0.0, 1.0);

// The ball link along +z from the origin to (0, 0, length), or null with `error` set.
TopoDS_Shape ball_link(const BallLinkSizes& sizes, double length, const Region* section, KernelError& error) {
  // Turns the spheres so that their poles lie on the x axis, away from the mouth on -z and the
  // neck on +z.
  const gp_Ax2 centre(kLocalOrigin, kLocalX);
  TopoDS_Shape socket = cut_by(BRepPrimAPI_MakeSphere(centre, sizes.outer_radius).Shape(),
                               BRepPrimAPI_MakeSphere(centre, sizes.cavity_radius).Shape());
  // The cone has its tip at the ball's centre and opens along -z, with opening_angle between its
  // axis and its side. Its height of twice the outer radius carries it right through the wall: for
  // an outside of 5 and an angle of 0.5 it is 10 high and about 5.46 in radius at the base.
  const double mouth = std::tan(sizes.opening_angle) * 2.0 * sizes.outer_radius;
  socket = cut_by(socket, BRepPrimAPI_MakeCone(gp_Ax2(kLocalOrigin, -kLocalZ), 0.0, mouth, 2.0 * sizes.outer_radius).Shape());
  // Starts the neck halfway through the wall, so that it overlaps the socket without entering the
  // cavity. A cavity of 3.2 and an outside of 5 put it at 4.1.
  const double neck_start = (sizes.cavity_radius + sizes.outer_radius) / 2.0;
  TopoDS_Shape neck;
  if (section == nullptr) {
    neck = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0.0, 0.0, neck_start), kLocalZ), sizes.neck_radius,
                                    length - neck_start).Shape();
  } else {
    // Works on a copy whose frame is replaced by the local axes, so the section sweeps along +z
    // wherever it was drawn and the caller's region stays as it is.
    Region local = *section;
    local.frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Solid swept = make_prism(local, neck_start, length, error);
    // An error from the sweep is passed on as it stands; only an empty result without one gets the
    // message below.
    if (error.reports_failure()) return {};
    if (swept.empty()) {
      error.set(kSectionNotSwept);
      return {};
    }
    neck = occt_shape(swept.shape);
  }
  // The ball is centred on the far joint, which is the centre of the next link's socket. A null
  // from an earlier boolean passes through these calls, so the one test below covers each step, as
  // well as parts that did not join.
  const TopoDS_Shape link = single_solid(
      fused_with(fused_with(socket, neck), BRepPrimAPI_MakeSphere(gp_Pnt(0.0, 0.0, length), sizes.ball_radius).Shape()));
  if (link.IsNull()) error.set(kBallLinkNotSolid);
  return link;
}

// The hinge link along +z from the origin to (0, 0, length), its knuckles along x, or null with
// `error` set.
TopoDS_Shape hinge_link(const HingeLinkSizes& s, double length, KernelError& error) {
  // The middle knuckle spans one knuckle radius to each side, and the outer ones start a gap
  // beyond it. A knuckle radius of 4 and a gap of 0.3 give inner 4.3 and outer 8.3, so each outer
  // knuckle is 4 wide.
  const double inner = s.knuckle_radius + s.gap;
  const double outer = 2.0 * s.knuckle_radius + s.gap;
  const double bar_end = s.bar_start + s.bar_depth;
  const auto cylinder = [](double radius, double z, double x_from, double x_to) {
    return BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(x_from, 0.0, z), kLocalX), radius, x_to - x_from).Shape();
  };
  const auto box = [&s](double x_from, double x_to, double z_from, double z_to) {
    return BRepPrimAPI_MakeBox(gp_Pnt(x_from, -s.half_thickness, z_from), gp_Pnt(x_to, s.half_thickness, z_to)).Shape();
  };
  // The pin is fused into the middle knuckle at the far joint and sticks out on both sides, into
  // the bores of the next link. An outer knuckle may touch nothing until the arm listed after it
  // joins it to the cross bar, so being one solid is tested only at the end.
  const TopoDS_Shape parts[] = {
      cylinder(s.pin_radius, length, -outer, outer),
      box(-s.knuckle_radius, s.knuckle_radius, s.bar_start, length),
      box(-outer, outer, s.bar_start, bar_end),
      cylinder(s.knuckle_radius, 0.0, -outer, -inner),
      box(-outer, -inner, 0.0, bar_end),
      cylinder(s.knuckle_radius, 0.0, inner, outer),
      box(inner, outer, 0.0, bar_end),
  };
  TopoDS_Shape link = cylinder(s.knuckle_radius, length, -s.knuckle_radius, s.knuckle_radius);
  for (const TopoDS_Shape& part : parts) link = fused_with(link, part);
  // The bore is cut last because the side arms start at z = 0 and would fill half of a bore made
  // earlier. It runs a knuckle radius past each outer face, so its ends do not coincide with those
  // faces: 8.3 + 4 = 12.3 in the example above.
  const double bore_reach = outer + s.knuckle_radius;
  link = single_solid(cut_by(link, cylinder(s.bore_radius, 0.0, -bore_reach, bore_reach)));
  if (link.IsNull()) error.set(kHingeLinkNotSolid);
  return link;
}

// Copies of the link, each moved from the local axes onto its link's joints.
template <class TargetAxes>
Solid place_links(const TopoDS_Shape& link, const gp_Ax3& local, std::size_t links, TargetAxes target,
                  KernelError& error) {
  BRep_Builder builder;
  TopoDS_Compound chain;
  builder.MakeCompound(chain);
  for (std::size_t i = 1; i <= links; ++i) {
    gp_Trsf move;
    move.SetDisplacement(local, target(i));
    // The True asks for a copy of the geometry, so placed links do not share theirs. If one link
    // cannot be placed, the whole chain is given up.
    BRepBuilderAPI_Transform placed(link, move, Standard_True);
    if (!placed.IsDone()) {
      error.set(kLinkNotPlaced, {{"link", std::uint64_t{i}}});
      return {};
    }
    builder.Add(chain, placed.Shape());
  }
  return wrap_shape(chain);
}

// `ups` and `section` must be both null or both given: the checks look only at the first, while
// the building and placing look at the second.
Solid build_ball_chain(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, const std::vector<Vec3>* ups,
                       const Region* section, KernelError& error) {
  if (!ball_input_usable(joints, sizes, ups, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Shape link = ball_link(sizes, length_of(link_vector(joints, 1)), section, error);
        if (link.IsNull()) return {};
        const auto target = [&](std::size_t i) {
          const gp_Dir along = to_dir(link_vector(joints, i));
          const gp_Pnt near = to_pnt(joints[i - 1]);
          // A round link looks the same at any turn about its length, so its x axis is left to
          // Open CASCADE. With a section, x is up cross along, which makes y the up direction: a
          // link along +x with up +z gets x = +y and y = +z. The section's own y axis therefore
          // points up.
          return section == nullptr ? gp_Ax3(near, along) : gp_Ax3(near, along, to_dir((*ups)[i - 1]).Crossed(along));
        };
        const gp_Ax3 local = section == nullptr ? gp_Ax3(kLocalOrigin, kLocalZ) : gp_Ax3(kLocalOrigin, kLocalZ, kLocalX);
        return place_links(link, local, joints.size() - 1, target, error);
      },
      [&](const Standard_Failure& failure) {
        error.set(kBallChainFailed, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace

Solid ball_chain(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, KernelError& error) {
  return build_ball_chain(joints, sizes, nullptr, nullptr, error);
}

Solid ball_chain(const std::vector<Vec3>& joints, const BallLinkSizes& sizes, const std::vector<Vec3>& ups,
                 const Region& section, KernelError& error) {
  return build_ball_chain(joints, sizes, &ups, &section, error);
}

Solid hinge_chain(const std::vector<Vec3>& joints, const Vec3& axis, const HingeLinkSizes& sizes,
                  KernelError& error) {
  if (!hinge_input_usable(joints, axis, sizes, error)) return {};
  return run_guarded(
      [&]() -> Solid {
        const TopoDS_Shape link = hinge_link(sizes, length_of(link_vector(joints, 1)), error);
        if (link.IsNull()) return {};
        const double axis_length = length_of(axis);
        const gp_Dir hinge(axis.x / axis_length, axis.y / axis_length, axis.z / axis_length);
        const auto target = [&](std::size_t i) {
          const gp_Dir along = to_dir(link_vector(joints, i));
          // Crossing twice gives the hinge axis with its slight lean along the link removed, so x
          // is exactly square to the link. The local knuckles run along x and so land on the hinge
          // axis: along (0, 0, 1) and hinge (1, 0, 0) give (0, -1, 0), then (1, 0, 0).
          return gp_Ax3(to_pnt(joints[i - 1]), along, along.Crossed(hinge.Crossed(along)));
        };
        return place_links(link, gp_Ax3(kLocalOrigin, kLocalZ, kLocalX), joints.size() - 1, target, error);
      },
      [&](const Standard_Failure& failure) {
        error.set(kHingeChainFailed, {{"because", failure_reason(failure)}});
        return Solid{};
      });
}

}  // namespace kelvo::kernel
