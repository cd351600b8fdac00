// Writing a file so that readers see either the old or the new contents, never a torn one.
#pragma once

#include <filesystem>
#include <string>

#include "lib/result.hpp"

namespace jabberden {

// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`.
Status write_file_atomically(const std::filesystem::path& path, const std::string& contents);

// Whole file as text; a missing file is an empty optional-like error with `missing` set.
struct FileRead {
  bool missing = false;
  std::string contents;
};
Result<FileRead> read_file(const std::filesystem::path& path);

}  // namespace jabberden
