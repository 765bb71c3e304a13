// The board's platform driver (see platform_driver.h).
#include "boards/x120m/forms/platform_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace x120m {

namespace {

// The drivers of the running boot. A new boot (a new machine in the same process) starts
// with none.
std::vector<std::unique_ptr<fwtools::HiiFormsDriver>> &Drivers() {
  static std::vector<std::unique_ptr<fwtools::HiiFormsDriver>> drivers;
  return drivers;
}

}  // namespace

EFI_STATUS EFIAPI PlatformDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (!SystemTable) return EFI_INVALID_PARAMETER;
  Drivers().clear();  // of an earlier machine: their destruction does not touch it
  std::vector<fwtools::Bytes> lists = BoardFormPackageLists();
  std::vector<fwtools::Bytes> platform(lists.begin(), lists.begin() + kPlatformDriverListCount);
  std::vector<fwtools::Bytes> network(lists.begin() + kPlatformDriverListCount, lists.end());
  const std::pair<EFI_GUID, std::vector<fwtools::Bytes> *> handles[] = {{kPlatformDriverDeviceGuid, &platform},
                                                                        {kNetworkDriverDeviceGuid, &network}};
  for (const auto &[device, packages] : handles) {
    auto driver = std::make_unique<fwtools::HiiFormsDriver>(SystemTable, device, *packages,
                                                            fwtools::HiiFormsDriver::Storage::Nvram);
    std::string error;
    if (!driver->Install(&error)) return EFI_DEVICE_ERROR;
    Drivers().push_back(std::move(driver));
  }
  return EFI_SUCCESS;
}

}  // namespace x120m
