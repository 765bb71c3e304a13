// The IFR builder (see ifr_builder.h).
#include "tools/ifr/ifr_builder.h"

#include <cstring>

namespace fwtools {

// Serialises UEFI setup forms into bytes: a builder appends IFR opcodes to one growing stream, and
// a string table holds the texts those opcodes refer to by id. Typed methods pack their operands
// into a temporary body and hand it to Op(), which prefixes the two-byte header and records any
// scope it opens. End() must balance those scopes before FormsPackage() wraps the stream.
// IfrStrings keeps one table per language, indexed by the same ids, and turns each into a string
// package. FormsPackageList() finally joins forms and strings, so ids have to come from the
// IfrStrings whose packages are shipped alongside.
const EFI_GUID kIfrFormSetClassGuid = {0x6B5D6E53, 0x2C2E, 0x4B58, {0x8C, 0x0E, 0x4D, 0x3E, 0x1A, 0x9F, 0x7C, 0x21}};

namespace {

void PutU8(Bytes *b, uint8_t v) { b->push_back(v); }
void PutU64(Bytes *b, uint64_t v) {
  for (int i = 0; i < 8; i++) b->push_back(uint8_t(v >> (8 * i)));
}
// Copies the GUID as it lies in memory, so the byte order of its integer fields is the host's;
// UEFI stores them little-endian, which a little-endian build host yields unchanged.
void PutGuid(Bytes *b, const EFI_GUID &g) {
  const uint8_t *p = reinterpret_cast<const uint8_t *>(&g);
  for (size_t i = 0; i < sizeof(g); i++) b->push_back(p[i]);
}
// A number of `bytes` bytes, little-endian.
void PutNumber(Bytes *b, uint64_t v, unsigned bytes) {
  // Only the low `bytes` bytes survive: 0x1234 written in one byte becomes 34 without an error, so
  // callers must pick a width that holds the value. A negative number cast to uint64_t keeps its
  // two's complement form at any width.
  for (unsigned i = 0; i < bytes; i++) b->push_back(uint8_t(v >> (8 * i)));
}
// Packs the 11-byte header shared by the question ops, in the order the format fixes. With the two
// opcode bytes it makes 13, the base for the op lengths below. These flags are the question's own;
// ops such as CheckBox() append a second, op-specific flags byte after it.
void PutQuestion(Bytes *b, const IfrQuestion &q) {
  PutU16(b, q.prompt);
  PutU16(b, q.help);
  PutU16(b, q.id);
  PutU16(b, q.varstore);
  PutU16(b, q.info);
  PutU8(b, q.flags);
}
// Width of a constant by its IFR value type, used by Option() and Default(). Time and date are
// packed structures rather than numbers: the caller puts the first field in the lowest byte, so
// 12:30:00 is passed as 0x1E0C and written 0C 1E 00.
unsigned ValueBytes(uint8_t type) {
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16: return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32: return 4;
    case EFI_IFR_TYPE_NUM_SIZE_64: return 8;
    case EFI_IFR_TYPE_BOOLEAN: return 1;
    case EFI_IFR_TYPE_TIME: return 3;
    case EFI_IFR_TYPE_DATE: return 4;
    case EFI_IFR_TYPE_STRING: return 2;
    default: return 8;
  }
}

}  // namespace

IfrBuilder &IfrBuilder::Op(uint8_t opcode, const Bytes &body, bool scope) {
  // The length counts the two header bytes and shares its byte with the scope bit, leaving seven
  // bits and a body of at most 125 bytes. A Form() body of 4 bytes gives length 6, written as 0x86
  // because it opens a scope. The check comes before the first push_back, so a rejected op leaves
  // the stream untouched.
  size_t length = 2 + body.size();
  if (length > EFI_IFR_LENGTH_MASK) throw IfrBuildError("IFR op 0x" + std::to_string(opcode) + " longer than 127 bytes");
  ops_.push_back(opcode);
  ops_.push_back(uint8_t(length | (scope ? EFI_IFR_SCOPE_BIT : 0)));
  ops_.insert(ops_.end(), body.begin(), body.end());
  // The opcode is remembered only so that FormsPackage() can name the innermost scope left open.
  if (scope) scopes_.push_back(opcode);
  return *this;
}

// Leaves scopes_ alone, even when length_byte carries the scope bit. A scope opened here has to be
// closed with raw bytes too, since End() would throw or count against an outer scope.
IfrBuilder &IfrBuilder::RawOp(uint8_t opcode, uint8_t length_byte, const Bytes &body) {
  ops_.push_back(opcode);
  ops_.push_back(length_byte);
  ops_.insert(ops_.end(), body.begin(), body.end());
  return *this;
}

// Appends bytes unparsed; scopes opened or closed inside them are not tracked, and neither are
// they seen by the check in FormsPackage().
IfrBuilder &IfrBuilder::Raw(const Bytes &bytes) {
  ops_.insert(ops_.end(), bytes.begin(), bytes.end());
  return *this;
}

IfrBuilder &IfrBuilder::End() {
  // Tested before popping, as pop_back() on an empty vector is undefined.
  if (scopes_.empty()) throw IfrBuildError("END without an open scope");
  scopes_.pop_back();
  return Op(EFI_IFR_END_OP, {});
}

IfrBuilder &IfrBuilder::FormSet(const EFI_GUID &guid, uint16_t title, uint16_t help,
                                const std::vector<EFI_GUID> &class_guids) {
  // The count goes into the flags byte, where the format gives it two bits, hence the limit of
  // three. The op's length varies with it: 23 bytes with no class GUID, 39 with one, 71 with
  // three.
  if (class_guids.size() > 3) throw IfrBuildError("a form set has at most three class GUIDs");
  Bytes b;
  PutGuid(&b, guid);
  PutU16(&b, title);
  PutU16(&b, help);
  PutU8(&b, uint8_t(class_guids.size()));
  for (const EFI_GUID &g : class_guids) PutGuid(&b, g);
  return Op(EFI_IFR_FORM_SET_OP, b, true);
}

IfrBuilder &IfrBuilder::Guid(const EFI_GUID &guid, const Bytes &data, bool scope) {
  Bytes b;
  PutGuid(&b, guid);
  b.insert(b.end(), data.begin(), data.end());
  return Op(EFI_IFR_GUID_OP, b, scope);
}

IfrBuilder &IfrBuilder::Class(uint16_t value) {
  Bytes data;
  PutU8(&data, 3);
  PutU16(&data, value);
  return Guid(kIfrFormSetClassGuid, data);
}

IfrBuilder &IfrBuilder::SubClass(uint16_t value) {
  Bytes data;
  PutU8(&data, 4);
  PutU16(&data, value);
  return Guid(kIfrFormSetClassGuid, data);
}

IfrBuilder &IfrBuilder::DefaultStore(uint16_t name, uint16_t id) {
  Bytes b;
  PutU16(&b, name);
  PutU16(&b, id);
  return Op(EFI_IFR_DEFAULTSTORE_OP, b);
}

// The GUID precedes the id here, while VarstoreEfi() writes the id first; the two layouts are not
// interchangeable. The name is stored as single bytes with a terminating zero, so "Setup" takes 6
// bytes and the op 28. Names over 104 characters make Op() throw.
IfrBuilder &IfrBuilder::Varstore(uint16_t id, const EFI_GUID &guid, uint16_t size, const std::string &name) {
  Bytes b;
  PutGuid(&b, guid);
  PutU16(&b, id);
  PutU16(&b, size);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return Op(EFI_IFR_VARSTORE_OP, b);
}

IfrBuilder &IfrBuilder::VarstoreEfi(uint16_t id, const EFI_GUID &guid, uint32_t attributes, uint16_t size,
                                    const std::string &name) {
  Bytes b;
  PutU16(&b, id);
  PutGuid(&b, guid);
  PutU32(&b, attributes);
  PutU16(&b, size);
  b.insert(b.end(), name.begin(), name.end());
  b.push_back(0);
  return Op(EFI_IFR_VARSTORE_EFI_OP, b);
}

IfrBuilder &IfrBuilder::VarstoreNameValue(uint16_t id, const EFI_GUID &guid) {
  Bytes b;
  PutU16(&b, id);
  PutGuid(&b, guid);
  return Op(EFI_IFR_VARSTORE_NAME_VALUE_OP, b);
}

IfrBuilder &IfrBuilder::VarstoreDevice(uint16_t device_path_string) {
  Bytes b;
  PutU16(&b, device_path_string);
  return Op(EFI_IFR_VARSTORE_DEVICE_OP, b);
}

IfrBuilder &IfrBuilder::Form(uint16_t id, uint16_t title) {
  Bytes b;
  PutU16(&b, id);
  PutU16(&b, title);
  return Op(EFI_IFR_FORM_OP, b, true);
}

// Each method adds 18 bytes, a u16 and a GUID, so six fit in one op and a seventh makes Op()
// throw.
IfrBuilder &IfrBuilder::FormMap(uint16_t id, const std::vector<std::pair<uint16_t, EFI_GUID>> &methods) {
  Bytes b;
  PutU16(&b, id);
  for (const auto &m : methods) {
    PutU16(&b, m.first);
    PutGuid(&b, m.second);
  }
  return Op(EFI_IFR_FORM_MAP_OP, b, true);
}

IfrBuilder &IfrBuilder::Subtitle(uint16_t prompt, uint16_t help, uint8_t flags, bool scope) {
  Bytes b;
  PutU16(&b, prompt);
  PutU16(&b, help);
  PutU8(&b, flags);
  return Op(EFI_IFR_SUBTITLE_OP, b, scope);
}

IfrBuilder &IfrBuilder::Text(uint16_t prompt, uint16_t help, uint16_t text_two) {
  Bytes b;
  PutU16(&b, prompt);
  PutU16(&b, help);
  PutU16(&b, text_two);
  return Op(EFI_IFR_TEXT_OP, b);
}

IfrBuilder &IfrBuilder::ResetButton(uint16_t prompt, uint16_t help, uint16_t default_id) {
  Bytes b;
  PutU16(&b, prompt);
  PutU16(&b, help);
  PutU16(&b, default_id);
  return Op(EFI_IFR_RESET_BUTTON_OP, b);
}

IfrBuilder &IfrBuilder::Locked() { return Op(EFI_IFR_LOCKED_OP, {}); }
IfrBuilder &IfrBuilder::ModalTag() { return Op(EFI_IFR_MODAL_TAG_OP, {}); }

IfrBuilder &IfrBuilder::OneOf(const IfrQuestion &q, uint8_t flags, uint64_t min, uint64_t max, uint64_t step,
                              bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, flags);
  // The low flag bits are a size code, the exponent of the width: codes 0 to 3 give 1, 2, 4 and 8
  // bytes. With code 1, min, max and step take 2 bytes each and the op is 13 + 1 + 6 = 20 bytes
  // long. The three are written even when left at zero, since readers locate them by the size
  // code.
  unsigned bytes = 1u << (flags & EFI_IFR_NUMERIC_SIZE);
  PutNumber(&b, min, bytes);
  PutNumber(&b, max, bytes);
  PutNumber(&b, step, bytes);
  return Op(EFI_IFR_ONE_OF_OP, b, scope);
}

// Belongs inside the scope of a OneOf() or OrderedList(). The type selects how many value bytes
// follow, so it should agree with the size chosen in the question's flags.
IfrBuilder &IfrBuilder::Option(uint16_t text, uint8_t flags, uint8_t type, uint64_t value) {
  Bytes b;
  PutU16(&b, text);
  PutU8(&b, flags);
  PutU8(&b, type);
  PutNumber(&b, value, ValueBytes(type));
  return Op(EFI_IFR_ONE_OF_OPTION_OP, b);
}

IfrBuilder &IfrBuilder::Numeric(const IfrQuestion &q, uint8_t flags, uint64_t min, uint64_t max, uint64_t step,
                                bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, flags);
  // Same size code as in OneOf(): the limits must be given in the width that the flags announce.
  unsigned bytes = 1u << (flags & EFI_IFR_NUMERIC_SIZE);
  PutNumber(&b, min, bytes);
  PutNumber(&b, max, bytes);
  PutNumber(&b, step, bytes);
  return Op(EFI_IFR_NUMERIC_OP, b, scope);
}

IfrBuilder &IfrBuilder::CheckBox(const IfrQuestion &q, uint8_t flags, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, flags);
  return Op(EFI_IFR_CHECKBOX_OP, b, scope);
}

IfrBuilder &IfrBuilder::Password(const IfrQuestion &q, uint16_t min, uint16_t max, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU16(&b, min);
  PutU16(&b, max);
  return Op(EFI_IFR_PASSWORD_OP, b, scope);
}

IfrBuilder &IfrBuilder::String(const IfrQuestion &q, uint8_t min, uint8_t max, uint8_t flags, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, min);
  PutU8(&b, max);
  PutU8(&b, flags);
  return Op(EFI_IFR_STRING_OP, b, scope);
}

IfrBuilder &IfrBuilder::Date(const IfrQuestion &q, uint8_t flags, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, flags);
  return Op(EFI_IFR_DATE_OP, b, scope);
}

IfrBuilder &IfrBuilder::Time(const IfrQuestion &q, uint8_t flags, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, flags);
  return Op(EFI_IFR_TIME_OP, b, scope);
}

IfrBuilder &IfrBuilder::OrderedList(const IfrQuestion &q, uint8_t max_containers, uint8_t flags, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU8(&b, max_containers);
  PutU8(&b, flags);
  return Op(EFI_IFR_ORDERED_LIST_OP, b, scope);
}

IfrBuilder &IfrBuilder::Action(const IfrQuestion &q, uint16_t config, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  // Zero means no configuration string, and the field is then left out rather than written as
  // zero; the op's length tells a reader which form it has.
  if (config) PutU16(&b, config);
  return Op(EFI_IFR_ACTION_OP, b, scope);
}

// The Ref variants share one opcode, and a reader tells them apart by length alone. Adding or
// dropping a field in one of them would therefore turn it into another variant or an invalid op.
IfrBuilder &IfrBuilder::Ref(const IfrQuestion &q, uint16_t form_id, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  PutU16(&b, form_id);
  return Op(EFI_IFR_REF_OP, b, scope);
}

IfrBuilder &IfrBuilder::Ref2(const IfrQuestion &q, uint16_t form_id, uint16_t question_id) {
  Bytes b;
  PutQuestion(&b, q);
  PutU16(&b, form_id);
  PutU16(&b, question_id);
  return Op(EFI_IFR_REF_OP, b);
}

IfrBuilder &IfrBuilder::Ref3(const IfrQuestion &q, uint16_t form_id, uint16_t question_id, const EFI_GUID &form_set) {
  Bytes b;
  PutQuestion(&b, q);
  PutU16(&b, form_id);
  PutU16(&b, question_id);
  PutGuid(&b, form_set);
  return Op(EFI_IFR_REF_OP, b);
}

IfrBuilder &IfrBuilder::Ref4(const IfrQuestion &q, uint16_t form_id, uint16_t question_id, const EFI_GUID &form_set,
                             uint16_t device_path) {
  Bytes b;
  PutQuestion(&b, q);
  PutU16(&b, form_id);
  PutU16(&b, question_id);
  PutGuid(&b, form_set);
  PutU16(&b, device_path);
  return Op(EFI_IFR_REF_OP, b);
}

// Carries just the question header, with no target in the op itself.
IfrBuilder &IfrBuilder::Ref5(const IfrQuestion &q, bool scope) {
  Bytes b;
  PutQuestion(&b, q);
  return Op(EFI_IFR_REF_OP, b, scope);
}

IfrBuilder &IfrBuilder::Default(uint16_t store, uint8_t type, uint64_t value) {
  Bytes b;
  PutU16(&b, store);
  PutU8(&b, type);
  PutNumber(&b, value, ValueBytes(type));
  return Op(EFI_IFR_DEFAULT_OP, b);
}

// No length field is written for the buffer; its size follows from the op length. At most 122
// bytes fit beside the store id and type.
IfrBuilder &IfrBuilder::DefaultBuffer(uint16_t store, const Bytes &bytes) {
  Bytes b;
  PutU16(&b, store);
  PutU8(&b, EFI_IFR_TYPE_BUFFER);
  b.insert(b.end(), bytes.begin(), bytes.end());
  return Op(EFI_IFR_DEFAULT_OP, b);
}

// Writes no value and leaves a scope open for the expression. As Value() opens a scope of its own,
// two closings are needed: DefaultExpression(0, type).Value().Uint8(1).End().End().
IfrBuilder &IfrBuilder::DefaultExpression(uint16_t store, uint8_t type) {
  Bytes b;
  PutU16(&b, store);
  PutU8(&b, type);
  return Op(EFI_IFR_DEFAULT_OP, b, true);
}

IfrBuilder &IfrBuilder::Refresh(uint8_t interval) { return Op(EFI_IFR_REFRESH_OP, {interval}); }

IfrBuilder &IfrBuilder::RefreshId(const EFI_GUID &group) {
  Bytes b;
  PutGuid(&b, group);
  return Op(EFI_IFR_REFRESH_ID_OP, b);
}

// The condition has no operands: its expression must be the first thing emitted after it, followed
// by the statements it governs and then End().
IfrBuilder &IfrBuilder::SuppressIf() { return Op(EFI_IFR_SUPPRESS_IF_OP, {}, true); }
IfrBuilder &IfrBuilder::GrayOutIf() { return Op(EFI_IFR_GRAY_OUT_IF_OP, {}, true); }
IfrBuilder &IfrBuilder::DisableIf() { return Op(EFI_IFR_DISABLE_IF_OP, {}, true); }

IfrBuilder &IfrBuilder::NoSubmitIf(uint16_t error) {
  Bytes b;
  PutU16(&b, error);
  return Op(EFI_IFR_NO_SUBMIT_IF_OP, b, true);
}

IfrBuilder &IfrBuilder::InconsistentIf(uint16_t error) {
  Bytes b;
  PutU16(&b, error);
  return Op(EFI_IFR_INCONSISTENT_IF_OP, b, true);
}

IfrBuilder &IfrBuilder::Rule(uint8_t id) { return Op(EFI_IFR_RULE_OP, {id}, true); }

IfrBuilder &IfrBuilder::EqIdVal(uint16_t question, uint16_t value) {
  Bytes b;
  PutU16(&b, question);
  PutU16(&b, value);
  return Op(EFI_IFR_EQ_ID_VAL_OP, b);
}

IfrBuilder &IfrBuilder::EqIdId(uint16_t a, uint16_t c) {
  Bytes b;
  PutU16(&b, a);
  PutU16(&b, c);
  return Op(EFI_IFR_EQ_ID_ID_OP, b);
}

IfrBuilder &IfrBuilder::EqIdValList(uint16_t question, const std::vector<uint16_t> &values) {
  Bytes b;
  PutU16(&b, question);
  // The count precedes the values so that a reader knows where the list ends. Op() accepts up to
  // 60 values (4 + 120 body bytes); 61 exceed its limit and throw, well before the u16 count could
  // overflow.
  PutU16(&b, uint16_t(values.size()));
  for (uint16_t v : values) PutU16(&b, v);
  return Op(EFI_IFR_EQ_ID_VAL_LIST_OP, b);
}

IfrBuilder &IfrBuilder::QuestionRef1(uint16_t question) {
  Bytes b;
  PutU16(&b, question);
  return Op(EFI_IFR_QUESTION_REF1_OP, b);
}

IfrBuilder &IfrBuilder::Uint8(uint8_t v) { return Op(EFI_IFR_UINT8_OP, {v}); }
IfrBuilder &IfrBuilder::Uint16(uint16_t v) {
  Bytes b;
  PutU16(&b, v);
  return Op(EFI_IFR_UINT16_OP, b);
}
IfrBuilder &IfrBuilder::Uint32(uint32_t v) {
  Bytes b;
  PutU32(&b, v);
  return Op(EFI_IFR_UINT32_OP, b);
}
IfrBuilder &IfrBuilder::Uint64(uint64_t v) {
  Bytes b;
  PutU64(&b, v);
  return Op(EFI_IFR_UINT64_OP, b);
}

IfrBuilder &IfrBuilder::Get(uint16_t varstore, uint16_t offset, uint8_t type) {
  Bytes b;
  PutU16(&b, varstore);
  PutU16(&b, offset);
  PutU8(&b, type);
  return Op(EFI_IFR_GET_OP, b);
}

IfrBuilder &IfrBuilder::Set(uint16_t varstore, uint16_t offset, uint8_t type) {
  Bytes b;
  PutU16(&b, varstore);
  PutU16(&b, offset);
  PutU8(&b, type);
  return Op(EFI_IFR_SET_OP, b);
}

// Emits only the two header bytes, length 2, or 0x82 with a scope. Opcodes that need operands have
// to go through their own method or Op().
IfrBuilder &IfrBuilder::Simple(uint8_t opcode, bool scope) { return Op(opcode, {}, scope); }

Bytes IfrBuilder::FormsPackage() const {
  // Catches scopes opened through Op() and never closed, which would otherwise swallow whatever
  // follows them. The stream is not consumed, so the package can be built again after more ops.
  if (!scopes_.empty())
    throw IfrBuildError(std::to_string(scopes_.size()) + " IFR scopes are still open (innermost op 0x" +
                        std::to_string(scopes_.back()) + ")");
  return HiiPackage(EFI_HII_PACKAGE_FORMS, ops_);
}

Bytes FormsPackageList(const EFI_GUID &list_guid, const Bytes &forms_package, const std::vector<Bytes> &string_packages) {
  std::vector<Bytes> packages = {forms_package};
  packages.insert(packages.end(), string_packages.begin(), string_packages.end());
  return HiiPackageList(list_guid, packages);
}

// --- Strings -------------------------------------------------------------------------------

IfrStrings::IfrStrings(std::vector<std::string> languages) : languages_(std::move(languages)) {
  // Reads the member, because the parameter has been moved from by now. The table count fixed here
  // stays parallel to languages_, which the other methods rely on when they index both with one i.
  if (languages_.empty()) throw IfrBuildError("a string table needs a language");
  texts_.resize(languages_.size());
}

uint16_t IfrStrings::Add(const std::u16string &text) {
  // Saved first, as Set() moves next_ past this id.
  uint16_t id = next_;
  Set(id, text);
  return id;
}

// Writes the text to every language, so a later Set() on the same id also overwrites its
// translations; call Translate() afterwards.
void IfrStrings::Set(uint16_t id, const std::u16string &text) {
  if (id == 0) throw IfrBuildError("string id 0 names no string");
  for (auto &t : texts_) {
    // Growing all tables together keeps their sizes equal. Ids jumped over become empty strings,
    // which Packages() treats as gaps.
    if (t.size() <= id) t.resize(id + 1);
    t[id] = text;
  }
  // Explicit ids push the counter forward but never back: from 1, Set(5) makes the next Add()
  // return 6, and a later Set(3) leaves that unchanged.
  if (id >= next_) next_ = uint16_t(id + 1);
}

void IfrStrings::Translate(uint16_t id, const std::string &language, const std::u16string &text) {
  for (size_t i = 0; i < languages_.size(); i++) {
    if (languages_[i] != language) continue;
    // Translations may only replace text that Set() or Add() made room for; growing one table
    // alone would leave the languages with different id ranges.
    if (texts_[i].size() <= id) throw IfrBuildError("translation of a string id that does not exist");
    texts_[i][id] = text;
    return;
  }
  throw IfrBuildError("no language " + language + " in the string table");
}

const std::u16string &IfrStrings::Text(uint16_t id, const std::string &language) const {
  // Static so that the returned reference stays valid. An unknown language and an id out of range
  // both give this empty string, indistinguishable from an id without text.
  static const std::u16string kEmpty;
  for (size_t i = 0; i < languages_.size(); i++)
    if (languages_[i] == language) return id < texts_[i].size() ? texts_[i][id] : kEmpty;
  return kEmpty;
}

std::vector<Bytes> IfrStrings::Packages() const {
  std::vector<Bytes> out;
  for (size_t i = 0; i < languages_.size(); i++) {
    StringPackageWriter w(languages_[i], 0);
    const auto &texts = texts_[i];
    size_t gap = 0;
    // String ids are not stored in a package but follow from position, starting at 1, so slot 0 is
    // passed over and each hole must be accounted for. With texts at 1 and 4 only, this writes the
    // first, skips 2, then writes the second, which lands on id 4.
    for (size_t id = 1; id < texts.size(); id++) {
      if (texts[id].empty()) {
        gap++;
        continue;
      }
      // Skips are held back until a text follows, so empty ids at the end of a table add nothing
      // to the package.
      if (gap) w.Skip(gap);
      gap = 0;
      w.Ucs2(texts[id]);
    }
    out.push_back(w.Finish());
  }
  return out;
}

}  // namespace fwtools
