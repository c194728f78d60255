// OS/2 Huffman 1D: 1-bit pictures coded row by row as alternating white and
// black runs with the codes of one-dimensional fax coding, first bit in the
// high bit of each byte. Each row starts with a white run (palette entry 0);
// end-of-line codes and the zero fill before them may stand between rows.
#include <array>
#include <span>

#include "engine/bmp/bitmap_layout.h"
#include "engine/bmp/fax_codes.h"

namespace tarvex {

namespace {

constexpr int kPeekBits = 13;  // the longest code
constexpr int kEndOfLineBits = 12;

// For every 13-bit window, the code it starts with: run length and code
// length, or length 0 when no code starts so.
struct CodeEntry {
  std::int16_t run = 0;
  std::uint8_t length = 0;
};
using CodeTable = std::array<CodeEntry, 1 << kPeekBits>;

void addCodes(CodeTable& table, std::span<const FaxCode> codes) {
  for (const FaxCode& code : codes) {
    int length = 0;
    unsigned value = 0;
    for (const char* b = code.bits; *b; ++b, ++length) value = value << 1 | (*b == '1');
    const unsigned first = value << (kPeekBits - length), count = 1u << (kPeekBits - length);
    for (unsigned i = 0; i < count; ++i)
      table[first + i] = CodeEntry{static_cast<std::int16_t>(code.run), static_cast<std::uint8_t>(length)};
  }
}

CodeTable buildTable(bool black) {
  CodeTable table{};
  if (black) addCodes(table, kFaxBlackCodes);
  else addCodes(table, kFaxWhiteCodes);
  addCodes(table, kFaxSharedMakeUp);
  return table;
}

const CodeTable& codeTable(bool black) {
  static const CodeTable white = buildTable(false), blackTable = buildTable(true);
  return black ? blackTable : white;
}

class BitStream {
 public:
  BitStream(const InputFile& file, const BitmapLayout& layout)
      : in_(file, layout.pixelOffset, file.size()), left_((file.size() - layout.pixelOffset) * 8) {}
  std::int64_t left() const { return left_; }
  // The next `count` bits (zeros past the end of the data), not consumed.
  unsigned peek(int count) {
    while (held_ < count) {
      std::uint8_t byte = 0;
      in_.next(byte);
      bits_ = bits_ << 8 | byte;
      held_ += 8;
    }
    return static_cast<unsigned>(bits_ >> (held_ - count)) & ((1u << count) - 1);
  }
  void consume(int count) {
    held_ -= count;
    left_ -= count;
  }

 private:
  ByteReader in_;
  std::uint64_t bits_ = 0;
  int held_ = 0;
  std::int64_t left_;
};

// Steps over end-of-line codes and the zero bits that fill up to them.
void skipEndOfLines(BitStream& bits) {
  while (bits.left() >= kEndOfLineBits) {
    const unsigned next = bits.peek(kEndOfLineBits);
    if (next == 1) bits.consume(kEndOfLineBits);
    else if (next == 0) bits.consume(1);
    else return;
  }
}

void paintBlack(BYTE* row, std::int64_t from, std::int64_t to) {
  for (std::int64_t x = from; x < to; ++x) row[x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
}

// Decodes one row into `row` (cleared to white). Returns "" or what is wrong.
std::string decodeRow(BitStream& bits, BYTE* row, std::int64_t width) {
  std::int64_t x = 0;
  bool black = false;
  while (x < width) {
    std::int64_t run = 0;
    for (;;) {  // make-up codes, then one terminating code
      // Only zero fill left: the rows ran out.
      if (bits.left() < kPeekBits && bits.peek(static_cast<int>(std::max<std::int64_t>(bits.left(), 0))) == 0)
        return "Huffman data ends before the last row";
      const CodeEntry code = codeTable(black)[bits.peek(kPeekBits)];
      if (code.length == 0 || code.length > bits.left()) return "Huffman data holds a code that is not a run length";
      bits.consume(code.length);
      run += code.run;
      if (code.run < 64) break;
    }
    if (x + run > width) return "a Huffman row is longer than the picture is wide";
    if (black) paintBlack(row, x, x + run);
    x += run;
    black = !black;
  }
  return "";
}

}  // namespace

Bitmap decodeHuffman1d(BandPool&, const InputFile& file, const BitmapLayout& layout, std::string& reason) {
  Bitmap dib = allocateForStream(file, layout, 1, "Huffman data", kPixelsPerByte, reason);
  if (!dib) return nullptr;
  RGBQUAD* palette = FreeImage_GetPalette(dib.get());
  for (std::size_t i = 0; i < 2; ++i) palette[i] = i < layout.palette.size() ? layout.palette[i] : RGBQUAD{0, 0, 0, 0};
  BitStream bits(file, layout);
  for (std::int64_t y = 0; y < layout.height && reason.empty(); ++y) {
    skipEndOfLines(bits);
    reason = decodeRow(bits, FreeImage_GetScanLine(dib.get(), static_cast<int>(y)), layout.width);
  }
  return unlessRefused(std::move(dib), reason);
}

}  // namespace tarvex
