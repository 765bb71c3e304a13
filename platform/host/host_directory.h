// A host directory shown as a FAT volume: at every boot its tree is copied into a freshly
// formatted volume (names kept as they are, as long names; times from the files'
// modification times, taken as UTC; read-only for files the owner may not write), and
// while the machine runs every change the firmware makes on the volume is done to the
// directory as well (created and deleted entries, written bytes, sizes, renames,
// modification times), so the host sees files the firmware writes as soon as they are
// written. Attributes other than read-only are not carried to the host.
#pragma once

#include <string>

#include "platform/host/fat_volume.h"

namespace host {

class Log;

// Copies the tree under `dir` into the empty, mounted `volume`. False with a message
// when a name cannot be a FAT name, two names differ only in case, an entry is neither a
// file nor a directory (symbolic links to files count as files; to directories they are
// refused, so a tree cannot loop), or the volume is too small.
bool ImportHostDirectory(FatVolume &volume, const std::string &dir, std::string *error);

class HostDirectoryMirror : public FatObserver {
 public:
  HostDirectoryMirror(std::string root, Log &log) : root_(std::move(root)), log_(log) {}
  void Created(const FatNode &node) override;
  void Removed(const std::vector<std::u16string> &path, bool directory) override;
  void Renamed(const std::vector<std::u16string> &from, const FatNode &node) override;
  void Written(const FatNode &node, uint64_t offset, const void *data, size_t size) override;
  void Resized(const FatNode &node) override;
  void Touched(const FatNode &node) override;
  size_t failures() const { return failures_; }

 private:
  std::string HostPath(const std::vector<std::u16string> &path) const;
  void Failed(const std::string &what, const std::string &path);

  std::string root_;
  Log &log_;
  size_t failures_ = 0;
};

}  // namespace host
