// Reading whole files of the host: regular files only, so that a FIFO or device named by
// mistake never blocks the simulated machine.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// Reads a whole regular file in one go; false when it cannot be read or is no regular
// file (a FIFO or device named by mistake is refused unopened, so it cannot block).
bool ReadRegularFile(const std::string &path, std::vector<uint8_t> *out);
// The same with a size limit: a longer file sets *too_large and is not read; a path that
// is no regular file names what it is in *not_regular (and errno is set).
bool ReadFileBounded(const std::string &path, uint64_t max_size, std::vector<uint8_t> *out, bool *too_large,
                     const char **not_regular);
// What a path that is there but not a regular file is, for messages ("a FIFO", ...).
const char *FileKind(mode_t mode);

}  // namespace host
