#pragma once
// What the file readers and writers share around their Open CASCADE work: the refusals several of
// them give, the guard every entry runs under, the translators' console output, and bytes read as a
// stream without a copy.
#include <Standard_Failure.hxx>

#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "shape/occt_guard.hpp"

namespace kelvo::kernel {

inline constexpr MessageTemplate kNothingToExport{
    "kernel.nothing_export_select_create_least_body",
    "There is nothing to export — select or create at least one body and try again"};
inline constexpr MessageTemplate kExportBodyNoGeometry{"kernel.bodies_export_no_behind",
                                                       "One of the bodies to export has no geometry behind it"};
inline constexpr MessageTemplate kNamesPerBody{"kernel.list_body_names_must_entry_per",
                                               "The list of body names must have one entry per body being exported"};
inline constexpr MessageTemplate kRefusedImport{"kernel.refused_import", "The geometry kernel refused that import{because}"};
inline constexpr MessageTemplate kRefusedExport{"kernel.refused_export", "The geometry kernel refused that export{because}"};

// The name a format carries for a body that has none.
inline constexpr const char* kUnnamedBody = "Kelvo";

// Takes the translators' console printers away, once per process: the core's standard output
// carries only its own lines.
void quiet_translators();

// Runs `work` under run_guarded, the translators quiet. An Open CASCADE failure, or a standard exception (memory running
// out on the counts a file gives), replaces whatever `error` held with `refusal`, the failure's
// text as {because}, and gives an empty result.
template <class Work>
auto guarded_exchange(const MessageTemplate& refusal, KernelError& error, Work&& work) -> decltype(work()) {
  using Result = decltype(work());
  const auto refuse = [&](std::string because) {
    error = KernelError{};
    error.set(refusal, {{"because", std::move(because)}});
    return Result{};
  };
  quiet_translators();
  try {
    return run_guarded(std::forward<Work>(work),
                       [&](const Standard_Failure& failure) { return refuse(failure_reason(failure)); });
  } catch (const std::bad_alloc&) {
    return refuse(": there was not enough memory");
  } catch (const std::exception& failure) {
    std::string_view said = failure.what();
    while (!said.empty() && (said.back() == ' ' || said.back() == '\n' || said.back() == '\r' || said.back() == '\t')) {
      said.remove_suffix(1);
    }
    return refuse(said.empty() ? std::string(": a library it calls failed without a reason")
                               : std::string(": ") + std::string(said));
  }
}

// Reads the bytes in place, seeking included; they must outlive the stream.
class MemoryBuffer : public std::streambuf {
public:
  explicit MemoryBuffer(std::string_view bytes);

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
};

}  // namespace kelvo::kernel
