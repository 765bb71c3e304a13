// A stand-in for the drivers that use the setup engine's POST_MANAGER_PROTOCOL: it locates
// the protocol through LocateProtocol and calls a programme of its operations at a chosen
// point of the boot (at once, or when a signal GUID is installed, such as the press-key
// wait's start), writing each result to the machine log (area "caller"), one line a call:
//
//   op=4 name=MessageBox status=0x0 result=0x1
//
// The outputs logged after the status: op 7 column= row=; op 10 value=; op 11 event=set
// or null; op 13 selected=; op 14 result= key=SCAN,CHAR,SHIFT; op 15 handle=set or null
// key=...; op 16 attribute=; op 17 text0=... (the fields' texts after the call). Outputs
// start as 0xEE (bytes), 0xEEEE (the selected index is the caller's input instead).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "uefi/protocol/post_manager.h"

namespace host::test_drivers {

// One 8-byte key record of the extended message box's hot keys and out key.
struct CallerKey {
  uint16_t scan = 0;
  uint16_t chr = 0;
  uint32_t shift = 0;
};
static_assert(sizeof(CallerKey) == 8);

// One input field of the popup menu (operation 17).
struct CallerField {
  uint16_t prompt_id = 0;
  uint8_t max_length = 0;
  uint8_t type = 0;
  uint8_t masked = 0;
  std::u16string text;  // the initial text; the buffer holds max_length + 1 characters
};

class PostManagerCaller;

// One step of the programme: an operation with its arguments, a pause, or test code.
struct CallerStep {
  enum Kind { Operation, Stall, Custom } kind = Operation;
  unsigned op = 0;
  std::u16string title, message, legend;  // op 1-3: the text is `message`
  uint64_t n[6] = {};                     // the op's numbers in its argument order
  void *hii = nullptr;                    // op 13, 17
  bool null_output = false;               // pass null for the op's output pointer(s)
  bool null_title = false, null_message = false, null_legend = false;  // pass null texts
  std::vector<SELECTION_POPUP_ITEM> items;
  std::vector<uint16_t> button_ids;
  std::vector<CallerKey> hot_keys;
  std::vector<CallerField> fields;
  uint64_t stall_us = 0;
  std::function<void(PostManagerCaller &)> custom;

  // The operations, by slot.
  static CallerStep RunPostToBoot();
  static CallerStep DisplayPostMessage(std::u16string text);
  static CallerStep DisplayPostMessageEx(std::u16string text, uint64_t attribute);
  static CallerStep DisplayTextAtPixel(std::u16string text, uint64_t x, uint64_t y, uint32_t placement,
                                       uint32_t foreground, uint32_t background);
  static CallerStep MessageBox(std::u16string title, std::u16string message, uint8_t type);
  static CallerStep SwitchToPostScreen();
  static CallerStep SetCursorPosition(uint64_t column, uint64_t row);
  static CallerStep GetCursorPosition();
  static CallerStep InitProgressBar(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps);
  static CallerStep DrawProgressBar();
  static CallerStep GetPostStatus();
  static CallerStep InfoBox(std::u16string title, std::u16string message, uint64_t seconds);
  static CallerStep SetSavedAttribute(uint8_t attribute);
  static CallerStep SelectionPopup(void *hii, uint16_t title_id, uint16_t help_id,
                                   std::vector<SELECTION_POPUP_ITEM> items, uint16_t selected);
  static CallerStep MessageBoxEx(std::u16string title, std::u16string message, std::u16string legend, uint8_t style,
                                 uint8_t type, std::vector<uint16_t> button_ids, std::vector<CallerKey> hot_keys);
  // The popup handle is the caller's own, kept from create to close.
  static CallerStep ProgressBox(uint8_t action, std::u16string title, std::u16string message, std::u16string legend,
                                uint64_t percentage);
  static CallerStep GetSavedAttribute();
  static CallerStep PopupMenu(void *hii, uint16_t title_id, std::vector<CallerField> fields);
  static CallerStep Pause(uint64_t microseconds);
  static CallerStep Run(std::function<void(PostManagerCaller &)> code);
};

// A selection item with a string id and a kind.
SELECTION_POPUP_ITEM SelectionItem(uint16_t string_id, uint8_t kind = SELECTION_ITEM_NORMAL);

class PostManagerCaller {
 public:
  explicit PostManagerCaller(Machine &machine, std::vector<CallerStep> programme = {});
  ~PostManagerCaller();
  PostManagerCaller(const PostManagerCaller &) = delete;
  PostManagerCaller &operator=(const PostManagerCaller &) = delete;

  void Add(CallerStep step) { programme_.push_back(std::move(step)); }
  // Runs the programme now (at the caller's TPL).
  void RunNow();
  // Runs the programme once, the first time `signal` is installed (a protocol-notify
  // registration); the programme runs at application level, as a driver's own code
  // that the signal started would.
  EFI_STATUS RunAtSignal(const EFI_GUID &signal);
  // The press-key wait's start.
  EFI_STATUS RunAtKeyWait();

  Machine &machine() { return machine_; }
  POST_MANAGER_PROTOCOL *post_manager() { return post_; }
  bool ran() const { return ran_; }
  // The result of each operation step, in order (the value of op 10 for it).
  const std::vector<uint64_t> &results() const { return results_; }
  void Log(const std::string &line);

 private:
  static VOID EFIAPI SignalNotify(EFI_EVENT event, VOID *context);
  void RunStep(CallerStep &step);

  Machine &machine_;
  std::vector<CallerStep> programme_;
  POST_MANAGER_PROTOCOL *post_ = nullptr;
  EFI_EVENT event_ = nullptr;
  void *registration_ = nullptr;
  bool ran_ = false;
  VOID *progress_handle_ = nullptr;
  std::vector<uint64_t> results_;
};

}  // namespace host::test_drivers
