// The option lists no form set can know in advance and the engine's language table.
//
// The boot-order, driver-order, legacy-group and language questions each carry a single
// template option in their form set. When the front end builds the widgets of such a
// question it calls one of the builders here, which give the control a private copy of its
// IFR (ExtendControlIfrBuffer) and write one option per boot option, driver option,
// legacy device or language after the question op, plus a "Disabled" option for the
// orders, then an END. The option records keep the UEFI one-of-option layout of the
// template; only the string id, the flags and a 16-bit value are set.
#include "engine/option_lists.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/legacy_order.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"
#include "uefi/ifr.h"

namespace {

// Strings of the driver's own package the lists use.
constexpr EFI_STRING_ID kLanguageNameString = 0x0001;
constexpr EFI_STRING_ID kDisabledString = 0x0006;
constexpr EFI_STRING_ID kNoString = 0xFFFF;

// Flags of a written option: the one at the question's own position is also the default.
constexpr UINT8 kOptionFlags = 0x01;
constexpr UINT8 kCurrentOptionFlags = EFI_IFR_OPTION_DEFAULT | kOptionFlags;

// A template option must hold at least one value byte; it is copied whole, up to the size
// of the record. The records written keep its length and type: the 16-bit value goes into
// the value bytes the record has (a one-byte question's options keep the low byte, as its
// storage would), so that no value byte lands in the op after it.
constexpr UINT8 kMinimumOptionLength = (UINT8)(offsetof(EFI_IFR_ONE_OF_OPTION, Value) + 1);
constexpr UINT8 kMaximumOptionLength = (UINT8)sizeof(EFI_IFR_ONE_OF_OPTION);
static_assert(kMinimumOptionLength == 7);
static_assert(kMaximumOptionLength == 28);

// In a legacy group of "LegacyDevOrder" the device slots begin 6 bytes after the group's
// start (its u32 type and u16 length).
constexpr UINT64 kLegacyGroupSlotsOffset = 6;

// Language codes the HII helpers can pass on: they keep codes in 40-character buffers.
constexpr UINTN kMaximumLanguageCodeChars = 39;

// The string ids one form set holds for the names of a load-option table, by table
// position (kNoString: none yet), and for its "Disabled" option.
struct NAME_ID_CACHE {
  UINT64 FormSet;  // the HII handle of the form set the ids belong to; 0 for none
  UINT16 *Ids;
  UINTN Count;
  EFI_STRING_ID DisabledId;
};

NAME_ID_CACHE gBootNameCache = {0, nullptr, 0, kNoString};
NAME_ID_CACHE gDriverNameCache = {0, nullptr, 0, kNoString};

// The legacy-group questions whose variable offset was moved to a group's slots: the copy's
// question op, the offset the question had before the move and the offset written. A
// rebuild of the same control starts from the offset before the move, so that the move is
// not added twice.
struct MOVED_QUESTION {
  const UINT8 *QuestionOp;
  UINT16 QuestionId;
  UINT16 BaseOffset;
  UINT16 MovedOffset;
};
MOVED_QUESTION *gMovedQuestions = nullptr;
UINTN gMovedQuestionCount = 0;
UINTN gMovedQuestionRoom = 0;

// --- Option records ---------------------------------------------------------------------------

// The question's first ONE_OF_OPTION, copied into Template (kMaximumOptionLength bytes);
// FALSE when the question has none that is whole and holds a value.
BOOLEAN CopyTemplateOption(const CONTROL_INFO *Control, UINT8 *Template) {
  const UINT8 *question = Control ? Control->QuestionOp : nullptr;
  if (!question) return FALSE;
  const UINT8 *end = FindFormsPackageEnd(question);
  if (!end || !IfrOpFits(question, end) || !IfrOpHasScope(question)) return FALSE;
  UINTN depth = 1;
  for (const UINT8 *p = IfrNextOp(question); IfrOpFits(p, end); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      if (--depth == 0) return FALSE;
      continue;
    }
    if (p[0] == EFI_IFR_ONE_OF_OPTION_OP) {
      UINT8 length = IfrOpLength(p);
      if (length < kMinimumOptionLength || length > kMaximumOptionLength) return FALSE;
      memset(Template, 0, kMaximumOptionLength);
      memcpy(Template, p, length);
      return TRUE;
    }
    if (IfrOpHasScope(p)) depth++;
  }
  return FALSE;
}

// Writes options after the question op of a control's private copy. Room is checked
// against the copy's end before each record.
class OptionWriter {
 public:
  OptionWriter(UINT8 *QuestionOp, const UINT8 *Template)
      : next_(QuestionOp + IfrOpLength(QuestionOp)),
        end_(FindControlIfrCopyEnd(QuestionOp)),
        template_(Template) {}

  // Appends one option; FALSE (and nothing written) when it would leave no room for the
  // END, which Finish then still writes.
  BOOLEAN Add(EFI_STRING_ID StringId, UINT8 Flags, UINT16 Value) {
    UINT8 length = IfrOpLength(template_);
    // The END that follows the last option must still fit.
    if (!end_ || next_ > end_ || (UINTN)(end_ - next_) < (UINTN)length + sizeof(EFI_IFR_OP_HEADER))
      return FALSE;
    memcpy(next_, template_, length);
    memcpy(next_ + offsetof(EFI_IFR_ONE_OF_OPTION, Option), &StringId, sizeof(StringId));
    next_[offsetof(EFI_IFR_ONE_OF_OPTION, Flags)] = Flags;
    UINTN valueBytes = length - offsetof(EFI_IFR_ONE_OF_OPTION, Value);
    memcpy(next_ + offsetof(EFI_IFR_ONE_OF_OPTION, Value), &Value,
           valueBytes < sizeof(Value) ? valueBytes : sizeof(Value));
    next_ += length;
    return TRUE;
  }

  VOID Finish() {
    if (!end_ || next_ > end_ || (UINTN)(end_ - next_) < sizeof(EFI_IFR_OP_HEADER)) return;
    next_[0] = EFI_IFR_END_OP;
    next_[1] = (UINT8)sizeof(EFI_IFR_OP_HEADER);
  }

 private:
  UINT8 *next_;
  const UINT8 *end_;
  const UINT8 *template_;
};

// The template of the control and its extended copy with room for Options options and
// one more; null (the control unchanged) when either cannot be had.
UINT8 *PrepareControl(CONTROL_INFO *Control, UINTN Options, UINT8 *Template) {
  if (!Control || !CopyTemplateOption(Control, Template)) return nullptr;
  if (Options >= MAX_UINT16) return nullptr;
  return ExtendControlIfrBuffer((UINT32)Options + 1, Control);
}

// --- String ids of option names ----------------------------------------------------------------

// True when the package holds Text under Id (in the current language).
BOOLEAN PackageTextIs(EFI_HII_HANDLE Handle, EFI_STRING_ID Id, const CHAR16 *Text) {
  CHAR16 *current = GetHiiStringWithFallback(Handle, Id, nullptr);
  BOOLEAN same = current && CompareWideString(current, Text) == 0;
  FreePoolBuffer(current);
  return same;
}

// The id under which a cached slot holds Text: a new string while a question value has
// changed since the last widget build or when the slot has none, else the slot's string,
// set anew in every language when its text is not Text.
EFI_STRING_ID CachedTextId(EFI_HII_HANDLE Handle, EFI_STRING_ID *Slot, const CHAR16 *Text) {
  if (gValueWritten || *Slot == kNoString || *Slot == 0) {
    EFI_STRING_ID id = NewStringAllLanguages(Handle, Text);
    *Slot = id;
    return id;
  }
  if (!PackageTextIs(Handle, *Slot, Text)) {
    EFI_STRING_ID id = SetHiiStringAllLanguages(Handle, *Slot, Text);
    if (id != kNoString && id != 0) *Slot = id;
  }
  return *Slot;
}

// Makes the cache the form set's, with a slot for each of Count table positions. FALSE
// when the slots cannot be had (the names are then simply added).
BOOLEAN UseCacheFor(NAME_ID_CACHE *Cache, EFI_HII_HANDLE Handle, UINTN Count) {
  UINT64 formSet = (UINT64)(UINTN)Handle;
  if (Cache->FormSet != formSet) {
    FreeAndNullPointer(&Cache->Ids);
    Cache->Count = 0;
    Cache->DisabledId = kNoString;
    Cache->FormSet = formSet;
  }
  if (Count <= Cache->Count) return TRUE;
  if (Count > MAX_UINTN / sizeof(UINT16)) return FALSE;
  UINT16 *ids = (UINT16 *)AllocatePoolBuffer(Count * sizeof(UINT16));
  if (!ids) return FALSE;
  if (Cache->Count) memcpy(ids, Cache->Ids, Cache->Count * sizeof(UINT16));
  for (UINTN i = Cache->Count; i < Count; i++) ids[i] = kNoString;
  FreePoolBuffer(Cache->Ids);
  Cache->Ids = ids;
  Cache->Count = Count;
  return TRUE;
}

// The "Disabled" text of the driver's own package.
CHAR16 *DisabledText() {
  return GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, kDisabledString, nullptr);
}

// Writes one option per load option of a table and the "Disabled" option; the names'
// string ids come from the table's cache.
VOID BuildLoadOptionList(CONTROL_INFO *Control, UINT16 Position, const BOOT_OPTION *Table,
                         UINTN Count, BOOLEAN BootNames, UINT16 FreeNumber, NAME_ID_CACHE *Cache) {
  if (!Table) Count = 0;
  UINT8 option[kMaximumOptionLength];
  UINT8 *question = PrepareControl(Control, Count + 1, option);
  if (!question) return;
  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  BOOLEAN cached = UseCacheFor(Cache, handle, Count);
  OptionWriter writer(question, option);
  for (UINTN i = 0; i < Count; i++) {
    const CHAR16 *name = BootNames ? GetBootOptionName(&Table[i]) : Table[i].Name;
    if (!name) name = u"";
    EFI_STRING_ID id =
        cached ? CachedTextId(handle, &Cache->Ids[i], name) : NewStringAllLanguages(handle, name);
    writer.Add(id, i == Position ? kCurrentOptionFlags : kOptionFlags, Table[i].OptionNumber);
  }
  CHAR16 *disabled = DisabledText();
  EFI_STRING_ID id = kNoString;
  if (disabled)
    id = cached ? CachedTextId(handle, &Cache->DisabledId, disabled)
                : NewStringAllLanguages(handle, disabled);
  FreePoolBuffer(disabled);
  writer.Add(id, kOptionFlags, FreeNumber);
  writer.Finish();
}

// --- Legacy groups ----------------------------------------------------------------------------

MOVED_QUESTION *FindMovedQuestion(const UINT8 *QuestionOp) {
  if (!FindControlIfrCopyEnd(QuestionOp)) return nullptr;  // not a copy: never moved
  UINT16 offset = IfrU16(QuestionOp, IFR_QUESTION_VARSTORE_INFO_OFFSET);
  UINT16 id = IfrU16(QuestionOp, IFR_QUESTION_ID_OFFSET);
  for (UINTN i = 0; i < gMovedQuestionCount; i++) {
    const MOVED_QUESTION &m = gMovedQuestions[i];
    if (m.QuestionOp == QuestionOp && m.QuestionId == id && m.MovedOffset == offset)
      return &gMovedQuestions[i];
  }
  return nullptr;
}

// Room for one more moved question, made before a move so that every move is remembered.
BOOLEAN ReserveMovedQuestion() {
  if (gMovedQuestionCount < gMovedQuestionRoom) return TRUE;
  UINTN room = gMovedQuestionRoom + 8;
  MOVED_QUESTION *grown = (MOVED_QUESTION *)AllocatePoolBuffer(room * sizeof(MOVED_QUESTION));
  if (!grown) return FALSE;
  if (gMovedQuestionCount)
    memcpy(grown, gMovedQuestions, gMovedQuestionCount * sizeof(MOVED_QUESTION));
  FreePoolBuffer(gMovedQuestions);
  gMovedQuestions = grown;
  gMovedQuestionRoom = room;
  return TRUE;
}

VOID RememberMovedQuestion(const UINT8 *QuestionOp, UINT16 BaseOffset, UINT16 MovedOffset) {
  if (gMovedQuestionCount >= gMovedQuestionRoom) return;  // reserved before the move
  gMovedQuestions[gMovedQuestionCount++] = {QuestionOp, IfrU16(QuestionOp, IFR_QUESTION_ID_OFFSET),
                                            BaseOffset, MovedOffset};
}

// --- Language table ---------------------------------------------------------------------------

VOID FreeLanguageEntries(LANGUAGE_ENTRY *Table, UINT64 Count) {
  for (UINT64 i = 0; Table && i < Count; i++) {
    FreePoolBuffer(Table[i].Code);
    FreePoolBuffer(Table[i].WideCode);
    FreePoolBuffer(Table[i].DisplayName);
  }
  FreePoolBuffer(Table);
}

// Calls Visit(code, length) for every non-empty field of a ';'-separated list that ends at
// Size bytes or at its first NUL; returns the number of such fields.
template <typename F>
UINTN ForEachLanguageField(const CHAR8 *List, UINTN Size, F Visit) {
  UINTN fields = 0;
  UINTN start = 0;
  for (UINTN i = 0; List && i <= Size; i++) {
    BOOLEAN last = i == Size || List[i] == 0;
    if (!last && List[i] != ';') continue;
    UINTN length = i - start;
    // An empty field (";;" or a ';' at the end) names no language; a code too long for
    // the HII helpers' buffers could only be used truncated, as another language.
    if (length > 0 && length <= kMaximumLanguageCodeChars) {
      Visit(List + start, length);
      fields++;
    }
    if (last) break;
    start = i + 1;
  }
  return fields;
}

}  // namespace

UINTN SplitLanguageCodes(const CHAR8 *List, UINTN Size, LANGUAGE_CODE_VISITOR Visit,
                         VOID *Context) {
  return ForEachLanguageField(List, Size, [&](const CHAR8 *Code, UINTN Length) {
    if (Visit) Visit(Code, Length, Context);
  });
}

namespace {

// Fills one entry with the code's copies and its display name; FALSE when memory is short.
BOOLEAN MakeLanguageEntry(LANGUAGE_ENTRY *Entry, const CHAR8 *Code, UINTN Length) {
  Entry->NameStringId = kNoString;
  Entry->Code = (CHAR8 *)AllocateZeroedPoolBuffer(Length + 1);
  Entry->WideCode = (CHAR16 *)AllocateZeroedPoolBuffer((Length + 1) * sizeof(CHAR16));
  if (!Entry->Code || !Entry->WideCode) return FALSE;
  memcpy(Entry->Code, Code, Length);
  AsciiToWideN(Entry->WideCode, Length + 1, Entry->Code);
  Entry->DisplayName =
      GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, kLanguageNameString, Entry->WideCode);
  // A language whose name the package lacks is shown by its code.
  if (!Entry->DisplayName)
    Entry->DisplayName = (CHAR16 *)AllocateCopyPool((Length + 1) * sizeof(CHAR16), Entry->WideCode);
  return Entry->DisplayName != nullptr;
}

// The language codes to use: "PlatformLangCodes", else the first code of "PlatformLang",
// else "en-US". The returned buffer (null for the built-in code) is the caller's; *Size is
// the length of the list in it.
CHAR8 *ReadLanguageCodes(UINTN *Size) {
  *Size = 0;
  VOID *data = nullptr;
  UINTN size = 0;
  if (!EFI_ERROR(ReadVariableChecked(u"PlatformLangCodes", &gEfiGlobalVariableGuid, nullptr, &data,
                                     &size))) {
    if (ForEachLanguageField((const CHAR8 *)data, size, [](const CHAR8 *, UINTN) {}) > 0) {
      *Size = size;
      return (CHAR8 *)data;
    }
    FreeAndNullPointer(&data);
  }
  if (EFI_ERROR(
          ReadVariableChecked(u"PlatformLang", &gEfiGlobalVariableGuid, nullptr, &data, &size)))
    return nullptr;
  // "PlatformLang" names one language: its first code, moved to the buffer's start.
  CHAR8 *text = (CHAR8 *)data;
  const CHAR8 *first = nullptr;
  UINTN length = 0;
  ForEachLanguageField(text, size, [&](const CHAR8 *Code, UINTN Length) {
    if (!first) {
      first = Code;
      length = Length;
    }
  });
  if (!first) {
    FreePoolBuffer(data);
    return nullptr;
  }
  memmove(text, first, length);
  text[length] = 0;
  *Size = length;
  return text;
}

}  // namespace

// --- Language table ---------------------------------------------------------------------------

VOID InitPlatformLanguages(VOID) {
  UINTN size = 0;
  CHAR8 *codes = ReadLanguageCodes(&size);
  static const CHAR8 kEnglish[] = "en-US";
  const CHAR8 *list = codes ? codes : kEnglish;
  if (!codes) size = sizeof(kEnglish) - 1;

  UINTN count = ForEachLanguageField(list, size, [](const CHAR8 *, UINTN) {});
  LANGUAGE_ENTRY *table =
      (LANGUAGE_ENTRY *)AllocateZeroedPoolBuffer(count * sizeof(LANGUAGE_ENTRY));
  if (!table) {
    PrintDebugMessage(DEBUG_ERROR, "InitPlatformLanguages: no memory for %d languages\n",
                      (int)count);
    FreePoolBuffer(codes);
    return;  // the table that was there stays
  }
  UINTN made = 0;
  ForEachLanguageField(list, size, [&](const CHAR8 *code, UINTN length) {
    if (MakeLanguageEntry(&table[made], code, length)) {
      made++;
      return;
    }
    FreePoolBuffer(table[made].Code);
    FreePoolBuffer(table[made].WideCode);
    FreePoolBuffer(table[made].DisplayName);
    table[made] = LANGUAGE_ENTRY{};
  });
  FreePoolBuffer(codes);
  if (made == 0) {
    FreePoolBuffer(table);
    return;
  }

  // A rebuild keeps the name ids of languages the old table had, so that the driver's
  // package does not gain a copy of every name at each rebuild.
  LANGUAGE_ENTRY *old = gLanguageTable;
  UINT64 oldCount = gLanguageCount;
  for (UINTN i = 0; i < made; i++)
    for (UINT64 k = 0; old && k < oldCount; k++)
      if (old[k].Code && CompareAsciiString(old[k].Code, table[i].Code) == 0)
        table[i].NameStringId = old[k].NameStringId;
  gLanguageTable = table;
  gLanguageCount = made;
  FreeLanguageEntries(old, oldCount);

  // The names go into the driver's package in every language of the new table: each name
  // is shown in its own language whatever language setup is in.
  for (UINTN i = 0; i < made; i++) {
    EFI_STRING_ID id = table[i].NameStringId;
    if (id != kNoString && id != 0) {
      id = SetHiiStringAllLanguages(DRIVER_OWN_PACKAGE, id, table[i].DisplayName);
    } else {
      id = NewStringAllLanguages(DRIVER_OWN_PACKAGE, table[i].DisplayName);
    }
    table[i].NameStringId = id;
  }
}

VOID FreePlatformLanguages(VOID) {
  FreeLanguageEntries(gLanguageTable, gLanguageCount);
  gLanguageTable = nullptr;
  gLanguageCount = 0;
}

// --- Option lists ---------------------------------------------------------------------------

VOID BuildBootOrderOptions(CONTROL_INFO *Control, UINT16 Position) {
  BuildLoadOptionList(Control, Position, gBootOptions, gBootOptionCount, TRUE,
                      NextFreeBootOptionNumber, &gBootNameCache);
}

VOID BuildDriverOrderOptions(CONTROL_INFO *Control, UINT16 Position) {
  BuildLoadOptionList(Control, Position, gDriverOptions, gDriverOptionCount, FALSE,
                      NextFreeDriverOptionNumber, &gDriverNameCache);
}

VOID BuildLegacyGroupOptions(CONTROL_INFO *Control, UINT16 Position) {
  const BOOT_OPTION *group = CurrentLegacyGroup;
  if (!Control || !Control->QuestionOp || !group) return;
  UINTN count = group->LegacyDevices ? group->LegacyDeviceCount : 0;

  // The one-of addresses its slot inside the group: the offset it had before any move,
  // plus the group's offset and the slots' start. An offset beyond 16 bits cannot be
  // addressed, and the list is then not built at all.
  const UINT8 *op = Control->QuestionOp;
  BOOLEAN oneOf = op[0] == EFI_IFR_ONE_OF_OP &&
                  IfrHasField(op, IFR_QUESTION_VARSTORE_INFO_OFFSET, sizeof(UINT16));
  UINT16 base = 0;
  UINT64 moved = 0;
  if (oneOf) {
    MOVED_QUESTION *earlier = FindMovedQuestion(op);
    base = earlier ? earlier->BaseOffset : IfrU16(op, IFR_QUESTION_VARSTORE_INFO_OFFSET);
    moved = (UINT64)base + group->LegacyGroupOffset + kLegacyGroupSlotsOffset;
    if (group->LegacyGroupOffset > MAX_UINT16 || moved > MAX_UINT16) {
      PrintDebugMessage(DEBUG_WARN, "BuildLegacyGroupOptions: group offset %lx out of reach\n",
                        group->LegacyGroupOffset);
      return;
    }
    if (!ReserveMovedQuestion()) return;
  }

  UINT8 option[kMaximumOptionLength];
  UINT8 *question = PrepareControl(Control, count + 1, option);
  if (!question) return;
  if (oneOf) {
    UINT16 offset = (UINT16)moved;
    memcpy(question + IFR_QUESTION_VARSTORE_INFO_OFFSET, &offset, sizeof(offset));
    RememberMovedQuestion(question, base, offset);
  }
  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  OptionWriter writer(question, option);
  for (UINTN i = 0; i < count; i++) {
    const LEGACY_DEVICE_RECORD *device = &group->LegacyDevices[i];
    CHAR16 name[LEGACY_DEVICE_NAME_CHARS + 1];
    CopyWideStringN(name, LEGACY_DEVICE_NAME_CHARS + 1, device->Name);
    EFI_STRING_ID id = NewStringAllLanguages(handle, name);
    writer.Add(id, i == Position ? kCurrentOptionFlags : kOptionFlags, device->BbsIndex);
  }
  CHAR16 *disabled = DisabledText();
  EFI_STRING_ID id = disabled ? NewStringAllLanguages(handle, disabled) : kNoString;
  FreePoolBuffer(disabled);
  writer.Add(id, kOptionFlags, NextFreeBootOptionNumber);
  writer.Finish();
}

namespace {

// The question ops whose prompt the language list moves into the driver's package.
BOOLEAN HasQuestionPrompt(UINT8 OpCode) {
  return (OpCode >= EFI_IFR_ONE_OF_OP && OpCode <= EFI_IFR_PASSWORD_OP) ||
         OpCode == EFI_IFR_REF_OP || (OpCode >= EFI_IFR_DATE_OP && OpCode <= EFI_IFR_STRING_OP) ||
         OpCode == EFI_IFR_ORDERED_LIST_OP;
}

// A copy of a form-set string in the driver's own package; kNoString when it has none.
EFI_STRING_ID CopyIntoDriverPackage(EFI_HII_HANDLE FormSet, EFI_STRING_ID Id) {
  if (Id == 0 || Id == kNoString) return kNoString;
  CHAR16 *text = GetHiiStringWithFallback(FormSet, Id, nullptr);
  if (!text) return kNoString;
  EFI_STRING_ID copy = NewStringAllLanguages(DRIVER_OWN_PACKAGE, text);
  FreePoolBuffer(text);
  return copy;
}

}  // namespace

VOID BuildLanguageOptions(CONTROL_INFO *Control) {
  UINTN count = gLanguageTable ? (UINTN)gLanguageCount : 0;
  UINT8 option[kMaximumOptionLength];
  UINT8 *question = PrepareControl(Control, count, option);
  if (!question) return;

  // The option names live in the driver's package, so the control reads its texts there;
  // its prompt and help are copied there first (once: a control already switched has them).
  EFI_HII_HANDLE formSet = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  if (gDriverHiiHandle && formSet != gDriverHiiHandle) {
    if (HasQuestionPrompt(question[0]) &&
        IfrHasField(question, IFR_QUESTION_PROMPT_OFFSET, sizeof(UINT16))) {
      EFI_STRING_ID prompt =
          CopyIntoDriverPackage(formSet, IfrU16(question, IFR_QUESTION_PROMPT_OFFSET));
      if (prompt != kNoString) {
        if (Control->PromptStringId == IfrU16(question, IFR_QUESTION_PROMPT_OFFSET))
          Control->PromptStringId = prompt;
        memcpy(question + IFR_QUESTION_PROMPT_OFFSET, &prompt, sizeof(prompt));
      }
    }
    EFI_STRING_ID help = CopyIntoDriverPackage(formSet, Control->HelpStringId);
    if (help != kNoString) Control->HelpStringId = help;
    Control->HiiHandle = (UINT64)(UINTN)gDriverHiiHandle;
  }

  OptionWriter writer(question, option);
  for (UINTN i = 0; i < count; i++)
    writer.Add(gLanguageTable[i].NameStringId, kOptionFlags, (UINT16)i);
  writer.Finish();
}

const UINT8 *FindControlConditionVariable(const CONTROL_INFO *Control, UINT32 *VariableIndex,
                                          const UINT8 **Record) {
  if (!Control) return nullptr;
  UINT32 variable = GetConditionQuestionVarIndex(Control);
  const UINT8 *op = FindConditionEqualityOp(Control, &variable, Record);
  if (VariableIndex) *VariableIndex = variable;
  return op;
}

VOID FreeOptionListCaches(VOID) {
  NAME_ID_CACHE *caches[] = {&gBootNameCache, &gDriverNameCache};
  for (NAME_ID_CACHE *cache : caches) {
    FreeAndNullPointer(&cache->Ids);
    *cache = NAME_ID_CACHE{0, nullptr, 0, kNoString};
  }
  FreeAndNullPointer(&gMovedQuestions);
  gMovedQuestionCount = 0;
  gMovedQuestionRoom = 0;
}
