#pragma once
// The one refusal of a face index past a body's face list, for every operation that names faces,
// and the walk over a list of faces that each must name once.
#include <cstdint>
#include <vector>

#include "kelvo/message_template.hpp"
#include "kernel/kernel_error.hpp"
#include "kernel/solid.hpp"

namespace kelvo::kernel {

// A face index past a body's faces, in the words of the edits that take one face by its index.
inline constexpr MessageTemplate kFaceIndexPastBody{
    "kernel.body_only_faces_no_face_index_2",
    "That body has only {faces, plural, one {# face} other {# faces}}, so there is no face at "
    "index {index}. Read query.tree at depth 3 and name one of the positions it reports."};

inline constexpr MessageTemplate kFaceIndexPastEnd{
    "kernel.body_only_faces_no_face_index",
    "That body has only {faces, plural, one {# face} other {# faces}}, so there is no face at "
    "index {index}"};

// True when every index names a face of the body; otherwise the first that does not is refused.
inline bool check_face_indices(const Shape& body, const std::vector<std::uint64_t>& faces,
                               KernelError& error) {
  const std::uint64_t face_count = body.face_count();
  for (const std::uint64_t index : faces) {
    if (index >= face_count) {
      error.set(kFaceIndexPastEnd, {{"faces", face_count}, {"index", index}});
      return false;
    }
  }
  return true;
}

// Each index in list order must name a face of the body (else `past_end`, with `faces` and
// `index`) and must not repeat one named before it (else `named_twice`, with `face`); the first
// problem found is refused. Operations whose sentences point the user somewhere of their own pass
// their own `past_end`.
inline bool check_distinct_face_indices(const Shape& body, const std::vector<std::uint64_t>& faces,
                                        const MessageTemplate& past_end,
                                        const MessageTemplate& named_twice, KernelError& error) {
  const std::uint64_t face_count = body.face_count();
  std::vector<bool> named(face_count, false);
  for (const std::uint64_t index : faces) {
    if (index >= face_count) {
      error.set(past_end, {{"faces", face_count}, {"index", index}});
      return false;
    }
    if (named[index]) {
      error.set(named_twice, {{"face", index}});
      return false;
    }
    named[index] = true;
  }
  return true;
}

}  // namespace kelvo::kernel
