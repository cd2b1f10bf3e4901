/*
 * Tests asset lookup and serving against a small set of Brotli-compressed entries built in the
 * fixture. resolve_asset maps a request path to an entry; serve_asset also decompresses that entry
 * and attaches a content type. percent_decode and content_type_for are checked on their own. The
 * fixture owns the keys, plain texts and compressed buffers, and each AssetEntry refers to those
 * buffers.
 */
#include "host/assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace brimwell {
namespace {

// A small asset set shaped like the real one, compressed the way the build does it.
class AssetsTest : public ::testing::Test {
 protected:
  // Entries are made only after every add, once the vectors they refer to have stopped growing.
  // Each entry gets its key, compressed bytes, compressed size and plain size.
  void SetUp() override {
    add("/index.html", "<!doctype html><div id=root></div>");
    // A long run of one letter compresses well, so this entry's stored size is far below its plain
    // size.
    add("/assets/index-abc.css", std::string(5000, 'a') + "body{}");
    add("/assets/index-abc.js", "console.log(1)");
    add("/vite.svg", "<svg/>");
    add("/docs/index.html", "docs");
    add("/about.html", "about");
    for (std::size_t i = 0; i < stored_.size(); ++i)
      entries_.push_back({keys_[i], stored_[i].data(), stored_[i].size(), plain_[i].size()});
  }
  void add(std::string key, std::string plain) {
    // The buffer starts at Brotli's worst-case bound plus slack. size goes in as that capacity and
    // comes back as the bytes written, and the buffer is then cut to that length.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    ASSERT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                      reinterpret_cast<const uint8_t*>(plain.data()), &size, out.data()));
    out.resize(size);
    keys_.push_back(std::move(key));
    plain_.push_back(std::move(plain));
    stored_.push_back(std::move(out));
  }
  std::vector<std::string> keys_, plain_;
  std::vector<std::vector<unsigned char>> stored_;
  std::vector<AssetEntry> entries_;
};

TEST_F(AssetsTest, LookupOrder) {
  struct Case {
    const char* request;
    const char* key;
  };
  const Case cases[] = {
      {"/", "/index.html"},                           // empty path -> index.html -> the document
      {"", "/index.html"},
      {"/presets", "/index.html"},                    // a client route falls back to the document
      {"/optimizer/", "/index.html"},
      {"/assets/index-abc.css", "/assets/index-abc.css"},
      {"/assets/index-abc.css/", "/assets/index-abc.css"},  // one trailing slash removed
      {"/assets/index%2Dabc.js", "/assets/index-abc.js"},   // percent-decoded
      {"/about", "/about.html"},                       // path + ".html"
      {"/docs", "/docs/index.html"},                   // path + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/vite.svg", "/vite.svg"},
  };
  // Every request must resolve, and to exactly the listed key.
  for (const auto& c : cases) {
    const AssetEntry* entry = resolve_asset(entries_, c.request);
    ASSERT_NE(entry, nullptr) << c.request;
    EXPECT_EQ(entry->path, c.key) << c.request;
  }
}

TEST_F(AssetsTest, ServesDecompressedBytesWithTheirType) {
  const auto css = serve_asset(entries_, "/assets/index-abc.css");
  ASSERT_TRUE(css);
  EXPECT_EQ(css->body, plain_[1]);
  EXPECT_EQ(css->content_type, "text/css");
  const auto doc = serve_asset(entries_, "/presets");
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->body, plain_[0]);
  EXPECT_EQ(doc->content_type, "text/html");
}

TEST_F(AssetsTest, NothingWithoutADocumentOrWithDamagedBytes) {
  // Dropping the first entry removes /index.html, so a client route has nothing to fall back to.
  std::vector<AssetEntry> no_document(entries_.begin() + 1, entries_.end());
  EXPECT_EQ(resolve_asset(no_document, "/presets"), nullptr);
  AssetEntry damaged = entries_[0];
  // Three bytes is a truncated Brotli stream, and serve_asset is expected to return nothing for
  // it.
  damaged.size = 3;
  EXPECT_FALSE(serve_asset(std::span(&damaged, 1), "/"));
}

TEST(Assets, PercentDecodingKeepsMalformedEscapes) {
  EXPECT_EQ(percent_decode("a%20b"), "a b");
  // Escapes that are not a percent sign followed by two hex digits stay as written, including one
  // cut short at the end.
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("100%"), "100%");
}

TEST(Assets, ContentTypes) {
  EXPECT_EQ(content_type_for("/index.html"), "text/html");
  EXPECT_EQ(content_type_for("/assets/a.js"), "text/javascript");
  EXPECT_EQ(content_type_for("/assets/logo.png"), "image/png");
  EXPECT_EQ(content_type_for("/vite.svg"), "image/svg+xml");
  EXPECT_EQ(content_type_for("/logo.jpg"), "image/jpeg");
  // A path with no extension falls back to application/octet-stream.
  EXPECT_EQ(content_type_for("/blob"), "application/octet-stream");
}

}  // namespace
}  // namespace brimwell
