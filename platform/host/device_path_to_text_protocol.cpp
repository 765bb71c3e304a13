// EFI_DEVICE_PATH_TO_TEXT_PROTOCOL of the simulated machine (UEFI 2.x section 10.6): the
// standard text forms come from the machine's device-path text converter; this file
// turns them into the pool UCS-2 strings the protocol returns. The converter writes one
// form, so DisplayOnly and AllowShortcuts do not change the text. A malformed path (a
// node shorter than 4 bytes or longer than what remains of 64 KiB) gives null.
#include "platform/host/device_path_to_text_protocol.h"

#include "platform/host/device_path_text.h"
#include "platform/host/hii_database.h"
#include "platform/host/machine.h"

namespace host {

namespace {

CHAR16 *ToPool(const std::string &utf8) {
  Machine *m = Machine::current();
  return m ? HiiPoolString(*m, Utf8ToUtf16(utf8)) : nullptr;
}

CHAR16 *EFIAPI NodeToText(CONST EFI_DEVICE_PATH_PROTOCOL *node, BOOLEAN, BOOLEAN) {
  if (!node) return nullptr;
  size_t length = DevicePathNodeLength(node);
  if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return nullptr;
  return ToPool(DevicePathNodeText(reinterpret_cast<const uint8_t *>(node), length));
}

CHAR16 *EFIAPI PathToText(CONST EFI_DEVICE_PATH_PROTOCOL *path, BOOLEAN, BOOLEAN) {
  if (!path) return nullptr;
  std::string text;
  if (!DevicePathToText(path, kMaxDevicePathSize, &text)) return nullptr;
  return ToPool(text);
}

}  // namespace

void InitDevicePathToText(EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *protocol) {
  protocol->ConvertDeviceNodeToText = NodeToText;
  protocol->ConvertDevicePathToText = PathToText;
}

}  // namespace host
