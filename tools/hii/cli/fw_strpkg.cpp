// fw-strpkg: compiles string sources (one UTF-8 file per language, see
// tools/hii/string_source.h) into an HII package list with one string package per
// language, and writes the C++ header of the string-id constants.
//
//   fw-strpkg --guid GUID --out PACKAGE_LIST [--header HEADER.h] SOURCE...
//
// The packages follow the order of the sources on the command line.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/fv/guid_text.h"
#include "tools/hii/string_source.h"

using namespace fwtools;

namespace {

int Usage() {
  fprintf(stderr, "usage: fw-strpkg --guid GUID --out PACKAGE_LIST [--header HEADER.h] SOURCE...\n");
  return 2;
}

// Binary mode hands the bytes on without newline translation. An empty file counts as read and
// gives empty text; only a failure to open returns false, and then *out is untouched.
bool ReadText(const std::string &path, std::string *out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// Writes beside the target and renames at the end, so an error caught before that leaves the old
// file alone. The inner block closes the stream before the rename.
bool WriteFile(const std::string &path, const void *data, size_t size) {
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char *>(data), std::streamsize(size));
    if (!out) return false;
  }
  return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// "strings/en.txt" gives "en.txt"; a path without a slash comes back whole.
std::string BaseName(const std::string &path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char **argv) {
  std::string guid_text, out_path, header_path;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; i++) {
    std::string opt = argv[i];
    // An option that is the last argument has no value, fails this test and falls through to the
    // usage message. A lone "-" is taken as a source name. If an option is repeated, the last
    // value wins.
    if ((opt == "--guid" || opt == "--out" || opt == "--header") && i + 1 < argc) {
      std::string v = argv[++i];
      (opt == "--guid" ? guid_text : opt == "--out" ? out_path : header_path) = v;
    } else if (opt.size() > 1 && opt[0] == '-') {
      return Usage();
    } else {
      inputs.push_back(opt);
    }
  }
  EFI_GUID guid;
  if (guid_text.empty() || out_path.empty() || inputs.empty()) return Usage();
  if (!ParseGuidText(guid_text, &guid)) {
    fprintf(stderr, "fw-strpkg: \"%s\" is not a GUID\n", guid_text.c_str());
    return 1;
  }
  std::vector<StringSource> sources;
  std::string from;
  // All sources are read and parsed before anything is written, so one bad source leaves both
  // outputs untouched.
  for (const std::string &path : inputs) {
    std::string text, error;
    if (!ReadText(path, &text)) {
      fprintf(stderr, "fw-strpkg: cannot read %s\n", path.c_str());
      return 1;
    }
    StringSource s;
    if (!ParseStringSource(text, path, &s, &error)) {
      fprintf(stderr, "fw-strpkg: %s\n", error.c_str());
      return 1;
    }
    sources.push_back(std::move(s));
    // Collects the file names for the header, for example "en.txt, de.txt", without their
    // directories.
    from += (from.empty() ? "" : ", ") + BaseName(path);
  }
  Bytes list;
  std::string error;
  if (!CompileStringPackageList(sources, guid, &list, &error)) {
    fprintf(stderr, "fw-strpkg: %s\n", error.c_str());
    return 1;
  }
  if (!WriteFile(out_path, list.data(), list.size())) {
    fprintf(stderr, "fw-strpkg: cannot write %s\n", out_path.c_str());
    return 1;
  }
  // The header is written after the package list, from the same parsed sources. If this step
  // fails, the new package list is already in place.
  if (!header_path.empty()) {
    std::string header = StringIdHeader(sources, from);
    if (!WriteFile(header_path, header.data(), header.size())) {
      fprintf(stderr, "fw-strpkg: cannot write %s\n", header_path.c_str());
      return 1;
    }
  }
  return 0;
}
