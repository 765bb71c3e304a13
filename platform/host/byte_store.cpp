// Byte stores of the simulated media.
#include "platform/host/byte_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace host {

// Holds the bytes of simulated media in stores that can be stacked. One store keeps chunks in
// memory and allocates them on the first nonzero write, one mirrors a host file in memory, and two
// pass requests on to other stores: a window onto part of a base, and a base overlaid with layers.
// Reads and writes check the whole range with InRange before they touch data, and the stacked
// stores then translate the offset into the numbering of the store below.
bool SparseStore::Read(uint64_t offset, void *data, size_t size) {
  if (!InRange(offset, size)) return false;
  uint8_t *out = static_cast<uint8_t *>(data);
  while (size) {
    uint64_t chunk = offset / kChunk;
    size_t within = static_cast<size_t>(offset % kChunk);
    // Each round stays inside one chunk: 5 bytes starting 2 before a chunk's end are read as 2 and
    // then 3.
    size_t n = std::min(size, kChunk - within);
    auto it = chunks_.find(chunk);
    if (it == chunks_.end())
      memset(out, 0, n);
    else
      memcpy(out, it->second.get() + within, n);
    out += n, offset += n, size -= n;
  }
  return true;
}

bool SparseStore::Write(uint64_t offset, const void *data, size_t size) {
  if (!InRange(offset, size)) return false;
  const uint8_t *in = static_cast<const uint8_t *>(data);
  while (size) {
    uint64_t chunk = offset / kChunk;
    size_t within = static_cast<size_t>(offset % kChunk);
    size_t n = std::min(size, kChunk - within);
    auto it = chunks_.find(chunk);
    if (it == chunks_.end()) {
      // Zeros written where nothing was are already there: a format of a large volume
      // stays cheap.
      static const uint8_t kZeros[kChunk] = {};
      bool zeros = memcmp(in, kZeros, n) == 0;
      if (!zeros) {
        auto fresh = std::make_unique<uint8_t[]>(kChunk);
        // The write may cover just part of the chunk; the rest has to go on reading as zeros, as
        // it did while the chunk was absent.
        memset(fresh.get(), 0, kChunk);
        memcpy(fresh.get() + within, in, n);
        chunks_.emplace(chunk, std::move(fresh));
      }
    } else {
      memcpy(it->second.get() + within, in, n);
    }
    in += n, offset += n, size -= n;
  }
  return true;
}

std::unique_ptr<FileImageStore> FileImageStore::Open(const std::string &path, bool writable,
                                                     std::string *error) {
  std::unique_ptr<FileImageStore> store(new FileImageStore());
  store->path_ = path;
  int fd = ::open(path.c_str(), writable ? O_RDWR : O_RDONLY);
  if (fd < 0) {
    *error = "cannot open the image file " + path + ": " + strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    *error = "the image " + path + " is not a regular file";
    return nullptr;
  }
  store->bytes_.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  while (done < store->bytes_.size()) {
    ssize_t n = ::pread(fd, store->bytes_.data() + done, store->bytes_.size() - done, (off_t)done);
    // A return of 0 means the file is shorter than fstat reported. That fails as well, so a store
    // handed out holds the full contents.
    if (n <= 0) {
      ::close(fd);
      *error = "cannot read the image file " + path;
      return nullptr;
    }
    done += static_cast<size_t>(n);
  }
  // A writable store takes over the descriptor and closes it in its destructor. A read-only one is
  // served from memory and needs none, and Write refuses without it.
  if (writable)
    store->fd_ = fd;
  else
    ::close(fd);
  return store;
}

FileImageStore::~FileImageStore() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileImageStore::Read(uint64_t offset, void *data, size_t size) {
  if (!InRange(offset, size)) return false;
  memcpy(data, bytes_.data() + offset, size);
  return true;
}

bool FileImageStore::Write(uint64_t offset, const void *data, size_t size) {
  if (!InRange(offset, size) || fd_ < 0) return false;
  // Memory has to change along with the file, because Read looks at bytes_ alone.
  memcpy(bytes_.data() + offset, data, size);
  const uint8_t *in = static_cast<const uint8_t *>(data);
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(fd_, in + done, size - done, (off_t)(offset + done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WindowStore::Read(uint64_t offset, void *data, size_t size) {
  // The check uses the window's own size; without it an offset past the window's end would reach
  // bytes of the base that lie outside it.
  return InRange(offset, size) && base_->Read(start_ + offset, data, size);
}

bool WindowStore::Write(uint64_t offset, const void *data, size_t size) {
  return InRange(offset, size) && base_->Write(start_ + offset, data, size);
}

bool LayeredStore::AddLayer(uint64_t start, std::shared_ptr<ByteStore> layer) {
  uint64_t length = layer->size();
  if (!InRange(start, length)) return false;
  for (const Layer &l : layers_) {
    // Two ranges overlap when each starts before the other ends. Beside a layer at [100, 150), one
    // at [150, 200) is accepted and one at [149, 160) refused.
    if (start < l.start + l.store->size() && l.start < start + length) return false;
  }
  layers_.push_back({start, std::move(layer)});
  // Split needs this order: it takes the first layer that starts beyond its position as the end of
  // the base piece.
  std::sort(layers_.begin(), layers_.end(),
            [](const Layer &a, const Layer &b) { return a.start < b.start; });
  return true;
}

// Runs `op(store, offset in that store, bytes, buffer offset)` over the pieces of the
// range, each piece inside one layer or in the base between layers.
template <typename Op>
bool LayeredStore::Split(uint64_t offset, size_t size, Op op) {
  if (!InRange(offset, size)) return false;
  size_t done = 0;
  // With a 50-byte layer at 100, a request for 100 bytes at 90 becomes base 90 for 10, layer 0 for
  // 50 and base 150 for 40, at buffer offsets 0, 10 and 60.
  while (done < size) {
    uint64_t at = offset + done;
    size_t left = size - done;
    ByteStore *store = base_.get();
    uint64_t store_offset = at;
    size_t n = left;
    for (const Layer &l : layers_) {
      uint64_t end = l.start + l.store->size();
      if (at >= l.start && at < end) {
        store = l.store.get();
        store_offset = at - l.start;
        n = static_cast<size_t>(std::min<uint64_t>(left, end - at));
        break;
      }
      if (l.start > at) {
        n = static_cast<size_t>(std::min<uint64_t>(left, l.start - at));
        break;
      }
    }
    if (!op(store, store_offset, n, done)) return false;
    done += n;
  }
  return true;
}

bool LayeredStore::Read(uint64_t offset, void *data, size_t size) {
  uint8_t *out = static_cast<uint8_t *>(data);
  return Split(offset, size, [out](ByteStore *s, uint64_t at, size_t n, size_t done) {
    return s->Read(at, out + done, n);
  });
}

bool LayeredStore::Write(uint64_t offset, const void *data, size_t size) {
  const uint8_t *in = static_cast<const uint8_t *>(data);
  return Split(offset, size, [in](ByteStore *s, uint64_t at, size_t n, size_t done) {
    return s->Write(at, in + done, n);
  });
}

}  // namespace host
