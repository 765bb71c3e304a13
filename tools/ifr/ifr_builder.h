// The IFR builder: emits the exact opcodes of a forms package (UEFI 2.x section 33.3.8)
// with their scopes, for the board's form sets and for test fixtures. Every op is written
// from the record layouts of uefi/ifr.h; an op that opens a scope is closed by End(), and
// FormsPackage() refuses a stream whose scopes are not all closed. Raw() and RawOp() let a
// fixture write the few malformed bytes a test is about.
//
//   IfrBuilder b;
//   b.FormSet(kGuid, kTitle, kHelp).Class(1).SubClass(0);
//   b.Varstore(1, kSetupGuid, 452, "Setup");
//   b.Form(10001, kMainTitle);
//   b.CheckBox({kPrompt, kHelp, 0x1001, 1, 20}, EFI_IFR_CHECKBOX_DEFAULT).End();
//   b.End();  // form
//   b.End();  // form set
//   Bytes package = b.FormsPackage();
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/hii/package_writer.h"
#include "uefi/ifr.h"

namespace fwtools {

struct IfrBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The question header of a question op.
struct IfrQuestion {
  uint16_t prompt = 0;
  uint16_t help = 0;
  uint16_t id = 0;
  uint16_t varstore = 0;
  uint16_t info = 0;   // byte offset in a buffer varstore, or the name's string id
  uint8_t flags = 0;   // EFI_IFR_FLAG_*
};

// The GUID under which the form-set class and subclass ops are written (byte 18 of the GUID
// op: 3 class, 4 subclass; a u16 value follows).
extern const EFI_GUID kIfrFormSetClassGuid;

class IfrBuilder {
 public:
  // --- Raw ops ---
  // An op of the given opcode and body; `scope` opens a scope that End() closes.
  IfrBuilder &Op(uint8_t opcode, const Bytes &body, bool scope = false);
  // An op whose length byte says `length` whatever the body (for malformed fixtures).
  IfrBuilder &RawOp(uint8_t opcode, uint8_t length_byte, const Bytes &body);
  IfrBuilder &Raw(const Bytes &bytes);
  IfrBuilder &End();

  // --- Form sets, forms, storage ---
  IfrBuilder &FormSet(const EFI_GUID &guid, uint16_t title, uint16_t help,
                      const std::vector<EFI_GUID> &class_guids = {gEfiHiiPlatformSetupFormsetGuid});
  IfrBuilder &Class(uint16_t value);     // GUID op, extended opcode 3
  IfrBuilder &SubClass(uint16_t value);  // GUID op, extended opcode 4
  IfrBuilder &Guid(const EFI_GUID &guid, const Bytes &data = {}, bool scope = false);
  IfrBuilder &DefaultStore(uint16_t name, uint16_t id);
  IfrBuilder &Varstore(uint16_t id, const EFI_GUID &guid, uint16_t size, const std::string &name);
  IfrBuilder &VarstoreEfi(uint16_t id, const EFI_GUID &guid, uint32_t attributes, uint16_t size,
                          const std::string &name);
  IfrBuilder &VarstoreNameValue(uint16_t id, const EFI_GUID &guid);
  IfrBuilder &VarstoreDevice(uint16_t device_path_string);
  IfrBuilder &Form(uint16_t id, uint16_t title);  // opens a scope
  IfrBuilder &FormMap(uint16_t id, const std::vector<std::pair<uint16_t, EFI_GUID>> &methods);

  // --- Statements ---
  IfrBuilder &Subtitle(uint16_t prompt, uint16_t help = 0, uint8_t flags = 0, bool scope = false);
  IfrBuilder &Text(uint16_t prompt, uint16_t help, uint16_t text_two = 0);
  IfrBuilder &ResetButton(uint16_t prompt, uint16_t help, uint16_t default_id);
  IfrBuilder &Locked();
  IfrBuilder &ModalTag();

  // --- Questions (those with options or defaults open a scope when `scope` is set) ---
  // ONE_OF and NUMERIC: `flags` carries the size (EFI_IFR_NUMERIC_SIZE_*) and display bits.
  IfrBuilder &OneOf(const IfrQuestion &q, uint8_t flags, uint64_t min = 0, uint64_t max = 0, uint64_t step = 0,
                    bool scope = true);
  IfrBuilder &Option(uint16_t text, uint8_t flags, uint8_t type, uint64_t value);
  IfrBuilder &Numeric(const IfrQuestion &q, uint8_t flags, uint64_t min, uint64_t max, uint64_t step,
                      bool scope = false);
  IfrBuilder &CheckBox(const IfrQuestion &q, uint8_t flags, bool scope = false);
  IfrBuilder &Password(const IfrQuestion &q, uint16_t min, uint16_t max, bool scope = false);
  IfrBuilder &String(const IfrQuestion &q, uint8_t min, uint8_t max, uint8_t flags = 0, bool scope = false);
  IfrBuilder &Date(const IfrQuestion &q, uint8_t flags, bool scope = false);
  IfrBuilder &Time(const IfrQuestion &q, uint8_t flags, bool scope = false);
  IfrBuilder &OrderedList(const IfrQuestion &q, uint8_t max_containers, uint8_t flags = 0, bool scope = true);
  // ACTION with a configuration string id (15 bytes), or without one (config 0: 13 bytes).
  IfrBuilder &Action(const IfrQuestion &q, uint16_t config = 0, bool scope = false);
  // REF forms by length: 15 (form), 17 (+question), 33 (+form set), 35 (+device path), 13.
  IfrBuilder &Ref(const IfrQuestion &q, uint16_t form_id, bool scope = false);
  IfrBuilder &Ref2(const IfrQuestion &q, uint16_t form_id, uint16_t question_id);
  IfrBuilder &Ref3(const IfrQuestion &q, uint16_t form_id, uint16_t question_id, const EFI_GUID &form_set);
  IfrBuilder &Ref4(const IfrQuestion &q, uint16_t form_id, uint16_t question_id, const EFI_GUID &form_set,
                   uint16_t device_path);
  IfrBuilder &Ref5(const IfrQuestion &q, bool scope = false);

  // Defaults: a constant of the given IFR value type; a buffer; one taken from a VALUE
  // expression in the DEFAULT's scope (DEFAULT_2, closed by End()).
  IfrBuilder &Default(uint16_t store, uint8_t type, uint64_t value);
  IfrBuilder &DefaultBuffer(uint16_t store, const Bytes &bytes);
  IfrBuilder &DefaultExpression(uint16_t store, uint8_t type);
  IfrBuilder &Refresh(uint8_t interval);
  IfrBuilder &RefreshId(const EFI_GUID &group);

  // --- Conditions (each opens a scope: the expression, then what it governs) ---
  IfrBuilder &SuppressIf();
  IfrBuilder &GrayOutIf();
  IfrBuilder &DisableIf();
  IfrBuilder &NoSubmitIf(uint16_t error);
  IfrBuilder &InconsistentIf(uint16_t error);
  IfrBuilder &Rule(uint8_t id);  // opens a scope

  // --- Expressions ---
  IfrBuilder &EqIdVal(uint16_t question, uint16_t value);
  IfrBuilder &EqIdId(uint16_t a, uint16_t b);
  IfrBuilder &EqIdValList(uint16_t question, const std::vector<uint16_t> &values);
  IfrBuilder &QuestionRef1(uint16_t question);
  IfrBuilder &Uint8(uint8_t v);
  IfrBuilder &Uint16(uint16_t v);
  IfrBuilder &Uint32(uint32_t v);
  IfrBuilder &Uint64(uint64_t v);
  IfrBuilder &Get(uint16_t varstore, uint16_t offset, uint8_t type);
  IfrBuilder &Set(uint16_t varstore, uint16_t offset, uint8_t type);
  IfrBuilder &Simple(uint8_t opcode, bool scope = false);  // any two-byte op (AND, TRUE, THIS, ...)
  IfrBuilder &Value() { return Simple(EFI_IFR_VALUE_OP, true); }
  IfrBuilder &Read() { return Simple(EFI_IFR_READ_OP, true); }
  IfrBuilder &Write() { return Simple(EFI_IFR_WRITE_OP, true); }
  IfrBuilder &Map() { return Simple(EFI_IFR_MAP_OP, true); }
  IfrBuilder &And() { return Simple(EFI_IFR_AND_OP); }
  IfrBuilder &Or() { return Simple(EFI_IFR_OR_OP); }
  IfrBuilder &Not() { return Simple(EFI_IFR_NOT_OP); }
  IfrBuilder &True() { return Simple(EFI_IFR_TRUE_OP); }
  IfrBuilder &False() { return Simple(EFI_IFR_FALSE_OP); }
  IfrBuilder &This() { return Simple(EFI_IFR_THIS_OP); }

  // --- Output ---
  size_t Offset() const { return ops_.size(); }  // of the next op in the op stream
  size_t OpenScopes() const { return scopes_.size(); }
  const Bytes &Ops() const { return ops_; }
  // The forms package (header and ops); every scope must be closed.
  Bytes FormsPackage() const;

 private:
  Bytes ops_;
  std::vector<uint8_t> scopes_;  // opcodes of the open scopes
};

// A package list of one forms package and one or more string packages.
Bytes FormsPackageList(const EFI_GUID &list_guid, const Bytes &forms_package, const std::vector<Bytes> &string_packages);

// Strings by id for the forms of a package list: one text table per language, made into
// string packages (ids without text are skipped in the package).
class IfrStrings {
 public:
  explicit IfrStrings(std::vector<std::string> languages = {"en-US"});
  // Gives `text` in every language the next free id (or `id`) and returns the id.
  uint16_t Add(const std::u16string &text);
  void Set(uint16_t id, const std::u16string &text);
  // A translation of an id that exists.
  void Translate(uint16_t id, const std::string &language, const std::u16string &text);
  uint16_t next_id() const { return next_; }
  const std::u16string &Text(uint16_t id, const std::string &language = "en-US") const;
  std::vector<Bytes> Packages() const;

 private:
  std::vector<std::string> languages_;
  std::vector<std::vector<std::u16string>> texts_;  // per language, by id
  uint16_t next_ = 1;
};

}  // namespace fwtools
