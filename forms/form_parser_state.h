// Working state of the form-set parser, private to the sources that build the form model:
// scratch buffers where tables grow before they are put together, each package list's
// varstore bindings, the form-id map of the current form set, root-page bookkeeping and
// the refresh events.
#pragma once

#include "forms/form_model.h"

// A growable byte buffer: Used bytes of Capacity are in use.
typedef struct {
  UINT8 *Data;
  UINT32 Used;
  UINT32 Capacity;
} RECORD_BUFFER;

// How a buffer grows when a record does not fit.
typedef enum {
  GROW_FORM_SET_INDEX,  // 128 bytes first, +128 when 4 bytes or fewer are free
  GROW_FORM_SET_RECORDS,  // +256 when 20 bytes or fewer are free
  GROW_PAGE_INDEX,      // 512 bytes first, +128 when 4 bytes or fewer are free
  GROW_ROOT_PAGE,       // +128 when an offset does not fit
  GROW_PAGE_AREA,       // +4096, or for a larger record its size rounded down to 4 KiB + 4096
  GROW_CONTROL_AREA,    // +4096 when the record does not fit
  GROW_VARIABLE_INDEX,  // 128 bytes first, +128 when 4 bytes or fewer are free
  GROW_VARIABLE_RECORDS,  // +256 when 128 bytes or fewer are free
  GROW_PAGE_SCRATCH,    // 40 bytes first, +128 when an offset does not fit
  GROW_BY_RECORD,       // exactly what the record needs
} RECORD_BUFFER_GROWTH;

// A varstore op of the package list being parsed, bound to its variable record.
typedef struct {
  UINT32 VarstoreId;
  UINT16 VariableIndex;
  UINT64 HiiHandle;
} VARSTORE_BINDING;

// One form of the form set being parsed: its form id, the page that goes back to its
// parent, and the page it becomes.
typedef struct {
  UINT16 FormId;
  UINT16 ParentPageIndex;
  UINT16 PageIndex;
} FORM_INDEX_ENTRY;

typedef struct {
  UINT16 Count;
  UINT16 Capacity;
  UINT16 FirstFormId;
  BOOLEAN HasFirstForm;
  FORM_INDEX_ENTRY *Entries;
} FORM_INDEX_TABLE;

// A control whose value a refresh-event group refreshes.
typedef struct {
  EFI_EVENT Event;
  UINT8 Control[64];  // the fixed part of the control's CONTROL_INFO, copied
} REFRESH_EVENT_ENTRY;
static_assert(sizeof(REFRESH_EVENT_ENTRY) == 72);

// The notify context of a refresh event: its own copy of the control and the mark the
// notify leaves for the main loop.
typedef struct {
  CONTROL_INFO Control;
  UINT8 Pending;
} REFRESH_CONTEXT;

#define REF_SCRATCH_OPS 9
#define REF_OP_BYTES 15
#define SYNTHETIC_PACKAGE_HEADER_BYTES 27
#define MAX_VARIABLE_RECORDS 299
#define MAX_PAGE_CONTROLS 0xFFFDu

typedef struct {
  // Tables being built.
  RECORD_BUFFER FormSetIndex;
  RECORD_BUFFER FormSetRecords;
  RECORD_BUFFER PageIndex;      // u32 count, then offsets into PageArea (slot 0: the root)
  RECORD_BUFFER RootPage;       // the root page's PAGE_INFO
  RECORD_BUFFER PageArea;       // PAGE_INFO records of pages 1..n
  RECORD_BUFFER ControlArea;    // CONTROL_INFO records, each 8-byte aligned
  RECORD_BUFFER VariableIndex;  // u32 count, then offsets into VariableRecords
  RECORD_BUFFER VariableRecords;
  RECORD_BUFFER PageScratch;    // the PAGE_INFO being built
  BOOLEAN Building;             // the buffers above hold a model being built

  // Root page.
  UINT32 RootEntryCount;
  UINT8 *RefScratch;            // REF ops the parser writes for promoted pages
  UINT32 RefScratchCount;
  UINT8 *SyntheticPackage;      // the root page's forms package
  UINT32 SyntheticPackageSize;

  // GUIDs of the form sets that have pages in the template.
  EFI_GUID *StaticPageGuids;
  UINT32 StaticPageGuidCount;

  // A condition op (SUPPRESS_IF, GRAY_OUT_IF, DISABLE_IF) placed straight in the form set,
  // outside any form: it guards every control created while its scope is open.
  BOOLEAN FormSetConditionOpen;
  const UINT8 *FormSetCondition;
  UINTN FormSetConditionDepth;  // scope depth at which it was opened

  // The package list being parsed.
  RECORD_BUFFER Bindings;       // VARSTORE_BINDING records
  FORM_INDEX_TABLE FormIndex;
  const UINT8 *PackageStart;    // its forms package copy
  const UINT8 *PackageEnd;
  EFI_GUID FormSetGuid;
  UINT16 FormSetTitle;
  UINT16 FormSetClass;
  UINT16 FormSetSubClass;
  BOOLEAN SkipRest;             // no record could be made: ignore what is left of the package
  EFI_STATUS ParseError;        // the package is malformed: its parse ends with this status

  // Refresh events of controls (kept across runs until the model is freed).
  REFRESH_EVENT_ENTRY *RefreshEvents;
  UINT32 RefreshEventCount;
  REFRESH_CONTEXT **RefreshContexts;  // each event's notify context
  UINT32 RefreshEventCapacity;  // room of both arrays
  BOOLEAN RefreshPending;       // some context is marked since the last loop pass

  // HII database notifications of forms packages.
  EFI_HANDLE NotifyHandles[3];

  // Form-set changes: while a removed package list waits, freed records may be reused.
  BOOLEAN RemovalPending;
  UINT64 RemovedHandle;

  // Each limit is reported once per run.
  BOOLEAN VariableLimitReported;
  BOOLEAN ControlLimitReported;
} FORM_PARSER_STATE;

extern FORM_PARSER_STATE gFormParser;

// --- Record buffers (form_model_buffers.cpp) ---
EFI_STATUS AppendToRecordBuffer(RECORD_BUFFER *Buffer, RECORD_BUFFER_GROWTH Growth, const VOID *Bytes, UINT32 Size);
EFI_STATUS ReserveRecordBuffer(RECORD_BUFFER *Buffer, RECORD_BUFFER_GROWTH Growth, UINT32 Size);
VOID FreeRecordBuffer(RECORD_BUFFER *Buffer);
// Appends a u32 offset to an index buffer (u32 count first) and counts it.
EFI_STATUS AppendIndexOffset(RECORD_BUFFER *Index, RECORD_BUFFER_GROWTH Growth, UINT32 Offset);
UINT32 IndexBufferCount(const RECORD_BUFFER *Index);
UINT32 IndexBufferOffset(const RECORD_BUFFER *Index, UINT32 Position);

// The tables being built.
UINT32 ParserPageCount(VOID);
UINT32 ParserVariableCount(VOID);
VARIABLE_INFO *ParserVariable(UINT32 Index);
UINT32 ParserFormSetCount(VOID);
FORM_SET_RECORD *ParserFormSet(UINT32 Index);
PAGE_INFO *ParserPage(UINT32 Index);  // 0: the root page record
CONTROL_INFO *ParserControl(UINT32 Offset);

// Bytes of a control record from its own fields.
static inline UINT32 ControlRecordSize(const CONTROL_INFO *Control) {
  return CONTROL_INFO_SIZE(Control->DefaultWidth, Control->DefaultCount);
}

// Page scratch: starts a page from a record, appends control offsets (counted at +28).
EFI_STATUS StartPageScratch(const PAGE_INFO *Page);
EFI_STATUS AppendPageScratchControl(UINT32 ControlOffset);
static inline PAGE_INFO *PageScratch(VOID) { return (PAGE_INFO *)gFormParser.PageScratch.Data; }
static inline UINT32 PageScratchSize(VOID) { return PAGE_INFO_SIZE(PageScratch()->ControlCount); }

// Appends a root-page entry: a SUBMENU record {handle, target page, flag 0x01}, with the
// given question op (null for a form set's entry), preceded by offset-0 entries.
EFI_STATUS AddRootEntry(UINT64 HiiHandle, UINT16 TargetPageIndex, UINT8 *QuestionOp);

// Shows a parse limit once per run (ReportUnrecoverableParseError).
VOID ReportParseLimit(BOOLEAN *Reported, const CHAR16 *Message);

// Resizes the live, standard-default and manufacturing-default value arrays of the
// variable cache from OldCount to NewCount entries (arrays not loaded are left alone).
EFI_STATUS ResizeValueCaches(UINT32 OldCount, UINT32 NewCount);

// --- Form index table (form_index_table.cpp) ---
VOID FreeFormIndexTable(VOID);
// The parent page the table records for a page index (0 when none).
UINT16 GetFormIndexParent(UINT16 PageIndex);

// Opens a scope of the package being parsed. A package whose scopes nest deeper than the
// scope stack's limit is malformed: the parse of its package list ends (ParseError
// EFI_INVALID_PARAMETER, reported once with the op's offset). FALSE when the scope was not
// opened.
BOOLEAN OpenParserScope(const UINT8 *Op);

// --- Varstores (varstores.cpp) ---
VOID FreeVarstoreBindings(VOID);
