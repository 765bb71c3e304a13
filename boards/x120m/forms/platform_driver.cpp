// The board's platform driver (see platform_driver.h).
#include "boards/x120m/forms/platform_driver.h"

#include <memory>
#include <string>
#include <vector>

#include "boards/x120m/forms/board_forms.h"
#include "tools/ifr/model/hii_forms_driver.h"

namespace x120m {

namespace {

using fwtools::HiiFormsDriver;

// The drivers of the running boot. A new boot (a new machine in the same process) starts
// with none.
std::vector<std::unique_ptr<HiiFormsDriver>> &Drivers() {
  static std::vector<std::unique_ptr<HiiFormsDriver>> drivers;
  return drivers;
}

// Network boot as NVRAM holds it (on when it was never set).
bool NetworkBootStored(EFI_SYSTEM_TABLE *st) {
  UINT8 value = 1;
  UINTN size = sizeof(value);
  EFI_GUID guid = kNetworkSettingsGuid;
  std::u16string name = network::kNetworkBootName;
  if (EFI_ERROR(st->RuntimeServices->GetVariable(name.data(), &guid, nullptr, &size, &value)) || size != 1) return true;
  return value != 0;
}

// The network controller's answer to a change of network boot: the switch is stored, the
// boot protocol follows it (none while off, IPv4 when it comes back on without one) and the
// form is rebuilt with or without the protocol's question. A protocol is written while its
// question is part of the forms: after the rebuild that adds it, before the one that
// removes it.
EFI_STATUS NetworkBootCallback(HiiFormsDriver &driver, const HiiFormsDriver::CallbackCall &call) {
  EFI_STATUS status = driver.AnswerFromStorage(call);
  if (EFI_ERROR(status) || call.action != EFI_BROWSER_ACTION_CHANGED || !call.value) return status;
  // The controller is switched at once, so the switch is stored at once.
  driver.StoreAnswer(call);
  bool on = call.value->u8 != 0;
  fwtools::Bytes protocol;
  if (!on) driver.WriteQuestion(network::kBootProtocolQuestion, {network::kBootNone});
  status = driver.UpdatePackages(0, NetworkFormPackageList(on));
  if (EFI_ERROR(status)) return status;
  if (on && (!driver.ReadQuestion(network::kBootProtocolQuestion, &protocol) || protocol.empty() ||
             protocol[0] == network::kBootNone))
    driver.WriteQuestion(network::kBootProtocolQuestion, {network::kBootIpv4});
  return EFI_SUCCESS;
}

// The exit page's actions: the driver asks the browser to submit (save and exit) or to
// exit (without saving); the browser confirms with the user before it acts.
HiiFormsDriver::QuestionHandler ExitRequest(EFI_BROWSER_ACTION_REQUEST request) {
  return [request](HiiFormsDriver &, const HiiFormsDriver::CallbackCall &call) -> EFI_STATUS {
    if (call.action != EFI_BROWSER_ACTION_CHANGING && call.action != EFI_BROWSER_ACTION_CHANGED) return EFI_UNSUPPORTED;
    if (call.request) *call.request = request;
    return EFI_SUCCESS;
  };
}

}  // namespace

EFI_STATUS EFIAPI PlatformDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  if (!SystemTable) return EFI_INVALID_PARAMETER;
  Drivers().clear();  // of an earlier machine: their destruction does not touch it
  std::vector<fwtools::Bytes> lists = BoardFormPackageLists();
  std::vector<fwtools::Bytes> platform(lists.begin(), lists.begin() + kPlatformDriverListCount);
  // The network controller's form as its settings have it now.
  std::vector<fwtools::Bytes> network = {NetworkFormPackageList(NetworkBootStored(SystemTable))};
  const std::pair<EFI_GUID, std::vector<fwtools::Bytes> *> handles[] = {{kPlatformDriverDeviceGuid, &platform},
                                                                        {kNetworkDriverDeviceGuid, &network}};
  for (const auto &[device, packages] : handles) {
    auto driver = std::make_unique<HiiFormsDriver>(SystemTable, device, *packages, HiiFormsDriver::Storage::Nvram);
    std::string error;
    if (!driver->Install(&error)) return EFI_DEVICE_ERROR;
    Drivers().push_back(std::move(driver));
  }
  Drivers()[kPlatformFormsDriver]->SetQuestionHandler(main_ids::kSaveAndExitQuestion,
                                                     ExitRequest(EFI_BROWSER_ACTION_REQUEST_SUBMIT));
  Drivers()[kPlatformFormsDriver]->SetQuestionHandler(main_ids::kDiscardAndExitQuestion,
                                                     ExitRequest(EFI_BROWSER_ACTION_REQUEST_EXIT));
  Drivers()[kNetworkFormsDriver]->SetQuestionHandler(network::kNetworkBootQuestion, NetworkBootCallback);
  return EFI_SUCCESS;
}

HiiFormsDriver *BoardFormsDriver(size_t which) { return which < Drivers().size() ? Drivers()[which].get() : nullptr; }

}  // namespace x120m
