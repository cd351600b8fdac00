/*
 * Checks how the packed client files are found, unpacked and labelled for the web view. The
 * fixture compresses small bodies with Brotli into a table like the generated one; lookup picks an
 * entry for a request path, and serve unpacks it and adds the media type and, for HTML, the
 * content security policy. Unknown paths fall back to /index.html so that client-side locations
 * work. The last tests build their own tables for damaged data and for a table without entries.
 */
#include "lib/resources.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace jabberden {
namespace {

// Compresses text the way a table entry holds it. It uses EXPECT_TRUE because the ASSERT macros
// need a function that returns void.
std::vector<unsigned char> pack(const std::string& text) {
  // size goes in as the room available and comes out as the number of bytes written, which is why
  // out is cut down to it afterwards.
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

class Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sorted by path, as the generator writes them.
    add("/assets/app.js", "console.log('app');");
    add("/docs.html", "<p>docs</p>");
    add("/guide/index.html", "<p>guide</p>");
    add("/index.html", "<!doctype html><title>Jabberden</title>");
    add("/licenses/THIRD-PARTY.txt", "MIT License\nCopyright (c) the authors\n");
    // Runs only after all paths and blobs are added. An entry holds raw pointers, and a growing
    // paths_ moves its strings; a short string keeps its characters inside the object, so an
    // earlier c_str() would dangle.
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i].c_str(), blobs_[i].data(), blobs_[i].size()});
    }
    // The table points into entries_, so nothing may be added to that vector after this.
    table_ = {entries_.data(), entries_.size()};
  }
  void add(const std::string& path, const std::string& body) {
    paths_.push_back(path);
    blobs_.push_back(pack(body));
  }
  std::vector<std::string> paths_;
  std::vector<std::vector<unsigned char>> blobs_;
  std::vector<ResourceEntry> entries_;
  ResourceTable table_;
};

// The candidates are tried in order: the path itself, the path plus ".html", the path plus
// "/index.html", and finally the root /index.html. "/guide" fails on "/guide" and "/guide.html"
// and then finds "/guide/index.html"; a trailing slash gives the same answer. A missing script
// also ends at the root page rather than in an error.
TEST_F(Fixture, LookupTakesTheFirstOfTheFourCandidates) {
  struct Case {
    const char* request;
    const char* answered_by;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/docs", "/docs.html"},          // path + ".html"
      {"/guide", "/guide/index.html"},  // path + "/index.html"
      {"/guide/", "/guide/index.html"},
      {"/settings", "/index.html"},  // a client location
      {"/channels/abc/messages", "/index.html"},
      {"/assets/missing.js", "/index.html"},  // nothing matches
      {"/docs.html", "/docs.html"},
  };
  for (const auto& c : cases) {
    const auto* hit = lookup(table_, c.request);
    ASSERT_NE(hit, nullptr) << c.request;
    EXPECT_STREQ(hit->path, c.answered_by) << c.request;
  }
}

// The answer reports the path of the entry that was found, not the path requested, and the media
// type follows from that entry. That is how "/settings", which has no extension, becomes text/html
// with a policy.
TEST_F(Fixture, ClientLocationIsAnsweredWithIndexAndItsPolicy) {
  auto served = serve(table_, "/settings", "default-src 'self'");
  ASSERT_TRUE(served.ok()) << served.error().message;
  EXPECT_EQ(served.value().path, "/index.html");
  EXPECT_EQ(served.value().body, "<!doctype html><title>Jabberden</title>");
  EXPECT_EQ(served.value().media_type, "text/html");
  ASSERT_TRUE(served.value().csp.has_value());
  EXPECT_EQ(*served.value().csp, "default-src 'self'");
}

TEST_F(Fixture, LicenceTextIsServedAsPlainTextWithoutPolicy) {
  auto served = serve(table_, "/licenses/THIRD-PARTY.txt", "x");
  ASSERT_TRUE(served.ok());
  EXPECT_EQ(served.value().body, "MIT License\nCopyright (c) the authors\n");
  EXPECT_EQ(served.value().media_type, "text/plain");
  EXPECT_FALSE(served.value().csp.has_value());
}

TEST_F(Fixture, QueryFragmentAndEscapesDoNotDefeatTheLookup) {
  // Query and fragment must be cut off before the lookup. Otherwise no entry would match and the
  // script request would get /index.html as its answer.
  EXPECT_EQ(serve(table_, "/assets/app.js?v=3#top", "x").value().path, "/assets/app.js");
  // %2D is an escaped hyphen, so the path has to be decoded before it is compared.
  EXPECT_EQ(serve(table_, "/licenses/THIRD%2DPARTY.txt", "x").value().path,
            "/licenses/THIRD-PARTY.txt");
  EXPECT_EQ(serve(table_, "/assets/app.js", "x").value().csp, std::nullopt);
}

// These requests are answered through the ".html" and "/index.html" candidates, so the policy must
// depend on the entry found and not on how the request is spelled.
TEST_F(Fixture, EveryHtmlAnswerCarriesThePolicy) {
  EXPECT_EQ(serve(table_, "/docs", "P").value().csp, std::optional<std::string>("P"));
  EXPECT_EQ(serve(table_, "/guide", "P").value().csp, std::optional<std::string>("P"));
}

TEST(Resources, CorruptOrTruncatedEntriesFailInsteadOfServingGarbage) {
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff, 0x00};
  ResourceEntry corrupt{"/index.html", junk, sizeof junk};
  EXPECT_FALSE(decompress(corrupt).ok());

  // Half of a valid stream decodes without a bad byte and simply runs out of input. decompress
  // must treat that as a failure too, not return the part it has.
  auto packed = pack(std::string(5000, 'a') + "tail");
  ResourceEntry truncated{"/index.html", packed.data(), packed.size() / 2};
  EXPECT_FALSE(decompress(truncated).ok());
}

// A default table has no entries, so even the root fallback finds nothing: lookup gives null, and
// serve has to turn that into an error instead of reading through it.
TEST(Resources, TableWithoutIndexAnswersNothing) {
  ResourceTable empty;
  EXPECT_EQ(lookup(empty, "/settings"), nullptr);
  EXPECT_FALSE(serve(empty, "/", "x").ok());
}

// "/assets/html" has no dot, so its name is not mistaken for an extension. A name without an
// extension normally gets application/octet-stream, but LICENSE is answered as plain text.
TEST(Resources, MediaTypesFollowTheExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/assets/inter.woff2", "font/woff2"},
      {"/assets/rnnoise.wasm", "application/wasm"},
      {"/assets/backdrop.webp", "image/webp"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/licenses/THIRD-PARTY.txt", "text/plain"},
      {"/licenses/LICENSE", "text/plain"},
      {"/assets/blob.bin", "application/octet-stream"},
      {"/assets/html", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(media_type_for(c.path), c.type) << c.path;
}

}  // namespace
}  // namespace jabberden
