// A driver with HII forms and configuration access (see hii_forms_driver.h).
#include "tools/ifr/model/hii_forms_driver.h"

#include <cstring>

#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_string.h"

namespace fwtools {

namespace {

uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Calls Visit(op, length) for each op of a forms package (header included in `package`);
// stops at the first op that does not fit.
template <typename F>
void ForEachOp(const Bytes &package, F Visit) {
  if (package.size() < 4) return;
  size_t end = U32(package.data()) & 0xFFFFFF;
  if (end > package.size()) end = package.size();
  size_t p = 4;
  while (p + 2 <= end) {
    size_t length = package[p + 1] & EFI_IFR_LENGTH_MASK;
    if (length < 2 || length > end - p) return;
    Visit(package.data() + p, length);
    p += length;
  }
}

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
  auto byte = [&](size_t at) -> unsigned { return at < length ? op[at] : 0; };
  switch (op[0]) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP: return length > 13 ? uint16_t(1u << (op[13] & 3)) : 0;
    case EFI_IFR_CHECKBOX_OP: return 1;
    case EFI_IFR_PASSWORD_OP: return length >= 17 ? uint16_t(2 * U16(op + 15)) : 0;
    case EFI_IFR_STRING_OP: return uint16_t(2 * byte(14));
    case EFI_IFR_DATE_OP: return 4;
    case EFI_IFR_TIME_OP: return 3;
    case EFI_IFR_ORDERED_LIST_OP: return uint16_t(byte(13));
    default: return 0;
  }
}

std::string AsciiName(const uint8_t *at, const uint8_t *end) {
  std::string name;
  while (at < end && *at) name.push_back(char(*at++));
  return name;
}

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
  Bytes out(width, 0);
  size_t n = digits.size();
  for (size_t i = 0; i < n; i++) {
    int v = HexDigit(digits[n - 1 - i]);
    if (v < 0) break;
    if (i / 2 < width) out[i / 2] |= uint8_t(i & 1 ? v << 4 : v);
  }
  return out;
}

std::u16string BytesToNumberDigits(const Bytes &bytes) {
  std::u16string out;
  for (size_t i = bytes.size(); i-- > 0;) AppendHex(&out, bytes[i], true);
  return out;
}

// A UCS-2 text of four digits a character, in text order.
Bytes TextDigitsToBytes(const std::u16string &digits, size_t width) {
  Bytes out(width, 0);
  for (size_t c = 0; c * 4 + 4 <= digits.size() && c * 2 + 1 < width; c++) {
    unsigned ch = 0;
    for (size_t k = 0; k < 4; k++) ch = ch << 4 | unsigned(HexDigit(digits[c * 4 + k]) & 15);
    out[c * 2] = uint8_t(ch);
    out[c * 2 + 1] = uint8_t(ch >> 8);
  }
  return out;
}

std::u16string BytesToTextDigits(const Bytes &bytes) {
  std::u16string out;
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
  bool has_name = false;
  std::u16string name;
  Bytes path;
  size_t end = 0;  // index just past the header
};

bool ReadHexBytes(const std::u16string &s, size_t *at, Bytes *out) {
  while (*at < s.size() && s[*at] != u'&') {
    if (*at + 1 >= s.size()) return false;
    int hi = HexDigit(s[*at]), lo = HexDigit(s[*at + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(uint8_t(hi << 4 | lo));
    *at += 2;
  }
  return true;
}

bool StartsAt(const std::u16string &s, size_t at, const char16_t *prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  return s.compare(at, n, prefix) == 0;
}

bool ParseHeader(const std::u16string &s, size_t at, Header *h) {
  if (!StartsAt(s, at, u"GUID=")) return false;
  at += 5;
  Bytes guid;
  if (!ReadHexBytes(s, &at, &guid) || guid.size() != 16) return false;
  memcpy(&h->guid, guid.data(), 16);
  if (StartsAt(s, at, u"&NAME=")) {
    at += 6;
    h->has_name = true;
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
  h->end = at;
  return true;
}

// Splits the text after a header at '&' into its pieces (empty pieces dropped).
std::vector<std::u16string> Pieces(const std::u16string &s, size_t from) {
  std::vector<std::u16string> out;
  size_t at = from;
  while (at < s.size()) {
    size_t next = s.find(u'&', at);
    if (next == std::u16string::npos) next = s.size();
    if (next > at) out.push_back(s.substr(at, next - at));
    at = next + 1;
  }
  return out;
}

bool ParseHexNumber(const std::u16string &digits, uint64_t *value) {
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

EFI_STATUS EFIAPI ThunkExtract(CONST EFI_HII_CONFIG_ACCESS_PROTOCOL *This, CONST EFI_STRING Request,
                               EFI_STRING *Progress, EFI_STRING *Results) {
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
  if (ActionRequest) *ActionRequest = EFI_BROWSER_ACTION_REQUEST_NONE;
  return self->Callback(Action, QuestionId, Type, Value);
}

}  // namespace

Bytes FirstFormsPackage(const Bytes &package_list) {
  if (package_list.size() < sizeof(EFI_HII_PACKAGE_LIST_HEADER)) return {};
  size_t end = U32(package_list.data() + 16);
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
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    FormsVarstore v;
    const uint8_t *end = op + length;
    if (op[0] == EFI_IFR_VARSTORE_OP && length >= 22) {
      v.kind = FormsVarstore::Buffer;
      memcpy(&v.guid, op + 2, 16);
      v.id = U16(op + 18);
      v.size = U16(op + 20);
      v.name = AsciiName(op + 22, end);
      out.push_back(v);
    } else if (op[0] == EFI_IFR_VARSTORE_NAME_VALUE_OP && length >= 20) {
      v.kind = FormsVarstore::NameValue;
      v.id = U16(op + 2);
      memcpy(&v.guid, op + 4, 16);
      out.push_back(v);
    } else if (op[0] == EFI_IFR_VARSTORE_EFI_OP && length >= 26) {
      v.kind = FormsVarstore::Efi;
      v.id = U16(op + 2);
      memcpy(&v.guid, op + 4, 16);
      v.attributes = U32(op + 20);
      v.size = U16(op + 24);
      v.name = AsciiName(op + 26, end);
      out.push_back(v);
    }
  });
  // The names of name/value varstores and their widths, from the questions that use them.
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    if (!IsQuestion(op[0]) || length < 13) return;
    uint16_t store = U16(op + 8);
    for (FormsVarstore &v : out)
      if (v.kind == FormsVarstore::NameValue && v.id == store) v.name_widths[U16(op + 10)] = QuestionWidth(op, length);
  });
  return out;
}

Bytes VarstoreDefaultImage(const Bytes &package_list, const FormsVarstore &store) {
  Bytes image(store.size, 0);
  Bytes forms = FirstFormsPackage(package_list);
  // The question being read (its offset and width) while its scope is open.
  struct Open {
    size_t depth;
    uint16_t offset;
    uint16_t width;
  };
  std::vector<Open> open;
  size_t depth = 0;
  auto put = [&](const Open &q, uint64_t value) {
    for (uint16_t i = 0; i < q.width && q.offset + i < image.size() && i < 8; i++)
      image[q.offset + i] = uint8_t(value >> (8 * i));
  };
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    bool scope = op[1] & EFI_IFR_SCOPE_BIT;
    if (op[0] == EFI_IFR_END_OP) {
      if (!open.empty() && open.back().depth == depth) open.pop_back();
      if (depth) depth--;
      return;
    }
    if (IsQuestion(op[0]) && length >= 13 && U16(op + 8) == store.id) {
      Open q{depth + 1, U16(op + 10), QuestionWidth(op, length)};
      if (op[0] == EFI_IFR_CHECKBOX_OP && length >= 14 && (op[13] & EFI_IFR_CHECKBOX_DEFAULT)) put(q, 1);
      if (scope) open.push_back(q);
    } else if (!open.empty() && op[0] == EFI_IFR_ONE_OF_OPTION_OP && length >= 7 && (op[4] & EFI_IFR_OPTION_DEFAULT)) {
      uint64_t value = 0;
      for (size_t i = 6; i < length && i < 14; i++) value |= uint64_t(op[i]) << (8 * (i - 6));
      put(open.back(), value);
    } else if (!open.empty() && op[0] == EFI_IFR_DEFAULT_OP && length >= 6 && U16(op + 2) == 0 && op[4] <= 3) {
      uint64_t value = 0;
      for (size_t i = 5; i < length && i < 13; i++) value |= uint64_t(op[i]) << (8 * (i - 5));
      put(open.back(), value);
    }
    if (scope) depth++;
  });
  return image;
}

std::map<uint16_t, Bytes> NameValueDefaults(const Bytes &package_list, const FormsVarstore &store) {
  std::map<uint16_t, Bytes> out;
  for (auto [name, width] : store.name_widths) out[name] = Bytes(width, 0);
  Bytes forms = FirstFormsPackage(package_list);
  uint16_t open = 0;  // the name whose question's scope is open
  size_t open_depth = 0, depth = 0;
  auto put = [&](uint64_t value) {
    Bytes &b = out[open];
    for (size_t i = 0; i < b.size() && i < 8; i++) b[i] = uint8_t(value >> (8 * i));
  };
  ForEachOp(forms, [&](const uint8_t *op, size_t length) {
    bool scope = op[1] & EFI_IFR_SCOPE_BIT;
    if (op[0] == EFI_IFR_END_OP) {
      if (open && depth == open_depth) open = 0;
      if (depth) depth--;
      return;
    }
    if (IsQuestion(op[0]) && length >= 13 && U16(op + 8) == store.id) {
      uint16_t name = U16(op + 10);
      if (op[0] == EFI_IFR_CHECKBOX_OP && length >= 14 && (op[13] & EFI_IFR_CHECKBOX_DEFAULT)) {
        open = name;
        put(1);
        open = 0;
      }
      if (scope) {
        open = name;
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

// --- The driver ----------------------------------------------------------------------------

HiiFormsDriver::HiiFormsDriver(EFI_SYSTEM_TABLE *system_table, const EFI_GUID &device_guid,
                               std::vector<Bytes> package_lists, Storage storage)
    : st_(system_table), device_guid_(device_guid), package_lists_(std::move(package_lists)), storage_(storage) {
  for (const Bytes &list : package_lists_) {
    for (const FormsVarstore &v : ReadFormsVarstores(list)) {
      if (v.kind == FormsVarstore::Efi) continue;  // the engine reads those with GetVariable
      Store s;
      s.decl = v;
      if (v.kind == FormsVarstore::Buffer) s.memory = VarstoreDefaultImage(list, v);
      stores_.push_back(std::move(s));
    }
  }
  // A vendor hardware node with the driver's GUID, then the end node.
  device_path_.assign(20 + 4, 0);
  device_path_[0] = HARDWARE_DEVICE_PATH;
  device_path_[1] = HW_VENDOR_DP;
  device_path_[2] = 20;
  memcpy(device_path_.data() + 4, &device_guid_, 16);
  device_path_[20] = END_DEVICE_PATH_TYPE;
  device_path_[21] = END_ENTIRE_DEVICE_PATH_SUBTYPE;
  device_path_[22] = 4;
  instance_.protocol.ExtractConfig = ThunkExtract;
  instance_.protocol.RouteConfig = ThunkRoute;
  instance_.protocol.Callback = ThunkCallback;
  instance_.owner = this;
}

HiiFormsDriver::~HiiFormsDriver() = default;

bool HiiFormsDriver::Install(std::string *error) {
  EFI_BOOT_SERVICES *bs = st_->BootServices;
  EFI_STATUS s = bs->InstallProtocolInterface(&handle_, &gEfiDevicePathProtocolGuid, EFI_NATIVE_INTERFACE,
                                              device_path_.data());
  if (!EFI_ERROR(s))
    s = bs->InstallProtocolInterface(&handle_, &gEfiHiiConfigAccessProtocolGuid, EFI_NATIVE_INTERFACE,
                                     &instance_.protocol);
  if (EFI_ERROR(s)) {
    if (error) *error = "cannot install the forms driver's protocols";
    return false;
  }
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (EFI_ERROR(bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db)))) {
    if (error) *error = "no HII database to register the forms with";
    return false;
  }
  for (const Bytes &list : package_lists_) {
    EFI_HII_HANDLE h = nullptr;
    s = db->NewPackageList(db, reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER *>(list.data()), handle_, &h);
    if (EFI_ERROR(s)) {
      if (error) *error = "the HII database refused a package list";
      return false;
    }
    hii_handles_.push_back(h);
  }
  LearnNames();
  return true;
}

void HiiFormsDriver::Uninstall() {
  EFI_BOOT_SERVICES *bs = st_->BootServices;
  EFI_HII_DATABASE_PROTOCOL *db = nullptr;
  if (!EFI_ERROR(bs->LocateProtocol(&gEfiHiiDatabaseProtocolGuid, nullptr, reinterpret_cast<void **>(&db))))
    for (EFI_HII_HANDLE h : hii_handles_) db->RemovePackageList(db, h);
  hii_handles_.clear();
  if (handle_) {
    bs->UninstallProtocolInterface(handle_, &gEfiHiiConfigAccessProtocolGuid, &instance_.protocol);
    bs->UninstallProtocolInterface(handle_, &gEfiDevicePathProtocolGuid, device_path_.data());
    handle_ = nullptr;
  }
}

// The names of name/value varstores are strings of the package list.
void HiiFormsDriver::LearnNames() {
  EFI_HII_STRING_PROTOCOL *strings = nullptr;
  if (EFI_ERROR(st_->BootServices->LocateProtocol(&gEfiHiiStringProtocolGuid, nullptr,
                                                  reinterpret_cast<void **>(&strings))))
    return;
  for (Store &s : stores_) {
    if (s.decl.kind != FormsVarstore::NameValue) continue;
    for (auto [id, width] : s.decl.name_widths) {
      for (EFI_HII_HANDLE h : hii_handles_) {
        CHAR16 text[128] = {};
        UINTN size = sizeof(text);
        if (EFI_ERROR(strings->GetString(strings, "en-US", h, id, text, &size, nullptr))) continue;
        std::u16string name(text);
        s.name_width[name] = width;
        if (!s.names.count(name)) s.names[name] = Bytes(width, 0);
        break;
      }
    }
  }
}

HiiFormsDriver::Store *HiiFormsDriver::FindStore(const EFI_GUID &guid, const std::u16string *name) {
  for (Store &s : stores_) {
    if (!EfiGuidEqual(&s.decl.guid, &guid)) continue;
    if (s.decl.kind == FormsVarstore::NameValue) return &s;
    if (name && std::u16string(s.decl.name.begin(), s.decl.name.end()) == *name) return &s;
  }
  return nullptr;
}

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
  UINTN size = 0;
  UINT32 attributes = 0;
  EFI_GUID guid = s.decl.guid;
  std::u16string z = variable;
  EFI_STATUS st = rt->GetVariable(z.data(), &guid, &attributes, &size, nullptr);
  if (st != EFI_BUFFER_TOO_SMALL) return false;
  out->assign(size, 0);
  return rt->GetVariable(z.data(), &guid, &attributes, &size, out->data()) == EFI_SUCCESS;
}

bool HiiFormsDriver::WriteStore(Store &s, const std::u16string *name, const Bytes &bytes) {
  std::u16string variable = name ? *name : std::u16string(s.decl.name.begin(), s.decl.name.end());
  if (storage_ == Storage::Memory) {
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
  if (EFI_ERROR(st_->BootServices->AllocatePool(EfiBootServicesData, (text.size() + 1) * 2, &p))) return nullptr;
  memcpy(p, text.c_str(), (text.size() + 1) * 2);
  return static_cast<EFI_STRING>(p);
}

EFI_STATUS HiiFormsDriver::Extract(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results) {
  extract_calls_++;
  if (!progress || !results) return EFI_INVALID_PARAMETER;
  *results = nullptr;
  if (!request) {
    *progress = nullptr;
    return EFI_NOT_FOUND;
  }
  std::u16string r(request);
  *progress = const_cast<CHAR16 *>(request);
  Header h;
  if (!ParseHeader(r, 0, &h)) return EFI_INVALID_PARAMETER;
  if (h.path != device_path_) return EFI_NOT_FOUND;
  Store *s = FindStore(h.guid, h.has_name ? &h.name : nullptr);
  if (!s) return EFI_NOT_FOUND;
  std::u16string answer = r.substr(0, h.end);
  if (s->decl.kind == FormsVarstore::NameValue) {
    for (const std::u16string &name : Pieces(r, h.end)) {
      Bytes value;
      if (!ReadStore(*s, &name, &value)) return EFI_NOT_FOUND;
      auto w = s->name_width.find(name);
      size_t width = w != s->name_width.end() ? w->second : value.size();
      value.resize(width, 0);
      answer += u"&" + name + u"=" + (width > 8 ? BytesToTextDigits(value) : BytesToNumberDigits(value));
    }
  } else {
    Bytes value;
    if (!ReadStore(*s, nullptr, &value)) return EFI_NOT_FOUND;
    std::vector<std::u16string> pieces = Pieces(r, h.end);
    if (pieces.empty()) pieces = {u"OFFSET=0", u"WIDTH=" + BytesToNumberDigits({uint8_t(value.size()), uint8_t(value.size() >> 8)})};
    for (size_t i = 0; i + 1 < pieces.size(); i += 2) {
      uint64_t offset = 0, width = 0;
      if (!StartsAt(pieces[i], 0, u"OFFSET=") || !StartsAt(pieces[i + 1], 0, u"WIDTH=") ||
          !ParseHexNumber(pieces[i].substr(7), &offset) || !ParseHexNumber(pieces[i + 1].substr(6), &width) ||
          offset + width > value.size())
        return EFI_INVALID_PARAMETER;
      Bytes window(value.begin() + long(offset), value.begin() + long(offset + width));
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
  routed_.push_back(c);
  *progress = const_cast<CHAR16 *>(configuration);
  Header h;
  if (!ParseHeader(c, 0, &h)) return EFI_INVALID_PARAMETER;
  if (h.path != device_path_) return EFI_NOT_FOUND;
  Store *s = FindStore(h.guid, h.has_name ? &h.name : nullptr);
  if (!s) return EFI_NOT_FOUND;
  std::vector<std::u16string> pieces = Pieces(c, h.end);
  if (s->decl.kind == FormsVarstore::NameValue) {
    for (const std::u16string &piece : pieces) {
      size_t eq = piece.find(u'=');
      if (eq == std::u16string::npos) return EFI_INVALID_PARAMETER;
      std::u16string name = piece.substr(0, eq), digits = piece.substr(eq + 1);
      auto w = s->name_width.find(name);
      if (w == s->name_width.end()) return EFI_NOT_FOUND;
      Bytes value = w->second > 8 ? TextDigitsToBytes(digits, w->second) : NumberDigitsToBytes(digits, w->second);
      if (!WriteStore(*s, &name, value)) return EFI_DEVICE_ERROR;
    }
  } else {
    Bytes value;
    if (!ReadStore(*s, nullptr, &value)) value.assign(s->decl.size, 0);
    for (size_t i = 0; i + 3 <= pieces.size(); i += 3) {
      uint64_t offset = 0, width = 0;
      if (!StartsAt(pieces[i], 0, u"OFFSET=") || !StartsAt(pieces[i + 1], 0, u"WIDTH=") ||
          !StartsAt(pieces[i + 2], 0, u"VALUE=") || !ParseHexNumber(pieces[i].substr(7), &offset) ||
          !ParseHexNumber(pieces[i + 1].substr(6), &width) || offset + width > 0x10000)
        return EFI_INVALID_PARAMETER;
      if (value.size() < offset + width) value.resize(offset + width, 0);
      Bytes bytes = NumberDigitsToBytes(pieces[i + 2].substr(6), width);
      memcpy(value.data() + offset, bytes.data(), width);
    }
    if (!WriteStore(*s, nullptr, value)) return EFI_DEVICE_ERROR;
  }
  *progress = const_cast<CHAR16 *>(configuration) + c.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiFormsDriver::Callback(EFI_BROWSER_ACTION action, EFI_QUESTION_ID question, uint8_t type,
                                    EFI_IFR_TYPE_VALUE *value) {
  callbacks_.push_back({action, question, type, value ? value->u64 : 0});
  switch (action) {
    case EFI_BROWSER_ACTION_CHANGING:
    case EFI_BROWSER_ACTION_CHANGED:
    case EFI_BROWSER_ACTION_RETRIEVE:
    case EFI_BROWSER_ACTION_FORM_OPEN:
    case EFI_BROWSER_ACTION_FORM_CLOSE:
    case EFI_BROWSER_ACTION_SUBMITTED:
      return EFI_SUCCESS;
    default:
      return EFI_UNSUPPORTED;
  }
}

Bytes HiiFormsDriver::BufferValue(const std::string &name) const {
  for (const Store &s : stores_) {
    if (s.decl.kind != FormsVarstore::Buffer || s.decl.name != name) continue;
    Bytes out;
    ReadStore(s, nullptr, &out);
    return out;
  }
  return {};
}

Bytes HiiFormsDriver::NameValue(const std::u16string &name) const {
  for (const Store &s : stores_) {
    if (s.decl.kind != FormsVarstore::NameValue || !s.name_width.count(name)) continue;
    Bytes out;
    ReadStore(s, &name, &out);
    return out;
  }
  return {};
}

void HiiFormsDriver::SetBufferValue(const std::string &name, const Bytes &bytes) {
  for (Store &s : stores_)
    if (s.decl.kind == FormsVarstore::Buffer && s.decl.name == name) WriteStore(s, nullptr, bytes);
}

void HiiFormsDriver::SetNameValue(const std::u16string &name, const Bytes &bytes) {
  for (Store &s : stores_)
    if (s.decl.kind == FormsVarstore::NameValue && s.name_width.count(name)) WriteStore(s, &name, bytes);
}

}  // namespace fwtools
