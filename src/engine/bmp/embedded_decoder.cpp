// Compression 4 and 5 of Windows bitmaps: the pixel data is a whole JPEG or
// PNG stream, decoded from memory by FreeImage's own loaders after its size
// has passed the same checks as every other picture and matched the bitmap's
// own. A stream the decoder finds cut short or damaged is refused.
#include "engine/bmp/bitmap_layout.h"

namespace tarvex {

namespace {

struct Memory {
  explicit Memory(std::vector<BYTE>& bytes) : handle(FreeImage_OpenMemory(bytes.data(), static_cast<DWORD>(bytes.size()))) {}
  ~Memory() { FreeImage_CloseMemory(handle); }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  FIMEMORY* handle;
};

// The stream's own size, read from its headers alone.
bool streamSize(FREE_IMAGE_FORMAT format, std::vector<BYTE>& bytes, std::int64_t& width, std::int64_t& height) {
  Memory memory(bytes);
  const Bitmap header(FreeImage_LoadFromMemory(format, memory.handle, FIF_LOAD_NOPIXELS));
  if (!header) return false;
  width = header.width();
  height = header.height();
  return true;
}

// The JPEG decoder's warnings that mean rows are missing or wrong: it fills
// what it could not decode with grey and reports success.
bool damageWarning(const std::string& message) {
  return message.starts_with("Premature end of JPEG file") || message.starts_with("Corrupt JPEG data");
}

// Why the decode that sent `messages` is refused; "" when it is not.
std::string damageReason(const DecoderMessages& messages, const std::string& kind) {
  for (const std::string& message : messages.messages())
    if (damageWarning(message)) return "the embedded " + kind + " picture is damaged: " + message;
  return "";
}

std::string sizeText(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// 16-bit channels and grey levels become the 8-bit pictures the stages take.
Bitmap standardBitmap(Bitmap dib) {
  if (!dib || FreeImage_GetImageType(dib.get()) == FIT_BITMAP) return dib;
  return Bitmap(FreeImage_ConvertToStandardType(dib.get(), TRUE));
}

}  // namespace

Bitmap decodeEmbedded(BandPool&, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  const bool jpeg = layout.encoding == Encoding::Jpeg;
  const FREE_IMAGE_FORMAT format = jpeg ? FIF_JPEG : FIF_PNG;
  const std::string kind = jpeg ? "JPEG" : "PNG";
  std::vector<BYTE> bytes(static_cast<std::size_t>(layout.pixelBytes));
  if (!readExactly(file, layout.pixelOffset, bytes.data(), bytes.size())) {
    reason = "the file ends inside its embedded " + kind + " picture";
    return nullptr;
  }
  std::int64_t width = 0, height = 0;
  if (!streamSize(format, bytes, width, height)) {
    reason = "the embedded " + kind + " picture cannot be decoded";
    return nullptr;
  }
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
      !compressionCapProblem(width, height, layout.pixelBytes, kind.c_str()).empty()) {
    reason = "the embedded " + kind + " picture of " + sizeText(width, height) + " is over the limits";
    return nullptr;
  }
  if (width != layout.width || height != layout.height) {
    reason = "the embedded " + kind + " picture is " + sizeText(width, height) + ", the bitmap's header says " +
             sizeText(layout.width, layout.height);
    return nullptr;
  }
  Memory memory(bytes);
  DecoderMessages messages;
  Bitmap dib = standardBitmap(Bitmap(FreeImage_LoadFromMemory(format, memory.handle, jpeg ? JPEG_ACCURATE : 0)));
  if (!dib) {
    reason = "the embedded " + kind + " picture cannot be decoded";
    return nullptr;
  }
  if (reason = damageReason(messages, kind); !reason.empty()) return nullptr;
  // The bitmap's own resolution, where it gives one, is the one that counts.
  if (layout.xPelsPerMeter > 0 && layout.yPelsPerMeter > 0) {
    FreeImage_SetDotsPerMeterX(dib.get(), static_cast<unsigned>(layout.xPelsPerMeter));
    FreeImage_SetDotsPerMeterY(dib.get(), static_cast<unsigned>(layout.yPelsPerMeter));
  }
  return dib;
}

}  // namespace tarvex
