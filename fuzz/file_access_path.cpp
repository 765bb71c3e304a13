// Fuzz target: path strings through the file-access layer's grammar (form, list index,
// hexadecimal fields, firmware-volume name and section type) and its name matchers
// (volume label, GUID prefix, user-interface name). Every field the parser reports must
// lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "toolkit/files/file_path_parser.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool Inside(const CHAR8 *p, UINTN n, const uint8_t *data, size_t size) {
  const uint8_t *b = reinterpret_cast<const uint8_t *>(p);
  return b >= data && b + n <= data + size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // An exact-size copy, so any read past the path's end is caught.
  std::vector<uint8_t> copy(data, data + size);
  const CHAR8 *path = reinterpret_cast<const CHAR8 *>(copy.data());
  FILE_PATH_FORM form;
  if (ParseFilePathForm(path, size, &form)) {
    Check(form.ColonOffset < size);
    Check(Inside(form.Rest, form.RestLength, copy.data(), size));
    if (form.Form == FILE_PATH_FORM_FIRMWARE_VOLUME) {
      Check(Inside(form.Name, form.NameLength, copy.data(), size));
    }
  }
  if (form.Rest != nullptr) {
    UINTN nameLength = form.ColonOffset;
    // The text after the colon as a label of UCS-2 characters.
    std::vector<CHAR16> label(form.RestLength / 2);
    if (!label.empty()) memcpy(label.data(), form.Rest, label.size() * 2);
    VolumeLabelMatches(path, nameLength, label.data(), label.size());
    WideNameEqualsAscii(label.data(), label.size(), path, nameLength);
  }
  EFI_GUID guid{};
  if (size >= sizeof guid) memcpy(&guid, copy.data(), sizeof guid);
  GuidTextMatchesName(&guid, path, size);
  UINT64 value;
  ParseHexField(path, size, &value);
  return 0;
}
