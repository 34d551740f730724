#pragma once
// The top-level "id" of a text frame the bus has no room to keep, found as its bytes go by: the
// frame is read to its end and dropped, so that the connection goes on, and its refusal is still
// answered under the id its sender waits on, wherever in the frame the id stands (a writer that
// sorts its members puts it after the content). Nothing of the frame is kept but that id, and no
// more of it than an id may hold.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvo::net {

class FrameIdScanner {
public:
  // The most bytes of an id as written, its quotes and escapes included: past it the frame names
  // no id this side can answer under.
  static constexpr std::size_t most_id_bytes = 64u << 10;

  void take(std::string_view bytes) {
    for (const char c : bytes) {
      if (state_ == State::done) return;
      step(c);
    }
  }

  // The id member as a frame of its own, {"id":"..."}, for the reader of a whole frame's id; empty
  // when the frame gave none as text at its top level.
  std::string id_member() const { return found_ ? "{\"id\":" + id_ + "}" : std::string(); }

private:
  enum class State : std::uint8_t { before, key_wanted, in_key, colon_wanted, value_wanted, in_value, in_id, done };

  void step(char c) {
    const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (in_string_) {
      if (escaped_) {
        escaped_ = false;
      } else if (c == '\\') {
        escaped_ = true;
      } else if (c == '"') {
        in_string_ = false;
        if (state_ == State::in_key) state_ = State::colon_wanted;
        if (state_ == State::in_id) {
          id_.push_back(c);
          found_ = true;
          finish();
        }
        return;
      }
      // A name written with an escape is taken for another than "id".
      if (state_ == State::in_key && key_.size() < 3) key_.push_back(c);
      if (state_ == State::in_id) {
        if (id_.size() + 1 >= most_id_bytes) return finish();
        id_.push_back(c);
      }
      return;
    }
    if (blank) return;
    if (depth_ > 1) {
      // Inside a member's value: only its end matters.
      if (c == '"') in_string_ = true;
      if (c == '{' || c == '[') ++depth_;
      if (c == '}' || c == ']') --depth_;
      return;
    }
    switch (state_) {
      case State::before:
        if (c != '{') return finish();
        depth_ = 1;
        state_ = State::key_wanted;
        return;
      case State::key_wanted:
        if (c != '"') return finish();
        in_string_ = true;
        key_.clear();
        state_ = State::in_key;
        return;
      case State::colon_wanted:
        if (c != ':') return finish();
        state_ = State::value_wanted;
        return;
      case State::value_wanted:
        // An id that is no text names no request, nor does anything after it.
        if (key_ == "id") {
          if (c != '"') return finish();
          in_string_ = true;
          id_.assign(1, c);
          state_ = State::in_id;
          return;
        }
        state_ = State::in_value;
        [[fallthrough]];
      case State::in_value:
        if (c == ',') {
          state_ = State::key_wanted;
        } else if (c == '}') {
          finish();
        } else if (c == '"') {
          in_string_ = true;
        } else if (c == '{' || c == '[') {
          ++depth_;
        }
        return;
      case State::in_key:
      case State::in_id:
      case State::done:
        return;
    }
  }

  void finish() { state_ = State::done; }

  State state_ = State::before;
  std::size_t depth_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool found_ = false;
  std::string key_;  // the member's name, as far as it can still be "id"
  std::string id_;   // the id's text as written, its quotes included
};

}  // namespace kelvo::net
