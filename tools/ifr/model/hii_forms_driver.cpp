// A driver with HII forms and configuration access (see hii_forms_driver.h).
#include "tools/ifr/model/hii_forms_driver.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

namespace fwtools {

namespace {

// Bytes are joined low byte first, so 34 12 reads as 0x1234 and the pointer needs no alignment.
// There is no bounds test here: the caller has to know that two bytes are present.
uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
// The casts come before the shifts because a byte promoted to int and shifted by 24 could overflow
// into the sign bit.
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Calls Visit(op, length) for each op of a forms package (header included in `package`);
// stops at the first op that does not fit.
template <typename F>
void ForEachOp(const Bytes &package, F Visit) {
  // A package starts with a four-byte header, three bytes of length and one of type, so anything
  // shorter holds no ops. An empty package, as FirstFormsPackage returns when it finds none, ends
  // here without a visit.
  if (package.size() < 4) return;
  // The mask removes the type, which sits in the top byte of the same 32-bit word.
  size_t end = U32(package.data()) & 0xFFFFFF;
  if (end > package.size()) end = package.size();
  size_t p = 4;
  while (p + 2 <= end) {
    // The second byte of an op holds the length in its low bits and the scope flag in its top bit;
    // the mask leaves the length alone.
    size_t length = package[p + 1] & EFI_IFR_LENGTH_MASK;
    // An op is at least its own two header bytes. A length of 0 would keep the walk at the same
    // place forever, and a length beyond the remaining bytes would let the visitor read outside
    // the package.
    if (length < 2 || length > end - p) return;
    Visit(package.data() + p, length);
    p += length;
  }
}

// This list decides which ops can carry a varstore reference for the rest of the code. An op
// outside it gets no FormsQuestion, no name width and no default value.
bool IsQuestion(uint8_t op) {
  switch (op) {
    case EFI_IFR_ONE_OF_OP: case EFI_IFR_CHECKBOX_OP: case EFI_IFR_NUMERIC_OP: case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP: case EFI_IFR_DATE_OP: case EFI_IFR_TIME_OP: case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return true;
    default:
      return false;
  }
}

// The value width of a question op (0 for one too short to say).
uint16_t QuestionWidth(const uint8_t *op, size_t length) {
  // Reading past the end of the op gives 0, so a short string or ordered-list op gets width 0
  // instead of bytes from the next op.
  auto byte = [&](size_t at) -> unsigned { return at < length ? op[at] : 0; };
  switch (op[0]) {
    case EFI_IFR_ONE_OF_OP:
    // The low two bits of the flags select the size as a power of two: 0, 1, 2 and 3 give 1, 2, 4
    // and 8 bytes.
    case EFI_IFR_NUMERIC_OP: return length > 13 ? uint16_t(1u << (op[13] & 3)) : 0;
    case EFI_IFR_CHECKBOX_OP: return 1;
    // The op states the longest password in characters of two bytes, so a maximum of 20 gives a
    // width of 40.
    case EFI_IFR_PASSWORD_OP: return length >= 17 ? uint16_t(2 * U16(op + 15)) : 0;
    case EFI_IFR_STRING_OP: return uint16_t(2 * byte(14));
    case EFI_IFR_DATE_OP: return 4;
    case EFI_IFR_TIME_OP: return 3;
    case EFI_IFR_ORDERED_LIST_OP: return uint16_t(byte(13));
    // An action op ends up here. Its width of 0 makes ReadQuestion and WriteQuestion refuse it,
    // since it has no stored value.
    default: return 0;
  }
}

// The name ends at its NUL or at the end of the op, whichever comes first, so an unterminated name
// does not run into the next op.
std::string AsciiName(const uint8_t *at, const uint8_t *end) {
  std::string name;
  while (at < end && *at) name.push_back(char(*at++));
  return name;
}

// Both letter cases are accepted. The result -1 lets a caller tell a bad character from the digit
// 0.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

void AppendHex(std::u16string *out, uint8_t b, bool upper) {
  const char16_t *digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
  out->push_back(digits[b >> 4]);
  out->push_back(digits[b & 15]);
}

// A number's digits (the last byte first) as the bytes of a little-endian value of Width bytes.
Bytes NumberDigitsToBytes(const std::u16string &digits, size_t width) {
  // Digits are taken from the last one backwards, since the text has the most significant digit
  // first and the bytes have the least significant first. With width 2, "1234" becomes 34 12 and
  // "5" becomes 05 00. Digits beyond the width are dropped.
  Bytes out(width, 0);
  size_t n = digits.size();
  for (size_t i = 0; i < n; i++) {
    int v = HexDigit(digits[n - 1 - i]);
    if (v < 0) break;
    // An even position is the low half of a byte and an odd one the high half. For "1A2", the 2
    // and the A make byte 0 (A2), and the 1 starts byte 1 (01).
    if (i / 2 < width) out[i / 2] |= uint8_t(i & 1 ? v << 4 : v);
  }
  return out;
}

std::u16string BytesToNumberDigits(const Bytes &bytes) {
  std::u16string out;
  // The test and the decrement are one expression, so the unsigned index runs down to 0 without
  // wrapping. The bytes 34 12 give "1234", the reverse of NumberDigitsToBytes.
  for (size_t i = bytes.size(); i-- > 0;) AppendHex(&out, bytes[i], true);
  return out;
}

// A UCS-2 text of four digits a character, in text order.
Bytes TextDigitsToBytes(const std::u16string &digits, size_t width) {
  Bytes out(width, 0);
  // Only whole groups of four digits are used, and only characters that fit completely. With width
  // 6, "00410042" gives 41 00 42 00 00 00: the unused rest stays zero and so ends the text.
  for (size_t c = 0; c * 4 + 4 <= digits.size() && c * 2 + 1 < width; c++) {
    unsigned ch = 0;
    // The mask limits a bad digit's -1 to four bits. Route has already refused such digits through
    // TextDigitsFit.
    for (size_t k = 0; k < 4; k++) ch = ch << 4 | unsigned(HexDigit(digits[c * 4 + k]) & 15);
    out[c * 2] = uint8_t(ch);
    out[c * 2 + 1] = uint8_t(ch >> 8);
  }
  return out;
}

std::u16string BytesToTextDigits(const Bytes &bytes) {
  std::u16string out;
  // The text ends at the first zero character, so the padding of a stored value does not reach the
  // answer: 41 00 00 00 gives "0041". An odd last byte is left out.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t ch = char16_t(bytes[i] | bytes[i + 1] << 8);
    if (!ch) break;
    AppendHex(&out, uint8_t(ch >> 8), true);
    AppendHex(&out, uint8_t(ch), true);
  }
  return out;
}

// One parsed <ConfigHdr>.
struct Header {
  EFI_GUID guid{};
  // Kept apart from the name because "NAME=" with nothing after it is still a given name. With no
  // name at all, FindStore can match only a name/value store.
  bool has_name = false;
  std::u16string name;
  Bytes path;
  size_t end = 0;  // index just past the header
};

// Appends one byte for each pair of digits up to the next '&' or the end of the text, and moves
// the position there. No digits at all is a success with no bytes, so a caller that needs a
// certain count tests it. After a failure the position and the output may have advanced part of
// the way.
bool ReadHexBytes(const std::u16string &s, size_t *at, Bytes *out) {
  while (*at < s.size() && s[*at] != u'&') {
    // A single digit at the very end has no partner. One before an '&' fails below instead,
    // because '&' is no hex digit.
    if (*at + 1 >= s.size()) return false;
    int hi = HexDigit(s[*at]), lo = HexDigit(s[*at + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(uint8_t(hi << 4 | lo));
    *at += 2;
  }
  return true;
}

// The position may equal the length of the text, which is simply no match, but must not exceed it,
// because compare throws then.
bool StartsAt(const std::u16string &s, size_t at, const char16_t *prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  return s.compare(at, n, prefix) == 0;
}

// The parts are accepted in one fixed order: GUID, an optional NAME, then PATH. The header object
// should be fresh, as the name and path are appended to what it holds.
bool ParseHeader(const std::u16string &s, size_t at, Header *h) {
  if (!StartsAt(s, at, u"GUID=")) return false;
  at += 5;
  Bytes guid;
  // The sixteen bytes are copied into the structure in the order they are written, so the digits
  // follow the GUID's layout in memory and not its usual printed form.
  if (!ReadHexBytes(s, &at, &guid) || guid.size() != 16) return false;
  memcpy(&h->guid, guid.data(), 16);
  if (StartsAt(s, at, u"&NAME=")) {
    at += 6;
    h->has_name = true;
    // A name character takes four digits, most significant first, so "0041" is 'A'. Digits that do
    // not fill a group either fail in the inner loop or leave text that does not match "&PATH="
    // below.
    while (at + 4 <= s.size() && s[at] != u'&') {
      unsigned ch = 0;
      for (int k = 0; k < 4; k++) {
        int v = HexDigit(s[at + k]);
        if (v < 0) return false;
        ch = ch << 4 | unsigned(v);
      }
      h->name.push_back(char16_t(ch));
      at += 4;
    }
  }
  if (!StartsAt(s, at, u"&PATH=")) return false;
  at += 6;
  if (!ReadHexBytes(s, &at, &h->path)) return false;
  // This is the '&' before the first element or the end of the text. Extract copies everything up
  // to here into its answer, and Pieces starts from here.
  h->end = at;
  return true;
}

// Splits the text after a header at '&' into its pieces (empty pieces dropped).
std::vector<std::u16string> Pieces(const std::u16string &s, size_t from) {
  std::vector<std::u16string> out;
  size_t at = from;
  // The text normally begins with '&', which gives an empty first piece that is dropped:
  // "&OFFSET=0&WIDTH=2" yields "OFFSET=0" and "WIDTH=2".
  while (at < s.size()) {
    size_t next = s.find(u'&', at);
    if (next == std::u16string::npos) next = s.size();
    if (next > at) out.push_back(s.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

bool ParseHexNumber(const std::u16string &digits, uint64_t *value) {
  // Sixteen digits fill 64 bits, so a longer text is refused even if its extra digits are zeros.
  // On failure the caller's value is not touched.
  if (digits.empty() || digits.size() > 16) return false;
  uint64_t v = 0;
  for (char16_t c : digits) {
    int d = HexDigit(c);
    if (d < 0) return false;
    v = v << 4 | uint64_t(d);
  }
  *value = v;
  return true;
}

// Hex digits of a value at most `width` bytes wide (leading zeros beyond it allowed).
bool ValueDigitsFit(const std::u16string &digits, size_t width) {
  if (digits.empty()) return false;
  for (size_t i = 0; i < digits.size(); i++) {
    int v = HexDigit(digits[i]);
    if (v < 0) return false;
    // The subtraction counts the digits from this one to the end. With width 1, "0012" fits
    // because the two digits beyond the width are zeros, while "0112" fails at its first 1.
    if (digits.size() - i > 2 * width && v != 0) return false;
  }
  return true;
}

// A text value of a name/value store: four hex digits a character, at most `width` bytes.
bool TextDigitsFit(const std::u16string &digits, size_t width) {
  // Four digits stand for two bytes, so a width of 10 takes up to 20 digits, or five characters.
  // An empty text passes and clears the value, unlike an empty number in ValueDigitsFit.
  if (digits.size() % 4 || digits.size() / 2 > width) return false;
  for (char16_t c : digits)
    if (HexDigit(c) < 0) return false;
  return true;
}

// The packages of a framed package list (END excluded), each with its header.
std::vector<Bytes> ListPackages(const Bytes &list) {
  std::vector<Bytes> out;
  // After this check each length up to the END package is at least 4 and stays within the list, so
  // the loop below needs no tests of its own. A badly framed list gives no packages.
  if (!CheckPackageListFraming(list, nullptr)) return out;
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (at + 4 <= list.size()) {
    size_t length = U32(list.data() + at) & 0xFFFFFF;
    if (list[at + 3] == EFI_HII_PACKAGE_END) break;
    out.emplace_back(list.begin() + long(at), list.begin() + long(at + length));
    at += length;
  }
  return out;
}

EFI_STATUS EFIAPI ThunkExtract(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, CONST EFI_STRING Request,
                               EFI_STRING *Progress, EFI_STRING *Results) {
  // The cast from the protocol pointer to the Instance works only while the protocol is the first
  // member of Instance, because Install registers the address of that member.
  auto *self = reinterpret_cast<const HiiFormsDriver::Instance *>(This)->owner;
  return self->Extract(Request, Progress, Results);
}

EFI_STATUS EFIAPI ThunkRoute(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, CONST EFI_STRING Configuration,
                             EFI_STRING *Progress) {
  auto *self = reinterpret_cast<const HiiFormsDriver::Instance *>(This)->owner;
  return self->Route(Configuration, Progress);
}

EFI_STATUS EFIAPI ThunkCallback(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, EFI_BROWSER_ACTION Action,
                                EFI_QUESTION_ID QuestionId, UINT8 Type, EFI_IFR_TYPE_VALUE *Value,
                                EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  auto *self = reinterpret_cast<const HiiFormsDriver::Instance *>(This)->owner;
  // The reply is set before the driver runs, so a question handler that does not touch it asks the
  // browser for nothing.
  if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  return self->Callback(Action, QuestionId, Type, Value, ActionRequest);
}

}  // namespace

bool CheckPackageListFraming(const Bytes &list, std::string *why) {
  // The reason is optional: callers that only need the verdict pass a null pointer.
  auto fail = [&](const std::string &text) {
    if (why) *why = text;
    return false;
  };
  if (list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return fail("shorter than a package-list header");
  // The length follows the sixteen-byte GUID in the header. It has to match exactly, so both a cut
  // list and one with extra bytes are refused.
  if (U32(list.data() + 16) != list.size()) return fail("its header's length is not its size");
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (at + 4 <= list.size()) {
    size_t length = U32(list.data() + at) & 0xFFFFFF;
    // A package shorter than its own header could keep the loop from advancing. The remaining size
    // is found by subtraction, which cannot wrap because the position is within the list.
    if (length < 4 || length > list.size() - at)
      return fail("the package at offset " + std::to_string(at) + " runs past the list");
    if (list[at + 3] == EFI_HII_PACKAGE_END) return true;
    at += length;
  }
  // Reached when fewer than four bytes remain, too few for another package header.
  return fail("it has no END package");
}

// Returns a copy with the package header still on it, as ForEachOp expects. Later forms packages
// of the same list are not looked at, so the functions built on this one describe the first only.
Bytes FirstFormsPackage(const Bytes &package_list) {
  if (package_list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return {};
  size_t end = U32(package_list.data() + 16);
  // A stated length larger than the data is cut to what is there. This walk is more lenient than
  // CheckPackageListFraming, because the constructor reads lists before anything has checked them.
  if (end > package_list.size()) end = package_list.size();
  size_t at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (at + 4 <= end) {
    size_t length = U32(package_list.data() + at) & 0xFFFFFF;
    uint8_t type = package_list[at + 3];
    if (length < 4 || length > end - at || type == EFI_HII_PACKAGE_END) return {};
    if (type == EFI_HII_PACKAGE_FORMS) return Bytes(package_list.begin() + at, package_list.begin() + at + length);
    at += length;
  }
  return {};
}

std::vector<FormsVarstore> ReadFormsVarstores(const Bytes &package_list) {
  Bytes forms = FirstFormsPackage(package_list);
  std::vector<FormsVarstore> out;
  // Set when the first walk meets a name/value store. Without one, the second walk over the whole
  // package is left out.
  bool name_value = false;
  // Only varstore ops make a record: the walk passes over every other op without building
  // anything (a package is mostly questions and options).
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    const uint8_t *end = op + length;
    // The fixed part of this op is 22 bytes and the name fills the rest, so a shorter op has no
    // complete id, GUID and size and makes no record.
    if (op[0] == EFI_IFR_VARSTORE_OP && length >= 22) {
      FormsVarstore &v = out.emplace_back();
      v.kind = FormsVarstore::Buffer;
      memcpy(&v.guid, op + 2, 16);
      v.id = U16(op + 18);
      v.size = U16(op + 20);
      v.name = AsciiName(op + 22, end);
    } else if (op[0] == EFI_IFR_VARSTORE_NAME_VALUE_OP && length >= 20) {
      FormsVarstore &v = out.emplace_back();
      v.kind = FormsVarstore::NameValue;
      v.id = U16(op + 2);
      memcpy(&v.guid, op + 4, 16);
      name_value = true;
    } else if (op[0] == EFI_IFR_VARSTORE_EFI_OP && length >= 26) {
      FormsVarstore &v = out.emplace_back();
      v.kind = FormsVarstore::Efi;
      v.id = U16(op + 2);
      memcpy(&v.guid, op + 4, 16);
      v.attributes = U32(op + 20);
      v.size = U16(op + 24);
      v.name = AsciiName(op + 26, end);
    }
  });
  // The names of name/value varstores and their widths, from the questions that use them.
  if (name_value)
    ForEachOp(forms, [&](const uint8_t *op, size_t length) {
      // Thirteen bytes cover the op header and the common question fields, so the ids read below
      // are present.
      if (!IsQuestion(op[0]) || length < 13) return;
      // The two bytes at offset 10 mean different things by store kind: a byte offset in a buffer
      // store, but the string id of the name in a name/value store. If two questions use one name,
      // the later width stands.
      uint16_t store = U16(op + 8);
      for (FormsVarstore &v : out)
        if (v.kind == FormsVarstore::NameValue && v.id == store) v.name_widths[U16(op + 10)] = QuestionWidth(op, length);
    });
  return out;
}

Bytes VarstoreDefaultImage(const Bytes &package_list, const FormsVarstore &store, DefaultClass which) {
  // Bytes that no question gives a default stay zero.
  Bytes image(store.size, 0);
  Bytes forms = FirstFormsPackage(package_list);
  // The question being read (its offset and width) while its scope is open, with the
  // defaults of each class found so far: the last one of a class wins.
  struct Open {
    // The depth inside the question's scope, used to recognise the END op that closes it.
    size_t depth;
    uint16_t offset;
    uint16_t width;
    std::optional<uint64_t> standard, manufacturing;
  };
  std::vector<Open> open;
  size_t depth = 0;
  // A question without a manufacturing default takes its standard one there.
  auto lay = [&](const Open &q) {
    // Which class is wanted matters only here. With a standard default of 1 and a manufacturing
    // one of 3, the manufacturing image gets 3; without the 3 it gets 1. With neither, the image
    // is left alone.
    std::optional<uint64_t> value = q.standard;
    if (which == DefaultClass::Manufacturing && q.manufacturing) value = q.manufacturing;
    if (!value) return;
    // The value is laid low byte first and clipped to the image: 0x0102 of width 2 at offset 4
    // puts 02 at 4 and 01 at 5. A value holds at most eight bytes, so the rest of a wider question
    // stays zero.
    for (uint16_t i = 0; i < q.width && size_t(q.offset) + i < image.size() && i < 8; i++)
      image[q.offset + i] = uint8_t(*value >> (8 * i));
  };
  auto constant = [](const uint8_t *op, size_t from, size_t length) {
    uint64_t value = 0;
    // Collects up to eight little-endian bytes and stops at the end of the op, so a short value is
    // extended with zeros.
    for (size_t i = from; i < length && i < from + 8; i++) value |= uint64_t(op[i]) << (8 * (i - from));
    return value;
  };
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    bool scope = op[1] & EFI_IFR_SCOPE_BIT;
    if (op[0] == EFI_IFR_END_OP) {
      // Only the END of the question's own scope settles it. An END at a greater depth closes
      // something nested in the question, such as a condition around some options.
      if (!open.empty() && open.back().depth == depth) {
        lay(open.back());
        open.pop_back();
      }
      // A surplus END must not take the unsigned depth below zero.
      if (depth) depth--;
      return;
    }
    if (IsQuestion(op[0]) && length >= 13 && U16(op + 8) == store.id) {
      // The scope is entered by the increment at the end of this visit, so the depth inside the
      // question is one more than the depth now. A question met at depth 2 is closed by the END
      // seen at depth 3.
      Open q{depth + 1, U16(op + 10), QuestionWidth(op, length), {}, {}};
      if (op[0] == EFI_IFR_CHECKBOX_OP && length >= 14) {
        // A checkbox states its defaults in its flags. A default op inside its scope comes later
        // and replaces them.
        if (op[13] & EFI_IFR_CHECKBOX_DEFAULT) q.standard = 1;
        if (op[13] & EFI_IFR_CHECKBOX_DEFAULT_MFG) q.manufacturing = 1;
      }
      // A question without a scope can have no options or default ops following it, so its value
      // is settled at once.
      if (scope) open.push_back(q);
      else lay(q);
    } else if (!open.empty() && op[0] == EFI_IFR_ONE_OF_OPTION_OP && length >= 7) {
      // An option op has its flags at offset 4 and its value from offset 6. One option can be the
      // default of both classes, so the two flags are tested separately.
      if (op[4] & EFI_IFR_OPTION_DEFAULT) open.back().standard = constant(op, 6, length);
      if (op[4] & EFI_IFR_OPTION_DEFAULT_MFG) open.back().manufacturing = constant(op, 6, length);
    } else if (!open.empty() && op[0] == EFI_IFR_DEFAULT_OP && length >= 6 && op[4] <= EFI_IFR_TYPE_BOOLEAN) {
      // Only the number types and boolean get here; defaults of the other types do not fit the
      // 64-bit value. This op has the default id at offset 2, the type at 4 and the value from 5,
      // one byte earlier than in an option.
      uint16_t id = U16(op + 2);
      if (id == EFI_HII_DEFAULT_CLASS_STANDARD) open.back().standard = constant(op, 5, length);
      if (id == EFI_HII_DEFAULT_CLASS_MANUFACTURING) open.back().manufacturing = constant(op, 5, length);
    }
    // Done after the op is handled, so an op that opens a scope is itself treated at the outer
    // depth.
    if (scope) depth++;
  });
  return image;
}

std::map<uint16_t, Bytes> NameValueDefaults(const Bytes &package_list, const FormsVarstore &store) {
  std::map<uint16_t, Bytes> out;
  // Each declared name gets zeros of its width first, so names without a default are in the result
  // too.
  for (auto [name, width] : store.name_widths) out[name] = Bytes(width, 0);
  Bytes forms = FirstFormsPackage(package_list);
  // Zero stands for no open question, which works because 0 is not a valid string id.
  uint16_t open = 0;  // the name whose question's scope is open
  size_t open_depth = 0, depth = 0;
  auto put = [&](uint64_t value) {
    Bytes &b = out[open];
    // Writes the low bytes of the value up to the width of the name; a name wider than eight bytes
    // keeps zeros in the rest.
    for (size_t i = 0; i < b.size() && i < 8; i++) b[i] = uint8_t(value >> (8 * i));
  };
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    bool scope = op[1] & EFI_IFR_SCOPE_BIT;
    if (op[0] == EFI_IFR_END_OP) {
      // Nothing is settled at the END here: defaults were written as they were met, so leaving the
      // scope only stops later options from being taken.
      if (open && depth == open_depth) open = 0;
      if (depth) depth--;
      return;
    }
    if (IsQuestion(op[0]) && length >= 13 && U16(op + 8) == store.id) {
      uint16_t name = U16(op + 10);
      if (op[0] == EFI_IFR_CHECKBOX_OP && length >= 14 && (op[13] & EFI_IFR_CHECKBOX_DEFAULT)) {
        // The name is opened just for this write, since put stores into whichever name is open. If
        // the question has a scope, it is opened again below.
        open = name;
        put(1);
        open = 0;
      }
      if (scope) {
        open = name;
        // As in VarstoreDefaultImage, the scope is counted only at the end of this visit, hence
        // the added one.
        open_depth = depth + 1;
      }
    } else if (open && op[0] == EFI_IFR_ONE_OF_OPTION_OP && length >= 7 && (op[4] & EFI_IFR_OPTION_DEFAULT)) {
      uint64_t value = 0;
      for (size_t i = 6; i < length && i < 14; i++) value |= uint64_t(op[i]) << (8 * (i - 6));
      put(value);
    }
    if (scope) depth++;
  });
  return out;
}

std::vector<FormsQuestion> ReadFormsQuestions(const Bytes &package_list) {
  std::vector<FormsQuestion> out;
  // The ops are visited inside a temporary copy of the package, which lives until the walk
  // returns. The values are therefore copied out, and no pointer to an op may be kept.
  ForEachOp(FirstFormsPackage(package_list), [&](const uint8_t *op, size_t length) {
    if (!IsQuestion(op[0]) || length < 13) return;
    FormsQuestion q;
    q.op = op[0];
    q.id = U16(op + 6);
    q.varstore = U16(op + 8);
    // Left uninterpreted here: it is an offset or a name's string id, depending on the kind of
    // store, and ReadQuestion and WriteQuestion decide which.
    q.info = U16(op + 10);
    q.flags = op[12];
    q.width = QuestionWidth(op, length);
    // A date or time kept in the clock or the wake-up timer has no varstore of the driver.
    if ((q.op == EFI_IFR_DATE_OP || q.op == EFI_IFR_TIME_OP) && length >= 14 && (op[13] & EFI_QF_DATE_STORAGE))
      q.varstore = 0;
    out.push_back(q);
  });
  return out;
}

// --- The driver ----------------------------------------------------------------------------

HiiFormsDriver::HiiFormsDriver(EFI_SYSTEM_TABLE *system_table, const EFI_GUID &device_guid,
                               std::vector<Bytes> package_lists, Storage storage)
    : st_(system_table), device_guid_(device_guid), package_lists_(std::move(package_lists)), storage_(storage) {
  // The two vectors run in parallel: the handle at an index belongs to the list at that index.
  // Null means that the list is not registered.
  hii_handles_.assign(package_lists_.size(), nullptr);
  // Stores and questions can be learned from the bytes alone. The texts of the name/value names
  // need the registered strings and follow in Install through LearnNames.
  for (size_t i = 0; i < package_lists_.size(); i++) LearnList(i);
  // A vendor hardware node with the driver's GUID, then the end node.
  device_path_.assign(20 + 4, 0);
  device_path_[0] = HARDWARE_DEVICE_PATH;
  device_path_[1] = HW_VENDOR_DP;
  // Four bytes of node header and sixteen of GUID. The high byte of the length is already zero
  // from the fill, as it is for the end node.
  device_path_[2] = 20;
  memcpy(device_path_.data() + 4, &device_guid_, 16);
  device_path_[20] = END_DEVICE_PATH_TYPE;
  device_path_[21] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  device_path_[22] = 4;
  instance_.protocol.ExtractConfig = ThunkExtract;
  instance_.protocol.RouteConfig = ThunkRoute;
  instance_.protocol.Callback = ThunkCallback;
  // The thunks find the driver through this pointer, and Install registers the address of the
  // instance, so the object must stay at one address while it is installed.
  instance_.owner = this;
}

// Nothing is uninstalled here. Uninstall has to be called before the object goes away, because the
// installed interfaces point to its members.
HiiFormsDriver::~HiiFormsDriver() = default;

bool HiiFormsDriver::Install(std::string *error) {
  EFI_BOOT_SERVICES *bs = st_->BootServices;
  // With a null handle this call creates one, and the next call adds the configuration protocol to
  // the same handle. The device path has to be there before the lists are registered, since the
  // database uses the handle to tie a list to its device.
  EFI_STATUS s = bs->InstallProtocolInterface(&handle_, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                              device_path_.data());
  if (!EFI_ERROR(s))
    s = bs->InstallProtocolInterface(&handle_, &gEfiHiiConfigAccessProtocolGuid, EFI_NATIVE_INTERFACE,
                                     &instance_.protocol);
  // A failure here or below undoes nothing by itself. Uninstall copes with a partial state,
  // because it goes by the handles that were filled in.
  if (EFI_ERROR(s)) {
    if (error) *error = "cannot install the forms driver's protocols";
    return false;
  }
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db)))) {
    if (error) *error = "no HII database to register the forms with";
    return false;
  }
  for (size_t i = 0; i < package_lists_.size(); i++) {
    const Bytes &list = package_lists_[i];
    // The database gets only a pointer and takes the size from the header, so a header that
    // promises more than the vector holds must be refused first.
    if (list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || U32(list.data() + 16) != list.size()) {
      if (error) *error = "a package list's header does not give its length";
      return false;
    }
    EFI_HII_HANDLE h = nullptr;
    s = db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()), handle_, &h);
    if (EFI_ERROR(s)) {
      if (error) *error = "the HII database refused a package list";
      return false;
    }
    hii_handles_[i] = h;
  }
  // Has to follow the registration: the names are fetched as strings through the handles just
  // stored.
  LearnNames();
  return true;
}

// Takes things down in the reverse order of Install: the package lists first, while the driver
// handle they belong to still exists, then the two protocols.
void HiiFormsDriver::Uninstall() {
  EFI_BOOT_SERVICES *bs = st_->BootServices;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (!EFI_ERROR(bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db))))
    for (EFI_HII_HANDLE &h : hii_handles_) {
      if (h) db->RemovePackageList(db, h);
      // Cleared so that a second call does not remove the list again and the other methods see it
      // as unregistered.
      h = nullptr;
    }
  if (handle_) {
    bs->UninstallProtocolInterface(handle_, &gEfiHiiConfigAccessProtocolGuid, &instance_.protocol);
    bs->UninstallProtocolInterface(handle_, &gEfiDevicePathProtocolGuid, device_path_.data());
    handle_ = nullptr;
  }
}

// The names of name/value varstores are strings of the package list.
void HiiFormsDriver::LearnNames() {
  // Safe to repeat is not assumed by name but by the maps below: a second run overwrites widths
  // and names with the current ones and keeps stored values.
  EFI_HII_STRING_PROTOCOL *strings = nullptr;
  if (EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr,
                                                  reinterpret_cast<void **>(&strings))))
    return;
  for (Store &s : stores_) {
    if (s.decl.kind != FormsVarstore::NameValue) continue;
    for (auto [id, width] : s.decl.name_widths) {
      // One store may be known under ids in several lists. The first registered list that can
      // supply the string settles the name, and the rest are not asked.
      for (const auto &[list, varstore] : s.ids) {
        EFI_HII_HANDLE h = list < hii_handles_.size() ? hii_handles_[list] : nullptr;
        if (!h) continue;
        CHAR16 text[128] = {};
        UINTN size = sizeof(text) - sizeof(CHAR16);  // the last character stays the terminator
        // A string that is missing in this language or too long for the buffer is passed over, and
        // the next list is tried.
        if (EFI_ERROR(strings->GetString(strings, "en-US", h, id, text, &size, nullptr))) continue;
        std::u16string name(text);
        if (name.empty()) continue;
        (void)varstore;
        // Three maps serve different callers: the width by text is for configuration strings, the
        // text by string id is for questions, and the values by text are the storage in memory.
        s.name_width[name] = width;
        s.name_of[id] = name;
        // An existing value is kept, so learning the names again after an update does not reset
        // settings.
        if (!s.names.count(name)) s.names[name] = Bytes(width, 0);
        break;
      }
    }
  }
}

HiiFormsDriver::Store *HiiFormsDriver::FindStore(const EFI_GUID &guid, const std::u16string *name) {
  for (Store &s : stores_) {
    if (!EfiGuidEqual(&s.decl.guid, &guid)) continue;
    // A name/value store is chosen by GUID alone, because its request names the values and not the
    // store.
    if (s.decl.kind == FormsVarstore::NameValue) return &s;
    // A buffer store needs both GUID and name. The declared name is plain bytes, so it is widened
    // to 16-bit characters for the comparison.
    if (name && std::u16string(s.decl.name.begin(), s.decl.name.end()) == *name) return &s;
  }
  return nullptr;
}

// A null name stands for the store's own name, as used for buffer stores; for a name/value store
// the caller passes the name of one value. False means that there is no such value.
bool HiiFormsDriver::ReadStore(const Store &s, const std::u16string *name, Bytes *out) const {
  std::u16string variable = name ? *name : std::u16string(s.decl.name.begin(), s.decl.name.end());
  if (storage_ == Storage::Memory) {
    if (s.decl.kind == FormsVarstore::Buffer) {
      *out = s.memory;
      return true;
    }
    auto it = s.names.find(variable);
    if (it == s.names.end()) return false;
    *out = it->second;
    return true;
  }
  EFI_RUNTIME_SERVICES *rt = st_->RuntimeServices;
  // The first call offers no space so that it reports the needed size. EFI_BUFFER_TOO_SMALL is
  // therefore the expected answer, and any other, such as a missing variable, means there is
  // nothing to read.
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_GUID guid = s.decl.guid;
  // GetVariable takes pointers that are not const, so it gets local copies of the name and the
  // GUID.
  std::u16string z = variable;
  EFI_STATUS st = rt->GetVariable(z.data(), &guid, &attributes, &size, nullptr);
  if (st != EFI_BUFFER_TOO_SMALL) return false;
  out->assign(size, 0);
  return rt->GetVariable(z.data(), &guid, &attributes, &size, out->data()) == EFI_SUCCESS;
}

bool HiiFormsDriver::WriteStore(Store &s, const std::u16string *name, const Bytes &bytes) {
  std::u16string variable = name ? *name : std::u16string(s.decl.name.begin(), s.decl.name.end());
  if (storage_ == Storage::Memory) {
    // The whole value is replaced, including its size. Callers that change only part of a store
    // read it first and pass the merged bytes.
    if (s.decl.kind == FormsVarstore::Buffer) s.memory = bytes;
    else s.names[variable] = bytes;
    return true;
  }
  EFI_GUID guid = s.decl.guid;
  std::u16string z = variable;
  uint32_t attributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  return st_->RuntimeServices->SetVariable(z.data(), &guid, attributes, bytes.size(), const_cast<uint8_t *>(bytes.data())) ==
         EFI_SUCCESS;
}

EFI_STRING HiiFormsDriver::PoolString(const std::u16string &text) {
  void *p = nullptr;
  // The text is put in pool memory because the caller of ExtractConfig owns the result and frees
  // it. The extra character is the terminator, which c_str supplies for the copy.
  if (EFI_ERROR(st_->BootServices->AllocatePool(EfiBootServicesData, (text.size() + 1) * 2, &p))) return nullptr;
  memcpy(p, text.c_str(), (text.size() + 1) * 2);
  return static_cast<EFI_STRING>(p);
}

EFI_STATUS HiiFormsDriver::Extract(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results) {
  // Counted before any check, so refused calls are included.
  extract_calls_++;
  if (!progress || !results) return EFI_INVALID_PARAMETER;
  *results = nullptr;
  if (!request) {
    *progress = nullptr;
    // There is no request for all stores at once: a null request is answered as not found.
    return EFI_NOT_FOUND;
  }
  std::u16string r(request);
  *progress = const_cast<CHAR16 *>(request);
  Header h;
  // From here to the end the progress pointer stays at the start of the request, so each failure
  // reports that nothing was processed.
  if (!ParseHeader(r, 0, &h)) return EFI_INVALID_PARAMETER;
  // The whole device path is compared, end node included. Another driver may use the same store
  // GUID, and this tells its requests apart.
  if (h.path != device_path_) return EFI_NOT_FOUND;
  Store *s = FindStore(h.guid, h.has_name ? &h.name : nullptr);
  if (!s) return EFI_NOT_FOUND;
  // The answer repeats the request's header as it was written and then adds a value to each
  // element.
  std::u16string answer = r.substr(0, h.end);
  std::vector<std::u16string> pieces = Pieces(r, h.end);
  if (s->decl.kind == FormsVarstore::NameValue) {
    // A request of the header alone asks for every name.
    if (pieces.empty())
      for (const auto &[name, width] : s->name_width) pieces.push_back(name);
    for (const std::u16string &name : pieces) {
      // Only the names the forms declare: a request may not read other variables of the GUID.
      auto w = s->name_width.find(name);
      // The declared width in this map is also needed below to format the value.
      if (w == s->name_width.end()) return EFI_NOT_FOUND;
      Bytes value;
      if (!ReadStore(*s, &name, &value)) return EFI_NOT_FOUND;
      // A stored value of another size is padded with zeros or cut to the declared width, so the
      // answer has the width the forms expect.
      value.resize(w->second, 0);
      // A width above eight bytes cannot be a number and is written as text, four digits a
      // character. Route makes the same choice by the same limit, so an answer can be routed back.
      answer += u"&" + name + u"=" + (w->second > 8 ? BytesToTextDigits(value) : BytesToNumberDigits(value));
    }
  } else {
    Bytes value;
    if (!ReadStore(*s, nullptr, &value)) return EFI_NOT_FOUND;
    // A header alone asks for the whole store, so one window over all of it is made up. The width
    // is written as a two-byte number: a size of 258 gives "0102".
    if (pieces.empty()) pieces = {u"OFFSET=0", u"WIDTH=" + BytesToNumberDigits({uint8_t(value.size()), uint8_t(value.size() >> 8)})};
    if (pieces.size() % 2) return EFI_INVALID_PARAMETER;  // an OFFSET without its WIDTH
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      uint64_t offset = 0, width = 0;
      // The numbers begin after the seven characters of "OFFSET=" and the six of "WIDTH=". The
      // offset is tested first, so the subtraction cannot wrap, and a huge width cannot overflow a
      // sum.
      if (!StartsAt(pieces[i], 0, u"OFFSET=") || !StartsAt(pieces[i + 1], 0, u"WIDTH=") ||
          !ParseHexNumber(pieces[i].substr(7), &offset) || !ParseHexNumber(pieces[i + 1].substr(6), &width) ||
          width == 0 || offset > value.size() || width > value.size() - offset)
        return EFI_INVALID_PARAMETER;
      Bytes window(value.begin() + long(offset), value.begin() + long(offset + width));
      // The offset and width are echoed as written. If bytes 2 and 3 hold 34 12, "OFFSET=2" and
      // "WIDTH=2" give "&OFFSET=2&WIDTH=2&VALUE=1234".
      answer += u"&" + pieces[i] + u"&" + pieces[i + 1] + u"&VALUE=" + BytesToNumberDigits(window);
    }
  }
  *results = PoolString(answer);
  if (!*results) return EFI_OUT_OF_RESOURCES;
  *progress = const_cast<CHAR16 *>(request) + r.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiFormsDriver::Route(const CHAR16 *configuration, EFI_STRING *progress) {
  route_calls_++;
  if (!configuration || !progress) return EFI_INVALID_PARAMETER;
  std::u16string c(configuration);
  // Recorded before parsing, so the log also holds configurations that are then refused.
  routed_.push_back(c);
  *progress = const_cast<CHAR16 *>(configuration);
  Header h;
  if (!ParseHeader(c, 0, &h)) return EFI_INVALID_PARAMETER;
  if (h.path != device_path_) return EFI_NOT_FOUND;
  Store *s = FindStore(h.guid, h.has_name ? &h.name : nullptr);
  if (!s) return EFI_NOT_FOUND;
  std::vector<std::u16string> pieces = Pieces(c, h.end);
  if (s->decl.kind == FormsVarstore::NameValue) {
    // Every piece is checked before anything is written: a bad one changes nothing.
    std::vector<std::pair<std::u16string, Bytes>> writes;
    for (const std::u16string &piece : pieces) {
      // The first '=' divates name from digits; any later one belongs to the digits and fails
      // their check.
      size_t eq = piece.find(u'=');
      if (eq == std::u16string::npos) return EFI_INVALID_PARAMETER;
      std::u16string name = piece.substr(0, eq), digits = piece.substr(eq + 1);
      auto w = s->name_width.find(name);
      if (w == s->name_width.end()) return EFI_NOT_FOUND;
      bool text = w->second > 8;
      // Text needs whole groups of four digits, while a number may have any count of digits if its
      // value fits the width.
      if (text ? !TextDigitsFit(digits, w->second) : !ValueDigitsFit(digits, w->second)) return EFI_INVALID_PARAMETER;
      writes.emplace_back(name, text ? TextDigitsToBytes(digits, w->second) : NumberDigitsToBytes(digits, w->second));
    }
    for (const auto &[name, value] : writes)
      if (!WriteStore(*s, &name, value)) return EFI_DEVICE_ERROR;
  } else {
    Bytes value;
    // A store that does not exist yet starts out as zeros of its declared size, and the routed
    // windows are laid over that.
    if (!ReadStore(*s, nullptr, &value)) value.clear();
    if (value.size() < s->decl.size) value.resize(s->decl.size, 0);
    // A store the forms give no size is as large as the routing makes it, up to 64 KiB.
    size_t limit = s->decl.size ? s->decl.size : 0x10000;
    if (pieces.size() % 3) return EFI_INVALID_PARAMETER;  // OFFSET, WIDTH and VALUE go together
    for (size_t i = 0; i + 3 <= pieces.size(); i += 3) {
      uint64_t offset = 0, width = 0;
      if (!StartsAt(pieces[i], 0, u"OFFSET=") || !StartsAt(pieces[i + 1], 0, u"WIDTH=") ||
          !StartsAt(pieces[i + 2], 0, u"VALUE=") || !ParseHexNumber(pieces[i].substr(7), &offset) ||
          !ParseHexNumber(pieces[i + 1].substr(6), &width) || width == 0 || offset > limit ||
          width > limit - offset || !ValueDigitsFit(pieces[i + 2].substr(6), width))
        return EFI_INVALID_PARAMETER;
      // Only a store without a declared size can grow here, because otherwise the limit is the
      // declared size, which the value already has.
      if (value.size() < offset + width) value.resize(offset + width, 0);
      Bytes bytes = NumberDigitsToBytes(pieces[i + 2].substr(6), width);
      // The windows go into a local copy that is written once after the loop. A bad element in the
      // middle leaves the store as it was, and bytes outside the windows keep their values.
      memcpy(value.data() + offset, bytes.data(), width);
    }
    if (!WriteStore(*s, nullptr, value)) return EFI_DEVICE_ERROR;
  }
  *progress = const_cast<CHAR16 *>(configuration) + c.size();
  return EFI_SUCCESS;
}

// --- Callbacks -----------------------------------------------------------------------------

EFI_STATUS HiiFormsDriver::Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID question, uint8_t type,
                                    EFI_IFR_TYPE_VALUE *value, EFI_BROWSER_ACTION_REQUEST *request) {
  // Each callback is logged before it is answered, with 0 in place of a missing value.
  callbacks_.push_back({action, question, type, value ? value->u64 : 0});
  CallbackCall call{action, question, type, value, request};
  auto handler = handlers_.find(question);
  // A handler replaces the standard answer completely. One that still wants the standard behaviour
  // calls AnswerFromStorage itself.
  if (handler != handlers_.end()) return handler->second(*this, call);
  return AnswerFromStorage(call);
}

// An empty handler removes the entry, which returns the question to AnswerFromStorage.
void HiiFormsDriver::SetQuestionHandler(EFI_QUESTION_ID question, QuestionHandler handler) {
  if (handler) handlers_[question] = std::move(handler);
  else handlers_.erase(question);
}

EFI_STATUS HiiFormsDriver::AnswerFromStorage(const CallbackCall &call) {
  switch (call.action) {
    case EFI_BROWSER_ACTION_RETRIEVE: {
      const QuestionPlace *q = FindQuestion(call.question);
      // A password is the engine's to keep (it stores an encoded copy); the driver never
      // hands out its text.
      if (!q || !call.value || q->question.op == EFI_IFR_PASSWORD_OP) return EFI_SUCCESS;
      Bytes bytes;
      // If the question cannot be read or converted, the value stays as the browser passed it and
      // the call still succeeds.
      if (ReadQuestion(call.question, &bytes)) BytesToValue(*q, call.type, bytes, call.value);
      return EFI_SUCCESS;
    }
    // A change is the browser's until the user saves: it reaches the storage through
    // RouteConfig then, and a discard leaves the storage as it was. A driver that acts on
    // a change at once stores it itself (StoreAnswer).
    case EFI_BROWSER_ACTION_CHANGING:
    case EFI_BROWSER_ACTION_CHANGED:
    case EFI_BROWSER_ACTION_FORM_OPEN:
    case EFI_BROWSER_ACTION_FORM_CLOSE:
    case EFI_BROWSER_ACTION_SUBMITTED:
      return EFI_SUCCESS;
    default:
      // Defaults come from the forms themselves.
      return EFI_UNSUPPORTED;
  }
}

bool HiiFormsDriver::StoreAnswer(const CallbackCall &call) {
  const QuestionPlace *q = FindQuestion(call.question);
  // The driver never stores a password's text.
  if (!q || !call.value || q->question.op == EFI_IFR_PASSWORD_OP) return false;
  Bytes bytes;
  // The conversion runs first, so a value that does not suit its type or the question's width
  // writes nothing.
  return ValueToBytes(*q, call.type, call.value, &bytes) && WriteQuestion(call.question, bytes);
}

// The first question with the id wins, in the order the lists were learned. The pointer leads into
// the vector, so it must not be kept across LearnList or ForgetQuestionsOf, which move its
// elements.
const HiiFormsDriver::QuestionPlace *HiiFormsDriver::FindQuestion(EFI_QUESTION_ID question) const {
  for (const QuestionPlace &q : questions_)
    if (q.question.id == question) return &q;
  return nullptr;
}

HiiFormsDriver::Store *HiiFormsDriver::StoreOf(size_t list, uint16_t varstore) {
  // Varstore id 0 means that the question has no store, as ReadFormsQuestions sets for dates and
  // times kept in the clock.
  if (!varstore) return nullptr;
  for (Store &s : stores_)
    for (const auto &id : s.ids)
      if (id.first == list && id.second == varstore) return &s;
  return nullptr;
}

const HiiFormsDriver::Store *HiiFormsDriver::StoreOf(size_t list, uint16_t varstore) const {
  // Shares the lookup with the other overload. The cast does no harm, since the lookup changes
  // nothing and the result is const again.
  return const_cast<HiiFormsDriver *>(this)->StoreOf(list, varstore);
}

bool HiiFormsDriver::ReadQuestion(EFI_QUESTION_ID question, Bytes *value) const {
  const QuestionPlace *q = FindQuestion(question);
  const Store *s = q ? StoreOf(q->list, q->question.varstore) : nullptr;
  if (!s || !q->question.width) return false;
  uint16_t width = q->question.width;
  Bytes bytes;
  if (s->decl.kind == FormsVarstore::NameValue) {
    // The map is filled by LearnNames, so a name/value question cannot be read before its list is
    // registered and its string found.
    auto name = s->name_of.find(q->question.info);
    if (name == s->name_of.end() || !ReadStore(*s, &name->second, &bytes)) return false;
    bytes.resize(width, 0);
    *value = bytes;
    return true;
  }
  if (!ReadStore(*s, nullptr, &bytes)) return false;
  size_t offset = q->question.info;
  // A stored value too short for the question is a failure here and is not padded.
  if (offset > bytes.size() || width > bytes.size() - offset) return false;
  value->assign(bytes.begin() + long(offset), bytes.begin() + long(offset + width));
  return true;
}

bool HiiFormsDriver::WriteQuestion(EFI_QUESTION_ID question, const Bytes &value) {
  const QuestionPlace *q = FindQuestion(question);
  Store *s = q ? StoreOf(q->list, q->question.varstore) : nullptr;
  // A longer value is refused instead of cut, so that no part of it is lost unnoticed; a shorter
  // one is extended with zeros below.
  if (!s || !q->question.width || value.size() > q->question.width) return false;
  Bytes bytes = value;
  bytes.resize(q->question.width, 0);
  if (s->decl.kind == FormsVarstore::NameValue) {
    auto name = s->name_of.find(q->question.info);
    return name != s->name_of.end() && WriteStore(*s, &name->second, bytes);
  }
  Bytes image;
  // The whole image is read, changed in one place and written back, because a store is written as
  // a unit and the other questions' bytes must survive.
  if (!ReadStore(*s, nullptr, &image)) image.clear();
  if (image.size() < s->decl.size) image.resize(s->decl.size, 0);
  size_t offset = q->question.info;
  if (offset > image.size() || bytes.size() > image.size() - offset) return false;
  memcpy(image.data() + offset, bytes.data(), bytes.size());
  return WriteStore(*s, nullptr, image);
}

// Strings belong to a package list, so the question's own list supplies the handle. The result is
// null when that list is not registered or there is no string protocol.
EFI_HII_STRING_PROTOCOL *HiiFormsDriver::StringsOfList(const QuestionPlace &q, EFI_HII_HANDLE *handle) const {
  *handle = q.list < hii_handles_.size() ? hii_handles_[q.list] : nullptr;
  EFI_HII_STRING_PROTOCOL *strings = nullptr;
  if (!*handle || EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr,
                                                              reinterpret_cast<void **>(&strings))))
    return nullptr;
  return strings;
}

bool HiiFormsDriver::ValueToBytes(const QuestionPlace &q, uint8_t type, const EFI_IFR_TYPE_VALUE *value,
                                  Bytes *out) const {
  size_t width = q.question.width;
  // The members of the value union share one address, so its first bytes are the low bytes of
  // whichever number is in use.
  const uint8_t *raw = reinterpret_cast<const uint8_t *>(value);
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: case EFI_IFR_TYPE_NUM_SIZE_16: case EFI_IFR_TYPE_NUM_SIZE_32:
    case EFI_IFR_TYPE_NUM_SIZE_64: case EFI_IFR_TYPE_BOOLEAN: case EFI_IFR_TYPE_TIME: case EFI_IFR_TYPE_DATE:
      // The width comes from the question and not from the type the browser passes, so it has to
      // be limited to the eight bytes a number can fill.
      if (width > sizeof(uint64_t)) return false;
      out->assign(raw, raw + width);
      return true;
    case EFI_IFR_TYPE_BUFFER:
      // An ordered list's entries: the value is as wide as the question.
      out->assign(raw, raw + width);
      return true;
    case EFI_IFR_TYPE_STRING: {
      EFI_HII_HANDLE h = nullptr;
      EFI_HII_STRING_PROTOCOL *strings = StringsOfList(q, &h);
      if (!strings || !value->string) return false;
      // One character more than the question holds, for the terminator: a width of 40 gives 21
      // characters.
      std::vector<CHAR16> text(width / 2 + 1, 0);
      UINTN size = text.size() * sizeof(CHAR16);
      EFI_STATUS st = strings->GetString(strings, "en-US", h, value->string, text.data(), &size, nullptr);
      // A text longer than the question is cut to its width, as the engine cuts it.
      if (st == EFI_BUFFER_TOO_SMALL) {
        // The failed call left the needed size behind, so the second call can fetch the whole
        // text.
        std::vector<CHAR16> whole(size / sizeof(CHAR16) + 1, 0);
        st = strings->GetString(strings, "en-US", h, value->string, whole.data(), &size, nullptr);
        // The last character of the cut text is not written and stays zero, so the text remains
        // terminated.
        for (size_t i = 0; i + 1 < text.size(); i++) text[i] = whole[i];
      }
      if (EFI_ERROR(st)) return false;
      out->assign(width, 0);
      // Copies up to the terminator. The bytes after it stay zero, which BytesToValue takes as the
      // end of the text.
      for (size_t i = 0; i * 2 + 1 < width && text[i]; i++) {
        (*out)[i * 2] = uint8_t(text[i]);
        (*out)[i * 2 + 1] = uint8_t(text[i] >> 8);
      }
      return true;
    }
    default:
      return false;
  }
}

bool HiiFormsDriver::BytesToValue(const QuestionPlace &q, uint8_t type, const Bytes &bytes,
                                  EFI_IFR_TYPE_VALUE *value) {
  size_t width = q.question.width;
  if (bytes.size() < width) return false;
  uint8_t *raw = reinterpret_cast<uint8_t *>(value);
  switch (type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: case EFI_IFR_TYPE_NUM_SIZE_16: case EFI_IFR_TYPE_NUM_SIZE_32:
    case EFI_IFR_TYPE_NUM_SIZE_64: case EFI_IFR_TYPE_BOOLEAN: case EFI_IFR_TYPE_TIME: case EFI_IFR_TYPE_DATE:
      if (width > sizeof(uint64_t)) return false;
      // All eight bytes are cleared first, so a one-byte value does not leave old high bytes for a
      // reader of the wider member.
      memset(raw, 0, sizeof(uint64_t));
      memcpy(raw, bytes.data(), width);
      return true;
    case EFI_IFR_TYPE_BUFFER:
      // The bytes go over the value in place, so the caller must provide room for the full width
      // of the question.
      memcpy(raw, bytes.data(), width);
      return true;
    case EFI_IFR_TYPE_STRING: {
      // The stored text becomes the text of the string the engine handed over, in every
      // language of the list.
      EFI_HII_HANDLE h = nullptr;
      EFI_HII_STRING_PROTOCOL *strings = StringsOfList(q, &h);
      if (!strings || !value->string) return false;
      std::u16string text;
      for (size_t i = 0; i + 1 < width; i += 2) {
        char16_t ch = char16_t(bytes[i] | bytes[i + 1] << 8);
        if (!ch) break;
        text.push_back(ch);
      }
      char languages[256] = {};
      UINTN size = sizeof(languages) - 1;
      // The languages come as one list divided by semicolons, such as "en-US;fr-FR". The buffer's
      // last byte is not offered, so the list is terminated.
      if (EFI_ERROR(strings->GetLanguages(strings, h, languages, &size))) return false;
      bool set = false;
      for (char *language = languages; *language;) {
        char *end = language;
        while (*end && *end != ';') end++;
        // The divider is replaced by a terminator for the call, so that each language is passed as
        // a string of its own without copying it.
        char saved = *end;
        *end = 0;
        // It is enough that one language takes the text; a failure in another does not undo it.
        set |= !EFI_ERROR(strings->SetString(strings, h, value->string, language, text.data(), nullptr));
        *end = saved;
        // After the last language the saved character is the terminator, so the pointer stays on
        // it and the loop ends.
        language = saved ? end + 1 : end;
      }
      return set;
    }
    default:
      return false;
  }
}

// --- Rebuilding the forms ------------------------------------------------------------------

void HiiFormsDriver::LearnList(size_t index) {
  const Bytes &list = package_lists_[index];
  for (const FormsVarstore &v : ReadFormsVarstores(list)) {
    if (v.kind == FormsVarstore::Efi) continue;  // the engine reads those with GetVariable
    // Varstore ids are unique only within one list, so the list index is part of the key.
    std::pair<size_t, uint16_t> id{index, v.id};
    Store *known = nullptr;
    for (Store &s : stores_) {
      // The pair is already known when a list is learned again after an update. The store then
      // keeps its current contents and does not go back to the defaults.
      bool named = std::find(s.ids.begin(), s.ids.end(), id) != s.ids.end();
      // The same buffer store of two lists is one store (one variable).
      bool same = v.kind == FormsVarstore::Buffer && s.decl.kind == FormsVarstore::Buffer &&
                  EfiGuidEqual(&s.decl.guid, &v.guid) && s.decl.name == v.name;
      if (named || same) {
        known = &s;
        if (!named) s.ids.push_back(id);
        break;
      }
    }
    if (known) {
      // A rebuilt list may use more names of its name/value store.
      for (auto [name, width] : v.name_widths) known->decl.name_widths[name] = width;
      continue;
    }
    Store s;
    s.decl = v;
    s.ids.push_back(id);
    // The starting contents for storage in memory are the defaults of the forms. With variables,
    // ReadStore does not use them.
    if (v.kind == FormsVarstore::Buffer) s.memory = VarstoreDefaultImage(list, v);
    stores_.push_back(std::move(s));
  }
  // Questions are appended without a search for earlier ones, so ForgetQuestionsOf has to run
  // before a list is learned a second time.
  for (const FormsQuestion &q : ReadFormsQuestions(list)) questions_.push_back({index, q});
}

// Removes the questions only. The stores and their values stay, which lets settings survive a
// rebuilt or removed list.
void HiiFormsDriver::ForgetQuestionsOf(size_t index) {
  questions_.erase(std::remove_if(questions_.begin(), questions_.end(),
                                  [index](const QuestionPlace &q) { return q.list == index; }),
                   questions_.end());
}

const Bytes &HiiFormsDriver::package_list(size_t index) const {
  // A static empty list gives the returned reference something that outlives the call when the
  // index is out of range.
  static const Bytes kNone;
  return index < package_lists_.size() ? package_lists_[index] : kNone;
}

EFI_STATUS HiiFormsDriver::UpdatePackages(size_t index, const Bytes &list) {
  if (index >= package_lists_.size() || !hii_handles_[index]) return EFI_NOT_FOUND;
  // The first sixteen bytes are the GUID of the list. An update must keep it, as it says which
  // list the packages belong to.
  if (!CheckPackageListFraming(list, nullptr) || memcmp(list.data(), package_lists_[index].data(), 16) != 0)
    return EFI_INVALID_PARAMETER;
  // Only the packages that changed: the others stay registered as they are.
  std::vector<Bytes> registered = ListPackages(package_lists_[index]);
  Bytes update(sizeof(EFI_HII_PACKAGE_LIST_HEADER), 0);
  memcpy(update.data(), list.data(), 16);
  // Packages are compared as whole byte strings, header included, so a change of one byte sends
  // the complete package.
  for (const Bytes &p : ListPackages(list))
    if (std::find(registered.begin(), registered.end(), p) == registered.end()) update.insert(update.end(), p.begin(), p.end());
  if (update.size() == sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return EFI_SUCCESS;  // nothing changed
  const uint8_t end[4] = {4, 0, 0, EFI_HII_PACKAGE_END};
  update.insert(update.end(), end, end + 4);
  // The header's length covers the header itself, the changed packages and the END package, so it
  // can be filled in only now.
  uint32_t length = uint32_t(update.size());
  memcpy(update.data() + 16, &length, 4);

  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db))))
    return EFI_NOT_READY;
  // The driver knows its new questions before the database tells anyone of them.
  Bytes previous = package_lists_[index];
  package_lists_[index] = list;
  // The old questions go first; otherwise FindQuestion would still find them before the new ones.
  ForgetQuestionsOf(index);
  LearnList(index);
  EFI_STATUS status =
      db->UpdatePackageList(db, hii_handles_[index], reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(update.data()));
  if (EFI_ERROR(status)) {
    // Puts the old list back and learns it again, so the driver's questions match what the
    // database still holds.
    package_lists_[index] = previous;
    ForgetQuestionsOf(index);
    LearnList(index);
    return status;
  }
  // Follows the update because new questions may use strings that the database has only just
  // received.
  LearnNames();
  return EFI_SUCCESS;
}

EFI_STATUS HiiFormsDriver::AddPackageList(const Bytes &list, size_t *index) {
  // The handle exists only after Install, and the new list has to be registered on it.
  if (!handle_) return EFI_NOT_READY;
  if (!CheckPackageListFraming(list, nullptr)) return EFI_INVALID_PARAMETER;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db))))
    return EFI_NOT_READY;
  size_t at = package_lists_.size();
  package_lists_.push_back(list);
  // Keeps the handles parallel to the lists. If the registration fails, this null makes later
  // calls for the index answer not found.
  hii_handles_.push_back(nullptr);
  // As in UpdatePackages, the questions are known before the database announces the list.
  LearnList(at);
  EFI_HII_HANDLE h = nullptr;
  EFI_STATUS status =
      db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()), handle_, &h);
  if (EFI_ERROR(status)) {
    // The slot stays, empty: indexes handed out before remain valid.
    ForgetQuestionsOf(at);
    package_lists_[at].clear();
    return status;
  }
  hii_handles_[at] = h;
  LearnNames();
  if (index) *index = at;
  return EFI_SUCCESS;
}

EFI_STATUS HiiFormsDriver::RemovePackageList(size_t index) {
  if (index >= package_lists_.size() || !hii_handles_[index]) return EFI_NOT_FOUND;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db))))
    return EFI_NOT_READY;
  EFI_STATUS status = db->RemovePackageList(db, hii_handles_[index]);
  // If the database refuses, the driver's own records stay unchanged and still agree with it.
  if (EFI_ERROR(status)) return status;
  // The slot is emptied and not erased, so the indexes of the other lists do not shift. A second
  // removal is answered as not found.
  hii_handles_[index] = nullptr;
  ForgetQuestionsOf(index);
  package_lists_[index].clear();
  return EFI_SUCCESS;
}

Bytes HiiFormsDriver::BufferValue(const std::string &name) const {
  for (const Store &s : stores_) {
    // The GUID is not compared, so of two buffer stores with the same name the first one learned
    // answers. An unknown name gives no bytes.
    if (s.decl.kind != FormsVarstore::Buffer || s.decl.name != name) continue;
    Bytes out;
    ReadStore(s, nullptr, &out);
    return out;
  }
  return {};
}

Bytes HiiFormsDriver::NameValue(const std::u16string &name) const {
  for (const Store &s : stores_) {
    // The names become known in LearnNames, so before Install this finds nothing and returns no
    // bytes.
    if (s.decl.kind != FormsVarstore::NameValue || !s.name_width.count(name)) continue;
    Bytes out;
    ReadStore(s, &name, &out);
    return out;
  }
  return {};
}

// Writes to each buffer store of the name and replaces its whole contents. The bytes are not
// fitted to the declared size.
void HiiFormsDriver::SetBufferValue(const std::string &name, const Bytes &bytes) {
  for (Store &s : stores_)
    if (s.decl.kind == FormsVarstore::Buffer && s.decl.name == name) WriteStore(s, nullptr, bytes);
}

// A name that no store declares is ignored. The bytes are stored as given; Extract and
// ReadQuestion fit them to the declared width when they read.
void HiiFormsDriver::SetNameValue(const std::u16string &name, const Bytes &bytes) {
  for (Store &s : stores_)
    if (s.decl.kind == FormsVarstore::NameValue && s.name_width.count(name)) WriteStore(s, &name, bytes);
}

}  // namespace fwtools
