// Horizontal bands: the stages that touch every pixel once cut a large
// picture into bands of rows and run them on all processors. The threads come
// from one small pool of the engine, started the first time a picture is
// large enough and kept for the rest of the run.
#pragma once

#include <FreeImage.h>

#include <functional>

#include "engine/bitmap.h"

namespace tarvex {

// Pictures of at least this many pixels are done in bands; below it the
// threads cost more than they save.
constexpr unsigned long long kBandedMinPixels = 1ull << 20;

// Threads that run bands, the calling one included: TARVEX_THREADS when it
// holds a whole number from 1 up (1 = no extra threads), else the processors
// the process may run on. Read once.
unsigned bandThreads();

// Helpers that would join a band job now: bandThreads() - 1, or with
// TARVEX_THREADS unset no more than the processors idle at this moment
// (when all are busy, as in a bulk run of one process per processor, bands
// would wait for descheduled helpers and slow every process down).
unsigned bandHelpersNow();

// From now on the calling thread runs its bands alone (bandHelpersNow() is 0
// there): the preview's thread, which must not take processors from a run.
void keepBandsOnThisThread();

// True when `image` is a FreeImage bitmap of kBandedMinPixels or more and a
// helper would join its bands now.
bool worthBands(FIBITMAP* image);

// Work on the rows [first, end) of a band; false when it failed.
using BandWork = std::function<bool(int first, int end)>;

// Calls `work` for consecutive bands that together cover [0, count), on the
// pool's threads and the calling one (bandHelpersNow() of them), and returns
// when all are done. False
// when any band failed (the bands not yet started are then skipped). While one
// caller has the pool, another runs all its bands on its own thread, as does a
// call from inside a band.
bool forEachBand(int count, const BandWork& work);

// The same for `count` pieces of work that are each large (strips of a
// picture rather than rows): a band may hold a single piece.
bool forEachPiece(int count, const BandWork& work);

// While it lives, the bands that the thread which made it starts run on at
// most `threads` threads, the calling one included (never more than the
// pool has): a way to compare thread counts within one process.
class BandThreadCap {
 public:
  explicit BandThreadCap(unsigned threads);
  ~BandThreadCap();
  BandThreadCap(const BandThreadCap&) = delete;
  BandThreadCap& operator=(const BandThreadCap&) = delete;

 private:
  unsigned previous_;
};

// A FreeImage conversion that makes a new bitmap from every row alone
// (FreeImage_ConvertTo24Bits, FreeImage_ConvertToGreyscale, ...).
using RowConversion = std::function<FIBITMAP*(FIBITMAP*)>;

// What `convert(image)` returns, made band by band when worthBands(image):
// each band converts a view of its rows and copies the result into place.
// `image` goes into the conversion (a conversion that hands back its input
// returns it); empty when the conversion failed.
Bitmap convertInBands(Bitmap image, const RowConversion& convert);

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
