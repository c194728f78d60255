#include "engine/jpeg_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csetjmp>
#include <cstdint>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

#include "engine/bands.h"
#include "engine/colour_profile.h"

// Each strip is encoded as a picture of its own with the settings of the whole
// file and a restart interval of the strip's MCU count, so it ends exactly as
// the one-pass encoder ends an interval: its bits padded with ones to a byte.
// The first strip's headers become the file's (with the full height); the
// others give only their coded data, each after the next restart marker.

namespace tarvex {

namespace {

// clang-format off
constexpr unsigned      kMaxRestartInterval = 65535;  // DRI holds 16 bits
constexpr std::uint8_t  kStartOfFrame       = 0xC0;
constexpr std::uint8_t  kStartOfScan        = 0xDA;
constexpr std::uint8_t  kRestart0           = 0xD0;
constexpr std::uint8_t  kEndOfImage         = 0xD9;
// Noise at quality 100, the most a picture codes to, takes about 1.6 bytes
// for each grey sample and 1.4 for each colour one: a strip gets this room
// at once, so that it does not grow (and is not copied) while it is coded.
constexpr std::int64_t  kCodedTenthsPerSample = 16;
constexpr std::int64_t  kStripRoomSlack       = 1024;  // the headers of a strip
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

// The picture and the settings every strip shares.
struct StripSource {
  FIBITMAP* image;
  int flags;
  bool grey;
  Sampling luma;
  unsigned width, height;
  unsigned stripRows;        // pixel rows of a strip but the last
  unsigned restartInterval;  // MCUs of a strip; 0 = one strip, no restarts
  const FIICCPROFILE* profile;  // written with the first strip, or nullptr
};

// The chroma FreeImage's save picks from the flags, in its order of tests.
Sampling lumaSampling(int flags, bool grey) {
  if (grey) return {};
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

// The whole picture's coefficients, which the one-pass encoder keeps for the
// optimized and progressive modes: each component in blocks, padded to MCUs.
std::int64_t coefficientBytes(std::int64_t width, std::int64_t height, Sampling luma, bool grey) {
  const std::int64_t mcuColumns = ceilDiv(width, 8 * luma.across), mcuRows = ceilDiv(height, 8 * luma.down);
  const std::int64_t blocks = mcuColumns * mcuRows * (luma.across * luma.down + (grey ? 0 : 2));
  return blocks * kCoefficientBytes;
}

// How many strips of `room` bytes may be in flight at once.
unsigned stripsInFlight(const JpegStripPlan& plan, std::int64_t room) {
  if (plan.stripsInFlight) return plan.stripsInFlight;
  const std::int64_t fit = std::max<std::int64_t>(1, kStripsInFlightBytes / room);
  return static_cast<unsigned>(std::min<std::int64_t>(bandThreads() + kStripsAhead, fit));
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
  if (isBaseline(source.flags) || !first) {
    cinfo.write_JFIF_header = FALSE;
    cinfo.write_Adobe_marker = FALSE;
  }
  if (!source.grey) {
    cinfo.comp_info[0].h_samp_factor = source.luma.across;
    cinfo.comp_info[0].v_samp_factor = source.luma.down;
    for (int c = 1; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  jpeg_set_quality(&cinfo, jpegQuality(source.flags), TRUE);
  cinfo.restart_interval = source.restartInterval;
}

// Encodes the pixel rows [top, top + rows) (counted from the top) as a JPEG
// picture of their own into `bytes`; `rowPointers` has room for `rows`.
// Only plain data lives here: an error jumps back past this frame's locals.
bool encodeStrip(const StripSource& source, unsigned top, unsigned rows, JSAMPROW* rowPointers,
                 std::vector<std::uint8_t>& bytes) {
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
  jpeg_start_compress(&cinfo, TRUE);
  if (first && source.profile)
    jpeg_write_icc_profile(&cinfo, static_cast<const JOCTET*>(source.profile->data),
                           static_cast<unsigned>(source.profile->size));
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
// 0 when the headers do not hold it.
size_t findSegment(const std::vector<std::uint8_t>& jpeg, std::uint8_t marker) {
  size_t at = 2;  // after the start of image
  while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
    const size_t length = static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3];
    if (jpeg[at + 1] == marker) return marker == kStartOfScan ? at + 2 + length : at;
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

// Writes the strips in their order as they are encoded, each as soon as the
// ones before it are out, and frees it: the coded picture is never held whole.
// The first strip goes with the whole picture's height in its frame header,
// each further one as its coded data after its restart marker. At most
// `window` strips from the oldest one not written are coded or being coded:
// a thread that would go further waits.
class StripWriter {
 public:
  StripWriter(unsigned count, unsigned window, unsigned height, std::FILE* out)
      : strips_(count), window_(window), height_(height), out_(out) {}

  // Waits until strip `k` is inside the window; false once a strip failed.
  bool waitTurn(unsigned k) {
    std::unique_lock<std::mutex> guard(lock_);
    room_.wait(guard, [&] { return !ok_ || k < next_ + window_; });
    return ok_;
  }

  // A strip could not be coded: the file fails, and no one waits for it.
  void fail() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ok_ = false;
    }
    room_.notify_all();
  }

  // Takes the coded strip `k` and writes what is ready; false once a write failed.
  bool take(unsigned k, std::vector<std::uint8_t>&& strip) {
    bool ok = true;
    {
      std::lock_guard<std::mutex> guard(lock_);
      strips_[k] = std::move(strip);
      while (ok_ && next_ < strips_.size() && !strips_[next_].empty()) {
        ok_ = next_ == 0 ? writeHead(strips_[0]) : writeStrip(next_, strips_[next_]);
        std::vector<std::uint8_t>().swap(strips_[next_++]);
      }
      ok = ok_;
    }
    room_.notify_all();
    return ok;
  }

  // The end of image once every strip is out.
  bool finish() {
    const std::uint8_t end[2] = {0xFF, kEndOfImage};
    return ok_ && next_ == strips_.size() && writeBytes(out_, end, 2);
  }

 private:
  bool writeHead(std::vector<std::uint8_t>& head) {
    const size_t frame = findSegment(head, kStartOfFrame);
    if (!frame || frame + 7 > head.size() || !endsImage(head)) return false;
    head[frame + 5] = static_cast<std::uint8_t>(height_ >> 8);
    head[frame + 6] = static_cast<std::uint8_t>(height_);
    return writeBytes(out_, head.data(), head.size() - 2);
  }
  bool writeStrip(size_t k, const std::vector<std::uint8_t>& strip) {
    const size_t data = findSegment(strip, kStartOfScan);
    if (!data || !endsImage(strip) || data > strip.size() - 2) return false;
    const std::uint8_t restart[2] = {0xFF, static_cast<std::uint8_t>(kRestart0 + (k - 1) % 8)};
    return writeBytes(out_, restart, 2) && writeBytes(out_, strip.data() + data, strip.size() - 2 - data);
  }

  std::mutex lock_;
  std::condition_variable room_;                   // a strip was written, or one failed
  std::vector<std::vector<std::uint8_t>> strips_;  // coded, not yet written
  size_t next_ = 0;                                // the strip to write next
  bool ok_ = true;
  const unsigned window_;
  unsigned height_;
  std::FILE* out_;
};

// Cuts the picture into strips of whole MCU rows: about plan.stripPixels
// each, one MCU row at least, no more MCUs than a restart interval holds.
void planStrips(StripSource& source, const JpegStripPlan& plan) {
  const unsigned mcuWidth = 8u * static_cast<unsigned>(source.luma.across);
  const unsigned mcuHeight = 8u * static_cast<unsigned>(source.luma.down);
  const auto mcuColumns = static_cast<unsigned>(ceilDiv(source.width, mcuWidth));
  const auto mcuRows = static_cast<unsigned>(ceilDiv(source.height, mcuHeight));
  unsigned stripMcuRows = mcuRows;
  if (1ull * source.width * source.height >= plan.minPixels) {
    const unsigned long long wanted = plan.stripPixels / (1ull * mcuColumns * mcuWidth * mcuHeight);
    stripMcuRows = static_cast<unsigned>(std::clamp<unsigned long long>(wanted, 1, kMaxRestartInterval / mcuColumns));
    stripMcuRows = std::min(stripMcuRows, mcuRows);
  }
  source.stripRows = stripMcuRows * mcuHeight;
  source.restartInterval = stripMcuRows < mcuRows ? stripMcuRows * mcuColumns : 0;
}

// The picture's profile when the file can carry it, else nullptr. The
// pipeline has told the file's job of a profile too large already
// (carryColourProfile), so one is left out here without a word.
const FIICCPROFILE* writableProfile(FIBITMAP* image, int flags) {
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(image);
  if (isBaseline(flags) || !profile || !profile->data || profile->size <= 0) return nullptr;
  if (static_cast<std::size_t>(profile->size) > kMaxJpegProfileBytes) return nullptr;
  return profile;
}

// Codes `pieces` strips, each the next one in the picture's order whichever
// band asked, so the strips in flight are the oldest ones not yet written.
bool codeStrips(const StripSource& source, int pieces, std::atomic<unsigned>& nextStrip, StripWriter& writer) {
  try {
    std::vector<JSAMPROW> rowPointers(source.stripRows);
    for (int n = 0; n < pieces; ++n) {
      const unsigned k = nextStrip++;
      if (!writer.waitTurn(k)) return false;
      const unsigned top = k * source.stripRows;
      const unsigned rows = std::min(source.stripRows, source.height - top);
      // The first strip carries the profile; the vector doubles in the rare
      // strip that needs more.
      const std::int64_t profile = top == 0 && source.profile ? source.profile->size : 0;
      const std::int64_t room = stripRoom(source.width, rows, source.luma, source.grey) + profile;
      std::vector<std::uint8_t> strip(static_cast<size_t>(room));
      if (!encodeStrip(source, top, rows, rowPointers.data(), strip)) {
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

}  // namespace

bool savesJpegInStrips(FIBITMAP* image, int flags, const JpegStripPlan& plan) {
  if (!image || FreeImage_GetImageType(image) != FIT_BITMAP || !FreeImage_HasPixels(image)) return false;
  if ((flags & (JPEG_OPTIMIZE | JPEG_PROGRESSIVE)) != 0) return false;
  const unsigned bpp = FreeImage_GetBPP(image);
  const FREE_IMAGE_COLOR_TYPE colours = FreeImage_GetColorType(image);
  if (!(bpp == 24 && colours == FIC_RGB) && !(bpp == 8 && colours == FIC_MINISBLACK)) return false;
  if (1ull * FreeImage_GetWidth(image) * FreeImage_GetHeight(image) < plan.minPixels) return false;
  // FreeImage's save writes these as segments of their own; such a picture
  // stays with it.
  for (FREE_IMAGE_MDMODEL model : {FIMD_COMMENTS, FIMD_IPTC, FIMD_XMP, FIMD_EXIF_RAW})
    if (FreeImage_GetMetadataCount(model, image)) return false;
  return FreeImage_GetThumbnail(image) == nullptr;
}

bool writeJpegInStrips(FIBITMAP* image, int flags, std::FILE* out, const JpegStripPlan& plan) {
  const bool grey = FreeImage_GetBPP(image) == 8;
  StripSource source{image, flags, grey, lumaSampling(flags, grey), FreeImage_GetWidth(image),
                     FreeImage_GetHeight(image), 0, 0, writableProfile(image, flags)};
  planStrips(source, plan);
  const auto count = static_cast<unsigned>(ceilDiv(source.height, source.stripRows));
  const std::int64_t room = stripRoom(source.width, source.stripRows, source.luma, grey);
  StripWriter writer(count, stripsInFlight(plan, room), source.height, out);
  std::atomic<unsigned> nextStrip{0};
  const bool encoded = forEachPiece(static_cast<int>(count), [&](int first, int end) {
    return codeStrips(source, end - first, nextStrip, writer);
  });
  return encoded && writer.finish();
}

std::int64_t jpegSaveBytes(int flags, std::int64_t width, std::int64_t height, bool grey, std::int64_t profileBytes,
                           const JpegStripPlan& plan) {
  const Sampling luma = lumaSampling(flags, grey);
  const std::int64_t encoder = encoderBytes(width, luma, grey);
  const bool strips = (flags & (JPEG_OPTIMIZE | JPEG_PROGRESSIVE)) == 0 &&
                      width * height >= static_cast<std::int64_t>(plan.minPixels);
  if (!strips) {
    const std::int64_t coefficients =
        (flags & (JPEG_OPTIMIZE | JPEG_PROGRESSIVE)) != 0 ? coefficientBytes(width, height, luma, grey) : 0;
    // The memory stream doubles as the file grows.
    const std::int64_t inMemory =
        profileBytes > 0 && !isBaseline(flags) ? 2 * (stripRoom(width, height, luma, grey) + profileBytes) : 0;
    return encoder + coefficients + inMemory;
  }
  StripSource source{nullptr, flags, grey, luma, static_cast<unsigned>(width), static_cast<unsigned>(height),
                     0, 0, nullptr};
  planStrips(source, plan);
  const std::int64_t room = stripRoom(width, source.stripRows, luma, grey);
  const std::int64_t inFlight = std::min<std::int64_t>(ceilDiv(height, source.stripRows), stripsInFlight(plan, room));
  const std::int64_t profile = isBaseline(flags) ? 0 : profileBytes;
  return inFlight * room + profile + std::min<std::int64_t>(inFlight, bandThreads()) * encoder;
}

}  // namespace tarvex
