// The bytes of simulated storage media. A disk is a ByteStore; each partition is a window
// into it; a partition whose content is a FAT image file places that file's bytes in the
// disk at the partition's range.
//
//   SparseStore      memory in 64 KiB chunks, made on first write; unwritten bytes read 0
//                    (a 2 TB disk costs only what was written to it)
//   FileImageStore   a host image file, read into memory when opened; every write goes
//                    to the file at once, so the image outlives the boot
//   WindowStore      a range of another store (a partition of a disk)
//   LayeredStore     a base store with other stores laid over ranges of it
//
// Every access is checked against the store's size; Read and Write return false for a
// range beyond it, or when the host file cannot be written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace host {

class ByteStore {
 public:
  virtual ~ByteStore() = default;
  virtual uint64_t size() const = 0;
  virtual bool Read(uint64_t offset, void *data, size_t size) = 0;
  virtual bool Write(uint64_t offset, const void *data, size_t size) = 0;

 protected:
  bool InRange(uint64_t offset, size_t size) const {
    return offset <= this->size() && size <= this->size() - offset;
  }
};

class SparseStore : public ByteStore {
 public:
  static constexpr size_t kChunk = 64 * 1024;
  explicit SparseStore(uint64_t size) : size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, void *data, size_t size) override;
  bool Write(uint64_t offset, const void *data, size_t size) override;
  size_t chunks_in_use() const { return chunks_.size(); }

 private:
  uint64_t size_;
  std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> chunks_;
};

class FileImageStore : public ByteStore {
 public:
  // Null with a message when the file cannot be read (or, writable, opened for writing).
  static std::unique_ptr<FileImageStore> Open(const std::string &path, bool writable,
                                              std::string *error);
  ~FileImageStore() override;
  uint64_t size() const override { return bytes_.size(); }
  bool Read(uint64_t offset, void *data, size_t size) override;
  bool Write(uint64_t offset, const void *data, size_t size) override;
  bool writable() const { return fd_ >= 0; }
  const std::string &path() const { return path_; }

 private:
  FileImageStore() = default;
  std::string path_;
  std::vector<uint8_t> bytes_;
  int fd_ = -1;
};

class WindowStore : public ByteStore {
 public:
  WindowStore(std::shared_ptr<ByteStore> base, uint64_t start, uint64_t size)
      : base_(std::move(base)), start_(start), size_(size) {}
  uint64_t size() const override { return size_; }
  bool Read(uint64_t offset, void *data, size_t size) override;
  bool Write(uint64_t offset, const void *data, size_t size) override;

 private:
  std::shared_ptr<ByteStore> base_;
  uint64_t start_, size_;
};

class LayeredStore : public ByteStore {
 public:
  explicit LayeredStore(std::shared_ptr<ByteStore> base) : base_(std::move(base)) {}
  // Lays `layer` over [start, start + layer->size()); false when the range leaves the
  // store or overlaps another layer.
  bool AddLayer(uint64_t start, std::shared_ptr<ByteStore> layer);
  uint64_t size() const override { return base_->size(); }
  bool Read(uint64_t offset, void *data, size_t size) override;
  bool Write(uint64_t offset, const void *data, size_t size) override;

 private:
  struct Layer {
    uint64_t start;
    std::shared_ptr<ByteStore> store;
  };
  template <typename Op>
  bool Split(uint64_t offset, size_t size, Op op);
  std::shared_ptr<ByteStore> base_;
  std::vector<Layer> layers_;  // sorted by start, not overlapping
};

}  // namespace host
