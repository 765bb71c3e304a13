// The machine's log.
#include "platform/host/log.h"

#include <cstring>

namespace host {

// Keeps each message in memory with its machine time, and also writes it to a file or stderr when
// those are on. Write and WriteV format the text and pass it to WriteRaw, which does the storing
// and output.
Log::~Log() {
  if (file_) fclose(file_);
}

void Log::OpenFile(const std::string &path) {
  if (file_) fclose(file_);
  file_ = fopen(path.c_str(), "a");
}

void Log::Write(const char *area, const char *format, ...) {
  va_list args;
  va_start(args, format);
  WriteV(area, format, args);
  va_end(args);
}

void Log::WriteV(const char *area, const char *format, va_list args) {
  char buffer[4096];
  // Longer messages are cut to 4095 characters.
  vsnprintf(buffer, sizeof(buffer), format, args);
  WriteRaw(area, buffer);
}

void Log::WriteRaw(const char *area, const std::string &text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  uint64_t now = now_ ? now_(now_ctx_) : 0;
  lines_.push_back({now, area, line});
  if (file_ || echo_) {
    char stamp[48];
    // Nanoseconds become seconds and microseconds: 1500000000 prints as 1.500000.
    snprintf(stamp, sizeof(stamp), "[%6llu.%06llu] %-8s ", (unsigned long long)(now / 1000000000ull),
             (unsigned long long)((now / 1000ull) % 1000000ull), area);
    if (file_) {
      fputs(stamp, file_);
      fputs(line.c_str(), file_);
      fputc('\n', file_);
      // Flushed per line so the file is current if the process dies.
      fflush(file_);
    }
    if (echo_) fprintf(stderr, "%s%s\n", stamp, line.c_str());
  }
}

bool Log::Contains(const std::string &needle) const {
  for (const Line &l : lines_) {
    if (l.text.find(needle) != std::string::npos) return true;
  }
  return false;
}

}  // namespace host
