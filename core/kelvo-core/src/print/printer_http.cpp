/*
 * Builds the HTTP request that uploads a file to a printer and reads what the printer answers.
 * PrusaLink gets the bare bytes in a PUT, with the options in headers; the other kinds get a
 * multipart form, with the options as fields. For PrusaLink the storage named in the URL can be
 * picked from the printer's own list by `prusalink_storage`. Answers go through the JSON readers
 * at the end, which turn anything unexpected into null or nothing, so the callers need no error
 * path for malformed text.
 */
#include "print/printer_http.hpp"

#include <algorithm>

#include "print/printer_host.hpp"
#include "printer_answers.hpp"

namespace kelvo::print {

namespace {

constexpr std::string_view crlf = "\r\n";

// A file name as it may stand between the quotes of a Content-Disposition header.
std::string safe_form_file_name(std::string_view name) {
  // A quote would end the name early and a line break the header: `a"b.gcode` is sent as
  // `a_b.gcode`.
  std::string safe(name);
  std::replace_if(
      safe.begin(), safe.end(), [](char c) { return c == '\r' || c == '\n' || c == '"' || c == '\\'; }, '_');
  return safe;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  // Only A to Z change, so the bytes of UTF-8 letters pass untouched and the locale plays no part.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return lower;
}

bool ends_with(std::string_view text, std::string_view end) {
  // The size test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than `end`.
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

// Encodes byte by byte, so "ü" in UTF-8 becomes "%C3%BC" and a space "%20". A slash is encoded
// too, which keeps the text a single path segment.
std::string percent_encode_segment(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char byte : text) {
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                      byte == '-' || byte == '.' || byte == '_' || byte == '~';
    if (kept) {
      encoded += static_cast<char>(byte);
    } else {
      encoded += '%';
      encoded += digits[byte >> 4];
      encoded += digits[byte & 0x0f];
    }
  }
  return encoded;
}

// The blank line after the header separates it from the value. The value is written as given, so
// it must not contain the boundary.
void append_form_field(std::string& body, std::string_view boundary, std::string_view name, std::string_view value) {
  body.append("--").append(boundary).append(crlf);
  body.append("Content-Disposition: form-data; name=\"").append(name).append("\"").append(crlf).append(crlf);
  body.append(value).append(crlf);
}

// `storage` matters only to "prusalink", `boundary` only to the others. The boundary must not
// occur in `file_bytes`, or the form would be cut there; `multipart_boundary` draws one that does
// not.
PrinterRequest make_upload_request(std::string_view kind, std::string_view host, std::string_view file_name,
                                   std::string_view file_bytes, bool start, std::string_view boundary,
                                   std::string_view storage) {
  PrinterRequest request;
  const std::string base = printer_base_url(kind, host);
  if (kind == "prusalink") {
    request.method = "PUT";
    request.url = base + "/api/v1/files/" + percent_encode_segment(storage) + "/" + percent_encode_segment(file_name);
    // "?1" and "?0" are true and false in the structured header syntax. `Overwrite` is sent as
    // true whatever `start` says.
    request.headers = {{"Content-Type", "application/octet-stream"},
                       {"Print-After-Upload", start ? "?1" : "?0"},
                       {"Overwrite", "?1"}};
    request.body = std::string(file_bytes);
    return request;
  }
  const bool moonraker = kind == "moonraker";
  request.method = "POST";
  request.url = base + (moonraker ? "/server/files/upload" : "/api/files/local");
  request.headers = {{"Content-Type", "multipart/form-data; boundary=" + std::string(boundary)}};
  std::string& body = request.body;
  // The parts' headers come to far less than 512 bytes: the file is copied once, into place.
  body.reserve(file_bytes.size() + 512);
  body.append("--").append(boundary).append(crlf);
  body.append("Content-Disposition: form-data; name=\"file\"; filename=\"")
      .append(safe_form_file_name(file_name))
      .append("\"")
      .append(crlf);
  body.append("Content-Type: application/octet-stream").append(crlf).append(crlf);
  body.append(file_bytes).append(crlf);
  if (moonraker) {
    append_form_field(body, boundary, "root", "gcodes");
  } else {
    append_form_field(body, boundary, "select", start ? "true" : "false");
  }
  append_form_field(body, boundary, "print", start ? "true" : "false");
  // The two hyphens after the boundary mark the end of the form; without them the body is
  // incomplete.
  body.append("--").append(boundary).append("--").append(crlf);
  return request;
}

std::string prusalink_storage(std::string_view answer_text) {
  // Text that does not parse becomes null, in which no list is found, so the fallback at the end
  // answers.
  const json answer = parse_json_capped(answer_text).value_or(json());
  const json& list = json_member(answer, "storage_list");
  if (list.is_array()) {
    for (const json& storage : list) {
      const json& available = json_member(storage, "available");
      const json& read_only = json_member(storage, "read_only");
      // A storage must say that it is available, but one that says nothing about `read_only`
      // counts as writable.
      if (!available.is_boolean() || !available.get<bool>()) continue;
      if (read_only.is_boolean() && read_only.get<bool>()) continue;
      std::optional<std::string> path = json_text_member(storage, "path");
      if (!path) continue;
      // The upload URL adds its own slashes and would encode these as "%2F": "/usb/" becomes
      // "usb". A path of slashes alone is passed over.
      path->erase(std::remove(path->begin(), path->end(), '/'), path->end());
      if (!path->empty()) return *path;
    }
  }
  return "usb";
}

// Accepted and started are separate: any status from 200 to 299 accepts the file, while `started`
// is set only when the answer holds a boolean for it. For "prusalink" the body is not consulted.
UploadVerdict read_upload_answer(std::string_view kind, int status, std::string_view body) {
  UploadVerdict verdict;
  if (status < 200 || status > 299) return verdict;
  verdict.accepted = true;
  if (kind == "prusalink") return verdict;
  const json answer = parse_json_capped(body).value_or(json());
  const bool moonraker = kind == "moonraker";
  const json& result = json_member(answer, "result");
  // The Moonraker fields are looked for inside `result` when that is an object, otherwise at the
  // top level.
  const json& holder = moonraker && result.is_object() ? result : answer;
  const json& started = json_member(holder, moonraker ? "print_started" : "effectivePrint");
  if (started.is_boolean()) verdict.started = started.get<bool>();
  return verdict;
}

// Empty when the printer takes the file, else the whole sentence to show. Only the ending counts,
// in either case: "HUB.GCODE" passes for every kind, ".bgcode" only for "prusalink".
std::string printer_file_refusal(std::string_view kind, std::string_view printer_name, std::string_view file_name) {
  const std::string lower = lower_ascii(file_name);
  const bool gcode = ends_with(lower, ".gcode");
  const bool binary_gcode = ends_with(lower, ".bgcode");
  std::string sentence(printer_name);
  if (kind == "prusalink") {
    if (gcode || binary_gcode) return {};
    return sentence.append(" is a PrusaLink printer, which prints .gcode and .bgcode files, and ")
        .append(file_name)
        .append(" is neither.");
  }
  if (gcode) return {};
  const std::string_view display = kind == "octoprint"   ? "OctoPrint"
                                   : kind == "moonraker" ? "Moonraker (Klipper)"
                                                         : kind;
  return sentence.append(" is ")
      .append(kind == "octoprint" ? "an " : "a ")
      .append(display)
      .append(" printer, which prints .gcode files, and ")
      .append(file_name)
      .append(" is not one.");
}

const json& json_member(const json& value, std::string_view key) {
  // Static, so that the returned reference outlives the call. A member that is found is a
  // reference into `value` and lasts only as long as `value` does.
  static const json null_value;
  if (!value.is_object()) return null_value;
  const auto found = value.find(std::string(key));
  return found == value.end() ? null_value : *found;
}

std::optional<double> json_number_member(const json& value, std::string_view key) {
  const json& member = json_member(value, key);
  if (!member.is_number()) return std::nullopt;
  return member.get<double>();
}

std::optional<std::string> json_text_member(const json& value, std::string_view key) {
  const json& member = json_member(value, key);
  if (!member.is_string() || member.get_ref<const std::string&>().empty()) return std::nullopt;
  return member.get<std::string>();
}

}  // namespace kelvo::print
