/*
 * Decompresses one stored Brotli asset into a buffer sized from its recorded plain size, failing
 * when decoding fails or yields a different length.
 */
#include <brotli/decode.h>

#include "host/assets.h"

namespace brimwell {

std::optional<std::string> asset_body(const AssetEntry& entry) {
  std::string body(entry.plain_size, '\0');
  std::size_t size = body.size();
  if (BrotliDecoderDecompress(entry.size, entry.data, &size, reinterpret_cast<std::uint8_t*>(body.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.plain_size)
    return std::nullopt;
  return body;
}

}  // namespace brimwell
