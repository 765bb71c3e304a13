// The consoles: building, installing, and what the screen shows.
#include "platform/host/consoles.h"

#include <map>

#include "platform/host/machine.h"
#include "uefi/protocol/console_control.h"
#include "uefi/protocol/edid.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/simple_pointer.h"
#include "uefi/protocol/simple_text_in.h"
#include "uefi/protocol/simple_text_in_ex.h"
#include "uefi/protocol/simple_text_out.h"

namespace host {

namespace {

std::map<Machine *, Consoles *> &Registry() {
  static std::map<Machine *, Consoles *> registry;
  return registry;
}

// An ACPI _ADR node: the display output device of a graphics controller.
#pragma pack(push, 1)
struct AcpiAdrNode {
  EFI_DEVICE_PATH_PROTOCOL Header;
  UINT32 Adr;
};
#pragma pack(pop)
static_assert(sizeof(AcpiAdrNode) == 8);

// ACPI _ADR of the first output: display output device scheme, an external digital
// monitor, index 0.
constexpr UINT32 kDisplayOutputAdr = 0x80010300;

class PathBuilder {
 public:
  template <typename Node>
  PathBuilder &Add(Node node, uint8_t type, uint8_t subtype) {
    node.Header.Type = type;
    node.Header.SubType = subtype;
    SetDevicePathNodeLength(&node.Header, sizeof(node));
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&node);
    bytes_.insert(bytes_.end(), p, p + sizeof(node));
    return *this;
  }
  PathBuilder &PciRoot() {
    ACPI_HID_DEVICE_PATH n{};
    n.HID = EISA_PNP_ID(0x0A03);
    n.UID = 0;
    return Add(n, ACPI_DEVICE_PATH, ACPI_DP);
  }
  PathBuilder &Pci(uint8_t device, uint8_t function) {
    PCI_DEVICE_PATH n{};
    n.Device = device;
    n.Function = function;
    return Add(n, HARDWARE_DEVICE_PATH, HW_PCI_DP);
  }
  std::vector<uint8_t> End() {
    EFI_DEVICE_PATH_PROTOCOL end;
    SetDevicePathEndNode(&end);
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&end);
    bytes_.insert(bytes_.end(), p, p + sizeof(end));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace

Consoles::Consoles(Machine &machine, const DisplayConfig &config)
    : machine_(machine),
      config_(config),
      display_(machine, config_),
      text_(config_.text_modes, config_.text_mode),
      graphics_(text_, display_),
      keys_(machine),
      pointer_(machine, display_.current().width, display_.current().height),
      control_(graphics_, keys_),
      input_panel_(machine, display_.current().width, display_.current().height) {
  text_.SetFits([this](uint32_t columns, uint32_t rows) { return graphics_.Fits(columns, rows); });
  text_.SetView(&graphics_);
  SetGlyphSource(nullptr);
  graphics_.ModeChanged();

  AcpiAdrNode adr{};
  adr.Adr = kDisplayOutputAdr;
  display_path_ = PathBuilder().PciRoot().Pci(0x01, 0x00).Add(adr, ACPI_DEVICE_PATH, ACPI_ADR_DP).End();
  USB_DEVICE_PATH usb{};
  usb.ParentPortNumber = 2;
  usb.InterfaceNumber = 0;
  pointer_path_ = PathBuilder().PciRoot().Pci(0x14, 0x00).Add(usb, MESSAGING_DEVICE_PATH, MSG_USB_DP).End();
  Registry()[&machine_] = this;
}

Consoles::~Consoles() {
  if (listener_) machine_.clock.RemoveListener(listener_);
  auto it = Registry().find(&machine_);
  if (it != Registry().end() && it->second == this) Registry().erase(it);
}

void Consoles::SetGlyphSource(std::unique_ptr<GlyphSource> glyphs) {
  glyphs_ = glyphs ? std::move(glyphs) : MakeHiiGlyphSource(machine_);
  text_.SetGlyphSource(glyphs_.get());
  graphics_.SetGlyphSource(glyphs_.get());
  graphics_.AllChanged();
}

bool Consoles::Frame(uint32_t *width, uint32_t *height, std::vector<uint32_t> *pixels) const {
  const FrameBuffer &f = display_.frame();
  *width = f.width;
  *height = f.height;
  *pixels = f.pixels;
  return true;
}

bool Consoles::Install(std::string *error) {
  ProtocolDb &db = machine_.protocols;
  EFI_SYSTEM_TABLE *st = machine_.system_table();
  const EFI_SYSTEM_TABLE saved_table = *st;
  // What is installed so far, taken off again when a later step fails: nothing may be
  // left pointing at consoles that are about to go.
  std::vector<std::pair<EFI_HANDLE *, ProtocolDb::Pair>> installed;
  auto note = [&](EFI_HANDLE *handle, const std::vector<ProtocolDb::Pair> &pairs) {
    for (const ProtocolDb::Pair &p : pairs) installed.push_back({handle, p});
  };
  auto fail = [&](const std::string &step, EFI_STATUS s) {
    for (auto it = installed.rbegin(); it != installed.rend(); ++it)
      db.Uninstall(*it->first, it->second.guid, it->second.interface);
    *st = saved_table;
    machine_.UpdateTableCrcs();
    console_handle_ = display_handle_ = pointer_handle_ = input_panel_handle_ = nullptr;
    *error = step + ": " + StatusText(s);
    machine_.log.Write("console", "%s", error->c_str());
    return false;
  };
  if (!keys_.Start() || !pointer_.Start()) return fail("creating the console events", EFI_OUT_OF_RESOURCES);

  // The display controller: its device path first, so a driver told of the graphics
  // output finds the path on the handle; the EDID override is asked as the controller's
  // driver starts.
  auto install = [&](EFI_HANDLE *handle, const std::vector<ProtocolDb::Pair> &pairs) {
    EFI_STATUS s = db.InstallMultiple(handle, pairs);
    if (!EFI_ERROR(s)) note(handle, pairs);
    return s;
  };
  EFI_STATUS s = install(&display_handle_, {{&gEfiDevicePathProtocolGuid, display_path_.data()}});
  if (EFI_ERROR(s)) return fail("installing the display controller's device path", s);
  display_.ApplyEdidOverride(display_handle_);
  s = install(&display_handle_, {{&gEfiGraphicsOutputProtocolGuid, display_.protocol()},
                                 {&gEfiEdidDiscoveredProtocolGuid, display_.edid_discovered()},
                                 {&gEfiEdidActiveProtocolGuid, display_.edid_active()}});
  if (EFI_ERROR(s)) return fail("installing the graphics output", s);

  s = install(&pointer_handle_, {{&gEfiDevicePathProtocolGuid, pointer_path_.data()},
                                 {&gEfiSimplePointerProtocolGuid, pointer_.simple_pointer()},
                                 {&gPointerDeviceProtocolGuid, pointer_.pointer_device()}});
  if (EFI_ERROR(s)) return fail("installing the pointer", s);
  s = install(&input_panel_handle_, {{&gInputPanelProtocolGuid, input_panel_.protocol()}});
  if (EFI_ERROR(s)) return fail("installing the input panel", s);

  // The splitter: console control makes the handle, the system table names it, then the
  // text protocols arrive with simple text input last, so that whoever is told of the
  // text input finds the system table and the key readers ready.
  s = install(&console_handle_, {{&gEfiConsoleControlProtocolGuid, control_.protocol()}});
  if (EFI_ERROR(s)) return fail("installing console control", s);
  st->ConsoleInHandle = console_handle_;
  st->ConIn = keys_.text_in();
  st->ConsoleOutHandle = console_handle_;
  st->ConOut = text_.protocol();
  st->StandardErrorHandle = console_handle_;
  st->StdErr = text_.protocol();
  machine_.UpdateTableCrcs();
  s = install(&console_handle_, {{&gEfiSimpleTextOutProtocolGuid, text_.protocol()},
                                 {&gEfiSimpleTextInputExProtocolGuid, keys_.text_in_ex()},
                                 {&gKeyCodeProtocolGuid, keys_.key_code()},
                                 {&gEfiSimpleTextInProtocolGuid, keys_.text_in()}});
  if (EFI_ERROR(s)) return fail("installing the text console", s);

  // Keys move from the input queue into the console as time passes, so key notifications
  // run when the key comes in.
  listener_ = machine_.clock.AddListener([this] { keys_.Pump(); });
  const Resolution &r = display_.current();
  machine_.log.Write("console", "consoles connected: %ux%u graphics, %ux%u text", r.width, r.height,
                     text_.columns(), text_.rows());
  return true;
}

Consoles *ConnectConsoles(Machine &machine, std::string *error) {
  if (Consoles *existing = FindConsoles(machine)) return existing;
  DisplayConfig config;
  std::string why;
  if (!ParseDisplayConfig(machine.options().board, &config, &why)) {
    if (error) *error = why;
    return nullptr;
  }
  auto consoles = std::make_shared<Consoles>(machine, config);
  // The screen views own the consoles: they live and go with the machine. They are in
  // place before the protocols are installed, because the arrival notifications draw at
  // once (the sign-on screen, a password prompt that waits for keys), and a script must
  // see that.
  machine.screen.text_rows = [consoles] { return consoles->TextRows(); };
  machine.screen.frame = [consoles](uint32_t *w, uint32_t *h, std::vector<uint32_t> *pixels) {
    return consoles->Frame(w, h, pixels);
  };
  machine.screen.texts = [consoles] { return consoles->machine().screen_texts.Visible(); };
  machine.screen.graphics_mode = [consoles] {
    return consoles->control().mode() == EfiConsoleControlScreenGraphics;
  };
  machine.screen.text_origin = [consoles](int32_t *x, int32_t *y) {
    uint32_t ox = 0, oy = 0;
    consoles->graphics().Origin(&ox, &oy);
    *x = int32_t(ox);
    *y = int32_t(oy);
  };
  if (!consoles->Install(&why)) {
    machine.screen.text_rows = nullptr;
    machine.screen.frame = nullptr;
    machine.screen.texts = nullptr;
    machine.screen.graphics_mode = nullptr;
    machine.screen.text_origin = nullptr;
    if (error) *error = why;
    return nullptr;
  }
  return consoles.get();
}

Consoles *FindConsoles(Machine &machine) {
  auto it = Registry().find(&machine);
  return it == Registry().end() ? nullptr : it->second;
}

}  // namespace host
