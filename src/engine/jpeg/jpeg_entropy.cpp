#include "engine/jpeg/jpeg_entropy.h"

#include <algorithm>
#include <bit>

// The coding follows the library's own progressive encoder step for step (its
// end-of-band runs, their limits and the correction bits that wait for them),
// so a strip codes as the library codes a restart interval.

namespace tarvex::jpeg {

namespace {

// clang-format off
constexpr int kLongestCode       = 16;
constexpr int kLongestFirstCode  = 32;      // before the codes are cut to 16 bits
constexpr int kReservedSymbol    = 256;     // keeps every code from being all ones
constexpr unsigned kLongestEobRun = 0x7FFF;
constexpr size_t kCorrectionBits = 1000;    // correction bits held before a run ends

// The natural position of each coefficient in zigzag order.
constexpr std::uint8_t kNatural[64] = {
     0,  1,  8, 16,  9,  2,  3, 10, 17, 24, 32, 25, 18, 11,  4,  5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,  6,  7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// clang-format on

int bitsOf(unsigned magnitude) { return magnitude ? std::bit_width(magnitude) : 0; }

// ------------------------------------------------------------ tables

// The code lengths of annex K.2: the two rarest trees merge until one is
// left; among equal counts the higher symbol goes first.
std::array<int, 257> codeLengths(const SymbolCounts& counts) {
  std::array<std::uint64_t, 257> weight{};
  std::copy(counts.begin(), counts.end(), weight.begin());
  weight[kReservedSymbol] = 1;
  std::array<int, 257> length{}, next{};
  next.fill(-1);
  const auto rarest = [&](int skip) {
    int found = -1;
    for (int s = 0; s <= kReservedSymbol; ++s)
      if (weight[s] && s != skip && (found < 0 || weight[s] <= weight[found])) found = s;
    return found;
  };
  for (;;) {
    int a = rarest(-1), b = rarest(a);
    if (b < 0) break;
    weight[a] += weight[b];
    weight[b] = 0;
    // Every symbol of both trees gets one bit longer; b's tree joins a's.
    for (;; a = next[a]) {
      ++length[a];
      if (next[a] < 0) break;
    }
    next[a] = b;
    for (; b >= 0; b = next[b]) ++length[b];
  }
  return length;
}

}  // namespace

void addCounts(TableCounts& sum, const TableCounts& more) {
  for (int t = 0; t < kTables; ++t)
    for (size_t s = 0; s < sum[t].size(); ++s) sum[t][s] += more[t][s];
}

HuffmanTable optimalTable(const SymbolCounts& counts) {
  const std::array<int, 257> length = codeLengths(counts);
  std::array<int, kLongestFirstCode + 1> bits{};
  for (int l : length)
    if (l) ++bits[static_cast<size_t>(std::min(l, kLongestFirstCode))];
  // Codes over 16 bits: two of the longest become one a bit shorter and a
  // shorter code splits into two, as the standard's figure K.3 does.
  int longest = kLongestFirstCode;
  for (; longest > kLongestCode; --longest)
    while (bits[longest] > 0) {
      int prefix = longest - 2;
      while (bits[prefix] == 0) --prefix;
      bits[longest] -= 2;
      ++bits[longest - 1];
      bits[prefix + 1] += 2;
      --bits[prefix];
    }
  while (longest > 0 && bits[longest] == 0) --longest;
  --bits[longest];  // the reserved symbol's code
  HuffmanTable table;
  for (int l = 1; l <= kLongestCode; ++l) table.bits[l] = static_cast<std::uint8_t>(bits[l]);
  for (int l = 1; l <= kLongestFirstCode; ++l)
    for (int s = 0; s < kReservedSymbol; ++s)
      if (length[s] == l) table.symbols.push_back(static_cast<std::uint8_t>(s));
  return table;
}

void countSequentialBlock(const std::int16_t* block, int& lastDc, SymbolCounts& dc, SymbolCounts& ac) {
  const int diff = block[0] - lastDc;
  lastDc = block[0];
  ++dc[bitsOf(static_cast<unsigned>(diff < 0 ? -diff : diff))];
  int run = 0;
  for (int k = 1; k < 64; ++k) {
    const int v = block[kNatural[k]];
    if (v == 0) {
      ++run;
      continue;
    }
    for (; run > 15; run -= 16) ++ac[0xF0];
    ++ac[(run << 4) + bitsOf(static_cast<unsigned>(v < 0 ? -v : v))];
    run = 0;
  }
  if (run > 0) ++ac[0];
}

Block zigzagBlock(const std::int16_t* natural, std::uint64_t& nonzero) {
  Block block;
  nonzero = 0;
  for (int k = 0; k < 64; ++k) {
    block[k] = natural[kNatural[k]];
    nonzero |= std::uint64_t{block[k] != 0} << k;
  }
  return block;
}

unsigned CoefficientFrame::restartInterval(const Scan& scan) const {
  if (scan.count > 1) return stripMcuRows * mcuColumns;
  const ComponentBlocks& c = components[static_cast<size_t>(scan.components[0])];
  return stripMcuRows * static_cast<unsigned>(c.down) * c.ownColumns;
}

namespace {

// ------------------------------------------------------------ bits

// Bytes of coded data: 0xFF is followed by a zero byte, so no marker appears.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
  // `count` is at most 16: the buffer never holds more than 47 bits.
  void put(std::uint32_t value, int count) {
    buffer_ = buffer_ << count | (value & ((1u << count) - 1));
    bits_ += count;
    if (bits_ >= 32) putWholeBytes();
  }
  // The end of an interval: the last byte filled up with ones.
  void padWithOnes() {
    putWholeBytes();
    if (bits_ > 0) put(0xFF, 8 - bits_);
    putWholeBytes();
  }

 private:
  void putWholeBytes() {
    std::uint8_t bytes[16];
    int n = 0;
    while (bits_ >= 8) {
      bits_ -= 8;
      const auto byte = static_cast<std::uint8_t>(buffer_ >> bits_);
      bytes[n++] = byte;
      if (byte == 0xFF) bytes[n++] = 0;
    }
    out_.insert(out_.end(), bytes, bytes + n);
  }

  std::vector<std::uint8_t>& out_;
  std::uint64_t buffer_ = 0;
  int bits_ = 0;
};

struct Codes {
  std::array<std::uint16_t, 256> code{};
  std::array<std::uint8_t, 256> length{};  // 0: the symbol has no code
};

// The canonical codes of a table: by length, consecutive within a length.
Codes codesOf(const HuffmanTable& table) {
  Codes codes;
  unsigned code = 0;
  size_t at = 0;
  for (int l = 1; l <= kLongestCode; ++l, code <<= 1)
    for (int i = 0; i < table.bits[l] && at < table.symbols.size(); ++i, ++code, ++at) {
      codes.code[table.symbols[at]] = static_cast<std::uint16_t>(code);
      codes.length[table.symbols[at]] = static_cast<std::uint8_t>(l);
    }
  return codes;
}

// Where a scan's symbols go: counted for its tables, or written with them.
struct Counting {
  static constexpr bool kWritesBits = false;
  TableCounts& counts;
  void symbol(int table, int s) { ++counts[static_cast<size_t>(table)][static_cast<size_t>(s)]; }
  void bits(std::uint32_t, int) {}
};

struct Writing {
  static constexpr bool kWritesBits = true;
  std::array<Codes, kTables> codes;
  BitWriter out;
  bool missing = false;
  void symbol(int table, int s) {
    const Codes& c = codes[static_cast<size_t>(table)];
    const int length = c.length[static_cast<size_t>(s)];
    missing |= length == 0;
    out.put(c.code[static_cast<size_t>(s)], length);
  }
  void bits(std::uint32_t value, int count) { out.put(value, count); }
};

// One restart interval of a progressive scan, block by block.
template <class Out>
class IntervalCoder {
 public:
  IntervalCoder(const Scan& scan, int acTable, Out& out)
      : scan_(scan),
        acTable_(acTable),
        out_(out),
        band_((~std::uint64_t{0} >> (63 - scan.se)) & (~std::uint64_t{0} << scan.ss)) {}

  // `position`: the block's component among the scan's; `nonzero` its
  // coefficients that are not 0.
  void code(const Block& b, std::uint64_t nonzero, int position, int dcTable) {
    if (scan_.ss == 0)
      scan_.ah == 0 ? dcFirst(b, position, dcTable) : out_.bits(static_cast<std::uint32_t>(b[0] >> scan_.al) & 1, 1);
    else
      scan_.ah == 0 ? acFirst(b, nonzero & band_) : acRefine(b, nonzero & band_);
  }
  void finish() { endRun(); }

 private:
  int magnitudeOf(int v) const { return (v < 0 ? -v : v) >> scan_.al; }

  void dcFirst(const Block& b, int position, int table) {
    const int value = b[0] >> scan_.al;
    const int diff = value - lastDc_[static_cast<size_t>(position)];
    lastDc_[static_cast<size_t>(position)] = value;
    const int n = bitsOf(static_cast<unsigned>(diff < 0 ? -diff : diff));
    out_.symbol(table, n);
    if (n) out_.bits(static_cast<std::uint32_t>(diff < 0 ? diff - 1 : diff), n);
  }

  // Only the coefficients that are not 0 are visited; the runs of zeros
  // between them are the gaps.
  void acFirst(const Block& b, std::uint64_t nonzero) {
    int next = scan_.ss;  // the coefficient after the last one coded
    for (; nonzero; nonzero &= nonzero - 1) {
      const int k = std::countr_zero(nonzero);
      const int v = b[static_cast<size_t>(k)];
      const int magnitude = magnitudeOf(v);
      if (magnitude == 0) continue;
      endRun();
      int run = k - next;
      for (; run > 15; run -= 16) out_.symbol(acTable_, 0xF0);
      const int n = bitsOf(static_cast<unsigned>(magnitude));
      out_.symbol(acTable_, (run << 4) + n);
      out_.bits(static_cast<std::uint32_t>(v < 0 ? ~magnitude : magnitude), n);
      next = k + 1;
    }
    if (next <= scan_.se && ++eobRun_ == kLongestEobRun) endRun();
  }

  // A coefficient already seen gets its next bit; one that becomes nonzero a
  // symbol, with the bits of those before it since the last symbol. The run
  // counts the coefficients still 0, not those already seen.
  void acRefine(const Block& b, std::uint64_t nonzero) {
    int lastNew = 0;  // the last coefficient that becomes nonzero
    for (std::uint64_t rest = nonzero; rest; rest &= rest - 1)
      if (magnitudeOf(b[static_cast<size_t>(std::countr_zero(rest))]) == 1) lastNew = std::countr_zero(rest);
    int run = 0, previous = scan_.ss - 1;
    blockBits_.bits.clear();
    blockBits_.count = 0;
    for (; nonzero; nonzero &= nonzero - 1) {
      const int k = std::countr_zero(nonzero);
      const int m = magnitudeOf(b[static_cast<size_t>(k)]);
      run += k - previous - 1;
      previous = k;
      if (m == 0) {
        ++run;
        continue;
      }
      for (; run > 15 && k <= lastNew; run -= 16) {
        endRun();
        out_.symbol(acTable_, 0xF0);
        putBits(blockBits_);
      }
      if (m > 1) {
        holdBit(blockBits_, m & 1);
        continue;
      }
      endRun();
      out_.symbol(acTable_, (run << 4) + 1);
      out_.bits(b[static_cast<size_t>(k)] < 0 ? 0 : 1, 1);
      putBits(blockBits_);
      run = 0;
    }
    run += scan_.se - previous;
    if (run > 0 || blockBits_.count > 0) {
      ++eobRun_;
      heldBits_.count += blockBits_.count;
      if constexpr (Out::kWritesBits)
        heldBits_.bits.insert(heldBits_.bits.end(), blockBits_.bits.begin(), blockBits_.bits.end());
      if (eobRun_ == kLongestEobRun || heldBits_.count > kCorrectionBits - 64 + 1) endRun();
    }
  }

  // The pending run of blocks that end early, then the bits held for it.
  void endRun() {
    if (eobRun_ == 0) return;
    const int n = bitsOf(eobRun_) - 1;
    out_.symbol(acTable_, n << 4);
    if (n) out_.bits(eobRun_, n);
    eobRun_ = 0;
    putBits(heldBits_);
  }

  // Correction bits that wait for the next symbol; only counted when the
  // scan is counted.
  struct HeldBits {
    size_t count = 0;
    std::vector<std::uint8_t> bits;
  };

  static void holdBit(HeldBits& held, int bit) {
    ++held.count;
    if constexpr (Out::kWritesBits) held.bits.push_back(static_cast<std::uint8_t>(bit));
  }

  void putBits(HeldBits& held) {
    if constexpr (Out::kWritesBits)
      for (std::uint8_t bit : held.bits) out_.bits(bit, 1);
    held.bits.clear();
    held.count = 0;
  }

  const Scan& scan_;
  int acTable_;
  Out& out_;
  std::uint64_t band_;  // the coefficients the scan codes
  std::array<int, 4> lastDc_{};
  unsigned eobRun_ = 0;
  HeldBits blockBits_, heldBits_;
};

// Codes the blocks of strip `strip` of `scan` in the scan's order: MCU by
// MCU when it interleaves components, else row by row of the one
// component's own blocks.
template <class Out>
void codeStrip(const CoefficientFrame& frame, const Scan& scan, unsigned strip, Out& out) {
  const auto& first = frame.components[static_cast<size_t>(scan.components[0])];
  IntervalCoder<Out> coder(scan, first.acTable, out);
  const unsigned top = strip * frame.stripMcuRows;
  const unsigned end = std::min(top + frame.stripMcuRows, frame.mcuRows);
  if (scan.count == 1) {
    const auto down = static_cast<unsigned>(first.down);
    for (unsigned row = top * down; row < std::min(end * down, first.ownRows); ++row)
      for (unsigned column = 0; column < first.ownColumns; ++column) {
        const size_t at = first.indexOf(row, column);
        coder.code(first.blocks[at], first.nonzero[at], 0, first.dcTable);
      }
  } else {
    for (unsigned mcuRow = top; mcuRow < end; ++mcuRow)
      for (unsigned mcu = 0; mcu < frame.mcuColumns; ++mcu)
        for (int i = 0; i < scan.count; ++i) {
          const ComponentBlocks& c = frame.components[static_cast<size_t>(scan.components[static_cast<size_t>(i)])];
          for (int y = 0; y < c.down; ++y)
            for (int x = 0; x < c.across; ++x) {
              const size_t at = c.indexOf(mcuRow * static_cast<unsigned>(c.down) + static_cast<unsigned>(y),
                                          mcu * static_cast<unsigned>(c.across) + static_cast<unsigned>(x));
              coder.code(c.blocks[at], c.nonzero[at], i, c.dcTable);
            }
        }
  }
  coder.finish();
}

}  // namespace

void countInterval(const CoefficientFrame& frame, const Scan& scan, unsigned strip, TableCounts& counts) {
  Counting counting{counts};
  codeStrip(frame, scan, strip, counting);
}

bool codeInterval(const CoefficientFrame& frame, const Scan& scan, unsigned strip,
                  const std::array<HuffmanTable, kTables>& tables, std::vector<std::uint8_t>& out) {
  Writing writing{{}, BitWriter(out)};
  for (int t = 0; t < kTables; ++t) writing.codes[static_cast<size_t>(t)] = codesOf(tables[static_cast<size_t>(t)]);
  codeStrip(frame, scan, strip, writing);
  writing.out.padWithOnes();
  return !writing.missing;
}

}  // namespace tarvex::jpeg
