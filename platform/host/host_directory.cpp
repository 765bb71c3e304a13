// Host directories as FAT volumes: the import at boot and the mirror of later changes.
#include "platform/host/host_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/host/board.h"
#include "platform/host/log.h"

namespace host {

namespace fs = std::filesystem;

namespace {

// gmtime_r gives UTC with years counted from 1900 and months from 0, hence the two offsets: second
// 0 becomes year 1970, month 1, day 1.
EFI_TIME HostTime(time_t seconds) {
  struct tm tm {};
  gmtime_r(&seconds, &tm);
  EFI_TIME t{};
  t.Year = (UINT16)(tm.tm_year + 1900);
  t.Month = (UINT8)(tm.tm_mon + 1);
  t.Day = (UINT8)tm.tm_mday;
  t.Hour = (UINT8)tm.tm_hour;
  t.Minute = (UINT8)tm.tm_min;
  t.Second = (UINT8)tm.tm_sec;
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return t;
}

// The inverse of HostTime: timegm reads the fields as UTC, so an imported time goes back to the
// host as the same second. Nanoseconds and time zone are not looked at.
time_t FromEfiTime(const EFI_TIME &t) {
  struct tm tm {};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  return timegm(&tm);
}

// Each node is created before its contents, since the recursion needs it as the parent. The first
// failure ends the whole import and leaves the entries made so far in the volume; error must not
// be null.
bool ImportTree(FatVolume &volume, const std::shared_ptr<FatNode> &dir, const fs::path &host,
                std::string *error) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec) {
    *error = "cannot list " + host.string() + ": " + ec.message();
    return false;
  }
  // The host lists entries in no fixed order; sorting makes the same tree fill the volume in the
  // same order.
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry &a, const fs::directory_entry &b) {
              return a.path().filename() < b.path().filename();
            });
  for (const fs::directory_entry &entry : entries) {
    std::string utf8 = entry.path().filename().string();
    std::u16string name = Utf8ToUtf16(utf8), clean;
    // HostPath builds host paths from the volume's names, so a name must survive unchanged: one
    // that NormalizeName alters, or whose bytes do not come back from UTF-16 the same, would lead
    // the mirror to another path.
    if (!FatVolume::NormalizeName(name, &clean) || clean != name || Utf16ToUtf8(name) != utf8) {
      *error = entry.path().string() + ": the name cannot be a FAT name";
      return false;
    }
    struct stat st {};
    // For a symbolic link the second call replaces st with the target's data, so mode, size and
    // time below are the target's; a dangling link fails here.
    if (lstat(entry.path().c_str(), &st) != 0 ||
        (S_ISLNK(st.st_mode) && stat(entry.path().c_str(), &st) != 0)) {
      *error = "cannot read " + entry.path().string() + ": " + strerror(errno);
      return false;
    }
    struct stat link {};
    if (lstat(entry.path().c_str(), &link) == 0 && S_ISLNK(link.st_mode) && S_ISDIR(st.st_mode)) {
      // A linked directory could lead back into the tree: only linked files are taken.
      *error = entry.path().string() + " is a symbolic link to a directory";
      return false;
    }
    bool directory = S_ISDIR(st.st_mode);
    if (!directory && !S_ISREG(st.st_mode)) {
      *error = entry.path().string() + " is neither a file nor a directory";
      return false;
    }
    std::shared_ptr<FatNode> node;
    EFI_STATUS s = volume.Create(dir, name, directory,
                                 (st.st_mode & S_IWUSR) || directory ? 0 : kFatReadOnly, &node);
    if (s == EFI_ACCESS_DENIED) {
      *error =
          entry.path().string() + ": another name in the directory differs from it only in case";
      return false;
    }
    if (EFI_ERROR(s)) {
      *error = entry.path().string() + ": " +
               (s == EFI_VOLUME_FULL ? "the volume is full" : "cannot be created");
      return false;
    }
    if (directory) {
      if (!ImportTree(volume, node, entry.path(), error)) return false;
    } else {
      // The size comes from the earlier stat: a file that has shrunk since gives a short read and
      // fails, while an empty file reads zero bytes and succeeds.
      std::ifstream in(entry.path(), std::ios::binary);
      std::vector<uint8_t> bytes((size_t)st.st_size);
      if (!in.read(reinterpret_cast<char *>(bytes.data()), (std::streamsize)bytes.size())) {
        *error = "cannot read " + entry.path().string();
        return false;
      }
      s = volume.Write(node, 0, bytes.data(), bytes.size());
      if (EFI_ERROR(s)) {
        *error = entry.path().string() + ": " +
                 (s == EFI_VOLUME_FULL ? "the volume is full" : "cannot be written");
        return false;
      }
    }
    EFI_TIME modified = HostTime(st.st_mtime);
    volume.SetTimes(node, modified, modified, modified);
  }
  return true;
}

}  // namespace

bool ImportHostDirectory(FatVolume &volume, const std::string &dir, std::string *error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = "the directory " + dir + " does not exist";
    return false;
  }
  if (!ImportTree(volume, volume.root(), dir, error)) return false;
  volume.Flush();
  return true;
}

std::string HostDirectoryMirror::HostPath(const std::vector<std::u16string> &path) const {
  fs::path p(root_);
  for (const std::u16string &part : path) p /= Utf16ToUtf8(part);
  return p.string();
}

// errno is read here, so it must still hold the failing call's value. The observer methods return
// nothing: the count and the log line are what remains of a failure, and nothing is retried.
void HostDirectoryMirror::Failed(const std::string &what, const std::string &path) {
  failures_++;
  log_.Write("storage", "the host directory is out of step: cannot %s %s: %s", what.c_str(),
             path.c_str(), strerror(errno));
}

// A directory already there is accepted as it is, but a file already there is emptied by O_TRUNC;
// its bytes are expected through Written.
void HostDirectoryMirror::Created(const FatNode &node) {
  std::string path = HostPath(FatNodePath(node));
  if (node.directory) {
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Failed("create the directory", path);
    return;
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Failed("create", path);
  ::close(fd);
}

// rmdir takes only an empty directory, so its entries must have been removed first. An entry
// already gone counts as removed.
void HostDirectoryMirror::Removed(const std::vector<std::u16string> &path, bool directory) {
  std::string p = HostPath(path);
  if ((directory ? rmdir(p.c_str()) : unlink(p.c_str())) != 0 && errno != ENOENT)
    Failed("remove", p);
}

// node must already carry its new name and place, since FatNodePath gives the target from it.
void HostDirectoryMirror::Renamed(const std::vector<std::u16string> &from, const FatNode &node) {
  std::string a = HostPath(from), b = HostPath(FatNodePath(node));
  if (rename(a.c_str(), b.c_str()) != 0) Failed("rename " + a + " to", b);
}

void HostDirectoryMirror::Written(const FatNode &node, uint64_t offset, const void *data,
                                  size_t size) {
  std::string path = HostPath(FatNodePath(node));
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return Failed("open", path);
  const uint8_t *p = static_cast<const uint8_t *>(data);
  // pwrite may take fewer bytes than asked: if it takes 60 of 100, the next round writes 40 at
  // offset + 60. A result of 0 counts as failure, so the loop cannot spin.
  for (size_t done = 0; done < size;) {
    ssize_t n = ::pwrite(fd, p + done, size - done, (off_t)(offset + done));
    if (n <= 0) {
      ::close(fd);
      return Failed("write", path);
    }
    done += (size_t)n;
  }
  ::close(fd);
}

// node.size must already be the new size; truncate cuts the file or extends it with zeros to
// match.
void HostDirectoryMirror::Resized(const FatNode &node) {
  std::string path = HostPath(FatNodePath(node));
  if (truncate(path.c_str(), (off_t)node.size) != 0) Failed("resize", path);
}

void HostDirectoryMirror::Touched(const FatNode &node) {
  std::string path = HostPath(FatNodePath(node));
  struct stat st {};
  if (!node.directory && stat(path.c_str(), &st) == 0) {
    // The read-only attribute is the owner's write permission.
    mode_t mode =
        (node.attributes & kFatReadOnly) ? (st.st_mode & ~(mode_t)0222) : (st.st_mode | S_IWUSR);
    // Only permission bits are compared, and chmod is skipped when they agree. Read-only turns
    // 0664 into 0444; clearing it adds the owner's write bit alone, giving 0644.
    if ((mode & 07777) != (st.st_mode & 07777) && chmod(path.c_str(), mode & 07777) != 0)
      Failed("change the mode of", path);
  }
  if (!node.modify.Year) return;
  // Writing and resizing move the host file's modification time, so this has to follow them for
  // the volume's time to last.
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = FromEfiTime(node.modify);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Failed("set the time of", path);
}

}  // namespace host
