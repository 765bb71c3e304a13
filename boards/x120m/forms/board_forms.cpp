// The board's form sets (see board_forms.h).
//
// Strings get their ids in the order the writer meets them (one id per distinct text);
// every call that names strings takes them as texts, so the ids do not depend on the order
// in which a compiler evaluates arguments. The ids the front end's tables and the memory
// readouts name are fixed (TextAt, QAt).
#include "boards/x120m/forms/board_forms.h"

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "engine/boot_options.h"
#include "tools/ifr/ifr_builder.h"

namespace x120m {

namespace {

using fwtools::Bytes;
using fwtools::IfrBuilder;
using fwtools::IfrQuestion;
using fwtools::IfrStrings;

// Package-list GUIDs.
constexpr EFI_GUID kMainListGuid = {0x9A2C7E35, 0x61B4, 0x4F0D, {0x8C, 0x17, 0x3E, 0x58, 0xA0, 0x2B, 0x96, 0x01}};
// The package lists' GUIDs share all but their last byte, which runs from 01 to 04. A new form set
// needs a value of its own there, so that its list can be told from the others in the HII
// database.
constexpr EFI_GUID kFlashListGuid = {0x9A2C7E35, 0x61B4, 0x4F0D, {0x8C, 0x17, 0x3E, 0x58, 0xA0, 0x2B, 0x96, 0x02}};
constexpr EFI_GUID kNetworkListGuid = {0x9A2C7E35, 0x61B4, 0x4F0D, {0x8C, 0x17, 0x3E, 0x58, 0xA0, 0x2B, 0x96, 0x03}};
constexpr EFI_GUID kOverclockingListGuid = {0x9A2C7E35, 0x61B4, 0x4F0D, {0x8C, 0x17, 0x3E, 0x58, 0xA0, 0x2B, 0x96, 0x04}};
// The GUID op that marks a checkbox of the engine's own kind.
constexpr EFI_GUID kMarkedCheckboxGuid = {0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};

// Varstore ids of the main form set.
enum : uint16_t {
  // A question names its storage by these ids, so each must match a Varstore or VarstoreEfi
  // declaration in MainFormSet. Numbering starts at 1 because 0 in a question means that it has no
  // storage, as for the references and actions.
  kSetupStore = 1,
  kWhirlStore = 2,
  kLedStore = 3,
  kOcmrStore = 4,
  kNetworkStackStore = 5,
  kSecureBootStore = 6,
  kPasswordStore = 7,
  kBootManagerStore = 8,
  kBootOrderStore = 9,
  kLanguageCodesStore = 10,
  kPlatformLangStore = 11,
  kDriverFormSetStore = 12,
};



// A template question stands for a whole list when its guard compares with this value.
constexpr uint16_t kSpecialListValue = 0xFFFF;

// Such a variable survives a reset but cannot be reached once the operating system has ended boot
// services.
constexpr uint32_t kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
// Runtime access comes on top of boot service access, since UEFI does not accept the runtime
// attribute alone.
constexpr uint32_t kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;

// A choice of a one-of: its text and value, and whether it is the standard or the
// manufacturing default.
struct Choice {
  // The pointer is borrowed, so the characters must live until OneOf has turned them into string
  // ids. Literals do so by nature; texts built at run time need an owner that outlasts the call,
  // as in the DRAM timing loop.
  const char16_t *text;
  uint64_t value;
  bool standard = false;
  bool manufacturing = false;
};

// The two arguments say which choice is the default of each class, and the other choice gets the
// opposite flag. OnOff(false, true), as SVM Mode uses it, makes Disabled (0) the standard default
// and Enabled (1) the manufacturing default.
std::vector<Choice> OnOff(bool standard_on, bool manufacturing_on) {
  return {{u"Disabled", 0, !standard_on, !manufacturing_on}, {u"Enabled", 1, standard_on, manufacturing_on}};
}

// Decimal digits are plain ASCII, so copying each char into a char16_t is a complete conversion.
std::u16string Digits(unsigned value) {
  std::string d = std::to_string(value);
  return std::u16string(d.begin(), d.end());
}

// One form set being written: its ops, its strings and the question ids handed out.
class FormSetWriter {
 public:
  // The form sets start at different numbers, for example 0x1000 for the main one and 0x2000 for
  // Instant Flash. Ids then count up with each Q, QAt, Ref and RefAt, so a question put in the
  // middle moves the ids of those after it.
  explicit FormSetWriter(uint16_t first_question) : next_question_(first_question) {}

  // Page functions write ops straight into the builder wherever no helper fits. Whoever opens a
  // scope there (a form, a condition, a question with a body) must close it with End, or the ops
  // that follow land inside it.
  IfrBuilder b;
  IfrStrings strings;

  // The id of a text (one per distinct text).
  uint16_t Text(const std::u16string &text) {
    // Texts are matched exactly, case included: "Off" and "OFF" are two strings, with ids 37 and
    // 553 in the main form set. "CPU Configuration" used as a subtitle, a link and a form title
    // resolves to the one id 505.
    auto it = ids_.find(text);
    if (it != ids_.end()) return it->second;
    uint16_t id = strings.Add(text);
    ids_[text] = id;
    return id;
  }
  // A text under a fixed id; an id that already holds another text is a mistake of the
  // form set's writer.
  uint16_t TextAt(uint16_t id, const std::u16string &text) {
    const std::u16string &held = strings.Text(id);
    // Giving the same text again is allowed, and the main form set relies on it: kFixedStrings
    // puts "Fast Boot" at 38, and QAt names 38 with the same text later. If the two spellings
    // drift apart, the build stops here.
    if (!held.empty() && held != text) throw fwtools::IfrBuildError("string id " + std::to_string(id) + " given twice");
    // An id without text that lies below the next free one is refused too. A fixed id must
    // therefore be set before the counter passes it, which is why MainFormSet sets its fixed
    // strings first.
    if (held.empty() && id < strings.next_id()) throw fwtools::IfrBuildError("string id " + std::to_string(id) + " is taken");
    strings.Set(id, text);
    // emplace leaves an existing entry alone, so a text that already has an id keeps that one for
    // later Text calls, even though this call returns the id it was asked for.
    ids_.emplace(text, id);
    return id;
  }

  // Lets a caller learn the id that the next Q or QAt will use. It holds only if no other question
  // is made in between.
  uint16_t NextQuestion() const { return next_question_; }

  // A question under a fixed id, outside the ids handed out in order.
  IfrQuestion QFixed(uint16_t id, const char16_t *prompt, const char16_t *help, uint16_t store, uint16_t info,
                     uint8_t flags = 0) {
    // Prompt and help are looked up in separate statements, which settles that the prompt gets the
    // lower id when both are new. The same holds in Q, QAt and Label.
    uint16_t p = Text(prompt);
    uint16_t h = Text(help);
    return IfrQuestion{p, h, id, store, info, flags};
  }
  IfrQuestion Q(const char16_t *prompt, const char16_t *help, uint16_t store, uint16_t info, uint8_t flags = 0) {
    uint16_t p = Text(prompt);
    uint16_t h = Text(help);
    // The id is used up as soon as the question is made, whether or not an op is ever written for
    // it. NetworkFormSet depends on this to keep its ids equal in both of its forms.
    return IfrQuestion{p, h, next_question_++, store, info, flags};
  }
  IfrQuestion QAt(uint16_t prompt_id, const char16_t *prompt, const char16_t *help, uint16_t store, uint16_t info,
                  uint8_t flags = 0) {
    uint16_t p = TextAt(prompt_id, prompt);
    uint16_t h = Text(help);
    return IfrQuestion{p, h, next_question_++, store, info, flags};
  }

  void Form(uint16_t id, const char16_t *title) { b.Form(id, Text(title)); }
  void Subtitle(const char16_t *text) { b.Subtitle(Text(text)); }
  void Label(const char16_t *prompt, const char16_t *help, const char16_t *value = nullptr) {
    uint16_t p = Text(prompt);
    uint16_t h = Text(help);
    // String id 0 stands for no text, so a label without a value shows its prompt alone.
    uint16_t v = value ? Text(value) : 0;
    b.Text(p, h, v);
  }
  uint16_t Ref(const char16_t *prompt, const char16_t *help, uint16_t form) {
    // A link is a question as well and takes the next id, but it has neither a store nor an
    // offset.
    IfrQuestion q = Q(prompt, help, 0, 0);
    b.Ref(q, form);
    return q.id;
  }
  uint16_t RefAt(uint16_t prompt_id, const char16_t *prompt, const char16_t *help, uint16_t form) {
    IfrQuestion q = QAt(prompt_id, prompt, help, 0, 0);
    b.Ref(q, form);
    return q.id;
  }

  // A ONE_OF of the given value size with its choices, and an optional body in its scope.
  uint16_t OneOf(const IfrQuestion &q, uint8_t size, const std::vector<Choice> &choices,
                 const std::function<void()> &inside = {}) {
    std::vector<uint16_t> texts;
    // The choices' strings are made here, before the op is written, and always in list order.
    // Reordering the choices of a list can therefore change the ids of texts that are new at this
    // point.
    for (const Choice &c : choices) texts.push_back(Text(c.text));
    b.OneOf(q, size);
    // Only one-byte and two-byte values are provided for: any size other than
    // EFI_IFR_NUMERIC_SIZE_2 is written with 8-bit options. A choice such as 3600 thus needs the
    // two-byte size in both the question and its storage.
    uint8_t type = size == EFI_IFR_NUMERIC_SIZE_2 ? EFI_IFR_TYPE_NUM_SIZE_16 : EFI_IFR_TYPE_NUM_SIZE_8;
    for (size_t i = 0; i < choices.size(); i++) {
      const Choice &c = choices[i];
      // Both default classes are carried as flags of the option itself, so no separate default op
      // is written. A choice that is the default of both gets the two flags combined; one that is
      // neither gets 0.
      uint8_t flags = uint8_t((c.standard ? EFI_IFR_OPTION_DEFAULT : 0) | (c.manufacturing ? EFI_IFR_OPTION_DEFAULT_MFG : 0));
      b.Option(texts[i], flags, type, c.value);
    }
    // The body runs after the options and before End, so whatever it writes (a condition with an
    // error text, a device path) belongs to this question. It must close the scopes it opens
    // itself.
    if (inside) inside();
    b.End();
    return q.id;
  }

  // A NUMERIC with a standard (and optionally a different manufacturing) default.
  uint16_t Numeric(const IfrQuestion &q, uint8_t flags, uint64_t min, uint64_t max, uint64_t step, uint64_t standard,
                   int64_t manufacturing = -1, const std::function<void()> &inside = {}) {
    // The last argument keeps the question's scope open, so that the defaults and the optional
    // body go inside it and the End below closes it.
    b.Numeric(q, flags, min, max, step, true);
    uint8_t type = uint8_t(flags & EFI_IFR_NUMERIC_SIZE);  // the value type of the same size
    b.Default(EFI_HII_DEFAULT_CLASS_STANDARD, type, standard);
    // A negative value means that no manufacturing default is written, so 0 remains usable as a
    // real one. CPU Frequency passes 3700 and 3400 and gets two default ops; DRAM Voltage passes
    // only 1200 and gets one.
    if (manufacturing >= 0) b.Default(EFI_HII_DEFAULT_CLASS_MANUFACTURING, type, uint64_t(manufacturing));
    if (inside) inside();
    b.End();
    return q.id;
  }

 private:
  uint16_t next_question_;
  std::map<std::u16string, uint16_t> ids_;
};

// The configuration string an ACTION sends: Value bytes at Offset of the platform driver's
// "Setup" (header digits lower case, the value's upper case, as routing expects them).
std::u16string SetupConfigString(uint16_t offset, uint8_t value) {
  // Writes the lowest digits of v, highest first, padded with zeros: hex(0x2C, 3, false) gives
  // "02c". Digits beyond the requested count are dropped without notice, so the caller must choose
  // a count that fits.
  auto hex = [](unsigned v, int digits, bool upper) {
    const char *d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string out;
    for (int i = digits - 1; i >= 0; i--) out.push_back(char16_t(d[(v >> (4 * i)) & 15]));
    return out;
  };
  std::u16string s = u"GUID=";
  // The GUID goes out byte by byte as it lies in memory, not in its usual printed form. On a
  // little-endian machine a first field of 0x12345678 therefore starts the text with "78563412".
  const uint8_t *g = reinterpret_cast<const uint8_t *>(&kSetupGuid);
  for (int i = 0; i < 16; i++) s += hex(g[i], 2, false);
  s += u"&NAME=";
  // Each character of the name becomes four hex digits, one UTF-16 unit: 'S' gives "0053", and the
  // whole name gives "00530065007400750070".
  for (char c : std::string("Setup")) s += hex(uint8_t(c), 4, false);
  s += u"&PATH=";
  // The platform driver's device path: a vendor hardware node, then the end node.
  uint8_t node[4] = {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, 20, 0};
  // The node's length of 20 is its 4 header bytes plus the 16 bytes of the GUID that follows. The
  // length would have to change with any further data in the node.
  for (uint8_t b : node) s += hex(b, 2, false);
  const uint8_t *d = reinterpret_cast<const uint8_t *>(&kPlatformDriverDeviceGuid);
  for (int i = 0; i < 16; i++) s += hex(d[i], 2, false);
  // The end node is a header only, hence its length of 4. Without it the path would have no end
  // for whoever parses it.
  uint8_t end[4] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4, 0};
  for (uint8_t b : end) s += hex(b, 2, false);
  // Three digits hold offsets up to 0xFFF, so the target byte must lie below 4096 in "Setup".
  // WIDTH=1 goes with the two value digits: a value of 1 is sent as "01" and changes that single
  // byte.
  s += u"&OFFSET=" + hex(offset, 3, false) + u"&WIDTH=1&VALUE=" + hex(value, 2, true);
  return s;
}

// --- The main setup form set -------------------------------------------------------------

// Questions the conditions of other pages test.
struct MainIds {
  // Each id stays 0 until the page that makes the question has run. A page that tests one must
  // therefore be written later than the page that fills it in.
  uint16_t memory_profile = 0, cpu_frequency = 0, csm_mode = 0, network_stack = 0, fast_boot = 0;
};

void MainPages(FormSetWriter &w) {
  IfrBuilder &b = w.b;
  w.Form(10004, u"Main");
  w.Subtitle(u"System Overview");
  w.Label(u"BIOS Version", u"The version of the firmware", u"X120M-NOVA P1.20");
  w.Label(u"Build Date", u" ", u"12/01/2026");
  // Date and time come from the system clock through the storage flag, so the questions name
  // neither a store nor an offset.
  b.Date(w.Q(u"System Date", u"Set the date. Use Tab to switch between the fields.", 0, 0), QF_DATE_STORAGE_TIME);
  b.Time(w.Q(u"System Time", u"Set the time.", 0, 0), QF_TIME_STORAGE_TIME);
  // The language list: a template guarded on the language codes, which the setup expands
  // into one choice per language the platform offers.
  IfrQuestion codes = w.QFixed(main_ids::kLanguageCodesQuestion, u"Language Codes", u" ", kLanguageCodesStore, 0);
  // The count question sits under a condition that is always true, so it is never shown. It still
  // has to exist in the form, because the guard on the next line reads its value by id.
  b.SuppressIf().True().Numeric(codes, EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1).End();
  b.SuppressIf().EqIdVal(codes.id, kSpecialListValue);
  // This one-of is the template itself, with a single placeholder choice. Its fixed id lets other
  // code find it, and it must stay within the guard above, which marks it as a template.
  w.OneOf(w.QFixed(main_ids::kLanguageQuestion, u"System Language", u"The language of the setup pages",
                   kPlatformLangStore, 0),
          EFI_IFR_NUMERIC_SIZE_2, {{u"English", 0}});
  b.End();
  w.Subtitle(u" ");
  w.Ref(u"System Information", u"Processor, memory and storage found at start-up", 10082);
  b.End();

  w.Form(10082, u"System Information");
  w.Subtitle(u"Processor");
  w.Label(u"CPU Type", u" ", u"AM4 Family 19h Processor");
  w.Label(u"CPU Speed", u" ", u"3700 MHz");
  w.Subtitle(u"Memory");
  w.Label(u"Total Memory", u" ", u"16384 MB");
  w.Label(u":--:", u" ");  // a separator line
  w.Subtitle(u"Storage");
  w.Label(u"SATA3_1", u" ", u"None");
  b.End();
}

void TuningPages(FormSetWriter &w, MainIds *ids) {
  IfrBuilder &b = w.b;
  w.Form(10009, u"OC Tweaker");
  w.Subtitle(u"DRAM Configuration");
  ids->memory_profile =
      w.OneOf(w.QAt(1975, u"DRAM Profile Setting", u"Load a memory profile", kSetupStore, setup::MemoryProfile,
                    EFI_IFR_FLAG_RESET_REQUIRED),
              EFI_IFR_NUMERIC_SIZE_1,
              {{u"Auto", 0, true, true}, {u"Profile 1", 1}, {u"Profile 2", 2}, {u"Manual", 3}});
  // The clocks are set by hand only with the manual profile.
  b.GrayOutIf().EqIdVal(ids->memory_profile, 3).Not();
  w.OneOf(w.QAt(2021, u"DRAM Frequency", u"Memory clock", kSetupStore, setup::DramFrequency, EFI_IFR_FLAG_RESET_REQUIRED),
          EFI_IFR_NUMERIC_SIZE_2,
          {{u"Auto", 0, true, true}, {u"DDR4-2400", 2400}, {u"DDR4-3200", 3200}, {u"DDR4-3600", 3600}});
  b.End();
  w.Ref(u"DRAM Timing Configuration", u"Primary and secondary timings", 10404);
  w.Subtitle(u"CPU Configuration");
  ids->cpu_frequency =
      w.Numeric(w.QAt(1843, u"CPU Frequency (MHz)", u"Core clock, 100 MHz steps", kSetupStore, setup::CpuFrequency,
                      EFI_IFR_FLAG_RESET_REQUIRED),
                EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 2200, 4800, 100, 3700, 3400);
  IfrQuestion vcore = w.QAt(1839, u"CPU Vcore Voltage", u"Core voltage in mV (hexadecimal)", kSetupStore,
                            setup::CpuVoltage, EFI_IFR_FLAG_RESET_REQUIRED);
  uint16_t vcoreError = w.Text(u"CPU Frequency above 4400 MHz needs a Vcore of 1300 mV or more");
  // The limits are 750 to 1500 mV in steps of 5, with 1200 as the standard default. -1 leaves out
  // the manufacturing default, which has to be passed here to reach the body argument behind it.
  w.Numeric(vcore, EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_HEX, 0x2EE, 0x5DC, 0x5, 0x4B0, -1, [&] {
    b.InconsistentIf(vcoreError);
    // Two comparisons are left on the expression stack and joined by And. At 4500 MHz a Vcore of
    // 1200 makes both true and is rejected; at exactly 4400 MHz the first is false, so 1200 is
    // accepted. The frequency question must come earlier, since its id is used here.
    b.QuestionRef1(ids->cpu_frequency).Uint16(4400).Simple(EFI_IFR_GREATER_THAN_OP);
    b.This().Uint16(1300).Simple(EFI_IFR_LESS_THAN_OP).And();
    b.End();
  });
  w.Numeric(w.QAt(1938, u"DRAM Voltage", u"Memory voltage in mV", kSetupStore, setup::DramVoltage,
                  EFI_IFR_FLAG_RESET_REQUIRED),
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 1100, 1650, 5, 1200);
  w.Numeric(w.QAt(1842, u"SOC Voltage", u"SoC voltage in mV", kSetupStore, setup::SocVoltage, EFI_IFR_FLAG_RESET_REQUIRED),
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 750, 1300, 5, 1000);
  w.OneOf(w.QAt(1846, u"CPU Load-Line Calibration", u"How firmly Vcore holds under load", kSetupStore,
                setup::LoadLineCalibration, EFI_IFR_FLAG_RESET_REQUIRED),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Auto", 0, true, true}, {u"Level 1", 1}, {u"Level 2", 2}, {u"Level 3", 3}});
  w.OneOf(w.QAt(1849, u"System Tuning Mode", u"A preset for performance or quiet operation", kSetupStore,
                setup::TuningMode, EFI_IFR_FLAG_CALLBACK),
          EFI_IFR_NUMERIC_SIZE_1,
          {{u"Quiet", 0}, {u"Performance", 1, true, true}, {u"Energy Saving", 2}, {u"Custom", 3}});
  // The overclocking driver's own settings.
  w.OneOf(w.Q(u"Precision Boost Overdrive", u"Boost limits of the processor", kOcmrStore, 0x0D), EFI_IFR_NUMERIC_SIZE_1,
          {{u"Auto", 1, true, true}, {u"Disabled", 0}, {u"Enabled", 2}});
  w.OneOf(w.Q(u"Curve Optimizer", u"Per-core voltage offsets", kOcmrStore, 0x08), EFI_IFR_NUMERIC_SIZE_1,
          OnOff(false, false));
  b.End();

  // DRAM timings: the setting ids the memory-controller readouts name.
  w.Form(10404, u"DRAM Timing Configuration");
  // Each id must also appear in kFixedStrings with the same text. The size has to agree with the
  // width of the field at the offset, since it sets both the question and its options.
  struct Timing {
    uint16_t id;
    const char16_t *name;
    uint16_t offset;
    uint8_t size;
  } timings[] = {
      {0x07D7, u"CAS# Latency (tCL)", setup::DramCasLatency, EFI_IFR_NUMERIC_SIZE_1},
      {0x07D9, u"RAS# to CAS# Delay (tRCD)", setup::DramRcdDelay, EFI_IFR_NUMERIC_SIZE_1},
      {0x07DB, u"Row Precharge Time (tRP)", setup::DramRpDelay, EFI_IFR_NUMERIC_SIZE_1},
      {0x07DD, u"RAS# Active Time (tRAS)", setup::DramRasTime, EFI_IFR_NUMERIC_SIZE_1},
      {0x07DF, u"RAS# Cycle Time (tRC)", setup::DramRcTime, EFI_IFR_NUMERIC_SIZE_1},
      {0x07E1, u"Write Recovery Time (tWR)", setup::DramWriteRecovery, EFI_IFR_NUMERIC_SIZE_1},
      {0x07E3, u"Refresh Cycle Time (tRFC)", setup::DramRefreshCycle, EFI_IFR_NUMERIC_SIZE_2},
  };
  for (const Timing &t : timings) {
    std::vector<std::u16string> texts;
    std::vector<Choice> choices = {{u"Auto", 0, true, true}};
    // Two-byte timings use the same steps times 20, so Refresh Cycle Time offers 280, 320, 360 and
    // 400 where the others offer 14, 16, 18 and 20. The list is completed before any pointer into
    // it is taken, because a growing vector moves its strings and would leave c_str() pointers
    // dangling.
    for (unsigned v : {14u, 16u, 18u, 20u}) texts.push_back(Digits(t.size == EFI_IFR_NUMERIC_SIZE_2 ? v * 20 : v));
    for (const std::u16string &text : texts) {
      // The value is read back from the label, so the number shown and the number stored cannot
      // differ.
      unsigned value = unsigned(std::stoul(std::string(text.begin(), text.end())));
      choices.push_back({text.c_str(), value});
    }
    w.OneOf(w.QAt(t.id, t.name, u"Auto lets the memory's own profile decide", kSetupStore, t.offset,
                  EFI_IFR_FLAG_RESET_REQUIRED),
            t.size, choices);
  }
  b.End();
}

void AdvancedPages(FormSetWriter &w, MainIds *ids) {
  IfrBuilder &b = w.b;
  w.Form(10010, u"Advanced");
  w.RefAt(505, u"CPU Configuration", u"Processor features", 10020);
  w.Ref(u"Storage Configuration", u"SATA controllers and ports", 10021);
  w.Ref(u"USB Configuration", u"USB controllers and legacy support", 10022);
  w.Ref(u"Network Stack Configuration", u"UEFI network boot", 10026);
  w.Ref(u"Chipset Configuration", u"Chipset and I/O virtualization", 10037);
  w.OneOf(w.QAt(2918, u"RGB LED", u"Lighting of the board", kLedStore, 0), EFI_IFR_NUMERIC_SIZE_1,
          {{u"OFF", 0}, {u"ON", 1, true, true}});
  // The drivers' form sets: a template guarded on their count, which the setup expands
  // into one entry per driver's form set.
  IfrQuestion drivers = w.QFixed(main_ids::kDriverFormSetCountQuestion, u"Driver Form Set Count", u" ",
                                 kDriverFormSetStore, 0);
  // Hidden for good, like the other list counts, and present only so that the guard below can read
  // it.
  b.SuppressIf().True().Numeric(drivers, EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1).End();
  b.SuppressIf().EqIdVal(drivers.id, kSpecialListValue);
  // The template link points back at the Advanced page itself, a form that exists in this form
  // set. The first End below closes the guard and the second closes the page.
  b.Ref(w.QFixed(main_ids::kDriverFormSetQuestion, u"Driver Form Set", u" ", 0, 0), 10010);
  b.End();
  b.End();

  w.Form(10020, u"CPU Configuration");
  w.OneOf(w.Q(u"SVM Mode", u"Hardware virtualization", kSetupStore, setup::SvmMode), EFI_IFR_NUMERIC_SIZE_1,
          OnOff(false, true));
  w.OneOf(w.Q(u"SMT Mode", u"Two threads per core", kSetupStore, setup::SmtMode, EFI_IFR_FLAG_RESET_REQUIRED),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Auto", 1, true, true}, {u"Disabled", 0}});
  uint16_t cstates = w.OneOf(w.Q(u"Core C6 State", u"Deep sleep of idle cores", kSetupStore, setup::CoreCStates),
                             EFI_IFR_NUMERIC_SIZE_1, OnOff(true, true));
  // The package C-state follows the core C-states.
  b.SuppressIf().EqIdVal(cstates, 0);
  w.OneOf(w.Q(u"Global C-state Control", u"Package sleep states", kSetupStore, setup::GlobalCState),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Auto", 2, true, true}, {u"Disabled", 0}, {u"Enabled", 1}});
  b.End();
  b.CheckBox(w.Q(u"Core Performance Boost", u"Clocks above the base frequency", kSetupStore, setup::CorePerformanceBoost),
             EFI_IFR_CHECKBOX_DEFAULT | EFI_IFR_CHECKBOX_DEFAULT_MFG);
  b.End();

  w.Form(10021, u"Storage Configuration");
  // The two default classes differ here: standard defaults select AHCI, manufacturing defaults
  // select RAID.
  w.OneOf(w.Q(u"SATA Mode", u"How the SATA controller presents itself", kSetupStore, setup::SataMode,
              EFI_IFR_FLAG_RESET_REQUIRED),
          EFI_IFR_NUMERIC_SIZE_1, {{u"AHCI", 0, true}, {u"RAID", 1, false, true}});
  // The label counts from 1 and the storage from 0: port 0 is "SATA3_1 Hot Plug" at SataHotPlug0,
  // port 3 is "SATA3_4 Hot Plug" three bytes later. The four fields must stay adjacent in the
  // setup layout.
  for (uint16_t port = 0; port < 4; port++) {
    std::u16string name = u"SATA3_" + Digits(port + 1u) + u" Hot Plug";
    bool marked = port == 0;  // the first port's box carries the engine's mark
    b.CheckBox(w.Q(name.c_str(), u"Allow the drive to be removed while running", kSetupStore,
                   uint16_t(setup::SataHotPlug0 + port)),
               0, marked);
    // The mark counts only inside the checkbox, so just this box is written with an open scope,
    // and the End here closes it. The other three have no scope and must not get an End.
    if (marked) b.Guid(kMarkedCheckboxGuid).End();
  }
  b.CheckBox(w.Q(u"Hide SATA Ports", u"Show no SATA ports on the overview", kSetupStore, setup::SataPortsHidden), 0);
  w.OneOf(w.Q(u"Storage Encryption", u"The disks use encryption keys", kSetupStore, setup::StorageEncryption),
          EFI_IFR_NUMERIC_SIZE_1, OnOff(false, false));
  b.End();

  w.Form(10022, u"USB Configuration");
  w.OneOf(w.Q(u"Legacy USB Support", u"USB keyboards and drives for legacy systems", kSetupStore, setup::LegacyUsb),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Enabled", 1, true, false}, {u"Disabled", 0, false, true}, {u"UEFI Setup Only", 2}});
  // Only the standard default flag is set, so the manufacturing defaults leave this box off,
  // unlike the one below it.
  b.CheckBox(w.Q(u"XHCI Hand-off", u"The operating system takes the controller", kSetupStore, setup::XhciHandoff),
             EFI_IFR_CHECKBOX_DEFAULT);
  b.CheckBox(w.Q(u"USB Mass Storage Driver Support", u"Boot from USB drives", kSetupStore, setup::UsbMassStorage),
             EFI_IFR_CHECKBOX_DEFAULT | EFI_IFR_CHECKBOX_DEFAULT_MFG);
  b.End();

  w.Form(10026, u"Network Stack Configuration");
  // CheckBox does not hand back the question's id as OneOf does, so the id is read in advance. No
  // other question may be made between this line and the checkbox, or the guard below would test
  // the wrong one.
  ids->network_stack = w.NextQuestion();
  b.CheckBox(w.Q(u"Network Stack", u"The firmware's network stack for PXE and updates", kNetworkStackStore, 0), 0);
  b.SuppressIf().EqIdVal(ids->network_stack, 0);
  w.OneOf(w.Q(u"IPv4 PXE Support", u"Network boot over IPv4", kSetupStore, setup::Ipv4Pxe), EFI_IFR_NUMERIC_SIZE_1,
          OnOff(true, true));
  w.OneOf(w.Q(u"IPv6 PXE Support", u"Network boot over IPv6", kSetupStore, setup::Ipv6Pxe), EFI_IFR_NUMERIC_SIZE_1,
          OnOff(false, false));
  w.Numeric(w.Q(u"PXE Boot Wait Time", u"Seconds to press ESC before a network boot", kSetupStore, setup::PxeBootWait),
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 5, 1, 0);
  b.End();
  b.End();

  w.Form(10037, u"Chipset Configuration");
  w.OneOf(w.QAt(195, u"IOMMU", u"I/O memory management unit", kSetupStore, setup::ChipsetIommu), EFI_IFR_NUMERIC_SIZE_1,
          {{u"Auto", 2, true, true}, {u"Disabled", 0}, {u"Enabled", 1}});
  b.End();
}

void HardwareMonitorPage(FormSetWriter &w) {
  IfrBuilder &b = w.b;
  w.Form(10013, u"H/W Monitor");
  w.Subtitle(u"Fan Configuration");
  const char16_t *fans[] = {u"CPU Fan 1", u"Chassis Fan 1", u"Chassis Fan 2"};
  std::vector<Choice> modes = {{u"Disabled", 0}, {u"Auto", 1, true, true}, {u"PWM Mode", 2}, {u"DC Mode", 3}};
  std::vector<Choice> profiles = {
      {u"Standard Mode", 0, true, true}, {u"Silent Mode", 1}, {u"Performance Mode", 2}, {u"Manual", 3}};
  for (uint16_t fan = 0; fan < 3; fan++) {
    std::u16string mode = std::u16string(fans[fan]) + u" Control Mode";
    std::u16string profile = std::u16string(fans[fan]) + u" Setting";
    // Each fan has a block of 18 bytes in the "Whirl" store, so the blocks start at 0, 18 and 36.
    // The control mode is a block's first byte and the curve its second.
    uint16_t block = uint16_t(18 * fan);
    uint16_t id = w.OneOf(w.Q(mode.c_str(), u"How the fan is driven", kWhirlStore, block), EFI_IFR_NUMERIC_SIZE_1, modes);
    // The curve can be chosen while the fan is controlled at all; the CPU fan's choice is
    // handed to the fan driver at once.
    b.SuppressIf().EqIdVal(id, 0);
    // The names are built per fan and live only for this pass of the loop. That is enough, because
    // Q turns them into string ids at once.
    w.OneOf(w.Q(profile.c_str(), u"The fan's temperature curve", kWhirlStore, uint16_t(block + 1),
                fan == 0 ? uint8_t(EFI_IFR_FLAG_CALLBACK) : uint8_t(0)),
            EFI_IFR_NUMERIC_SIZE_1, profiles);
    b.End();
  }
  w.Numeric(w.Q(u"CPU Fan 1 Target Temperature", u"Degrees Celsius the curve aims at", kSetupStore,
                setup::CpuFanTargetTemp),
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 30, 75, 1, 60, -1, [&] { b.Refresh(1); });
  // The fan page changes the manual curve behind the form's back and signals its event group.
  b.Numeric(w.Q(u"CPU Fan 1 Upper Duty (%)", u"The manual curve's duty at its upper temperature", kWhirlStore, 6),
            EFI_IFR_NUMERIC_SIZE_1 | EFI_IFR_DISPLAY_UINT_DEC, 0, 100, 1, true);
  // A refresh by event group, not by time: the question is read again when that group is
  // signalled. It needs the open scope that the numeric's last argument asked for. Offset 6 lies
  // in the first fan's block.
  b.RefreshId(kFanDutyRefreshGroup);
  b.End();
  w.Subtitle(u"Temperatures");
  w.Label(u"CPU Temperature", u" ", u"41.0 C");
  w.Label(u"M/B Temperature", u" ", u"33.0 C");
  b.End();
}

void BootPages(FormSetWriter &w, MainIds *ids) {
  IfrBuilder &b = w.b;
  w.Form(10015, u"Boot");
  ids->fast_boot = w.OneOf(w.QAt(38, u"Fast Boot", u"Skip the checks of a full start", kSetupStore, setup::FastBoot),
                           EFI_IFR_NUMERIC_SIZE_1, {{u"Disabled", 0, true, true}, {u"Fast", 1}, {u"Ultra Fast", 2}});
  w.OneOf(w.QAt(2338, u"Boot Logo", u"The picture shown while the board starts", kSetupStore, setup::BootLogo),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Disabled", 0}, {u"Default", 1, true, true}, {u"Auto", 2}});
  w.Numeric(w.QAt(1218, u"Setup Prompt Timeout", u"Seconds to wait for the setup key", kSetupStore,
                  setup::SetupPromptTimeout),
            EFI_IFR_NUMERIC_SIZE_2 | EFI_IFR_DISPLAY_UINT_DEC, 1, 0xFFFF, 1, 1);
  // Boot priorities of the device groups.
  IfrQuestion priorities =
      w.Q(u"Boot Priorities", u"The order the device groups are tried in", kSetupStore, setup::BootPriority);
  const char16_t *groups[] = {u"Hard Disk", u"USB Drive", u"Optical Drive", u"Network"};
  std::vector<uint16_t> groupTexts;
  for (const char16_t *g : groups) groupTexts.push_back(w.Text(g));
  // Room is made for eight one-byte entries though four options are offered, so the storage at
  // BootPriority must span eight bytes. The options' values are 1 to 4; 0 names none of them.
  b.OrderedList(priorities, 8);
  for (uint8_t g = 0; g < 4; g++) b.Option(groupTexts[g], 0, EFI_IFR_TYPE_NUM_SIZE_8, uint64_t(g + 1));
  b.End();
  // The boot order: a template guarded on the number of boot options, which the setup
  // expands into one choice per position of BootOrder.
  w.Subtitle(u"Boot Option Priorities");
  IfrQuestion count = w.QFixed(main_ids::kBootCountQuestion, u"Boot Option Count", u" ", kBootManagerStore, 0);
  b.SuppressIf().True().Numeric(count, EFI_IFR_NUMERIC_SIZE_2, 0, 0xFFFF, 1).End();
  b.SuppressIf().EqIdVal(count.id, kSpecialListValue);
  // The prompt is stored with its "%d" as it stands; nothing in this function puts a number in.
  // The values are two bytes wide, as the entries of BootOrder are.
  w.OneOf(w.QFixed(main_ids::kBootOrderQuestion, u"Boot Option #%d", u"The device tried at this position",
                   kBootOrderStore, 0),
          EFI_IFR_NUMERIC_SIZE_2, {{u"Disabled", 0}});
  b.End();
  w.Ref(u"Boot Configuration", u"Keyboard and logo at start-up", 10089);
  w.Ref(u"CSM (Compatibility Support Module)", u"Legacy boot support", 10030);
  w.Subtitle(u"Power On By RTC");
  // The wake-up date and time are kept in "Setup" at their offsets. The alarm below has no store,
  // as its flag ties it to the clock's own wake-up time.
  b.Date(w.Q(u"Wake-up Date", u"The date to power on", kSetupStore, setup::WakeDate), QF_DATE_STORAGE_NORMAL);
  b.Time(w.Q(u"Wake-up Time", u"The time to power on", kSetupStore, setup::WakeTime), QF_TIME_STORAGE_NORMAL);
  b.Time(w.Q(u"RTC Alarm", u"The real-time clock's wake-up alarm", 0, 0), QF_TIME_STORAGE_WAKEUP);
  b.End();

  w.Form(10089, u"Boot Configuration");
  w.OneOf(w.QAt(36, u"Boot Up Num-Lock", u"The state of Num Lock at start-up", kSetupStore, setup::BootNumLock),
          EFI_IFR_NUMERIC_SIZE_1, {{u"Off", 0}, {u"On", 1, true, true}});
  w.OneOf(w.QAt(1773, u"Full Screen Logo", u"Scale the logo to the screen", kSetupStore, setup::FullScreenLogo),
          EFI_IFR_NUMERIC_SIZE_1, OnOff(true, true));
  b.End();

  w.Form(10030, u"CSM (Compatibility Support Module)");
  IfrQuestion csm = w.Q(u"CSM", u"Legacy boot support", kSetupStore, setup::CsmMode, EFI_IFR_FLAG_RESET_REQUIRED);
  ids->csm_mode = csm.id;
  // The elements of a braced list are evaluated from left to right, so these ids come out in a
  // fixed order. Each index is also the stored value: 0 Auto, 1 Enabled, 2 Disabled, which the
  // conditions on csm_mode rely on.
  uint16_t csmChoices[] = {w.Text(u"Auto"), w.Text(u"Enabled"), w.Text(u"Disabled")};
  b.OneOf(csm, EFI_IFR_NUMERIC_SIZE_1);
  for (uint8_t v = 0; v < 3; v++) b.Option(csmChoices[v], v == 0 ? EFI_IFR_OPTION_DEFAULT : 0, EFI_IFR_TYPE_NUM_SIZE_8, v);
  b.Default(0x20, EFI_IFR_TYPE_NUM_SIZE_8, 2);  // this family's manufacturing store id
  b.End();
  // The sub-policies matter only while CSM is on.
  b.DisableIf().EqIdVal(ids->csm_mode, 2);
  const char16_t *policies[] = {u"Boot Filter", u"Launch PXE OpROM Policy", u"Launch Storage OpROM Policy",
                                u"Launch Video OpROM Policy", u"Other PCI Device ROM Priority"};
  std::vector<Choice> romChoices = {
      {u"Do not launch", 0}, {u"UEFI only", 2, true, true}, {u"Legacy only", 5}, {u"Storage", 6}};
  // The five policies take five adjacent bytes from CsmBootFilter on, in the order of the names
  // above. Reordering the names would attach them to other settings' bytes.
  for (uint16_t i = 0; i < 5; i++)
    w.OneOf(w.Q(policies[i], u"Which option ROMs run", kSetupStore, uint16_t(setup::CsmBootFilter + i)),
            EFI_IFR_NUMERIC_SIZE_1, romChoices);
  b.End();
  b.End();
}

void SecurityPages(FormSetWriter &w, MainIds *ids) {
  IfrBuilder &b = w.b;
  w.Form(10017, u"Security");
  b.Password(w.Q(u"Supervisor Password", u"Protects setup; 20 characters at most", kPasswordStore, 0,
                 EFI_IFR_FLAG_CALLBACK),
             0, 20);
  // The second password starts at byte 40 because the first takes up to 20 characters of two bytes
  // each. Raising the limit of 20 means moving this offset and enlarging the record.
  b.Password(w.Q(u"User Password", u"A password with fewer rights", kPasswordStore, 40, EFI_IFR_FLAG_CALLBACK), 0, 20);
  b.CheckBox(w.Q(u"Trusted Computing", u"The firmware TPM", kSetupStore, setup::TpmSupport),
             EFI_IFR_CHECKBOX_DEFAULT | EFI_IFR_CHECKBOX_DEFAULT_MFG);
  b.String(w.Q(u"Asset Tag", u"The owner's inventory tag", kSetupStore, setup::AssetTag), 0, 20);
  w.Ref(u"Secure Boot", u"Only signed loaders start", 10031);
  b.End();

  w.Form(10031, u"Secure Boot");
  // Secure boot cannot start while the legacy support runs.
  b.GrayOutIf().EqIdVal(ids->csm_mode, 1);
  IfrQuestion secure = w.Q(u"Secure Boot", u"Verify the signatures of loaders", kSecureBootStore, 0,
                           EFI_IFR_FLAG_RESET_REQUIRED);
  uint16_t secureError = w.Text(u"Secure Boot needs CSM disabled");
  w.OneOf(secure, EFI_IFR_NUMERIC_SIZE_1, OnOff(false, false), [&] {
    // Greying out alone does not cover the case where Secure Boot is enabled first and CSM
    // afterwards. Both values are then 1, the condition holds and the submit is refused with the
    // error text.
    b.NoSubmitIf(secureError);
    b.This().Uint8(1).Simple(EFI_IFR_EQUAL_OP).EqIdVal(ids->csm_mode, 1).And();
    b.End();
  });
  b.End();
  w.OneOf(w.Q(u"Secure Boot Mode", u"Standard keys or keys of your own", kSecureBootStore, 1), EFI_IFR_NUMERIC_SIZE_1,
          {{u"Standard", 0, true, true}, {u"Custom", 1}});
  b.End();
}

void ExitAndOtherPages(FormSetWriter &w, const MainIds &ids) {
  IfrBuilder &b = w.b;
  w.Form(10018, u"Exit");
  // The platform driver answers these two with the browser's submit and exit requests.
  b.Action(w.QFixed(main_ids::kSaveAndExitQuestion, u"Save Changes and Exit", u"Keep the changes and restart", 0, 0,
                    EFI_IFR_FLAG_CALLBACK));
  b.Action(w.QFixed(main_ids::kDiscardAndExitQuestion, u"Discard Changes and Exit",
                    u"Leave without keeping the changes", 0, 0, EFI_IFR_FLAG_CALLBACK));
  IfrQuestion jx = w.Q(u"Start in JX Mode", u"Open the overview page first at the next start", 0, 0);
  // Choosing this entry sends a configuration string that writes 1 to the SimpleModeAtStart byte,
  // so the question itself needs no storage.
  uint16_t config = w.Text(SetupConfigString(setup::SimpleModeAtStart, 1));
  b.Action(jx, config);
  // The label is made in its own statement because two Text calls within one argument list could
  // run in either order, and the ids would then vary between compilers.
  uint16_t loadDefaults = w.Text(u"Load UEFI Defaults");
  b.ResetButton(loadDefaults, w.Text(u"Every setting to its default"), EFI_HII_DEFAULT_CLASS_STANDARD);
  uint16_t loadFactory = w.Text(u"Load Factory Settings");
  b.ResetButton(loadFactory, w.Text(u"Every setting as the factory set it"), EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  // Value 2 is Ultra Fast. The link and the page it leads to are hidden by two separate
  // conditions, which must stay the same so that no visible link leads to a hidden page.
  b.SuppressIf().EqIdVal(ids.fast_boot, 2);
  w.Ref(u"Boot Override", u"Start one device now", 10005);
  b.End();
  b.End();

  // The boot override page is reachable only while the full boot runs.
  b.SuppressIf().EqIdVal(ids.fast_boot, 2);
  w.Form(10005, u"Boot Override");
  w.Label(u"UEFI: Built-in EFI Shell", u"Start this device");
  b.End();
  b.End();

  w.Form(10003, u"My Favorite");
  w.Subtitle(u"Press F3 on a setting to add it here");
  b.End();

  w.Form(10019, u"Tool");
  w.Label(u"Instant Flash", u"Update the firmware from a USB drive");
  b.ModalTag();
  b.End();
}

// The string ids other parts of the firmware name: the front end's favourites and tables,
// the memory-controller readouts and the lighting dialog. They are set before any other
// string, which then take ids above them.
const std::pair<uint16_t, const char16_t *> kFixedStrings[] = {
    {1, u"English"},
    {36, u"Boot Up Num-Lock"},
    {37, u"Off"},
    {38, u"Fast Boot"},
    {195, u"IOMMU"},
    {505, u"CPU Configuration"},
    {552, u"ON"},
    {553, u"OFF"},
    {1218, u"Setup Prompt Timeout"},
    {1773, u"Full Screen Logo"},
    {1839, u"CPU Vcore Voltage"},
    {1842, u"SOC Voltage"},
    {1843, u"CPU Frequency (MHz)"},
    {1846, u"CPU Load-Line Calibration"},
    {1849, u"System Tuning Mode"},
    {1938, u"DRAM Voltage"},
    {1975, u"DRAM Profile Setting"},
    {0x07D7, u"CAS# Latency (tCL)"},
    {0x07D9, u"RAS# to CAS# Delay (tRCD)"},
    {0x07DB, u"Row Precharge Time (tRP)"},
    {0x07DD, u"RAS# Active Time (tRAS)"},
    {0x07DF, u"RAS# Cycle Time (tRC)"},
    {0x07E1, u"Write Recovery Time (tWR)"},
    {0x07E3, u"Refresh Cycle Time (tRFC)"},
    {2021, u"DRAM Frequency"},
    {2338, u"Boot Logo"},
    {2918, u"RGB LED"},
};

// Builds the list from scratch on each call, so equal inputs give equal ids. The order inside
// matters: fixed strings, then the form set op with its default stores and variable stores, then
// the forms that refer to them.
Bytes MainFormSet() {
  FormSetWriter w(0x1000);
  // The table is in ascending order and should stay so, because TextAt refuses an unused id that
  // lies below the next free one.
  for (auto [id, text] : kFixedStrings) w.TextAt(id, text);
  uint16_t title = w.Text(u"Setup Utility");
  uint16_t help = w.Text(u"The board's settings");
  IfrBuilder &b = w.b;
  b.FormSet(kMainFormSetGuid, title, help).Class(1).SubClass(0);
  // The two classes declared here are those that the option flags, the default ops and the two
  // reset buttons on the Exit page refer to.
  b.DefaultStore(w.Text(u"Standard"), EFI_HII_DEFAULT_CLASS_STANDARD);
  b.DefaultStore(w.Text(u"Manufacturing"), EFI_HII_DEFAULT_CLASS_MANUFACTURING);
  b.Varstore(kSetupStore, kSetupGuid, kSetupSize, "Setup");
  b.Varstore(kWhirlStore, kSetupGuid, kWhirlSize, "Whirl");
  b.Varstore(kLedStore, kSetupGuid, kSetupLedDataSize, "SetupLedData");
  b.Varstore(kOcmrStore, kOcmrSettingsGuid, kOcmrSettingsSize, "VARSTORE_OCMR_SETTINGS_NAME");
  b.VarstoreEfi(kNetworkStackStore, kNetworkStackVarGuid, kNvBs, kNetworkStackVarSize, "NetworkStackVar");
  b.VarstoreEfi(kSecureBootStore, kSecureBootSetupGuid, kNvBsRt, kSecureBootSetupSize, "SecureBootSetup");
  b.Varstore(kPasswordStore, kKolluxSetupGuid, kPasswordRecordSize, "KOLLUXSetup");
  // The engine's own variables that the language and boot-order lists stand on.
  b.Varstore(kBootManagerStore, gBootManagerVariableGuid, 2, "BootManager");
  b.Varstore(kDriverFormSetStore, kDriverFormSetCountGuid, 2, "DriverFormSetCount");
  b.VarstoreEfi(kBootOrderStore, gEfiGlobalVariableGuid, kNvBsRt, 64, "BootOrder");
  b.Varstore(kLanguageCodesStore, gEfiGlobalVariableGuid, 2, "PlatformLangCodes");
  b.VarstoreEfi(kPlatformLangStore, gEfiGlobalVariableGuid, kNvBsRt, 2, "PlatformLang");

  // The first form leads to the tab pages.
  w.Form(10001, u"Main Setup");
  const std::pair<const char16_t *, uint16_t> tabs[] = {
      {u"Main", 10004}, {u"OC Tweaker", 10009}, {u"Advanced", 10010}, {u"H/W Monitor", 10013},
      {u"Boot", 10015}, {u"Security", 10017},   {u"Exit", 10018},     {u"My Favorite", 10003},
  };
  // The links name forms by number, so they can be written before the forms themselves. Their
  // order is the order of the table above.
  for (auto [name, form] : tabs) w.Ref(name, u"Open the page", form);
  b.End();

  MainIds ids;
  MainPages(w);
  TuningPages(w, &ids);
  AdvancedPages(w, &ids);
  HardwareMonitorPage(w);
  // Must come before SecurityPages and ExitAndOtherPages: it fills in csm_mode and fast_boot,
  // which their conditions test. With the ids still 0, those conditions would name no question of
  // this form set.
  BootPages(w, &ids);
  SecurityPages(w, &ids);
  ExitAndOtherPages(w, ids);
  b.End();  // form set
  return fwtools::FormsPackageList(kMainListGuid, b.FormsPackage(), w.strings.Packages());
}

// --- The other form sets -----------------------------------------------------------------

Bytes InstantFlashFormSet() {
  FormSetWriter w(0x2000);
  // Id 1 is claimed before any other text, so that it holds the language's name here as in the
  // main form set.
  w.TextAt(1, u"English");
  IfrBuilder &b = w.b;
  uint16_t title = w.Text(u"Instant Flash");
  uint16_t help = w.Text(u"Update the firmware");
  b.FormSet(kInstantFlashFormSetGuid, title, help).Class(0xF00C).SubClass(0);
  w.Form(1, u"Instant Flash");
  w.Subtitle(u"Firmware images found on USB drives");
  w.Label(u"No image found", u" ");
  b.Action(w.Q(u"Search Again", u"Look at every USB drive again", 0, 0, EFI_IFR_FLAG_CALLBACK));
  b.End();
  b.End();
  return fwtools::FormsPackageList(kFlashListGuid, b.FormsPackage(), w.strings.Packages());
}

// The overclocking driver's form set: a form map page whose question reads its value.
Bytes OverclockingFormSet() {
  FormSetWriter w(0x4000);
  w.TextAt(1, u"English");
  IfrBuilder &b = w.b;
  constexpr uint16_t kStore = 1;
  uint16_t title = w.Text(u"AMD Overclocking");
  uint16_t help = w.Text(u"Processor overclocking");
  b.FormSet(kOverclockingFormSetGuid, title, help).Class(0x79).SubClass(0);
  b.Varstore(kStore, kOcmrSettingsGuid, kOcmrSettingsSize, "VARSTORE_OCMR_SETTINGS_NAME");
  b.FormMap(1, {{title, gEfiHiiStandardFormGuid}});
  b.Numeric(w.Q(u"Peak Core Frequency Offset", u"MHz added to the boost clock", kStore, 2), EFI_IFR_NUMERIC_SIZE_1, 0,
            200, 25, true);
  // The read expression fetches the byte at offset 2 of the store, the same offset the question
  // names. The two must be changed together. The first End closes the expression, the next one the
  // numeric.
  b.Read().Get(kStore, 2, EFI_IFR_TYPE_NUM_SIZE_8).End();
  b.End();
  b.CheckBox(w.Q(u"Memory Context Restore", u"Train memory once", kStore, 3), 0);
  b.End();
  b.End();
  return fwtools::FormsPackageList(kOverclockingListGuid, b.FormsPackage(), w.strings.Packages());
}

// The onboard network controller's form set. Network boot is interactive: its driver
// rebuilds the form when it changes, with the boot protocol while network boot is on and
// without it while it is off. Both forms carry the same strings, so a rebuild changes the
// forms package alone.
Bytes NetworkFormSet(bool network_boot) {
  // Numbering starts at the id the driver knows for Wake On LAN, and the rest follow in order:
  // Link Speed, Port Description, Network Boot and Boot Protocol are that id plus 1 to 4.
  FormSetWriter w(network::kWakeOnLanQuestion);
  w.TextAt(1, u"English");
  IfrBuilder &b = w.b;
  constexpr uint16_t kStore = 1;
  uint16_t title = w.Text(u"Onboard LAN Configuration");
  uint16_t help = w.Text(u"The onboard network controller");
  b.FormSet(kNetworkFormSetGuid, title, help).Class(0x40).SubClass(0);
  b.VarstoreNameValue(kStore, kNetworkSettingsGuid);
  w.Form(1, u"Onboard LAN Configuration");
  // In a name/value store a setting is found by name, so the last argument of these questions is
  // the string id of the name and not a byte offset.
  uint16_t wake = w.Text(u"WakeOnLan");
  uint16_t speed = w.Text(u"LinkSpeed");
  uint16_t description = w.Text(u"PortDescription");
  uint16_t device = w.Text(u"PciRoot(0x0)/Pci(0x1,0x2)/Pci(0x0,0x0)");
  // The body adds the string with the controller's device path to this question, which ties its
  // storage to that device.
  w.OneOf(w.Q(u"Wake On LAN", u"Power on by a network packet", kStore, wake), EFI_IFR_NUMERIC_SIZE_1, OnOff(false, false),
          [&] { b.VarstoreDevice(device); });
  // Two bytes are needed because the value 1000 does not fit in one.
  w.OneOf(w.Q(u"Link Speed", u"Speed and duplex", kStore, speed), EFI_IFR_NUMERIC_SIZE_2,
          {{u"Auto", 0, true, true}, {u"100 Mbps Full", 100}, {u"1 Gbps Full", 1000}});
  b.String(w.Q(u"Port Description", u"A name for the port", kStore, description), 0, 16);
  uint16_t boot = w.Text(network::kNetworkBootName);
  uint16_t protocol = w.Text(network::kBootProtocolName);
  w.OneOf(w.Q(u"Network Boot", u"Start the controller's boot agent, so the board can boot from the network", kStore,
              boot, EFI_IFR_FLAG_CALLBACK),
          EFI_IFR_NUMERIC_SIZE_1, OnOff(true, true));
  // The boot protocol's question and texts are made in both forms (the same ids); its ops
  // only while network boot is on.
  IfrQuestion q = w.Q(u"Boot Protocol", u"The protocols the boot agent tries, in order", kStore, protocol);
  std::vector<Choice> protocols = {
      {u"IPv4", network::kBootIpv4, true, true}, {u"IPv6", network::kBootIpv6}, {u"IPv4 then IPv6", network::kBootBoth}};
  std::vector<uint16_t> texts;
  for (const Choice &c : protocols) texts.push_back(w.Text(c.text));
  // With network boot off, only these ops are left out. The question id and the choices' strings
  // were already taken above, so the string package is the same either way.
  if (network_boot) {
    b.OneOf(q, EFI_IFR_NUMERIC_SIZE_1);
    for (size_t i = 0; i < protocols.size(); i++)
      b.Option(texts[i], uint8_t(protocols[i].standard ? EFI_IFR_OPTION_DEFAULT | EFI_IFR_OPTION_DEFAULT_MFG : 0),
               EFI_IFR_TYPE_NUM_SIZE_8, protocols[i].value);
    b.End();
  }
  b.End();
  b.End();
  // Catches a question added or removed ahead of this one: the protocol's id would shift and no
  // longer match the constant. The build then fails with an error and no package list is returned.
  if (q.id != network::kBootProtocolQuestion) throw fwtools::IfrBuildError("the network questions moved");
  return fwtools::FormsPackageList(kNetworkListGuid, b.FormsPackage(), w.strings.Packages());
}

}  // namespace

std::vector<Bytes> BoardFormPackageLists() {
  // The network form starts in its variant with the boot protocol, which agrees with Network Boot
  // being enabled by default.
  return {MainFormSet(), InstantFlashFormSet(), OverclockingFormSet(), NetworkFormSet(true)};
}

// Gives the complete list anew for the requested state, under the same list GUID and form set GUID
// as the first one.
Bytes NetworkFormPackageList(bool network_boot) { return NetworkFormSet(network_boot); }

// Only these two form sets are given out as templates. They are built afresh, with the same ids as
// in BoardFormPackageLists, since neither builder takes any input.
std::vector<Bytes> BoardTemplatePackageLists() { return {MainFormSet(), InstantFlashFormSet()}; }

}  // namespace x120m
