// One accepted WebSocket client, from the moment its request passed the gate: once the upgrade is
// answered its own thread reads and parses frames (while that thread runs a command outside its
// loop, the thread that serves the loop for it answers control frames, and leaves the next data
// frame to it), and sends are written straight to its socket by whichever thread makes them. The threads of the whole bus are described at the head of
// ClientRoster.
#include "transport/listener_internals.hpp"

#include "transport/frame_id_scanner.hpp"

#include <sys/uio.h>

#include <array>
#include <boost/beast/websocket/detail/utf8_checker.hpp>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>

namespace kelvo::net {
namespace websocket_connection_detail {

// The batch open on this thread, if any.
thread_local WriteBatch* open_batch = nullptr;

// 1005, 1006 and 1015 stand for "no code" and for failures no frame can carry; the rest of
// 1000-2999 is kept for future definitions. Echoing any of them would make the bus break the
// protocol itself.
bool client_may_send_close_code(std::uint16_t code) {
  return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

bool close_reason_is_utf8(std::string_view text) {
  websocket::detail::utf8_checker checker;
  return checker.write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()) && checker.finish();
}

}  // namespace websocket_connection_detail

// An open connection. Until the upgrade is answered, frames sent to it wait in its queue; then its
// thread reads and parses the client's frames, answers pings and closes, and finishes writes the
// socket could not take at once. A frame's handler may hand work to run on that thread outside the
// loop (a command); meanwhile another thread may serve the loop, one thread at a time, so that the
// client's pings and close are still answered however long the work runs. A text message is read
// and handed on by the connection's own thread alone, so that its parse holds up no other client.
// Frames are written by whichever thread sends them, straight to the socket, under the
// connection's lock: a reply leaves the moment the command has its answer, without waking another
// thread.
class Connection final : public AcceptedConnection, public std::enable_shared_from_this<Connection> {
public:
  Connection(const ListenerOptions& options, SendBudget& budget, std::shared_ptr<FrameBudget> frames)
      : options_(options), budget_(budget), frames_(std::move(frames)) {}

  bool finished() const override { return finished_.load(); }

  void open() override {
    handlers_ = options_.on_connection ? options_.on_connection(shared_from_this()) : ConnectionHandlers{};
    if (handlers_.on_open) handlers_.on_open();
  }
  void attach(int fd) override {
    {
      std::lock_guard lock(mutex_);
      error_code ignored;
      socket_.assign(tcp::v4(), fd, ignored);
      fd_ = fd;
      answering_ = false;
      write_now();
    }
    thread_ = std::thread([self = shared_from_this()] { self->run(); });
  }
  void abandon(std::string failure) override {
    ended_ = true;
    {
      std::lock_guard lock(mutex_);
      note_.failed = true;
      note_.failure = std::move(failure);
      stop_writing();
    }
    report_end();
  }
  void join() override {
    if (thread_.joinable()) thread_.join();
  }
  void force_close() override {
    asio::post(ioc_, [self = shared_from_this()] { self->end(asio::error::operation_aborted); });
  }

  void send_text(SharedText text) override { enqueue(text_frame, std::move(text)); }
  void send_binary(std::string bytes) override {
    enqueue(binary_frame, std::make_shared<const std::string>(std::move(bytes)));
  }

  void close(std::uint16_t code, std::string reason) override { begin_close(code, std::move(reason), false); }

  std::size_t buffered_bytes() const override { return ended_.load() ? 0 : buffered_.load(); }

  std::size_t counted_bytes() const override {
    std::lock_guard lock(mutex_);
    return counted_ ? buffered_.load() : 0;
  }

  void shed(std::string reason) override { begin_close(1008, std::move(reason), true); }

  void run_outside_loop(std::function<void()> work) override { away_work_ = std::move(work); }

  void serve_while_away(const std::function<bool()>& enough) override {
    {
      std::lock_guard lock(away_mutex_);
      if (away_ != Away::out) return;
      away_ = Away::served;
    }
    served_ = true;
    bool wanted_back = false;
    while (!wanted_back && !resume_at_home_ && !enough() && ioc_.run_one() > 0) {
      std::lock_guard lock(away_mutex_);
      wanted_back = wanted_back_;
    }
    served_ = false;
    {
      std::lock_guard lock(away_mutex_);
      away_ = Away::left;
    }
    away_changed_.notify_all();
  }

  // The end of the batch this connection's events waited in: its own thread writes them, so one
  // command's events reach many clients in parallel, one hand-off and one write each.
  void write_batched() {
    std::lock_guard lock(mutex_);
    in_batch_ = false;
    std::move(held_.begin(), held_.end(), std::back_inserter(queue_));
    held_.clear();
    if (!queue_.empty() && !waiting_to_write_ && !socket_closed_) {
      waiting_to_write_ = true;
      post_to_self([](Connection& self) {
        std::lock_guard lock(self.mutex_);
        self.waiting_to_write_ = false;
        self.write_now();
      });
    }
  }

private:
  enum Opcode : std::uint8_t { continuation = 0, text_frame = 1, binary_frame = 2, close_frame = 8, ping = 9, pong = 10 };

  // What one read takes from the socket; payloads go on into the message, so this is all a
  // connection keeps for reading between messages.
  static constexpr std::size_t read_buffer_bytes = 64u << 10;
  // The most memory taken ahead for a message on the word of its frame header.
  static constexpr std::size_t message_reserve_limit = 1u << 20;

  struct Frame {
    std::array<char, 10> header{};
    std::uint8_t header_size = 0;
    SharedText payload;
    Opcode opcode = text_frame;
    std::size_t size() const { return header_size + (payload ? payload->size() : 0); }
  };

  static Frame make_frame(Opcode opcode, SharedText payload) {
    Frame frame;
    frame.opcode = opcode;
    const std::uint64_t length = payload ? payload->size() : 0;
    frame.header[0] = static_cast<char>(0x80 | opcode);
    if (length < 126) {
      frame.header[1] = static_cast<char>(length);
      frame.header_size = 2;
    } else if (length <= 0xFFFF) {
      frame.header[1] = 126;
      for (int i = 0; i < 2; ++i) frame.header[2 + i] = static_cast<char>(length >> (8 * (1 - i)));
      frame.header_size = 4;
    } else {
      frame.header[1] = 127;
      for (int i = 0; i < 8; ++i) frame.header[2 + i] = static_cast<char>(length >> (8 * (7 - i)));
      frame.header_size = 10;
    }
    frame.payload = std::move(payload);
    return frame;
  }

  template <typename F>
  void post_to_self(F work) {
    asio::post(ioc_, [weak = weak_from_this(), work = std::move(work)]() mutable {
      if (auto self = weak.lock()) work(*self);
    });
  }

  // ---- Writing (any thread, under the lock) ------------------------------------------------------

  void enqueue(Opcode opcode, SharedText data) {
    using namespace websocket_connection_detail;
    const std::size_t size = data->size();
    bool overflow = false;
    {
      std::lock_guard lock(mutex_);
      if (!accepting_) return;
      // Counted before the write, so a flush right after a send sees the bytes.
      if (buffered_.load() > 0 && buffered_.load() + size > options_.max_buffered_bytes) {
        overflow = true;
      } else {
        Frame frame = make_frame(opcode, std::move(data));
        add_bytes(frame.size());
        // Events wait apart from the queue, so a pong or a close is written past them at once. A
        // frame sent while some wait goes behind them, keeping the order they were sent in.
        if (open_batch && open_batch->answered_ != this) {
          held_.push_back(std::move(frame));
          if (!in_batch_) {
            in_batch_ = true;
            open_batch->touched_.push_back(shared_from_this());
          }
        } else if (!held_.empty()) {
          held_.push_back(std::move(frame));
        } else {
          queue_.push_back(std::move(frame));
          write_now();
        }
      }
    }
    if (overflow) {
      shed("the client stopped reading its messages while more than " + std::to_string(options_.max_buffered_bytes) +
           " bytes piled up");
      return;
    }
    if (budget_.total.load() > options_.max_total_buffered_bytes) budget_.over_budget();
  }

  void add_bytes(std::size_t size) {
    buffered_ += size;
    if (counted_) budget_.total += size;
  }
  void remove_bytes(std::size_t size) {
    buffered_ -= size;
    if (counted_) budget_.total -= size;
  }

  // Writes as much of the queue as the socket takes now, in one system call for up to 64 frames;
  // the rest is left to the connection's thread, which waits until the socket can take more.
  void write_now() {
    if (answering_ || socket_closed_ || waiting_to_write_) return;
    while (!queue_.empty()) {
      std::array<iovec, 128> pieces;
      std::size_t count = 0;
      std::size_t skip = written_of_front_;
      for (auto it = queue_.begin(); it != queue_.end() && count + 2 <= pieces.size(); ++it) {
        std::string_view parts[2] = {std::string_view(it->header.data(), it->header_size),
                                     it->payload ? std::string_view(*it->payload) : std::string_view()};
        for (std::string_view part : parts) {
          if (skip >= part.size()) {
            skip -= part.size();
            continue;
          }
          pieces[count++] = iovec{const_cast<char*>(part.data() + skip), part.size() - skip};
          skip = 0;
        }
      }
      msghdr message{};
      message.msg_iov = pieces.data();
      message.msg_iovlen = count;
      const ssize_t sent = ::sendmsg(fd_, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          waiting_to_write_ = true;
          post_to_self([](Connection& self) { self.wait_writable(); });
        } else {
          write_failure_ = error_code(errno, boost::system::system_category());
          post_to_self([](Connection& self) { self.end(self.write_failure_); });
          socket_closed_ = true;  // nothing more is written; the thread closes it
        }
        return;
      }
      consume(static_cast<std::size_t>(sent));
    }
  }

  void consume(std::size_t sent) {
    while (sent > 0 && !queue_.empty()) {
      const std::size_t left = queue_.front().size() - written_of_front_;
      if (sent < left) {
        written_of_front_ += sent;
        return;
      }
      sent -= left;
      remove_bytes(queue_.front().size());
      if (queue_.front().opcode == close_frame) post_to_self([](Connection& self) { self.close_frame_sent(); });
      queue_.pop_front();
      written_of_front_ = 0;
    }
  }

  // Drops every frame not yet begun: one half written must be finished, or the stream breaks.
  void drop_unsent() {
    auto first = queue_.begin();
    if (first != queue_.end() && written_of_front_ > 0) ++first;
    for (auto it = first; it != queue_.end(); ++it) remove_bytes(it->size());
    queue_.erase(first, queue_.end());
    for (const Frame& frame : held_) remove_bytes(frame.size());
    held_.clear();
  }

  // Queues a control frame ahead of every data frame not yet begun.
  void push_control(Frame frame) {
    add_bytes(frame.size());
    auto at = queue_.begin();
    if (at != queue_.end() && written_of_front_ > 0) ++at;
    queue_.insert(at, std::move(frame));
  }

  // ---- Closing ----------------------------------------------------------------------------------

  void begin_close(std::uint16_t code, std::string reason, bool release_budget) {
    {
      std::lock_guard lock(mutex_);
      if (!accepting_) return;
      accepting_ = false;
      drop_unsent();
      if (release_budget && counted_) {
        // The frame being written stays in buffered_ until it is done, but no longer counts
        // against the other clients.
        budget_.total -= buffered_.load();
        counted_ = false;
      }
      note_.by_server = true;
      note_.code = code;
      note_.reason = reason;
      std::string payload{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      payload += reason.substr(0, 123);  // a control frame carries at most 125 bytes
      push_control(make_frame(close_frame, std::make_shared<const std::string>(std::move(payload))));
      write_now();
    }
    // A client that reads nothing lets neither the frame being written nor the close frame
    // through: after the deadline the socket is closed under it.
    if (ioc_.get_executor().running_in_this_thread()) start_close_deadline();
    else post_to_self([](Connection& self) { self.start_close_deadline(); });
  }

  // ---- The connection's own thread ---------------------------------------------------------------

  void run() {
    read_some();
    // One handler at a time: a frame that hands work out of the loop is followed by that work.
    while (ioc_.run_one() > 0) {
      if (away_work_) step_out();
    }
    report_end();
  }

  // Runs the work a frame handed out, then takes the loop back from whoever served it meanwhile.
  void step_out() {
    const std::function<void()> work = std::move(away_work_);
    away_work_ = nullptr;
    {
      std::lock_guard lock(away_mutex_);
      away_ = Away::out;
    }
    work();
    std::unique_lock lock(away_mutex_);
    if (away_ == Away::served) {
      wanted_back_ = true;
      asio::post(ioc_, [] {});  // ends the serving thread's wait on the socket
      away_changed_.wait(lock, [this] { return away_ != Away::served; });
      wanted_back_ = false;
    }
    away_ = Away::home;
  }

  void report_end() {
    // The slot is free before anyone hears of the close, so a client told of it can take it.
    budget_.connection_ended();
    if (handlers_.on_close) handlers_.on_close(note_);
    finished_ = true;
  }

  void wait_writable() {
    socket_.async_wait(tcp::socket::wait_write, [self = shared_from_this()](error_code ec) {
      if (ec) return;  // the socket closed; the read side ends the connection
      std::lock_guard lock(self->mutex_);
      self->waiting_to_write_ = false;
      self->write_now();
    });
  }

  void close_frame_sent() {
    // Our answer to the client's close ends the exchange (the server closes the TCP connection
    // first); after a protocol error nothing more is read.
    bool received = false;
    {
      std::lock_guard lock(mutex_);
      received = close_received_;
    }
    close_sent_ = true;
    if (received || failing_) end(websocket::error::closed);
  }

  void read_some() {
    socket_.async_read_some(asio::buffer(input_.data() + input_end_, input_.size() - input_end_),
                            [self = shared_from_this()](error_code ec, std::size_t n) {
                              if (ec) {
                                self->end(ec);
                                return;
                              }
                              self->input_end_ += n;
                              self->take_input();
                            });
  }

  // Parses what has arrived and reads on. Bytes behind a frame that handed work out of the loop
  // wait for whichever thread serves the loop next, and a data frame that reaches a thread serving
  // it for this one waits for this connection's own thread.
  void take_input() {
    if (!served_) resume_at_home_ = false;
    if (!parse() || ended_.load()) return;
    if (resume_at_home_ || (away_work_ && input_end_ > 0)) {
      post_to_self([](Connection& self) { self.take_input(); });
    } else {
      read_some();
    }
  }

  enum class Header { need_more, ok, stop };

  // Parses every frame header and payload byte that has arrived; payloads go straight into the
  // message, so what stays behind is at most a header cut short. False once reading stops.
  bool parse() {
    std::size_t at = 0;
    bool keep_reading = true;
    while (true) {
      if (!in_frame_) {
        // Another thread serving the loop (the command thread, while this one runs a command)
        // answers control frames only: a text is read, and parsed, where no other client waits.
        if (served_ && at < input_end_ && (static_cast<std::uint8_t>(input_[at]) & 0x08) == 0) {
          resume_at_home_ = true;
          break;
        }
        const Header header = read_header(at);
        if (header == Header::need_more) break;
        if (header == Header::stop) {
          keep_reading = false;
          break;
        }
        in_frame_ = true;
      }
      const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(payload_left_, input_end_ - at));
      const bool taken = take_payload(input_.data() + at, available);
      at += available;
      if (!taken) {
        keep_reading = false;
        break;
      }
      payload_left_ -= available;
      if (payload_left_ > 0) break;
      in_frame_ = false;
      if (!frame_done()) {
        keep_reading = false;
        break;
      }
      if (away_work_) break;
    }
    input_end_ -= at;
    std::memmove(input_.data(), input_.data() + at, input_end_);
    return keep_reading;
  }

  // Reads one frame header at `at` when it has arrived whole.
  Header read_header(std::size_t& at) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(input_.data() + at);
    const std::size_t available = input_end_ - at;
    if (available < 2) return Header::need_more;
    const std::uint8_t length_code = bytes[1] & 0x7F;
    const std::size_t header_size = 2 + (length_code == 126 ? 2 : length_code == 127 ? 8 : 0) + 4;
    if (available < header_size) return Header::need_more;
    std::uint64_t length = length_code;
    if (length_code == 126) length = (std::uint64_t(bytes[2]) << 8) | bytes[3];
    if (length_code == 127) {
      length = 0;
      for (int i = 0; i < 8; ++i) length = (length << 8) | bytes[2 + i];
    }
    std::copy_n(bytes + header_size - 4, 4, mask_.begin());
    mask_at_ = 0;
    fin_ = (bytes[0] & 0x80) != 0;
    opcode_ = bytes[0] & 0x0F;
    payload_left_ = length;
    const bool reserved_bits = (bytes[0] & 0x70) != 0;
    const bool masked = (bytes[1] & 0x80) != 0;
    at += header_size;

    const bool control = opcode_ >= 8;
    if (reserved_bits || !masked || (length >> 63) != 0) return fail("the frame was malformed", 1002);
    if (control) {
      if (opcode_ != close_frame && opcode_ != ping && opcode_ != pong) return fail("unknown opcode", 1002);
      if (!fin_ || length > 125) return fail("a control frame was fragmented or too long", 1002);
      control_.clear();
      return Header::ok;
    }
    if (opcode_ != continuation && opcode_ != text_frame && opcode_ != binary_frame) {
      return fail("unknown opcode", 1002);
    }
    if ((opcode_ == continuation) != in_message_) return fail("a message was interleaved with another", 1002);
    if (opcode_ != continuation) {
      in_message_ = true;
      message_binary_ = opcode_ == binary_frame;
      message_.clear();
      utf8_.reset();
      no_room_.reset();
      hold_ = FrameHold(frames_, account_);
    }
    if (discarding_ || closing_ || no_room_) return Header::ok;
    if (message_binary_) {
      discarding_ = true;
      if (handlers_.on_binary) handlers_.on_binary();  // nothing of it is kept; the owner closes
      return Header::ok;
    }
    if (length > options_.max_message_bytes - message_.size()) {
      // Refused on the header's word: none of it is read into memory, and the owner closes.
      discarding_ = true;
      message_.clear();
      message_.shrink_to_fit();
      hold_.release();
      if (handlers_.on_oversized) handlers_.on_oversized();
      return Header::ok;
    }
    // The length is the client's word: memory grows with what arrives, not with what it claims.
    message_.reserve(message_.size() + std::min<std::uint64_t>(length, message_reserve_limit));
    return Header::ok;
  }

  // False once reading stops. Text is checked as it arrives: a message that can no longer be UTF-8
  // fails at once, not after the client has been allowed to send the rest of it.
  bool take_payload(const char* data, std::size_t size) {
    const bool control = opcode_ >= 8;
    if (!control && (discarding_ || closing_)) return true;
    if (!control && !no_room_) {
      if (const FrameBudget::Taken taken = hold_.grow(size); !taken) {
        // Read on to its end for its id, keeping none of it, so that it is refused in words and
        // the connection goes on.
        no_room_.emplace();
        no_room_->past = taken;
        // What was held against the bound, this message's own bytes so far not counted.
        if (taken.past == FrameBudget::Taken::Past::connection) no_room_->past.held -= std::min(taken.held, hold_.bytes());
        no_room_->scanner.take(message_);
        no_room_->bytes = message_.size();
        message_.clear();
        message_.shrink_to_fit();
        hold_.release();
      }
    }
    if (!control && no_room_) {
      no_room_->bytes += size;
      std::array<char, 4096> plain;
      for (std::size_t from = 0; from < size; from += plain.size()) {
        const std::size_t count = std::min(plain.size(), size - from);
        for (std::size_t i = 0; i < count; ++i) plain[i] = static_cast<char>(data[from + i] ^ mask_[mask_at_++ & 3]);
        no_room_->scanner.take(std::string_view(plain.data(), count));
      }
      return true;
    }
    std::string& target = control ? control_ : message_;
    const std::size_t start = target.size();
    target.append(data, size);
    for (std::size_t i = start; i < target.size(); ++i)
      target[i] = static_cast<char>(target[i] ^ mask_[mask_at_++ & 3]);
    if (control || message_binary_) return true;
    if (!utf8_.write(reinterpret_cast<const std::uint8_t*>(target.data() + start), target.size() - start)) {
      fail("the text frame was not valid UTF-8", 1007);
      return false;
    }
    return true;
  }

  // A whole frame has arrived. False once reading stops.
  bool frame_done() {
    if (opcode_ == ping) {
      std::lock_guard lock(mutex_);
      if (accepting_) {
        push_control(make_frame(pong, std::make_shared<const std::string>(control_)));
        write_now();
      }
      return true;
    }
    if (opcode_ == pong) return true;
    if (opcode_ == close_frame) return close_received();
    if (!fin_) return true;
    in_message_ = false;
    if (discarding_ || closing_) return true;
    if (no_room_) {
      const NoRoom ended = std::move(*no_room_);
      no_room_.reset();
      if (handlers_.on_no_room) handlers_.on_no_room(ended.scanner.id_member(), ended.bytes, ended.past);
      return true;
    }
    if (!utf8_.finish()) {
      fail("the text frame was not valid UTF-8", 1007);
      return false;
    }
    std::string text = std::move(message_);
    message_.clear();
    if (handlers_.on_text) handlers_.on_text(std::move(text), std::move(hold_));
    return true;
  }

  bool close_received() {
    using namespace websocket_connection_detail;
    std::uint16_t code = 0;
    std::string reason;
    if (control_.size() == 1) {
      fail("the close frame was malformed", 1002);
      return false;
    }
    if (control_.size() >= 2) {
      code = static_cast<std::uint16_t>((std::uint8_t(control_[0]) << 8) | std::uint8_t(control_[1]));
      reason = control_.substr(2);
      if (!client_may_send_close_code(code)) {
        fail("the close code was not one a client may send", 1002);
        return false;
      }
      if (!close_reason_is_utf8(reason)) {
        fail("the close reason was not valid UTF-8", 1007);
        return false;
      }
    }
    bool answer_to_ours = false;
    {
      std::lock_guard lock(mutex_);
      close_received_ = true;
      if (!accepting_) {
        answer_to_ours = true;
      } else {
        accepting_ = false;
        note_.code = code;
        note_.reason = reason;
        drop_unsent();
        std::string payload;
        if (code != 0) payload = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        push_control(make_frame(close_frame, std::make_shared<const std::string>(std::move(payload))));
        write_now();
      }
    }
    if (answer_to_ours) {
      end(websocket::error::closed);
      return false;
    }
    start_close_deadline();
    return true;  // the socket closes once our answer is written
  }

  // The client broke the protocol: the stream cannot be read further, so the connection closes as
  // soon as the close frame is out.
  Header fail(const std::string& reason, std::uint16_t code) {
    failing_ = true;
    begin_close(code, reason, false);
    // Our close may already be out (the bus had closed first): nothing is left to wait for.
    if (close_sent_) end(websocket::error::closed);
    return Header::stop;
  }

  void start_close_deadline() {
    closing_ = true;
    close_deadline_.expires_after(options_.handshake_timeout);
    close_deadline_.async_wait([weak = weak_from_this()](error_code ec) {
      if (auto connection = weak.lock(); connection && !ec) connection->end(asio::error::timed_out);
    });
  }

  void end(error_code ec) {
    if (ended_.exchange(true)) return;
    {
      std::lock_guard lock(mutex_);
      const bool clean = ec == websocket::error::closed || (note_.by_server && ec != asio::error::timed_out);
      note_.failed = !clean;
      if (note_.failed) note_.failure = ec.message();
      stop_writing();
      error_code ignored;
      socket_.close(ignored);
    }
    close_deadline_.cancel();
    // What a message cut short held goes back at once, not when the connection's object goes.
    message_.clear();
    message_.shrink_to_fit();
    hold_.release();
    if (handlers_.on_gone) handlers_.on_gone();
  }

  // Under the lock: nothing more is taken or written, and nothing left counts.
  void stop_writing() {
    accepting_ = false;
    if (counted_) budget_.total -= buffered_.load();
    counted_ = false;
    queue_.clear();
    held_.clear();
    socket_closed_ = true;
  }

  const ListenerOptions& options_;
  SendBudget& budget_;
  std::shared_ptr<FrameBudget> frames_;
  // What this connection's frames hold, those it reads and those its owner still has.
  std::shared_ptr<FrameBudget::Account> account_ = std::make_shared<FrameBudget::Account>();
  asio::io_context ioc_{1};
  tcp::socket socket_{ioc_};
  int fd_ = -1;
  asio::steady_timer close_deadline_{ioc_};
  ConnectionHandlers handlers_;
  std::thread thread_;

  // Shared with the threads that send, under the lock.
  mutable std::mutex mutex_;
  std::deque<Frame> queue_;
  // Events sent during a batch of another connection's command, written when it ends.
  std::deque<Frame> held_;
  std::size_t written_of_front_ = 0;
  bool answering_ = true;        // the handshake's answer is being written: frames wait behind it
  bool accepting_ = true;        // frames are still taken
  bool waiting_to_write_ = false;  // the connection's thread waits until the socket takes more
  bool in_batch_ = false;  // listed among the connections the open batch writes to at its end
  bool socket_closed_ = false;
  bool close_received_ = false;
  bool counted_ = true;  // its bytes are part of the budget's total
  error_code write_failure_;
  CloseNote note_;  // close code and reason, when this side closed
  std::atomic<std::size_t> buffered_{0};
  std::atomic<bool> ended_{false};
  std::atomic<bool> finished_{false};

  // Where the loop is: on the connection's own thread (home), left while it runs work handed out of
  // the loop (out), served by another thread meanwhile (served), or left by it (left).
  enum class Away { home, out, served, left };
  std::mutex away_mutex_;
  std::condition_variable away_changed_;
  Away away_ = Away::home;
  bool wanted_back_ = false;  // the work has ended: the serving thread leaves the loop

  // The thread serving the loop only: the connection's own, or the one serving it while it is away.
  std::function<void()> away_work_;
  std::vector<char> input_ = std::vector<char>(read_buffer_bytes);
  std::size_t input_end_ = 0;
  bool in_frame_ = false;
  bool fin_ = false;
  int opcode_ = 0;
  std::uint64_t payload_left_ = 0;
  std::array<std::uint8_t, 4> mask_{};
  std::size_t mask_at_ = 0;
  bool in_message_ = false;
  bool message_binary_ = false;
  bool discarding_ = false;  // a refused message: the rest of it is skipped
  // A text message the budget had no room for, read on to its end: how long it is so far, its id,
  // and the bound it would have passed.
  struct NoRoom {
    std::uint64_t bytes = 0;
    FrameIdScanner scanner;
    FrameBudget::Taken past;
  };
  std::optional<NoRoom> no_room_;
  // What the message being read holds of the budget.
  FrameHold hold_;
  // Another thread serves the loop, and it has left a data frame for this connection's own.
  bool served_ = false;
  bool resume_at_home_ = false;
  bool closing_ = false;     // a close was sent; only the client's close is still looked for
  bool failing_ = false;     // the client broke the protocol
  bool close_sent_ = false;  // our close frame has been written whole
  std::string message_;
  std::string control_;
  websocket::detail::utf8_checker utf8_;
};

std::shared_ptr<AcceptedConnection> make_connection(const ListenerOptions& options, SendBudget& budget,
                                                    std::shared_ptr<FrameBudget> frames) {
  return std::make_shared<Connection>(options, budget, std::move(frames));
}

WriteBatch::WriteBatch(const WebSocketConnection* answered)
    : outer_(websocket_connection_detail::open_batch), answered_(answered) {
  using namespace websocket_connection_detail;
  if (!outer_) open_batch = this;
}

WriteBatch::~WriteBatch() {
  using namespace websocket_connection_detail;
  if (outer_ || open_batch != this) return;
  open_batch = nullptr;
  for (const auto& connection : touched_) static_cast<Connection&>(*connection).write_batched();
}

}  // namespace kelvo::net
