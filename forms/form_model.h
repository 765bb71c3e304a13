// The form model: how the engine holds all setup pages in memory. Each IFR form becomes a
// PAGE_INFO and each of its statements, questions and checks a CONTROL_INFO. Varstores
// become VARIABLE_INFO records (a name/value varstore one record per name), form sets
// FORM_SET_RECORDs, and every HII package list carrying forms a PACKAGE_LIST_ENTRY. The
// rest of the code refers to these only by number: page index, control position on the
// page, variable index. The board's own form sets come prebuilt in the engine data
// section, in exactly these record layouts, as the template.
#pragma once

#include "uefi/uefi.h"

// --- Index tables: u32 Count, then Count u32 offsets -----------------------------------------

typedef struct {
  UINT32 Count;
  UINT32 Offsets[1];  // Count entries
} INDEX_TABLE;

typedef INDEX_TABLE PAGE_TABLE;      // offsets from the model base
typedef INDEX_TABLE VARIABLE_TABLE;  // offsets from the table's own start
typedef INDEX_TABLE FORM_SET_TABLE;  // offsets from the table's own start

// --- PAGE_INFO -------------------------------------------------------------------------------

#define PAGE_FLAG_UNDESCRIBED 0x01   // top page of a form set the template does not describe
#define PAGE_FLAG_MODAL 0x10         // the form holds a MODAL_TAG op
#define PAGE_FLAG_DRIVER_TOP 0x20    // a driver form set's first page (the page tabs list it)
#define PAGE_FLAG_FORM_MAP 0x40      // made from a FORM_MAP using the standard method

#define PAGE_HANDLE_REMOVED 0xFFFF   // a page of a removed package list; its slot may be reused

// The two Reserved* words are not used by the engine: the parser writes 0 and a template
// may carry anything there.
typedef struct {
  UINT64 HiiHandle;
  UINT16 FormSetIndex;
  UINT16 FormId;
  UINT16 ReservedAfterFormId;
  UINT16 TitleStringId;
  UINT16 PageIndex;
  UINT16 ParentPageIndex;
  UINT32 Flags;
  UINT32 ReservedAfterFlags;
  UINT32 ControlCount;
  UINT32 ControlOffsets[1];  // ControlCount entries, offsets into the control area
} PAGE_INFO;
static_assert(offsetof(PAGE_INFO, FormSetIndex) == 8);
static_assert(offsetof(PAGE_INFO, ReservedAfterFormId) == 12);
static_assert(offsetof(PAGE_INFO, TitleStringId) == 14);
static_assert(offsetof(PAGE_INFO, ParentPageIndex) == 18);
static_assert(offsetof(PAGE_INFO, Flags) == 20);
static_assert(offsetof(PAGE_INFO, ReservedAfterFlags) == 24);
static_assert(offsetof(PAGE_INFO, ControlCount) == 28);
static_assert(offsetof(PAGE_INFO, ControlOffsets) == 32);

#define PAGE_INFO_SIZE(ControlCount) (32u + 4u * (UINT32)(ControlCount))
// A record without controls is padded to this size in the engine data section.
#define PAGE_INFO_MIN_SIZE 40u

// --- CONTROL_INFO ----------------------------------------------------------------------------

#define CONTROL_FLAG_PARSED 0x01
#define CONTROL_FLAG_ACCESS_MASK 0x06       // 2 greyed, 3 hidden for the user level
#define CONTROL_FLAG_ACCESS_SHIFT 1
#define CONTROL_FLAG_RESET_REQUIRED 0x08
#define CONTROL_FLAG_READ_ONLY 0x10
#define CONTROL_FLAG_INTERACTIVE 0x20
#define CONTROL_FLAG_DEFAULT_EXPRESSION 0x40
#define CONTROL_FLAG_REFRESH_MASK 0xFF00    // refresh period in fifths of a second
#define CONTROL_FLAG_REFRESH_SHIFT 8
#define CONTROL_FLAG_REFRESH_ID 0x10000
#define CONTROL_FLAG_VALUE_EXPRESSIONS 0x20000

#define CONTROL_TARGET_NONE 0xFFFF

// The Pad* fields are unused and always 0.
typedef struct {
  UINT64 HiiHandle;
  UINT32 VariableIndex;      // 0: no storage
  UINT16 QuestionId;         // CONTROL_KIND_RULE: the rule id
  UINT16 DevicePathStringId; // of the VARSTORE_DEVICE op around the question, if any
  UINT8 DefaultCount;        // stored default entries k
  UINT8 PadAfterDefaultCount;
  UINT16 RefQuestionId;      // the question id a REF op names, when it names one
  UINT16 Kind;               // CONTROL_KIND_*
  UINT16 PageIndex;          // the page that holds the control
  UINT16 TargetPageIndex;    // of a REF-like control; CONTROL_TARGET_NONE when none
  UINT16 PadAfterTargetPage;
  UINT32 Flags;
  UINT16 HelpStringId;
  UINT16 PadAfterHelp;
  UINT16 Sequence;           // how many ops of this form sat in earlier questions' scopes
  UINT16 PadAfterSequence;
  UINT8 *QuestionOp;         // in the model's copy of the forms package (template: offset)
  UINT8 *Condition;          // outermost condition scope op, or a RULE's expression
  UINT16 ValueWidth;
  UINT16 DefaultWidth;       // w of each stored default (0: none)
  UINT16 PromptStringId;
  UINT16 PadAfterPrompt;
  // UINT8 ManufacturingDefault[w], StandardDefault[w], then k × {u16 store id, w bytes}.
  UINT8 Defaults[0];
} CONTROL_INFO;
static_assert(offsetof(CONTROL_INFO, VariableIndex) == 8);
static_assert(offsetof(CONTROL_INFO, QuestionId) == 12);
static_assert(offsetof(CONTROL_INFO, DefaultCount) == 16);
static_assert(offsetof(CONTROL_INFO, PadAfterDefaultCount) == 17);
static_assert(offsetof(CONTROL_INFO, RefQuestionId) == 18);
static_assert(offsetof(CONTROL_INFO, Kind) == 20);
static_assert(offsetof(CONTROL_INFO, PageIndex) == 22);
static_assert(offsetof(CONTROL_INFO, TargetPageIndex) == 24);
static_assert(offsetof(CONTROL_INFO, PadAfterTargetPage) == 26);
static_assert(offsetof(CONTROL_INFO, Flags) == 28);
static_assert(offsetof(CONTROL_INFO, HelpStringId) == 32);
static_assert(offsetof(CONTROL_INFO, PadAfterHelp) == 34);
static_assert(offsetof(CONTROL_INFO, Sequence) == 36);
static_assert(offsetof(CONTROL_INFO, PadAfterSequence) == 38);
static_assert(offsetof(CONTROL_INFO, QuestionOp) == 40);
static_assert(offsetof(CONTROL_INFO, Condition) == 48);
static_assert(offsetof(CONTROL_INFO, ValueWidth) == 56);
static_assert(offsetof(CONTROL_INFO, DefaultWidth) == 58);
static_assert(offsetof(CONTROL_INFO, PromptStringId) == 60);
static_assert(offsetof(CONTROL_INFO, PadAfterPrompt) == 62);
static_assert(offsetof(CONTROL_INFO, Defaults) == 64);
static_assert(sizeof(CONTROL_INFO) == 64);

// Bytes of a record with k stored defaults of w bytes each.
#define CONTROL_INFO_SIZE(w, k) (64u + 2u * (UINT32)(w) + ((UINT32)(w) + 2u) * (UINT32)(k))

// --- CONTROL_KIND_* (from the IFR op of the control) ----------------------------------------

#define CONTROL_KIND_NONE 0
#define CONTROL_KIND_SUBMENU 1
#define CONTROL_KIND_STATIC_TEXT 2
#define CONTROL_KIND_TEXT 3
#define CONTROL_KIND_DATE 4
#define CONTROL_KIND_TIME 5
#define CONTROL_KIND_ONE_OF 6
#define CONTROL_KIND_SUBTITLE 8
#define CONTROL_KIND_INCONSISTENT 9
#define CONTROL_KIND_CHECKBOX 10
#define CONTROL_KIND_NUMERIC 11
#define CONTROL_KIND_PASSWORD 13
#define CONTROL_KIND_PAGE_TABS 14
#define CONTROL_KIND_ORDERED_LIST 15
#define CONTROL_KIND_STRING 19
#define CONTROL_KIND_INCONSISTENT_IF 21  // the parser's code before it is stored as 9
#define CONTROL_KIND_NO_SUBMIT 22
#define CONTROL_KIND_ACTION 27
#define CONTROL_KIND_RESET_BUTTON 28
#define CONTROL_KIND_RULE 29
#define CONTROL_KIND_PAGE_LINK 30
#define CONTROL_KIND_MARKED_CHECKBOX 31

// --- VARIABLE_INFO ---------------------------------------------------------------------------

#define VARIABLE_NAME_CHARS 40
#define VARIABLE_FLAG_NEVER_WRITTEN 0x0002
#define VARIABLE_FLAG_CACHE_ONLY 0x0004
#define VARIABLE_FLAG_EFI_VARSTORE 0x1000
#define VARIABLE_FLAG_NAME_VALUE 0x2000

// The Pad* fields are unused and always 0.
typedef struct {
  EFI_GUID Guid;
  CHAR16 Name[VARIABLE_NAME_CHARS];
  UINT32 Attributes;       // 7 is used when 0
  UINT32 VarstoreId;       // the varstore op's 16-bit id, widened
  UINT32 Flags;
  UINT16 NameStringId;     // of a name/value record
  UINT16 PadAfterNameString;
  UINT64 HiiHandle;        // of the package list that declared it
  UINT16 Size;             // of the varstore in bytes
  UINT8 PadToEnd[6];
} VARIABLE_INFO;
static_assert(offsetof(VARIABLE_INFO, Name) == 16);
static_assert(offsetof(VARIABLE_INFO, Attributes) == 96);
static_assert(offsetof(VARIABLE_INFO, VarstoreId) == 100);
static_assert(offsetof(VARIABLE_INFO, Flags) == 104);
static_assert(offsetof(VARIABLE_INFO, NameStringId) == 108);
static_assert(offsetof(VARIABLE_INFO, PadAfterNameString) == 110);
static_assert(offsetof(VARIABLE_INFO, HiiHandle) == 112);
static_assert(offsetof(VARIABLE_INFO, Size) == 120);
static_assert(offsetof(VARIABLE_INFO, PadToEnd) == 122);
static_assert(sizeof(VARIABLE_INFO) == 128);

// --- FORM_SET_RECORD and PACKAGE_LIST_ENTRY --------------------------------------------------

#pragma pack(push, 4)
typedef struct {
  EFI_GUID Guid;
  UINT16 Class;
  UINT16 SubClass;
} FORM_SET_RECORD;
#pragma pack(pop)
static_assert(sizeof(FORM_SET_RECORD) == 20);

// The Pad* fields are unused and always 0.
typedef struct {
  UINT8 *FormsPackage;     // our own copy of the list's forms package
  UINT64 HiiHandle;
  UINT16 Class;
  UINT8 PadAfterClass[6];
  UINT64 ExportedSize;     // size of the exported package list
  UINT8 Parsed;            // its forms have been turned into pages
  UINT8 PadAfterParsed;
  UINT16 SubClass;
  UINT8 PadToEnd[12];
} PACKAGE_LIST_ENTRY;
static_assert(offsetof(PACKAGE_LIST_ENTRY, Class) == 16);
static_assert(offsetof(PACKAGE_LIST_ENTRY, PadAfterClass) == 18);
static_assert(offsetof(PACKAGE_LIST_ENTRY, ExportedSize) == 24);
static_assert(offsetof(PACKAGE_LIST_ENTRY, Parsed) == 32);
static_assert(offsetof(PACKAGE_LIST_ENTRY, PadAfterParsed) == 33);
static_assert(offsetof(PACKAGE_LIST_ENTRY, SubClass) == 34);
static_assert(offsetof(PACKAGE_LIST_ENTRY, PadToEnd) == 36);
static_assert(sizeof(PACKAGE_LIST_ENTRY) == 48);

// --- The model's current state ---------------------------------------------------------------

typedef struct {
  // Current tables.
  PAGE_TABLE *PageTable;
  UINT8 *ModelBase;          // PAGE_INFO offsets are relative to it
  UINT8 *ControlArea;        // CONTROL_INFO offsets are relative to it
  VARIABLE_TABLE *VariableTable;
  FORM_SET_TABLE *FormSetTable;
  FORM_SET_RECORD *FirstFormSet;
  // The template's own tables (never change).
  PAGE_TABLE *TemplatePageTable;
  UINT8 *TemplateBase;
  UINT8 *TemplateControlArea;
  VARIABLE_TABLE *TemplateVariableTable;
  FORM_SET_TABLE *TemplateFormSetTable;
  FORM_SET_RECORD *TemplateFirstFormSet;
  INDEX_TABLE *GuidKeyedTable;
  UINT8 *FormPackageLengths;  // 8-byte entries, entry k-1 for form-set record k
  UINT32 FormPackageLengthsSize;
  // Package lists with forms.
  PACKAGE_LIST_ENTRY *PackageLists;
  UINTN PackageListCount;
  EFI_HANDLE *FormHandles;
  UINTN FormHandleCount;
  UINT32 CurrentPageIndex;   // the page whose package list GetQuestionVarOffset consults
  UINT16 DynamicPageParent;  // parent of the top pages of drivers' form sets
  BOOLEAN Parsed;            // the live model exists (not only the template)
  // Bytes of the engine data section from TemplateBase, so that every template record can
  // be checked to lie inside it before it is read (0: not known, records are trusted).
  UINT64 TemplateSize;
} FORM_MODEL;

extern FORM_MODEL gFormModel;

// Index-table lookups; a missing table or an index past its count gives null or 0.
UINT32 IndexTableCount(const INDEX_TABLE *Table);
PAGE_INFO *GetPageInfo(UINT32 PageIndex);
VARIABLE_INFO *GetVariableInfo(UINT32 VariableIndex);
UINT32 GetVariableCount(VOID);
UINT32 GetPageCount(VOID);

// --- IFR accessors (argument: a question op, or a form, subtitle or form-set op) -------------

UINT16 GetHelpStringId(const UINT8 *Op);
UINT16 GetPromptStringId(const UINT8 *Op);
UINT16 GetTitleStringId(const UINT8 *Op);
UINT64 GetQuestionMinimum(const UINT8 *Op);
UINT64 GetQuestionMaximum(const UINT8 *Op);
UINT64 GetNumericStep(const UINT8 *Op);
UINT16 GetQuestionWidth(const UINT8 *Op);
UINT16 GetQuestionVarOffset(const UINT8 *Op);

// --- Page and control access -----------------------------------------------------------------

EFI_STATUS GetPageControlCount(UINT32 PageIndex, UINT32 *Count);
EFI_STATUS GetPageControl(UINT32 PageIndex, UINT32 Position, CONTROL_INFO **Control);
EFI_STATUS FindPageControlByQuestionId(UINT32 PageIndex, UINT16 QuestionId, UINT32 *Position);
