// Firmware file sections: headers, the extended-size form, encapsulations and the
// section stream alignment (UEFI PI volume 3), and the LZMA "alone" encoder behind the
// custom-decompress GUID.
#include "tools/fv/sections.h"

#include <lzma.h>

#include <cstring>

namespace fwtools {

namespace {

// Depex opcodes are single bytes of a postfix program. PUSH is followed by a 16-byte GUID in the
// stream; the others stand alone.
constexpr uint8_t kDepexPush = 0x02;
constexpr uint8_t kDepexAnd = 0x03;
constexpr uint8_t kDepexTrue = 0x06;
constexpr uint8_t kDepexEnd = 0x08;

void Append(Bytes *out, const void *data, size_t size) {
  const uint8_t *p = static_cast<const uint8_t *>(data);
  out->insert(out->end(), p, p + size);
}

void AppendGuid(Bytes *out, const EFI_GUID &guid) {
  Append(out, &guid, sizeof(guid));
}

// Copies the value in the host's byte order, so the little-endian fields of the section formats
// come out right on a little-endian host.
void AppendU16(Bytes *out, uint16_t v) {
  Append(out, &v, sizeof(v));
}

// The terminator is written even for an empty string, which therefore takes two bytes.
void AppendUcs2(Bytes *out, const std::u16string &text) {
  for (char16_t c : text) AppendU16(out, (uint16_t)c);
  AppendU16(out, 0);
}

// Size of the header MakeSection puts in front of `body_size` bytes.
size_t HeaderSizeFor(size_t body_size) {
  // The comparison is strict because a 24-bit size equal to FFS_MAX_SIZE24 is the mark MakeSection
  // writes for the extended form. A section of exactly that size must already use the larger
  // header, or a reader would look for an ExtendedSize that is not there.
  return body_size + sizeof(EFI_COMMON_SECTION_HEADER) < FFS_MAX_SIZE24
             ? sizeof(EFI_COMMON_SECTION_HEADER)
             : sizeof(EFI_COMMON_SECTION_HEADER2);
}

}  // namespace

// The size fields count the header as well as the body, so the header form is chosen first and the
// total follows from it. The total is kept in 64 bits and checked before it is narrowed to the
// 32-bit ExtendedSize.
Bytes MakeSection(EFI_SECTION_TYPE type, const Bytes &body) {
  size_t header = HeaderSizeFor(body.size());
  uint64_t total = (uint64_t)header + body.size();
  if (total > MAX_UINT32)
    throw BuildError("section of " + std::to_string(total) + " bytes is over 4 GiB");
  Bytes out;
  out.reserve(total);
  if (header == sizeof(EFI_COMMON_SECTION_HEADER)) {
    EFI_COMMON_SECTION_HEADER h{};
    FfsSetSize24(h.Size, (uint32_t)total);
    h.Type = type;
    Append(&out, &h, sizeof(h));
  } else {
    EFI_COMMON_SECTION_HEADER2 h{};
    FfsSetSize24(h.Size, FFS_MAX_SIZE24);
    h.Type = type;
    h.ExtendedSize = (uint32_t)total;
    Append(&out, &h, sizeof(h));
  }
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes Pe32Section(const Bytes &image) {
  return MakeSection(EFI_SECTION_PE32, image);
}
Bytes TeSection(const Bytes &image) {
  return MakeSection(EFI_SECTION_TE, image);
}
Bytes RawSection(const Bytes &data) {
  return MakeSection(EFI_SECTION_RAW, data);
}
Bytes DxeDepexSection(const Bytes &expression) {
  return MakeSection(EFI_SECTION_DXE_DEPEX, expression);
}
Bytes FvImageSection(const Bytes &volume) {
  return MakeSection(EFI_SECTION_FIRMWARE_VOLUME_IMAGE, volume);
}

Bytes FreeformSection(const EFI_GUID &sub_type, const Bytes &data) {
  Bytes body;
  body.reserve(sizeof(EFI_GUID) + data.size());
  AppendGuid(&body, sub_type);
  body.insert(body.end(), data.begin(), data.end());
  return MakeSection(EFI_SECTION_FREEFORM_SUBTYPE_GUID, body);
}

Bytes UserInterfaceSection(const std::u16string &name) {
  Bytes body;
  AppendUcs2(&body, name);
  return MakeSection(EFI_SECTION_USER_INTERFACE, body);
}

Bytes VersionSection(uint16_t build_number, const std::u16string &text) {
  Bytes body;
  AppendU16(&body, build_number);
  AppendUcs2(&body, text);
  return MakeSection(EFI_SECTION_VERSION, body);
}

// The body is a 4-byte uncompressed length, one type byte and then the stream unchanged. The
// length counts the stream alone, without these five bytes, and is checked here because it is
// narrowed before MakeSection makes its own check.
Bytes CompressionSection(const Bytes &stream) {
  if (stream.size() > MAX_UINT32) throw BuildError("compression section contents over 4 GiB");
  Bytes body;
  uint32_t length = (uint32_t)stream.size();
  Append(&body, &length, sizeof(length));
  body.push_back(EFI_NOT_COMPRESSED);
  body.insert(body.end(), stream.begin(), stream.end());
  return MakeSection(EFI_SECTION_COMPRESSION, body);
}

Bytes GuidDefinedSection(const EFI_GUID &definition, uint16_t attributes, const Bytes &payload) {
  // The GUID, DataOffset and Attributes follow the common header; DataOffset counts
  // from the start of the section, so it depends on which header the size needs.
  constexpr size_t kFields = sizeof(EFI_GUID) + 2 * sizeof(uint16_t);
  // This must be given the same size that MakeSection will see as body.size(), otherwise
  // DataOffset would assume the wrong header. With the common header of 4 bytes and 20 bytes of
  // fields, DataOffset is 24; with the 8-byte extended header it is 28.
  size_t header = HeaderSizeFor(kFields + payload.size());
  Bytes body;
  body.reserve(kFields + payload.size());
  AppendGuid(&body, definition);
  AppendU16(&body, (uint16_t)(header + kFields));
  AppendU16(&body, attributes);
  body.insert(body.end(), payload.begin(), payload.end());
  return MakeSection(EFI_SECTION_GUID_DEFINED, body);
}

Bytes LzmaSection(const Bytes &stream) {
  return GuidDefinedSection(gLzmaCustomDecompressGuid, EFI_GUIDED_SECTION_PROCESSING_REQUIRED,
                            LzmaAloneCompress(stream));
}

// Padding goes in before a section, never after the last one, so the stream ends where its last
// section ends. A 5-byte section followed by another gives three zero bytes and puts the second at
// offset 8. The padding is not counted in any section's own size.
Bytes SectionStream(const std::vector<Bytes> &sections) {
  Bytes out;
  for (const Bytes &s : sections) {
    while (out.size() % 4 != 0) out.push_back(0);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

Bytes DepexTrue() {
  return {kDepexTrue, kDepexEnd};
}

// Emits each AND as soon as two operands are on the stack, so the evaluation never holds more than
// two values. Three GUIDs a, b, c give PUSH a, PUSH b, AND, PUSH c, AND, END, which is 3 * 17 + 2
// + 1 = 54 bytes. An empty list would leave END with no value to return, hence the TRUE form.
Bytes DepexRequires(const std::vector<EFI_GUID> &protocols) {
  if (protocols.empty()) return DepexTrue();
  Bytes out;
  for (size_t i = 0; i < protocols.size(); i++) {
    out.push_back(kDepexPush);
    AppendGuid(&out, protocols[i]);
    if (i > 0) out.push_back(kDepexAnd);
  }
  out.push_back(kDepexEnd);
  return out;
}

Bytes LzmaAloneCompress(const Bytes &data) {
  lzma_options_lzma options;
  // lzma_lzma_preset returns true on failure, not on success.
  if (lzma_lzma_preset(&options, 6)) throw BuildError("LZMA preset is not available");
  // A dictionary larger than the data gains nothing and costs the decoder memory.
  uint32_t dict = 4096;
  while (dict < data.size() && dict < options.dict_size) dict <<= 1;
  // The size doubles from 4096 until it covers the data or reaches the preset's dictionary: 10000
  // bytes give 16384. It must be set before encoding, since the encoder and the header both read
  // it from options.
  options.dict_size = dict;
  // The extended LZMA1 filter without LZMA_LZMA1EXT_ALLOW_EOPM writes no end marker:
  // the stream ends after the uncompressed size stored in the header.
  options.ext_flags = 0;
  options.ext_size_low = (uint32_t)data.size();
  options.ext_size_high = (uint32_t)((uint64_t)data.size() >> 32);
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  Bytes out(13);
  // The three LZMA parameters are packed into one byte. The preset's lc = 3, lp = 0, pb = 2 give
  // (2 * 5 + 0) * 9 + 3 = 93. The multi-byte fields after it are written low byte first, whatever
  // the host's order.
  out[0] = (uint8_t)((options.pb * 5 + options.lp) * 9 + options.lc);
  for (int i = 0; i < 4; i++) out[1 + i] = (uint8_t)(options.dict_size >> (8 * i));
  uint64_t size = data.size();
  for (int i = 0; i < 8; i++) out[5 + i] = (uint8_t)(size >> (8 * i));

  // A first guess that leaves room for data that does not shrink. LZMA_BUF_ERROR means the output
  // did not fit, so the loop doubles the room and encodes again from the start; any other error is
  // final.
  size_t capacity = data.size() + data.size() / 2 + 4096;
  for (;;) {
    out.resize(13 + capacity);
    // Encoding starts behind the 13 header bytes, which resize keeps across retries.
    size_t pos = 13;
    lzma_ret ret = lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(),
                                          &pos, out.size());
    if (ret == LZMA_OK) {
      out.resize(pos);
      return out;
    }
    if (ret != LZMA_BUF_ERROR)
      throw BuildError("LZMA compression failed (code " + std::to_string(ret) + ")");
    capacity *= 2;
  }
}

// The lead byte tells how many continuation bytes follow, and each adds six bits. E2 82 AC starts
// with 0x2, becomes 0x82, then 0x20AC, and i moves on by three. Three bytes carry at most 16 bits,
// so the cast to char16_t loses nothing. Four-byte leads and stray continuation bytes end in the
// first error, a truncated sequence in the second.
std::u16string Ucs2FromUtf8(const std::string &text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    uint8_t c = (uint8_t)text[i];
    uint32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c, extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2;
    } else {
      throw BuildError("text \"" + text + "\" has a character outside UCS-2");
    }
    for (size_t k = 1; k <= extra; k++) {
      if (i + k >= text.size() || ((uint8_t)text[i + k] & 0xC0) != 0x80)
        throw BuildError("text \"" + text + "\" is not valid UTF-8");
      cp = (cp << 6) | ((uint8_t)text[i + k] & 0x3F);
    }
    out.push_back((char16_t)cp);
    i += extra + 1;
  }
  return out;
}

}  // namespace fwtools
