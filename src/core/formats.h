// The image format registry: output format records, input extension records and
// the lists of formats this program offers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarvex {

struct ConversionSettings;

struct OutputFormat {
  int format;               // FreeImage format identifier used to save
  std::string key;          // also the output file extension
  std::string description;
  std::vector<int> bitDepths;  // bits per pixel it saves, lowest first
};

struct InputFormat {
  std::string extension;    // lower case
  std::string formatKey;    // first extension of the group
  std::string description;
};

// Both maps keep their creation order.
struct FormatRegistry {
  std::vector<OutputFormat> outputs;
  std::vector<InputFormat> inputs;
  std::vector<std::string> inputExtensions;      // offered input keys: ["bmp"]
  std::vector<std::string> outputExtensions;     // offered output keys: ["jpg"]
  std::vector<std::string> inputFileExtensions;  // ["bmp", "rle", "dib"]
};

FormatRegistry& formats();

// Create or refresh the two maps (same values each time).
void buildOutputFormats();
void buildInputFormats();

// Every extension whose format key is offered, in creation order.
void rebuildInputFileExtensions();

const OutputFormat* findOutputFormat(std::string_view key);
const InputFormat* findInputFormat(std::string_view extension);

// What a file's first bytes say it is: "bitmap", "PNG", "JPEG", "GIF" or
// "TIFF"; "" for anything else.
std::string_view pictureDataKind(std::string_view head);

// True when key is one of OutputExtensions, exactly (letter case counts).
bool isOfferedOutputFormat(std::string_view key);
// True when bpp is 0 or one of the key's listed bit depths.
bool isValidBitDepth(std::string_view key, int bpp);
// The record's FreeImage format, or -1 when there is no record.
int outputFormatId(std::string_view key);

}  // namespace tarvex
