// Faults inside Open CASCADE become failures of the kernel call that ran into them.
//
// Open CASCADE's own handlers turn a fault into a jump to the nearest OCC_CATCH_SIGNALS, which
// rethrows it as a Standard_Failure (every kernel entry runs inside one, see occt_guard.hpp).
// Installed as they come, they would also take the console control signals from the core and
// turn a fault anywhere else in the process into exit(1). So the console signals keep the
// dispositions they had, and each fault signal goes to Open CASCADE only while the faulting
// thread is inside a guarded call; elsewhere the process dies of the signal as it would have.
#include <OSD.hxx>
#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

#include <signal.h>

#include <array>
#include <cctype>
#include <mutex>
#include <string>
#include <string_view>

#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {

namespace {

constexpr std::array<int, 4> kConsoleSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 5> kFaultSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGSYS};

// Open CASCADE's handler of each fault signal, in kFaultSignals order; written once before the
// forwarding handler is installed and only read afterwards.
std::array<struct sigaction, kFaultSignals.size()> occt_actions{};

int fault_slot(int signal_number) {
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    if (kFaultSignals[i] == signal_number) return static_cast<int>(i);
  }
  return -1;
}

bool is_real_handler(const struct sigaction& action) {
  if (action.sa_flags & SA_SIGINFO) return action.sa_sigaction != nullptr;
  return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

void die_by_default(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // A hardware fault repeats when the handler returns; a raised one is delivered again here.
  raise(signal_number);
}

void forward_fault(int signal_number, siginfo_t* info, void* context) {
  const int slot = fault_slot(signal_number);
  if (slot < 0 || !Standard_ErrorHandler::IsInTryBlock()) {
    die_by_default(signal_number);
    return;
  }
  const struct sigaction& occt = occt_actions[static_cast<std::size_t>(slot)];
  // Open CASCADE's handler jumps back to the guard and does not return.
  if (occt.sa_flags & SA_SIGINFO) {
    occt.sa_sigaction(signal_number, info, context);
  } else {
    occt.sa_handler(signal_number);
  }
  die_by_default(signal_number);
}

void install() {
  std::array<struct sigaction, kConsoleSignals.size()> console{};
  for (std::size_t i = 0; i < kConsoleSignals.size(); ++i) {
    sigaction(kConsoleSignals[i], nullptr, &console[i]);
  }
  OSD::SetSignal(OSD_SignalMode_Set, Standard_False);
  for (std::size_t i = 0; i < kConsoleSignals.size(); ++i) {
    sigaction(kConsoleSignals[i], &console[i], nullptr);
  }
  for (std::size_t i = 0; i < kFaultSignals.size(); ++i) {
    sigaction(kFaultSignals[i], nullptr, &occt_actions[i]);
    if (!is_real_handler(occt_actions[i])) continue;
    struct sigaction forward {};
    forward.sa_sigaction = &forward_fault;
    forward.sa_flags = SA_SIGINFO;
    sigemptyset(&forward.sa_mask);
    sigaction(kFaultSignals[i], &forward, nullptr);
  }
}

}  // namespace

void install_fault_handlers() {
  static std::once_flag once;
  std::call_once(once, &install);
}

std::string failure_reason(const Standard_Failure& failure) {
  const char* text = failure.GetMessageString();
  std::string_view said = text != nullptr ? std::string_view(text) : std::string_view();
  // Some carry only spaces or a line break, which read as nothing at all.
  while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.remove_suffix(1);
  while (!said.empty() && std::isspace(static_cast<unsigned char>(said.front()))) said.remove_prefix(1);
  if (!said.empty()) return std::string(": ") + std::string(said);
  // Many of Open CASCADE's failures carry no text; the kind of failure is all there is to say, and
  // a refusal that ends at "refused that export" says nothing at all.
  return std::string(": the geometry kernel raised ") + failure.DynamicType()->Name() + " without a reason";
}

std::optional<std::string> describe_kernel_failure(const std::exception_ptr& thrown) {
  if (!thrown) return std::nullopt;
  try {
    std::rethrow_exception(thrown);
  } catch (const Standard_Failure& failure) {
    return std::string(failure.DynamicType()->Name()) + failure_reason(failure);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kelvo::kernel
