#include "engine/save.h"

#include <cstdio>

#include "engine/jpeg_bands.h"
#include "platform/replacement_file.h"

namespace tarvex {

namespace {

std::FILE* fileOf(fi_handle handle) { return static_cast<std::FILE*>(handle); }

unsigned DLL_CALLCONV readProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fread(buffer, size, count, fileOf(handle)));
}

unsigned DLL_CALLCONV writeProc(void* buffer, unsigned size, unsigned count, fi_handle handle) {
  return static_cast<unsigned>(std::fwrite(buffer, size, count, fileOf(handle)));
}

int DLL_CALLCONV seekProc(fi_handle handle, long offset, int origin) { return std::fseek(fileOf(handle), offset, origin); }

long DLL_CALLCONV tellProc(fi_handle handle) { return std::ftell(fileOf(handle)); }

}  // namespace

bool saveImage(const Bitmap& image, const std::string& outputPath, const std::string& inputPath, int formatId,
               int flags) {
  if (!image || outputPath.empty() || isSameFile(outputPath, inputPath)) return false;
  ReplacementFile file;
  if (!file.open(outputPath)) return false;
  FreeImageIO io{readProc, writeProc, seekProc, tellProc};
  auto format = static_cast<FREE_IMAGE_FORMAT>(formatId);
  // Large baseline JPEG files are encoded in strips on all processors.
  const bool written = format == FIF_JPEG && savesJpegInStrips(image.get(), flags)
                           ? writeJpegInStrips(image.get(), flags, file.stream())
                           : FreeImage_SaveToHandle(format, image.get(), &io, static_cast<fi_handle>(file.stream()), flags);
  if (!written) return false;
  return file.commit();
}

}  // namespace tarvex
