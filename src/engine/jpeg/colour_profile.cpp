#include "engine/jpeg/colour_profile.h"

#include <algorithm>
#include <cstring>

namespace tarvex {

namespace {

constexpr std::size_t kColourSpaceAt = 16;  // in the ICC profile header

bool isGrey(FIBITMAP* image) {
  const FREE_IMAGE_COLOR_TYPE type = FreeImage_GetColorType(image);
  return type == FIC_MINISBLACK || type == FIC_MINISWHITE;
}

bool profileFits(const std::vector<BYTE>& profile, FIBITMAP* image) {
  if (profile.size() < kColourSpaceAt + 4) return false;
  const char* space = reinterpret_cast<const char*>(profile.data() + kColourSpaceAt);
  return std::memcmp(space, isGrey(image) ? "GRAY" : "RGB ", 4) == 0;
}

}  // namespace

std::vector<BYTE> colourProfileOf(const Bitmap& image) {
  const FIICCPROFILE* icc = image ? FreeImage_GetICCProfile(image.get()) : nullptr;
  if (!icc || !icc->data || icc->size <= 0) return {};
  const auto* data = static_cast<const BYTE*>(icc->data);
  return std::vector<BYTE>(data, data + icc->size);
}

bool carryColourProfile(Bitmap& image, const std::vector<BYTE>& profile) {
  if (!image) return true;
  FreeImage_DestroyICCProfile(image.get());
  if (!profileFits(profile, image.get())) return true;
  if (profile.size() > kMaxJpegProfileBytes) return false;
  std::vector<BYTE> copy = profile;  // FreeImage copies it, but takes a non-const pointer
  FreeImage_CreateICCProfile(image.get(), copy.data(), static_cast<long>(copy.size()));
  return true;
}

std::string jpegProfileSegments(const std::vector<BYTE>& profile) {
  if (profile.empty() || profile.size() > kMaxJpegProfileBytes) return "";
  const std::size_t count = (profile.size() + kJpegProfileChunk - 1) / kJpegProfileChunk;
  std::string segments;
  for (std::size_t index = 0; index < count; ++index) {
    const std::size_t at = index * kJpegProfileChunk;
    const std::size_t length = std::min(kJpegProfileChunk, profile.size() - at);
    const std::size_t segmentLength = 2 + 14 + length;  // the length field counts itself
    segments += "\xFF\xE2";
    segments += static_cast<char>(segmentLength >> 8);
    segments += static_cast<char>(segmentLength & 0xFF);
    segments.append("ICC_PROFILE\0", 12);
    segments += static_cast<char>(index + 1);
    segments += static_cast<char>(count);
    segments.append(reinterpret_cast<const char*>(profile.data() + at), length);
  }
  return segments;
}

}  // namespace tarvex
