// The encoding half of the shop export's anchor (the decoding half is bench_decode_pictures):
// encodes the given finished pictures as PNG files the way the export does at its cost, on every
// core: opaque RGB rows with the Up filter, deflated at zlib's level 1 in pieces of about 1 MiB
// that are compressed side by side and joined as one zlib stream, as a bare program with no
// display. Prints the wall time in milliseconds; the pictures are read before the clock starts.
//   bench_export_anchor OUT_DIR PICTURE.png...
#include <SDL.h>
#include <SDL_image.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kLevel = 1;
// Target size of one piece in filtered bytes, before compression. It is turned into whole rows, so
// a piece comes out at or just under it unless the picture is very wide.
constexpr size_t kPieceBytes = 1 << 20;

// One run of rows that a worker compresses on its own. A worker writes only to the piece it has
// claimed, so no lock is needed. The adler starts at 1, the checksum of no bytes, and bytes counts
// the filtered input, which joining the checksums needs later.
struct Piece {
  const SDL_Surface* picture;
  int firstRow, rows;
  bool last;
  std::vector<unsigned char> deflated;
  uLong adler = 1, bytes = 0;
};

void put32(std::FILE* f, uint32_t v) {
  const unsigned char b[4] = {static_cast<unsigned char>(v >> 24),
                              static_cast<unsigned char>(v >> 16),
                              static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  std::fwrite(b, 1, 4, f);
}

// The length field counts the data alone, while the CRC covers the type and the data. With a size
// of 0 the data pointer is not read and may be null, as for IEND.
void chunk(std::FILE* f, const char* type, const unsigned char* data, size_t size) {
  put32(f, static_cast<uint32_t>(size));
  std::fwrite(type, 1, 4, f);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  if (size > 0) {
    std::fwrite(data, 1, size, f);
    crc = crc32_z(crc, data, size);
  }
  put32(f, static_cast<uint32_t>(crc));
}

// RGB bytes of row `y` of an ABGR8888 surface.
void rgbRow(const SDL_Surface* s, int y, unsigned char* out) {
  const auto* words =
      reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(s->pixels) + y * s->pitch);
  for (int x = 0; x < s->w; ++x) {
    // The shifts work on the 32-bit value, so byte order in memory does not matter: 0xFF332211
    // gives 11, 22, 33 and the alpha is dropped.
    out[3 * x] = static_cast<unsigned char>(words[x]);
    out[3 * x + 1] = static_cast<unsigned char>(words[x] >> 8);
    out[3 * x + 2] = static_cast<unsigned char>(words[x] >> 16);
  }
}

bool compress(Piece& p) {
  const size_t line = 1 + 3 * static_cast<size_t>(p.picture->w);
  std::vector<unsigned char> above(line, 0), row(line);
  // The row above comes from the picture, not from the neighbouring piece, so pieces can be
  // compressed in any order. For the picture's first row it stays all zeros, as PNG requires.
  if (p.firstRow > 0) rgbRow(p.picture, p.firstRow - 1, above.data() + 1);
  z_stream z{};
  // Negative window bits give raw deflate with no zlib header or trailer. main() writes those once
  // around all pieces of a picture.
  if (deflateInit2(&z, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  p.deflated.resize(deflateBound(&z, line * p.rows) + 64);
  z.next_out = p.deflated.data();
  z.avail_out = static_cast<uInt>(p.deflated.size());
  for (int r = 0; r < p.rows; ++r) {
    rgbRow(p.picture, p.firstRow + r, row.data() + 1);
    // After the swap, above holds the current row and row the previous one, which the loop
    // overwrites with the difference. So above is already right for the next round. Differences
    // wrap at 256: 12 under 250 gives 18.
    std::swap(row, above);
    row[0] = 2;  // Up
    for (size_t k = 1; k < line; ++k) row[k] = static_cast<unsigned char>(above[k] - row[k]);
    p.adler = adler32_z(p.adler, row.data(), line);
    z.next_in = row.data();
    z.avail_in = static_cast<uInt>(line);
    deflate(&z, Z_NO_FLUSH);
  }
  // A sync flush ends on a byte boundary without marking a final block, so the next piece can
  // follow directly. Only the picture's last piece may finish the stream, or a reader would stop
  // early.
  const int end = deflate(&z, p.last ? Z_FINISH : Z_SYNC_FLUSH);
  p.deflated.resize(p.deflated.size() - z.avail_out);
  p.bytes = line * p.rows;
  deflateEnd(&z);
  return p.last ? end == Z_STREAM_END : end == Z_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_export_anchor OUT_DIR PICTURE.png...\n");
    return 2;
  }
  IMG_Init(IMG_INIT_PNG);
  const std::string outDir = argv[1];
  std::vector<SDL_Surface*> pictures;
  for (int i = 2; i < argc; ++i) {
    SDL_Surface* raw = IMG_Load(argv[i]);
    // The raw surface is freed whether or not the conversion worked.
    SDL_Surface* s = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
    if (raw) SDL_FreeSurface(raw);
    if (!s) {
      std::fprintf(stderr, "cannot read %s: %s\n", argv[i], IMG_GetError());
      return 1;
    }
    pictures.push_back(s);
  }

  const auto start = std::chrono::steady_clock::now();
  std::vector<Piece> pieces;
  for (const SDL_Surface* s : pictures) {
    // A row takes one filter byte plus three per pixel. A width of 1024 gives 3073 bytes, so 341
    // rows a piece; a height of 1024 then makes three full pieces and one of a single row.
    const int rows = static_cast<int>(std::max<size_t>(8, kPieceBytes / (1 + 3 * size_t(s->w))));
    for (int y = 0; y < s->h; y += rows)
      pieces.push_back({s, y, std::min(rows, s->h - y), y + rows >= s->h, {}});
  }
  std::atomic<size_t> next{0};
  std::atomic<int> failed{0};
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < cores; ++t)
    workers.emplace_back([&] {
      // fetch_add hands each index to one worker. The vector must not grow while they run.
      for (size_t i; (i = next.fetch_add(1)) < pieces.size();) failed += !compress(pieces[i]);
    });
  for (auto& w : workers) w.join();
  // Runs on across pictures, since pieces were added in picture order and each picture's pieces
  // lie together.
  size_t p = 0;
  for (size_t k = 0; k < pictures.size(); ++k) {
    const SDL_Surface* s = pictures[k];
    const std::string out = outDir + "/anchor-" + std::to_string(k + 1) + ".png";
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return 1;
    std::fwrite("\x89PNG\r\n\x1a\n", 1, 8, f);
    unsigned char header[13] = {};
    for (int b = 0; b < 4; ++b) {
      header[b] = static_cast<unsigned char>(s->w >> (24 - 8 * b));
      header[4 + b] = static_cast<unsigned char>(s->h >> (24 - 8 * b));
    }
    // 8 bits a sample, colour type 2 (RGB). The three bytes left at zero mean deflate, the
    // standard filters and no interlacing.
    header[8] = 8;
    header[9] = 2;
    chunk(f, "IHDR", header, sizeof header);
    const unsigned char zlibHeader[2] = {0x78, 0x01};
    chunk(f, "IDAT", zlibHeader, 2);
    uLong adler = 1;
    for (; p < pieces.size() && pieces[p].picture == s; ++p) {
      // Pieces must be combined in row order, each with its uncompressed length, to get the
      // checksum of the whole picture's filtered bytes.
      adler = adler32_combine(adler, pieces[p].adler, static_cast<z_off_t>(pieces[p].bytes));
      chunk(f, "IDAT", pieces[p].deflated.data(), pieces[p].deflated.size());
    }
    const unsigned char checksum[4] = {
        static_cast<unsigned char>(adler >> 24), static_cast<unsigned char>(adler >> 16),
        static_cast<unsigned char>(adler >> 8), static_cast<unsigned char>(adler)};
    // Readers join the data of consecutive IDAT chunks, so header, pieces and checksum form one
    // zlib stream.
    chunk(f, "IDAT", checksum, 4);
    chunk(f, "IEND", nullptr, 0);
    failed += std::fclose(f) != 0;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (SDL_Surface* s : pictures) SDL_FreeSurface(s);
  IMG_Quit();
  if (failed) {
    std::fprintf(stderr, "%d pieces or files failed\n", failed.load());
    return 1;
  }
  std::printf("%.3f\n", ms);
  return 0;
}
