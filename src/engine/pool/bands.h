// Horizontal bands: the stages that touch every pixel once cut a large
// picture into bands of rows and run them on all processors. The threads come
// from the pool of the run the file belongs to, started the first time a
// picture is large enough and kept for the rest of the run.
#pragma once

#include <FreeImage.h>

#include <functional>
#include <memory>

#include "engine/bitmap.h"

namespace tarvex {

// Pictures of at least this many pixels are done in bands; below it the
// threads cost more than they save.
constexpr unsigned long long kBandedMinPixels = 1ull << 20;

// Threads that run bands, the calling one included: TARVEX_THREADS when it
// holds a whole number from 1 up (1 = no extra threads), else the processors
// the process may run on. Read once: every run's pool is sized from it.
unsigned bandThreads();

// Work on the rows [first, end) of a band; false when it failed.
using BandWork = std::function<bool(int first, int end)>;

// The threads of a run: its files' workers and the helpers of their bands,
// started when first wanted, kept while the run lives and stopped with it.
// A band takes only threads that have no file to convert, so the bands of a
// run of many files use the processors its files leave idle. Each run has
// its own, so two runs of one process (a preview beside a conversion) never
// wait for each other's bands. One call of forEachBand at a time gets
// helpers.
class BandPool {
 public:
  // `threads` counts the calling thread: 1 runs every band alone.
  explicit BandPool(unsigned threads = bandThreads());
  ~BandPool();
  BandPool(const BandPool&) = delete;
  BandPool& operator=(const BandPool&) = delete;

  unsigned threads() const { return threads_; }

  // Helpers that would join a band job now: of the threads() - 1, those not
  // busy with a file, and with TARVEX_THREADS unset no more than the
  // processors idle at this moment (when all are busy, as in a bulk run of
  // one process per processor, bands would wait for descheduled helpers and
  // slow every process down).
  unsigned helpersNow() const;

  // Runs `serve` (a worker's loop over the run's files) on `workers`
  // threads, the calling one among them, and returns when all are done. One
  // call at a time.
  void runFiles(unsigned workers, const std::function<void()>& serve);

  // Runs the bands of `work`, each of at least `minRows` rows, on the
  // calling thread and the helpers; false when one failed.
  bool run(int count, int minRows, const BandWork& work);

 private:
  class Threads;
  unsigned threads_;
  bool sizedByUser_;  // TARVEX_THREADS was set: every helper joins, busy or not
  std::unique_ptr<Threads> running_;  // started when first wanted
};

// True when `image` is a FreeImage bitmap of kBandedMinPixels or more and a
// helper of `pool` would join its bands now.
bool worthBands(BandPool& pool, FIBITMAP* image);

// Calls `work` for consecutive bands that together cover [0, count), on the
// pool's threads and the calling one (pool.helpersNow() of them), and returns
// when all are done. False when any band failed (the bands not yet started
// are then skipped). While one caller has the pool, another runs all its
// bands on its own thread, as does a call from inside a band.
bool forEachBand(BandPool& pool, int count, const BandWork& work);

// The same for `count` pieces of work that are each large (strips of a
// picture rather than rows): a band may hold a single piece.
bool forEachPiece(BandPool& pool, int count, const BandWork& work);

// A FreeImage conversion that makes a new bitmap from every row alone
// (FreeImage_ConvertTo24Bits, FreeImage_ConvertToGreyscale, ...).
using RowConversion = std::function<FIBITMAP*(FIBITMAP*)>;

// What `convert(image)` returns, made band by band when worthBands(pool, image):
// each band converts a view of its rows and copies the result into place.
// `image` goes into the conversion (a conversion that hands back its input
// returns it); empty when the conversion failed.
Bitmap convertInBands(BandPool& pool, Bitmap image, const RowConversion& convert);

// A bitmap for bands that write every row of it: FreeImage_Allocate's, but
// not cleared first, and on large pages where the system has them, so its
// pages are first touched by the bands, on all processors, at few faults.
// Empty when there is no memory for it.
Bitmap allocateForBands(int width, int height, int bpp, unsigned redMask = 0, unsigned greenMask = 0,
                        unsigned blueMask = 0);

// A bitmap that shares the scanlines [first, end) of `image` (0 = bottom
// row, as FreeImage counts), with its palette and resolution. Unloading it
// leaves the pixels to `image`.
Bitmap bandView(FIBITMAP* image, int first, int end);

}  // namespace tarvex
