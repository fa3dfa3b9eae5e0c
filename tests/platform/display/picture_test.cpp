#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <png.h>
// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "platform/display/render_entries.h"
#include "platform/display/stage.h"
#include "platform/picture/decode_memory.h"
#include "platform/picture/picture_decode.h"
#include "platform/picture/picture_header.h"
#include "tests/platform/display/headless_display.h"

namespace drn::test {
namespace {

// A picture file of one colour, its left half `left` and its right half `right`.
std::string writePicture(const std::string& path, int w, int h, SDL_Color left, SDL_Color right) {
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888));
  SDL_Rect l{0, 0, w / 2, h}, r{w / 2, 0, w - w / 2, h};
  SDL_FillRect(s.get(), &l, SDL_MapRGBA(s->format, left.r, left.g, left.b, left.a));
  SDL_FillRect(s.get(), &r, SDL_MapRGBA(s->format, right.r, right.g, right.b, right.a));
  bool jpeg = path.ends_with(".jpg");
  EXPECT_EQ(jpeg ? IMG_SaveJPG(s.get(), path.c_str(), 95) : IMG_SavePNG(s.get(), path.c_str()), 0);
  return path;
}

// A PNG signature and header that claim a size, with no pixel data behind them.
std::string writePngHeader(const std::string& path, uint32_t w, uint32_t h) {
  unsigned char b[33] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                         0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (int i = 0; i < 4; ++i) {
    b[16 + i] = static_cast<unsigned char>(w >> (24 - 8 * i));
    b[20 + i] = static_cast<unsigned char>(h >> (24 - 8 * i));
  }
  b[24] = 8;  // bit depth
  b[25] = 6;  // RGBA
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b), sizeof b);
  return path;
}

class Pictures : public HeadlessDisplayTest {
 protected:
  Pictures() { stage.setBackground(colors::black); }
  std::string dir = makeTempDir("pictures");
};

TEST_F(Pictures, DecodedOffTheEventThreadThenDrawnAtTheirSize) {
  std::string red = writePicture(dir + "/red.png", 64, 64, {255, 0, 0, 255}, {0, 0, 255, 255});
  std::string jpg = writePicture(dir + "/green.jpg", 40, 40, {0, 255, 0, 255}, {0, 255, 0, 255});
  auto& a = stage.add<Image>(red, 200, 100);
  a.setPosition(160, 100);
  auto& b = stage.add<Image>(jpg, 50, 50);
  b.setPosition(100, 300);
  int loaded = 0;
  a.onLoad = [&](bool ok) { loaded += ok; };
  EXPECT_EQ(a.state(), Image::State::Pending);
  ASSERT_TRUE(h.waitFor([&] {
    return display.pendingWork() == 0 && a.state() == Image::State::Ready &&
           b.state() == Image::State::Ready;
  }));
  EXPECT_EQ(loaded, 1);
  display.render();
  auto frame = display.readPixels();
  ASSERT_TRUE(frame);
  EXPECT_TRUE(near(h.pixelAt(*frame, 80, 100), {255, 0, 0}, 12));
  EXPECT_TRUE(near(h.pixelAt(*frame, 240, 100), {0, 0, 255}, 12));
  EXPECT_TRUE(near(h.pixelAt(*frame, 100, 300), {0, 255, 0}, 12));
  EXPECT_TRUE(near(h.pixelAt(*frame, 100, 330), {0, 0, 0}));
}

// The frame that first shows a picture only draws it: its pixels went into a texture when the
// decode came back, between frames, and no second copy stays in memory.
TEST_F(Pictures, AreUploadedWhenTheirPixelsArriveNotByTheFrameThatShowsThem) {
  auto& a = stage.add<Image>(
      writePicture(dir + "/red.png", 64, 64, {255, 0, 0, 255}, {255, 0, 0, 255}), 100, 100);
  a.setPosition(160, 100);
  display.decodeNow(a);
  const int frames = display.framesDrawn();
  ASSERT_TRUE(h.waitForDecodesUndrawn());
  ASSERT_EQ(display.framesDrawn(), frames) << "no frame drawn meanwhile";
  auto* entry = static_cast<PictureEntry*>(a.rendererData.get());
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(entry->texture && entry->texture->get());
  EXPECT_FALSE(entry->decoded);
  EXPECT_TRUE(near(h.drawnAt(160, 100), {255, 0, 0}, 12));
}

TEST_F(Pictures, TexturesAreNoLargerThanDrawnButNotShrunkByAZoom) {
  std::string big = writePicture(dir + "/big.png", 400, 300, {255, 0, 0, 255}, {0, 0, 255, 255});
  auto& plain = stage.add<Image>(big, 50, 40);  // drawn at 100 x 80 pixels
  plain.setPosition(100, 100);
  auto& zooming = stage.add<Group>();
  zooming.setScale(0.01f, 0.01f);  // the first frame of a zoom-in
  auto& zoomed = zooming.add<Image>(big, 100, 100);
  auto& small = stage.add<Image>(writePicture(dir + "/small.png", 10, 10, {}, {}), 100, 100);
  ASSERT_TRUE(h.waitForIdle());
  zooming.setScale(1, 1);
  display.render();
  auto textureSize = [](Image& image) {
    auto* entry = static_cast<PictureEntry*>(image.rendererData.get());
    int w = 0, h = 0;
    if (entry && entry->texture && entry->texture->get())
      SDL_QueryTexture(entry->texture->get(), nullptr, nullptr, &w, &h);
    return std::make_pair(w, h);
  };
  EXPECT_EQ(textureSize(plain), std::make_pair(100, 80));
  EXPECT_EQ(textureSize(zoomed), std::make_pair(200, 200));
  EXPECT_EQ(textureSize(small), std::make_pair(10, 10));
}

// A button's pressed face, say: ready before it is first shown.
TEST_F(Pictures, HiddenPicturesOnScreenAreDecodedToo) {
  std::string red = writePicture(dir + "/red.png", 8, 8, {255, 0, 0, 255}, {255, 0, 0, 255});
  auto& hidden = stage.add<Image>(red, 50, 50);
  hidden.setPosition(160, 240);
  hidden.setVisible(false);
  auto& faded = stage.add<Image>(red, 50, 50);
  faded.setPosition(160, 340);
  faded.setAlpha(0);
  ASSERT_TRUE(h.waitForIdle());
  EXPECT_EQ(hidden.state(), Image::State::Ready);
  EXPECT_EQ(faded.state(), Image::State::Ready);
  hidden.setVisible(true);
  EXPECT_TRUE(near(h.drawnAt(160, 240), {255, 0, 0}, 12));
}

TEST_F(Pictures, BadFilesFailAndDrawNothing) {
  std::ofstream(dir + "/text.png") << "<html>not a picture</html>";
  std::string truncated =
      writePicture(dir + "/whole.png", 64, 64, {255, 0, 0, 255}, {255, 0, 0, 255});
  std::filesystem::resize_file(truncated, 60);
  const std::string files[] = {dir + "/missing.png", dir + "/text.png", truncated,
                               writePngHeader(dir + "/huge.png", 20000, 20000), ""};
  std::vector<Image*> images;
  int failures = 0;
  for (const std::string& f : files) {
    auto& image = stage.add<Image>(f, 100, 100);
    image.setPosition(160, 240);
    image.onLoad = [&](bool ok) { failures += !ok; };
    images.push_back(&image);
  }
  ASSERT_TRUE(h.waitForIdle());
  for (size_t i = 0; i < images.size(); ++i)
    EXPECT_EQ(images[i]->state(), Image::State::Failed) << files[i];
  EXPECT_EQ(failures, 5);
  EXPECT_TRUE(near(h.drawnAt(160, 240), {0, 0, 0}));
}

// What a caller waits on before reading a frame that must show its pictures: those in view have
// their pixels, whatever is still decoding out of view; a picture that cannot be had counts as
// shown (it shows nothing).
TEST_F(Pictures, TheLastFrameSaysWhetherItShowedEveryPictureInView) {
  std::string red = writePicture(dir + "/red.png", 64, 64, {255, 0, 0, 255}, {255, 0, 0, 255});
  auto& inView = stage.add<Image>(red, 100, 100);
  inView.setPosition(160, 240);
  stage.add<Image>(dir + "/missing.png", 100, 100).setPosition(60, 100);
  display.render();
  EXPECT_FALSE(display.lastFrameShowedEveryPicture());
  ASSERT_TRUE(h.waitFor([&] { return inView.state() == Image::State::Ready; }));
  ASSERT_TRUE(h.waitForIdle());
  // Out of view, within the margin: asked for, and no reason to wait.
  auto& below = stage.add<Image>(red, 100, 100);
  below.setPosition(160, 700);
  display.render();
  EXPECT_TRUE(display.lastFrameShowedEveryPicture());
  EXPECT_TRUE(near(h.pixelAt(*display.readPixels(), 160, 240), {255, 0, 0}, 12));
  // One that comes into view before its decode is delivered (the loop has not run) makes the
  // next frame wait again.
  below.setPosition(160, 400);
  display.render();
  EXPECT_FALSE(display.lastFrameShowedEveryPicture());
}

TEST_F(Pictures, RemovedBeforeItsDecodeReturns) {
  std::string red = writePicture(dir + "/red.png", 256, 256, {255, 0, 0, 255}, {255, 0, 0, 255});
  for (int i = 0; i < 20; ++i) stage.add<Image>(red, 100, 100).onLoad = [](bool) { FAIL(); };
  display.render();  // the decodes are asked for
  EXPECT_EQ(display.pendingWork(), 20);
  stage.removeAllChildren();
  ASSERT_TRUE(h.waitForIdle());
}

TEST(PicturesTeardown, DisplayGoneWhileDecoding) {
  std::string dir = makeTempDir("teardown");
  std::string red = writePicture(dir + "/red.png", 512, 512, {255, 0, 0, 255}, {255, 0, 0, 255});
  ManualClock clock;
  EventLoop loop(clock);
  auto display =
      std::make_unique<Display>(loop, DisplayOptions{.headless = true,
                                                     .pixelWidth = 320,
                                                     .pixelHeight = 480,
                                                     .content = test::engineTestContent()});
  for (int i = 0; i < 20; ++i) display->stage().add<Image>(red, 100, 100);
  display->render();
  display.reset();
  // What its workers posted before they stopped must not touch it.
  for (int i = 0; i < 5; ++i) loop.runOnce();
}

TEST(PictureHeader, SizesComeFromTheHeaderAlone) {
  std::string dir = makeTempDir("header");
  auto png = readPictureHeader(writePicture(dir + "/a.png", 30, 20, {}, {}));
  ASSERT_TRUE(png);
  EXPECT_EQ(png->format, PictureHeader::Format::Png);
  EXPECT_EQ(png->width, 30);
  EXPECT_EQ(png->height, 20);
  auto jpg = readPictureHeader(writePicture(dir + "/a.jpg", 33, 17, {}, {}));
  ASSERT_TRUE(jpg);
  EXPECT_EQ(jpg->format, PictureHeader::Format::Jpeg);
  EXPECT_EQ(jpg->width, 33);
  EXPECT_EQ(jpg->height, 17);
  auto huge = readPictureHeader(writePngHeader(dir + "/huge.png", 20000, 10));
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->width, 20000);
  EXPECT_FALSE(readDecodableHeader(dir + "/huge.png"));
  EXPECT_TRUE(readDecodableHeader(dir + "/a.png"));
  EXPECT_FALSE(decodePicture(dir + "/huge.png", 0, 0));
  std::ofstream(dir + "/gif.gif") << "GIF89a";
  EXPECT_FALSE(readPictureHeader(dir + "/gif.gif"));
  EXPECT_FALSE(readPictureHeader(dir + "/none.png"));
}

TEST(PictureDecode, ScaledDownToTheDrawnSizeNeverUp) {
  std::string dir = makeTempDir("decode");
  std::string p = writePicture(dir + "/a.png", 200, 100, {255, 0, 0, 255}, {0, 0, 255, 255});
  struct Case {
    int maxW, maxH, w, h;
  };
  const Case cases[] = {
      {50, 25, 50, 25}, {400, 400, 200, 100}, {0, 0, 200, 100}, {100, 400, 100, 100}};
  for (const Case& c : cases) {
    SurfacePtr s = decodePicture(p, c.maxW, c.maxH);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->w, c.w);
    EXPECT_EQ(s->h, c.h);
    EXPECT_EQ(s->format->format, SDL_PIXELFORMAT_ABGR8888);
  }
}

// An interlaced PNG (its passes need the whole picture), left half red, right half blue.
std::string writeInterlacedPng(const std::string& path, int w, int h) {
  FILE* f = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> rows(static_cast<size_t>(w) * h * 3);
  std::vector<png_bytep> pointers(h);
  for (int y = 0; y < h; ++y) {
    pointers[y] = &rows[static_cast<size_t>(y) * w * 3];
    for (int x = 0; x < w; ++x) {
      pointers[y][x * 3] = x < w / 2 ? 255 : 0;
      pointers[y][x * 3 + 2] = x < w / 2 ? 0 : 255;
    }
  }
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return path;
}

Rgba surfacePixel(SDL_Surface* s, int x, int y) {
  return unpack(static_cast<const uint32_t*>(s->pixels)[y * (s->pitch / 4) + x]);
}

// A big picture drawn small costs about the drawn size to decode, not the file's: rows are
// shrunk as they arrive, a JPEG is decoded at a fraction of its size first. Only an interlaced
// PNG holds its whole picture once.
TEST(PictureDecode, CostsAboutTheDrawnSizeNotTheFiles) {
  std::string dir = makeTempDir("decode-cost");
  struct Case {
    std::string file;
    size_t mostHeld;  // what the decode may hold
  } cases[] = {
      {writePicture(dir + "/big.png", 2048, 1024, {255, 0, 0, 255}, {0, 0, 255, 255}),
       size_t{200} * 100 * 4 + 2048 * 4 + 2048 * 4 + 200 * 40},
      {writePicture(dir + "/big.jpg", 2048, 1024, {255, 0, 0, 255}, {0, 0, 255, 255}),
       size_t{200} * 100 * 4 + 256 * 4 + 256 * 4 + 200 * 40},
      {writeInterlacedPng(dir + "/interlaced.png", 400, 200),
       size_t{400} * 200 * 4 + 200 * 100 * 4 + 400 * 4 + 200 * 40 + 200 * 8},
  };
  for (const Case& c : cases) {
    DecodeMemory memory(kDefaultDecodeMemory);
    size_t held = 0;
    SurfacePtr s = decodePicture(c.file, 200, 100, &memory, &held);
    ASSERT_TRUE(s) << c.file;
    EXPECT_EQ(s->w, 200);
    EXPECT_EQ(s->h, 100);
    EXPECT_GT(held, size_t{200} * 100 * 4) << c.file;
    EXPECT_LE(held, c.mostHeld) << c.file;
    EXPECT_EQ(memory.held(), 0u) << c.file;  // given back when the decode ends
    EXPECT_TRUE(near(surfacePixel(s.get(), 40, 50), {255, 0, 0}, 12)) << c.file;
    EXPECT_TRUE(near(surfacePixel(s.get(), 160, 50), {0, 0, 255}, 12)) << c.file;
  }
}

// A 16 x 16 JPEG of one colour, `colour` holding one pixel in the colour space `space`.
std::string writeJpeg(const std::string& path, J_COLOR_SPACE space, std::vector<uint8_t> colour) {
  jpeg_compress_struct c;
  jpeg_error_mgr errors;
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  FILE* f = std::fopen(path.c_str(), "wb");
  jpeg_stdio_dest(&c, f);
  c.image_width = 16;
  c.image_height = 16;
  c.input_components = static_cast<int>(colour.size());
  c.in_color_space = space;
  jpeg_set_defaults(&c);  // a CMYK file gets the Adobe marker, as nearly all real ones have
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row;
  for (int x = 0; x < 16; ++x) row.insert(row.end(), colour.begin(), colour.end());
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::fclose(f);
  return path;
}

TEST(PictureDecode, EveryKindOfFileComesOutAsRgba) {
  std::string dir = makeTempDir("decode-kinds");
  SurfacePtr indexed(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 8, SDL_PIXELFORMAT_INDEX8));
  SDL_Color palette[2] = {{30, 30, 30, 255}, {200, 100, 0, 255}};
  SDL_SetPaletteColors(indexed->format->palette, palette, 0, 2);
  SDL_FillRect(indexed.get(), nullptr, 1);
  ASSERT_EQ(IMG_SavePNG(indexed.get(), (dir + "/palette.png").c_str()), 0);
  struct Case {
    std::string file;
    Rgba want;
  } cases[] = {
      {dir + "/palette.png", {200, 100, 0}},
      {writeJpeg(dir + "/grey.jpg", JCS_GRAYSCALE, {90}), {90, 90, 90}},
      // Inverted, as the Adobe marker says: 55, 155 and 255 of 255 left by 200 of black.
      {writeJpeg(dir + "/cmyk.jpg", JCS_CMYK, {55, 155, 255, 200}), {43, 122, 200}},
  };
  for (const Case& c : cases) {
    SurfacePtr s = decodePicture(c.file, 4, 4);
    ASSERT_TRUE(s) << c.file;
    EXPECT_TRUE(near(surfacePixel(s.get(), 1, 1), c.want, 3)) << c.file;
  }
}

TEST(DecodeMemoryBound, ADecodeWaitsWhileTheOthersHoldTooMuch) {
  DecodeMemory memory(100);
  memory.acquire(80);
  std::atomic<bool> got{false};
  std::thread second([&] {
    memory.acquire(50);
    got = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(got);
  EXPECT_EQ(memory.held(), 80u);
  memory.release(80);
  second.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(memory.held(), 50u);
  // Alone, a decode larger than the bound still goes.
  memory.release(50);
  memory.acquire(500);
  EXPECT_EQ(memory.held(), 500u);
}

}  // namespace
}  // namespace drn::test
