/*
 * Answers questions about a view that depend on the views above it: where it sits on the page,
 * which way it faces, which break it takes and how it is described. The climbs up the parent links
 * are bounded by kMaxViewParentLinks, so a chain that loops back still ends. view_look gathers the
 * results, taking the basis from view_basis_of and the break from effective_view_break.
 */
#include "drawing/view_chains.hpp"

#include <cmath>
#include <numbers>
#include <variant>
#include <vector>

namespace kelvo::drawing {
namespace view_chains_detail {

struct ProjectedFold {
  doc::ProjectionSide side;
};
struct AuxiliaryFold {
  double angle;
};
using Fold = std::variant<ProjectedFold, AuxiliaryFold>;

}  // namespace view_chains_detail

using namespace view_chains_detail;

// Sums the offsets up to the first view with a page place of its own, a base view or a detail,
// then adds that place. With a base at (100, 100), a view 50 to its right and another 40 above
// that one, the last sits at (150, 140).
Vec2 view_page_position(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection) {
  Vec2 shift;
  const doc::View* current = &view;
  for (int links = 0; has_parent(*current) && !current->detail;) {
    if (current->auxiliary) {
      const Vec2 along = hinge_direction(current->auxiliary->angle, projection);
      shift.x += along.x * current->offset;
      shift.y += along.y * current->offset;
    } else {
      switch (current->side) {
        case doc::ProjectionSide::left: shift.x -= current->offset; break;
        case doc::ProjectionSide::above: shift.y += current->offset; break;
        case doc::ProjectionSide::below: shift.y -= current->offset; break;
        default: shift.x += current->offset; break;
      }
    }
    const doc::View* parent = parent_view(sheet, *current);
    if (parent == nullptr) break;
    current = parent;
    if (++links == kMaxViewParentLinks) break;
  }
  return {current->x + shift.x, current->y + shift.y};
}

ViewBasis view_basis_of(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection) {
  std::vector<Fold> folds;  // lowest first
  const doc::View* current = &view;
  for (int links = 0; has_parent(*current);) {
    if (current->auxiliary) folds.emplace_back(AuxiliaryFold{current->auxiliary->angle});
    else if (!current->detail) folds.emplace_back(ProjectedFold{current->side});
    const doc::View* parent = parent_view(sheet, *current);
    if (parent == nullptr) break;
    current = parent;
    if (++links == kMaxViewParentLinks) break;
  }
  ViewBasis basis = standard_view_basis(current->direction);
  // Folds are applied from the root down, because each one turns the basis its parent ended with.
  // A detail added none, so it faces as its parent does.
  for (auto fold = folds.rbegin(); fold != folds.rend(); ++fold) {
    if (const auto* projected = std::get_if<ProjectedFold>(&*fold)) {
      basis = projected_view_basis(basis, projected->side, projection);
    } else {
      basis = auxiliary_view_basis(basis, std::get<AuxiliaryFold>(*fold).angle);
    }
  }
  return basis;
}

EffectiveBreak effective_view_break(const doc::Sheet& sheet, const doc::View& view) {
  if (view.broken) return {*view.broken, true, doc::number_of(view)};
  const doc::View* current = &view;
  const doc::View* owner = nullptr;
  for (int links = 0; owner == nullptr;) {
    if (!has_parent(*current) || current->detail || current->auxiliary) return {};
    const doc::View* parent = parent_view(sheet, *current);
    if (parent == nullptr || ++links > kMaxViewParentLinks) return {};
    if (parent->broken) owner = parent;
    current = parent;
  }
  // Every view between the two has to pass the break on to the one below it.
  for (const doc::View* link = &view; link != owner; link = parent_view(sheet, *link)) {
    // The owner's own side is not tested. With the break on A, B made off A and C off B, the sides
    // of C and B are.
    if (!child_inherits_break(link->side, owner->broken->axis)) return {};
  }
  return {*owner->broken, true, doc::number_of(*owner)};
}

std::string_view page_direction_name(const ViewBasis& paper, const ViewBasis& view) {
  const double du = dot3(view.normal, paper.right);
  const double dv = dot3(view.normal, paper.up);
  // The larger component wins and a tie goes to the horizontal: du -0.8 with dv 0.6 is left.
  if (std::abs(du) >= std::abs(dv)) return du >= 0.0 ? "right" : "left";
  return dv >= 0.0 ? "up" : "down";
}

std::string_view sight_direction_name(const ViewBasis& paper, const ViewBasis& section) {
  ViewBasis sight = section;
  sight.normal = scale3(section.normal, -1.0);
  return page_direction_name(paper, sight);
}

ViewLook view_look(const doc::Sheet& sheet, const doc::View& view, doc::ProjectionAngle projection) {
  ViewLook look;
  const ViewBasis basis = view_basis_of(sheet, view, projection);
  if (!view.flatPattern) {
    if (const std::optional<doc::ViewDirection> matched = standard_direction_of(basis)) {
      look.direction = *matched;
      look.rotation = rotation_from_standard(basis, *matched);
    } else if (!has_auxiliary_lineage(sheet, view)) {
      // No standard direction matched and no auxiliary fold accounts for it, so the root's
      // direction is used and the rotation keeps its default. Flat patterns and unmatched
      // auxiliary views are left without a direction.
      look.direction = root_direction(sheet, view);
    }
  }
  look.cut = effective_view_break(sheet, view);
  if (view.section) {
    if (const doc::View* parent = parent_view(sheet, view)) {
      look.section_arrow = sight_direction_name(view_basis_of(sheet, *parent, projection), basis);
    }
  }
  look.effective_scale = view_effective_scale(sheet, view);
  return look;
}

}  // namespace kelvo::drawing
