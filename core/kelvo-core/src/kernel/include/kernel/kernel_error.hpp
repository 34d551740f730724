#pragma once
// The failure record of every kernel operation. Plain data without Open CASCADE or JSON, so that
// every library can hold one; the commands write its message object.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kelvo/message_record.hpp"
#include "kelvo/message_template.hpp"

namespace kelvo::kernel {

// A sentence carried inside another one, as data every library can hold.
using kelvo::MessageArgument;
using kelvo::MessageArguments;
using kelvo::MessageRecord;


// How one body of several (a file's, a paste's) fared in the geometry check.
struct FaceCheckCount {
  std::uint64_t index = 0;     // the body's position among them, from 0
  std::uint64_t total = 0;     // bodies
  std::uint64_t faces = 0;     // faces of this body
  std::uint64_t affected = 0;  // of those, the faces failing the check
  std::uint64_t failing = 0;   // bodies failing the check, this one included

  bool operator==(const FaceCheckCount&) const = default;
};

struct KernelError {
  // What callers branch on; only invalid_argument changes the refusal code.
  enum class Kind : std::uint8_t {
    failed = 0,
    invalid_argument = 1,
    stop_missed = 2,
    stop_partial = 3,
    result_invalid = 4,
    crosses_axis = 5,
    edge_not_between_faces = 6,
    degenerate = 7,
    path_misses_profile = 8,
    closed_path_twist = 9,
    rail_conflict = 10,
    rail_misses_path = 11,
    face_not_tapered = 12,
    path_hard_corner = 13,
    station_beyond_path = 14,
    no_effect = 15,
    ambiguous_point = 16,
    extension_impossible = 17,
    boundary_not_one_loop = 18,
    continuity_unmet = 19,
    no_enclosed_cell = 20,
    faces_cannot_stretch = 21,
    kerf_closes = 22,
    edge_smooth = 23,            // with edge: its two faces meet tangent, with no corner to blend
    sizes_differ_on_chain = 24,  // with edges: two named edges of one tangent chain, the earlier first
    // A cut came back without material though the tool holds too little, or lies too far inside,
    // to take all of the body: the boolean failed, not the design.
    material_lost = 25,
    // A wall the builders could not make, though a thicker one builds: it was too thin, not too
    // thick, whatever the builders' own sentence would have said.
    wall_too_thin = 26,
    // With faces: every cut of a thread took far less from these walls than their grooves hold.
    groove_short = 27,
    // With faces: the body lacks the material the groove takes beside these walls, which no cut of
    // it could take whole.
    groove_outside_body = 28,
  };

  // Import healing state, read by the import command to choose its hint.
  enum Healing : std::uint8_t { healing_none = 0, healing_untried = 1, healing_insufficient = 2 };

  struct Station {
    double station = 0.0;  // arc length from the path's start, mm
    double length = 0.0;   // the path's length, mm
  };

  struct FaceAtFault {
    std::uint64_t index = 0;
    bool named = false;  // the caller named this face (rather than it failing as a neighbour)
  };

  // The sentence, first letter lowered so that another sentence can embed it. Non-empty exactly
  // when the record reports a failure.
  std::string message;
  Kind kind = Kind::failed;
  std::uint8_t healing = healing_none;
  std::optional<FaceCheckCount> invalid_body;  // the first body of a file or paste that fails
  std::optional<Station> station;  // with path_hard_corner and station_beyond_path
  std::optional<FaceAtFault> face;  // with face_not_tapered
  std::vector<std::uint64_t> edges;  // junction edges, with boundary_not_one_loop; see sizes_differ_on_chain
  std::optional<std::uint64_t> edge;  // the one edge at fault
  std::vector<std::uint64_t> faces;  // with groove_short and groove_outside_body
  std::optional<bool> kerf_hole;  // with kerf_closes: a hole (true) or the outline (false)
  // Views of program constants, never of owned text, so copies stay valid.
  std::string_view key;
  std::string_view message_template;
  MessageArguments arguments;
  // `message` as `set` left it: tells whether the sentence is still the template's rendering.
  std::string rendering;

  // Records a sentence: renders the template, lowers its first letter (unless the second is a
  // capital too) and keeps the rendering. Leaves the kind and every payload as they are.
  void set(std::string_view message_key, std::string_view english_template, MessageArguments message_arguments = {});
  void set(const MessageTemplate& constant, MessageArguments message_arguments = {}) {
    set(constant.id, constant.text, std::move(message_arguments));
  }

  bool reports_failure() const { return !message.empty(); }
  // This failure as an argument of an enclosing one: the key and arguments only while `message` is
  // still the rendering.
  MessageRecord to_message() const;
};

}  // namespace kelvo::kernel
