// The client application, embedded as Brotli-compressed resources keyed by absolute path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace jabberden {

struct ResourceEntry {
  const char* path;  // "/index.html", "/assets/…", "/licenses/…"
  const unsigned char* data;
  std::size_t size;
};

// Entries sorted by path (the generator sorts them).
struct ResourceTable {
  const ResourceEntry* entries = nullptr;
  std::size_t count = 0;
};

// The table compiled into the executable (generated from client/dist at build time).
ResourceTable embedded_resources();

const ResourceEntry* find_exact(const ResourceTable& table, std::string_view path);

// Removes query and fragment and decodes percent escapes; "" stays "".
std::string normalise_request_path(std::string_view raw);

// The four look-ups, first hit winning: the path (empty means index.html), path + ".html",
// path + "/index.html", "/index.html". Null only when the table has no index.html.
const ResourceEntry* lookup(const ResourceTable& table, std::string_view request_path);

// Standard media type for the file name's extension.
std::string_view media_type_for(std::string_view path);

Result<std::string> decompress(const ResourceEntry& entry);

struct ServedResource {
  std::string path;  // the entry that answered
  std::string body;
  std::string media_type;
  std::optional<std::string> csp;  // set for ".html" answers
};

Result<ServedResource> serve(const ResourceTable& table, std::string_view raw_path,
                             const std::string& csp);

}  // namespace jabberden
