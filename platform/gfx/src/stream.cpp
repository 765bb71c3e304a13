// Streams: memory streams over borrowed or owned bytes, and file streams through the file
// access that the program installs.
#include <string.h>

#include "gfx/stream.h"

// ---------------------------------------------------------------------------------------
// Memory streams

SkMemoryStream::SkMemoryStream() : fData(nullptr), fSize(0), fOffset(0), fOwnsData(false) {}

SkMemoryStream::SkMemoryStream(size_t length) : SkMemoryStream() {
  void *block = sk_calloc(length);
  if (block != nullptr) {
    fData = (const uint8_t *)block;
    fSize = length;
    fOwnsData = true;
  }
}

SkMemoryStream::SkMemoryStream(const void *data, size_t length, bool copyData) : SkMemoryStream() {
  setMemory(data, length, copyData);
}

SkMemoryStream::~SkMemoryStream() {
  freeData();
}

// Clears fOwnsData along with the pointer, so a second call frees nothing. Borrowed bytes are left
// to their owner.
void SkMemoryStream::freeData() {
  if (fOwnsData) sk_free((void *)fData);
  fData = nullptr;
  fSize = 0;
  fOffset = 0;
  fOwnsData = false;
}

// The old block goes first, so a failure leaves an empty stream. Without copyData the caller must
// keep the bytes alive while the stream uses them. Length 0 succeeds even with null data.
bool SkMemoryStream::setMemory(const void *data, size_t length, bool copyData) {
  freeData();
  if (length == 0) return true;
  if (data == nullptr) return false;
  if (!copyData) {
    fData = (const uint8_t *)data;
    fSize = length;
    return true;
  }
  void *copy = sk_malloc(length);
  if (copy == nullptr) return false;
  memcpy(copy, data, length);
  fData = (const uint8_t *)copy;
  fSize = length;
  fOwnsData = true;
  return true;
}

// The end itself is a valid position. Refusing anything beyond it keeps fOffset <= fSize, so the
// subtraction in read cannot wrap.
bool SkMemoryStream::seek(size_t offset) {
  if (offset > fSize) return false;
  fOffset = offset;
  return true;
}

bool SkMemoryStream::rewind() {
  fOffset = 0;
  return true;
}

size_t SkMemoryStream::read(void *buffer, size_t size) {
  // A null buffer with size 0 asks for the total length; with any other size it skips. At offset
  // 90 of 100, a request for 20 moves by 10 and returns 10.
  if (buffer == nullptr && size == 0) return fSize;
  size_t left = fSize - fOffset;
  if (size > left) size = left;
  if (buffer != nullptr && size > 0) memcpy(buffer, fData + fOffset, size);
  fOffset += size;
  return size;
}

// ---------------------------------------------------------------------------------------
// File streams

static const SkFileSystemOps *gFileSystem = nullptr;

void SkFileSystem::Install(const SkFileSystemOps *ops) {
  // Keeps the pointer, not a copy, so the table must outlive the streams made from it.
  gFileSystem = ops;
}

const SkFileSystemOps *SkFileSystem::Get() {
  return gFileSystem;
}

SkFILEStream::SkFILEStream(const char path[])
    : fOps(gFileSystem), fFile(nullptr), fSize(0), fOffset(0) {
  // The table is taken once, so a later Install does not change how this stream reads or closes
  // its file. fFile stays null on failure, and the other methods test it.
  if (fOps == nullptr || path == nullptr || fOps->Open == nullptr) return;
  fFile = fOps->Open(path);
  if (fFile != nullptr) fSize = fOps->Size(fFile);
}

SkFILEStream::~SkFILEStream() {
  if (fFile != nullptr) fOps->Close(fFile);
}

bool SkFILEStream::rewind() {
  if (fFile == nullptr || !fOps->Seek(fFile, 0, 0)) return false;
  fOffset = 0;
  return true;
}

size_t SkFILEStream::read(void *buffer, size_t size) {
  if (fFile == nullptr) return 0;
  if (buffer == nullptr && size == 0) return fSize > SIZE_MAX ? SIZE_MAX : (size_t)fSize;
  uint64_t left = fOffset < fSize ? fSize - fOffset : 0;
  if (size > left) size = (size_t)left;
  if (size == 0) return 0;
  if (buffer == nullptr) {
    if (!fOps->Seek(fFile, (int64_t)size, 1)) return 0;
    fOffset += size;
    return size;
  }
  size_t got = fOps->Read(fFile, buffer, size);
  // Bounds the reported count, so fOffset cannot pass fSize.
  if (got > size) got = size;
  fOffset += got;
  return got;
}
