// Reading whole files of the host without being held up by what a path names by mistake.
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

// What a path that is there but not a regular file is, for messages.
const char *FileKind(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Reads a whole regular file of at most max_size bytes. False with errno set when it
// cannot be opened or read; *not_regular names what the path is when it is no regular
// file (it is then not opened at all: opening a FIFO for reading waits for a writer, and
// opening a device may do anything). A longer file sets *too_large and is not read.
bool ReadFileBounded(const std::string &path, uint64_t max_size, std::vector<uint8_t> *out,
                     bool *too_large, const char **not_regular) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    *not_regular = FileKind(st.st_mode);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  // Non-blocking, and checked again once open: the path may have been replaced between.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  if (fstat(fd, &st) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    *not_regular = FileKind(st.st_mode);
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  if ((uint64_t)st.st_size > max_size) {
    close(fd);
    *too_large = true;
    return true;
  }
  out->resize((size_t)st.st_size);
  size_t done = 0;
  while (done < out->size()) {
    ssize_t n = read(fd, out->data() + done, out->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      errno = e;
      return false;
    }
    if (n == 0) break;
    done += (size_t)n;
  }
  out->resize(done);  // a file that shrank while read is judged by what was read
  close(fd);
  return true;
}

bool ReadRegularFile(const std::string &path, std::vector<uint8_t> *out) {
  bool too_large = false;
  const char *not_regular = nullptr;
  return ReadFileBounded(path, UINT64_MAX, out, &too_large, &not_regular) && !too_large;
}

}  // namespace host
