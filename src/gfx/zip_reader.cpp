#include "gfx/zip_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>

namespace tarvex {

namespace {

struct ArchiveCloser {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;

ArchivePtr openZip(const std::string& path) {
  ArchivePtr zip(archive_read_new());
  if (!zip) return nullptr;
  // Zip only, and read through its central directory: an archive cut short
  // has none and counts as damaged, rather than being half-read from the
  // local headers it still has.
  archive_read_support_format_zip_seekable(zip.get());
  if (archive_read_open_filename(zip.get(), path.c_str(), 16384) != ARCHIVE_OK) return nullptr;
  return zip;
}

// Reads the current entry's data, keeping at most `keep` bytes and stopping
// once more than `keep` have arrived. Returns the number of bytes read (up to
// keep + 1 chunk), or -1 on a read error.
std::int64_t readData(archive* zip, std::size_t keep, std::vector<std::uint8_t>& out) {
  out.clear();
  std::uint8_t buffer[16384];
  std::int64_t total = 0;
  for (;;) {
    la_ssize_t n = archive_read_data(zip, buffer, sizeof buffer);
    if (n < 0) return -1;
    if (n == 0) return total;
    std::size_t room = keep - out.size();
    out.insert(out.end(), buffer, buffer + std::min(room, static_cast<std::size_t>(n)));
    total += n;
    if (total > static_cast<std::int64_t>(keep)) return total;
  }
}

// Reads one requested entry by the request's rules. Returns false when the
// archive is damaged; an entry skipped for its size is not a failure.
bool readEntry(archive* zip, archive_entry* entry, const ZipRequest& request, ZipContents& out) {
  const auto limit = static_cast<std::int64_t>(request.limit);
  const bool sized = archive_entry_size_is_set(entry);
  const std::int64_t claimed = sized ? archive_entry_size(entry) : -1;
  if (sized && claimed < 0) return false;
  if (!request.keepPrefix && claimed > limit) return true;  // too big to take
  // Read no further than the claim (or the cap), so data that runs past its
  // claim is caught after one chunk.
  const std::int64_t keep = sized && claimed < limit ? claimed : limit;
  std::vector<std::uint8_t> data;
  std::int64_t total = readData(zip, static_cast<std::size_t>(keep), data);
  if (total < 0) return false;
  const bool cut = total > keep;                        // stopped before the end of the data
  if (sized && cut && claimed <= limit) return false;   // longer than claimed
  if (sized && !cut && total != claimed) return false;  // shorter than claimed
  if (cut && !request.keepPrefix) return true;          // no claim, and too big to take
  out.data[archive_entry_pathname(entry)] = std::move(data);
  return true;
}

}  // namespace

bool readZip(const std::string& path, const ZipRequest& request, ZipContents& out) {
  out = {};
  ArchivePtr zip = openZip(path);
  if (!zip) return false;
  archive_entry* entry = nullptr;
  for (;;) {
    int status = archive_read_next_header(zip.get(), &entry);
    if (status == ARCHIVE_EOF) return true;
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) return false;
    const char* name = archive_entry_pathname(entry);
    if (!name || archive_entry_filetype(entry) != AE_IFREG) continue;
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0) {
      out.sizes[name] = archive_entry_size(entry);
    }
    if (request.names.contains(std::string_view(name)) && !archive_entry_is_encrypted(entry) &&
        !readEntry(zip.get(), entry, request, out)) {
      return false;
    }
  }
}

}  // namespace tarvex
