#include "engine/jpeg_bands.h"

#include <algorithm>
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
#include "platform/console.h"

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
// each further one as its coded data after its restart marker.
class StripWriter {
 public:
  StripWriter(unsigned count, unsigned height, std::FILE* out) : strips_(count), height_(height), out_(out) {}

  // Takes the coded strip `k` and writes what is ready; false once a write failed.
  bool take(unsigned k, std::vector<std::uint8_t>&& strip) {
    std::lock_guard<std::mutex> guard(lock_);
    strips_[k] = std::move(strip);
    while (ok_ && next_ < strips_.size() && !strips_[next_].empty()) {
      ok_ = next_ == 0 ? writeHead(strips_[0]) : writeStrip(next_, strips_[next_]);
      std::vector<std::uint8_t>().swap(strips_[next_++]);
    }
    return ok_;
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
  std::vector<std::vector<std::uint8_t>> strips_;  // coded, not yet written
  size_t next_ = 0;                                // the strip to write next
  bool ok_ = true;
  unsigned height_;
  std::FILE* out_;
};

unsigned ceilDiv(unsigned long long a, unsigned long long b) { return static_cast<unsigned>((a + b - 1) / b); }

// Cuts the picture into strips of whole MCU rows: about plan.stripPixels
// each, one MCU row at least, no more MCUs than a restart interval holds.
void planStrips(StripSource& source, const JpegStripPlan& plan) {
  const unsigned mcuWidth = 8u * static_cast<unsigned>(source.luma.across);
  const unsigned mcuHeight = 8u * static_cast<unsigned>(source.luma.down);
  const unsigned mcuColumns = ceilDiv(source.width, mcuWidth);
  const unsigned mcuRows = ceilDiv(source.height, mcuHeight);
  unsigned stripMcuRows = mcuRows;
  if (1ull * source.width * source.height >= plan.minPixels) {
    const unsigned long long wanted = plan.stripPixels / (1ull * mcuColumns * mcuWidth * mcuHeight);
    stripMcuRows = static_cast<unsigned>(std::clamp<unsigned long long>(wanted, 1, kMaxRestartInterval / mcuColumns));
    stripMcuRows = std::min(stripMcuRows, mcuRows);
  }
  source.stripRows = stripMcuRows * mcuHeight;
  source.restartInterval = stripMcuRows < mcuRows ? stripMcuRows * mcuColumns : 0;
}

// The picture's profile when the file can carry it, else nullptr.
const FIICCPROFILE* writableProfile(FIBITMAP* image, int flags) {
  const FIICCPROFILE* profile = FreeImage_GetICCProfile(image);
  if (isBaseline(flags) || !profile || !profile->data || profile->size <= 0) return nullptr;
  if (static_cast<std::size_t>(profile->size) > kMaxJpegProfileBytes) {
    writeErrorLine("tarvex: warning: the colour profile of " + std::to_string(profile->size) +
                   " bytes is too large for a JPEG file (255 segments at most) and is left out");
    return nullptr;
  }
  return profile;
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
  const unsigned count = ceilDiv(source.height, source.stripRows);
  StripWriter writer(count, source.height, out);
  const bool encoded = forEachPiece(static_cast<int>(count), [&](int first, int end) {
    std::vector<JSAMPROW> rowPointers(source.stripRows);
    for (int k = first; k < end; ++k) {
      const unsigned top = static_cast<unsigned>(k) * source.stripRows;
      const unsigned rows = std::min(source.stripRows, source.height - top);
      // About a third of the raw strip; the vector doubles when it is not enough.
      std::vector<std::uint8_t> strip(1024 + 1ull * source.width * rows * (grey ? 1 : 3) / 3);
      if (!encodeStrip(source, top, rows, rowPointers.data(), strip)) return false;
      if (!writer.take(static_cast<unsigned>(k), std::move(strip))) return false;
    }
    return true;
  });
  return encoded && writer.finish();
}

}  // namespace tarvex
