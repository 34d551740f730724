#pragma once
// The HTTP requests an OctoPrint, PrusaLink or Moonraker printer is sent a file with, built exactly
// as each expects it, and the few answers that decide an upload. The requests themselves go
// through `net::http_send` and `net::http_get`.
#include <optional>
#include <string>
#include <string_view>

#include "net/http.hpp"

namespace kelvo::print {

struct PrinterRequest {
  std::string method;  // "POST" or "PUT"
  std::string url;
  net::HttpHeaders headers;  // the sender adds "X-Api-Key" when a key is kept
  std::string body;
};

struct UploadVerdict {
  bool accepted = false;         // the status was 200 to 299
  std::optional<bool> started;   // the printer said whether it started printing the file
};

// The upload of `file_bytes` under `file_name` to a printer of that kind at that host: PrusaLink a
// PUT of the bytes to /api/v1/files/<storage>/<name>, the others a multipart POST (OctoPrint to
// /api/files/local with "select" and "print", Moonraker to /server/files/upload with "root" and
// "print"). The boundary is the caller's and must not occur in the file.
PrinterRequest make_upload_request(std::string_view kind, std::string_view host, std::string_view file_name,
                                   std::string_view file_bytes, bool start, std::string_view boundary,
                                   std::string_view storage);
// One text field part of a multipart body.
void append_form_field(std::string& body, std::string_view boundary, std::string_view name, std::string_view value);
// RFC 3986's form of a path segment: every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as %XX.
std::string percent_encode_segment(std::string_view text);
// The storage a PrusaLink upload goes to, from the body of its /api/v1/storage answer: the path
// of the first available, writable storage with every "/" removed; "usb" when there is none.
std::string prusalink_storage(std::string_view answer_text);
UploadVerdict read_upload_answer(std::string_view kind, int status, std::string_view body);
// Empty when the file's type suits the printer kind, else the sentence that says why not.
std::string printer_file_refusal(std::string_view kind, std::string_view printer_name, std::string_view file_name);

}  // namespace kelvo::print
