#include "step_labels.hpp"

#include <array>
#include <stdexcept>

namespace kelvo::doc {
namespace {

constexpr std::array<MessageTemplate, 26> kStepLabels{{
    {"history.label.create_parameter", "Create parameter {name}"},
    {"history.label.create_component", "Create component {name}"},
    {"history.label.create_folder", "Create folder {name}"},
    {"history.label.create_timeline_group", "Create timeline group {name}"},
    {"history.label.create_drawing", "Create drawing {name}"},
    {"history.label.create", "Create {name}"},
    {"history.label.place", "Place {name}"},
    {"history.label.move_one_placement", "Move 1 placement"},
    {"history.label.move_placements", "Move {count} placements"},
    {"history.label.move_one_body", "Move 1 body"},
    {"history.label.move_bodies", "Move {count} bodies"},
    {"history.label.rotate_one_placement", "Rotate 1 placement"},
    {"history.label.rotate_placements", "Rotate {count} placements"},
    {"history.label.rotate_one_body", "Rotate 1 body"},
    {"history.label.rotate_bodies", "Rotate {count} bodies"},
    {"history.label.scale_one_placement", "Scale 1 placement"},
    {"history.label.scale_placements", "Scale {count} placements"},
    {"history.label.scale_one_body", "Scale 1 body"},
    {"history.label.scale_bodies", "Scale {count} bodies"},
    {"history.label.joint_revolute", "Revolute joint {child} to {parent}"},
    {"history.label.joint_slider", "Slider joint {child} to {parent}"},
    {"history.label.joint_cylindrical", "Cylindrical joint {child} to {parent}"},
    {"history.label.joint_pin_slot", "PinSlot joint {child} to {parent}"},
    {"history.label.joint_planar", "Planar joint {child} to {parent}"},
    {"history.label.joint_ball", "Ball joint {child} to {parent}"},
    {"history.label.joint_rigid", "Rigid joint {child} to {parent}"},
}};

}  // namespace

std::span<const MessageTemplate> step_labels() { return kStepLabels; }

const MessageTemplate& step_label(std::string_view id) {
  for (const MessageTemplate& entry : kStepLabels) {
    if (entry.id == id) return entry;
  }
  throw std::invalid_argument("no step label " + std::string(id));
}

std::string label_with_name(const MessageTemplate& entry, std::string_view name) {
  return render_message(entry.text, json{{"name", name}});
}

}  // namespace kelvo::doc
