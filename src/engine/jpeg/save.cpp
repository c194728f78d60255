#include "engine/jpeg/save.h"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/jpeg/colour_profile.h"
#include "engine/jpeg/jpeg_bands.h"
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

struct Memory {
  Memory() : handle(FreeImage_OpenMemory()) {}
  ~Memory() { FreeImage_CloseMemory(handle); }
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  FIMEMORY* handle;
};

// Where the profile's segments go: after the JFIF segment that the JPEG
// writer puts first, or else right after the start of the file.
std::size_t profileSegmentsAt(const BYTE* jpeg, std::size_t size) {
  if (size >= 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
    const std::size_t end = 4 + (std::size_t{jpeg[4]} << 8 | jpeg[5]);
    if (end <= size) return end;
  }
  return 2;
}

// FreeImage's JPEG writer miscounts the segments of a colour profile whose
// size is a multiple of a segment's share, and wraps the count beyond 255. So
// the picture is encoded without its profile, and the segments of our own are
// put in before the encoded bytes go to `out`. `image` keeps its profile.
bool saveJpegWithProfile(const Bitmap& image, std::FILE* out, int flags) {
  std::vector<BYTE> profile = colourProfileOf(image);
  const std::string segments = jpegProfileSegments(profile);
  FreeImage_DestroyICCProfile(image.get());
  Memory memory;
  const bool encoded = memory.handle && FreeImage_SaveToMemory(FIF_JPEG, image.get(), memory.handle, flags);
  FreeImage_CreateICCProfile(image.get(), profile.data(), static_cast<long>(profile.size()));
  BYTE* jpeg = nullptr;
  DWORD size = 0;
  if (!encoded || !FreeImage_AcquireMemory(memory.handle, &jpeg, &size) || size < 2) return false;
  const std::size_t at = profileSegmentsAt(jpeg, size);
  const auto put = [out](const void* bytes, std::size_t length) {
    return std::fwrite(bytes, 1, length, out) == length;
  };
  return put(jpeg, at) && put(segments.data(), segments.size()) && put(jpeg + at, size - at);
}

// Gives the written file its name: a file that appeared there since the run
// chose the path is replaced only when nobody asks about it, or when the run,
// asked, keeps the path (an update meeting an older output).
bool commitSave(ReplacementFile& file, std::string path, const SaveOptions& options) {
  CommitMode mode = options.nameTaken ? CommitMode::KeepExisting : CommitMode::Replace;
  for (;;) {
    const CommitResult result = file.commit(mode);
    if (result != CommitResult::NameTaken) return result == CommitResult::Committed;
    const std::string asked = path;
    if (!options.nameTaken(path)) {
      file.discard();
      return false;
    }
    if (path == asked) mode = CommitMode::Replace;
    else file.moveTo(path);
  }
}

}  // namespace

bool saveImage(const Bitmap& image, const std::string& outputPath, const std::string& inputPath, int formatId,
               const FormatSaveOptions& save, const SaveOptions& options) {
  if (!image || outputPath.empty() || isSameFile(outputPath, inputPath)) return false;
  ReplacementFile file;
  if (!file.open(outputPath, {options.root, options.durable})) return false;
  // The checks above leave errno set (no file there yet); what follows sets
  // it only when a write fails, which is what the caller reports.
  errno = 0;
  auto format = static_cast<FREE_IMAGE_FORMAT>(formatId);
  FIBITMAP* dib = image.get();
  // JPEG files are encoded in strips on all processors (a small picture in
  // one), with the profile's segments of their own.
  if (format == FIF_JPEG && savesJpegInStrips(dib)) {
    std::optional<BandPool> own;
    BandPool& pool = options.pool ? *options.pool : own.emplace();
    return writeJpegInStrips(pool, dib, save, file.stream()) && commitSave(file, outputPath, options);
  }
  // A baseline file carries no markers, so no profile either.
  if (format == FIF_JPEG && !save.baseline && FreeImage_GetICCProfile(dib)->size > 0)
    return saveJpegWithProfile(image, file.stream(), save.libraryFlags) && commitSave(file, outputPath, options);
  FreeImageIO io{readProc, writeProc, seekProc, tellProc};
  if (!FreeImage_SaveToHandle(format, dib, &io, static_cast<fi_handle>(file.stream()), save.libraryFlags)) return false;
  return commitSave(file, outputPath, options);
}

}  // namespace tarvex
