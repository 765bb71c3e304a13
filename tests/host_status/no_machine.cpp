// These tests build the status-code protocol without the machine: no machine exists, so
// the protocol's entry has nothing to reach.
#include "platform/host/machine.h"

namespace host {
Machine *Machine::current() {
  return nullptr;
}
}  // namespace host
