#pragma once
// Font files: the folders searched for them, a listing of every usable one with the names read
// out of the file, and the capped whole-file reader text drawing shares. Every font file is
// outside input and is checked before it is parsed.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvo::sketch {

// Larger font files are neither listed nor read.
inline constexpr std::uint64_t kMaxFontFileBytes = 64ULL * 1024 * 1024;
// One scan takes at most this many font files, and descends at most this deep below a folder.
inline constexpr std::size_t kMaxScannedFonts = 8192;
inline constexpr int kMaxFontFolderDepth = 8;

// True: a program that can call this links the font reader text is drawn with.
bool fonts_available();

struct FontEntry {
  std::string path;
  std::string family;
  std::string style;

  bool operator==(const FontEntry&) const = default;
};

// KELVO_FONT_DIRS (";"-separated, empty pieces dropped) when set, else the system font folders
// and then the user's. Folders are not checked for existence.
std::vector<std::string> font_directories();
// Every readable font file below the folders, sorted by family, style, then path. Names read
// from a file are cached by path, size and modification time for the life of the process.
std::vector<FontEntry> scan_fonts(const std::vector<std::string>& folders);
// The whole of a regular file of 1 byte to kMaxFontFileBytes; false for anything else (a FIFO
// or device is never opened for a blocking read).
bool read_file_bytes(const std::string& path, std::vector<unsigned char>& bytes);

}  // namespace kelvo::sketch
