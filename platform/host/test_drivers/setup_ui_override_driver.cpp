// The override stand-in: each slot records its call, logs it and answers as configured.
#include "platform/host/test_drivers/setup_ui_override_driver.h"

#include <cinttypes>
#include <cstdio>

namespace host::test_drivers {

namespace {
// Answers the setup-UI override protocol with results chosen by a test and keeps a record of each
// call. The entry points carry no instance pointer, so they find their driver through gActive,
// fill the caller's outputs from the configured answers and pass the arguments on to be logged and
// stored. Install publishes the function table and then sets gActive; Uninstall and the destructor
// clear it. While it is null the entry points answer EFI_NOT_READY, or 0 for the password prompt.
// Answers are read at call time, so they may change between calls.
SetupUiOverrideDriver *gActive = nullptr;

uint64_t Raw(const void *p) { return (uint64_t)(uintptr_t)p; }

std::string Hex(uint64_t v) {
  // The longest result is "0x", 16 digits and the terminator, 19 bytes in all.
  char text[24];
  snprintf(text, sizeof(text), "0x%" PRIx64, v);
  return text;
}
}  // namespace

// Encodes each 16-bit unit by itself, in one to three bytes. For example 0xE9 takes the two-byte
// branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
std::string Ucs2ToUtf8(const CHAR16 *text) {
  if (!text) return "(null)";
  std::string out;
  for (; *text; text++) {
    uint32_t c = *text;
    if (c < 0x80) {
      out += (char)c;
    } else if (c < 0x800) {
      out += (char)(0xC0 | c >> 6);
      out += (char)(0x80 | (c & 0x3F));
    } else {
      out += (char)(0xE0 | c >> 12);
      out += (char)(0x80 | ((c >> 6) & 0x3F));
      out += (char)(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The protocol's entry points: each finds the installed driver and records the call.
struct OverrideSlots {
  static SetupUiOverrideDriver *Driver() { return gActive; }

  static EFI_STATUS EFIAPI MessageBox(CHAR16 *title, CHAR16 *message, UINT8 type, UINT8 *result) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    // The output is filled whatever status the slot is set to, so a test can pair an error status
    // with a written result. A null pointer is skipped and shows up as 0x0 in the record.
    if (result) *result = d->result_byte;
    return d->Record(0, "MessageBox", {Raw(title), Raw(message), type, Raw(result)},
                     {Ucs2ToUtf8(title), Ucs2ToUtf8(message)});
  }
  static EFI_STATUS EFIAPI InitProgressBar(UINTN x, UINTN y, UINTN width, UINTN height, UINTN steps) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->Record(1, "InitProgressBar", {x, y, width, height, steps}, {});
  }
  static EFI_STATUS EFIAPI DrawProgressBar() {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->Record(2, "DrawProgressBar", {}, {});
  }
  static EFI_STATUS EFIAPI InfoBox(CHAR16 *title, CHAR16 *message, UINTN seconds, EFI_EVENT *event) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->Record(4, "InfoBox", {Raw(title), Raw(message), seconds, Raw(event)},
                     {Ucs2ToUtf8(title), Ucs2ToUtf8(message)});
  }
  static EFI_STATUS EFIAPI SelectionPopup(EFI_HANDLE hii, UINT16 title_id, UINT16 help_id, SELECTION_POPUP_ITEM *items,
                                          UINT16 count, UINT16 *selected) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    // With write_selection off the caller's index keeps its value, as if nothing had been chosen.
    // The record holds the address of the index, not the number in it.
    if (selected && d->write_selection) *selected = d->selection;
    return d->Record(5, "SelectionPopup", {Raw(hii), title_id, help_id, Raw(items), count, Raw(selected)}, {});
  }
  static EFI_STATUS EFIAPI MessageBoxEx(CHAR16 *title, CHAR16 *message, CHAR16 *legend, UINT8 style, UINT8 type,
                                        UINT16 *buttons, UINT16 button_count, VOID *hot_keys, UINT16 hot_key_count,
                                        UINT8 *result, VOID *key) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    if (result) *result = d->result_byte;
    return d->Record(6, "MessageBoxEx",
                     {Raw(title), Raw(message), Raw(legend), style, type, Raw(buttons), button_count, Raw(hot_keys),
                      hot_key_count, Raw(result), Raw(key)},
                     {Ucs2ToUtf8(title), Ucs2ToUtf8(message), Ucs2ToUtf8(legend)});
  }
  static EFI_STATUS EFIAPI ProgressBox(UINT8 action, CHAR16 *title, CHAR16 *message, CHAR16 *legend,
                                       UINTN percentage, VOID **handle, VOID *key) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    // Action 1 hands out the driver's own address as a non-null handle and action 3 sets the
    // handle back to null; other actions leave it alone. The handle passed in is not checked.
    if (handle && action == 1) *handle = d;
    if (handle && action == 3) *handle = nullptr;
    return d->Record(7, "ProgressBox", {action, Raw(title), Raw(message), Raw(legend), percentage, Raw(handle), Raw(key)},
                     {Ucs2ToUtf8(title), Ucs2ToUtf8(message), Ucs2ToUtf8(legend)});
  }
  static EFI_STATUS EFIAPI PopupMenu(EFI_HANDLE hii, UINT16 title_id, VOID *fields, UINT16 count, VOID *filter) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->Record(8, "PopupMenu", {Raw(hii), title_id, Raw(fields), count, Raw(filter)}, {});
  }
  // The text typed is a secret: only its length goes to the record and the log.
  static EFI_STATUS EFIAPI ReadPasswordText(CHAR16 *buffer, UINTN max_chars, UINTN column, UINTN row) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    size_t n = 0;
    if (buffer) {
      // Copying stops at the shorter of the configured text and max_chars, and the terminator
      // comes after that, so the buffer needs room for max_chars + 1 characters. With a text of 5
      // and max_chars 3, indexes 0 to 2 are copied and index 3 gets the zero. With a null buffer n
      // stays 0.
      for (; n < d->password_text.size() && n < max_chars; n++) buffer[n] = d->password_text[n];
      buffer[n] = 0;
    }
    return d->Record(9, "ReadPasswordText", {Raw(buffer), max_chars, column, row},
                     {"(" + std::to_string(n) + " characters)"});
  }
  static EFI_STATUS EFIAPI DrawPasswordBox(UINT16 prompt, UINTN width, UINTN *column, UINTN *row) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    // Fixed coordinates, so a test can recognise them when they come back as arguments of later
    // password calls.
    if (column) *column = 10;
    if (row) *row = 5;
    return d->Record(10, "DrawPasswordBox", {prompt, width, Raw(column), Raw(row)}, {});
  }
  static EFI_STATUS EFIAPI ShowPasswordMessage(UINTN width, UINT16 string_id, UINTN column, UINTN row, UINT8 wait) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->Record(11, "ShowPasswordMessage", {width, string_id, column, row, wait}, {});
  }
  static EFI_STATUS EFIAPI Start(EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    // The status is fetched after the on_start callback has run, so the callback can still change
    // what this call returns.
    d->RecordStart(image, table);
    return d->status(12);
  }
  static EFI_STATUS EFIAPI HandOverItem(UINTN item, UINTN flag, VOID *input, VOID *output) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return EFI_NOT_READY;
    return d->RecordHandOver({item, flag, input, output});
  }
  static UINT32 EFIAPI PasswordPrompt(UINTN kind, UINTN tries) {
    SetupUiOverrideDriver *d = Driver();
    if (!d) return 0;
    // This slot returns a level instead of a status. The status configured for slot 15 therefore
    // appears in the log but does not reach the caller.
    d->Record(15, "PasswordPrompt", {kind, tries}, {});
    return d->password_level;
  }
};

SetupUiOverrideDriver::SetupUiOverrideDriver(Machine &machine) : machine_(machine) {
  // The table is filled once here and its address is what Install publishes, so the driver object
  // must stay at the same place while it is installed.
  protocol_.MessageBox = &OverrideSlots::MessageBox;
  protocol_.InitProgressBar = &OverrideSlots::InitProgressBar;
  protocol_.DrawProgressBar = &OverrideSlots::DrawProgressBar;
  protocol_.InfoBox = &OverrideSlots::InfoBox;
  protocol_.SelectionPopup = &OverrideSlots::SelectionPopup;
  protocol_.MessageBoxEx = &OverrideSlots::MessageBoxEx;
  protocol_.ProgressBox = &OverrideSlots::ProgressBox;
  protocol_.PopupMenu = &OverrideSlots::PopupMenu;
  protocol_.ReadPasswordText = &OverrideSlots::ReadPasswordText;
  protocol_.DrawPasswordBox = &OverrideSlots::DrawPasswordBox;
  protocol_.ShowPasswordMessage = &OverrideSlots::ShowPasswordMessage;
  protocol_.Start = &OverrideSlots::Start;
  protocol_.HandOverItem = &OverrideSlots::HandOverItem;
  protocol_.PasswordPrompt = &OverrideSlots::PasswordPrompt;
}

SetupUiOverrideDriver::~SetupUiOverrideDriver() {
  // The machine is used only if it is still the current one. A driver that outlives its machine
  // skips the uninstall and does not touch the reference.
  if (handle_ && Machine::current() == &machine_) Uninstall();
  // Needed when the uninstall was skipped or failed: otherwise the entry points would go on using
  // a destroyed driver.
  if (gActive == this) gActive = nullptr;
}

EFI_STATUS SetupUiOverrideDriver::Install() {
  if (handle_) return EFI_ALREADY_STARTED;
  // A second driver is refused, since all entry points share gActive and could not tell two
  // drivers apart.
  if (gActive) return EFI_ACCESS_DENIED;
  // A null handle makes InstallProtocolInterface create a new one and return it here.
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = machine_.boot_services()->InstallProtocolInterface(
      &handle, &gSetupUiOverrideProtocolGuid, EFI_NATIVE_INTERFACE, &protocol_);
  machine_.log.Write("override", "install on a new handle: %s", Hex(status).c_str());
  if (status != EFI_SUCCESS) return status;
  // Both are set only after success, so a failed install leaves the driver as it was and Install
  // can be called again.
  handle_ = handle;
  gActive = this;
  return EFI_SUCCESS;
}

EFI_STATUS SetupUiOverrideDriver::Uninstall() {
  if (!handle_) return EFI_NOT_STARTED;
  EFI_STATUS status =
      machine_.boot_services()->UninstallProtocolInterface(handle_, &gSetupUiOverrideProtocolGuid, &protocol_);
  // On failure the handle and gActive are kept: the protocol is still published, so its calls must
  // still find the driver, and Uninstall can be retried.
  if (status == EFI_SUCCESS) {
    handle_ = nullptr;
    if (gActive == this) gActive = nullptr;
  }
  return status;
}

SetupUiOverrideDriver *SetupUiOverrideDriver::active() { return gActive; }

void SetupUiOverrideDriver::ClearRecords() {
  // Drops only what was recorded. The configured statuses, answers and callbacks stay, and so does
  // the installation.
  calls_.clear();
  hand_overs_.clear();
  starts_ = 0;
}

EFI_STATUS SetupUiOverrideDriver::Record(unsigned slot, const char *name, std::vector<uint64_t> args,
                                         std::vector<std::string> texts) {
  // The line is built completely before args and texts are moved into the record, because they are
  // empty afterwards. Two arguments 1 and 16 give args=[0x1,0x10]; texts are separated by a bar.
  std::string line = "call slot=" + std::to_string(slot) + " name=" + name + " args=[";
  for (size_t i = 0; i < args.size(); i++) line += (i ? "," : "") + Hex(args[i]);
  line += "] texts=[";
  for (size_t i = 0; i < texts.size(); i++) line += (i ? "|" : "") + texts[i];
  EFI_STATUS status = statuses_[slot];
  line += "] status=" + Hex(status);
  machine_.log.WriteRaw("override", line);
  calls_.push_back({slot, name, std::move(args), std::move(texts)});
  return status;
}

EFI_STATUS SetupUiOverrideDriver::RecordHandOver(const HandOver &h) {
  machine_.log.Write("override", "hand-over item=%" PRIu64 " flag=%" PRIu64 " input=%s output=%s", h.item, h.flag,
                     Hex(Raw(h.input)).c_str(), Hex(Raw(h.output)).c_str());
  hand_overs_.push_back(h);
  // The record is stored first, so the callback already finds this item in hand_overs(). The
  // status is looked up after it, so the callback can choose the answer for this very item.
  if (on_hand_over) on_hand_over(h);
  // The remainder keeps the index inside the table even for large items; the test for h.item < 16
  // then decides whether the entry counts. Item 18 looks at entry 2 but is answered with the
  // status of slot 14.
  const auto &chosen = item_statuses_[h.item % 16];
  return h.item < 16 && chosen.first ? chosen.second : statuses_[14];
}

void SetupUiOverrideDriver::RecordStart(EFI_HANDLE image, EFI_SYSTEM_TABLE *table) {
  machine_.log.Write("override", "start image=%s table=%s", Hex(Raw(image)).c_str(), Hex(Raw(table)).c_str());
  // Counted before the callback, which therefore sees start_count() with this start included.
  starts_++;
  if (on_start) on_start(image, table);
}

}  // namespace host::test_drivers
