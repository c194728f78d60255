#include "engine/pool/bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/pool/unfilled_bitmap.h"
#include "platform/large_pages.h"
#include "platform/processors.h"

namespace tarvex {

namespace {

// More bands than threads even out bands that take longer than others.
constexpr int kBandsPerThread = 4;
constexpr int kMinBandRows = 16;
// A whole number beyond this in TARVEX_THREADS is taken as this.
constexpr unsigned kMaxBandThreads = 256;

// The bands' work (pixel loops, the image library, the JPEG encoder) needs
// little stack.
constexpr std::size_t kHelperStackBytes = 2 << 20;

thread_local bool insideBand = false;

// One band of work; a band that runs out of memory fails its call instead of
// ending the process from a helper thread.
bool runBand(const BandWork& work, int first, int end) {
  try {
    return work(first, end);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// The run's threads. Files: `runFiles` hands each free thread started for
// files a worker's loop. Bands: one job at a time, the bands of one call of
// forEachBand, taken by the threads that are free (a thread busy with a file
// joins when it is done with it); the calling thread takes bands like them
// and then waits until no thread is inside the job any more.
class BandPool::Threads {
 public:
  Threads() = default;

  ~Threads() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  Threads(const Threads&) = delete;
  Threads& operator=(const Threads&) = delete;

  // Starts threads until `count` may take files (`forFiles`, with the
  // default stack), or until there are `count` in all. Fewer only make the
  // run slower: the calling thread does the rest.
  void grow(std::size_t count, bool forFiles) {
    std::lock_guard<std::mutex> guard(lock_);
    auto fewer = [&] { return forFiles ? fileThreads_ < count : threads_.size() < count; };
    if (!fewer()) return;
    if (!forFiles && !arenasShared_) {
      shareAllocatorArenas();
      arenasShared_ = true;
    }
    auto start = [&] {
      try {
        while (fewer()) {
          threads_.emplace_back([this, forFiles] { serve(forFiles); });
          fileThreads_ += forFiles;
          idle_ += 1;
        }
      } catch (const std::system_error&) {
      }
    };
    if (forFiles) start();
    else withThreadStacksOf(kHelperStackBytes, start);
  }

  // Threads that could join a job now, the pool grown to `most`.
  unsigned free(std::size_t most) const {
    std::lock_guard<std::mutex> guard(lock_);
    return idle_ + static_cast<unsigned>(most > threads_.size() ? most - threads_.size() : 0);
  }

  // Runs `serve` on `more` of the file threads and the calling one; returns
  // when all are done. Loops no thread took are run on the calling thread,
  // which then helps with the bands of the files still going.
  void runFiles(unsigned more, const std::function<void()>& serve) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (unsigned i = 0; i < more; ++i) files_.push_back(&serve);
      filesLeft_ += more;
    }
    wake_.notify_all();
    serve();
    std::unique_lock<std::mutex> guard(lock_);
    while (!files_.empty()) runFile(guard);
    idle_ += 1;
    for (unsigned seen = 0;;) {
      wake_.wait(guard, [&] { return filesLeft_ == 0 || (job_ != seen && jobOpen()); });
      if (filesLeft_ == 0) break;
      seen = job_;
      idle_ -= 1;
      joinBands(guard);
      idle_ += 1;
    }
    idle_ -= 1;
  }

  // Runs the bands of `work`, each of at least `minRows` rows, on the calling
  // thread and up to `wanted` helpers. When another file of a run holds the
  // pool, the calling thread does all its bands alone rather than wait: its
  // processor is busy either way.
  bool run(int count, unsigned wanted, int minRows, const BandWork& work) {
    std::unique_lock<std::mutex> turn(turn_, std::try_to_lock);
    if (!turn.owns_lock()) return runBand(work, 0, count);
    int helpers = static_cast<int>(std::min(free(0), wanted));
    if (helpers == 0) return runBand(work, 0, count);
    int threads = helpers + 1;
    int rows = std::max(minRows, (count + threads * kBandsPerThread - 1) / (threads * kBandsPerThread));
    {
      std::lock_guard<std::mutex> guard(lock_);
      work_ = &work;
      count_ = count;
      bandRows_ = rows;
      next_ = 0;
      failed_ = false;
      helpers_ = helpers;
      ++job_;
    }
    wake_.notify_all();
    insideBand = true;
    takeBands();
    insideBand = false;
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return inside_ == 0; });
    work_ = nullptr;  // a helper waking late finds no job
    return !failed_;
  }

 private:
  bool jobOpen() const { return work_ && inside_ < helpers_; }

  void serve(bool forFiles) {
    unsigned seen = 0;
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
      wake_.wait(guard, [&] { return stopping_ || (forFiles && !files_.empty()) || (job_ != seen && jobOpen()); });
      if (stopping_) return;
      idle_ -= 1;
      if (forFiles && !files_.empty()) {
        runFile(guard);
      } else {
        seen = job_;
        joinBands(guard);
      }
      idle_ += 1;
    }
  }

  // Takes bands of the open job with the others; called and returning under lock_.
  void joinBands(std::unique_lock<std::mutex>& guard) {
    ++inside_;
    guard.unlock();
    insideBand = true;
    takeBands();
    insideBand = false;
    guard.lock();
    if (--inside_ == 0) done_.notify_one();
  }

  // Takes the next worker's loop and runs it; called and returning under lock_.
  void runFile(std::unique_lock<std::mutex>& guard) {
    const std::function<void()>* serve = files_.front();
    files_.pop_front();
    guard.unlock();
    (*serve)();
    guard.lock();
    if (--filesLeft_ == 0) wake_.notify_all();
  }

  // Runs bands of the current job until none is left or one has failed.
  void takeBands() {
    for (int band; !failed_.load(std::memory_order_relaxed) && (band = next_++) * bandRows_ < count_;) {
      int first = band * bandRows_;
      int end = std::min(count_, first + bandRows_);
      if (!runBand(*work_, first, end)) failed_ = true;
    }
  }

  std::vector<std::thread> threads_;
  std::mutex turn_;  // one caller at a time
  mutable std::mutex lock_;
  std::condition_variable wake_, done_;
  std::size_t fileThreads_ = 0;  // of threads_, those that may take files
  bool arenasShared_ = false;
  unsigned idle_ = 0;  // threads waiting for work
  // The worker loops not yet taken, and those not yet finished.
  std::deque<const std::function<void()>*> files_;
  unsigned filesLeft_ = 0;
  // The current job: written under lock_ before the helpers are woken.
  const BandWork* work_ = nullptr;
  int count_ = 0;
  int bandRows_ = 1;
  unsigned job_ = 0;
  int helpers_ = 0;  // helpers the current job may take
  int inside_ = 0;   // helpers working on the current job
  bool stopping_ = false;  // the pool's run is over; under lock_
  std::atomic<int> next_{0};
  std::atomic<bool> failed_{false};
};

namespace {

// An empty bitmap of `width` x `height` with what FreeImage gave `sample`
// (depth, type, masks, palette, resolution) and the metadata of `source`.
Bitmap allocateLike(FIBITMAP* sample, FIBITMAP* source, int width, int height) {
  Bitmap bitmap(FreeImage_AllocateT(FreeImage_GetImageType(sample), width, height,
                                    static_cast<int>(FreeImage_GetBPP(sample)), FreeImage_GetRedMask(sample),
                                    FreeImage_GetGreenMask(sample), FreeImage_GetBlueMask(sample)));
  FIBITMAP* result = bitmap.get();
  if (!result) return nullptr;
  if (unsigned colours = FreeImage_GetColorsUsed(sample))
    std::memcpy(FreeImage_GetPalette(result), FreeImage_GetPalette(sample), colours * sizeof(RGBQUAD));
  FreeImage_SetTransparencyTable(result, FreeImage_GetTransparencyTable(sample),
                                 FreeImage_GetTransparencyCount(sample));
  RGBQUAD background;
  if (FreeImage_GetBackgroundColor(sample, &background)) FreeImage_SetBackgroundColor(result, &background);
  FreeImage_CloneMetadata(result, source);
  FreeImage_SetDotsPerMeterX(result, FreeImage_GetDotsPerMeterX(sample));
  FreeImage_SetDotsPerMeterY(result, FreeImage_GetDotsPerMeterY(sample));
  return bitmap;
}

// The bitmap `convert` makes of `rows`; a conversion that hands back its
// input gets a copy, so that the view and the result are freed apart.
Bitmap convertedBand(const Bitmap& rows, const RowConversion& convert) {
  if (!rows) return nullptr;
  FIBITMAP* converted = convert(rows.get());
  return Bitmap(converted == rows.get() ? FreeImage_Clone(rows.get()) : converted);
}

}  // namespace

unsigned bandThreads() {
  static const unsigned threads = [] {
    unsigned requested = requestedThreadCount();
    return requested ? std::min(requested, kMaxBandThreads) : usableProcessorCount();
  }();
  return threads;
}

BandPool::BandPool(unsigned threads)
    : threads_(std::max(threads, 1u)),
      sizedByUser_(requestedThreadCount() != 0),
      running_(std::make_unique<Threads>()) {}

BandPool::~BandPool() = default;

unsigned BandPool::helpersNow() const {
  if (threads_ == 1) return 0;
  // The threads busy with files of the run take no bands.
  const unsigned helpers = running_->free(threads_ - 1);
  // Unless the user set the count, helpers only take processors that are
  // idle: when all are busy (bulk runs start one process per processor) the
  // bands would wait for descheduled helpers and slow every process down.
  if (helpers == 0 || sizedByUser_) return helpers;
  return std::min(helpers, idleProcessorCount());
}

bool BandPool::run(int count, int minRows, const BandWork& work) {
  if (count <= 0) return true;
  const unsigned helpers = insideBand ? 0 : helpersNow();
  if (helpers == 0) return runBand(work, 0, count);
  running_->grow(threads_ - 1, false);
  return running_->run(count, helpers, minRows, work);
}

void BandPool::runFiles(unsigned workers, const std::function<void()>& serve) {
  if (workers <= 1) return serve();
  running_->grow(workers - 1, true);
  running_->runFiles(workers - 1, serve);
}

bool worthBands(BandPool& pool, FIBITMAP* image) {
  if (!image || FreeImage_GetImageType(image) != FIT_BITMAP) return false;
  if (1ull * FreeImage_GetWidth(image) * FreeImage_GetHeight(image) < kBandedMinPixels) return false;
  return pool.helpersNow() > 0;
}

bool forEachBand(BandPool& pool, int count, const BandWork& work) { return pool.run(count, kMinBandRows, work); }

bool forEachPiece(BandPool& pool, int count, const BandWork& work) { return pool.run(count, 1, work); }

Bitmap allocateForBands(int width, int height, int bpp, unsigned redMask, unsigned greenMask, unsigned blueMask) {
  Bitmap dib = allocateUnfilledBitmap(width, height, bpp, redMask, greenMask, blueMask);
  if (dib)
    preferLargePages(FreeImage_GetBits(dib.get()), size_t{FreeImage_GetPitch(dib.get())} * static_cast<size_t>(height));
  return dib;
}

Bitmap bandView(FIBITMAP* image, int first, int end) {
  unsigned height = FreeImage_GetHeight(image);
  // CreateView counts rows from the top.
  return Bitmap(FreeImage_CreateView(image, 0, height - static_cast<unsigned>(end), FreeImage_GetWidth(image),
                                     height - static_cast<unsigned>(first)));
}

Bitmap convertInBands(BandPool& pool, Bitmap image, const RowConversion& convert) {
  if (!worthBands(pool, image.get())) {
    FIBITMAP* converted = convert(image.get());
    return converted == image.get() ? std::move(image) : Bitmap(converted);
  }
  // The first row, converted alone, shows what the whole result looks like.
  Bitmap sample = convertedBand(bandView(image.get(), 0, 1), convert);
  if (!sample) return nullptr;
  Bitmap result = allocateLike(sample.get(), image.get(), image.width(), image.height());
  if (!result) return nullptr;
  unsigned pitch = FreeImage_GetPitch(result.get());
  bool ok = forEachBand(pool, image.height(), [&](int first, int end) {
    Bitmap piece = convertedBand(bandView(image.get(), first, end), convert);
    if (!piece || FreeImage_GetPitch(piece.get()) != pitch) return false;
    // The band's rows are consecutive in both bitmaps.
    std::memcpy(FreeImage_GetScanLine(result.get(), first), FreeImage_GetBits(piece.get()),
                static_cast<size_t>(pitch) * static_cast<size_t>(end - first));
    return true;
  });
  if (!ok) return nullptr;
  return result;
}

}  // namespace tarvex
