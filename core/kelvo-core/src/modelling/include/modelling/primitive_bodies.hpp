#pragma once
// What the primitive bodies' commands share: the arguments beside their sizes, and the tail that
// turns a built shape into a new body.
#include <cstdint>
#include <string>

#include "bus/command/arguments.hpp"
#include "bus/command/outcome.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"
#include "modelling/geometry_arguments.hpp"

namespace kelvo::bus {

struct Context;

TextField body_name_field();
// The display density of a curved primitive: 3 to 512 segments a turn, 64 when absent.
IntegerField segments_field(std::string description);
std::uint32_t read_segments(const IntegerField& field, const json& args);
// The primitive's own point (its corner, base centre or centre), each absent axis 0.
PointField origin_field();
SchemaField occurrence_field();
SchemaField group_field();

// Once the kernel has built the shape (or refused it, in `error`): the refusal, or the feature
// number drawn and the body added as one "Create <name>" step. The number is drawn only here, so a
// refused call leaves the document's numbering as it was.
Outcome add_primitive_body(Context& context, std::string shape_word, kernel::Solid built,
                           const kernel::KernelError& error, std::uint32_t segments, doc::PlacementNumber placement);

}  // namespace kelvo::bus
