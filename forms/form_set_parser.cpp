// The form-set parser: the package lists with forms, the take-over of template pages,
// the parse of every other form set and the assembled tables.
//
// Package lists enter the model only through GetFormPackages, which checks the package
// list's framing (every package length at least its header and within the list, the
// list's own length within what was exported) and every op of the forms package (a length
// of at least 2 that stays inside the package). A package list that fails is reported and
// left out; the walks that follow never meet an op that does not fit.
#include "forms/form_set_parser.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/page_helpers.h"
#include "engine/variable_cache.h"
#include "forms/form_body.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_changes.h"
#include "forms/driver_calls.h"
#include "forms/ifr_expression.h"
#include "forms/ifr_walk.h"
#include "forms/page_values.h"
#include "forms/question_conditions.h"
#include "uefi/protocol/post_manager.h"

EFI_GUID gDynamicPageCountGuid = {0xB63BF800, 0xF267, 0x4F55, {0x92, 0x17, 0xE9, 0x7F, 0xB3, 0xB6, 0x98, 0x46}};
EFI_HII_HANDLE *gSendFormHandles = nullptr;
UINTN gSendFormHandleCount = 0;
EFI_GUID gSendFormGuid = {};
UINT32 gFormPackageChangeCount = 0;

namespace {

// Zero bytes kept after each private package copy: fixed-offset readers of an op near the
// package's end stay inside the copy.
#define PACKAGE_COPY_PADDING 64u
#define FIRST_EXPORT_SIZE 10u

// The main setup form set, whose top pages are listed on the root page.
EFI_GUID gMainSetupFormSetGuid = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

struct PromotedPage {
  const EFI_GUID *Guid;
  UINT16 FormId;
  UINT64 HiiHandle;  // 0: any package list
};

const PromotedPage kPromotedPages[] = {
    {&gMainSetupFormSetGuid, 0x2713, 0}, {&gMainSetupFormSetGuid, 0x2714, 0}, {&gMainSetupFormSetGuid, 0x2719, 0},
    {&gMainSetupFormSetGuid, 0x271A, 0}, {&gMainSetupFormSetGuid, 0x271D, 0}, {&gMainSetupFormSetGuid, 0x271F, 0},
    {&gMainSetupFormSetGuid, 0x2721, 0}, {&gMainSetupFormSetGuid, 0x2722, 0}, {nullptr, 0, 0},
};

const UINT8 *PackageEnd(const UINT8 *Package) {
  UINT32 header;
  memcpy(&header, Package, 4);
  return Package + (header & 0x00FFFFFFu);
}

UINT32 PackageLength(const UINT8 *Package) {
  UINT32 header;
  memcpy(&header, Package, 4);
  return header & 0x00FFFFFFu;
}

UINT8 PackageType(const UINT8 *Package) { return Package[3]; }

// --- Template access: every record is checked to lie inside the engine data section. -----

BOOLEAN TemplateHolds(const VOID *At, UINT64 Size) {
  if (!gFormModel.TemplateBase) return FALSE;
  if (gFormModel.TemplateSize == 0) return TRUE;
  const UINT8 *base = gFormModel.TemplateBase;
  const UINT8 *p = (const UINT8 *)At;
  if (p < base) return FALSE;
  UINT64 offset = (UINT64)(p - base);
  return offset <= gFormModel.TemplateSize && Size <= gFormModel.TemplateSize - offset;
}

UINT32 TemplateIndexCount(const INDEX_TABLE *Table) {
  if (!Table || !TemplateHolds(Table, 4)) return 0;
  UINT32 count;
  memcpy(&count, Table, 4);
  if (!TemplateHolds(Table, 4ull + 4ull * count)) {
    DEBUG_PRINT(1, "ParseAllFormSets: a template table of %u entries runs past the data section\n", count);
    return 0;
  }
  return count;
}

UINT32 TemplateIndexOffset(const INDEX_TABLE *Table, UINT32 Position) {
  UINT32 offset;
  memcpy(&offset, (const UINT8 *)Table + 4 + 4 * Position, 4);
  return offset;
}

UINT32 TemplatePageCount(VOID) { return TemplateIndexCount(gFormModel.TemplatePageTable); }

// The template page j copied into Page (its first 32 bytes) with the address of its
// control offsets; false when it does not lie inside the section.
BOOLEAN ReadTemplatePage(UINT32 j, PAGE_INFO *Page, const UINT8 **Offsets) {
  const UINT8 *at = gFormModel.TemplateBase + TemplateIndexOffset(gFormModel.TemplatePageTable, j);
  if (!TemplateHolds(at, 32)) return FALSE;
  memcpy(Page, at, 32);
  if (!TemplateHolds(at, PAGE_INFO_SIZE(Page->ControlCount))) return FALSE;
  *Offsets = at + 32;
  return TRUE;
}

const CONTROL_INFO *TemplateControl(UINT32 Offset, UINT32 *Size) {
  if (!gFormModel.TemplateControlArea) return nullptr;
  const UINT8 *at = gFormModel.TemplateControlArea + Offset;
  if (((UINTN)at & 7) || !TemplateHolds(at, sizeof(CONTROL_INFO))) return nullptr;
  const CONTROL_INFO *c = (const CONTROL_INFO *)at;
  *Size = CONTROL_INFO_SIZE(c->DefaultWidth, c->DefaultCount);
  return TemplateHolds(at, *Size) ? c : nullptr;
}

BOOLEAN ReadTemplateFormSet(UINT32 Index, FORM_SET_RECORD *Record) {
  const INDEX_TABLE *t = gFormModel.TemplateFormSetTable;
  if (Index >= TemplateIndexCount(t)) return FALSE;
  const UINT8 *at = (const UINT8 *)t + TemplateIndexOffset(t, Index);
  if (!TemplateHolds(at, sizeof(*Record))) return FALSE;
  memcpy(Record, at, sizeof(*Record));
  return TRUE;
}

// The recorded forms-package length of template form-set record k (k >= 1); FALSE when the
// length list has no entry for it.
BOOLEAN TemplatePackageLength(UINT32 k, UINT32 *Length) {
  if (k == 0 || !gFormModel.FormPackageLengths) return FALSE;
  UINT64 at = 8ull * (k - 1);
  if (at + 8 > gFormModel.FormPackageLengthsSize || !TemplateHolds(gFormModel.FormPackageLengths + at, 8)) return FALSE;
  memcpy(Length, gFormModel.FormPackageLengths + at, 4);
  return TRUE;
}

// --- Package lists -----------------------------------------------------------------------

// Names the package list by the GUID of its header (the exported list) and where in it the
// fault lies.
VOID ReportMalformed(EFI_HII_HANDLE Handle, const EFI_HII_PACKAGE_LIST_HEADER *List, const char *What,
                     UINTN Offset) {
  DEBUG_PRINT(1,
              "GetFormPackages: package list %g (handle %p) is malformed (%a at offset 0x%lx): "
              "left out of the forms\n",
              &List->PackageListGuid, Handle, What, (UINT64)Offset);
}

// The first op of a forms package is FORM_SET, and its form-set GUID lies inside the op.
BOOLEAN StartsWithFormSet(const UINT8 *Package, UINT32 Length) {
  return Length >= 4 + offsetof(EFI_IFR_FORM_SET, Flags) + 1 && Package[4] == EFI_IFR_FORM_SET_OP &&
         IfrOpLength(Package + 4) > offsetof(EFI_IFR_FORM_SET, Flags);
}

// The forms package opens with a FORM_SET opcode that is too short to be one (down to a
// length of 0 or 1, less than an op header): a damaged form set, not another kind of
// package.
BOOLEAN StartsWithShortFormSet(const UINT8 *Package, UINT32 Length) {
  return Length >= 4 + 1 && Package[4] == EFI_IFR_FORM_SET_OP && !StartsWithFormSet(Package, Length);
}

template <typename F>
VOID WalkFormSetOps(const UINT8 *Package, F Visit) {
  const UINT8 *end = PackageEnd(Package);
  UINTN depth = 0;
  for (const UINT8 *p = Package + 4; p < end && IfrOpFits(p, end); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      if (depth <= 1) return;
      depth--;
      continue;
    }
    if (!Visit(p)) return;
    if (IfrOpHasScope(p)) depth++;
    else if (depth == 0) return;
  }
}

}  // namespace

UINT8 *GetFormPackages(EFI_HII_HANDLE HiiHandle, UINTN *Size) {
  if (!Size || !gHiiDatabase) return nullptr;
  UINTN size = *Size ? *Size : FIRST_EXPORT_SIZE;
  UINT8 *list = (UINT8 *)AllocateZeroedPoolBuffer(size);
  if (!list) return nullptr;
  EFI_STATUS status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &size, (EFI_HII_PACKAGE_LIST_HEADER *)list);
  if (status == EFI_BUFFER_TOO_SMALL) {
    FreePoolBuffer(list);
    list = (UINT8 *)AllocateZeroedPoolBuffer(size);
    if (!list) return nullptr;
    status = gHiiDatabase->ExportPackageLists(gHiiDatabase, HiiHandle, &size, (EFI_HII_PACKAGE_LIST_HEADER *)list);
  }
  UINT8 *copy = nullptr;
  *Size = EFI_ERROR(status) ? 0 : size;
  if (EFI_ERROR(status)) {
    FreePoolBuffer(list);
    return nullptr;
  }
  UINT32 listLength = 0;
  if (size >= sizeof(EFI_HII_PACKAGE_LIST_HEADER)) memcpy(&listLength, list + 16, 4);
  const EFI_HII_PACKAGE_LIST_HEADER *header = (const EFI_HII_PACKAGE_LIST_HEADER *)list;
  if (listLength < sizeof(EFI_HII_PACKAGE_LIST_HEADER) || listLength > size) {
    if (size >= sizeof(EFI_HII_PACKAGE_LIST_HEADER)) {
      ReportMalformed(HiiHandle, header, "package-list length", 16);
    } else {
      DEBUG_PRINT(1, "GetFormPackages: package list of handle %p exported only %lu bytes: left out of the forms\n",
                  HiiHandle, (UINT64)size);
    }
    FreePoolBuffer(list);
    *Size = 0;
    return nullptr;
  }
  UINTN at = sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  while (at + 4 <= listLength) {
    const UINT8 *package = list + at;
    UINT32 length = PackageLength(package);
    if (length < 4 || length > listLength - at) {
      ReportMalformed(HiiHandle, header, "package length", at);
      break;
    }
    UINT8 type = PackageType(package);
    if (type == EFI_HII_PACKAGE_END) break;
    if (type == EFI_HII_PACKAGE_FORMS) {
      UINTN bad = 0;
      if (StartsWithShortFormSet(package, length)) {
        ReportMalformed(HiiHandle, header, "FORM_SET op length", at + 4);
        *Size = 0;
      } else if (!StartsWithFormSet(package, length)) {
        *Size = 0;
      } else if (!IfrStreamIsSound(package + 4, package + length, &bad)) {
        ReportMalformed(HiiHandle, header, "IFR op length", at + 4 + bad);
      } else {
        copy = (UINT8 *)AllocateZeroedPoolBuffer(length + PACKAGE_COPY_PADDING);
        if (copy) memcpy(copy, package, length);
      }
      break;
    }
    at += length;
  }
  FreePoolBuffer(list);
  return copy;
}

EFI_STATUS ReadFormSetClass(PACKAGE_LIST_ENTRY *Entry) {
  if (!Entry) return EFI_INVALID_PARAMETER;
  Entry->Class = 0;
  Entry->SubClass = 0;
  if (!Entry->FormsPackage) return EFI_SUCCESS;
  WalkFormSetOps(Entry->FormsPackage, [&](const UINT8 *p) {
    if (p[0] != EFI_IFR_GUID_OP || !IfrHasField(p, sizeof(EFI_IFR_GUID), 3)) return TRUE;
    UINT8 extended = p[sizeof(EFI_IFR_GUID)];
    if (extended == 3) Entry->Class = IfrU16(p, sizeof(EFI_IFR_GUID) + 1);
    if (extended == 4) {
      Entry->SubClass = IfrU16(p, sizeof(EFI_IFR_GUID) + 1);
      return FALSE;
    }
    return TRUE;
  });
  return EFI_SUCCESS;
}

EFI_HII_HANDLE *ListAllPackageLists(UINTN *Count) {
  if (Count) *Count = 0;
  if (!gHiiDatabase) return nullptr;
  UINTN size = 0;
  EFI_STATUS status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size == 0) return nullptr;
  EFI_HII_HANDLE *handles = (EFI_HII_HANDLE *)AllocateZeroedPoolBuffer(size);
  if (!handles) return nullptr;
  status = gHiiDatabase->ListPackageLists(gHiiDatabase, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, handles);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(handles);
    return nullptr;
  }
  if (Count) *Count = size / sizeof(EFI_HII_HANDLE);
  return handles;
}

EFI_STATUS ListFormPackageLists(EFI_HII_HANDLE **Handles, UINTN *Count) {
  if (!Handles || !Count) return EFI_INVALID_PARAMETER;
  *Handles = nullptr;
  *Count = 0;
  EFI_STATUS status = LocateHiiProtocols();
  if (EFI_ERROR(status) && !gHiiDatabase) return status;
  UINTN total = 0;
  EFI_HII_HANDLE *source;
  BOOLEAN owned = FALSE;
  if (gSendFormHandleCount && gSendFormHandles) {
    source = gSendFormHandles;
    total = gSendFormHandleCount;
  } else {
    source = ListAllPackageLists(&total);
    owned = TRUE;
  }
  if (!source || total == 0) {
    if (owned) FreePoolBuffer(source);
    return EFI_SUCCESS;
  }
  EFI_HII_HANDLE *kept = (EFI_HII_HANDLE *)AllocateZeroedPoolBuffer(total * sizeof(EFI_HII_HANDLE));
  if (!kept) {
    if (owned) FreePoolBuffer(source);
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN n = 0;
  for (UINTN i = 0; i < total; i++) {
    UINTN size = 0;
    UINT8 *copy = GetFormPackages(source[i], &size);
    if (!copy) continue;
    FreePoolBuffer(copy);
    kept[n++] = source[i];
  }
  if (owned) FreePoolBuffer(source);
  if (n == 0) FreeAndNullPointer(&kept);
  *Handles = kept;
  *Count = n;
  return EFI_SUCCESS;
}

UINTN FindFormSetPackage(const FORM_SET_RECORD *FormSet, UINT16 Class, UINT16 SubClass, UINT16 FormId) {
  UINTN last = gFormModel.PackageListCount ? gFormModel.PackageListCount - 1 : 0;
  for (UINTN i = 0; i < last; i++) {
    PACKAGE_LIST_ENTRY *e = &gFormModel.PackageLists[i];
    if (!e->FormsPackage || PackageLength(e->FormsPackage) <= 4) continue;
    EFI_GUID guid;
    memcpy(&guid, e->FormsPackage + 6, sizeof(guid));
    if (!EfiGuidEqual(&guid, &FormSet->Guid) || e->Class != Class || e->SubClass != SubClass) continue;
    BOOLEAN found = FALSE;
    WalkFormSetOps(e->FormsPackage, [&](const UINT8 *p) {
      if ((p[0] == EFI_IFR_FORM_OP || p[0] == EFI_IFR_FORM_MAP_OP) && IfrHasField(p, 2, 2) && IfrU16(p, 2) == FormId) {
        found = TRUE;
        return FALSE;
      }
      return TRUE;
    });
    if (found) return i;
  }
  return last;
}

const UINT8 *FindFormsPackageEnd(const UINT8 *Op) {
  if (!Op) return nullptr;
  // A control's private copy of its IFR (extended with room for more options) ends where
  // the copy ends.
  const UINT8 *copyEnd = FindControlIfrCopyEnd(Op);
  if (copyEnd) return copyEnd;
  for (UINTN i = 0; i < gFormModel.PackageListCount; i++) {
    const UINT8 *package = gFormModel.PackageLists[i].FormsPackage;
    if (!package) continue;
    const UINT8 *end = PackageEnd(package);
    if (Op >= package && Op < end) return end;
  }
  if (gFormParser.RefScratch && Op >= gFormParser.RefScratch &&
      Op < gFormParser.RefScratch + REF_SCRATCH_OPS * REF_OP_BYTES)
    return gFormParser.RefScratch + REF_SCRATCH_OPS * REF_OP_BYTES;
  return nullptr;
}

EFI_STATUS ReportUnrecoverableParseError(const CHAR16 *Message) {
  static const CHAR16 kTitle[] = u" Unrecoverable Error";
  DEBUG_PRINT(1, "%s: %s\n", kTitle, Message);
  POST_MANAGER_PROTOCOL *post = nullptr;
  if (gBS && !EFI_ERROR(gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post)) && post &&
      post->InfoBox) {
    EFI_EVENT event = nullptr;
    if (!EFI_ERROR(post->InfoBox((CHAR16 *)kTitle, (CHAR16 *)Message, 20, &event))) return EFI_SUCCESS;
  }
  if (!gST || !gST->ConOut) return EFI_NOT_READY;
  CHAR16 line[256];
  FormatWideString(line, sizeof(line), u"%s: %s\r\n", kTitle, Message);
  return gST->ConOut->OutputString(gST->ConOut, line);
}

EFI_STATUS EFIAPI FormPackageNotify(UINT8 PackageType, CONST EFI_GUID *PackageGuid, CONST EFI_HII_PACKAGE_HEADER *Package,
                                    EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  gFormPackageChangeCount++;
  // The scratch strings of a list whose forms leave are not rewritten again: a list that
  // later gets the same handle keeps its own strings.
  if (NotifyType == EFI_HII_DATABASE_NOTIFY_REMOVE_PACK) ForgetScratchStrings(Handle);
  return QueueFormPackageChange(Handle, NotifyType);
}

// --- One package list ----------------------------------------------------------------------

BOOLEAN OpenParserScope(const UINT8 *Op) {
  EFI_STATUS status = PushScopeOp(Op[0]);
  if (!EFI_ERROR(status)) return TRUE;
  if (!EFI_ERROR(gFormParser.ParseError)) {
    const UINT8 *start = gFormParser.PackageStart;
    UINTN offset = start && Op >= start ? (UINTN)(Op - start) : 0;
    if (status == EFI_INVALID_PARAMETER) {
      DEBUG_PRINT(1, "ParseFormPackage: form set %g nests more than %u scopes (op 0x%x at offset 0x%lx): "
                     "its package list is malformed\n",
                  &gFormParser.FormSetGuid, (UINT32)EXPRESSION_STACK_LIMIT, Op[0], (UINT64)offset);
    } else {
      DEBUG_PRINT(1, "ParseFormPackage: scope of op 0x%x at offset 0x%lx: %r\n", Op[0], (UINT64)offset, status);
    }
    gFormParser.ParseError = status;
  }
  return FALSE;
}

namespace {

BOOLEAN IsStaticFormSet(const EFI_GUID *Guid) {
  for (UINT32 i = 0; i < gFormParser.StaticPageGuidCount; i++)
    if (EfiGuidEqual(&gFormParser.StaticPageGuids[i], Guid)) return TRUE;
  return FALSE;
}

// Makes the page of a FORM or FORM_MAP op and walks its body; returns the bytes consumed.
UINT32 MakePage(PACKAGE_LIST_ENTRY *Entry, const UINT8 *Op, const UINT8 *End, EFI_STATUS *Result) {
  PAGE_INFO page = {};
  page.HiiHandle = Entry->HiiHandle;
  page.FormId = IfrU16(Op, offsetof(EFI_IFR_FORM, FormId));
  page.PageIndex = (UINT16)ParserPageCount();
  page.FormSetIndex = FindOrAddFormSetRecord(&gFormParser.FormSetGuid, gFormParser.FormSetClass, gFormParser.FormSetSubClass);
  page.ParentPageIndex = GetFormIndexParent(page.PageIndex);
  if (Op[0] == EFI_IFR_FORM_OP) {
    page.TitleStringId = IfrU16(Op, offsetof(EFI_IFR_FORM, FormTitle));
  } else {
    UINT32 methods = (IfrOpLength(Op) - offsetof(EFI_IFR_FORM_MAP, Methods)) / sizeof(EFI_IFR_FORM_MAP_METHOD);
    page.TitleStringId = IfrU16(Op, offsetof(EFI_IFR_FORM_MAP, Methods));
    for (UINT32 m = 0; m < methods; m++) {
      UINT32 at = offsetof(EFI_IFR_FORM_MAP, Methods) + m * sizeof(EFI_IFR_FORM_MAP_METHOD);
      EFI_GUID method;
      IfrGuid(Op, at + 2, &method);
      if (EfiGuidEqual(&method, &gEfiHiiStandardFormGuid)) {
        page.TitleStringId = IfrU16(Op, at);
        page.Flags |= PAGE_FLAG_FORM_MAP;
        break;
      }
    }
  }
  const EFI_GUID *guid = &gFormParser.FormSetGuid;
  BOOLEAN driverHealth = EfiGuidEqual(guid, &gEfiHiiDriverHealthFormsetGuid);
  BOOLEAN userCredential = EfiGuidEqual(guid, &gEfiHiiUserCredentialFormsetGuid);
  if (!IsStaticFormSet(guid) && page.ParentPageIndex == 0) {
    page.TitleStringId = gFormParser.FormSetTitle;
    if (gSendFormHandleCount == 0) {
      if (!driverHealth && !userCredential) page.Flags |= PAGE_FLAG_DRIVER_TOP;
      if (driverHealth) *Result = EFI_ABORTED;
      page.Flags |= PAGE_FLAG_UNDESCRIBED;
      if (page.Flags & PAGE_FLAG_DRIVER_TOP) page.ParentPageIndex = gFormModel.DynamicPageParent;
    } else {
      EFI_GUID none = {};
      BOOLEAN asked = EfiGuidEqual(&gSendFormGuid, &none) ? (!driverHealth && !userCredential)
                                                          : EfiGuidEqual(&gSendFormGuid, guid);
      if (asked) page.Flags &= ~(UINT32)PAGE_FLAG_UNDESCRIBED;
      else page.Flags |= PAGE_FLAG_UNDESCRIBED;
    }
  }
  if (EFI_ERROR(StartPageScratch(&page))) {
    gFormParser.SkipRest = TRUE;
    return (UINT32)(End - Op);
  }
  UINT32 consumed = ParseFormBody(Entry->HiiHandle, Op, (UINT32)(End - Op), FALSE);
  if (EFI_ERROR(AppendPageRecord(PageScratch(), PageScratchSize()))) gFormParser.SkipRest = TRUE;
  if (PageScratch()->ControlCount > MAX_PAGE_CONTROLS)
    ReportParseLimit(&gFormParser.ControlLimitReported, u"Reached LUX Maximum supported Controls");
  return consumed ? consumed : IfrOpLength(Op);
}

// The FORM_SET op: its class GUID, the form set's default variable, the form index table
// and the root entry. FALSE when the form set is not one this engine shows.
BOOLEAN StartFormSet(PACKAGE_LIST_ENTRY *Entry, const UINT8 *Op, const UINT8 *End, EFI_STATUS *Result) {
  EFI_GUID classGuid;
  UINT8 classes = IfrU8(Op, offsetof(EFI_IFR_FORM_SET, Flags)) & EFI_IFR_FORM_SET_CLASS_GUID_COUNT;
  BOOLEAN hasClass = classes && IfrGuid(Op, offsetof(EFI_IFR_FORM_SET, ClassGuid), &classGuid);
  if (!hasClass || (!EfiGuidEqual(&classGuid, &gEfiHiiPlatformSetupFormsetGuid) &&
                    !EfiGuidEqual(&classGuid, &gEfiHiiDriverHealthFormsetGuid))) {
    gFormParser.FormSetConditionOpen = FALSE;
    gFormParser.FormSetCondition = nullptr;
    *Result = EFI_ABORTED;
    return FALSE;
  }
  gFormParser.FormSetTitle = IfrU16(Op, offsetof(EFI_IFR_FORM_SET, FormSetTitle));
  IfrGuid(Op, offsetof(EFI_IFR_FORM_SET, Guid), &gFormParser.FormSetGuid);
  if (IfrOpHasScope(Op) && !OpenParserScope(Op)) return FALSE;
  UINT32 setup = 0;
  if (!FindSetupVariable(&gFormParser.FormSetGuid, &setup)) {
    VARIABLE_INFO fresh = {};
    fresh.Guid = gFormParser.FormSetGuid;
    CopyWideStringN(fresh.Name, VARIABLE_NAME_CHARS, u"Setup");
    fresh.Attributes = 7;
    setup = ParserVariableCount();
    if (EFI_ERROR(AppendVariableRecord(&fresh))) return FALSE;
  }
  VARSTORE_BINDING binding = {0, (UINT16)setup, 0};
  AppendToRecordBuffer(&gFormParser.Bindings, GROW_BY_RECORD, &binding, sizeof(binding));
  UINT32 next = ParserPageCount();
  if (EFI_ERROR(BuildFormIndexTable(Op, End, next))) return FALSE;
  return !EFI_ERROR(AddRootEntry(Entry->HiiHandle, (UINT16)next, nullptr));
}

}  // namespace

EFI_STATUS ParseFormPackage(PACKAGE_LIST_ENTRY *Entry) {
  if (!Entry || !Entry->FormsPackage || PackageType(Entry->FormsPackage) != EFI_HII_PACKAGE_FORMS) return EFI_UNSUPPORTED;
  const UINT8 *start = Entry->FormsPackage + 4;
  const UINT8 *end = PackageEnd(Entry->FormsPackage);
  ResetScopeStack();
  gFormParser.SkipRest = FALSE;
  gFormParser.ParseError = EFI_SUCCESS;
  gFormParser.FormSetConditionOpen = FALSE;
  gFormParser.FormSetCondition = nullptr;
  gFormParser.FormSetClass = 0;
  gFormParser.FormSetSubClass = 0;
  gFormParser.PackageStart = Entry->FormsPackage;
  gFormParser.PackageEnd = end;
  EFI_STATUS result = EFI_SUCCESS;
  BOOLEAN inFormSet = FALSE;
  const UINT8 *p = start;
  while (p < end && !gFormParser.SkipRest) {
    if (!IfrOpFits(p, end)) break;
    const UINT8 *next = IfrNextOp(p);
    BOOLEAN scope = IfrOpHasScope(p);
    BOOLEAN done = FALSE;
    switch (p[0]) {
      case EFI_IFR_FORM_SET_OP:
        if (inFormSet || !StartFormSet(Entry, p, end, &result)) done = TRUE;
        inFormSet = TRUE;
        if (!scope) done = TRUE;
        break;
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP:
      case EFI_IFR_DISABLE_IF_OP:
        if (!scope) break;
        if (!OpenParserScope(p)) {
          done = TRUE;
          break;
        }
        if (!gFormParser.FormSetConditionOpen) {
          gFormParser.FormSetConditionOpen = TRUE;
          gFormParser.FormSetCondition = p;
          gFormParser.FormSetConditionDepth = ScopeStackDepth();
        }
        break;
      case EFI_IFR_VARSTORE_OP:
      case EFI_IFR_VARSTORE_NAME_VALUE_OP:
      case EFI_IFR_VARSTORE_EFI_OP:
        AddVarstore(p, Entry->HiiHandle);
        break;
      case EFI_IFR_END_OP: {
        UINTN depth = ScopeStackDepth();
        UINT8 popped = 0;
        if (EFI_ERROR(PopScopeOp(&popped))) {
          done = TRUE;
          break;
        }
        if (gFormParser.FormSetConditionOpen && depth == gFormParser.FormSetConditionDepth) {
          gFormParser.FormSetConditionOpen = FALSE;
          gFormParser.FormSetCondition = nullptr;
        }
        if (popped == EFI_IFR_FORM_SET_OP) done = TRUE;
        break;
      }
      case EFI_IFR_DEFAULTSTORE_OP:
        break;
      case EFI_IFR_FORM_MAP_OP:
        if (IfrOpLength(p) < sizeof(EFI_IFR_FORM_MAP)) {
          DEBUG_PRINT(1, "ParseFormPackage: FORM_MAP of %u bytes ends the parse\n", IfrOpLength(p));
          result = EFI_INVALID_PARAMETER;
          done = TRUE;
          break;
        }
        next = p + MakePage(Entry, p, end, &result);
        break;
      case EFI_IFR_FORM_OP:
        if (IfrOpLength(p) < sizeof(EFI_IFR_FORM)) {
          DEBUG_PRINT(1, "ParseFormPackage: FORM of %u bytes: no page\n", IfrOpLength(p));
          next = IfrSkipScope(p, end);
          if (!next) done = TRUE;
          break;
        }
        next = p + MakePage(Entry, p, end, &result);
        break;
      case EFI_IFR_GUID_OP:
        if (IfrHasField(p, sizeof(EFI_IFR_GUID), 3)) {
          UINT8 extended = p[sizeof(EFI_IFR_GUID)];
          if (extended == 3) gFormParser.FormSetClass = IfrU16(p, sizeof(EFI_IFR_GUID) + 1);
          if (extended == 4) gFormParser.FormSetSubClass = IfrU16(p, sizeof(EFI_IFR_GUID) + 1);
        }
        if (scope && !OpenParserScope(p)) done = TRUE;
        break;
      default:
        if (scope && !OpenParserScope(p)) done = TRUE;
        break;
    }
    if (done) break;
    p = next;
  }
  if (EFI_ERROR(gFormParser.ParseError)) result = gFormParser.ParseError;
  FreeFormIndexTable();
  FreeVarstoreBindings();
  ResetScopeStack();
  gFormParser.SkipRest = FALSE;
  gFormParser.ParseError = EFI_SUCCESS;
  gFormParser.FormSetConditionOpen = FALSE;
  gFormParser.FormSetCondition = nullptr;
  Entry->Parsed = 1;
  return result;
}

// --- The whole model ---------------------------------------------------------------------

namespace {

EFI_STATUS RegisterFormNotifications(VOID) {
  static const EFI_HII_DATABASE_NOTIFY_TYPE kTypes[3] = {
      EFI_HII_DATABASE_NOTIFY_NEW_PACK, EFI_HII_DATABASE_NOTIFY_REMOVE_PACK, EFI_HII_DATABASE_NOTIFY_ADD_PACK};
  for (UINTN i = 0; i < 3; i++) {
    if (gFormParser.NotifyHandles[i]) continue;
    EFI_STATUS status = gHiiDatabase->RegisterPackageNotify(gHiiDatabase, EFI_HII_PACKAGE_FORMS, nullptr,
                                                            FormPackageNotify, kTypes[i], &gFormParser.NotifyHandles[i]);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

// A REF op of the parser (root entries): prompt and help, nothing else.
VOID WriteRefOp(UINT8 *At, UINT16 Prompt, UINT16 Help) {
  memset(At, 0, REF_OP_BYTES);
  At[0] = EFI_IFR_REF_OP;
  At[1] = REF_OP_BYTES;
  memcpy(At + IFR_QUESTION_PROMPT_OFFSET, &Prompt, 2);
  memcpy(At + IFR_QUESTION_HELP_OFFSET, &Help, 2);
}

// The synthetic forms package of the root page: a form-set op with the engine's own
// form-set GUID, followed by one REF op per template page.
EFI_STATUS MakeSyntheticPackage(UINT32 TemplatePages) {
  UINT32 size = SYNTHETIC_PACKAGE_HEADER_BYTES + REF_OP_BYTES * TemplatePages;
  UINT8 *package = (UINT8 *)AllocateZeroedPoolBuffer(size + PACKAGE_COPY_PADDING);
  if (!package) return EFI_OUT_OF_RESOURCES;
  UINT32 header = size | ((UINT32)EFI_HII_PACKAGE_FORMS << 24);
  memcpy(package, &header, 4);
  package[4] = EFI_IFR_FORM_SET_OP;
  package[5] = (UINT8)(offsetof(EFI_IFR_FORM_SET, Flags) + 1);
  if (gFormModel.TemplateBase && TemplateHolds(gFormModel.TemplateBase + 20, 16))
    memcpy(package + 6, gFormModel.TemplateBase + 20, 16);
  gFormParser.SyntheticPackage = package;
  gFormParser.SyntheticPackageSize = size;
  return EFI_SUCCESS;
}

// A top template page found in a package list: the REF op written for it in the synthetic
// package and the package list's handle.
struct TopRef {
  UINT32 RefOffset;
  UINT64 HiiHandle;
};

// The template's form-set record of a template page (zeroed when the section lacks it).
FORM_SET_RECORD TemplatePageFormSet(const PAGE_INFO &Page) {
  FORM_SET_RECORD record = {};
  ReadTemplateFormSet(Page.FormSetIndex, &record);
  return record;
}

// True when some template form-set record 1.. with the entry's GUID, class and subclass
// was built from a forms package of another length than the entry's package (or has no
// recorded length at all).
BOOLEAN TemplateFormSetChanged(const PACKAGE_LIST_ENTRY *Entry) {
  EFI_GUID guid;
  memcpy(&guid, Entry->FormsPackage + 6, sizeof(guid));
  UINT32 current = PackageLength(Entry->FormsPackage);
  UINT32 count = TemplateIndexCount(gFormModel.TemplateFormSetTable);
  for (UINT32 k = 1; k < count; k++) {
    FORM_SET_RECORD record;
    if (!ReadTemplateFormSet(k, &record)) continue;
    if (record.Class != Entry->Class || record.SubClass != Entry->SubClass || !EfiGuidEqual(&record.Guid, &guid)) continue;
    UINT32 recorded;
    if (!TemplatePackageLength(k, &recorded) || recorded != current) return TRUE;
  }
  return FALSE;
}

// A template question-op or condition offset turned into a pointer into Package; null
// when the template value is 0 or does not name a whole op inside the package.
UINT8 *ResolveTemplatePointer(UINT8 *Base, UINT64 Offset, const UINT8 *Package) {
  if (Offset == 0) return nullptr;
  UINT8 *p = Base + Offset;  // a condition offset from its question op may be negative (wraps)
  const UINT8 *end = PackageEnd(Package);
  if (p < Package + 4 || p >= end || !IfrOpFits(p, end)) return nullptr;
  return p;
}

// The refresh-event group of a question: the GUID of the REFRESH_ID op in its scope.
BOOLEAN FindRefreshGroup(const UINT8 *Op, const UINT8 *End, EFI_GUID *Group) {
  if (!Op || !IfrOpHasScope(Op)) return FALSE;
  const UINT8 *scopeEnd = IfrScopeEnd(Op, End);
  for (const UINT8 *p = IfrNextOp(Op); scopeEnd && p < scopeEnd; p = IfrNextOp(p))
    if (p[0] == EFI_IFR_REFRESH_ID_OP && IfrGuid(p, offsetof(EFI_IFR_REFRESH_ID, Guid), Group)) return TRUE;
  return FALSE;
}

struct TemplateRun {
  UINT32 PageCount;
  UINT16 *PageMap;      // template page index -> its index in the new model (0xFFFF: dropped)
  UINT32 *Targets;      // template page index -> its package-list entry
  TopRef *TopRefs;      // per top page ordinal
  UINT32 TopCount;
  BOOLEAN *Replaced;    // per entry: its form set changed, its template pages were dropped
  BOOLEAN HasFirstControl;  // some template page has a control at offset 0 of the area
};

UINT16 MapPage(const TemplateRun &Run, UINT16 Index) {
  if (Index == 0 || Index == CONTROL_TARGET_NONE) return Index;
  return Index < Run.PageCount ? Run.PageMap[Index] : CONTROL_TARGET_NONE;
}

// Copies one template control of template page j into the control area for the page
// being built; Entry is the package list that holds the page (null for the root and
// unclaimed pages).
EFI_STATUS TakeOverControl(const CONTROL_INFO *Source, UINT32 Size, PACKAGE_LIST_ENTRY *Entry, UINT32 j,
                           const TemplateRun &Run, UINT32 *Offset) {
  CONTROL_INFO *c = (CONTROL_INFO *)AllocateCopyPool(Size, Source);
  if (!c) return EFI_OUT_OF_RESOURCES;
  UINT64 questionOffset = (UINT64)(UINTN)c->QuestionOp;
  UINT64 conditionOffset = (UINT64)(UINTN)c->Condition;
  // Page indexes of the template become those of the new model (pages of changed form
  // sets were dropped before them).
  c->PageIndex = Run.PageMap[j];
  c->TargetPageIndex = MapPage(Run, c->TargetPageIndex);
  EFI_STATUS status = EFI_SUCCESS;
  if (Entry && Entry->HiiHandle) {
    UINT8 *package = Entry->FormsPackage;
    c->HiiHandle = Entry->HiiHandle;
    c->QuestionOp = ResolveTemplatePointer(package, questionOffset, package);
    c->Condition = ResolveTemplatePointer(c->QuestionOp ? c->QuestionOp : package, conditionOffset, package);
    const UINT8 *end = PackageEnd(package);
    if (c->QuestionOp && c->QuestionOp[0] == EFI_IFR_CHECKBOX_OP) c->Kind = GetCheckboxControlKind(c->QuestionOp, end);
    if (c->Flags & CONTROL_FLAG_REFRESH_ID) {
      EFI_GUID group;
      if (FindRefreshGroup(c->QuestionOp, end, &group)) status = RegisterRefreshEvent(c, &group);
    }
    VARIABLE_INFO *v = ParserVariable(c->VariableIndex);
    if (v && v->HiiHandle == 0) v->HiiHandle = Entry->HiiHandle;
  } else if (j == 0) {
    // Root entries lead to the top pages through the REF ops written for them; an entry
    // whose top page no package list holds leads nowhere.
    c->Flags &= ~(UINT32)CONTROL_FLAG_PARSED;
    c->QuestionOp = nullptr;
    c->Condition = nullptr;
    for (UINT32 t = 0; t < Run.TopCount; t++) {
      if (!Run.TopRefs[t].HiiHandle) continue;
      if (questionOffset == Run.TopRefs[t].RefOffset) {
        c->QuestionOp = gFormParser.SyntheticPackage + Run.TopRefs[t].RefOffset;
        c->HiiHandle = Run.TopRefs[t].HiiHandle;
      }
      if (c->Kind == CONTROL_KIND_NONE) c->HiiHandle = Run.TopRefs[t].HiiHandle;
    }
  } else {
    c->QuestionOp = nullptr;
    c->Condition = nullptr;
  }
  if (!EFI_ERROR(status)) {
    *Offset = AppendControlRecord(c, Size);
    if (*Offset == MAX_UINT32) status = EFI_OUT_OF_RESOURCES;
  }
  FreePoolBuffer(c);
  return status;
}

// The promoted-page table: a template page of these forms gets a root entry of its own.
EFI_STATUS PromotePage(const PAGE_INFO &Page, UINT16 NewIndex) {
  FORM_SET_RECORD formSet = TemplatePageFormSet(Page);
  for (const PromotedPage *row = kPromotedPages; row->Guid; row++) {
    if (row->FormId != Page.FormId || (row->HiiHandle && row->HiiHandle != Page.HiiHandle) ||
        !EfiGuidEqual(row->Guid, &formSet.Guid))
      continue;
    if (gFormParser.RefScratchCount >= REF_SCRATCH_OPS) {
      DEBUG_PRINT(1, "ParseAllFormSets: no room for another promoted page (form 0x%x)\n", Page.FormId);
      return EFI_SUCCESS;
    }
    UINT8 *ref = gFormParser.RefScratch + REF_OP_BYTES * gFormParser.RefScratchCount++;
    WriteRefOp(ref, Page.TitleStringId, 0);
    return AddRootEntry(Page.HiiHandle, NewIndex, ref);
  }
  return EFI_SUCCESS;
}

// Decides for every template page whether it is taken over and which index it gets: a
// page whose form set changed since the template was made is dropped (its package list is
// parsed from IFR afterwards), every other page keeps its place in order.
VOID PlanTemplatePages(TemplateRun *Run) {
  UINTN last = gFormModel.PackageListCount - 1;
  UINT16 next = 1;
  Run->PageMap[0] = 0;
  Run->Targets[0] = (UINT32)last;
  for (UINT32 j = 1; j < Run->PageCount; j++) {
    Run->PageMap[j] = CONTROL_TARGET_NONE;
    PAGE_INFO page;
    const UINT8 *offsets;
    if (!ReadTemplatePage(j, &page, &offsets)) {
      DEBUG_PRINT(1, "ParseAllFormSets: template page %u lies outside the data section\n", j);
      continue;
    }
    FORM_SET_RECORD formSet = TemplatePageFormSet(page);
    UINTN target = FindFormSetPackage(&formSet, formSet.Class, formSet.SubClass, page.FormId);
    Run->Targets[j] = (UINT32)target;
    if (target != last && (Run->Replaced[target] || TemplateFormSetChanged(&gFormModel.PackageLists[target]))) {
      Run->Replaced[target] = TRUE;
      continue;
    }
    if (target != last) gFormModel.PackageLists[target].Parsed = 1;
    Run->PageMap[j] = next++;
  }
}

EFI_STATUS TakeOverTemplatePages(TemplateRun *Run) {
  UINTN last = gFormModel.PackageListCount - 1;
  for (UINT32 j = 0; j < Run->PageCount; j++) {
    if (Run->PageMap[j] == CONTROL_TARGET_NONE) continue;
    PAGE_INFO page;
    const UINT8 *offsets;
    if (!ReadTemplatePage(j, &page, &offsets)) continue;
    UINTN target = Run->Targets[j];
    PACKAGE_LIST_ENTRY *entry = target == last ? nullptr : &gFormModel.PackageLists[target];
    page.HiiHandle = entry ? entry->HiiHandle : 0;
    page.PageIndex = Run->PageMap[j];
    if (page.ParentPageIndex < Run->PageCount) {
      UINT16 parent = MapPage(*Run, page.ParentPageIndex);
      page.ParentPageIndex = parent == CONTROL_TARGET_NONE ? 0 : parent;
    }
    if (EFI_ERROR(StartPageScratch(&page))) return EFI_OUT_OF_RESOURCES;
    if (page.ControlCount == 0 && Run->HasFirstControl) {
      // The first template control is kept in the area even for a page without controls.
      UINT32 size;
      const CONTROL_INFO *first = TemplateControl(0, &size);
      if (first && AppendControlRecord(first, size) == MAX_UINT32) return EFI_OUT_OF_RESOURCES;
    }
    for (UINT32 c = 0; c < page.ControlCount; c++) {
      UINT32 templateOffset;
      memcpy(&templateOffset, offsets + 4 * c, 4);
      UINT32 size;
      const CONTROL_INFO *source = TemplateControl(templateOffset, &size);
      if (!source) {
        DEBUG_PRINT(1, "ParseAllFormSets: control %u of template page %u lies outside the data section\n", c, j);
        continue;
      }
      UINT32 offset;
      EFI_STATUS status = TakeOverControl(source, size, entry, j, *Run, &offset);
      if (EFI_ERROR(status)) return status;
      status = AppendPageScratchControl(offset);
      if (EFI_ERROR(status)) return status;
    }
    if (j == 0) {
      FreeRecordBuffer(&gFormParser.RootPage);
      EFI_STATUS status = AppendToRecordBuffer(&gFormParser.RootPage, GROW_ROOT_PAGE, PageScratch(), PageScratchSize());
      if (EFI_ERROR(status)) return status;
      continue;
    }
    EFI_STATUS status = AppendPageRecord(PageScratch(), PageScratchSize());
    if (EFI_ERROR(status)) return status;
    status = PromotePage(page, page.PageIndex);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

// Brings the template into the model being built: the root page's synthetic package, the
// REF ops that lead to the top pages, the template's variables and form sets, and then
// its pages.
EFI_STATUS TakeOverTemplate(BOOLEAN *Replaced) {
  TemplateRun run = {};
  run.PageCount = TemplatePageCount();
  run.Replaced = Replaced;
  EFI_STATUS status = MakeSyntheticPackage(run.PageCount);
  if (EFI_ERROR(status)) return status;
  PACKAGE_LIST_ENTRY *synthetic = &gFormModel.PackageLists[gFormModel.PackageListCount - 1];
  synthetic->FormsPackage = gFormParser.SyntheticPackage;
  synthetic->Parsed = 1;

  // The engine's own variables and form sets come first.
  UINT32 variables = TemplateIndexCount(gFormModel.TemplateVariableTable);
  for (UINT32 i = 0; i < variables; i++) {
    const UINT8 *at = (const UINT8 *)gFormModel.TemplateVariableTable + TemplateIndexOffset(gFormModel.TemplateVariableTable, i);
    VARIABLE_INFO record = {};
    if (TemplateHolds(at, sizeof(record))) memcpy(&record, at, sizeof(record));
    record.Name[VARIABLE_NAME_CHARS - 1] = 0;
    status = AppendVariableRecord(&record);
    if (EFI_ERROR(status)) return status;
  }
  UINT32 formSets = TemplateIndexCount(gFormModel.TemplateFormSetTable);
  for (UINT32 i = 0; i < formSets; i++) {
    FORM_SET_RECORD record = {};
    ReadTemplateFormSet(i, &record);
    status = AppendFormSetRecord(&record);
    if (EFI_ERROR(status)) return status;
  }
  if (run.PageCount == 0) {
    synthetic->HiiHandle = gFormModel.PackageListCount > 1 ? gFormModel.PackageLists[0].HiiHandle : 0;
    return EFI_SUCCESS;
  }
  run.PageMap = (UINT16 *)AllocateZeroedPoolBuffer(run.PageCount * sizeof(UINT16));
  run.Targets = (UINT32 *)AllocateZeroedPoolBuffer(run.PageCount * sizeof(UINT32));
  run.TopRefs = (TopRef *)AllocateZeroedPoolBuffer(run.PageCount * sizeof(TopRef));
  gFormParser.StaticPageGuids = (EFI_GUID *)AllocateZeroedPoolBuffer(run.PageCount * sizeof(EFI_GUID));
  if (!run.PageMap || !run.Targets || !run.TopRefs || !gFormParser.StaticPageGuids) {
    FreePoolBuffer(run.PageMap);
    FreePoolBuffer(run.Targets);
    FreePoolBuffer(run.TopRefs);
    return EFI_OUT_OF_RESOURCES;
  }

  // Top pages (no parent): each has a REF op in the synthetic package at its ordinal.
  UINTN last = gFormModel.PackageListCount - 1;
  for (UINT32 j = 0; j < run.PageCount; j++) {
    PAGE_INFO page;
    const UINT8 *offsets;
    if (!ReadTemplatePage(j, &page, &offsets)) continue;
    // A control area with no record at its start has no first control to keep.
    for (UINT32 c = 0; c < page.ControlCount && !run.HasFirstControl; c++) {
      UINT32 offset;
      memcpy(&offset, offsets + 4 * c, 4);
      run.HasFirstControl = offset == 0;
    }
    FORM_SET_RECORD formSet = TemplatePageFormSet(page);
    gFormParser.StaticPageGuids[gFormParser.StaticPageGuidCount++] = formSet.Guid;
    if (j == 0 || page.ParentPageIndex != 0) continue;
    UINT32 ordinal = run.TopCount++;
    UINTN found = FindFormSetPackage(&formSet, formSet.Class, formSet.SubClass, page.FormId);
    if (found == last) continue;
    const UINT8 *formSetOp = gFormModel.PackageLists[found].FormsPackage + 4;
    UINT32 refOffset = SYNTHETIC_PACKAGE_HEADER_BYTES + REF_OP_BYTES * ordinal;
    WriteRefOp(gFormParser.SyntheticPackage + refOffset, IfrU16(formSetOp, offsetof(EFI_IFR_FORM_SET, FormSetTitle)),
               IfrU16(formSetOp, offsetof(EFI_IFR_FORM_SET, Help)));
    run.TopRefs[ordinal].RefOffset = refOffset;
    run.TopRefs[ordinal].HiiHandle = gFormModel.PackageLists[found].HiiHandle;
  }
  gFormParser.RootEntryCount = run.TopCount;
  synthetic->HiiHandle = gFormModel.PackageLists[0].HiiHandle;

  PlanTemplatePages(&run);
  status = TakeOverTemplatePages(&run);
  FreePoolBuffer(run.PageMap);
  FreePoolBuffer(run.Targets);
  FreePoolBuffer(run.TopRefs);
  return status;
}

VOID FreeBuildBuffers(VOID) {
  FreeRecordBuffer(&gFormParser.FormSetIndex);
  FreeRecordBuffer(&gFormParser.FormSetRecords);
  FreeRecordBuffer(&gFormParser.PageIndex);
  FreeRecordBuffer(&gFormParser.RootPage);
  FreeRecordBuffer(&gFormParser.PageArea);
  FreeRecordBuffer(&gFormParser.VariableIndex);
  FreeRecordBuffer(&gFormParser.VariableRecords);
  FreeRecordBuffer(&gFormParser.PageScratch);
  FreeVarstoreBindings();
  FreeFormIndexTable();
  gFormParser.Building = FALSE;
}

}  // namespace

EFI_STATUS ParseAllFormSets(VOID) {
  if (gFormModel.Parsed || gFormParser.Building || gFormModel.PackageLists) FreeFormModel();
  EFI_STATUS status = LocateHiiProtocols();
  if (!gHiiDatabase) return EFI_ERROR(status) ? status : EFI_NOT_READY;
  status = RegisterFormNotifications();
  if (EFI_ERROR(status)) return status;

  EFI_HII_HANDLE *handles = nullptr;
  UINTN kept = 0;
  status = ListFormPackageLists(&handles, &kept);
  if (EFI_ERROR(status)) return status;
  gFormModel.FormHandles = (EFI_HANDLE *)handles;
  gFormModel.FormHandleCount = kept;
  gFormModel.PackageListCount = kept + 1;
  gFormModel.PackageLists = (PACKAGE_LIST_ENTRY *)AllocateZeroedPoolBuffer(gFormModel.PackageListCount * sizeof(PACKAGE_LIST_ENTRY));
  if (!gFormModel.PackageLists) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < kept; i++) {
    PACKAGE_LIST_ENTRY *e = &gFormModel.PackageLists[i];
    UINTN size = 0;
    e->FormsPackage = GetFormPackages(handles[i], &size);
    e->ExportedSize = size;
    e->HiiHandle = e->FormsPackage ? (UINT64)(UINTN)handles[i] : 0;
    ReadFormSetClass(e);
  }

  gFormParser.Building = TRUE;
  gFormParser.RefScratch = (UINT8 *)AllocateZeroedPoolBuffer(REF_SCRATCH_OPS * REF_OP_BYTES);
  if (!gFormParser.RefScratch) return EFI_OUT_OF_RESOURCES;
  status = AppendIndexOffset(&gFormParser.PageIndex, GROW_PAGE_INDEX, 0);  // slot 0: the root page
  if (EFI_ERROR(status)) return status;
  PAGE_INFO root = {};
  status = AppendToRecordBuffer(&gFormParser.RootPage, GROW_ROOT_PAGE, &root, 32);
  if (EFI_ERROR(status)) return status;

  // Package lists whose form set changed since the template was made are parsed with the
  // others, after every template page is in place, but are not counted as dynamic pages.
  BOOLEAN *replaced = (BOOLEAN *)AllocateZeroedPoolBuffer(gFormModel.PackageListCount);
  if (!replaced) return EFI_OUT_OF_RESOURCES;
  status = TakeOverTemplate(replaced);
  if (EFI_ERROR(status)) {
    FreePoolBuffer(replaced);
    return status;
  }
  UINT64 parsed = 0;
  for (UINTN i = 0; i + 1 < gFormModel.PackageListCount; i++) {
    PACKAGE_LIST_ENTRY *e = &gFormModel.PackageLists[i];
    if (e->Parsed || !e->FormsPackage) continue;
    if (ParseFormPackage(e) == EFI_SUCCESS && !replaced[i]) parsed++;
  }
  FreePoolBuffer(replaced);
  WriteDynamicPageCounter(parsed);

  status = AssembleFormSetTable();
  if (!EFI_ERROR(status)) status = AssembleVariableTable();
  if (!EFI_ERROR(status)) status = AssemblePageTable();
  return status;
}

EFI_STATUS FreeFormModel(VOID) {
  CloseRefreshEvents();
  UINT32 parsedVariables = GetVariableCount();
  BOOLEAN parsed = gFormModel.Parsed;
  FreeAndNullPointer(&gFormModel.FormHandles);
  gFormModel.FormHandleCount = 0;
  for (UINTN i = 0; gFormModel.PackageLists && i < gFormModel.PackageListCount; i++) {
    PACKAGE_LIST_ENTRY *e = &gFormModel.PackageLists[i];
    if (e->FormsPackage != gFormParser.SyntheticPackage) FreeAndNullPointer(&e->FormsPackage);
  }
  FreeAndNullPointer(&gFormModel.PackageLists);
  gFormModel.PackageListCount = 0;
  FreeAndNullPointer(&gFormParser.SyntheticPackage);
  gFormParser.SyntheticPackageSize = 0;
  FreeRecordBuffer(&gFormParser.ControlArea);
  FreeAndNullPointer(&gFormParser.RefScratch);
  gFormParser.RefScratchCount = 0;
  FreeAndNullPointer(&gFormParser.StaticPageGuids);
  gFormParser.StaticPageGuidCount = 0;
  gFormParser.RootEntryCount = 0;
  FreeBuildBuffers();
  FreeControlIfrCopies();
  if (parsed) {
    FreePoolBuffer(gFormModel.ModelBase);
    if (gFormModel.VariableTable != gFormModel.TemplateVariableTable) FreePoolBuffer(gFormModel.VariableTable);
    if (gFormModel.FormSetTable != gFormModel.TemplateFormSetTable) FreePoolBuffer(gFormModel.FormSetTable);
  }
  gFormModel.PageTable = gFormModel.TemplatePageTable;
  gFormModel.ModelBase = gFormModel.TemplateBase;
  gFormModel.ControlArea = gFormModel.TemplateControlArea;
  gFormModel.VariableTable = gFormModel.TemplateVariableTable;
  gFormModel.FormSetTable = gFormModel.TemplateFormSetTable;
  gFormModel.FirstFormSet = gFormModel.TemplateFirstFormSet;
  gFormModel.Parsed = FALSE;
  // The value arrays follow the variable table back to the template's count.
  UINT32 templateVariables = GetVariableCount();
  if (parsed && parsedVariables != templateVariables) ResizeValueCaches(parsedVariables, templateVariables);
  UnregisterFormNotifications();
  // Queued changes are of the model that is gone; a new parse reads the database anew.
  FreeFormUpdateQueue();
  gFormPackageChangeCount = 0;
  return EFI_SUCCESS;
}

VOID UnregisterFormNotifications(VOID) {
  for (UINTN i = 0; i < 3; i++) {
    if (!gFormParser.NotifyHandles[i]) continue;
    if (gHiiDatabase) gHiiDatabase->UnregisterPackageNotify(gHiiDatabase, gFormParser.NotifyHandles[i]);
    gFormParser.NotifyHandles[i] = nullptr;
  }
}

VOID FreeFormEngineState(VOID) {
  FreeDriverCallState();
  FreeFormModel();
  FreeExpressionStacks();
  ClearVisitedPages();
  FreePageHistory();
}

VOID ForgetFormEngineState(VOID) {
  gFormParser = FORM_PARSER_STATE{};
  ForgetExpressionStacks();
  ForgetVisitedPages();
  ForgetFormUpdateState();
  ForgetControlIfrCopies();
  ForgetDriverCallState();
  ForgetPageHistory();
  gFormPackageChangeCount = 0;
  gInsideDriverCall = FALSE;
  gSendFormHandles = nullptr;
  gSendFormHandleCount = 0;
  gSendFormGuid = EFI_GUID{};
}
