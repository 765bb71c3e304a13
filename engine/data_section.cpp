// Reading and indexing the engine data section.
#include "engine/data_section.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/post_manager.h"
#include "engine/utilities.h"
#include "forms/form_model.h"
#include "uefi/protocol/firmware_volume2.h"
#include "uefi/protocol/loaded_image.h"

// Loads the driver's tagged data blob out of its own firmware file, checks its internal offsets,
// and hands out typed pointers into that one buffer. ReadEngineDataSection has to succeed first,
// as it validates the bytes before publishing gEngineDataBase. IndexEngineDataSection then turns
// header offsets into form-model pointers without bounds checks of its own, relying on that
// validation. Nothing is copied out of the blob, so the model's pointers last only until
// FreeEngineDataSection releases it. The optional font is picked up in the same pass over the
// file's sections.
UINT8 *gEngineDataBase = nullptr;
UINT8 *gBuiltInFontData = nullptr;
UINTN gBuiltInFontSize = 0;
UINTN gEngineDataSize = 0;
ENGINE_TITLE_RECORD *gTitleRecord = nullptr;

namespace {

// The driver's own file GUID, taken from the firmware-file node in its image's file path.
bool FindOwnFileGuid(const EFI_DEVICE_PATH_PROTOCOL *Path, EFI_GUID *File) {
  UINTN size = DevicePathSize(Path);
  if (size == 0) return false;
  const UINT8 *p = (const UINT8 *)Path;
  for (UINTN offset = 0; offset + 4 <= size;) {
    const EFI_DEVICE_PATH_PROTOCOL *node = (const EFI_DEVICE_PATH_PROTOCOL *)(p + offset);
    UINTN length = DevicePathNodeLength(node);
    if (IsDevicePathEnd(node)) break;
    // The 20 bytes are the 4-byte node header plus the 16-byte file GUID, so a shorter node is
    // stepped over rather than read past its end.
    if (node->Type == MEDIA_DEVICE_PATH && node->SubType == MEDIA_PIWG_FW_FILE_DP && length >= 20) {
      memcpy(File, p + offset + 4, sizeof(EFI_GUID));
      return true;
    }
    offset += length;
  }
  return false;
}

// Copies the value out because table offsets need not be 4-byte aligned. There is no bounds check
// here: the caller must already have shown that Offset + 4 fits.
UINT32 ReadU32(const UINT8 *Base, UINTN Offset) {
  UINT32 v;
  memcpy(&v, Base + Offset, 4);
  return v;
}

// A range [Offset, Offset + Length) inside the section.
bool Inside(UINTN Size, UINT64 Offset, UINT64 Length) { return Offset <= Size && Length <= Size - Offset; }

// An index table at Offset: its count and offsets inside the section.
bool IndexTableInside(const UINT8 *Base, UINTN Size, UINT64 Offset, UINT32 *Count) {
  // The count word must fit before it is read. The multiplication is done in 64 bits because a
  // count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass.
  if (!Inside(Size, Offset, 4)) return false;
  *Count = ReadU32(Base, Offset);
  return Inside(Size, Offset + 4, (UINT64)*Count * 4);
}

// Logs which table failed and returns the one status used for every refusal, so each check can
// report and leave in a single statement.
EFI_STATUS Refuse(const char *What) {
  PrintDebugMessage(DEBUG_ERROR, "Engine data section: %a reaches outside the section\n", What);
  return EFI_VOLUME_CORRUPTED;
}

}  // namespace

EFI_STATUS ValidateEngineDataSection(const UINT8 *Base, UINTN Size) {
  if (!Base || Size < sizeof(ENGINE_DATA_SECTION)) return Refuse("the header");
  ENGINE_DATA_SECTION header;
  memcpy(&header, Base, sizeof(header));
  if (!Inside(Size, header.TitleRecordOffset, sizeof(ENGINE_TITLE_RECORD))) return Refuse("the title record");
  // The control area has no count of its own, so only its start is checked here. Its records are
  // checked one by one through the page control lists below.
  if (header.ControlAreaOffset > Size) return Refuse("the control area");

  UINT32 pages;
  if (!IndexTableInside(Base, Size, header.PageTableOffset, &pages)) return Refuse("the page table");
  for (UINT32 i = 0; i < pages; i++) {
    // Page offsets count from the section base, whereas control, variable, GUID-keyed and form-set
    // offsets count from the start of their own area or table.
    UINT64 page = ReadU32(Base, header.PageTableOffset + 4 + 4 * (UINTN)i);
    if (!Inside(Size, page, 32)) return Refuse("a page record");
    UINT32 controls = ReadU32(Base, page + 28);
    // A page is a 32-byte record whose last word is the control count, followed by one 4-byte
    // offset per control. With 3 controls it takes 32 + 12 = 44 bytes.
    if (!Inside(Size, page + 32, (UINT64)controls * 4)) return Refuse("a page's control list");
    for (UINT32 c = 0; c < controls; c++) {
      UINT64 control = (UINT64)header.ControlAreaOffset + ReadU32(Base, page + 32 + 4 * (UINTN)c);
      // Checked in two steps: the fixed part has to fit before its default width and count can be
      // read, and those then give the record's full size.
      if (!Inside(Size, control, sizeof(CONTROL_INFO))) return Refuse("a control record");
      CONTROL_INFO head;
      memcpy(&head, Base + control, sizeof(head));
      if (!Inside(Size, control, CONTROL_INFO_SIZE(head.DefaultWidth, head.DefaultCount)))
        return Refuse("a control's defaults");
    }
  }

  UINT32 variables;
  if (!IndexTableInside(Base, Size, header.VariableTableOffset, &variables)) return Refuse("the variable table");
  for (UINT32 i = 0; i < variables; i++) {
    UINT64 v = (UINT64)header.VariableTableOffset + ReadU32(Base, header.VariableTableOffset + 4 + 4 * (UINTN)i);
    if (!Inside(Size, v, sizeof(VARIABLE_INFO))) return Refuse("a variable record");
  }

  // The order test comes first because the subtraction is unsigned and would wrap if the tables
  // were swapped. For example, offsets 0x200 and 0x218 leave 24 bytes, which is three 8-byte
  // entries.
  if (header.GuidKeyedTableOffset < header.FormPackageLengthsOffset ||
      !Inside(Size, header.FormPackageLengthsOffset, header.GuidKeyedTableOffset - header.FormPackageLengthsOffset) ||
      (header.GuidKeyedTableOffset - header.FormPackageLengthsOffset) % 8 != 0)
    return Refuse("the form-package length list");

  UINT32 keyed;
  if (!IndexTableInside(Base, Size, header.GuidKeyedTableOffset, &keyed)) return Refuse("the GUID-keyed table");
  for (UINT32 i = 0; i < keyed; i++) {
    UINT64 r = (UINT64)header.GuidKeyedTableOffset + ReadU32(Base, header.GuidKeyedTableOffset + 4 + 4 * (UINTN)i);
    if (!Inside(Size, r, sizeof(EFI_GUID))) return Refuse("a GUID-keyed record");
  }

  UINT32 form_sets;
  if (!IndexTableInside(Base, Size, header.FormSetTableOffset, &form_sets)) return Refuse("the form-set table");
  // IndexEngineDataSection reads the first offset whatever the count is, so that word must exist
  // even in a table that counts 0 form sets.
  if (!Inside(Size, header.FormSetTableOffset + 4, 4)) return Refuse("the form-set table");
  for (UINT32 i = 0; i < form_sets; i++) {
    UINT64 r = (UINT64)header.FormSetTableOffset + ReadU32(Base, header.FormSetTableOffset + 4 + 4 * (UINTN)i);
    if (!Inside(Size, r, sizeof(FORM_SET_RECORD))) return Refuse("a form-set record");
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadEngineDataSection(EFI_HANDLE ImageHandle) {
  EFI_LOADED_IMAGE_PROTOCOL *image = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(ImageHandle, &gEfiLoadedImageProtocolGuid, (VOID **)&image);
  if (EFI_ERROR(status)) return status;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = nullptr;
  status = gBS->HandleProtocol(image->DeviceHandle, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&fv);
  if (EFI_ERROR(status)) return status;
  EFI_GUID file;
  // An image whose path has no firmware-file node has no file to search.
  if (!FindOwnFileGuid(image->FilePath, &file)) return EFI_NOT_FOUND;

  // Every freeform section of the file is looked at: the engine data is required, the
  // built-in font is kept when it is there. Both buffers stay for the driver's lifetime.
  BOOLEAN found = FALSE;
  gBuiltInFontData = nullptr;
  gBuiltInFontSize = 0;
  for (UINTN instance = 0;; instance++) {
    VOID *buffer = nullptr;
    UINTN size = 0;
    UINT32 authentication = 0;
    status = fv->ReadSection(fv, &file, EFI_SECTION_FREEFORM_SUBTYPE_GUID, instance, &buffer, &size, &authentication);
    // Running out of instances also arrives as an error, so this is the normal end of the loop
    // when the file carries no font.
    if (EFI_ERROR(status)) {
      if (buffer) FreePoolBuffer(buffer);
      break;
    }
    if (buffer == nullptr || size < sizeof(EFI_GUID)) {
      if (buffer) FreePoolBuffer(buffer);
      continue;
    }
    // The section's bytes start with its tag GUID. The first section of each kind is kept; later
    // duplicates, foreign tags and a font section with nothing after its tag are freed.
    if (!found && CompareMemory(buffer, &gEngineDataSectionGuid, sizeof(EFI_GUID)) == 0) {
      status = ValidateEngineDataSection((UINT8 *)buffer + sizeof(EFI_GUID), size - sizeof(EFI_GUID));
      if (EFI_ERROR(status)) {
        FreePoolBuffer(buffer);
        return status;
      }
      // The published pointer lies 16 bytes into the allocation, so it must never be passed to
      // FreePoolBuffer directly.
      gEngineDataBase = (UINT8 *)buffer + sizeof(EFI_GUID);
      gEngineDataSize = size - sizeof(EFI_GUID);
      found = TRUE;
    } else if (gBuiltInFontData == nullptr && size > sizeof(EFI_GUID) &&
               CompareMemory(buffer, &gBuiltInFontSectionGuid, sizeof(EFI_GUID)) == 0) {
      gBuiltInFontData = (UINT8 *)buffer + sizeof(EFI_GUID);
      gBuiltInFontSize = size - sizeof(EFI_GUID);
    } else {
      FreePoolBuffer(buffer);
    }
    // Both found: the sections after them are not read.
    if (found && gBuiltInFontData != nullptr) break;
  }
  // Without the engine data the loop can end only on a ReadSection error, so status holds a
  // failure here. A missing font does not fail the read.
  return found ? EFI_SUCCESS : status;
}

VOID IndexEngineDataSection(VOID) {
  UINT8 *base = gEngineDataBase;
  ENGINE_DATA_SECTION header;
  memcpy(&header, base, sizeof(header));
  // Template and current pointers start out equal, so a write through a current pointer changes
  // the template as well until that pointer is redirected.
  gFormModel.TemplateBase = base;
  gFormModel.TemplateSize = gEngineDataSize;
  gFormModel.ModelBase = base;
  gTitleRecord = (ENGINE_TITLE_RECORD *)(base + header.TitleRecordOffset);
  gFormModel.TemplatePageTable = (PAGE_TABLE *)(base + header.PageTableOffset);
  gFormModel.PageTable = gFormModel.TemplatePageTable;
  gFormModel.TemplateControlArea = base + header.ControlAreaOffset;
  gFormModel.ControlArea = gFormModel.TemplateControlArea;
  gFormModel.TemplateVariableTable = (VARIABLE_TABLE *)(base + header.VariableTableOffset);
  gFormModel.VariableTable = gFormModel.TemplateVariableTable;
  gFormModel.FormPackageLengths = base + header.FormPackageLengthsOffset;
  gFormModel.FormPackageLengthsSize = header.GuidKeyedTableOffset - header.FormPackageLengthsOffset;
  gFormModel.GuidKeyedTable = (INDEX_TABLE *)(base + header.GuidKeyedTableOffset);
  gFormModel.TemplateFormSetTable = (FORM_SET_TABLE *)(base + header.FormSetTableOffset);
  gFormModel.FormSetTable = gFormModel.TemplateFormSetTable;
  // The first entry of the offset table counts from the table itself: a table at 0x400 whose first
  // offset is 0x20 puts the record at 0x420.
  gFormModel.TemplateFirstFormSet =
      (FORM_SET_RECORD *)(base + header.FormSetTableOffset + ReadU32(base, header.FormSetTableOffset + 4));
  gFormModel.FirstFormSet = gFormModel.TemplateFirstFormSet;

  gProgressBar = (PROGRESS_BAR_RECORD *)AllocateZeroedPoolBuffer(sizeof(PROGRESS_BAR_RECORD));
  // A failed allocation is not reported; gProgressBar then stays null.
  if (gProgressBar) {
    gProgressBar->X = gProgressBar->Y = 0;
    gProgressBar->DrawingEnabled = 0;
    gProgressBar->Initialised = 0;
    gProgressBar->StepWidth = 0;
  }
}

// The buffers are tested separately because a failed read can still have kept the font. Clearing
// the pointers afterwards keeps a second call from freeing them again.
VOID FreeEngineDataSection(VOID) {
  // Both buffers were read with the section's GUID in front of the data.
  if (gEngineDataBase != nullptr) FreePoolBuffer(gEngineDataBase - sizeof(EFI_GUID));
  if (gBuiltInFontData != nullptr) FreePoolBuffer((UINT8 *)gBuiltInFontData - sizeof(EFI_GUID));
  FreeAndNullPointer((VOID **)&gProgressBar);
  gEngineDataBase = nullptr;
  gEngineDataSize = 0;
  gTitleRecord = nullptr;
  gBuiltInFontData = nullptr;
  gBuiltInFontSize = 0;
}
