// The check that a PNG or JPEG is whole: every kind of picture a decoder takes passes it, and each
// kind of break a decoder stops at or paints over is refused.
#include "platform/picture/picture_structure.h"

#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/picture/picture_header.h"
#include "platform/picture/picture_stream_check.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/temp_dir.h"

namespace drn::test {
namespace {

struct Sample {
  const char* label;
  std::string bytes;
};

// A row's bits are rounded up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2 bytes.
// pngRows puts the filter byte before each row, and the pattern varies with column and row.
std::string rawRows(int width, int height, int bits) {
  return pngRows(height, (width * bits + 7) / 8,
                 [](int x, int y) { return (x * 37 + y * 11) & 0xff; });
}

// Builds a whole PNG, with `before` placed between IHDR and IDAT. Bits per pixel follow from depth
// and channels, so 8-bit RGBA gives 32; a caller passes `bits` itself when the header is
// deliberately invalid and no sensible row size follows from it.
std::string png(int width, int height, int depth, int colourType, const std::string& before = "",
                int interlace = 0, int bits = 0) {
  if (bits == 0)
    bits = depth * (colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1);
  std::string raw;
  if (!interlace) {
    raw = rawRows(width, height, bits);
  } else {
    // Adam7: each non-empty pass's rows one after the other.
    static constexpr int kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    // Each entry is a pass's first column and row, then its steps across and down. The divisions
    // round up: 13 x 7 gives the first pass (13 + 7) / 8 = 2 columns and (7 + 7) / 8 = 1 row.
    for (const auto& [x0, y0, dx, dy] : kPass) {
      const int w = width > x0 ? (width - x0 + dx - 1) / dx : 0;
      const int h = height > y0 ? (height - y0 + dy - 1) / dy : 0;
      // A pass without columns must add no rows at all, or their filter bytes would still land in
      // the data. For 1 x 1 only the first pass is left.
      if (w && h) raw += rawRows(w, h, bits);
    }
  }
  return kPngSignature + pngIhdr(width, height, depth, colourType, interlace) + before +
         pngChunk("IDAT", zlibOf(raw)) + pngChunk("IEND", "");
}

// Three bytes an entry, so 256 entries make 768; the values simply wrap round.
std::string palette(int entries) {
  std::string rgb;
  for (int k = 0; k < entries * 3; ++k) rgb += char(k * 7);
  return pngChunk("PLTE", rgb);
}

// The verdict on `bytes` fed in pieces of `piece` bytes, as a download's arrive.
std::string faultInPieces(const std::string& bytes, size_t piece) {
  // One check takes all the pieces, so whatever it has read of an unfinished chunk or marker must
  // carry over from one call to the next.
  PictureStreamCheck check;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (size_t at = 0; at < bytes.size(); at += piece) {
    std::string fault = check.take(data + at, std::min(piece, bytes.size() - at));
    if (!fault.empty()) return fault;
  }
  // A file that merely stops early may show no fault in any piece; only here is the check told
  // that nothing more will come.
  return check.finish();
}

class PictureStructure : public ::testing::Test {
 protected:
  std::string dir = makeTempDir("structure");
  // Every call overwrites the same file, so a sample must be examined before the next is written.
  std::string write(const std::string& bytes) {
    const std::string path = dir + "/picture";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
};

TEST_F(PictureStructure, EveryKindOfWholePictureIsAcceptedAndDecodes) {
  const std::string jpeg = gradientJpeg(40, 24, dir + "/g.jpg");
  // The tRNS value starts with a zero byte, so its string is given a length; without one it would
  // be empty. The 1 passed last to pngChunk spoils the CRC.
  const Sample whole[] = {
      {"grey, 1 bit", png(13, 7, 1, 0)},
      {"grey, 2 bits", png(13, 7, 2, 0)},
      {"grey, 4 bits, with tRNS", png(13, 7, 4, 0, pngChunk("tRNS", std::string("\0\x0f", 2)))},
      {"grey, 16 bits", png(13, 7, 16, 0)},
      {"RGB, 8 bits", png(13, 7, 8, 2)},
      {"RGB, 16 bits", png(5, 3, 16, 2)},
      {"palette, 1 bit", png(13, 7, 1, 3, palette(2))},
      {"palette, 8 bits", png(13, 7, 8, 3, palette(256))},
      {"grey and alpha, 16 bits", png(5, 3, 16, 4)},
      {"RGBA, 8 bits", png(13, 7, 8, 6)},
      {"RGBA interlaced, odd size", png(13, 7, 8, 6, "", 1)},
      {"grey 1 bit interlaced, 1 x 1", png(1, 1, 1, 0, "", 1)},
      {"an ancillary chunk whose CRC fails", png(4, 4, 8, 2, pngChunk("tEXt", "a\0b", 1))},
      {"bytes after IEND", png(4, 4, 8, 2) + "trailing"},
      {"JPEG from the picture library", jpeg},
      {"JPEG with bytes after its end", jpeg + "trailing"},
  };
  for (const auto& s : whole) {
    const std::string path = write(s.bytes);
    auto header = readDecodableHeader(path);
    ASSERT_TRUE(header) << s.label;
    EXPECT_EQ(pictureStructureFault(path), "") << s.label;
    // Single bytes put a boundary at every possible place, 7 splits the 4-byte fields unevenly,
    // and 4096 takes a small file in one go.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}})
      EXPECT_EQ(faultInPieces(s.bytes, piece), "") << s.label << ", in pieces of " << piece;
    // The picture library is the second opinion: it shows that the samples accepted above really
    // decode. SDL_FreeSurface takes null, so a failed load does not stop the loop.
    SDL_Surface* decoded = IMG_Load(path.c_str());
    EXPECT_NE(decoded, nullptr) << s.label << ": " << IMG_GetError();
    SDL_FreeSurface(decoded);
  }
}

TEST_F(PictureStructure, EachKindOfBreakIsRefused) {
  // The chunk is 25 bytes: length 4, type 4, data 13, CRC 4. Hence substr(8, 13) below is its bare
  // data, and the IDAT chunk starts at 8 + 25 = 33.
  const std::string ihdr = pngIhdr(16, 16, 8, 2);
  const std::string data = zlibOf(rawRows(16, 16, 24));
  const std::string idat = pngChunk("IDAT", data), iend = pngChunk("IEND", "");
  const std::string jpeg = gradientJpeg(64, 48, dir + "/g.jpg");
  std::string badFilter = rawRows(16, 16, 24);
  // A row here is one filter byte and 16 x 3 colour bytes, so the second starts at 49. PNG defines
  // filters 0 to 4 only.
  badFilter[1 + 16 * 3] = 7;  // the second row's filter byte
  // Each sample is meant to break one thing. The shortened zlib stream, for instance, gets a
  // correct CRC for its half, so only unpacking it can show the fault; twice the rows unpack
  // without error and only their number is wrong.
  const Sample broken[] = {
      {"IHDR CRC fails", kPngSignature + pngChunk("IHDR", ihdr.substr(8, 13), 1) + idat + iend},
      {"colour type 1", png(16, 16, 8, 1, "", 0, 8)},
      {"colour type 9", png(16, 16, 8, 9, "", 0, 8)},
      {"bit depth 0", png(16, 16, 0, 0, "", 0, 8)},
      {"bit depth 3", png(16, 16, 3, 0, "", 0, 8)},
      {"bit depth 99 for RGB", png(16, 16, 99, 2, "", 0, 24)},
      {"interlace method 2", png(16, 16, 8, 2, "", 2)},
      {"no IDAT", kPngSignature + ihdr + iend},
      {"IDAT CRC fails", kPngSignature + ihdr + pngChunk("IDAT", data, 1) + iend},
      {"no IEND", kPngSignature + ihdr + idat},
      {"cut inside IDAT", (kPngSignature + ihdr + idat).substr(0, 33 + 8 + data.size() / 2)},
      {"zlib stream cut short",
       kPngSignature + ihdr + pngChunk("IDAT", data.substr(0, data.size() / 2)) + iend},
      {"fewer rows than the header",
       kPngSignature + ihdr + pngChunk("IDAT", zlibOf(rawRows(16, 8, 24))) + iend},
      {"more rows than the header",
       kPngSignature + ihdr + pngChunk("IDAT", zlibOf(rawRows(16, 32, 24))) + iend},
      {"a bad filter byte", kPngSignature + ihdr + pngChunk("IDAT", zlibOf(badFilter)) + iend},
      {"IDAT not zlib", kPngSignature + ihdr + pngChunk("IDAT", "not a zlib stream") + iend},
      {"IDAT chunks apart", kPngSignature + ihdr + pngChunk("IDAT", data.substr(0, 10)) +
                                pngChunk("tEXt", "a\0b") + pngChunk("IDAT", data.substr(10)) +
                                iend},
      {"palette picture without PLTE", png(16, 16, 8, 3)},
      {"an unknown critical chunk", png(16, 16, 8, 2, pngChunk("ZZZZ", "x"))},
      {"a chunk type not in letters", png(16, 16, 8, 2, pngChunk("tR\xad\xac", "x"))},
      {"JPEG cut in half", jpeg.substr(0, jpeg.size() / 2)},
      {"JPEG without its end marker", jpeg.substr(0, jpeg.size() - 2)},
      {"JPEG cut inside its frame header", jpeg.substr(0, 180)},
  };
  for (const auto& s : broken) {
    const std::string path = write(s.bytes);
    auto header = readDecodableHeader(path);
    // The stream check has to refuse every sample by itself, including those the header reader
    // turns away below.
    for (size_t piece : {size_t{1}, size_t{7}, size_t{4096}})
      EXPECT_NE(faultInPieces(s.bytes, piece), "") << s.label << ", in pieces of " << piece;
    if (!header) continue;  // refused by its header already
    EXPECT_NE(pictureStructureFault(path), "") << s.label;
  }
}

// A fault is known at the byte that shows it, not at the file's end: a download is stopped there.
TEST_F(PictureStructure, AFaultIsFoundAsSoonAsItsBytesAreTaken) {
  const std::string ihdr = pngIhdr(64, 64, 8, 2);
  std::string badFilter = rawRows(64, 64, 24);
  badFilter[1 + 64 * 3] = 7;            // the second row's filter byte
  const std::string rest(200000, 'x');  // whatever follows is never needed
  // The ZZZZ chunk holds the filler as its own data, so it must be refused by its type, long
  // before its CRC could be read.
  const Sample early[] = {
      {"not a picture at all", "<html>" + rest},
      {"IHDR CRC fails", kPngSignature + pngChunk("IHDR", ihdr.substr(8, 13), 1) + rest},
      {"a bad filter byte", kPngSignature + ihdr + pngChunk("IDAT", zlibOf(badFilter)) + rest},
      {"an unknown critical chunk", kPngSignature + ihdr + pngChunk("ZZZZ", rest)},
      {"a JPEG byte outside any segment", std::string("\xff\xd8\x00", 3) + rest},
  };
  for (const auto& s : early) {
    PictureStreamCheck check;
    const auto* data = reinterpret_cast<const unsigned char*>(s.bytes.data());
    // All but the filler, plus 8 bytes of leeway: for "<html>" that is 6 + 8 = 14 bytes. finish()
    // is not called, so the fault has to come from take() alone.
    const size_t head = s.bytes.size() - rest.size() + 8;
    EXPECT_NE(check.take(data, head), "") << s.label;
    EXPECT_LE(check.taken(), head) << s.label;
  }
  // What the check learns of the size on the way, for the bound to apply before the data.
  PictureStreamCheck huge;
  const std::string claim = kPngSignature + pngIhdr(100000, 100000, 8, 2);
  // A huge size is no fault of structure, so take() stays silent about it. The caller has to look
  // at header() and apply the bound itself, which these 33 bytes already allow.
  EXPECT_EQ(huge.take(reinterpret_cast<const unsigned char*>(claim.data()), claim.size()), "");
  ASSERT_TRUE(huge.header());
  EXPECT_EQ(huge.header()->width, 100000);
  EXPECT_FALSE(isDecodableSize(*huge.header()));
}

}  // namespace
}  // namespace drn::test
