/*
 * One macro list is expanded twice, once into the enumerators and once into an array of their wire
 * spellings, so the two share one order. That shared order is what both lookups rest on: a code's
 * numeric value is its index in the array. Going from code to text is a direct index, and going
 * back is a search that casts the index found to the code. Everything is constexpr, so either
 * direction can also be used at compile time.
 */
#pragma once
// The codes a refusal carries, each with its one wire spelling. The code is what a client branches
// on; the sentence beside it says the rest, so a new code is worth adding only for a new way out.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// Each row gives the enumerator and then its spelling, and every row but the last needs its
// trailing backslash. Inserting a row in the middle renumbers the codes after it but leaves their
// spellings alone, so the text and not the number is what can be kept or sent.
#define KELVO_ERROR_CODES(code)                                    \
  code(access_denied, "ACCESS_DENIED")                             \
  code(bad_request, "BAD_REQUEST")                                 \
  code(cancelled, "CANCELLED")                                     \
  code(config_unreadable, "CONFIG_UNREADABLE")                     \
  code(document_unreadable, "DOCUMENT_UNREADABLE")                 \
  code(file_locked, "FILE_LOCKED")                                 \
  code(import_failed, "IMPORT_FAILED")                             \
  code(invalid_argument, "INVALID_ARGUMENT")                       \
  code(invalid_constraint, "INVALID_CONSTRAINT")                   \
  code(invalid_cursor, "INVALID_CURSOR")                           \
  code(invalid_path, "INVALID_PATH")                               \
  code(kernel_op_failed, "KERNEL_OP_FAILED")                       \
  code(model_changed, "MODEL_CHANGED")                             \
  code(no_calibration_store, "NO_CALIBRATION_STORE")               \
  code(no_document, "NO_DOCUMENT")                                 \
  code(no_mcp_server, "NO_MCP_SERVER")                             \
  code(no_render_provider, "NO_RENDER_PROVIDER")                   \
  code(not_a_render_provider, "NOT_A_RENDER_PROVIDER")             \
  code(nothing_to_meet, "NOTHING_TO_MEET")                         \
  code(nothing_to_redo, "NOTHING_TO_REDO")                         \
  code(nothing_to_undo, "NOTHING_TO_UNDO")                         \
  code(pause_not_yours, "PAUSE_NOT_YOURS")                         \
  code(paused_by_user, "PAUSED_BY_USER")                           \
  code(profile_open, "PROFILE_OPEN")                               \
  code(rate_limited, "RATE_LIMITED")                               \
  code(render_failed, "RENDER_FAILED")                             \
  code(render_timeout, "RENDER_TIMEOUT")                           \
  code(result_invalid, "RESULT_INVALID")                           \
  code(schema_validation_failed, "SCHEMA_VALIDATION_FAILED")       \
  code(topology_reference_ambiguous, "TOPOLOGY_REFERENCE_AMBIGUOUS") \
  code(topology_reference_gone, "TOPOLOGY_REFERENCE_GONE")         \
  code(undo_not_yours, "UNDO_NOT_YOURS")                           \
  code(unknown_command, "UNKNOWN_COMMAND")                         \
  code(unknown_entity, "UNKNOWN_ENTITY")                           \
  code(unknown_render_request, "UNKNOWN_RENDER_REQUEST")          \
  code(no_printer_store, "NO_PRINTER_STORE")                       \
  code(printer_certificate, "PRINTER_CERTIFICATE")                 \
  code(confirmation_required, "CONFIRMATION_REQUIRED")             \
  code(document_busy, "DOCUMENT_BUSY")

namespace kelvo {

// Keeps the name and drops the spelling: access_denied becomes 0, bad_request 1, cancelled 2.
#define KELVO_ERROR_CODE_ENUMERATOR(name, spelling) name,
// One byte holds the value, which limits the list to 256 codes.
enum class ErrorCode : std::uint8_t { KELVO_ERROR_CODES(KELVO_ERROR_CODE_ENUMERATOR) };
#undef KELVO_ERROR_CODE_ENUMERATOR

#define KELVO_ERROR_CODE_SPELLING(name, spelling) std::string_view(spelling),
// The element type and the length are both deduced from the list, so a new row needs no count
// changed here.
inline constexpr std::array error_code_spellings{KELVO_ERROR_CODES(KELVO_ERROR_CODE_SPELLING)};
#undef KELVO_ERROR_CODE_SPELLING

// Index 2, for example, gives "CANCELLED". There is no range check, so the value must be one of
// the enumerators and not a number cast from elsewhere.
constexpr std::string_view wire_code(ErrorCode code) { return error_code_spellings[static_cast<std::size_t>(code)]; }

// The code a wire spelling names; none for a spelling this core does not know.
constexpr std::optional<ErrorCode> error_code_named(std::string_view spelling) {
  for (std::size_t i = 0; i < error_code_spellings.size(); ++i) {
    // The comparison is exact, case included: "CANCELLED" is found at index 2, "cancelled" is not
    // found at all. If two rows shared a spelling, the earlier one would be returned.
    if (error_code_spellings[i] == spelling) return static_cast<ErrorCode>(i);
  }
  return std::nullopt;
}

}  // namespace kelvo

#undef KELVO_ERROR_CODES
