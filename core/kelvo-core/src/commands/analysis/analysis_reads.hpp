#pragma once
// The reads the requirement and variant commands run for themselves, each as the command that
// answers it runs it: the same refusal, word for word, and the same figures, with no reply written
// and read back.
#include <optional>
#include <string>
#include <vector>

#include "analysis/build_fit.hpp"
#include "analysis/face_reads.hpp"
#include "analysis/mass_report.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/geometry.hpp"
#include "kelvo/json.hpp"

namespace kelvo::doc {
class Document;
}

namespace kelvo::bus {

// The bodies each read's command is taught besides exact solids: a command that runs the read for
// itself refuses the others as the registry refuses them for that command.
inline constexpr Representations wall_read_representations = Representations::exact;
inline constexpr Representations build_fit_representations = Representations::mesh;
inline constexpr Representations mass_read_representations = Representations::mesh;

// query.wall_thickness: the wall behind each face of the body.
struct WallsRead {
  std::optional<Outcome> refusal;
  std::vector<analysis::FaceWallRow> rows;
};
WallsRead read_walls(const doc::Document& document, const std::string& body_id);

// query.build_fit: the body's box and the plan of its pieces for a build volume.
struct BuildFitRead {
  std::optional<Outcome> refusal;
  Box box;
  analysis::BuildFitPlan plan;
};
BuildFitRead read_build_fit(const doc::Document& document, const std::string& body_id, const Vec3& volume);

// query.mass_properties: the bodies `entities` names (every body without it), weighed at `density`
// or their materials about the frame `frame` names.
struct MassRead {
  std::optional<Outcome> refusal;
  analysis::InertiaFrame frame;
  analysis::MassReport report;
};
MassRead read_mass(const doc::Document& document, const json* entities, std::optional<double> density,
                   const std::string& frame);

}  // namespace kelvo::bus
