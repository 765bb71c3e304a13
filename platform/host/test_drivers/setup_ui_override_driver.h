// A stand-in for the outside driver that takes over the setup engine's boxes and password
// prompts: it installs SETUP_UI_OVERRIDE_PROTOCOL on a new handle through the machine's
// boot services, records every call it gets (slot, arguments, the hand-over items with the
// addresses given), writes each to the machine log (area "override") and answers with the
// results a test chose. One may be installed per machine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"
#include "uefi/protocol/setup_ui_override.h"

namespace host::test_drivers {

class SetupUiOverrideDriver {
 public:
  // One call of a box or password slot: its arguments as raw 64-bit values in the
  // slot's order (pointers as addresses) and the texts it was given (UTF-8).
  struct Call {
    unsigned slot = 0;
    std::string name;
    std::vector<uint64_t> args;
    std::vector<std::string> texts;
  };
  // One hand-over (slot 14).
  struct HandOver {
    uint64_t item = 0;
    uint64_t flag = 0;
    void *input = nullptr;
    void *output = nullptr;
  };

  explicit SetupUiOverrideDriver(Machine &machine);
  ~SetupUiOverrideDriver();
  SetupUiOverrideDriver(const SetupUiOverrideDriver &) = delete;
  SetupUiOverrideDriver &operator=(const SetupUiOverrideDriver &) = delete;

  // Installs the protocol on a new handle (InstallProtocolInterface); Uninstall takes it
  // away again. The destructor uninstalls it when it is still installed.
  EFI_STATUS Install();
  EFI_STATUS Uninstall();
  EFI_HANDLE handle() const { return handle_; }
  SETUP_UI_OVERRIDE_PROTOCOL *protocol() { return &protocol_; }

  // The status a slot answers with (default EFI_SUCCESS).
  void SetStatus(unsigned slot, EFI_STATUS status) { statuses_[slot % 18] = status; }
  EFI_STATUS status(unsigned slot) const { return statuses_[slot % 18]; }
  // The status one hand-over item answers with (default: the status of slot 14).
  void SetHandOverStatus(uint64_t item, EFI_STATUS status) { item_statuses_[item % 16] = {true, status}; }

  // Answers written to the callers' outputs.
  uint8_t result_byte = 0;          // message boxes' result byte (slots 0 and 6)
  bool write_selection = false;     // selection popup: write `selection` to the index
  uint16_t selection = 0;
  uint32_t password_level = 2;      // what the password prompt (slot 15) grants
  std::u16string password_text;     // what the password text read (slot 9) gives
  // Runs at each hand-over, after it was recorded (a test may read or write through
  // the addresses given).
  std::function<void(const HandOver &)> on_hand_over;
  // Runs at Start (slot 12).
  std::function<void(EFI_HANDLE image, EFI_SYSTEM_TABLE *table)> on_start;

  const std::vector<Call> &calls() const { return calls_; }
  const std::vector<HandOver> &hand_overs() const { return hand_overs_; }
  size_t start_count() const { return starts_; }
  void ClearRecords();

  // The installed driver, for the protocol's entry points; null when none is.
  static SetupUiOverrideDriver *active();

 private:
  friend struct OverrideSlots;
  EFI_STATUS Record(unsigned slot, const char *name, std::vector<uint64_t> args, std::vector<std::string> texts);
  EFI_STATUS RecordHandOver(const HandOver &h);
  void RecordStart(EFI_HANDLE image, EFI_SYSTEM_TABLE *table);

  Machine &machine_;
  SETUP_UI_OVERRIDE_PROTOCOL protocol_{};
  EFI_HANDLE handle_ = nullptr;
  EFI_STATUS statuses_[18] = {};
  std::pair<bool, EFI_STATUS> item_statuses_[16] = {};
  std::vector<Call> calls_;
  std::vector<HandOver> hand_overs_;
  size_t starts_ = 0;
};

// A UCS-2 text as UTF-8 for logs ("(null)" for a null pointer).
std::string Ucs2ToUtf8(const CHAR16 *text);

}  // namespace host::test_drivers
