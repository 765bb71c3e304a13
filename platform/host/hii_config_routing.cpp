// EFI_HII_CONFIG_ROUTING_PROTOCOL of the simulated machine (UEFI 2.x section 35.4): the
// form browser's path to every driver's settings.
//
// A <ConfigRequest> or <ConfigResp> names its varstore by <ConfigHdr>
// (GUID=...&NAME=...&PATH=...). Routing finds the package list whose forms package
// declares that varstore (a buffer VARSTORE or an EFI VARSTORE_EFI with the same GUID
// and name, or a VARSTORE_NAME_VALUE with the same GUID) and whose driver handle has
// PATH as its device path, then:
// - buffer and name/value varstores go to the EFI_HII_CONFIG_ACCESS_PROTOCOL on that
//   driver handle (the request is passed as it came, also when it is only a header);
// - EFI varstores are served here from the variable itself (read with the block
//   elements of the request, or whole for a bare header; written back with ConfigToBlock
//   of the response), as the drivers that declare them expect.
// NAME may be left out of a header (name/value varstores have no name). Progress points
// at the start of the <ConfigRequest> that failed, or into it where the driver's own
// Progress points, or at the terminator after success.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/host/device_path_text.h"
#include "platform/host/hii_database.h"
#include "platform/host/machine.h"

namespace host {

namespace {

using Text = std::u16string;

HiiDatabase *Owner(const EFI_HII_CONFIG_ROUTING_PROTOCOL *This) {
  return This ? reinterpret_cast<const HiiInstance<EFI_HII_CONFIG_ROUTING_PROTOCOL> *>(This)->owner
              : nullptr;
}

constexpr size_t kMaxConfigChars = 16u << 20;

// IFR varstore opcodes and the offsets of their fields (UEFI 2.x section 33.3.8).
constexpr uint8_t kIfrVarstore = 0x24;           // Guid +2, VarStoreId +18, Size +20, Name +22
constexpr uint8_t kIfrVarstoreNameValue = 0x25;  // VarStoreId +2, Guid +4
constexpr uint8_t kIfrVarstoreEfi = 0x26;        // VarStoreId +2, Guid +4, Attributes +20, Size +24, Name +26

bool ReadCallerString(const CHAR16 *s, Text *out) {
  size_t n = 0;
  while (s[n] != 0) {
    if (++n > kMaxConfigChars) return false;
  }
  out->assign(reinterpret_cast<const char16_t *>(s), n);
  return true;
}

bool StartsWith(const Text &s, size_t at, const char16_t *prefix) {
  size_t n = std::char_traits<char16_t>::length(prefix);
  return s.size() - std::min(at, s.size()) >= n && s.compare(at, n, prefix) == 0;
}

int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits from `at` up to the next '&' (or the end); false when one is not hex.
bool HexRun(const Text &s, size_t at, size_t *end) {
  size_t i = at;
  while (i < s.size() && s[i] != '&') {
    if (HexDigit(s[i]) < 0) return false;
    i++;
  }
  *end = i;
  return true;
}

// Hex digits in string order as bytes (two digits a byte): GUID and PATH.
bool HexToBytesInOrder(const Text &s, size_t from, size_t to, std::vector<uint8_t> *out) {
  if ((to - from) % 2) return false;
  out->clear();
  for (size_t i = from; i < to; i += 2) out->push_back(uint8_t(HexDigit(s[i]) << 4 | HexDigit(s[i + 1])));
  return true;
}

// A hex number (most significant digit first) of at most 64 bits.
bool HexToNumber(const Text &s, size_t from, size_t to, uint64_t *value) {
  if (from == to) return false;
  uint64_t v = 0;
  for (size_t i = from; i < to; i++) {
    if (v >> 60) return false;
    v = v << 4 | uint64_t(HexDigit(s[i]));
  }
  *value = v;
  return true;
}

void AppendHexByte(Text *out, uint8_t b) {
  static const char16_t kDigits[] = u"0123456789abcdef";
  out->push_back(kDigits[b >> 4]);
  out->push_back(kDigits[b & 15]);
}

// A parsed <ConfigHdr>: [begin, end) in the string.
struct ConfigHdr {
  size_t begin = 0, end = 0;
  EFI_GUID guid{};
  bool has_name = false;
  Text name;
  std::vector<uint8_t> path;
};

// Reads GUID=...[&NAME=...]&PATH=... at `at`; *error_at tells where it went wrong.
bool ParseConfigHdr(const Text &s, size_t at, ConfigHdr *hdr, size_t *error_at) {
  *error_at = at;
  if (!StartsWith(s, at, u"GUID=")) return false;
  hdr->begin = at;
  size_t p = at + 5, e;
  std::vector<uint8_t> bytes;
  if (!HexRun(s, p, &e) || e - p != 32 || !HexToBytesInOrder(s, p, e, &bytes)) return false;
  memcpy(&hdr->guid, bytes.data(), 16);
  p = e;
  *error_at = p;
  hdr->has_name = false;
  hdr->name.clear();
  if (StartsWith(s, p, u"&NAME=")) {
    p += 6;
    if (!HexRun(s, p, &e) || (e - p) % 4) return false;
    for (size_t i = p; i < e; i += 4) {
      hdr->name.push_back(char16_t(HexDigit(s[i]) << 12 | HexDigit(s[i + 1]) << 8 |
                                   HexDigit(s[i + 2]) << 4 | HexDigit(s[i + 3])));
    }
    hdr->has_name = true;
    p = e;
    *error_at = p;
  }
  if (!StartsWith(s, p, u"&PATH=")) return false;
  p += 6;
  if (!HexRun(s, p, &e) || !HexToBytesInOrder(s, p, e, &hdr->path) ||
      DevicePathSize(hdr->path.data(), hdr->path.size()) != hdr->path.size())
    return false;
  hdr->end = e;
  return true;
}

// Splits a <MultiConfig...> string into its <Config...> sections: each starts with
// "GUID=" at the start or after '&'; the '&' between sections belongs to neither.
std::vector<std::pair<size_t, size_t>> Sections(const Text &s) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); i++) {
    if ((i == 0 || s[i - 1] == '&') && StartsWith(s, i, u"GUID=")) starts.push_back(i);
  }
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t k = 0; k < starts.size(); k++) {
    size_t end = k + 1 < starts.size() ? starts[k + 1] - 1 : s.size();
    out.push_back({starts[k], end});
  }
  if (starts.empty() || starts[0] != 0) out.insert(out.begin(), {0, starts.empty() ? s.size() : 0});
  return out;
}

// One block element OFFSET=..&WIDTH=..[&VALUE=..] of a request or response.
struct BlockElement {
  size_t begin = 0;  // the '&' before OFFSET (or OFFSET itself at the string's start)
  size_t text_begin = 0, text_end = 0;  // "OFFSET=...&WIDTH=..." as written
  uint64_t offset = 0, width = 0;
  bool has_value = false;
  size_t value_begin = 0, value_end = 0;
};

enum class ElementResult { Ok, End, NotBlock, Syntax };

// Reads the element at `p` (pointing at '&' or, with no header, at "OFFSET=").
ElementResult ReadElement(const Text &s, size_t p, bool want_value, BlockElement *el, size_t *next) {
  if (p >= s.size()) return ElementResult::End;
  el->begin = p;
  if (s[p] == '&') p++;
  if (!StartsWith(s, p, u"OFFSET=")) return ElementResult::NotBlock;
  el->text_begin = p;
  size_t e;
  p += 7;
  if (!HexRun(s, p, &e) || !HexToNumber(s, p, e, &el->offset)) return ElementResult::Syntax;
  p = e;
  if (!StartsWith(s, p, u"&WIDTH=")) return ElementResult::Syntax;
  p += 7;
  if (!HexRun(s, p, &e) || !HexToNumber(s, p, e, &el->width)) return ElementResult::Syntax;
  el->text_end = e;
  p = e;
  el->has_value = false;
  if (StartsWith(s, p, u"&VALUE=")) {
    p += 7;
    if (!HexRun(s, p, &e)) return ElementResult::Syntax;
    el->has_value = true;
    el->value_begin = p, el->value_end = e;
    p = e;
  } else if (want_value) {
    return ElementResult::Syntax;
  }
  *next = p;
  return ElementResult::Ok;
}

// Where the elements of a request or response start: after its <ConfigHdr>, or at 0
// when it has none. False (with the error position) when a header is malformed.
bool SkipHeader(const Text &s, size_t *elements, size_t *header_end, size_t *error_at) {
  if (!StartsWith(s, 0, u"GUID=")) {
    *elements = *header_end = 0;
    return true;
  }
  ConfigHdr hdr;
  if (!ParseConfigHdr(s, 0, &hdr, error_at)) return false;
  *elements = *header_end = hdr.end;
  return true;
}

// BlockToConfig over a whole request held as text; offsets are into `request`.
EFI_STATUS BlockToConfigText(const Text &request, const uint8_t *block, size_t block_size,
                             Text *config, size_t *progress) {
  size_t p, header_end;
  if (!SkipHeader(request, &p, &header_end, progress)) return EFI_INVALID_PARAMETER;
  Text out = request.substr(0, header_end);
  while (true) {
    BlockElement el;
    size_t next;
    ElementResult r = ReadElement(request, p, false, &el, &next);
    if (r == ElementResult::End) break;
    if (r != ElementResult::Ok) {
      *progress = el.begin;
      return EFI_INVALID_PARAMETER;
    }
    if (el.has_value || el.offset > block_size || el.width > block_size - el.offset) {
      *progress = el.begin;
      return el.has_value ? EFI_INVALID_PARAMETER : EFI_DEVICE_ERROR;
    }
    if (!out.empty()) out.push_back('&');
    out.append(request, el.text_begin, el.text_end - el.text_begin);
    out.append(u"&VALUE=");
    // The value as a little-endian number, most significant byte first.
    for (uint64_t i = el.width; i > 0; i--) AppendHexByte(&out, block[el.offset + i - 1]);
    p = next;
  }
  *config = std::move(out);
  *progress = request.size();
  return EFI_SUCCESS;
}

// ConfigToBlock over a whole response held as text. `max_end` receives the end of the
// furthest element (written or not).
EFI_STATUS ConfigToBlockText(const Text &response, uint8_t *block, size_t block_size, size_t *max_end,
                             size_t *progress) {
  size_t p, header_end;
  *max_end = 0;
  if (!SkipHeader(response, &p, &header_end, progress)) return EFI_INVALID_PARAMETER;
  while (true) {
    BlockElement el;
    size_t next;
    ElementResult r = ReadElement(response, p, true, &el, &next);
    if (r == ElementResult::End) break;
    if (r != ElementResult::Ok) {
      *progress = el.begin;
      return EFI_INVALID_PARAMETER;
    }
    size_t digits = el.value_end - el.value_begin;
    if (el.width > (1u << 24) || (digits + 1) / 2 > el.width) {
      *progress = el.begin;
      return EFI_INVALID_PARAMETER;
    }
    // Digits from the last to the first: the last two give byte 0.
    std::vector<uint8_t> value(el.width, 0);
    for (size_t k = 0; k < digits; k++) {
      int d = HexDigit(response[el.value_end - 1 - k]);
      value[k / 2] |= uint8_t(d << ((k % 2) * 4));
    }
    if (el.offset > SIZE_MAX - el.width) {
      *progress = el.begin;
      return EFI_INVALID_PARAMETER;
    }
    size_t end = size_t(el.offset + el.width);
    *max_end = std::max(*max_end, end);
    if (end <= block_size) memcpy(block + el.offset, value.data(), value.size());
    p = next;
  }
  *progress = response.size();
  return EFI_SUCCESS;
}

EFI_STRING PoolText(Machine &m, const Text &t) { return HiiPoolString(m, t); }

// --- EFIAPI entry points ---

EFI_STATUS EFIAPI RtExtractConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, CONST EFI_STRING Request,
                                  EFI_STRING *Progress, EFI_STRING *Results) {
  HiiDatabase *db = Owner(This);
  return db ? db->ExtractConfig(Request, Progress, Results) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI RtExportConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, EFI_STRING *Results) {
  HiiDatabase *db = Owner(This);
  return db ? db->ExportConfig(Results) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI RtRouteConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                CONST EFI_STRING Configuration, EFI_STRING *Progress) {
  HiiDatabase *db = Owner(This);
  return db ? db->RouteConfig(Configuration, Progress) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI RtBlockToConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                  CONST EFI_STRING ConfigRequest, CONST UINT8 *Block,
                                  CONST UINTN BlockSize, EFI_STRING *Config, EFI_STRING *Progress) {
  HiiDatabase *db = Owner(This);
  return db ? db->BlockToConfig(ConfigRequest, Block, BlockSize, Config, Progress) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI RtConfigToBlock(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This,
                                  CONST EFI_STRING ConfigResp, UINT8 *Block, UINTN *BlockSize,
                                  EFI_STRING *Progress) {
  HiiDatabase *db = Owner(This);
  return db ? db->ConfigToBlock(ConfigResp, Block, BlockSize, Progress) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI RtGetAltConfig(CONST EFI_HII_CONFIG_ROUTING_PROTOCOL *This, CONST EFI_STRING ConfigResp,
                                 CONST EFI_GUID *Guid, CONST EFI_STRING Name,
                                 CONST EFI_DEVICE_PATH_PROTOCOL *DevicePath, CONST UINT16 *AltCfgId,
                                 EFI_STRING *AltCfgResp) {
  HiiDatabase *db = Owner(This);
  return db ? db->GetAltConfig(ConfigResp, Guid, Name, DevicePath, AltCfgId, AltCfgResp)
            : EFI_INVALID_PARAMETER;
}

// --- Targets ---

struct Varstore {
  enum Kind { Buffer, NameValue, Efi } kind = Buffer;
  EFI_GUID guid{};
  std::string name;  // ASCII, buffer and EFI varstores
  uint16_t size = 0;
  uint32_t attributes = 0;
};

// The varstores a forms package declares; the walk stops at the first malformed op.
std::vector<Varstore> VarstoresOf(const HiiPackage &pkg) {
  std::vector<Varstore> out;
  const uint8_t *data = pkg.bytes.data();
  size_t size = pkg.bytes.size();
  size_t p = sizeof(EFI_HII_PACKAGE_HEADER);
  while (p + 2 <= size) {
    uint8_t op = data[p];
    size_t len = data[p + 1] & 0x7F;
    if (len < 2 || len > size - p) break;
    ByteCursor c(data + p, len);
    c.Skip(2);
    Varstore v;
    uint16_t id;
    bool ok = false;
    if (op == kIfrVarstore) {
      v.kind = Varstore::Buffer;
      ok = c.Guid(&v.guid) && c.U16(&id) && c.U16(&v.size) && c.Bytesz(&v.name);
    } else if (op == kIfrVarstoreEfi) {
      v.kind = Varstore::Efi;
      ok = c.U16(&id) && c.Guid(&v.guid) && c.U32(&v.attributes) && c.U16(&v.size) && c.Bytesz(&v.name);
    } else if (op == kIfrVarstoreNameValue) {
      v.kind = Varstore::NameValue;
      ok = c.U16(&id) && c.Guid(&v.guid);
    }
    if (ok) out.push_back(v);
    p += len;
  }
  return out;
}

bool SameName(const Text &name, const std::string &ascii) {
  if (name.size() != ascii.size()) return false;
  for (size_t i = 0; i < name.size(); i++) {
    if (name[i] != char16_t(uint8_t(ascii[i]))) return false;
  }
  return true;
}

}  // namespace

void InitHiiConfigRoutingProtocol(HiiInstance<EFI_HII_CONFIG_ROUTING_PROTOCOL> *instance) {
  EFI_HII_CONFIG_ROUTING_PROTOCOL &p = instance->protocol;
  p.ExtractConfig = RtExtractConfig;
  p.ExportConfig = RtExportConfig;
  p.RouteConfig = RtRouteConfig;
  p.BlockToConfig = RtBlockToConfig;
  p.ConfigToBlock = RtConfigToBlock;
  p.GetAltConfig = RtGetAltConfig;
}

namespace {

struct Target {
  EFI_HANDLE driver = nullptr;
  Varstore store;
};

// The device path of a package list's driver, as its PATH= shows it.
std::vector<uint8_t> DriverPath(Machine &m, const HiiPackageList *l) {
  void *path = l->driver ? m.protocols.Find(l->driver, gEfiDevicePathProtocolGuid) : nullptr;
  size_t n = path ? DevicePathSize(path) : 0;
  const uint8_t *b = static_cast<const uint8_t *>(path);
  return n ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

bool FindTarget(Machine &m, const std::vector<HiiPackageList *> &lists, const ConfigHdr &hdr,
                Target *target) {
  for (HiiPackageList *l : lists) {
    if (!l->driver || DriverPath(m, l) != hdr.path) continue;
    for (auto &p : l->packages) {
      if (p->type != EFI_HII_PACKAGE_FORMS) continue;
      for (const Varstore &v : VarstoresOf(*p)) {
        if (!EfiGuidEqual(&v.guid, &hdr.guid)) continue;
        if (v.kind != Varstore::NameValue && (!hdr.has_name || !SameName(hdr.name, v.name))) continue;
        target->driver = l->driver;
        target->store = v;
        return true;
      }
    }
  }
  return false;
}

Text HeaderText(const EFI_GUID &guid, const std::string *name, const std::vector<uint8_t> &path) {
  Text t = u"GUID=";
  const uint8_t *g = reinterpret_cast<const uint8_t *>(&guid);
  for (int i = 0; i < 16; i++) AppendHexByte(&t, g[i]);
  if (name) {
    t += u"&NAME=";
    for (unsigned char c : *name) {
      AppendHexByte(&t, 0);
      AppendHexByte(&t, c);
    }
  }
  t += u"&PATH=";
  for (uint8_t b : path) AppendHexByte(&t, b);
  return t;
}

}  // namespace

// --- Routing -----------------------------------------------------------------------------------

namespace {

// Runs one <ConfigRequest> (extract) or <ConfigResp> (route) section against its target.
// `offset` is the section's position in the caller's string, for Progress.
class Router {
 public:
  explicit Router(HiiDatabase &db) : db_(db), m_(db.machine()) {}

  EFI_STATUS Extract(const Text &section, Text *result, size_t *progress) {
    Target t;
    EFI_STATUS s = Resolve(section, &t, progress);
    if (EFI_ERROR(s)) return s;
    if (t.store.kind == Varstore::Efi) return ExtractEfi(section, t, result, progress);
    auto *access = Access(t);
    if (!access) return EFI_NOT_FOUND;
    Text copy = section;
    EFI_STRING driver_progress = nullptr;
    EFI_STRING driver_results = nullptr;
    s = access->ExtractConfig(access, copy.data(), &driver_progress, &driver_results);
    *progress = MapProgress(copy, driver_progress);
    if (driver_results) {
      Text r;
      bool ok = ReadCallerString(driver_results, &r);
      m_.pool.Free(driver_results);
      if (!EFI_ERROR(s) && !ok) s = EFI_INVALID_PARAMETER;
      *result = std::move(r);
    }
    if (!EFI_ERROR(s) && !driver_results) s = EFI_NOT_FOUND;
    return s;
  }

  EFI_STATUS Route(const Text &section, size_t *progress) {
    Target t;
    EFI_STATUS s = Resolve(section, &t, progress);
    if (EFI_ERROR(s)) return s;
    if (t.store.kind == Varstore::Efi) return RouteEfi(section, t, progress);
    auto *access = Access(t);
    if (!access) return EFI_NOT_FOUND;
    Text copy = section;
    EFI_STRING driver_progress = nullptr;
    s = access->RouteConfig(access, copy.data(), &driver_progress);
    *progress = MapProgress(copy, driver_progress);
    return s;
  }

 private:
  EFI_STATUS Resolve(const Text &section, Target *t, size_t *progress) {
    ConfigHdr hdr;
    if (!ParseConfigHdr(section, 0, &hdr, progress)) return EFI_INVALID_PARAMETER;
    *progress = 0;
    if (!FindTarget(m_, db_.LiveLists(), hdr, t)) return EFI_NOT_FOUND;
    return EFI_SUCCESS;
  }

  EFI_HII_CONFIG_ACCESS_PROTOCOL *Access(const Target &t) {
    return static_cast<EFI_HII_CONFIG_ACCESS_PROTOCOL *>(
        m_.protocols.Find(t.driver, gEfiHiiConfigAccessProtocolGuid));
  }

  // The driver's Progress as an offset into the section (the section's start when it
  // points elsewhere).
  static size_t MapProgress(const Text &copy, const CHAR16 *p) {
    const char16_t *base = copy.data();
    if (!p || p < base || p > base + copy.size()) return 0;
    return size_t(p - base);
  }

  bool ReadVariable(const Target &t, std::vector<uint8_t> *data, uint32_t *attributes) {
    std::u16string name(t.store.name.begin(), t.store.name.end());
    UINTN size = 0;
    EFI_STATUS s = m_.variables.Get(reinterpret_cast<const CHAR16 *>(name.c_str()), &t.store.guid,
                                    attributes, &size, nullptr);
    if (s != EFI_BUFFER_TOO_SMALL) return false;
    data->resize(size);
    return m_.variables.Get(reinterpret_cast<const CHAR16 *>(name.c_str()), &t.store.guid, attributes,
                            &size, data->data()) == EFI_SUCCESS;
  }

  EFI_STATUS ExtractEfi(const Text &section, const Target &t, Text *result, size_t *progress) {
    std::vector<uint8_t> data;
    uint32_t attributes = 0;
    if (!ReadVariable(t, &data, &attributes)) return EFI_NOT_FOUND;
    Text request = section;
    ConfigHdr hdr;
    size_t ignored;
    ParseConfigHdr(section, 0, &hdr, &ignored);
    if (hdr.end == section.size()) {  // a bare header asks for everything
      char buf[64];
      snprintf(buf, sizeof(buf), "&OFFSET=0&WIDTH=%zx", data.size());
      request.append(buf, buf + strlen(buf));
    }
    return BlockToConfigText(request, data.data(), data.size(), result, progress);
  }

  EFI_STATUS RouteEfi(const Text &section, const Target &t, size_t *progress) {
    std::vector<uint8_t> data;
    uint32_t attributes = t.store.attributes;
    if (!ReadVariable(t, &data, &attributes)) data.assign(t.store.size, 0);
    size_t max_end;
    EFI_STATUS s = ConfigToBlockText(section, data.data(), data.size(), &max_end, progress);
    if (EFI_ERROR(s)) return s;
    if (max_end > data.size()) {
      *progress = 0;
      return EFI_DEVICE_ERROR;
    }
    std::u16string name(t.store.name.begin(), t.store.name.end());
    return m_.variables.Set(reinterpret_cast<const CHAR16 *>(name.c_str()), &t.store.guid, attributes,
                            data.size(), data.data());
  }

  HiiDatabase &db_;
  Machine &m_;
};

}  // namespace

EFI_STATUS HiiDatabase::ExtractConfig(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results) {
  if (!request || !progress || !results) return EFI_INVALID_PARAMETER;
  *results = nullptr;
  Text req;
  if (!ReadCallerString(request, &req)) return EFI_INVALID_PARAMETER;
  Router router(*this);
  Text all;
  for (auto [begin, end] : Sections(req)) {
    size_t at = 0;
    Text result;
    EFI_STATUS s = router.Extract(req.substr(begin, end - begin), &result, &at);
    if (EFI_ERROR(s)) {
      *progress = const_cast<CHAR16 *>(request) + begin + at;
      return s;
    }
    if (!all.empty()) all.push_back('&');
    all += result;
  }
  *results = PoolText(machine_, all);
  if (!*results) return EFI_OUT_OF_RESOURCES;
  *progress = const_cast<CHAR16 *>(request) + req.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::ExportConfig(EFI_STRING *results) {
  if (!results) return EFI_INVALID_PARAMETER;
  Router router(*this);
  Text all;
  std::vector<Text> seen;
  for (HiiPackageList *l : LiveLists()) {
    std::vector<uint8_t> path = DriverPath(machine_, l);
    if (path.empty()) continue;
    for (auto &p : l->packages) {
      if (p->type != EFI_HII_PACKAGE_FORMS) continue;
      for (const Varstore &v : VarstoresOf(*p)) {
        Text hdr = HeaderText(v.guid, v.kind == Varstore::NameValue ? nullptr : &v.name, path);
        if (std::find(seen.begin(), seen.end(), hdr) != seen.end()) continue;
        seen.push_back(hdr);
        Text result;
        size_t at;
        if (EFI_ERROR(router.Extract(hdr, &result, &at))) continue;  // a driver with nothing to say
        if (!all.empty()) all.push_back('&');
        all += result;
      }
    }
  }
  *results = PoolText(machine_, all);
  return *results ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS HiiDatabase::RouteConfig(const CHAR16 *config, EFI_STRING *progress) {
  if (!config || !progress) return EFI_INVALID_PARAMETER;
  Text cfg;
  if (!ReadCallerString(config, &cfg)) return EFI_INVALID_PARAMETER;
  Router router(*this);
  for (auto [begin, end] : Sections(cfg)) {
    size_t at = 0;
    EFI_STATUS s = router.Route(cfg.substr(begin, end - begin), &at);
    if (EFI_ERROR(s)) {
      *progress = const_cast<CHAR16 *>(config) + begin + at;
      return s;
    }
  }
  *progress = const_cast<CHAR16 *>(config) + cfg.size();
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::BlockToConfig(const CHAR16 *request, const UINT8 *block, UINTN block_size,
                                      EFI_STRING *config, EFI_STRING *progress) {
  if (!request || !progress || !config || !block) return EFI_INVALID_PARAMETER;
  *config = nullptr;
  Text req, out;
  if (!ReadCallerString(request, &req)) return EFI_INVALID_PARAMETER;
  size_t at = 0;
  EFI_STATUS s = BlockToConfigText(req, block, block_size, &out, &at);
  *progress = const_cast<CHAR16 *>(request) + at;
  if (EFI_ERROR(s)) return s;
  *config = PoolText(machine_, out);
  return *config ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS HiiDatabase::ConfigToBlock(const CHAR16 *response, UINT8 *block, UINTN *block_size,
                                      EFI_STRING *progress) {
  if (!response || !block || !block_size || !progress) return EFI_INVALID_PARAMETER;
  Text resp;
  if (!ReadCallerString(response, &resp)) return EFI_INVALID_PARAMETER;
  size_t at = 0, max_end = 0;
  EFI_STATUS s = ConfigToBlockText(resp, block, *block_size, &max_end, &at);
  *progress = const_cast<CHAR16 *>(response) + at;
  if (EFI_ERROR(s)) return s;
  if (max_end > *block_size) {
    *block_size = max_end;
    return EFI_BUFFER_TOO_SMALL;
  }
  // On success the size tells the largest index written, as the standard puts it.
  if (max_end) *block_size = max_end - 1;
  return EFI_SUCCESS;
}

EFI_STATUS HiiDatabase::GetAltConfig(const CHAR16 *response, const EFI_GUID *guid, const CHAR16 *name,
                                     const EFI_DEVICE_PATH_PROTOCOL *path, const UINT16 *alt_id,
                                     EFI_STRING *alt_response) {
  if (!response || !alt_response) return EFI_INVALID_PARAMETER;
  *alt_response = nullptr;
  Text resp, want_name;
  if (!ReadCallerString(response, &resp)) return EFI_INVALID_PARAMETER;
  if (name && !ReadCallerString(name, &want_name)) return EFI_INVALID_PARAMETER;
  std::vector<uint8_t> want_path;
  if (path) {
    size_t n = DevicePathSize(path);
    if (!n) return EFI_INVALID_PARAMETER;
    want_path.assign(reinterpret_cast<const uint8_t *>(path), reinterpret_cast<const uint8_t *>(path) + n);
  }
  for (auto [begin, end] : Sections(resp)) {
    Text section = resp.substr(begin, end - begin);
    ConfigHdr hdr;
    size_t err;
    if (!ParseConfigHdr(section, 0, &hdr, &err)) continue;
    if (guid && !EfiGuidEqual(guid, &hdr.guid)) continue;
    if (name && (!hdr.has_name || hdr.name != want_name)) continue;
    if (path && hdr.path != want_path) continue;
    size_t body = hdr.end;
    bool is_alt = StartsWith(section, body, u"&ALTCFG=");
    uint64_t id = 0;
    if (is_alt) {
      size_t e;
      if (!HexRun(section, body + 8, &e) || !HexToNumber(section, body + 8, e, &id)) continue;
      body = e;
    }
    if (alt_id ? (!is_alt || id != *alt_id) : is_alt) continue;
    Text out = section.substr(0, hdr.end) + section.substr(body);
    *alt_response = PoolText(machine_, out);
    return *alt_response ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
  }
  return EFI_NOT_FOUND;
}

}  // namespace host
