/*
 * Builds the whole PNG in memory (signature, IHDR, one zlib-compressed IDAT, IEND) from the
 * picture's colours through RgbOf, then writes it to the file in one go. A compression failure or
 * any open, write or close error becomes a GraphFileError, and file errors name the path.
 */
#include "viz/graph_png.h"

#include <fcntl.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/posix_file.h"

namespace melodrift {

namespace {

void PutBigEndian32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// One chunk: length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  PutBigEndian32(out, static_cast<uint32_t>(data.size()));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // A PNG chunk's CRC covers the type and the data but not the length, so it starts at type_at.
  const uLong crc = crc32(0L, out.data() + type_at, static_cast<uInt>(out.size() - type_at));
  PutBigEndian32(out, static_cast<uint32_t>(crc));
}

std::vector<uint8_t> PngBytes(const GraphPicture& picture) {
  std::vector<uint8_t> header;
  PutBigEndian32(header, kGraphWidth);
  PutBigEndian32(header, kGraphHeight);
  // Width, height and these five bytes make IHDR's 13 bytes.
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace

  // Each row: filter type 0 (none), then the pixels.
  std::vector<uint8_t> raw;
  // Each row holds 1 filter byte and 3 * 256 pixel bytes, 769 in all; 192 rows make 147648 bytes.
  raw.reserve(static_cast<size_t>(kGraphHeight * (1 + 3 * kGraphWidth)));
  for (int y = 0; y < kGraphHeight; ++y) {
    raw.push_back(0);
    for (int x = 0; x < kGraphWidth; ++x) {
      const GraphRgb rgb = RgbOf(picture.At(x, y));
      raw.insert(raw.end(), {rgb.red, rgb.green, rgb.blue});
    }
  }
  // compressBound gives the worst-case size. compress2 then sets packed_size to the real length,
  // which the resize keeps.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw GraphFileError("the picture could not be compressed");
  }
  packed.resize(packed_size);

  // The fixed eight-byte PNG signature.
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

void WriteGraphPng(const GraphPicture& picture, const std::string& path) {
  const std::vector<uint8_t> png = PngBytes(picture);
  int err = 0;
  // No descriptor means the open failed, and its error is left in err for the throw below.
  UniqueFd fd = OpenFile(path, O_WRONLY | O_CREAT | O_TRUNC, err, 0666);
  if (fd) err = WriteAll(fd.get(), png.data(), png.size());
  // Close runs only after a complete write, so the first error is the one reported, and a failing
  // close is reported too.
  if (fd && err == 0) err = fd.Close();
  if (err != 0) throw GraphFileError(path + ": " + std::strerror(err));
}

}  // namespace melodrift
