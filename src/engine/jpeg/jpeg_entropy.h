// The Huffman stage of JPEG files coded in strips: symbol counts, the optimal
// tables built from them, and the coding of progressive scans one restart
// interval at a time over the coefficients the library computed.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tarvex::jpeg {

constexpr int kTables = 4;  // Huffman tables of each class a file may hold

// How often each symbol of one table occurs.
using SymbolCounts = std::array<std::uint32_t, 256>;
using TableCounts = std::array<SymbolCounts, kTables>;

void addCounts(TableCounts& sum, const TableCounts& more);

// A table as a DHT segment holds it: codes of each length, symbols by length.
struct HuffmanTable {
  std::array<std::uint8_t, 17> bits{};  // bits[n]: codes of n bits (bits[0] unused)
  std::vector<std::uint8_t> symbols;
};

// The table of the JPEG standard's annex K.2 for `counts`: shortest codes for
// the commonest symbols, none longer than 16 bits, none all ones.
HuffmanTable optimalTable(const SymbolCounts& counts);

// Counts the symbols of one block of a sequential scan (coefficients in the
// library's natural order), after the DC value `lastDc` of its component.
void countSequentialBlock(const std::int16_t* block, int& lastDc, SymbolCounts& dc, SymbolCounts& ac);

// The 64 quantized coefficients of a block, in zigzag order.
using Block = std::array<std::int16_t, 64>;

// A block in the library's natural order, put in zigzag order; `nonzero`
// gets a bit for each coefficient that is not 0 (bit k: zigzag position k).
Block zigzagBlock(const std::int16_t* natural, std::uint64_t& nonzero);

// The quantized blocks of one component, each in zigzag order, over the
// picture's MCUs (their padding included).
struct ComponentBlocks {
  int across = 1, down = 1;  // sampling factors
  int dcTable = 0, acTable = 0;
  unsigned columns = 0, rows = 0;        // blocks held
  unsigned ownColumns = 0, ownRows = 0;  // blocks a scan of this component alone covers
  std::unique_ptr<Block[]> blocks;            // rows x columns
  std::unique_ptr<std::uint64_t[]> nonzero;  // each block's coefficients that are not 0, as zigzagBlock gives
  size_t indexOf(unsigned row, unsigned column) const { return size_t{row} * columns + column; }
};

// One scan of a progression, as the library's script gives it.
struct Scan {
  std::array<int, 4> components{};
  int count = 0;
  int ss = 0, se = 0, ah = 0, al = 0;
};

// The picture's coefficients cut into strips of whole MCU rows: a strip is
// one restart interval of every scan.
struct CoefficientFrame {
  std::vector<ComponentBlocks> components;
  unsigned mcuColumns = 0, mcuRows = 0;
  unsigned stripMcuRows = 1;
  unsigned strips() const { return (mcuRows + stripMcuRows - 1) / stripMcuRows; }
  // The restart interval of `scan`, in its MCUs (blocks for one component).
  unsigned restartInterval(const Scan& scan) const;
};

// Adds the symbols of strip `strip` of `scan` to `counts`.
void countInterval(const CoefficientFrame& frame, const Scan& scan, unsigned strip, TableCounts& counts);

// Codes strip `strip` of `scan` with `tables` (those of the scan's class)
// into `out`, ending on a whole byte. False when a symbol has no code.
bool codeInterval(const CoefficientFrame& frame, const Scan& scan, unsigned strip,
                  const std::array<HuffmanTable, kTables>& tables, std::vector<std::uint8_t>& out);

}  // namespace tarvex::jpeg
