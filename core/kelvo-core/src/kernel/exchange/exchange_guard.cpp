/*
 * Removes Open CASCADE's stream printers and lets a stream read and seek over the caller's bytes,
 * its position being just the get pointer.
 */
#include "exchange/exchange_guard.hpp"

#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>

#include <mutex>

namespace kelvo::kernel {

void quiet_translators() {
  static std::once_flag once;
  // Threads arriving together wait here until the printers are gone.
  std::call_once(once, [] { Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream)); });
}

MemoryBuffer::MemoryBuffer(std::string_view bytes) {
  // The get area is only read; streambuf wants it writable all the same.
  char* begin = const_cast<char*>(bytes.data());
  // With no underflow override, running off this area is the end of the stream.
  setg(begin, begin, begin + bytes.size());
}

MemoryBuffer::pos_type MemoryBuffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                             std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
  off_type base = 0;
  if (from == std::ios_base::cur) base = gptr() - eback();
  if (from == std::ios_base::end) base = egptr() - eback();
  const off_type target = base + offset;
  // The end itself is a valid target: over 10 bytes, 10 is accepted, while 11 or -1 fails and
  // leaves the position unmoved.
  if (target < 0 || target > egptr() - eback()) return pos_type(off_type(-1));
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

MemoryBuffer::pos_type MemoryBuffer::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

}  // namespace kelvo::kernel
