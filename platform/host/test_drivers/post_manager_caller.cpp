// The post-manager caller stand-in: locates the protocol, runs its programme and logs
// every result.
#include "platform/host/test_drivers/post_manager_caller.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "platform/host/test_drivers/setup_ui_override_driver.h"

namespace host::test_drivers {

namespace {

// Plays a programme of steps against the post manager protocol and records what came back.
// Factories pack each call's arguments into the general slots of a CallerStep under an operation
// number; RunStep switches on that number and unpacks the same slots, so a factory and its case
// must change together. The programme starts at once through RunNow, or from an event that fires
// when a signal protocol is installed. Results go both to the log and to results_.
constexpr EFI_GUID kKeyWaitBeginsSignal = {
    0x1CBFC9B6, 0x7F1E, 0x4E9E, {0x80, 0x1F, 0xFB, 0xCE, 0x4D, 0x92, 0xA7, 0x6D}};

// Indexed by operation number, so the order must match the numbers given to Op() and the cases in
// RunStep; a new entry also needs the limit of 18 there raised.
const char *const kOpNames[18] = {"RunPostToBoot",     "DisplayPostMessage", "DisplayPostMessageEx",
                                  "DisplayTextAtPixel", "MessageBox",         "SwitchToPostScreen",
                                  "SetCursorPosition",  "GetCursorPosition",  "InitProgressBar",
                                  "DrawProgressBar",    "GetPostStatus",      "InfoBox",
                                  "SetSavedAttribute",  "SelectionPopup",     "MessageBoxEx",
                                  "ProgressBox",        "GetSavedAttribute",  "PopupMenu"};

// The popup menu's 16-byte field record as the protocol takes it.
struct FieldRecord {
  uint16_t prompt_id;
  uint8_t max_length;
  uint8_t type;
  uint8_t masked;
  // Brings the pointer to offset 8: 2 + 1 + 1 + 1 + 3 bytes come before it, and 8 bytes of pointer
  // make 16.
  uint8_t unused[3];
  CHAR16 *text;
};
static_assert(sizeof(FieldRecord) == 16);

std::string Hex(uint64_t v) {
  char text[24];
  snprintf(text, sizeof(text), "0x%" PRIx64, v);
  return text;
}

std::string KeyText(const CallerKey &k) { return Hex(k.scan) + "," + Hex(k.chr) + "," + Hex(k.shift); }

CallerStep Op(unsigned op) {
  CallerStep s;
  s.op = op;
  return s;
}

// The protocol takes writable text, hence the cast. The pointer stays good while the string lives
// unchanged; an empty string gives a pointer to its terminator, not null, so null has its own
// flags in the step.
CHAR16 *Text(std::u16string &s) { return (CHAR16 *)s.c_str(); }

}  // namespace

CallerStep CallerStep::RunPostToBoot() { return Op(0); }
CallerStep CallerStep::DisplayPostMessage(std::u16string text) {
  CallerStep s = Op(1);
  s.message = std::move(text);
  return s;
}
CallerStep CallerStep::DisplayPostMessageEx(std::u16string text, uint64_t attribute) {
  CallerStep s = Op(2);
  s.message = std::move(text);
  s.n[0] = attribute;
  return s;
}
// Slots 0 to 4 hold x, y, placement, foreground and background; RunStep narrows the last three
// back to 32 bits.
CallerStep CallerStep::DisplayTextAtPixel(std::u16string text, uint64_t x, uint64_t y, uint32_t placement,
                                          uint32_t foreground, uint32_t background) {
  CallerStep s = Op(3);
  s.message = std::move(text);
  s.n[0] = x, s.n[1] = y, s.n[2] = placement, s.n[3] = foreground, s.n[4] = background;
  return s;
}
CallerStep CallerStep::MessageBox(std::u16string title, std::u16string message, uint8_t type) {
  CallerStep s = Op(4);
  s.title = std::move(title), s.message = std::move(message), s.n[0] = type;
  return s;
}
CallerStep CallerStep::SwitchToPostScreen() { return Op(5); }
CallerStep CallerStep::SetCursorPosition(uint64_t column, uint64_t row) {
  CallerStep s = Op(6);
  s.n[0] = column, s.n[1] = row;
  return s;
}
CallerStep CallerStep::GetCursorPosition() { return Op(7); }
CallerStep CallerStep::InitProgressBar(uint64_t x, uint64_t y, uint64_t width, uint64_t height, uint64_t steps) {
  CallerStep s = Op(8);
  s.n[0] = x, s.n[1] = y, s.n[2] = width, s.n[3] = height, s.n[4] = steps;
  return s;
}
CallerStep CallerStep::DrawProgressBar() { return Op(9); }
CallerStep CallerStep::GetPostStatus() { return Op(10); }
CallerStep CallerStep::InfoBox(std::u16string title, std::u16string message, uint64_t seconds) {
  CallerStep s = Op(11);
  s.title = std::move(title), s.message = std::move(message), s.n[0] = seconds;
  return s;
}
CallerStep CallerStep::SetSavedAttribute(uint8_t attribute) {
  CallerStep s = Op(12);
  s.n[0] = attribute;
  return s;
}
CallerStep CallerStep::SelectionPopup(void *hii, uint16_t title_id, uint16_t help_id,
                                      std::vector<SELECTION_POPUP_ITEM> items, uint16_t selected) {
  CallerStep s = Op(13);
  s.hii = hii, s.n[0] = title_id, s.n[1] = help_id, s.n[2] = selected, s.items = std::move(items);
  return s;
}
CallerStep CallerStep::MessageBoxEx(std::u16string title, std::u16string message, std::u16string legend,
                                    uint8_t style, uint8_t type, std::vector<uint16_t> button_ids,
                                    std::vector<CallerKey> hot_keys) {
  CallerStep s = Op(14);
  s.title = std::move(title), s.message = std::move(message), s.legend = std::move(legend);
  s.n[0] = style, s.n[1] = type;
  s.button_ids = std::move(button_ids), s.hot_keys = std::move(hot_keys);
  return s;
}
CallerStep CallerStep::ProgressBox(uint8_t action, std::u16string title, std::u16string message,
                                   std::u16string legend, uint64_t percentage) {
  CallerStep s = Op(15);
  s.title = std::move(title), s.message = std::move(message), s.legend = std::move(legend);
  s.n[0] = action, s.n[1] = percentage;
  return s;
}
CallerStep CallerStep::GetSavedAttribute() { return Op(16); }
CallerStep CallerStep::PopupMenu(void *hii, uint16_t title_id, std::vector<CallerField> fields) {
  CallerStep s = Op(17);
  s.hii = hii, s.n[0] = title_id, s.fields = std::move(fields);
  return s;
}
// Sets the kind in place of an operation number; RunStep looks at the kind first.
CallerStep CallerStep::Pause(uint64_t microseconds) {
  CallerStep s;
  s.kind = Stall;
  s.stall_us = microseconds;
  return s;
}
CallerStep CallerStep::Run(std::function<void(PostManagerCaller &)> code) {
  CallerStep s;
  s.kind = Custom;
  s.custom = std::move(code);
  return s;
}

// Zeroing first gives the fields not set here, and any padding, a fixed value.
SELECTION_POPUP_ITEM SelectionItem(uint16_t string_id, uint8_t kind) {
  SELECTION_POPUP_ITEM item;
  memset(&item, 0, sizeof(item));
  item.StringId = string_id;
  item.Attribute = kind;
  return item;
}

PostManagerCaller::PostManagerCaller(Machine &machine, std::vector<CallerStep> programme)
    : machine_(machine), programme_(std::move(programme)) {}

// Closing matters because the event carries this object as its context and could fire after it is
// gone. The boot service works on whichever machine is current, not on machine_, so with another
// machine current the handle would reach the wrong event module.
PostManagerCaller::~PostManagerCaller() {
  if (event_ && Machine::current() == &machine_) machine_.boot_services()->CloseEvent(event_);
}

void PostManagerCaller::Log(const std::string &line) { machine_.log.WriteRaw("caller", line); }

void PostManagerCaller::RunNow() {
  // Set before the programme starts, because its waits let other events run; a signal that arrives
  // meanwhile finds the flag and does not start a second run.
  ran_ = true;
  EFI_STATUS status = machine_.boot_services()->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post_);
  if (status != EFI_SUCCESS || !post_) {
    Log("locate=" + Hex(status) + " the post manager is not installed");
    post_ = nullptr;
    return;
  }
  Log("locate=0x0 programme of " + std::to_string(programme_.size()) + " steps");
  for (CallerStep &step : programme_) RunStep(step);
  Log("programme done");
}

// Registers for the installation of the given GUID and returns; the programme runs later from
// SignalNotify. If registering fails, the event stays in event_ for the destructor to close. The
// object must not move afterwards, as its address is the event's context.
EFI_STATUS PostManagerCaller::RunAtSignal(const EFI_GUID &signal) {
  EFI_BOOT_SERVICES *bs = machine_.boot_services();
  EFI_STATUS status = bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &SignalNotify, this, &event_);
  if (status != EFI_SUCCESS) return status;
  return bs->RegisterProtocolNotify((EFI_GUID *)&signal, event_, &registration_);
}

EFI_STATUS PostManagerCaller::RunAtKeyWait() { return RunAtSignal(kKeyWaitBeginsSignal); }

VOID EFIAPI PostManagerCaller::SignalNotify(EFI_EVENT, VOID *context) {
  PostManagerCaller *self = (PostManagerCaller *)context;
  // The event can fire for more than one installation of the signal, but it starts the programme
  // only if nothing has run it yet; an earlier RunNow counts too.
  if (!self || self->ran_) return;
  // The signal's notify runs at callback level; the programme is the driver's own code
  // that the signal started, which waits for keys and timers: it runs at application
  // level, and the notify's level is back when it returns.
  EFI_BOOT_SERVICES *bs = self->machine_.boot_services();
  // RaiseTPL returns the level it replaces, so a raise to the top is a way to read it: from
  // callback level 8 up to 31, then down to application level 4.
  EFI_TPL notify_level = bs->RaiseTPL(TPL_HIGH_LEVEL);
  bs->RestoreTPL(TPL_APPLICATION);
  self->RunNow();
  // Raised and not restored, because the level goes up again from 4 to 8; whoever called the
  // notify expects to find its level unchanged.
  bs->RaiseTPL(notify_level);
}

// Runs one step. Each valid operation appends one value to results_; pauses, custom code and
// unknown numbers append nothing here, so results_ lines up with the operations and not with the
// whole programme.
void PostManagerCaller::RunStep(CallerStep &step) {
  CHAR16 *title = step.null_title ? nullptr : Text(step.title);
  CHAR16 *message = step.null_message ? nullptr : Text(step.message);
  CHAR16 *legend = step.null_legend ? nullptr : Text(step.legend);
  if (step.kind == CallerStep::Stall) {
    machine_.boot_services()->Stall(step.stall_us);
    return;
  }
  if (step.kind == CallerStep::Custom) {
    // Calling an empty std::function throws, so a step without code is passed over.
    if (step.custom) step.custom(*this);
    return;
  }
  // Keeps the index within kOpNames: 17 is the last valid number.
  if (step.op >= 18) {
    Log("op=" + std::to_string(step.op) + " is no operation");
    return;
  }
  POST_MANAGER_PROTOCOL *p = post_;
  EFI_STATUS status = EFI_SUCCESS;
  std::string extra;
  // With null_output set, the protocol gets null in place of output pointers; the locals then keep
  // their starting values in the log.
  bool out = !step.null_output;
  switch (step.op) {
    case 0:
      status = p->RunPostToBoot();
      break;
    case 1:
      status = p->DisplayPostMessage(message);
      break;
    case 2:
      status = p->DisplayPostMessageEx(message, step.n[0]);
      break;
    case 3:
      status = p->DisplayTextAtPixel(message, step.n[0], step.n[1], (UINT32)step.n[2], (UINT32)step.n[3],
                                     (UINT32)step.n[4]);
      break;
    case 4: {
      // A marker value: it shows up as result=0xee if the protocol does not write a result.
      UINT8 result = 0xEE;
      status = p->MessageBox(title, message, (UINT8)step.n[0], out ? &result : nullptr);
      extra = " result=" + Hex(result);
      break;
    }
    case 5:
      status = p->SwitchToPostScreen();
      break;
    case 6:
      status = p->SetCursorPosition(step.n[0], step.n[1]);
      break;
    case 7: {
      UINTN column = 0xEEEE, row = 0xEEEE;
      status = p->GetCursorPosition(out ? &column : nullptr, out ? &row : nullptr);
      extra = " column=" + std::to_string(column) + " row=" + std::to_string(row);
      break;
    }
    case 8:
      status = p->InitProgressBar(step.n[0], step.n[1], step.n[2], step.n[3], step.n[4]);
      break;
    case 9:
      status = p->DrawProgressBar();
      break;
    case 10: {
      // This call returns a value and no status, so it logs in its own form and leaves before the
      // shared lines at the end.
      UINT64 value = p->GetPostStatus();
      results_.push_back(value);
      Log("op=10 name=GetPostStatus value=" + Hex(value));
      return;
    }
    case 11: {
      EFI_EVENT event = nullptr;
      status = p->InfoBox(title, message, step.n[0], out ? &event : nullptr);
      extra = std::string(" event=") + (event ? "set" : "null");
      break;
    }
    case 12:
      status = p->SetSavedAttribute((UINT8)step.n[0]);
      break;
    case 13: {
      // Both input and output: the step's choice goes in and the protocol may replace it. A local
      // copy keeps the step as it was.
      UINT16 selected = (UINT16)step.n[2];
      status = p->SelectionPopup((EFI_HANDLE)step.hii, (UINT16)step.n[0], (UINT16)step.n[1],
                                 step.items.empty() ? nullptr : step.items.data(), (UINT16)step.items.size(),
                                 out ? &selected : nullptr);
      extra = " selected=" + std::to_string(selected);
      break;
    }
    case 14: {
      UINT8 result = 0xEE;
      CallerKey key;
      status = p->MessageBoxEx(title, message, legend, (UINT8)step.n[0],
                               (UINT8)step.n[1], step.button_ids.empty() ? nullptr : step.button_ids.data(),
                               (UINT16)step.button_ids.size(), step.hot_keys.empty() ? nullptr : step.hot_keys.data(),
                               (UINT16)step.hot_keys.size(), out ? &result : nullptr, out ? &key : nullptr);
      extra = " result=" + Hex(result) + " key=" + KeyText(key);
      break;
    }
    case 15: {
      CallerKey key;
      // The handle's address is passed even with null_output, and the handle lives in the object
      // so that a later step can go on with it.
      status = p->ProgressBox((UINT8)step.n[0], title, message, legend, step.n[1],
                              &progress_handle_, out ? &key : nullptr);
      extra = std::string(" handle=") + (progress_handle_ ? "set" : "null") + " key=" + KeyText(key);
      break;
    }
    case 16: {
      UINT8 attribute = 0xEE;
      status = p->GetSavedAttribute(out ? &attribute : nullptr);
      extra = " attribute=" + Hex(attribute);
      break;
    }
    case 17: {
      std::vector<std::u16string> buffers;
      std::vector<FieldRecord> records;
      buffers.reserve(step.fields.size());
      for (const CallerField &f : step.fields) {
        // One unit more than max_length, all zero, so the text is terminated even at full length:
        // with max_length 8 there are 9 units and a 10-character text is cut to 8.
        std::u16string buffer(f.max_length + 1u, u'\0');
        for (size_t i = 0; i < f.text.size() && i < f.max_length; i++) buffer[i] = f.text[i];
        buffers.push_back(buffer);
      }
      // Pointers are taken in a second loop, after the last buffer is added. A short string can
      // keep its characters inside itself, so adding buffers while records point to them could
      // move the text.
      for (size_t i = 0; i < step.fields.size(); i++) {
        const CallerField &f = step.fields[i];
        records.push_back({f.prompt_id, f.max_length, f.type, f.masked, {0, 0, 0}, (CHAR16 *)buffers[i].data()});
      }
      status = p->PopupMenu((EFI_HANDLE)step.hii, (UINT16)step.n[0], records.empty() ? nullptr : records.data(),
                            (UINT16)records.size(), nullptr);
      // The buffers now hold what the popup left in them; each is logged up to its first zero.
      for (size_t i = 0; i < buffers.size(); i++)
        extra += " text" + std::to_string(i) + "=" + Ucs2ToUtf8((const CHAR16 *)buffers[i].c_str());
      break;
    }
  }
  results_.push_back(status);
  Log("op=" + std::to_string(step.op) + " name=" + kOpNames[step.op] + " status=" + Hex(status) + extra);
}

}  // namespace host::test_drivers
