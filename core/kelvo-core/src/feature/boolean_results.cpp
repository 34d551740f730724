#include "feature/boolean_results.hpp"

#include "kernel/mass_properties.hpp"
#include "kernel/separation.hpp"

namespace kelvo::feature {

double result_volume(const kernel::Solid& result, kernel::KernelError& error) {
  return result.empty() ? 0.0 : kernel::mass_properties(result.shape, error).volume;
}

std::size_t result_solid_count(const kernel::Solid& result, kernel::KernelError& error) {
  if (result.empty()) return 0;
  // Counting the lumps measures each one; one solid needs no count.
  if (!kernel::holds_several_solids(result.shape)) return 1;
  return kernel::separate_solids_without_origins(result.shape, error).size();
}

}  // namespace kelvo::feature
