#include "gfx/image_sets.h"

#include <string>

#include "gfx/builtin_pictures.h"

namespace tarvex {

namespace {

// clang-format off
constexpr int kToolbarIconSizes[] = {16, 24, 32, 48, 64};

// Built-in pictures that belong to no set, by image number.
struct FixedPicture {
  std::string_view builtin;
  int image;
};
constexpr FixedPicture kFixedPictures[] = {
  {"image0", kProgramIconImage},
  {"image1", kProgramIconSmallImage},
  {"banner", kAboutBannerImage},
};
// clang-format on

void fillSet(ImageSet& set, std::span<const IconSlot> slots) {
  set.slots.clear();
  for (const IconSlot& slot : slots) set.slots.emplace(slot.name, slot.image);
}

bool decodeBuiltin(std::string_view name, Picture& out) {
  const BuiltinPicture* builtin = findBuiltinPicture(name);
  return builtin && decodePng(builtin->png, out);
}

bool loadBuiltinSet(ProgramImages& images, std::span<const IconSlot> slots, std::string_view prefix) {
  bool ok = true;
  for (const IconSlot& slot : slots) {
    ok = decodeBuiltin(std::string(prefix) + std::string(slot.name), images.images[slot.image]) && ok;
  }
  return ok;
}

}  // namespace

std::span<const IconSlot> buttonImageSlots() { return iconMaps().buttons.entries; }
std::span<const IconSlot> menuIconSlots() { return iconMaps().menu.entries; }
std::span<const IconSlot> toolbarIconSlots() { return iconMaps().toolbar.entries; }

ProgramImages& programImages() {
  static ProgramImages images;
  return images;
}

void fillIconMaps(ProgramImages& images) {
  fillSet(images.ButtonImages, buttonImageSlots());
  fillSet(images.MenuIcons, menuIconSlots());
  fillSet(images.ToolbarIcons, toolbarIconSlots());
}

const BuiltinPicture* findBuiltinPicture(std::string_view name) {
  for (const BuiltinPicture& picture : builtinPictures()) {
    if (picture.name == name) return &picture;
  }
  return nullptr;
}

bool loadBuiltinImages(ProgramImages& images) {
  bool ok = loadBuiltinSet(images, buttonImageSlots(), "button/");
  ok = loadBuiltinSet(images, menuIconSlots(), "icon/") && ok;
  ok = loadBuiltinSet(images, toolbarIconSlots(), "icon/") && ok;
  for (const FixedPicture& fixed : kFixedPictures) {
    ok = decodeBuiltin(fixed.builtin, images.images[fixed.image]) && ok;
  }
  return ok;
}

const Picture* findImage(const ProgramImages& images, const ImageSet& set, std::string_view name) {
  auto slot = set.slots.find(name);
  if (slot == set.slots.end() || slot->second < 0 || slot->second >= kImageCount) return nullptr;
  return &images.images[slot->second];
}

int toolbarIconSize(int uiSize) {
  if (uiSize < 0 || uiSize >= static_cast<int>(std::size(kToolbarIconSizes))) return 16;
  return kToolbarIconSizes[uiSize];
}

}  // namespace tarvex
