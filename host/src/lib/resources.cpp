/*
 * Serves the embedded client's files from a table of Brotli-compressed entries. `serve` decodes
 * the request path, finds an entry, decompresses it and adds the media type and, for HTML, the
 * policy. Paths are compared with the table's keys only, and one that matches nothing gets
 * `/index.html`, so a lookup fails only if that page is absent from the table.
 */
#include "lib/resources.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

namespace jabberden {

// Binary search: the entries must be sorted by path in byte order, or existing paths are missed.
// The search yields the first path not less than the wanted one, hence the check for equality.
const ResourceEntry* find_exact(const ResourceTable& table, std::string_view path) {
  const ResourceEntry* end = table.entries + table.count;
  const ResourceEntry* it = std::lower_bound(
      table.entries, end, path,
      [](const ResourceEntry& e, std::string_view p) { return std::string_view(e.path) < p; });
  if (it != end && std::string_view(it->path) == path) return it;
  return nullptr;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string normalise_request_path(std::string_view raw) {
  // Cut before decoding, so an encoded `?` stays in the path: `/a%3Fb?x` gives `/a?b`.
  const auto cut = raw.find_first_of("?#");
  if (cut != std::string_view::npos) raw = raw.substr(0, cut);
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Needs two characters after the `%`; a cut-off or non-hex escape such as `%4` or `%zz` is
    // copied as it stands. Decoded text is not decoded again: `%2541` gives `%41`.
    if (raw[i] == '%' && i + 2 < raw.size()) {
      const int hi = hex_value(raw[i + 1]);
      const int lo = hex_value(raw[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(raw[i]);
  }
  return out;
}

const ResourceEntry* lookup(const ResourceTable& table, std::string_view request_path) {
  std::string path(request_path);
  if (path.empty() || path == "/") path = "/index.html";
  if (path.front() != '/') path.insert(path.begin(), '/');

  // `/rooms` tries `/rooms`, `/rooms.html`, `/rooms/index.html` and last `/index.html`; the first
  // hit wins.
  if (const auto* hit = find_exact(table, path)) return hit;
  if (const auto* hit = find_exact(table, path + ".html")) return hit;
  const std::string dir_index = ends_with(path, "/") ? path + "index.html" : path + "/index.html";
  if (const auto* hit = find_exact(table, dir_index)) return hit;
  return find_exact(table, "/index.html");
}

std::string_view media_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypes = {{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".wasm", "application/wasm"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".mp3", "audio/mpeg"},
  }};
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Order does not matter here: `.mjs` does not end with `.js`, nor `.woff2` with `.woff`. The
  // comparison is case-sensitive.
  for (const auto& [ext, type] : kTypes) {
    if (ends_with(name, ext)) return type;
  }
  // Licence files are often named without an extension (LICENSE, COPYING).
  if (path.rfind("/licenses/", 0) == 0 && name.find('.') == std::string_view::npos)
    return "text/plain";
  return "application/octet-stream";
}

Result<std::string> decompress(const ResourceEntry& entry) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("cannot create a Brotli decoder");

  std::string out;
  std::size_t avail_in = entry.size;
  const uint8_t* next_in = entry.data;
  std::array<uint8_t, 64 * 1024> buffer{};
  for (;;) {
    // The buffer is reused each round: 150000 bytes of output fill it twice with 65536 and leave
    // 18928 for the last.
    std::size_t avail_out = buffer.size();
    uint8_t* next_out = buffer.data();
    const auto rc = BrotliDecoderDecompressStream(state.get(), &avail_in, &next_in, &avail_out,
                                                  &next_out, nullptr);
    // Appended before the result is looked at, because the last round can also carry output.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - avail_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // All input was given at the start, so wanting more means the data ends early.
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
      return fail(std::string("resource ") + entry.path + " is truncated");
    }
    return fail(std::string("resource ") + entry.path +
                " is corrupt: " + BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get())));
  }
}

Result<ServedResource> serve(const ResourceTable& table, std::string_view raw_path,
                             const std::string& csp) {
  const std::string path = normalise_request_path(raw_path);
  const ResourceEntry* entry = lookup(table, path);
  if (entry == nullptr) return fail("the embedded client has no /index.html");
  auto body = decompress(*entry);
  if (!body) return body.error();
  ServedResource out;
  out.path = entry->path;
  out.body = std::move(body).value();
  // Taken from the entry found, not the request: `/rooms` answered by `/index.html` is
  // `text/html`.
  out.media_type = std::string(media_type_for(entry->path));
  if (ends_with(entry->path, ".html")) out.csp = csp;
  return out;
}

}  // namespace jabberden
