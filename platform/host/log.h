// The machine's log: every service that does something worth knowing writes one line,
// tagged with its area. Lines are kept in memory (tests read them) and, when a file is
// set, written there as they come.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

class Log {
 public:
  struct Line {
    uint64_t time_ns;
    std::string area;
    std::string text;
  };

  ~Log();
  void OpenFile(const std::string &path);  // appends
  void SetEcho(bool echo) { echo_ = echo; }  // also to stderr
  void Write(const char *area, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void WriteV(const char *area, const char *format, va_list args);
  void WriteRaw(const char *area, const std::string &text);
  const std::vector<Line> &lines() const { return lines_; }
  bool Contains(const std::string &needle) const;
  void Clear() { lines_.clear(); }
  void SetTimeSource(uint64_t (*now)(void *), void *ctx) { now_ = now, now_ctx_ = ctx; }

 private:
  std::vector<Line> lines_;
  FILE *file_ = nullptr;
  bool echo_ = false;
  uint64_t (*now_)(void *) = nullptr;
  void *now_ctx_ = nullptr;
};

}  // namespace host
