#pragma once
// Process-wide kernel facts and the checks shared by every operation; no Open CASCADE here.
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "kernel/kernel_error.hpp"
#include "kernel/types.hpp"

namespace kelvo::kernel {

// True in this build: the geometry kernel is always built in.
bool available();

// Call once at start-up, on the main thread. A fault (bad memory access, bus error, illegal
// instruction, integer division by zero) raised inside a guarded kernel call becomes a kernel
// failure instead of ending the process. Floating-point traps stay off. The dispositions of the
// console control signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are left as they were, and a fault
// outside a guarded kernel call still ends the process the default way.
void install_fault_handlers();

// What a thrown geometry-kernel failure says of itself: its type, then ": " and its message when
// it has one ("Standard_DomainError: ..."). Nothing for anything else, so that code which must not
// see the kernel's types can still describe what escaped from it.
std::optional<std::string> describe_kernel_failure(const std::exception_ptr& thrown);

// Lengths from commands must be finite and lie in [1e-6, 1e7] mm. `what` names the dimension
// in the message ("width", "fillet_radius", ...). Sets no kind.
inline constexpr double kMinimumLength = 1e-6;
inline constexpr double kMaximumLength = 1e7;
bool check_length(double value, std::string_view what, KernelError& error);

// A number as a message argument: the default stream form, six significant digits ("1e-06").
std::string stream_number_text(double value);

// The angle of a point about the frame's axis, atan2(second, first), from -pi to pi.
double frame_angle_of(const AxisFrame& frame, const Vec3& point);
// The angle lies on the counter-clockwise arc from start to end (the end included).
bool angle_within_arc(double start, double end, double angle);

}  // namespace kelvo::kernel
