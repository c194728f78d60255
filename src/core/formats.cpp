#include "core/formats.h"

#include <algorithm>

#include "core/settings.h"
#include "core/text.h"

namespace tarvex {

namespace {

// clang-format off
const OutputFormat kOutputFormats[] = {
  { 0, "bmp",  "Windows or OS/2 Bitmap",      {1, 4, 8, 16, 24, 32}},
  {29, "exr",  "ILM OpenEXR",                 {96}},
  {25, "gif",  "Graphics Interchange Format", {8}},
  {26, "hdr",  "High Dynamic Range Image",    {96}},
  { 1, "ico",  "Windows Icon",                {1, 4, 8, 16, 24, 32}},
  {30, "j2k",  "JPEG-2000 Codestream",        {8, 24, 32, 48}},
  { 3, "jng",  "JPEG Network Graphics",       {24, 32}},
  {31, "jp2",  "JPEG-2000 File Format",       {8, 24, 32, 48}},
  { 2, "jpg",  "JPEG File Format",            {8, 24}},
  {36, "jxr",  "JPEG XR Image Format",        {1, 8, 16, 24, 32, 48, 96}},
  { 7, "pbm",  "Portable Bitmap",             {1}},
  {32, "pfm",  "Portable Floatmap",           {96}},
  {11, "pgm",  "Portable Greymap",            {8}},
  {13, "png",  "Portable Network Graphics",   {1, 4, 8, 24, 32, 48}},
  {14, "ppm",  "Portable Pixelmap",           {24, 48}},
  {17, "tga",  "Truevision Targa",            {8, 16, 24, 32}},
  {18, "tiff", "Tagged Image File Format",    {1, 4, 8, 24, 32, 48, 96}},
  {19, "wbmp", "Wireless Bitmap",             {1}},
  {35, "webp", "Google WebP Image Format",    {24, 32}},
  {23, "xpm",  "X11 Pixmap Format",           {24}},
};

struct InputGroup {
  const char* extensions;  // comma-separated; the first is the format key
  const char* description;
  const char* formatKey;   // nullptr: the first extension
};

const InputGroup kInputGroups[] = {
  {"bmp,rle,dib",                     "Windows or OS/2 Bitmap",           nullptr},
  {"dds",                             "DirectDraw Surface File",          nullptr},
  {"emf,emz",                         "Enhanced Metafile Format",         nullptr},
  {"gif",                             "GIF File",                         nullptr},
  {"hdr,hdri",                        "High Dynamic Range File",          nullptr},
  {"ico",                             "Windows Icon",                     nullptr},
  {"jpg,jpeg,jpe,jif",                "JPEG File",                        nullptr},
  {"pcd,pcd1,pcds,ppcd",              "Kodak PhotoCD File",               nullptr},
  {"pcx",                             "ZSoft Paintbrush File",            nullptr},
  {"pic,pict,pct",                    "Macintosh PICT",                   nullptr},
  {"png",                             "Portable Network Graphics",        nullptr},
  {"psd",                             "Adobe Photoshop File",             nullptr},
  {"tga,targa",                       "Truevision Targa",                 nullptr},
  {"tiff,tif",                        "Tagged Image File Format",         nullptr},
  {"wmf,wmz",                         "Windows Metafile Format",          nullptr},
  {"apm",                             "Aldus Placeable Metafile",         "wmf"},
  {"raw,raw1,raw2",                   "Camera RAW Image",                 "raw"},
  {"3fr",                             "Hasselblad Camera RAW Image",      "raw"},
  {"arw,sr2,srf",                     "Sony Camera RAW Image",            "raw"},
  {"bay",                             "Casio Camera RAW Image",           "raw"},
  {"bmq",                             "NuCore RAW Image",                 "raw"},
  {"cap,iiq,eip",                     "Phase One Camera RAW Image",       "raw"},
  {"cine",                            "Phantom RAW Image",                "raw"},
  {"cr2,crw",                         "Canon Camera RAW Image",           "raw"},
  {"cs1",                             "Capture Shop RAW Image",           "raw"},
  {"dc2,dcr,drf,dsc,k25,kc2,kdc,dcs", "Kodak Camera RAW Image",           "raw"},
  {"dng",                             "Adobe Digital Negative Image",     "raw"},
  {"erf",                             "Epson Camera RAW Image",           "raw"},
  {"fff",                             "Imacon Camera RAW Image",          "raw"},
  {"ia,sti",                          "Sinar RAW Image",                  "raw"},
  {"mdc,mrw",                         "Minolta Camera RAW Image",         "raw"},
  {"mef,mos",                         "Mamiya Camera RAW Image",          "raw"},
  {"nef,nrw",                         "Nikon Camera RAW Image",           "raw"},
  {"orf",                             "Olympus Camera RAW Image",         "raw"},
  {"pef,ptx",                         "Pentax Camera RAW Image",          "raw"},
  {"pxn",                             "Logitech Camera RAW Image",        "raw"},
  {"qtk",                             "Apple Quicktake Camera RAW Image", "raw"},
  {"raf",                             "Fuji Camera RAW Image",            "raw"},
  {"rdc",                             "Digital Foto Maker RAW Image",     "raw"},
  {"rw2",                             "Panasonic Camera RAW Image",       "raw"},
  {"rwz",                             "Rawzor Camera RAW Image",          "raw"},
  {"x3f",                             "Sigma Camera RAW Image",           "raw"},
  {"ari",                             "ARRI RAW Image",                   "raw"},
  {"r3d",                             "RED RAW Image",                    "raw"},
  {"rwl",                             "Leica Camera RAW Image",           "raw"},
};
// clang-format on

}  // namespace

FormatRegistry& formats() {
  static FormatRegistry registry = [] {
    FormatRegistry r;
    r.inputExtensions = {"bmp"};
    r.outputExtensions = {"jpg"};
    return r;
  }();
  return registry;
}

void buildOutputFormats() {
  formats().outputs.assign(std::begin(kOutputFormats), std::end(kOutputFormats));
}

void buildInputFormats() {
  std::vector<InputFormat>& inputs = formats().inputs;
  inputs.clear();
  for (const InputGroup& group : kInputGroups) {
    std::vector<std::string> extensions = splitText(group.extensions, ',');
    std::string key = group.formatKey ? group.formatKey : extensions.front();
    for (const std::string& extension : extensions) inputs.push_back({extension, key, group.description});
  }
}

void rebuildInputFileExtensions() {
  FormatRegistry& r = formats();
  r.inputFileExtensions.clear();
  for (const std::string& key : r.inputExtensions)
    for (const InputFormat& input : r.inputs)
      if (input.formatKey == key) r.inputFileExtensions.push_back(input.extension);
}

const OutputFormat* findOutputFormat(std::string_view key) {
  for (const OutputFormat& output : formats().outputs)
    if (output.key == key) return &output;
  return nullptr;
}

const InputFormat* findInputFormat(std::string_view extension) {
  for (const InputFormat& input : formats().inputs)
    if (input.extension == extension) return &input;
  return nullptr;
}

bool isOfferedOutputFormat(std::string_view key) {
  for (const std::string& offered : formats().outputExtensions)
    if (offered == key) return true;
  return false;
}

bool isValidBitDepth(std::string_view key, int bpp) {
  if (bpp == 0) return true;
  const OutputFormat* output = findOutputFormat(key);
  if (!output) return false;
  return std::find(output->bitDepths.begin(), output->bitDepths.end(), bpp) != output->bitDepths.end();
}

int outputFormatId(std::string_view key) {
  const OutputFormat* output = findOutputFormat(key);
  return output ? output->format : -1;
}

std::string_view pictureDataKind(std::string_view head) {
  struct Signature {
    std::string_view bytes;
    std::string_view kind;
  };
  // clang-format off
  static constexpr Signature kSignatures[] = {
    {"BM", "bitmap"}, {"\x89PNG\r\n\x1a\n", "PNG"}, {"\xFF\xD8\xFF", "JPEG"}, {"GIF87a", "GIF"},
    {"GIF89a", "GIF"}, {{"II*\0", 4}, "TIFF"}, {{"MM\0*", 4}, "TIFF"},
  };
  // clang-format on
  for (const Signature& signature : kSignatures)
    if (head.starts_with(signature.bytes)) return signature.kind;
  return {};
}

}  // namespace tarvex
