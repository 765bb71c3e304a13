// Byte streams of the graphics kit: memory streams and file streams. Decoders and
// typefaces read their data through them.
//
// read(buffer, size) copies up to size bytes and returns how many it copied. Two special
// forms: read(nullptr, 0) returns the stream's total length without moving, and
// read(nullptr, size) skips up to size bytes.
//
// The kit reads no files by itself: file streams go through the file system that the
// program installs with SkFileSystem::Install (the firmware's file-access layer; tests
// install one over the host's files).
#pragma once

#include "gfx/types.h"

class SkStream : public SkRefCnt {
 public:
  virtual bool rewind() = 0;
  virtual size_t read(void *buffer, size_t size) = 0;
  // The whole stream's bytes when it is held in memory, else null.
  virtual const void *getMemoryBase() { return nullptr; }

  size_t getLength() { return read(nullptr, 0); }
  size_t skip(size_t size) { return read(nullptr, size); }
  // Reads exactly size bytes; false (position unspecified) when fewer remain.
  bool readFully(void *buffer, size_t size) { return read(buffer, size) == size; }
};

class SkMemoryStream : public SkStream {
 public:
  SkMemoryStream();
  // A zero-filled block of its own (length 0 when the heap is exhausted).
  explicit SkMemoryStream(size_t length);
  // Over the caller's bytes (kept alive by the caller), or over a copy of them.
  SkMemoryStream(const void *data, size_t length, bool copyData = false);
  ~SkMemoryStream() override;

  // Replaces the data (false when a copy cannot be allocated; the stream is then empty).
  bool setMemory(const void *data, size_t length, bool copyData = false);
  const void *getAtPos() const { return fData + fOffset; }
  size_t peek() const { return fOffset; }
  bool seek(size_t offset);

  bool rewind() override;
  size_t read(void *buffer, size_t size) override;
  const void *getMemoryBase() override { return fData; }

 private:
  void freeData();

  const uint8_t *fData;
  size_t fSize;
  size_t fOffset;
  bool fOwnsData;
};

// The file access the program provides to the kit.
struct SkFileSystemOps {
  // Opens a file for reading; null when there is no such file or it cannot be read.
  void *(*Open)(const char *path);
  void (*Close)(void *file);
  // Reads up to size bytes at the file position; the count read (0 at the end or on error).
  size_t (*Read)(void *file, void *buffer, size_t size);
  // Moves the position by offset, counted as fseek counts it: origin 0 (SEEK_SET), 1
  // (SEEK_CUR) or 2 (SEEK_END).
  bool (*Seek)(void *file, int64_t offset, int origin);
  // The file's size in bytes.
  uint64_t (*Size)(void *file);
};

class SkFileSystem {
 public:
  // Installs the file access (null removes it: every file stream then fails to open). The
  // table must stay valid while installed.
  static void Install(const SkFileSystemOps *ops);
  static const SkFileSystemOps *Get();
};

class SkFILEStream : public SkStream {
 public:
  explicit SkFILEStream(const char path[]);
  ~SkFILEStream() override;

  bool isValid() const { return fFile != nullptr; }
  bool rewind() override;
  size_t read(void *buffer, size_t size) override;

 private:
  const SkFileSystemOps *fOps;
  void *fFile;
  uint64_t fSize;
  uint64_t fOffset;
};
