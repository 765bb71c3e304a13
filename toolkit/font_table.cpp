// The GUI's font table: the three TrueType files of the firmware volumes, each a typeface
// of the 2D kit reading the file's bytes in place, and the choice of a typeface by key or
// by the glyph a character needs.
//
// The table lives while setup runs: LoadGuiFonts fills it at GUI start, FreeGuiFonts empties
// it when the GUI stops. Text elements look their typeface up here on every layout and draw.
#include "toolkit/font_table.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/utilities.h"
#include "uefi/protocol/firmware_volume2.h"

const EFI_GUID gGuiFontFileGuids[FONT_TABLE_ENTRIES] = {GUI_FONT_REGULAR_GUID, GUI_FONT_BOLD_GUID,
                                                        GUI_FONT_CJK_GUID};

FONT_TABLE gFontTable;

namespace {

BOOLEAN SameGuid(const EFI_GUID *A, const EFI_GUID *B) {
  return CompareMemory(A, B, sizeof(EFI_GUID)) == 0;
}

// Room for the entries, once.
EFI_STATUS EnsureTable() {
  if (gFontTable.Entries != nullptr) return EFI_SUCCESS;
  gFontTable.Entries =
      (FONT_ENTRY *)AllocateZeroedPoolBuffer(sizeof(FONT_ENTRY) * FONT_TABLE_ENTRIES);
  gFontTable.Count = 0;
  return gFontTable.Entries != nullptr ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// The raw section of a font file of the firmware volumes (pool memory), or null.
VOID *ReadFontFile(const EFI_GUID *File, UINTN *Size) {
  VOID *Data = ReadFirmwareVolumeFile(File, Size);
  if (Data == nullptr) DEBUG_PRINT(DEBUG_INFO, "GUI font %g not found or empty\n", File);
  return Data;
}

// The memory stream a font's typeface reads: over the file's pool bytes, which it frees
// when the last reference goes. A typeface still held by a paint after the table let go
// of it so never reads freed memory.
class FontDataStream : public SkMemoryStream {
 public:
  FontDataStream(VOID *Data, UINTN Size) : SkMemoryStream(Data, (size_t)Size, false), Owned(Data) {}
  ~FontDataStream() override { FreePoolBuffer(Owned); }
  // The caller keeps the bytes (a font that did not load).
  VOID Disown() { Owned = nullptr; }

 private:
  VOID *Owned;
};

// Whether the typeface maps the code point to a glyph.
BOOLEAN HasGlyph(SkTypeface *Typeface, UINT32 CodePoint) {
  if (Typeface == nullptr) return FALSE;
  // The smallest size: the character map is the same at every size.
  SkGlyphCache *Cache = Typeface->findOrCreateCache(1, false);
  if (Cache == nullptr) return FALSE;
  BOOLEAN Found = Cache->unicharToGlyph((SkUnichar)CodePoint) != 0;
  SkGlyphCache::AttachCache(Cache);
  return Found;
}

}  // namespace

EFI_STATUS AddGuiFont(const EFI_GUID *Key, VOID *Data, UINTN Size) {
  if (Key == nullptr || Data == nullptr || Size == 0) return EFI_INVALID_PARAMETER;
  EFI_STATUS Status = EnsureTable();
  if (EFI_ERROR(Status)) return Status;
  if (gFontTable.Count >= FONT_TABLE_ENTRIES) return EFI_OUT_OF_RESOURCES;
  FontDataStream *Stream = new FontDataStream(Data, Size);
  if (Stream == nullptr) return EFI_OUT_OF_RESOURCES;
  // Face 0: the CJK file is a TrueType collection whose first face is the one to show.
  SkTypeface *Typeface = SkTypeface::CreateFromStream(Stream, 0);
  if (Typeface == nullptr) {
    Stream->Disown();
    Stream->unref();
    return EFI_UNSUPPORTED;
  }
  FONT_ENTRY *Entry = &gFontTable.Entries[gFontTable.Count];
  Entry->FileGuid = *Key;
  Entry->Data = Data;
  Entry->Typeface = Typeface;
  Entry->Stream = Stream;
  gFontTable.Count++;
  return EFI_SUCCESS;
}

EFI_STATUS LoadGuiFonts() {
  if (gFontTable.Entries != nullptr && gFontTable.Count > 0) return EFI_SUCCESS;
  EFI_STATUS Status = EnsureTable();
  if (EFI_ERROR(Status)) return Status;
  for (UINTN i = 0; i < FONT_TABLE_ENTRIES; i++) {
    UINTN Size = 0;
    VOID *Data = ReadFontFile(&gGuiFontFileGuids[i], &Size);
    if (Data == nullptr) continue;
    Status = AddGuiFont(&gGuiFontFileGuids[i], Data, Size);
    if (EFI_ERROR(Status)) {
      DEBUG_PRINT(DEBUG_ERROR, "GUI font %g not loaded: %r\n", &gGuiFontFileGuids[i], Status);
      FreePoolBuffer(Data);
    }
  }
  return gFontTable.Count > 0 ? EFI_SUCCESS : EFI_NOT_FOUND;
}

VOID FreeGuiFonts() {
  if (gFontTable.Entries != nullptr) {
    for (UINT16 i = 0; i < gFontTable.Count && i < FONT_TABLE_ENTRIES; i++) {
      FONT_ENTRY *Entry = &gFontTable.Entries[i];
      // The typeface reads the stream, and the stream owns the data: the data goes with
      // the stream's last reference (here, unless a paint still holds the typeface).
      SkSafeUnref(Entry->Typeface);
      SkSafeUnref(Entry->Stream);
      Entry->Data = nullptr;
      Entry->Typeface = nullptr;
      Entry->Stream = nullptr;
    }
    FreeAndNullPointer(&gFontTable.Entries);
  }
  gFontTable.Count = 0;
}

SkTypeface *FindGuiTypeface(const EFI_GUID *Key) {
  if (gFontTable.Entries == nullptr || gFontTable.Count == 0) return nullptr;
  if (Key != nullptr) {
    for (UINT16 i = 0; i < gFontTable.Count && i < FONT_TABLE_ENTRIES; i++) {
      if (SameGuid(&gFontTable.Entries[i].FileGuid, Key)) return gFontTable.Entries[i].Typeface;
    }
  }
  return gFontTable.Entries[0].Typeface;
}

SkTypeface *TypefaceForCodePoint(SkTypeface *Preferred, UINT32 CodePoint) {
  if (HasGlyph(Preferred, CodePoint)) return Preferred;
  if (gFontTable.Entries != nullptr) {
    for (UINT16 i = 0; i < gFontTable.Count && i < FONT_TABLE_ENTRIES; i++) {
      SkTypeface *Candidate = gFontTable.Entries[i].Typeface;
      if (Candidate != Preferred && HasGlyph(Candidate, CodePoint)) return Candidate;
    }
  }
  return Preferred;
}
