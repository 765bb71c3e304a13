// Fuzz target: the results string a driver hands to BrowserCallback to change the
// browser's copy of its varstore ("OFFSET=..&WIDTH=..&VALUE=.." blocks). Every block must
// lie inside the copy and its value fit its width; otherwise nothing may be written and
// the size reported is 0. A crash, a read past the text or the copy, a partial write on
// failure or pool left behind is a finding.
//
// Input: the first byte picks the copy's size (1 to 256 bytes), the rest is the text, two
// bytes a unit, copied into a buffer of exactly that size plus its terminator.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/globals.h"
#include "forms/form_browser.h"
#include "platform/host/machine.h"

namespace {

host::Machine &FuzzMachine() {
  static std::unique_ptr<host::Machine> machine = [] {
    host::MachineOptions options;
    options.time_limit_ns = 0;
    auto m = std::make_unique<host::Machine>(options);
    RunLibraryConstructors(m->firmware_image_handle(), m->system_table());
    return m;
  }();
  return *machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  host::Machine &machine = FuzzMachine();
  uint64_t baseline = machine.pool.OutstandingBytes();
  size_t bytes = (size_t)data[0] + 1;
  size_t units = (size - 1) / 2;
  std::vector<CHAR16> text(units + 1, 0);
  if (units) memcpy(text.data(), data + 1, units * 2);
  std::vector<uint8_t> copy(bytes, 0xA5);
  std::vector<uint8_t> before = copy;
  UINT64 reported = bytes;
  EFI_STATUS status = ApplyBrowserResults(copy.data(), &reported, text.data());
  if (EFI_ERROR(status)) {
    if (reported != 0 || copy != before) __builtin_trap();
  } else if (reported != bytes) {
    __builtin_trap();
  }
  if (machine.pool.OutstandingBytes() != baseline) __builtin_trap();
  return 0;
}
