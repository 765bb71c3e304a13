// The growable buffers the form model is built in, the append operations of pages,
// controls, variables and form sets, and the assembly of the finished tables.
//
// Records that hold 64-bit fields (PAGE_INFO, CONTROL_INFO, VARIABLE_INFO) are placed at
// 8-byte boundaries in every buffer and block, so they can be read in place; the padding
// lies between records and is never addressed (every table is addressed by its offsets).
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_changes.h"
#include "forms/form_set_parser.h"

// Builds the form model's tables as byte buffers linked by offsets, then copies them into finished
// blocks that gFormModel points to. Records go into one buffer and their offsets into a matching
// index buffer, all held in gFormParser, so one model is built at a time. Growing moves a buffer,
// so a pointer from the Parser accessors holds only until the next append to that buffer. Page
// assembly comes last: it marks the model parsed and resolves REF targets through the installed
// table. The control area is not copied; the finished model keeps using the parser's buffer.
FORM_PARSER_STATE gFormParser = {};

namespace {

// Rounds up to a multiple of 8: 13 becomes 16, and 16 stays 16.
#define ALIGN8(x) (((x) + 7u) & ~7u)
// No buffer grows beyond this; a package list that would need more is refused.
#define MAX_BUFFER_BYTES 0x40000000u

struct GrowthRule {
  UINT32 First;      // capacity of a new buffer
  UINT32 Step;       // growth
  UINT32 Threshold;  // grow when this many bytes or fewer are free (0: when it does not fit)
};

GrowthRule RuleOf(RECORD_BUFFER_GROWTH Growth) {
  switch (Growth) {
    case GROW_FORM_SET_INDEX: return {128, 128, 4};
    case GROW_FORM_SET_RECORDS: return {0, 256, 20};
    case GROW_PAGE_INDEX: return {512, 128, 4};
    case GROW_ROOT_PAGE: return {0, 128, 0};
    case GROW_PAGE_AREA: return {0, 4096, 0};
    case GROW_CONTROL_AREA: return {0, 4096, 0};
    case GROW_VARIABLE_INDEX: return {128, 128, 4};
    case GROW_VARIABLE_RECORDS: return {0, 256, 128};
    // 40 bytes are the 32-byte fixed part of a PAGE_INFO plus two control offsets.
    case GROW_PAGE_SCRATCH: return {40, 128, 0};
    // GROW_BY_RECORD lands here; its zero step tells ReserveRecordBuffer to work the step out from
    // the record.
    default: return {0, 0, 0};
  }
}

// Size of an index: the u32 count and one u32 offset per record, so 3 records take 16 bytes.
UINT32 IndexBytes(UINT32 Count) { return 4u + 4u * Count; }

}  // namespace

// Makes room for Size more bytes without changing Used. On failure the buffer keeps its old block
// and contents. On growth the old block is freed, so callers must fetch their pointers into the
// buffer again.
EFI_STATUS ReserveRecordBuffer(RECORD_BUFFER *Buffer, RECORD_BUFFER_GROWTH Growth, UINT32 Size) {
  // A zero-size request still goes on when the buffer is new and its rule has a first capacity:
  // that allocates the block ahead of the first record.
  if (Size == 0 && (Buffer->Data || RuleOf(Growth).First == 0)) return EFI_SUCCESS;
  // Written as a subtraction so that Used + Size cannot wrap around 32 bits before it is compared.
  if (Size > MAX_BUFFER_BYTES || Buffer->Used > MAX_BUFFER_BYTES - Size) return EFI_OUT_OF_RESOURCES;
  GrowthRule rule = RuleOf(Growth);
  UINT64 capacity = Buffer->Data ? Buffer->Capacity : rule.First;
  // With a threshold, a buffer grows even though the record would fit. An index of 128 bytes with
  // 124 used has 4 free, so a 4-byte offset makes it grow to 256 first.
  auto tooSmall = [&](UINT64 c) {
    UINT64 free = c > Buffer->Used ? c - Buffer->Used : 0;
    return free < Size || (rule.Threshold && free <= rule.Threshold);
  };
  // A buffer without a block goes on even when its first capacity is enough, because that block
  // still has to be allocated.
  if (Buffer->Data && !tooSmall(capacity)) return EFI_SUCCESS;
  while (tooSmall(capacity)) {
    UINT64 step = rule.Step;
    // A page record of 5000 bytes gives a step of 4096 + 4096 = 8192, so one step is enough for
    // it.
    if (Growth == GROW_PAGE_AREA && Size > 4096) step = (Size & ~0xFFFu) + 4096u;
    // Cannot go below zero: this rule has no threshold, so the loop runs only when Used + Size
    // exceeds the capacity. The minimum step below still applies to it.
    if (step == 0) step = (UINT64)Buffer->Used + Size - capacity;
    // A buffer grows by at least half of what it holds, so that building a model costs
    // time in proportion to its size (fixed steps alone would copy it over and over).
    if (step < capacity / 2) step = capacity / 2;
    capacity += step;
    if (capacity > MAX_BUFFER_BYTES) return EFI_OUT_OF_RESOURCES;
  }
  UINT8 *grown = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)capacity);
  if (!grown) return EFI_OUT_OF_RESOURCES;
  if (Buffer->Data && Buffer->Used) memcpy(grown, Buffer->Data, Buffer->Used);
  FreePoolBuffer(Buffer->Data);
  Buffer->Data = grown;
  Buffer->Capacity = (UINT32)capacity;
  return EFI_SUCCESS;
}

// Appends Size bytes, or Size zero bytes when Bytes is null. Bytes must not point into this
// buffer, because the reserve may free the old block before the copy is made.
EFI_STATUS AppendToRecordBuffer(RECORD_BUFFER *Buffer, RECORD_BUFFER_GROWTH Growth, const VOID *Bytes, UINT32 Size) {
  EFI_STATUS status = ReserveRecordBuffer(Buffer, Growth, Size);
  if (EFI_ERROR(status)) return status;
  if (Size == 0) return EFI_SUCCESS;
  // The zero case writes its bytes explicitly, since a buffer whose Used was set back, as the page
  // scratch is, still holds old data there.
  if (Bytes) memcpy(Buffer->Data + Buffer->Used, Bytes, Size);
  else memset(Buffer->Data + Buffer->Used, 0, Size);
  Buffer->Used += Size;
  return EFI_SUCCESS;
}

// Leaves the buffer as a new one: with Data null, the next reserve starts again from the rule's
// first capacity.
VOID FreeRecordBuffer(RECORD_BUFFER *Buffer) {
  FreeAndNullPointer(&Buffer->Data);
  Buffer->Used = 0;
  Buffer->Capacity = 0;
}

EFI_STATUS AppendIndexOffset(RECORD_BUFFER *Index, RECORD_BUFFER_GROWTH Growth, UINT32 Offset) {
  // A new index gets its zero count first, so the first offset lands at byte 4.
  if (!Index->Data) {
    EFI_STATUS status = AppendToRecordBuffer(Index, Growth, nullptr, 4);
    if (EFI_ERROR(status)) return status;
  }
  EFI_STATUS status = AppendToRecordBuffer(Index, Growth, &Offset, 4);
  if (EFI_ERROR(status)) return status;
  // The count is raised only after the offset is stored, so a failed append leaves the index
  // describing just the offsets it holds.
  UINT32 count;
  memcpy(&count, Index->Data, 4);
  count++;
  memcpy(Index->Data, &count, 4);
  return EFI_SUCCESS;
}

UINT32 IndexBufferCount(const RECORD_BUFFER *Index) {
  if (!Index->Data || Index->Used < 4) return 0;
  UINT32 count;
  memcpy(&count, Index->Data, 4);
  return count;
}

// Does no range check: Position must be below IndexBufferCount. Position 2 reads bytes 12 to 15.
UINT32 IndexBufferOffset(const RECORD_BUFFER *Index, UINT32 Position) {
  UINT32 offset;
  memcpy(&offset, Index->Data + 4 + 4 * Position, 4);
  return offset;
}

// The root page counts even before the index has an entry, so the result is at least 1.
UINT32 ParserPageCount(VOID) {
  UINT32 count = IndexBufferCount(&gFormParser.PageIndex);
  return count ? count : 1;
}

UINT32 ParserVariableCount(VOID) { return IndexBufferCount(&gFormParser.VariableIndex); }

VARIABLE_INFO *ParserVariable(UINT32 Index) {
  if (Index >= ParserVariableCount()) return nullptr;
  return (VARIABLE_INFO *)(gFormParser.VariableRecords.Data + IndexBufferOffset(&gFormParser.VariableIndex, Index));
}

UINT32 ParserFormSetCount(VOID) { return IndexBufferCount(&gFormParser.FormSetIndex); }

FORM_SET_RECORD *ParserFormSet(UINT32 Index) {
  if (Index >= ParserFormSetCount()) return nullptr;
  return (FORM_SET_RECORD *)(gFormParser.FormSetRecords.Data + IndexBufferOffset(&gFormParser.FormSetIndex, Index));
}

// Page 0 lives in its own buffer because it gains entries while other pages are added. Slot 0 of
// the index only keeps its place and is not looked up here.
PAGE_INFO *ParserPage(UINT32 Index) {
  if (Index == 0) return gFormParser.RootPage.Data ? (PAGE_INFO *)gFormParser.RootPage.Data : nullptr;
  if (Index >= IndexBufferCount(&gFormParser.PageIndex)) return nullptr;
  return (PAGE_INFO *)(gFormParser.PageArea.Data + IndexBufferOffset(&gFormParser.PageIndex, Index));
}

// Checks only that the record starts inside the used area. A caller that cannot vouch for the
// offset must check alignment and length too, as FindRemovedListRootEntry does.
CONTROL_INFO *ParserControl(UINT32 Offset) {
  if (!gFormParser.ControlArea.Data || Offset >= gFormParser.ControlArea.Used) return nullptr;
  return (CONTROL_INFO *)(gFormParser.ControlArea.Data + Offset);
}

// Starts the next page in the same block, dropping the previous page but keeping its capacity.
// Only the fixed 32 bytes are copied, so the count restarts at 0 and grows with each appended
// offset.
EFI_STATUS StartPageScratch(const PAGE_INFO *Page) {
  gFormParser.PageScratch.Used = 0;
  EFI_STATUS status = AppendToRecordBuffer(&gFormParser.PageScratch, GROW_PAGE_SCRATCH, Page, 32);
  if (EFI_ERROR(status)) return status;
  PageScratch()->ControlCount = 0;
  return EFI_SUCCESS;
}

EFI_STATUS AppendPageScratchControl(UINT32 ControlOffset) {
  EFI_STATUS status = AppendToRecordBuffer(&gFormParser.PageScratch, GROW_PAGE_SCRATCH, &ControlOffset, 4);
  if (EFI_ERROR(status)) return status;
  // PageScratch() is read after the append, which may have moved the buffer. Counting last keeps
  // ControlCount equal to the offsets stored.
  PageScratch()->ControlCount++;
  return EFI_SUCCESS;
}

// Stores a control record and returns its offset in the control area, or MAX_UINT32 when no room
// can be made. Pages refer to controls by this offset, which stays valid when the area moves.
UINT32 AppendControlRecord(const CONTROL_INFO *Record, UINT32 Size) {
  RECORD_BUFFER *area = &gFormParser.ControlArea;
  // While a removed package list waits to come back, the first record its removal freed
  // with exactly this size is taken again (its slot keeps the control area from growing).
  // Only records the removal freed are candidates: a record of handle 0 may as well be a
  // live one (a template page no package list holds).
  if (gFormParser.RemovalPending && area->Data) {
    UINT32 freed = TakeFreedControlRecord(Size);
    if (freed != MAX_UINT32) {
      // The sizes are equal, so the record fills the slot without touching its neighbours, and
      // Used does not change.
      memcpy(area->Data + freed, Record, Size);
      return freed;
    }
  }
  // Padding goes in front of a record, not behind it: with 100 bytes used, the record starts at
  // 104 and 4 + Size bytes are reserved.
  UINT32 at = ALIGN8(area->Used);
  if (EFI_ERROR(ReserveRecordBuffer(area, GROW_CONTROL_AREA, at - area->Used + Size))) return MAX_UINT32;
  memset(area->Data + area->Used, 0, at - area->Used);
  memcpy(area->Data + at, Record, Size);
  area->Used = at + Size;
  return at;
}

// Adds a page under the next index, or puts it into the slot of a removed page. The index needs
// its slot 0 entry before the first page is appended, since none is added here and assembly reads
// pages from slot 1.
EFI_STATUS AppendPageRecord(const PAGE_INFO *Record, UINT32 Size) {
  // A reused slot keeps its index, so no offset is added. ReuseRemovedPage writes the slot number
  // into the record, so Record must be writable despite the const. When it finds no slot with the
  // same form, form set and control count, the page is appended as a new one.
  if (gFormParser.RemovalPending && ReuseRemovedPage((PAGE_INFO *)Record, Size) == EFI_SUCCESS) return EFI_SUCCESS;
  RECORD_BUFFER *area = &gFormParser.PageArea;
  UINT32 at = ALIGN8(area->Used);
  EFI_STATUS status = ReserveRecordBuffer(area, GROW_PAGE_AREA, at - area->Used + Size);
  if (EFI_ERROR(status)) return status;
  memset(area->Data + area->Used, 0, at - area->Used);
  memcpy(area->Data + at, Record, Size);
  area->Used = at + Size;
  return AppendIndexOffset(&gFormParser.PageIndex, GROW_PAGE_INDEX, at);
}

// Records are packed without padding: the size of a structure is a multiple of its alignment, so
// each one stays aligned when the first is.
EFI_STATUS AppendVariableRecord(const VARIABLE_INFO *Record) {
  UINT32 at = gFormParser.VariableRecords.Used;
  EFI_STATUS status = AppendToRecordBuffer(&gFormParser.VariableRecords, GROW_VARIABLE_RECORDS, Record, sizeof(*Record));
  if (EFI_ERROR(status)) return status;
  status = AppendIndexOffset(&gFormParser.VariableIndex, GROW_VARIABLE_INDEX, at);
  if (EFI_ERROR(status)) return status;
  // The record is kept and the append succeeds beyond the limit too. The 299th variable passes
  // silently and the 300th brings the report.
  if (ParserVariableCount() > MAX_VARIABLE_RECORDS)
    ReportParseLimit(&gFormParser.VariableLimitReported, u"Reached LUX Maximum supported variables");
  return EFI_SUCCESS;
}

EFI_STATUS AppendFormSetRecord(const FORM_SET_RECORD *Record) {
  UINT32 at = gFormParser.FormSetRecords.Used;
  EFI_STATUS status = AppendToRecordBuffer(&gFormParser.FormSetRecords, GROW_FORM_SET_RECORDS, Record, sizeof(*Record));
  if (EFI_ERROR(status)) return status;
  return AppendIndexOffset(&gFormParser.FormSetIndex, GROW_FORM_SET_INDEX, at);
}

// Returns the index of the record with the same GUID, class and subclass, adding one when there is
// none. The same GUID with another class gets a record of its own. A failed append returns 0,
// which is also the index of the first record.
UINT16 FindOrAddFormSetRecord(const EFI_GUID *Guid, UINT16 Class, UINT16 SubClass) {
  UINT32 count = ParserFormSetCount();
  for (UINT32 i = 0; i < count; i++) {
    FORM_SET_RECORD record;
    memcpy(&record, ParserFormSet(i), sizeof(record));
    if (EfiGuidEqual(&record.Guid, Guid) && record.Class == Class && record.SubClass == SubClass) return (UINT16)i;
  }
  FORM_SET_RECORD record;
  record.Guid = *Guid;
  record.Class = Class;
  record.SubClass = SubClass;
  if (EFI_ERROR(AppendFormSetRecord(&record))) return 0;
  // The count taken before the append is the index of the record just added.
  return (UINT16)count;
}

namespace {

// The root entry of a form set whose package list's removal is pending (null when none):
// a SUBMENU record of the list's handle without a question op.
CONTROL_INFO *FindRemovedListRootEntry(UINT64 HiiHandle) {
  const RECORD_BUFFER *root = &gFormParser.RootPage;
  if (!gFormParser.RemovalPending || HiiHandle != gFormParser.RemovedHandle || !root->Data || root->Used < 32) return nullptr;
  const PAGE_INFO *page = (const PAGE_INFO *)root->Data;
  UINT64 count = page->ControlCount;
  // The stored count is checked against the bytes in use, so the loop cannot read offsets past the
  // end of the root page.
  if (32ull + 4ull * count > root->Used) return nullptr;
  for (UINT32 i = 0; i < count; i++) {
    CONTROL_INFO *c = ParserControl(page->ControlOffsets[i]);
    if (!c || (page->ControlOffsets[i] & 7) || page->ControlOffsets[i] + (UINT64)sizeof(CONTROL_INFO) > gFormParser.ControlArea.Used)
      continue;
    // The entry can still be found by its handle because RemoveFormSetPages clears controls of
    // pages from 1 on and does not walk the root page.
    if (c->HiiHandle == HiiHandle && c->Kind == CONTROL_KIND_SUBMENU && !c->QuestionOp) return c;
  }
  return nullptr;
}

}  // namespace

// Lists a form set or a promoted page on the root page. TargetPageIndex may still be provisional:
// when the page then takes a removed slot, RenumberAfterReuse corrects the form set's entry as
// well.
EFI_STATUS AddRootEntry(UINT64 HiiHandle, UINT16 TargetPageIndex, UINT8 *QuestionOp) {
  RECORD_BUFFER *root = &gFormParser.RootPage;
  if (!root->Data) {
    PAGE_INFO empty = {};
    EFI_STATUS status = AppendToRecordBuffer(root, GROW_ROOT_PAGE, &empty, 32);
    if (EFI_ERROR(status)) return status;
  }
  // A removed form set that comes back keeps its entry: the entry is led to the form
  // set's new first page instead of being listed twice.
  CONTROL_INFO *kept = QuestionOp ? nullptr : FindRemovedListRootEntry(HiiHandle);
  if (kept) {
    kept->TargetPageIndex = TargetPageIndex;
    return EFI_SUCCESS;
  }
  // An entry is preceded by one zero offset, the eighth by two. Eight entries therefore make 7 * 2
  // + 3 = 17 control offsets, which is why RootEntryCount is kept apart from the page's
  // ControlCount.
  UINT32 zeros = gFormParser.RootEntryCount == 7 ? 2 : 1;
  CONTROL_INFO record = {};
  record.HiiHandle = HiiHandle;
  record.Kind = CONTROL_KIND_SUBMENU;
  record.TargetPageIndex = TargetPageIndex;
  record.Flags = CONTROL_FLAG_PARSED;
  record.QuestionOp = QuestionOp;
  UINT32 offset = AppendControlRecord(&record, sizeof(record));
  if (offset == MAX_UINT32) return EFI_OUT_OF_RESOURCES;
  UINT32 offsets[3] = {0, 0, offset};
  // Picks the tail of the array that is needed: one zero starts at offsets + 1 and appends {0,
  // offset}, two zeros start at offsets and append all three.
  UINT32 *first = offsets + (3 - (zeros + 1));
  EFI_STATUS status = AppendToRecordBuffer(root, GROW_ROOT_PAGE, first, 4 * (zeros + 1));
  if (EFI_ERROR(status)) return status;
  ((PAGE_INFO *)root->Data)->ControlCount += zeros + 1;
  gFormParser.RootEntryCount++;
  return EFI_SUCCESS;
}

VOID ReportParseLimit(BOOLEAN *Reported, const CHAR16 *Message) {
  if (*Reported) return;
  *Reported = TRUE;
  ReportUnrecoverableParseError(Message);
}

// --- Assembly --------------------------------------------------------------------------------

EFI_STATUS AssembleFormSetTable(VOID) {
  // With no form sets the model gets null pointers instead of an empty block, and
  // SplitFormSetTable accepts a null table as empty.
  UINT32 count = ParserFormSetCount();
  if (count == 0) {
    gFormModel.FormSetTable = nullptr;
    gFormModel.FirstFormSet = nullptr;
    FreeRecordBuffer(&gFormParser.FormSetIndex);
    FreeRecordBuffer(&gFormParser.FormSetRecords);
    return EFI_SUCCESS;
  }
  // The index is not padded here, and SplitFormSetTable finds the records with the same formula,
  // so the two must change together.
  UINT32 indexSize = IndexBytes(count);
  UINT32 total = indexSize + gFormParser.FormSetRecords.Used;
  UINT8 *block = (UINT8 *)AllocateZeroedPoolBuffer(total);
  if (!block) return EFI_OUT_OF_RESOURCES;
  memcpy(block, &count, 4);
  for (UINT32 i = 0; i < count; i++) {
    // Offsets in the buffer count from the first record, those in the block from its start. With
    // two form sets the index takes 12 bytes, so the first record moves from 0 to 12.
    UINT32 offset = IndexBufferOffset(&gFormParser.FormSetIndex, i) + indexSize;
    memcpy(block + 4 + 4 * i, &offset, 4);
  }
  memcpy(block + indexSize, gFormParser.FormSetRecords.Data, gFormParser.FormSetRecords.Used);
  gFormModel.FormSetTable = (FORM_SET_TABLE *)block;
  gFormModel.FirstFormSet = (FORM_SET_RECORD *)(block + indexSize);
  // The split functions accept a table only when its address is the one recorded here, and they
  // check its offsets against this size. The previous block is not freed here; MergeFormModel does
  // that once the new tables are in place.
  gAssembledTableSizes.FormSetTable = block;
  gAssembledTableSizes.FormSetTableSize = total;
  FreeRecordBuffer(&gFormParser.FormSetIndex);
  FreeRecordBuffer(&gFormParser.FormSetRecords);
  return EFI_SUCCESS;
}

EFI_STATUS ResizeValueCaches(UINT32 OldCount, UINT32 NewCount);

EFI_STATUS AssembleVariableTable(VOID) {
  UINT32 count = ParserVariableCount();
  // Taken before the new table is installed, so it is still the number of entries the value caches
  // hold.
  UINT32 previous = GetVariableCount();
  if (count != previous) {
    EFI_STATUS status = ResizeValueCaches(previous, count);
    if (EFI_ERROR(status)) return status;
  }
  // Padded because the records hold 64-bit fields: two variables need 12 index bytes and the
  // records start at 16. SplitVariableTable repeats this rounding.
  UINT32 indexSize = ALIGN8(IndexBytes(count));
  UINT32 total = indexSize + gFormParser.VariableRecords.Used;
  // With no variables this is still a block of 8 bytes holding a zero count, which
  // SplitVariableTable needs, as it refuses a null table.
  UINT8 *block = (UINT8 *)AllocateZeroedPoolBuffer(total ? total : 8);
  if (!block) return EFI_OUT_OF_RESOURCES;
  memcpy(block, &count, 4);
  for (UINT32 i = 0; i < count; i++) {
    UINT32 offset = IndexBufferOffset(&gFormParser.VariableIndex, i) + indexSize;
    memcpy(block + 4 + 4 * i, &offset, 4);
  }
  if (gFormParser.VariableRecords.Used)
    memcpy(block + indexSize, gFormParser.VariableRecords.Data, gFormParser.VariableRecords.Used);
  gFormModel.VariableTable = (VARIABLE_TABLE *)block;
  gAssembledTableSizes.VariableTable = block;
  gAssembledTableSizes.VariableTableSize = total;
  FreeRecordBuffer(&gFormParser.VariableIndex);
  FreeRecordBuffer(&gFormParser.VariableRecords);
  return EFI_SUCCESS;
}

// Lays out the block as index, root page, then the other pages, and makes it the live model. A
// root page without entries is created when none was begun, so page 0 exists in the finished
// table.
EFI_STATUS AssemblePageTable(VOID) {
  UINT32 count = ParserPageCount();
  if (!gFormParser.RootPage.Data) {
    PAGE_INFO empty = {};
    EFI_STATUS status = AppendToRecordBuffer(&gFormParser.RootPage, GROW_ROOT_PAGE, &empty, 32);
    if (EFI_ERROR(status)) return status;
  }
  UINT32 indexSize = ALIGN8(IndexBytes(count));
  PAGE_INFO *root = (PAGE_INFO *)gFormParser.RootPage.Data;
  // A root page with 3 controls takes 32 + 12 = 44 bytes and is padded to 48. With three pages the
  // index takes 16, so the page area starts at 64.
  UINT32 rootSize = ALIGN8(PAGE_INFO_SIZE(root->ControlCount));
  UINT32 total = indexSize + rootSize + gFormParser.PageArea.Used;
  UINT8 *block = (UINT8 *)AllocateZeroedPoolBuffer(total);
  if (!block) return EFI_OUT_OF_RESOURCES;
  memcpy(block, &count, 4);
  // Slot 0 leads to the root page right behind the index; SplitPageTable refuses a block where it
  // does not.
  memcpy(block + 4, &indexSize, 4);
  for (UINT32 i = 1; i < count; i++) {
    UINT32 offset = indexSize + rootSize + IndexBufferOffset(&gFormParser.PageIndex, i);
    memcpy(block + 4 + 4 * i, &offset, 4);
  }
  // Copies the unpadded size, since the root buffer need not hold the padding; the block is zeroed
  // already.
  memcpy(block + indexSize, root, PAGE_INFO_SIZE(root->ControlCount));
  if (gFormParser.PageArea.Used) memcpy(block + indexSize + rootSize, gFormParser.PageArea.Data, gFormParser.PageArea.Used);
  gFormModel.ModelBase = block;
  gFormModel.PageTable = (PAGE_TABLE *)block;
  gAssembledTableSizes.PageTable = block;
  gAssembledTableSizes.PageTableSize = total;
  // The model shares this buffer, so it is not freed with the others below. It may move when a
  // later merge adds controls, and MergeFormModel then sets the pointer again.
  gFormModel.ControlArea = gFormParser.ControlArea.Data;
  FreeRecordBuffer(&gFormParser.PageIndex);
  FreeRecordBuffer(&gFormParser.RootPage);
  FreeRecordBuffer(&gFormParser.PageArea);
  FreeRecordBuffer(&gFormParser.PageScratch);
  // SplitFormModel starts only on a model that is parsed and not being built, so both flags have
  // to change before the next merge.
  gFormParser.Building = FALSE;
  gFormModel.Parsed = TRUE;
  // REF targets that name other form sets or drivers can be resolved only now that every
  // page exists.
  for (UINT32 p = 0; p < count; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    for (UINT32 c = 0; page && c < page->ControlCount; c++) {
      CONTROL_INFO *control = (CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[c]);
      // The first byte of an IFR op is its opcode. Controls without a question op, such as the
      // root entries of form sets, are passed over.
      if (control->QuestionOp && control->QuestionOp[0] == EFI_IFR_REF_OP) BuildRefTarget(p, control);
    }
  }
  return EFI_SUCCESS;
}

// Grows or shrinks the live, standard-default and manufacturing-default caches from
// OldCount to NewCount entries. Dropped entries are freed; added ones start empty.
EFI_STATUS ResizeValueCaches(UINT32 OldCount, UINT32 NewCount) {
  VARIABLE_CACHE **caches[] = {&gVariableCache, &gStandardDefaultCache, &gManufacturingDefaultCache};
  for (VARIABLE_CACHE **cache : caches) {
    // A cache that is not loaded stays null and gets no array.
    if (!*cache) continue;
    VARIABLE_CACHE *resized = nullptr;
    if (NewCount) {
      resized = (VARIABLE_CACHE *)AllocateZeroedPoolBuffer(NewCount * sizeof(VALUE_BUFFER));
      if (!resized) return EFI_OUT_OF_RESOURCES;
    }
    // Going from 10 to 12 entries keeps 10 and leaves 10 and 11 zeroed, for ResizeValueBuffers to
    // fill later. Going from 12 to 10 frees the values of 10 and 11. A new count of 0 leaves the
    // cache null.
    UINT32 kept = OldCount < NewCount ? OldCount : NewCount;
    // Copies the entries, not the values they point to: ownership of the kept buffers passes to
    // the new array, so the old array is freed without them.
    if (kept) memcpy(resized, *cache, kept * sizeof(VALUE_BUFFER));
    for (UINT32 i = kept; i < OldCount; i++) FreeAndNullPointer(&(*cache)[i].Buffer);
    FreePoolBuffer(*cache);
    *cache = resized;
  }
  return EFI_SUCCESS;
}
