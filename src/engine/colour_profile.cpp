#include "engine/colour_profile.h"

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

void carryColourProfile(Bitmap& image, const std::vector<BYTE>& profile) {
  if (!image) return;
  FreeImage_DestroyICCProfile(image.get());
  if (!profileFits(profile, image.get())) return;
  std::vector<BYTE> copy = profile;  // FreeImage copies it, but takes a non-const pointer
  FreeImage_CreateICCProfile(image.get(), copy.data(), static_cast<long>(copy.size()));
}

}  // namespace tarvex
