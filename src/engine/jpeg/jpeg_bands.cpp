#include "engine/jpeg/jpeg_bands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
// after jpeglib.h, which they need
#include <jerror.h>
#include <jpegint.h>

#include "engine/pool/bands.h"
#include "engine/jpeg/colour_profile.h"
#include "engine/jpeg/jpeg_entropy.h"

// Each strip is encoded as a picture of its own with the settings of the whole
// file and a restart interval of the strip's MCU count, so it ends exactly as
// the one-pass encoder ends an interval: its bits padded with ones to a byte.
// The first strip's headers become the file's (with the full height); the
// others give only their coded data, each after the next restart marker.
//
// An optimized file of several strips takes two passes: the strips count
// their symbols (the library computes the coefficients, our counter stands in
// for its Huffman coder), one set of tables is built from the sum, and the
// strips are coded with it. A progressive file keeps the coefficients the
// strips compute, and codes each scan a strip at a time, a strip being one
// restart interval of the scan. A file of one strip is the library's own.
//
// The strips are taken in the picture's order, each given its worst case of
// room at once, and no thread runs more than a window of strips ahead of the
// oldest one not yet written (or counted): the memory a file takes is bounded
// whatever the picture's size, the progressive file's coefficients and coded
// scans aside.

namespace tarvex {

namespace {

// clang-format off
constexpr unsigned      kMaxRestartInterval = 65535;  // DRI holds 16 bits
constexpr std::uint8_t  kStartOfFrame       = 0xC0;
constexpr std::uint8_t  kProgressiveFrame   = 0xC2;
constexpr std::uint8_t  kHuffmanTable       = 0xC4;
constexpr std::uint8_t  kRestartIntervalMark = 0xDD;
constexpr std::uint8_t  kStartOfScan        = 0xDA;
constexpr std::uint8_t  kRestart0           = 0xD0;
constexpr std::uint8_t  kEndOfImage         = 0xD9;
// Noise at quality 100, the most a picture codes to, takes about 1.6 bytes
// for each grey sample and 1.4 for each colour one: a strip gets this room
// at once, so that it does not grow (and is not copied) while it is coded.
constexpr std::int64_t  kCodedTenthsPerSample = 16;
constexpr std::int64_t  kStripRoomSlack       = 1024;  // the headers of a strip
constexpr std::int64_t  kStripHeadBytes       = 4096;  // the headers alone, tables of our own included
constexpr std::int64_t  kEncoderFixedBytes    = 256 << 10;  // an encoder's tables and pools
constexpr std::int64_t  kCoefficientBytes     = 64 * 2;     // a block's coefficients
// Strips in flight past one for each band thread, so that a thread done early
// seldom waits for a slow one; and what they may hold at most.
constexpr unsigned      kStripsAhead          = 4;
constexpr std::int64_t  kStripsInFlightBytes  = 64 << 20;
// clang-format on

// Horizontal and vertical sampling of the luma; the chroma is 1 x 1.
struct Sampling {
  int across = 1, down = 1;
};

using Coding = JpegCoding;

// The picture and the settings every strip shares.
struct StripSource {
  FIBITMAP* image;
  const FormatSaveOptions& save;
  Coding coding;
  bool grey;
  Sampling luma;
  unsigned width, height;
  unsigned stripRows;        // pixel rows of a strip but the last
  unsigned restartInterval;  // MCUs of a strip; 0 = one strip, no restarts
  const FIICCPROFILE* profile;  // written with the first strip, or nullptr
  unsigned window = 1;          // strips coded or being coded at most, from the oldest not written
  BandPool* pool = nullptr;     // the threads the strips are coded on; none for an estimate
};

// The chroma FreeImage's save picks from the flags, in its order of tests.
Sampling lumaSampling(int flags) {
  if ((flags & JPEG_SUBSAMPLING_411) == JPEG_SUBSAMPLING_411) return {4, 1};
  if ((flags & JPEG_SUBSAMPLING_420) == JPEG_SUBSAMPLING_420) return {2, 2};
  if ((flags & JPEG_SUBSAMPLING_422) == JPEG_SUBSAMPLING_422) return {2, 1};
  if ((flags & JPEG_SUBSAMPLING_444) == JPEG_SUBSAMPLING_444) return {1, 1};
  return {2, 2};  // the encoder's default
}

// The quality FreeImage's save reads from the flags, named levels first.
int jpegQuality(int flags) {
  // clang-format off
  static constexpr struct { int flag, quality; } kLevels[] = {
      {JPEG_QUALITYBAD, 10}, {JPEG_QUALITYAVERAGE, 25}, {JPEG_QUALITYNORMAL, 50},
      {JPEG_QUALITYGOOD, 75}, {JPEG_QUALITYSUPERB, 100}};
  // clang-format on
  for (const auto& level : kLevels)
    if ((flags & level.flag) == level.flag) return level.quality;
  return (flags & 0x7F) ? flags & 0x7F : 75;
}

bool isBaseline(int flags) { return (flags & JPEG_BASELINE) == JPEG_BASELINE; }

// As FreeImage's save: progressive wins over optimized.
Coding codingOf(int flags) {
  if ((flags & JPEG_PROGRESSIVE) == JPEG_PROGRESSIVE) return Coding::Progressive;
  if ((flags & JPEG_OPTIMIZE) == JPEG_OPTIMIZE) return Coding::Optimized;
  return Coding::Standard;
}

// The luma's sampling a picture is written with.
Sampling lumaOf(const FormatSaveOptions& save, bool grey) {
  return grey ? Sampling{} : Sampling{save.lumaAcross, save.lumaDown};
}

// Huffman tables of our own for the strips of an optimized file, by number.
struct StripTables {
  std::array<std::optional<jpeg::HuffmanTable>, jpeg::kTables> dc, ac;
};

// Takes each MCU the library computed (its blocks in MCU order) in place of
// the library's Huffman coder.
class McuSink {
 public:
  virtual void take(j_compress_ptr cinfo, JBLOCKROW* blocks) = 0;

 protected:
  ~McuSink() = default;
};

// How one strip is coded: with the library's standard tables, with tables of
// ours, by the library's own optimized or progressive coding (a file of one
// strip), or not at all, the MCUs going to a sink.
struct StripCoding {
  const StripTables* tables = nullptr;
  bool libraryCoding = false;
  McuSink* sink = nullptr;
};

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The samples of `rows` rows: the luma's, and each chroma's at its sampling.
std::int64_t samplesOf(std::int64_t width, std::int64_t rows, Sampling luma, bool grey) {
  const std::int64_t pixels = width * rows;
  if (grey) return pixels;
  const std::int64_t share = luma.across * luma.down;
  return pixels + 2 * ceilDiv(pixels, share);
}

// The room a coded strip of `rows` rows is given.
std::int64_t stripRoom(std::int64_t width, std::int64_t rows, Sampling luma, bool grey) {
  return samplesOf(width, rows, luma, grey) * kCodedTenthsPerSample / 10 + kStripRoomSlack;
}

// An encoder's own buffers: its tables, and an MCU row of samples for each
// stage on their way to the coefficients, counted twice.
std::int64_t encoderBytes(std::int64_t width, Sampling luma, bool grey) {
  return 2 * samplesOf(width, 8 * luma.down, luma, grey) + kEncoderFixedBytes;
}

// The whole picture's coefficients, which the library's own optimized and
// progressive coding keeps: each component in blocks, padded to MCUs.
std::int64_t coefficientBytes(std::int64_t width, std::int64_t height, Sampling luma, bool grey) {
  const std::int64_t mcuColumns = ceilDiv(width, 8 * luma.across), mcuRows = ceilDiv(height, 8 * luma.down);
  const std::int64_t blocks = mcuColumns * mcuRows * (luma.across * luma.down + (grey ? 0 : 2));
  return blocks * kCoefficientBytes;
}

// How many strips of `room` bytes may be in flight at once.
unsigned stripsInFlight(const JpegStripPlan& plan, std::int64_t room, unsigned threads) {
  if (plan.stripsInFlight) return plan.stripsInFlight;
  const std::int64_t fit = std::max<std::int64_t>(1, kStripsInFlightBytes / room);
  return static_cast<unsigned>(std::min<std::int64_t>(threads + kStripsAhead, fit));
}

// ------------------------------------------------------------ one strip

// The encoder's errors end the strip through a jump back into encodeStrip.
struct StripError {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void jumpBack(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<StripError*>(cinfo->err)->back, 1); }
void keepQuiet(j_common_ptr) {}

// The coded strip collects in a vector that doubles as it fills.
struct VectorDestination {
  jpeg_destination_mgr manager;
  std::vector<std::uint8_t>* bytes;
};

VectorDestination* destinationOf(j_compress_ptr cinfo) { return reinterpret_cast<VectorDestination*>(cinfo->dest); }

void startBytes(j_compress_ptr cinfo) {
  VectorDestination* d = destinationOf(cinfo);
  d->manager.next_output_byte = d->bytes->data();
  d->manager.free_in_buffer = d->bytes->size();
}

boolean growBytes(j_compress_ptr cinfo) {
  VectorDestination* d = destinationOf(cinfo);
  const size_t used = d->bytes->size();
  bool grown = true;
  try {
    d->bytes->resize(used * 2);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  d->manager.next_output_byte = d->bytes->data() + used;
  d->manager.free_in_buffer = d->bytes->size() - used;
  return TRUE;
}

void endBytes(j_compress_ptr cinfo) {
  VectorDestination* d = destinationOf(cinfo);
  d->bytes->resize(d->bytes->size() - d->manager.free_in_buffer);
}

// The settings of FreeImage's save, for a picture of `rows` rows.
void setUpEncoder(jpeg_compress_struct& cinfo, const StripSource& source, unsigned rows, bool first) {
  cinfo.image_width = source.width;
  cinfo.image_height = rows;
  // FreeImage keeps blue first; the encoder reads that order itself.
  cinfo.in_color_space = source.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  cinfo.input_components = source.grey ? 1 : 3;
  jpeg_set_defaults(&cinfo);
  cinfo.X_density = static_cast<UINT16>(0.5 + 0.0254 * FreeImage_GetDotsPerMeterX(source.image));
  cinfo.Y_density = static_cast<UINT16>(0.5 + 0.0254 * FreeImage_GetDotsPerMeterY(source.image));
  cinfo.density_unit = 1;  // dots per inch
  if (source.save.baseline || !first) {
    cinfo.write_JFIF_header = FALSE;
    cinfo.write_Adobe_marker = FALSE;
  }
  if (!source.grey) {
    cinfo.comp_info[0].h_samp_factor = source.luma.across;
    cinfo.comp_info[0].v_samp_factor = source.luma.down;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, source.save.jpegQuality, TRUE);
  cinfo.restart_interval = source.restartInterval;
}

void copyTable(const jpeg::HuffmanTable& from, JHUFF_TBL*& to, j_compress_ptr cinfo) {
  if (!to) to = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
  std::copy(from.bits.begin(), from.bits.end(), to->bits);
  std::copy(from.symbols.begin(), from.symbols.end(), to->huffval);
  to->sent_table = FALSE;
}

void applyCoding(jpeg_compress_struct& cinfo, const StripSource& source, const StripCoding& coding) {
  if (coding.libraryCoding && source.coding == Coding::Progressive) jpeg_simple_progression(&cinfo);
  if (coding.libraryCoding && source.coding == Coding::Optimized) cinfo.optimize_coding = TRUE;
  if (!coding.tables) return;
  for (int t = 0; t < jpeg::kTables; ++t) {
    if (coding.tables->dc[t]) copyTable(*coding.tables->dc[t], cinfo.dc_huff_tbl_ptrs[t], &cinfo);
    if (coding.tables->ac[t]) copyTable(*coding.tables->ac[t], cinfo.ac_huff_tbl_ptrs[t], &cinfo);
  }
}

// The library's Huffman coder replaced by a sink: the library still writes
// the headers and calls the coder for each MCU in order, nothing more. The
// coder's interface is the one jpegint.h (installed with the library)
// declares; the strips' files are tested byte for byte against the
// library's own, which a library that changed it would fail.
struct SinkCoder {
  jpeg_entropy_encoder manager;
  McuSink* sink;
};

void startNoPass(j_compress_ptr, boolean) {}
void finishNoPass(j_compress_ptr) {}
boolean handToSink(j_compress_ptr cinfo, JBLOCKROW* blocks) {
  reinterpret_cast<SinkCoder*>(cinfo->entropy)->sink->take(cinfo, blocks);
  return TRUE;
}

// Encodes the pixel rows [top, top + rows) (counted from the top) as a JPEG
// picture of their own into `bytes`; `rowPointers` has room for `rows`.
// Only plain data lives here: an error jumps back past this frame's locals.
bool encodeStrip(const StripSource& source, unsigned top, unsigned rows, JSAMPROW* rowPointers,
                 std::vector<std::uint8_t>& bytes, const StripCoding& coding) {
  jpeg_compress_struct cinfo;
  StripError error;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpBack;
  error.manager.output_message = keepQuiet;
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  VectorDestination destination{{nullptr, 0, startBytes, growBytes, endBytes}, &bytes};
  cinfo.dest = &destination.manager;
  const bool first = top == 0;
  setUpEncoder(cinfo, source, rows, first);
  applyCoding(cinfo, source, coding);
  jpeg_start_compress(&cinfo, TRUE);
  if (first && source.profile)
    jpeg_write_icc_profile(&cinfo, static_cast<const JOCTET*>(source.profile->data),
                           static_cast<unsigned>(source.profile->size));
  SinkCoder sinkCoder{{startNoPass, handToSink, finishNoPass}, coding.sink};
  if (coding.sink) cinfo.entropy = &sinkCoder.manager;
  for (unsigned i = 0; i < rows; ++i)
    rowPointers[i] = FreeImage_GetScanLine(source.image, static_cast<int>(source.height - 1 - (top + i)));
  while (cinfo.next_scanline < rows)
    jpeg_write_scanlines(&cinfo, rowPointers + cinfo.next_scanline, rows - cinfo.next_scanline);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ------------------------------------------------------------ the file

// Where the segment of `marker` starts in the headers of a coded strip, or
// where its coded data starts for the start of scan (the end of that segment);
// 0 when the headers do not hold it. kStartOfFrame finds any of the frame
// headers the library writes (baseline, extended, progressive).
size_t findSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  size_t at = 2;  // after the start of image
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    const std::uint8_t found = jpeg[at + 1];
    const bool frame = marker == kStartOfFrame && found >= kStartOfFrame && found <= kProgressiveFrame;
    if (found == marker || frame) return marker == kStartOfScan ? at + 2 + length : at;
    at += 2 + length;
  }
  return 0;
}

bool endsImage(const std::vector<std::uint8_t>& jpeg) {
  return jpeg.size() >= 4 && jpeg[jpeg.size() - 2] == 0xFF && jpeg[jpeg.size() - 1] == kEndOfImage;
}

bool writeBytes(std::FILE* out, const std::uint8_t* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, out) == count;
}

// Writes numbered pieces in their order as they come from the pool's threads,
// each as soon as the ones before it are out, and frees it: the coded picture
// is never held whole. At most `window` pieces from the oldest one not
// written are coded or being coded: a thread that would go further waits.
class OrderedWriter {
 public:
  using Write = std::function<bool(size_t k, std::vector<std::uint8_t>& piece)>;
  OrderedWriter(size_t count, size_t window, Write write)
      : pieces_(count), arrived_(count), window_(window), write_(std::move(write)) {}

  // Waits until piece `k` is inside the window; false once a piece failed.
  bool waitTurn(size_t k) {
    std::unique_lock<std::mutex> guard(lock_);
    room_.wait(guard, [&] { return !ok_ || k < next_ + window_; });
    return ok_;
  }

  // A piece could not be coded: the file fails, and no one waits for it.
  void fail() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ok_ = false;
    }
    room_.notify_all();
  }

  // Takes piece `k` and writes what is ready; false once a write failed.
  bool take(size_t k, std::vector<std::uint8_t>&& piece) {
    bool ok = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      pieces_[k] = std::move(piece);
      arrived_[k] = true;
      while (ok_ && next_ < pieces_.size() && arrived_[next_]) {
        ok_ = write_(next_, pieces_[next_]);
        std::vector<std::uint8_t>().swap(pieces_[next_++]);
      }
      ok = ok_;
    }
    room_.notify_all();
    return ok;
  }

  // Once the threads are done.
  bool allWritten() const { return ok_ && next_ == pieces_.size(); }

 private:
  std::mutex lock_;
  std::condition_variable room_;                   // a piece was written, or one failed
  std::vector<std::vector<std::uint8_t>> pieces_;  // coded, not yet written
  std::vector<bool> arrived_;
  const size_t window_;
  Write write_;
  size_t next_ = 0;  // the piece to write next
  bool ok_ = true;
};

bool writeRestart(std::FILE* out, size_t k) {
  const std::uint8_t restart[2] = {0xFF, static_cast<std::uint8_t>(kRestart0 + k % 8)};
  return writeBytes(out, restart, 2);
}

bool writeEnd(std::FILE* out) {
  const std::uint8_t end[2] = {0xFF, kEndOfImage};
  return writeBytes(out, end, 2);
}

// The frame header of the first strip given the whole picture's height.
bool setFrameHeight(std::vector<std::uint8_t>& head, unsigned height) {
  const size_t frame = findSegment(head, kStartOfFrame);
  if (!frame || frame + 7 > head.size() || !endsImage(head)) return false;
  head[frame + 5] = static_cast<std::uint8_t>(height >> 8);
  head[frame + 6] = static_cast<std::uint8_t>(height);
  return true;
}

// The first strip goes with its headers, each further one as its coded data
// after its restart marker.
bool writeSequentialStrip(std::FILE* out, size_t k, std::vector<std::uint8_t>& strip, unsigned height) {
  if (k == 0) return setFrameHeight(strip, height) && writeBytes(out, strip.data(), strip.size() - 2);
  const size_t data = findSegment(strip, kStartOfScan);
  if (!data || !endsImage(strip) || data > strip.size() - 2) return false;
  return writeRestart(out, k - 1) && writeBytes(out, strip.data() + data, strip.size() - 2 - data);
}

unsigned mcuColumnsOf(const StripSource& source) {
  return static_cast<unsigned>(ceilDiv(source.width, 8 * source.luma.across));
}
unsigned mcuRowsOf(const StripSource& source) {
  return static_cast<unsigned>(ceilDiv(source.height, 8 * source.luma.down));
}

// The most MCUs one row of MCUs adds to a scan's restart interval: a scan of
// the luma alone counts its blocks, all its rows of them.
unsigned intervalPerMcuRow(const StripSource& source) {
  if (source.coding != Coding::Progressive) return mcuColumnsOf(source);
  const auto blockColumns = static_cast<unsigned>(ceilDiv(source.width, 8));
  return std::max(mcuColumnsOf(source), static_cast<unsigned>(source.luma.down) * blockColumns);
}

// Cuts the picture into strips of whole MCU rows: about plan.stripPixels
// each, one MCU row at least, no more MCUs than a restart interval holds.
void planStrips(StripSource& source, const JpegStripPlan& plan) {
  const unsigned mcuWidth = 8u * static_cast<unsigned>(source.luma.across);
  const unsigned mcuHeight = 8u * static_cast<unsigned>(source.luma.down);
  const unsigned mcuColumns = mcuColumnsOf(source);
  const unsigned mcuRows = mcuRowsOf(source);
  unsigned stripMcuRows = mcuRows;
  if (1ull * source.width * source.height >= plan.minPixels) {
    const unsigned long long wanted = plan.stripPixels / (1ull * mcuColumns * mcuWidth * mcuHeight);
    const unsigned most = kMaxRestartInterval / intervalPerMcuRow(source);
    stripMcuRows = static_cast<unsigned>(std::clamp<unsigned long long>(wanted, 1, std::max(most, 1u)));
    stripMcuRows = std::min(stripMcuRows, mcuRows);
  }
  source.stripRows = stripMcuRows * mcuHeight;
  source.restartInterval = stripMcuRows < mcuRows ? stripMcuRows * mcuColumns : 0;
}

unsigned stripCount(const StripSource& source) {
  return static_cast<unsigned>(ceilDiv(source.height, source.stripRows));
}

// The room a strip of `rows` rows is given at once: its worst case when the
// library codes its MCUs, its headers when they go to a sink. The first strip
// carries the profile; the vector doubles in the rare strip that needs more.
size_t stripBytes(const StripSource& source, unsigned top, unsigned rows, const StripCoding& how) {
  const std::int64_t profile = top == 0 && source.profile ? source.profile->size : 0;
  if (how.sink) return static_cast<size_t>(kStripHeadBytes + profile);
  return static_cast<size_t>(stripRoom(source.width, rows, source.luma, source.grey) + profile);
}

// Encodes `pieces` strips, `coding(k)` saying how, each the next one in the
// picture's order whichever band asked, so that the strips in flight are the
// oldest ones not yet written; hands each coded strip to `writer`.
bool encodePieces(const StripSource& source, int pieces, std::atomic<unsigned>& nextStrip,
                  const std::function<StripCoding(unsigned)>& coding, OrderedWriter& writer) {
  try {
    std::vector<JSAMPROW> rowPointers(source.stripRows);
    for (int n = 0; n < pieces; ++n) {
      const unsigned k = nextStrip++;
      if (!writer.waitTurn(k)) return false;
      const unsigned top = k * source.stripRows;
      const unsigned rows = std::min(source.stripRows, source.height - top);
      const StripCoding how = coding(k);
      std::vector<std::uint8_t> strip(stripBytes(source, top, rows, how));
      if (!encodeStrip(source, top, rows, rowPointers.data(), strip, how)) {
        writer.fail();
        return false;
      }
      if (!writer.take(k, std::move(strip))) return false;
    }
    return true;
  } catch (const std::bad_alloc&) {
    writer.fail();
    return false;
  }
}

// Encodes every strip on the pool within the source's window, `write`
// taking each coded strip in the picture's order. A picture of one strip is
// encoded on the calling thread alone: it does not even start the pool.
bool encodeStrips(const StripSource& source, const std::function<StripCoding(unsigned)>& coding,
                  OrderedWriter::Write write) {
  const unsigned count = stripCount(source);
  OrderedWriter writer(count, source.window, std::move(write));
  std::atomic<unsigned> nextStrip{0};
  const BandWork work = [&](int first, int end) { return encodePieces(source, end - first, nextStrip, coding, writer); };
  const bool encoded = count > 1 ? forEachPiece(*source.pool, static_cast<int>(count), work) : work(0, 1);
  return encoded && writer.allWritten();
}

// ------------------------------------------------------------ optimized

// Counts the symbols of one strip as the library's coder would code them.
class SymbolCounter final : public McuSink {
 public:
  void take(j_compress_ptr cinfo, JBLOCKROW* blocks) override {
    for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
      const int c = cinfo->MCU_membership[b];
      const jpeg_component_info* component = cinfo->cur_comp_info[c];
      jpeg::countSequentialBlock(blocks[b][0], lastDc_[static_cast<size_t>(c)], dc[component->dc_tbl_no],
                                 ac[component->ac_tbl_no]);
    }
  }
  jpeg::TableCounts dc{}, ac{};

 private:
  std::array<int, MAX_COMPS_IN_SCAN> lastDc_{};
};

std::optional<jpeg::HuffmanTable> tableFor(const jpeg::SymbolCounts& counts) {
  for (std::uint32_t n : counts)
    if (n) return jpeg::optimalTable(counts);
  return std::nullopt;
}

// The tables of an optimized file: the strips count their symbols on the
// pool, the tables are built from the sum.
bool countedTables(const StripSource& source, StripTables& tables) {
  std::vector<SymbolCounter> counters(stripCount(source));
  const bool counted = encodeStrips(
      source, [&](unsigned k) { return StripCoding{nullptr, false, &counters[k]}; },
      [](size_t, std::vector<std::uint8_t>&) { return true; });
  if (!counted) return false;
  jpeg::TableCounts dc{}, ac{};
  for (const SymbolCounter& counter : counters) {
    jpeg::addCounts(dc, counter.dc);
    jpeg::addCounts(ac, counter.ac);
  }
  for (size_t t = 0; t < jpeg::kTables; ++t) {
    tables.dc[t] = tableFor(dc[t]);
    tables.ac[t] = tableFor(ac[t]);
  }
  return true;
}

bool writeSequential(const StripSource& source, const StripCoding& coding, std::FILE* out) {
  const bool encoded = encodeStrips(source, [&](unsigned) { return coding; },
                                    [&](size_t k, std::vector<std::uint8_t>& strip) {
                                      return writeSequentialStrip(out, k, strip, source.height);
                                    });
  return encoded && writeEnd(out);
}

// ------------------------------------------------------------ progressive

// Keeps the blocks of a strip's MCUs in the frame, in zigzag order.
class CoefficientKeeper final : public McuSink {
 public:
  CoefficientKeeper(jpeg::CoefficientFrame& frame, unsigned firstMcuRow) : frame_(frame), firstMcuRow_(firstMcuRow) {}

  void take(j_compress_ptr cinfo, JBLOCKROW* blocks) override {
    const unsigned row = firstMcuRow_ + taken_ / frame_.mcuColumns, column = taken_ % frame_.mcuColumns;
    ++taken_;
    if (taken_ == 1) broken = !sameLayout(cinfo);
    if (broken || row >= frame_.mcuRows) {
      broken = true;
      return;
    }
    int b = 0;
    for (jpeg::ComponentBlocks& c : frame_.components)
      for (unsigned y = 0; y < static_cast<unsigned>(c.down); ++y)
        for (unsigned x = 0; x < static_cast<unsigned>(c.across); ++x) {
          const size_t at = c.indexOf(row * static_cast<unsigned>(c.down) + y, column * static_cast<unsigned>(c.across) + x);
          c.blocks[at] = jpeg::zigzagBlock(blocks[b++][0], c.nonzero[at]);
        }
  }

  bool broken = false;

 private:
  // The library's MCUs are laid out as the frame expects.
  bool sameLayout(j_compress_ptr cinfo) const {
    if (cinfo->MCUs_per_row != frame_.mcuColumns || cinfo->comps_in_scan != static_cast<int>(frame_.components.size()))
      return false;
    int blocks = 0;
    for (size_t c = 0; c < frame_.components.size(); ++c) {
      const jpeg_component_info* info = cinfo->cur_comp_info[c];
      const jpeg::ComponentBlocks& mine = frame_.components[c];
      const bool alone = frame_.components.size() == 1;  // a scan of one component has MCUs of one block
      if (!alone && (info->MCU_width != mine.across || info->MCU_height != mine.down)) return false;
      if (info->dc_tbl_no != mine.dcTable || info->ac_tbl_no != mine.acTable) return false;
      blocks += alone ? 1 : mine.across * mine.down;
    }
    return blocks == cinfo->blocks_in_MCU;
  }

  jpeg::CoefficientFrame& frame_;
  unsigned firstMcuRow_;
  unsigned taken_ = 0;
};

// The blocks of every component: the luma sampled as `source.luma`, the
// chroma 1 x 1, tables as the library's defaults number them. Left unfilled:
// the strips write every block.
bool makeFrame(const StripSource& source, jpeg::CoefficientFrame& frame) {
  const auto across = static_cast<unsigned>(source.luma.across), down = static_cast<unsigned>(source.luma.down);
  frame.mcuColumns = mcuColumnsOf(source);
  frame.mcuRows = mcuRowsOf(source);
  frame.stripMcuRows = source.stripRows / (8 * down);
  try {
    frame.components.resize(source.grey ? 1 : 3);
    for (size_t c = 0; c < frame.components.size(); ++c) {
      jpeg::ComponentBlocks& b = frame.components[c];
      b.across = c == 0 ? source.luma.across : 1;
      b.down = c == 0 ? source.luma.down : 1;
      b.dcTable = b.acTable = c == 0 ? 0 : 1;
      b.columns = frame.mcuColumns * static_cast<unsigned>(b.across);
      b.rows = frame.mcuRows * static_cast<unsigned>(b.down);
      b.ownColumns = ceilDiv(1ull * source.width * static_cast<unsigned>(b.across), 8ull * across);
      b.ownRows = ceilDiv(1ull * source.height * static_cast<unsigned>(b.down), 8ull * down);
      b.blocks = std::make_unique_for_overwrite<jpeg::Block[]>(size_t{b.columns} * b.rows);
      b.nonzero = std::make_unique_for_overwrite<std::uint64_t[]>(size_t{b.columns} * b.rows);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// A scan of the library's progression and the tables it codes with.
struct ScanCoding {
  jpeg::Scan scan;
  std::vector<int> tables;  // in the order the scan's header lists them
  std::array<jpeg::HuffmanTable, jpeg::kTables> huffman;
};

constexpr int kMostScans = 64;

// The scans of the library's progression for the picture's components, and
// the tables each of them needs.
std::vector<ScanCoding> progressionOf(const StripSource& source) {
  jpeg_compress_struct cinfo;
  StripError error;
  std::array<jpeg::Scan, kMostScans> scans;
  int count = 0;
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = jumpBack;
  error.manager.output_message = keepQuiet;
  if (setjmp(error.back)) {
    jpeg_destroy_compress(&cinfo);
    return {};
  }
  jpeg_create_compress(&cinfo);
  cinfo.in_color_space = source.grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
  cinfo.input_components = source.grey ? 1 : 3;
  jpeg_set_defaults(&cinfo);
  jpeg_simple_progression(&cinfo);
  count = std::min(cinfo.num_scans, kMostScans);
  for (int i = 0; i < count; ++i) {
    const jpeg_scan_info& from = cinfo.scan_info[i];
    jpeg::Scan& to = scans[static_cast<size_t>(i)];
    to.count = from.comps_in_scan;
    for (int c = 0; c < from.comps_in_scan; ++c) to.components[static_cast<size_t>(c)] = from.component_index[c];
    to.ss = from.Ss, to.se = from.Se, to.ah = from.Ah, to.al = from.Al;
  }
  jpeg_destroy_compress(&cinfo);
  std::vector<ScanCoding> coded;
  for (int i = 0; i < count; ++i) coded.push_back({scans[static_cast<size_t>(i)], {}, {}});
  return coded;
}

// The tables a scan codes with: a first DC scan its components' DC tables,
// an AC scan its component's AC table, a DC refinement none.
std::vector<int> tablesOf(const jpeg::CoefficientFrame& frame, const jpeg::Scan& scan) {
  std::vector<int> tables;
  if (scan.ss == 0 && scan.ah != 0) return tables;
  for (int i = 0; i < scan.count; ++i) {
    const jpeg::ComponentBlocks& c = frame.components[static_cast<size_t>(scan.components[static_cast<size_t>(i)])];
    const int t = scan.ss == 0 ? c.dcTable : c.acTable;
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
  }
  return tables;
}

// One strip of one scan, the pieces of a progressive file's work. They are
// taken strip after strip, all scans of a strip together, so that a strip's
// blocks stay in the processor's cache from one scan to the next.
struct ScanPiece {
  unsigned scan, strip;
  size_t inFile;  // its place in the file: scan after scan
};

ScanPiece scanPiece(int p, size_t scans, unsigned strips) {
  const auto piece = static_cast<size_t>(p);
  const auto scan = static_cast<unsigned>(piece % scans), strip = static_cast<unsigned>(piece / scans);
  return {scan, strip, size_t{scan} * strips + strip};
}

// Every scan's symbols are counted strip by strip on the pool; each scan's
// tables are built from the sum of its strips.
bool buildScanTables(BandPool& pool, const jpeg::CoefficientFrame& frame, std::vector<ScanCoding>& scans) {
  const unsigned strips = frame.strips();
  std::vector<jpeg::TableCounts> counts(scans.size() * strips);  // in the file's order
  const bool counted = forEachPiece(pool, static_cast<int>(counts.size()), [&](int first, int end) {
    for (int p = first; p < end; ++p) {
      const ScanPiece piece = scanPiece(p, scans.size(), strips);
      jpeg::countInterval(frame, scans[piece.scan].scan, piece.strip, counts[piece.inFile]);
    }
    return true;
  });
  if (!counted) return false;
  for (size_t s = 0; s < scans.size(); ++s) {
    jpeg::TableCounts sum{};
    for (unsigned k = 0; k < strips; ++k) jpeg::addCounts(sum, counts[s * strips + k]);
    scans[s].tables = tablesOf(frame, scans[s].scan);
    for (int t : scans[s].tables) scans[s].huffman[static_cast<size_t>(t)] = jpeg::optimalTable(sum[static_cast<size_t>(t)]);
  }
  return true;
}

void putSegmentHead(std::vector<std::uint8_t>& out, std::uint8_t marker, size_t length) {
  out.insert(out.end(), {0xFF, marker, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
}

// The headers before a scan's coded data, as the library writes them: its
// tables, the restart interval when it changes, the start of scan.
std::vector<std::uint8_t> scanHeader(const jpeg::CoefficientFrame& frame, const ScanCoding& coding,
                                     const std::vector<std::uint8_t>& ids, unsigned& interval) {
  const jpeg::Scan& scan = coding.scan;
  std::vector<std::uint8_t> out;
  for (int t : coding.tables) {
    const jpeg::HuffmanTable& table = coding.huffman[static_cast<size_t>(t)];
    putSegmentHead(out, kHuffmanTable, 2 + 1 + 16 + table.symbols.size());
    out.push_back(static_cast<std::uint8_t>((scan.ss == 0 ? 0 : 0x10) | t));
    out.insert(out.end(), table.bits.begin() + 1, table.bits.end());
    out.insert(out.end(), table.symbols.begin(), table.symbols.end());
  }
  if (frame.restartInterval(scan) != interval) {
    interval = frame.restartInterval(scan);
    putSegmentHead(out, kRestartIntervalMark, 4);
    out.insert(out.end(), {static_cast<std::uint8_t>(interval >> 8), static_cast<std::uint8_t>(interval)});
  }
  putSegmentHead(out, kStartOfScan, 6 + 2 * static_cast<size_t>(scan.count));
  out.push_back(static_cast<std::uint8_t>(scan.count));
  for (int i = 0; i < scan.count; ++i) {
    const size_t c = static_cast<size_t>(scan.components[static_cast<size_t>(i)]);
    const jpeg::ComponentBlocks& component = frame.components[c];
    // A scan names only the tables it uses; 0 for the other.
    const int dc = scan.ss == 0 && scan.ah == 0 ? component.dcTable : 0;
    const int ac = scan.ss == 0 ? 0 : component.acTable;
    out.insert(out.end(), {ids[c], static_cast<std::uint8_t>(dc << 4 | ac)});
  }
  out.insert(out.end(), {static_cast<std::uint8_t>(scan.ss), static_cast<std::uint8_t>(scan.se),
                         static_cast<std::uint8_t>(scan.ah << 4 | scan.al)});
  return out;
}

// The first strip's headers up to its frame header, which becomes the
// progressive one of the whole picture; the components' numbers from it.
bool writeProgressiveHead(std::FILE* out, std::vector<std::uint8_t>& head, unsigned height,
                          std::vector<std::uint8_t>& ids) {
  if (!setFrameHeight(head, height)) return false;
  const size_t frame = findSegment(head, kStartOfFrame);
  const size_t end = frame + 2 + (size_t{head[frame + 2]} << 8 | head[frame + 3]);
  if (frame + 10 > head.size() || end > head.size() || frame + 10 + 3 * size_t{head[frame + 9]} > end) return false;
  for (size_t c = 0; c < head[frame + 9]; ++c) ids.push_back(head[frame + 10 + 3 * c]);
  head[frame + 1] = kProgressiveFrame;
  return writeBytes(out, head.data(), end);
}

// The library computes the coefficients strip by strip on the pool; the
// first strip's headers come back in `head`.
bool keepCoefficients(const StripSource& source, jpeg::CoefficientFrame& frame, std::vector<std::uint8_t>& head) {
  std::vector<CoefficientKeeper> keepers;
  for (unsigned k = 0; k < frame.strips(); ++k) keepers.emplace_back(frame, k * frame.stripMcuRows);
  const bool kept = encodeStrips(
      source, [&](unsigned k) { return StripCoding{nullptr, false, &keepers[k]}; },
      [&](size_t k, std::vector<std::uint8_t>& strip) {
        if (k == 0) head = std::move(strip);
        return true;
      });
  return kept && std::none_of(keepers.begin(), keepers.end(), [](const auto& k) { return k.broken; });
}

bool writeProgressive(const StripSource& source, std::FILE* out) {
  jpeg::CoefficientFrame frame;
  std::vector<ScanCoding> scans = progressionOf(source);
  std::vector<std::uint8_t> head, ids;
  if (scans.empty() || !makeFrame(source, frame) || !keepCoefficients(source, frame, head)) return false;
  if (!buildScanTables(*source.pool, frame, scans) || !writeProgressiveHead(out, head, source.height, ids)) return false;
  const unsigned strips = frame.strips();
  unsigned interval = 0;  // none before the first scan
  const size_t pieces = scans.size() * strips;
  OrderedWriter writer(pieces, pieces, [&](size_t p, std::vector<std::uint8_t>& coded) {
    const size_t k = p % strips;
    if (k == 0) {
      const std::vector<std::uint8_t> header = scanHeader(frame, scans[p / strips], ids, interval);
      if (!writeBytes(out, header.data(), header.size())) return false;
    } else if (!writeRestart(out, k - 1)) {
      return false;
    }
    return writeBytes(out, coded.data(), coded.size());
  });
  const bool coded = forEachPiece(*source.pool, static_cast<int>(pieces), [&](int first, int end) {
    for (int p = first; p < end; ++p) {
      const ScanPiece piece = scanPiece(p, scans.size(), strips);
      const ScanCoding& scan = scans[piece.scan];
      std::vector<std::uint8_t> bytes;
      if (!jpeg::codeInterval(frame, scan.scan, piece.strip, scan.huffman, bytes)) return false;
      if (!writer.take(piece.inFile, std::move(bytes))) return false;
    }
    return true;
  });
  return coded && writer.allWritten() && writeEnd(out);
}

// The picture's profile when the file can carry it, else nullptr. The
// pipeline has told the file's job of a profile too large already
// (carryColourProfile), so one is left out here without a word.
const FIICCPROFILE* writableProfile(FIBITMAP* image, const FormatSaveOptions& save) {
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(image);
  if (save.baseline || !profile || !profile->data || profile->size <= 0) return nullptr;
  if (static_cast<std::size_t>(profile->size) > kMaxJpegProfileBytes) return nullptr;
  return profile;
}

// What a progressive file of several strips holds: the picture's
// coefficients throughout; while they are computed the strips in flight
// (`computing`), then the scans' counts strip by strip, then the coded
// scans, which wait for the first scan to be out: about the whole file.
std::int64_t progressiveBytes(const StripSource& source, std::int64_t profile, std::int64_t computing) {
  const std::int64_t blocks = coefficientBytes(source.width, source.height, source.luma, source.grey) / kCoefficientBytes;
  const std::int64_t frame = blocks * static_cast<std::int64_t>(sizeof(jpeg::Block) + sizeof(std::uint64_t));
  const auto scans = static_cast<std::int64_t>(progressionOf(source).size());
  const std::int64_t counts = scans * stripCount(source) * static_cast<std::int64_t>(sizeof(jpeg::TableCounts));
  const std::int64_t file = stripRoom(source.width, source.height, source.luma, source.grey) + profile;
  return frame + std::max({computing, counts, file});
}

}  // namespace

bool savesJpegInStrips(FIBITMAP* image) {
  if (!image || FreeImage_GetImageType(image) != FIT_BITMAP || !FreeImage_HasPixels(image)) return false;
  const unsigned bpp = FreeImage_GetBPP(image);
  const FREE_IMAGE_COLOR_TYPE colours = FreeImage_GetColorType(image);
  if (!(bpp == 24 && colours == FIC_RGB) && !(bpp == 8 && colours == FIC_MINISBLACK)) return false;
  // FreeImage's save writes these as segments of their own; such a picture
  // stays with it.
  for (FREE_IMAGE_MDMODEL model : {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_EXIF_RAW})
    if (FreeImage_GetMetadataCount(model, image)) return false;
  return FreeImage_GetThumbnail(image) == nullptr;
}

FormatSaveOptions librarySaveOptions(int flags) {
  const Sampling luma = lumaSampling(flags);
  return {flags, jpegQuality(flags), luma.across, luma.down, codingOf(flags), isBaseline(flags)};
}

bool writeJpegInStrips(BandPool& pool, FIBITMAP* image, const FormatSaveOptions& save, std::FILE* out,
                       const JpegStripPlan& plan) {
  const bool grey = FreeImage_GetBPP(image) == 8;
  StripSource source{image, save, save.jpegCoding, grey, lumaOf(save, grey), FreeImage_GetWidth(image),
                     FreeImage_GetHeight(image), 0, 0, writableProfile(image, save), 1, &pool};
  planStrips(source, plan);
  const std::int64_t room = stripRoom(source.width, source.stripRows, source.luma, grey);
  source.window = stripsInFlight(plan, room, pool.threads());
  const bool oneStrip = stripCount(source) == 1;
  if (source.coding == Coding::Progressive && !oneStrip) return writeProgressive(source, out);
  StripTables tables;
  const bool ownTables = source.coding == Coding::Optimized && !oneStrip;
  if (ownTables && !countedTables(source, tables)) return false;
  return writeSequential(source, StripCoding{ownTables ? &tables : nullptr, oneStrip, nullptr}, out);
}

std::int64_t jpegSaveBytes(const FormatSaveOptions& save, std::int64_t width, std::int64_t height, bool grey,
                           std::int64_t profileBytes, const JpegStripPlan& plan) {
  const Sampling luma = lumaOf(save, grey);
  StripSource source{nullptr, save, save.jpegCoding, grey, luma, static_cast<unsigned>(width),
                     static_cast<unsigned>(height), 0, 0, nullptr};
  planStrips(source, plan);
  const std::int64_t count = stripCount(source);
  const std::int64_t room = stripRoom(width, source.stripRows, luma, grey);
  const std::int64_t inFlight = std::min<std::int64_t>(count, stripsInFlight(plan, room, bandThreads()));
  const std::int64_t encoders = std::min<std::int64_t>(inFlight, bandThreads()) * encoderBytes(width, luma, grey);
  const std::int64_t profile = save.baseline ? 0 : profileBytes;
  // The strips coded in turn, within the window.
  const std::int64_t coded = inFlight * room + profile + encoders;
  if (source.coding == Coding::Standard) return coded;
  // The library's own optimized and progressive coding keeps the whole
  // picture's coefficients.
  if (count == 1) return coded + coefficientBytes(width, height, luma, grey);
  // The counting pass holds less than the coding one but its counts.
  if (source.coding == Coding::Optimized) return coded + count * static_cast<std::int64_t>(sizeof(SymbolCounter));
  return progressiveBytes(source, profile, inFlight * kStripHeadBytes + encoders);
}

}  // namespace tarvex
