// The HII database of the simulated machine and the protocols served from it: database,
// string, font and configuration routing (UEFI 2.x chapters 34 and 35). One object holds
// the package lists of every driver, the package notifications, the glyph index of the
// simplified fonts and the protocol tables; each protocol's operations live in their own
// file (hii_database.cpp, hii_string.cpp, hii_font.cpp, hii_config_routing.cpp).
//
// HII handles are the addresses of package-list records that live as long as the
// database: a removed list's handle is never given out again, and never 0, 0xFFFF or all
// ones.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/hii_packages.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/protocol/hii_config_routing.h"
#include "uefi/protocol/hii_database.h"
#include "uefi/protocol/hii_font.h"
#include "uefi/protocol/hii_string.h"

namespace host {

class Machine;
class HiiDatabase;

// A protocol table followed by the database that serves it: the EFIAPI entry points find
// their database from `This`.
template <typename Protocol>
struct HiiInstance {
  Protocol protocol;
  HiiDatabase *owner;
};

struct HiiPackage {
  uint64_t serial = 0;  // identity across notifications
  uint8_t type = 0;
  std::vector<uint8_t> bytes;                 // the package as exported, header included
  std::unique_ptr<HiiStringPackage> strings;  // string packages, decoded
  const EFI_GUID *guid() const;               // the GUID of a GUID package, else null
};

struct HiiPackageList {
  EFI_GUID guid{};
  EFI_HANDLE driver = nullptr;
  bool live = true;
  std::vector<std::unique_ptr<HiiPackage>> packages;  // in the order they were added
};

class HiiDatabase {
 public:
  explicit HiiDatabase(Machine &machine);
  ~HiiDatabase();
  HiiDatabase(const HiiDatabase &) = delete;
  HiiDatabase &operator=(const HiiDatabase &) = delete;

  Machine &machine() { return machine_; }

  EFI_HII_DATABASE_PROTOCOL *database_protocol() { return &database_.protocol; }
  EFI_HII_STRING_PROTOCOL *string_protocol() { return &string_.protocol; }
  EFI_HII_FONT_PROTOCOL *font_protocol() { return &font_.protocol; }
  EFI_HII_CONFIG_ROUTING_PROTOCOL *config_routing_protocol() { return &routing_.protocol; }

  // --- Database (hii_database.cpp) ---
  EFI_STATUS NewPackageList(const EFI_HII_PACKAGE_LIST_HEADER *list, EFI_HANDLE driver,
                            EFI_HII_HANDLE *handle);
  EFI_STATUS RemovePackageList(EFI_HII_HANDLE handle);
  EFI_STATUS UpdatePackageList(EFI_HII_HANDLE handle, const EFI_HII_PACKAGE_LIST_HEADER *list);
  EFI_STATUS ListPackageLists(UINT8 type, const EFI_GUID *guid, UINTN *length,
                              EFI_HII_HANDLE *handles);
  EFI_STATUS ExportPackageLists(EFI_HII_HANDLE handle, UINTN *size,
                                EFI_HII_PACKAGE_LIST_HEADER *buffer);
  EFI_STATUS RegisterPackageNotify(UINT8 type, const EFI_GUID *guid, EFI_HII_DATABASE_NOTIFY fn,
                                   EFI_HII_DATABASE_NOTIFY_TYPE notify_type, EFI_HANDLE *notify_handle);
  EFI_STATUS UnregisterPackageNotify(EFI_HANDLE notify_handle);
  EFI_STATUS GetPackageListHandle(EFI_HII_HANDLE handle, EFI_HANDLE *driver);

  HiiPackageList *Find(EFI_HII_HANDLE handle) const;  // live lists only
  std::vector<HiiPackageList *> LiveLists() const;    // in registration order
  // Adds a package to a live list and sends its notification (NEW_PACK or ADD_PACK).
  void AddPackage(HiiPackageList *list, std::unique_ptr<HiiPackage> package,
                  EFI_HII_DATABASE_NOTIFY_TYPE notify);

  // --- Strings (hii_string.cpp) ---
  EFI_STATUS NewString(EFI_HII_HANDLE list, EFI_STRING_ID *id, const CHAR8 *language,
                       const CHAR16 *language_name, const CHAR16 *text, const EFI_FONT_INFO *font);
  EFI_STATUS GetString(const CHAR8 *language, EFI_HII_HANDLE list, EFI_STRING_ID id,
                       CHAR16 *text, UINTN *size, EFI_FONT_INFO **font);
  EFI_STATUS SetString(EFI_HII_HANDLE list, EFI_STRING_ID id, const CHAR8 *language,
                       const CHAR16 *text, const EFI_FONT_INFO *font);
  EFI_STATUS GetLanguages(EFI_HII_HANDLE list, CHAR8 *languages, UINTN *size);
  EFI_STATUS GetSecondaryLanguages(EFI_HII_HANDLE list, const CHAR8 *primary, CHAR8 *languages,
                                   UINTN *size);
  // The text of a string for host code (StringIdToImage); null language: the platform's.
  EFI_STATUS LookupString(EFI_HII_HANDLE list, EFI_STRING_ID id, const char *language,
                          std::u16string *text);

  // --- Fonts (hii_font.cpp) ---
  struct Glyph {
    const uint8_t *rows_left = nullptr;   // 19 bytes, bit 7 leftmost
    const uint8_t *rows_right = nullptr;  // wide glyphs: the right 8 columns
    uint8_t attributes = 0;
    int width() const { return rows_right ? 16 : 8; }
  };
  const Glyph *FindGlyph(char16_t c);
  size_t glyph_count();
  EFI_STATUS StringToImage(EFI_HII_OUT_FLAGS flags, const CHAR16 *text,
                           const EFI_FONT_DISPLAY_INFO *info, EFI_IMAGE_OUTPUT **blt, UINTN x,
                           UINTN y, EFI_HII_ROW_INFO **rows, UINTN *row_count, UINTN *columns);
  EFI_STATUS StringIdToImage(EFI_HII_OUT_FLAGS flags, EFI_HII_HANDLE list, EFI_STRING_ID id,
                             const CHAR8 *language, const EFI_FONT_DISPLAY_INFO *info,
                             EFI_IMAGE_OUTPUT **blt, UINTN x, UINTN y, EFI_HII_ROW_INFO **rows,
                             UINTN *row_count, UINTN *columns);
  EFI_STATUS GetGlyph(CHAR16 c, const EFI_FONT_DISPLAY_INFO *info, EFI_IMAGE_OUTPUT **blt,
                      UINTN *baseline);
  EFI_STATUS GetFontInfo(EFI_FONT_HANDLE *font, const EFI_FONT_DISPLAY_INFO *in,
                         EFI_FONT_DISPLAY_INFO **out, const CHAR16 *text);

  // --- Configuration routing (hii_config_routing.cpp) ---
  EFI_STATUS ExtractConfig(const CHAR16 *request, EFI_STRING *progress, EFI_STRING *results);
  EFI_STATUS ExportConfig(EFI_STRING *results);
  EFI_STATUS RouteConfig(const CHAR16 *config, EFI_STRING *progress);
  EFI_STATUS BlockToConfig(const CHAR16 *request, const UINT8 *block, UINTN block_size,
                           EFI_STRING *config, EFI_STRING *progress);
  EFI_STATUS ConfigToBlock(const CHAR16 *response, UINT8 *block, UINTN *block_size,
                           EFI_STRING *progress);
  EFI_STATUS GetAltConfig(const CHAR16 *response, const EFI_GUID *guid, const CHAR16 *name,
                          const EFI_DEVICE_PATH_PROTOCOL *path, const UINT16 *alt_id,
                          EFI_STRING *alt_response);

 private:
  struct Notify {
    uint64_t serial;
    UINT8 type;
    bool has_guid;
    EFI_GUID guid;
    EFI_HII_DATABASE_NOTIFY fn;
    EFI_HII_DATABASE_NOTIFY_TYPE types;
  };

  EFI_STATUS DecodeList(const EFI_HII_PACKAGE_LIST_HEADER *list,
                        std::vector<std::unique_ptr<HiiPackage>> *packages);
  std::unique_ptr<HiiPackage> MakePackage(uint8_t type, const uint8_t *data, size_t size,
                                          std::string *error);
  void Dispatch(HiiPackageList *list, uint64_t package_serial, EFI_HII_DATABASE_NOTIFY_TYPE type);
  HiiPackage *FindPackage(HiiPackageList *list, uint64_t serial) const;
  void RemovePackage(HiiPackageList *list, uint64_t serial);
  size_t ExportSize(const std::vector<HiiPackageList *> &lists) const;
  void InitProtocols();
  void RebuildGlyphIndex();

  Machine &machine_;
  std::vector<std::unique_ptr<HiiPackageList>> lists_;  // every list ever registered
  std::list<std::unique_ptr<Notify>> notifies_;
  uint64_t next_serial_ = 1;
  int export_notify_depth_ = 0;

  // Glyph index: one entry per UCS-2 code (0: none, else index + 1 into glyphs_).
  bool glyphs_dirty_ = true;
  std::vector<Glyph> glyphs_;
  std::vector<uint32_t> glyph_index_;

  HiiInstance<EFI_HII_DATABASE_PROTOCOL> database_{};
  HiiInstance<EFI_HII_STRING_PROTOCOL> string_{};
  HiiInstance<EFI_HII_FONT_PROTOCOL> font_{};
  HiiInstance<EFI_HII_CONFIG_ROUTING_PROTOCOL> routing_{};
};

// The protocol tables, filled by each protocol's file.
void InitHiiDatabaseProtocol(HiiInstance<EFI_HII_DATABASE_PROTOCOL> *instance);
void InitHiiStringProtocol(HiiInstance<EFI_HII_STRING_PROTOCOL> *instance);
void InitHiiFontProtocol(HiiInstance<EFI_HII_FONT_PROTOCOL> *instance);
void InitHiiConfigRoutingProtocol(HiiInstance<EFI_HII_CONFIG_ROUTING_PROTOCOL> *instance);

// Pool copies for buffers handed to the driver (null when memory runs out).
CHAR16 *HiiPoolString(Machine &machine, const std::u16string &text);

}  // namespace host
