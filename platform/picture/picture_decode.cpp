#include "platform/picture/picture_decode.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>
#include <vector>

#include "platform/picture/decode_memory.h"
#include "platform/picture/picture_header.h"
#include "platform/picture/row_shrinker.h"

namespace drn {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// What one decode holds, and the memory it took for it. Lives outside the functions that set
// a jump point, so an error jumping back leaves nothing to unwind.
struct Decode {
  int maxWidth = 0, maxHeight = 0;
  DecodeMemory* memory = nullptr;
  size_t held = 0;
  std::vector<uint8_t> rows;  // one decoded row; every row of an interlaced PNG
  std::vector<png_bytep> rowPointers;
  SurfacePtr out;
  std::unique_ptr<RowShrinker> shrinker;
  bool opaque = false;  // the file can hold no transparency (no alpha channel, no tRNS chunk)

  ~Decode() {
    if (memory && held) memory->release(held);
  }
  // Takes the memory the decode needs for a `width` x `height` source read `rowsHeld` rows at a
  // time into the drawn size, and makes the output.
  bool start(int width, int height, size_t rowsHeld, size_t rowBytes) {
    const int w = maxWidth > 0 ? std::min(width, maxWidth) : width;
    const int h = maxHeight > 0 ? std::min(height, maxHeight) : height;
    held = rowsHeld * rowBytes + size_t{4} * static_cast<size_t>(w) * static_cast<size_t>(h) +
           RowShrinker::bytesFor(width, w) + (rowsHeld > 1 ? rowsHeld * sizeof(png_bytep) : 0);
    if (memory) memory->acquire(held);
    rows.resize(rowsHeld * rowBytes);
    out.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
    if (!out) return false;
    shrinker = std::make_unique<RowShrinker>(width, height, out.get());
    return true;
  }
};

// The target size of a JPEG read at 1/denominator: the smallest scale that still covers it.
int jpegDenominator(int width, int height, int maxWidth, int maxHeight) {
  const int w = maxWidth > 0 ? std::min(width, maxWidth) : width;
  const int h = maxHeight > 0 ? std::min(height, maxHeight) : height;
  for (int d : {8, 4, 2})
    if ((width + d - 1) / d >= w && (height + d - 1) / d >= h) return d;
  return 1;
}

void pngError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

bool readPng(FILE* file, Decode& d) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  d.opaque = !(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) &&
             !png_get_valid(png, info, PNG_INFO_tRNS);
  // Every kind of PNG comes out as 8-bit RGBA: palettes and low-bit greys expanded, a
  // transparency chunk made alpha, 16-bit channels cut to 8, grey made RGB, opaque alpha added.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const int width = static_cast<int>(png_get_image_width(png, info));
  const int height = static_cast<int>(png_get_image_height(png, info));
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != size_t{4} * static_cast<size_t>(width)) png_error(png, "unexpected row size");
  if (!d.start(width, height, passes > 1 ? static_cast<size_t>(height) : 1, rowBytes))
    png_error(png, "no memory");
  if (passes > 1) {
    d.rowPointers.resize(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) d.rowPointers[y] = &d.rows[static_cast<size_t>(y) * rowBytes];
    png_read_image(png, d.rowPointers.data());
    for (int y = 0; y < height; ++y) d.shrinker->addRow(d.rowPointers[y]);
  } else {
    for (int y = 0; y < height; ++y) {
      png_read_row(png, d.rows.data(), nullptr);
      d.shrinker->addRow(d.rows.data());
    }
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// In place. Files with an Adobe marker (nearly all CMYK JPEGs) store the channels inverted.
void cmykToRgba(uint8_t* px, int width, bool inverted) {
  for (int x = 0; x < width; ++x, px += 4) {
    int c = px[0], m = px[1], y = px[2], k = px[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    px[0] = static_cast<uint8_t>(c * k / 255);
    px[1] = static_cast<uint8_t>(m * k / 255);
    px[2] = static_cast<uint8_t>(y * k / 255);
    px[3] = 255;
  }
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void jpegExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<JpegErrors*>(c->err)->jump, 1);
}
void jpegMessage(j_common_ptr) {}

bool readJpeg(FILE* file, Decode& d) {
  jpeg_decompress_struct jpeg;
  JpegErrors errors;
  jpeg.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegExit;
  errors.manager.output_message = jpegMessage;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  jpeg_create_decompress(&jpeg);
  jpeg_stdio_src(&jpeg, file);
  jpeg_read_header(&jpeg, TRUE);
  jpeg.scale_num = 1;
  jpeg.scale_denom = static_cast<unsigned>(jpegDenominator(static_cast<int>(jpeg.image_width),
                                                           static_cast<int>(jpeg.image_height),
                                                           d.maxWidth, d.maxHeight));
  // Four-channel files come as CMYK, turned into RGBA row by row below.
  const bool cmyk = jpeg.jpeg_color_space == JCS_CMYK || jpeg.jpeg_color_space == JCS_YCCK;
  jpeg.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  jpeg_start_decompress(&jpeg);
  const int width = static_cast<int>(jpeg.output_width);
  const int height = static_cast<int>(jpeg.output_height);
  // The scaled decode still covers the drawn size; the shrinker takes it the rest of the way.
  const int keepW = d.maxWidth > 0 ? std::min(d.maxWidth, static_cast<int>(jpeg.image_width)) : 0;
  const int keepH =
      d.maxHeight > 0 ? std::min(d.maxHeight, static_cast<int>(jpeg.image_height)) : 0;
  d.maxWidth = keepW;
  d.maxHeight = keepH;
  if (!d.start(width, height, 1, size_t{4} * static_cast<size_t>(width))) {
    jpeg_destroy_decompress(&jpeg);
    return false;
  }
  while (jpeg.output_scanline < jpeg.output_height) {
    JSAMPROW row = d.rows.data();
    jpeg_read_scanlines(&jpeg, &row, 1);
    if (cmyk) cmykToRgba(d.rows.data(), width, jpeg.saw_Adobe_marker);
    d.shrinker->addRow(d.rows.data());
  }
  jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  d.opaque = true;
  return true;
}

bool everyPixelOpaque(const SDL_Surface& s) {
  for (int y = 0; y < s.h; ++y) {
    const auto* px = static_cast<const uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.pitch;
    for (int x = 0; x < s.w; ++x)
      if (px[4 * x + 3] != 255) return false;
  }
  return true;
}

}  // namespace

SurfacePtr decodePicture(const std::string& path, int maxWidth, int maxHeight, DecodeMemory* memory,
                         size_t* held) {
  if (held) *held = 0;
  const auto header = readDecodableHeader(path);
  if (!header) return nullptr;
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return nullptr;
  Decode d;
  d.maxWidth = maxWidth;
  d.maxHeight = maxHeight;
  d.memory = memory;
  const bool ok = header->format == PictureHeader::Format::Png ? readPng(file.get(), d)
                                                               : readJpeg(file.get(), d);
  if (held) *held = d.held;
  if (!ok) return nullptr;
  if (d.opaque || everyPixelOpaque(*d.out))
    SDL_SetSurfaceBlendMode(d.out.get(), SDL_BLENDMODE_NONE);
  return std::move(d.out);
}

}  // namespace drn
