/*
 * Cuts the folder name out of the marker as a view, copying no text.
 */
#include "build_values.hpp"

namespace kelvo::shell::build {

std::string_view data_folder_name() {
  std::string_view marker = data_folder_marker;
  marker.remove_prefix(marker.find('=') + 1);
  marker.remove_suffix(1);  // the closing ";"
  return marker;
}

}  // namespace kelvo::shell::build
