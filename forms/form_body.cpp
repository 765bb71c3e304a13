// The walk of one form: control records with their conditions, defaults, flags and
// variables. The form set's ops were checked when the package was copied (every op fits),
// and every field is read only when the op is long enough for it.
#include "forms/form_body.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "forms/expression_stack.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"

// Turns the ops of one form into control records on the page being built. ParseFormBody steps
// through the ops, keeps the shared scope stack in step with them and tracks the open condition;
// MakeRecord builds a record from what ReadQuestionAttributes gathers out of an op and its scope.
// A question's scope is stepped over, then walked again by a nested ParseFormBody call when it
// holds checks. Finished records go to the parser's page scratch, and a record or scope that
// cannot be made sets gFormParser.SkipRest, which ends this walk and the one around it.
EFI_GUID gMarkedCheckboxGuid = {0x7FDE1BF0, 0xD936, 0x4E50, {0xAE, 0xF6, 0x56, 0xA1, 0x6D, 0x46, 0x1C, 0xB6}};

namespace {

// The state of one form walk.
struct FormWalk {
  UINT64 HiiHandle;
  // TRUE while a question's scope is walked for its checks; such a walk ignores the form set's
  // condition and starts no further nested walk.
  BOOLEAN Nested;
  BOOLEAN ConditionOpen;
  // Number of condition scopes open; Condition stays the outermost one until this is back to 0.
  UINTN ConditionDepth;
  const UINT8 *Condition;
  // Set by a LOCKED op and not cleared again during this walk, so the records after it become
  // read-only. A nested walk has its own FormWalk and does not change this one.
  BOOLEAN Locked;
  // Grows only by ops stepped over in record scopes, so records with nothing skipped between them
  // share a number.
  UINT32 Sequence;
  const UINT8 *End;
};

// The kind of the record an op makes; MAX_UINT16 for ops that make none.
UINT16 RecordKind(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_SUBTITLE_OP: return CONTROL_KIND_SUBTITLE;
    case EFI_IFR_TEXT_OP: return CONTROL_KIND_TEXT;
    case EFI_IFR_ONE_OF_OP: return CONTROL_KIND_ONE_OF;
    case EFI_IFR_CHECKBOX_OP: return CONTROL_KIND_CHECKBOX;
    case EFI_IFR_NUMERIC_OP: return CONTROL_KIND_NUMERIC;
    case EFI_IFR_PASSWORD_OP: return CONTROL_KIND_PASSWORD;
    case EFI_IFR_ACTION_OP: return CONTROL_KIND_ACTION;
    case EFI_IFR_RESET_BUTTON_OP: return CONTROL_KIND_RESET_BUTTON;
    case EFI_IFR_DATE_OP: return CONTROL_KIND_DATE;
    case EFI_IFR_TIME_OP: return CONTROL_KIND_TIME;
    case EFI_IFR_STRING_OP: return CONTROL_KIND_STRING;
    case EFI_IFR_REF_OP: return CONTROL_KIND_SUBMENU;
    case EFI_IFR_ORDERED_LIST_OP: return CONTROL_KIND_ORDERED_LIST;
    case EFI_IFR_RULE_OP: return CONTROL_KIND_RULE;
    case EFI_IFR_NO_SUBMIT_IF_OP: return CONTROL_KIND_NO_SUBMIT;
    case EFI_IFR_INCONSISTENT_IF_OP: return CONTROL_KIND_INCONSISTENT_IF;
    // These two do get a record, unlike the ops of the default case, but one without a kind of its
    // own.
    case EFI_IFR_LOCKED_OP:
    case EFI_IFR_MODAL_TAG_OP: return CONTROL_KIND_NONE;
    default: return MAX_UINT16;
  }
}

// Ops whose scope belongs to the record and is stepped over (a subtitle's scope holds the
// statements shown under it, which are walked as part of the form).
BOOLEAN SkipsScope(UINT8 OpCode) {
  return IfrIsQuestionOp(OpCode) || OpCode == EFI_IFR_TEXT_OP || OpCode == EFI_IFR_RESET_BUTTON_OP;
}

const UINT8 *RecordCondition(const FormWalk &Walk) {
  // An open form set condition wins over those inside the form. A nested walk must not take it: a
  // check's record has no QuestionOp, so it needs the check's own op as its condition to find the
  // expression.
  if (!Walk.Nested && gFormParser.FormSetConditionOpen) return gFormParser.FormSetCondition;
  return Walk.ConditionOpen ? Walk.Condition : nullptr;
}

VOID OpenCondition(FormWalk *Walk, const UINT8 *Op) {
  // Only the outermost condition is remembered. With a GRAY_OUT_IF inside a SUPPRESS_IF, Condition
  // stays at the SUPPRESS_IF op while the depth goes to 2, and closing the inner one brings it
  // back to 1.
  if (!Walk->ConditionOpen) {
    Walk->ConditionOpen = TRUE;
    Walk->Condition = Op;
    Walk->ConditionDepth = 1;
  } else {
    Walk->ConditionDepth++;
  }
}

VOID CloseCondition(FormWalk *Walk) {
  if (!Walk->ConditionOpen || Walk->ConditionDepth == 0) return;
  if (--Walk->ConditionDepth == 0) {
    Walk->ConditionOpen = FALSE;
    Walk->Condition = nullptr;
  }
}

// Calls Visit for every op inside the scope of Op (not Op, not its closing END).
template <typename F>
VOID ForEachScopeOp(const UINT8 *Op, const UINT8 *End, F Visit) {
  if (!IfrOpHasScope(Op)) return;
  // The scope of Op itself counts as 1, so the walk stops at the END that brings the depth to 0.
  // ENDs of inner scopes do reach Visit, and a scope that is never closed runs to End.
  UINTN depth = 1;
  for (const UINT8 *p = IfrNextOp(Op); p < End && IfrOpFits(p, End); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      if (--depth == 0) return;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
    Visit(p);
  }
}

UINT16 DevicePathStringId(const UINT8 *Op, const UINT8 *End) {
  UINT16 id = 0;
  BOOLEAN found = FALSE;
  ForEachScopeOp(Op, End, [&](const UINT8 *p) {
    // ForEachScopeOp cannot be stopped early, so the flag keeps the first match; an id of 0 means
    // none was found.
    if (!found && p[0] == EFI_IFR_VARSTORE_DEVICE_OP) {
      id = IfrU16(p, offsetof(EFI_IFR_VARSTORE_DEVICE, DevicePath));
      found = TRUE;
    }
  });
  return id;
}

BOOLEAN ScopeHasValueExpressions(const UINT8 *Op, const UINT8 *End) {
  BOOLEAN found = FALSE;
  ForEachScopeOp(Op, End, [&](const UINT8 *p) {
    if (p[0] == EFI_IFR_MAP_OP || p[0] == EFI_IFR_READ_OP || p[0] == EFI_IFR_WRITE_OP) found = TRUE;
  });
  return found;
}

// Sets the refresh byte (bits 8-15) of a flags word.
UINT32 WithRefresh(UINT32 Flags, UINT32 Refresh) {
  // The old byte is cleared first, so a new rate replaces the earlier one instead of mixing bits
  // with it.
  return (Flags & ~(UINT32)CONTROL_FLAG_REFRESH_MASK) | ((Refresh & 0xFF) << CONTROL_FLAG_REFRESH_SHIFT);
}

// Stores a default value into one of the two default buffers (which grow to hold it).
VOID StoreDefault(RECORD_BUFFER *Buffer, BOOLEAN *Has, const UINT8 *Bytes, UINT16 Width) {
  // Starting again from 0 makes the last stored default win, for example a DEFAULT op over the
  // checkbox's own default flag.
  Buffer->Used = 0;
  if (Width && !EFI_ERROR(AppendToRecordBuffer(Buffer, GROW_BY_RECORD, Bytes, Width))) *Has = TRUE;
}

// Converts an option or default value; Out has room for 24 bytes, longer buffer values
// are taken from the op itself (BufferBytes).
struct ConvertedValue {
  UINT8 Small[24];
  const UINT8 *Bytes;
  UINT16 Width;
};

ConvertedValue ConvertValue(UINT8 Type, const UINT8 *Op, UINT32 ValueOffset, UINT16 BufferWidth, const UINT8 *End) {
  ConvertedValue v = {};
  UINT32 length = IfrOpLength(Op);
  // An op that ends at or before the value has 0 bytes available; a plain subtraction would wrap
  // to a huge count.
  UINTN available = length > ValueOffset ? length - ValueOffset : 0;
  const UINT8 *value = Op + ValueOffset;
  if (Type == EFI_IFR_TYPE_BUFFER || Type == EFI_IFR_TYPE_REF) {
    UINT16 width = BufferWidth;
    // The bytes stay in the op here, so the width is cut to what the op holds. Options pass a
    // BufferWidth of 0 and therefore yield no buffer or reference default.
    if (width > available) width = (UINT16)available;
    v.Bytes = value;
    v.Width = width;
    return v;
  }
  v.Width = 0;
  ConvertIfrValueToNumber(Type, value, available, &v.Width, v.Small, sizeof(v.Small), Op, End);
  v.Bytes = v.Small;
  return v;
}

VOID AddDefaultEntry(QUESTION_ATTRIBUTES *A, UINT16 StoreId, const ConvertedValue &Value) {
  if (A->EntryCount >= QUESTION_DEFAULT_MAX_ENTRIES) {
    DEBUG_PRINT(1, "ReadQuestionAttributes: more than %u defaults, the rest are not kept\n",
                QUESTION_DEFAULT_MAX_ENTRIES);
    return;
  }
  // Offset is taken before the append, so it marks where this value starts: a 1-byte value at 0
  // puts the next one at 1. The count goes up only when both the value and its entry were stored,
  // so FillDefaults sees whole entries.
  QUESTION_DEFAULT_ENTRY entry = {StoreId, Value.Width, A->EntryValues.Used};
  if (EFI_ERROR(AppendToRecordBuffer(&A->EntryValues, GROW_BY_RECORD, Value.Bytes, Value.Width))) return;
  if (EFI_ERROR(AppendToRecordBuffer(&A->Entries, GROW_BY_RECORD, &entry, sizeof(entry)))) return;
  A->EntryCount++;
}

// Binding, variable offset and question flags of a question op.
VOID ReadQuestionHeader(UINT64 HiiHandle, const UINT8 *Op, QUESTION_ATTRIBUTES *A, UINT8 *QuestionFlags) {
  // An index of 0 is treated further on as having no variable.
  A->VariableIndex = BindQuestionVarstore(IfrU16(Op, IFR_QUESTION_VARSTORE_ID_OFFSET), HiiHandle, Op);
  *QuestionFlags = IfrU8(Op, IFR_QUESTION_FLAGS_OFFSET);
}

}  // namespace

VOID FreeQuestionAttributes(QUESTION_ATTRIBUTES *A) {
  FreeRecordBuffer(&A->Standard);
  FreeRecordBuffer(&A->Manufacturing);
  FreeRecordBuffer(&A->Entries);
  FreeRecordBuffer(&A->EntryValues);
}

// Reads the op itself first and then, for a question, the ops in its scope, so that scope ops can
// override what the op's own flags gave. A must come in zeroed apart from Flags, whose bits are
// the starting point, and its buffers are the caller's to free with FreeQuestionAttributes. The
// returned count of kept defaults is what the caller sizes the record with.
UINT32 ReadQuestionAttributes(UINT64 HiiHandle, const UINT8 *Op, const UINT8 *End, const UINT8 *Condition,
                              BOOLEAN Nested, QUESTION_ATTRIBUTES *A) {
  UINT8 questionFlags = 0;
  BOOLEAN locked = FALSE;
  UINT16 questionWidth = 0;
  UINT16 largestDefault = 0;
  UINT32 flags = A->Flags;

  // IsQuestion is TRUE for the op being read, whatever its kind, and FALSE for ops found in its
  // scope. It keeps a question op inside the scope from replacing the binding and flags of the
  // outer one.
  auto visit = [&](const UINT8 *p, BOOLEAN IsQuestion) {
    switch (p[0]) {
      case EFI_IFR_ONE_OF_OP:
      case EFI_IFR_NUMERIC_OP:
        if (!IsQuestion) break;
        ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        // The two size bits are a power of two: 0, 1, 2 and 3 give widths of 1, 2, 4 and 8 bytes.
        questionWidth = (UINT16)(1u << (IfrU8(p, offsetof(EFI_IFR_NUMERIC, Flags)) & EFI_IFR_NUMERIC_SIZE));
        if (p[0] == EFI_IFR_NUMERIC_OP) flags = WithRefresh(flags, 0);
        break;
      case EFI_IFR_CHECKBOX_OP: {
        if (!IsQuestion) break;
        ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        UINT8 checkFlags = IfrU8(p, offsetof(EFI_IFR_CHECKBOX, Flags));
        UINT8 one = 1;
        if (checkFlags & EFI_IFR_CHECKBOX_DEFAULT) StoreDefault(&A->Standard, &A->HasStandard, &one, 1);
        if (checkFlags & EFI_IFR_CHECKBOX_DEFAULT_MFG) StoreDefault(&A->Manufacturing, &A->HasManufacturing, &one, 1);
        questionWidth = 1;
        flags = WithRefresh(flags, 0);
        break;
      }
      // No width is set for these, so it is worked out after the walk, and only if a default was
      // found.
      case EFI_IFR_PASSWORD_OP:
      case EFI_IFR_STRING_OP:
        if (IsQuestion) ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        break;
      case EFI_IFR_ONE_OF_OPTION_OP: {
        UINT8 optionFlags = IfrU8(p, offsetof(EFI_IFR_ONE_OF_OPTION, Flags));
        // Options not marked as a default are of no interest here; their values are not kept in
        // the attributes.
        if (!(optionFlags & (EFI_IFR_OPTION_DEFAULT | EFI_IFR_OPTION_DEFAULT_MFG))) break;
        ConvertedValue v =
            ConvertValue(IfrU8(p, offsetof(EFI_IFR_ONE_OF_OPTION, Type)), p, offsetof(EFI_IFR_ONE_OF_OPTION, Value), 0, End);
        if (v.Width > largestDefault) largestDefault = v.Width;
        if (optionFlags & EFI_IFR_OPTION_DEFAULT) StoreDefault(&A->Standard, &A->HasStandard, v.Bytes, v.Width);
        if (optionFlags & EFI_IFR_OPTION_DEFAULT_MFG) StoreDefault(&A->Manufacturing, &A->HasManufacturing, v.Bytes, v.Width);
        break;
      }
      case EFI_IFR_LOCKED_OP:
        locked = TRUE;
        break;
      case EFI_IFR_ACTION_OP:
        if (!IsQuestion) break;
        ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        if (GetSuppressIfCompareValue(Condition, p) == 11) flags = WithRefresh(flags, 1);
        break;
      case EFI_IFR_REF_OP:
        // Only the flags are taken: a REF is not bound to a varstore here.
        if (IsQuestion) questionFlags = IfrU8(p, IFR_QUESTION_FLAGS_OFFSET);
        break;
      case EFI_IFR_NO_SUBMIT_IF_OP:
        // A check in the question's scope is only noted; MakeRecord then walks the scope again to
        // make its record. A nested walk does not note it, since it would start no further walk.
        if (!IsQuestion && !Nested) A->HasNoSubmitIf = TRUE;
        break;
      case EFI_IFR_INCONSISTENT_IF_OP:
        if (!IsQuestion && !Nested) A->HasInconsistentIf = TRUE;
        break;
      case EFI_IFR_DATE_OP:
      case EFI_IFR_TIME_OP:
        if (!IsQuestion) break;
        ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        // DATE and TIME ops have the same layout, so one offset serves both. A question stored in
        // the real-time clock gets a refresh byte of 5, the same as a REFRESH op with an interval
        // of 1.
        if ((IfrU8(p, offsetof(EFI_IFR_DATE, Flags)) & EFI_QF_DATE_STORAGE) == QF_DATE_STORAGE_TIME)
          flags = WithRefresh(flags, 5);
        break;
      case EFI_IFR_REFRESH_OP: {
        UINT8 interval = IfrU8(p, offsetof(EFI_IFR_REFRESH, RefreshInterval));
        // The byte holds five times the interval. 51 gives 255, the largest that fits; 52 would
        // give 260 and be masked down to 4, so longer intervals are held at 255.
        flags = WithRefresh(flags, interval < 52 ? 5u * interval : 255u);
        break;
      }
      case EFI_IFR_ORDERED_LIST_OP:
        if (!IsQuestion) break;
        ReadQuestionHeader(HiiHandle, p, A, &questionFlags);
        questionWidth = IfrU8(p, offsetof(EFI_IFR_ORDERED_LIST, MaxContainers));
        break;
      case EFI_IFR_DEFAULT_OP: {
        // With Type present the op reaches at least to the start of Value, so the width computed
        // below cannot go negative.
        if (!IfrHasField(p, offsetof(EFI_IFR_DEFAULT, Type), 1)) break;
        UINT16 storeId = IfrU16(p, offsetof(EFI_IFR_DEFAULT, DefaultId));
        UINT8 type = IfrU8(p, offsetof(EFI_IFR_DEFAULT, Type));
        UINT16 bufferWidth = type == EFI_IFR_TYPE_REF ? (UINT16)sizeof(EFI_HII_REF)
                                                      : (UINT16)(IfrOpLength(p) - offsetof(EFI_IFR_DEFAULT, Value));
        ConvertedValue v = ConvertValue(type, p, offsetof(EFI_IFR_DEFAULT, Value), bufferWidth, End);
        if (IfrOpHasScope(p) && type > EFI_IFR_TYPE_BUFFER) {
          flags |= CONTROL_FLAG_DEFAULT_EXPRESSION;
        } else {
          if (v.Width > largestDefault) largestDefault = v.Width;
          if (storeId == EFI_HII_DEFAULT_CLASS_STANDARD) StoreDefault(&A->Standard, &A->HasStandard, v.Bytes, v.Width);
          // The manufacturing store under its standard id as well as the id 0x20 forms
          // of this board family use.
          if (storeId == 0x20 || storeId == EFI_HII_DEFAULT_CLASS_MANUFACTURING)
            StoreDefault(&A->Manufacturing, &A->HasManufacturing, v.Bytes, v.Width);
        }
        AddDefaultEntry(A, storeId, v);
        // A default of this type takes its value from an expression in its scope; when the
        // conversion yields no bytes, the flag records that the default has to be evaluated.
        if (type == EFI_IFR_TYPE_OTHER && v.Width == 0) flags |= CONTROL_FLAG_DEFAULT_EXPRESSION;
        break;
      }
      case EFI_IFR_REFRESH_ID_OP:
        // The flag makes MakeRecord register a refresh event for this group before it stores the
        // record.
        if (IfrGuid(p, offsetof(EFI_IFR_REFRESH_ID, Guid), &A->RefreshGroup)) {
          A->HasRefreshGroup = TRUE;
          flags |= CONTROL_FLAG_REFRESH_ID;
        }
        break;
      default:
        break;
    }
  };

  visit(Op, TRUE);
  // Only a question's scope holds its options, defaults and checks; other records' scopes
  // hold expressions or, for a subtitle, the statements shown under it.
  if (IfrIsQuestionOp(Op[0])) ForEachScopeOp(Op, End, [&](const UINT8 *p) { visit(p, FALSE); });

  // The default width is the question's own; a question without one takes its widest default.
  BOOLEAN hasDefaults = A->HasStandard || A->HasManufacturing || A->EntryCount;
  // A 2-byte numeric keeps 2 however wide its defaults are. A string without any default stays at
  // 0, so its record has no room for default bytes.
  UINT16 width = questionWidth;
  if (!width && hasDefaults) {
    width = GetQuestionWidth(Op);
    if (!width) width = largestDefault;
  }
  A->Width = width;
  // Without a manufacturing default the manufacturing value is the standard one.
  if (!A->HasManufacturing && A->HasStandard)
    StoreDefault(&A->Manufacturing, &A->HasManufacturing, A->Standard.Data, (UINT16)A->Standard.Used);

  // These three bits are taken from the op and its scope alone, so whatever the caller passed in
  // for them is dropped first.
  flags &= ~(UINT32)(CONTROL_FLAG_RESET_REQUIRED | CONTROL_FLAG_READ_ONLY | CONTROL_FLAG_INTERACTIVE);
  if ((questionFlags & EFI_IFR_FLAG_READ_ONLY) || locked) flags |= CONTROL_FLAG_READ_ONLY;
  if (questionFlags & EFI_IFR_FLAG_CALLBACK) flags |= CONTROL_FLAG_INTERACTIVE;
  if (questionFlags & EFI_IFR_FLAG_RESET_REQUIRED) flags |= CONTROL_FLAG_RESET_REQUIRED;
  A->Flags = flags;

  // Name/value and EFI varstores remember which question's name they were bound by last.
  VARIABLE_INFO *v = A->VariableIndex ? ParserVariable(A->VariableIndex) : nullptr;
  // For these stores the variable field of the question header holds a name string id instead of
  // an offset. The id is replaced by each question, while the text is filled only as long as it is
  // empty.
  if (v && v->Flags && IfrIsQuestionOp(Op[0])) {
    v->NameStringId = IfrU16(Op, IFR_QUESTION_VARSTORE_INFO_OFFSET);
    if (v->Name[0] == 0) {
      CHAR16 *text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)HiiHandle, v->NameStringId, nullptr);
      if (text) CopyWideStringN(v->Name, VARIABLE_NAME_CHARS, text);
      FreePoolBuffer(text);
    }
  }
  return A->EntryCount;
}

// The marking is a GUID op with gMarkedCheckboxGuid at any depth in the checkbox's scope; a
// checkbox without a scope is a plain one.
UINT16 GetCheckboxControlKind(const UINT8 *CheckboxOp, const UINT8 *End) {
  BOOLEAN marked = FALSE;
  ForEachScopeOp(CheckboxOp, End, [&](const UINT8 *p) {
    EFI_GUID guid;
    if (p[0] == EFI_IFR_GUID_OP && IfrGuid(p, offsetof(EFI_IFR_GUID, Guid), &guid) &&
        EfiGuidEqual(&guid, &gMarkedCheckboxGuid))
      marked = TRUE;
  });
  return marked ? CONTROL_KIND_MARKED_CHECKBOX : CONTROL_KIND_CHECKBOX;
}

namespace {

// Fills the record buffer of a control (Size bytes) from the attributes.
VOID FillDefaults(CONTROL_INFO *Record, const QUESTION_ATTRIBUTES &A) {
  // The bytes after the fixed part are the manufacturing value, the standard value, then one store
  // id and value per entry. With a width of 2 and two entries that is 2 + 2 + 2 * 4 = 12 bytes,
  // which CONTROL_INFO_SIZE must allow for.
  UINT16 w = A.Width;
  UINT8 *mfg = (UINT8 *)Record + sizeof(CONTROL_INFO);
  UINT8 *std = mfg + w;
  // A longer value is cut to the width. A shorter one leaves the rest at 0 because the record was
  // allocated zeroed, which keeps a little-endian number unchanged.
  UINT32 n = A.Manufacturing.Used < w ? A.Manufacturing.Used : w;
  if (n) memcpy(mfg, A.Manufacturing.Data, n);
  n = A.Standard.Used < w ? A.Standard.Used : w;
  if (n) memcpy(std, A.Standard.Data, n);
  UINT8 *entry = std + w;
  const QUESTION_DEFAULT_ENTRY *entries = (const QUESTION_DEFAULT_ENTRY *)A.Entries.Data;
  for (UINT32 i = 0; i < A.EntryCount; i++) {
    // Copied bytewise because entries are packed: with a width of 1 they are 3 bytes apart, so a
    // store id can fall on an odd address.
    memcpy(entry, &entries[i].StoreId, 2);
    UINT16 m = entries[i].Width < w ? entries[i].Width : w;
    if (m) memcpy(entry + 2, A.EntryValues.Data + entries[i].Offset, m);
    entry += 2 + w;
  }
}

// Makes the record of the op at Op and appends it to the page scratch. False when the
// record could not be made for want of memory or a refresh event (the rest of the
// package is then skipped).
BOOLEAN MakeRecord(FormWalk *Walk, const UINT8 *Op) {
  UINT8 opcode = Op[0];
  UINT16 kind = RecordKind(opcode);
  UINT8 minimum = IfrMinimumRecordLength(Op);
  // A short op only loses its own record; returning TRUE lets the walk go on with the next op.
  if (IfrOpLength(Op) < minimum) {
    DEBUG_PRINT(1, "ParseFormBody: op 0x%x of %u bytes is shorter than its layout (%u): no control\n", opcode,
                IfrOpLength(Op), minimum);
    return TRUE;
  }
  BOOLEAN question = IfrIsQuestionOp(opcode);
  BOOLEAN statement = question || opcode == EFI_IFR_TEXT_OP || opcode == EFI_IFR_RESET_BUTTON_OP;
  const UINT8 *condition = RecordCondition(*Walk);

  QUESTION_ATTRIBUTES attributes = {};
  attributes.Flags = 0;
  UINT32 k = ReadQuestionAttributes(Walk->HiiHandle, Op, Walk->End, condition, Walk->Nested, &attributes);
  UINT16 w = attributes.Width;
  // The attributes have to be read first, since the width and the number of defaults decide how
  // large the record is.
  UINT32 size = CONTROL_INFO_SIZE(w, k);
  CONTROL_INFO *record = (CONTROL_INFO *)AllocateZeroedPoolBuffer(size);
  if (!record) {
    FreeQuestionAttributes(&attributes);
    return FALSE;
  }
  record->HiiHandle = Walk->HiiHandle;
  record->VariableIndex = attributes.VariableIndex;
  if (question) record->QuestionId = IfrU16(Op, IFR_QUESTION_ID_OFFSET);
  if (opcode == EFI_IFR_RULE_OP) record->QuestionId = IfrU8(Op, offsetof(EFI_IFR_RULE, RuleId));
  record->DevicePathStringId = IfrOpHasScope(Op) ? DevicePathStringId(Op, Walk->End) : 0;
  record->DefaultCount = (UINT8)k;
  record->Kind = kind == CONTROL_KIND_INCONSISTENT_IF ? CONTROL_KIND_INCONSISTENT : kind;
  // The page being built is not counted yet, so the count of finished pages is its index.
  record->PageIndex = (UINT16)ParserPageCount();
  record->TargetPageIndex = CONTROL_TARGET_NONE;
  if (opcode == EFI_IFR_REF_OP) {
    // A REF op without a form id keeps CONTROL_TARGET_NONE as its target.
    if (IfrHasField(Op, offsetof(EFI_IFR_REF, FormId), 2)) {
      UINT16 formId = IfrU16(Op, offsetof(EFI_IFR_REF, FormId));
      // Form id 0 names the form that holds the REF.
      record->TargetPageIndex = formId ? GetFormPageIndex(formId) : record->PageIndex;
    }
    // The question id follows the form id at bytes 15 and 16, so the op needs at least 17 bytes to
    // hold it; a plain REF has 15.
    if (IfrOpLength(Op) > 16) record->RefQuestionId = IfrU16(Op, offsetof(EFI_IFR_REF2, QuestionId));
  }
  UINT32 flags = attributes.Flags | CONTROL_FLAG_PARSED;
  if (Walk->Locked) flags |= CONTROL_FLAG_READ_ONLY;
  if (statement) record->HelpStringId = IfrU16(Op, IFR_QUESTION_HELP_OFFSET);
  if (statement || opcode == EFI_IFR_SUBTITLE_OP) record->PromptStringId = IfrU16(Op, IFR_QUESTION_PROMPT_OFFSET);
  record->Sequence = (UINT16)Walk->Sequence;
  BOOLEAN check = kind == CONTROL_KIND_INCONSISTENT_IF || kind == CONTROL_KIND_NO_SUBMIT;
  // QuestionOp and Condition point into the package's ops and are not copies, so those bytes must
  // outlive the record. Checks have no question op and are reached through Condition.
  record->QuestionOp = check ? nullptr : (UINT8 *)Op;
  // A rule's expression starts right after its rule id, so Condition points there instead of at an
  // enclosing condition.
  record->Condition = opcode == EFI_IFR_RULE_OP ? (UINT8 *)Op + offsetof(EFI_IFR_RULE, RuleId) + 1 : (UINT8 *)condition;
  record->ValueWidth = w;
  record->DefaultWidth = w;
  FillDefaults(record, attributes);
  // Value expressions (MAP, READ, WRITE) are looked for only on form map pages, and only in
  // records that own a scope.
  if ((PageScratch()->Flags & PAGE_FLAG_FORM_MAP) && record->QuestionOp && IfrOpHasScope(Op) &&
      kind != CONTROL_KIND_NONE && opcode != EFI_IFR_SUBTITLE_OP && ScopeHasValueExpressions(Op, Walk->End))
    flags |= CONTROL_FLAG_VALUE_EXPRESSIONS;
  // Replaces the plain checkbox kind from RecordKind once the scope has been searched for the
  // marking.
  if (opcode == EFI_IFR_CHECKBOX_OP) record->Kind = GetCheckboxControlKind(Op, Walk->End);
  record->Flags = flags;

  BOOLEAN made = TRUE;
  // The event comes first, so a record whose event cannot be registered is never added to the
  // page.
  if ((flags & CONTROL_FLAG_REFRESH_ID) && EFI_ERROR(RegisterRefreshEvent(record, &attributes.RefreshGroup))) made = FALSE;
  if (made) {
    // The record is freed just below, so Kind and Flags must be final before this call; later
    // changes to it would be lost.
    UINT32 offset = AppendControlRecord(record, size);
    made = offset != MAX_UINT32 && !EFI_ERROR(AppendPageScratchControl(offset));
  }
  FreePoolBuffer(record);
  BOOLEAN checksInScope = attributes.HasInconsistentIf;
  BOOLEAN submitChecksInScope = attributes.HasNoSubmitIf;
  FreeQuestionAttributes(&attributes);
  if (!made) return FALSE;

  // Other records, such as a subtitle or a check, leave their scope to the main loop, which walks
  // it op by op.
  if (!SkipsScope(opcode) || !IfrOpHasScope(Op)) return TRUE;
  // The question's scope is its own: step over it, counting its ops for the sequence
  // values of later records, and walk it again for its checks.
  const UINT8 *scopeEnd = IfrScopeEnd(Op, Walk->End);
  const UINT8 *body = IfrNextOp(Op);
  // A scope that is never closed is taken to run to the end of the walk.
  const UINT8 *bodyEnd = scopeEnd ? scopeEnd : Walk->End;
  for (const UINT8 *p = body; p < bodyEnd && IfrOpFits(p, bodyEnd); p = IfrNextOp(p)) Walk->Sequence++;
  if (scopeEnd) Walk->Sequence++;
  // The question's own record is already on the page, so the records of its checks come after it.
  // Nested walks stop here, which limits the recursion to one level.
  if (!Walk->Nested) {
    UINT32 bodyLength = (UINT32)(bodyEnd - body);
    if (checksInScope) ParseFormBody(Walk->HiiHandle, body, bodyLength, TRUE);
    if (submitChecksInScope && !gFormParser.SkipRest) ParseFormBody(Walk->HiiHandle, body, bodyLength, TRUE);
  }
  return TRUE;
}

}  // namespace

// Returns how many bytes were used, so that the caller can go on behind them; Length means that
// nothing is left to parse.
UINT32 ParseFormBody(UINT64 HiiHandle, const UINT8 *FirstOp, UINT32 Length, BOOLEAN Nested) {
  FormWalk walk = {};
  walk.HiiHandle = HiiHandle;
  walk.Nested = Nested;
  walk.End = FirstOp + Length;
  // The caller may have scopes open already. Their ENDs are recognised by this depth and are not
  // popped here.
  UINTN baseDepth = ScopeStackDepth();
  const UINT8 *p = FirstOp;
  // The op opens no scope, so the loop would run on into ops that do not belong to this form.
  if (!Nested && IfrOpFits(p, walk.End) && !IfrOpHasScope(p)) return IfrOpLength(p);  // a form without body

  while (p < walk.End) {
    if (gFormParser.SkipRest) return Length;
    // An op that does not fit ends the walk, and the bytes before it are reported as used.
    if (!IfrOpFits(p, walk.End)) break;
    UINT8 opcode = p[0];
    const UINT8 *next = IfrNextOp(p);
    if (opcode == EFI_IFR_END_OP) {
      // An END that would close a scope opened before this walk ends it.
      if (ScopeStackDepth() <= baseDepth) return (UINT32)(p - FirstOp);
      UINT8 popped = 0;
      PopScopeOp(&popped);
      // The form's END counts as used, and the return value points past it. The END that stops a
      // walk at its base depth is left for the caller instead.
      if (!Nested && (popped == EFI_IFR_FORM_OP || popped == EFI_IFR_FORM_MAP_OP)) return (UINT32)(next - FirstOp);
      // An END does not say what it closes; the popped opcode does, so only the end of a condition
      // lowers the condition depth.
      if (IfrIsConditionOp(popped)) CloseCondition(&walk);
      p = next;
      continue;
    }
    BOOLEAN scope = IfrOpHasScope(p);
    // The scope goes on the stack before the op is handled. If it cannot be opened, later ENDs
    // would pop the wrong opcode, so the rest is given up.
    if (scope && !OpenParserScope(p)) {
      gFormParser.SkipRest = TRUE;
      return Length;
    }
    switch (opcode) {
      case EFI_IFR_SUPPRESS_IF_OP:
      case EFI_IFR_GRAY_OUT_IF_OP:
      case EFI_IFR_DISABLE_IF_OP:
        // These make no record of their own; they only set the condition for the records inside
        // them. Without a scope they cover nothing.
        if (scope) OpenCondition(&walk, p);
        break;
      case EFI_IFR_NO_SUBMIT_IF_OP:
      case EFI_IFR_INCONSISTENT_IF_OP:
        // Opened before the record is made, so that a check with no other condition around it gets
        // its own op as Condition.
        if (scope) OpenCondition(&walk, p);
        if (!MakeRecord(&walk, p)) gFormParser.SkipRest = TRUE;
        break;
      case EFI_IFR_LOCKED_OP:
        // Set before the record is made, so the LOCKED op's own record is read-only as well.
        walk.Locked = TRUE;
        if (!MakeRecord(&walk, p)) gFormParser.SkipRest = TRUE;
        break;
      case EFI_IFR_MODAL_TAG_OP:
        PageScratch()->Flags |= PAGE_FLAG_MODAL;
        if (!MakeRecord(&walk, p)) gFormParser.SkipRest = TRUE;
        break;
      case EFI_IFR_VARSTORE_OP:
      case EFI_IFR_VARSTORE_NAME_VALUE_OP:
      case EFI_IFR_VARSTORE_EFI_OP:
        AddVarstore(p, HiiHandle);
        break;
      default:
        // Options, expression ops and the form op itself make no record here; their scopes stay on
        // the stack until their ENDs come by.
        if (RecordKind(opcode) == MAX_UINT16) break;
        if (!MakeRecord(&walk, p)) {
          gFormParser.SkipRest = TRUE;
          break;
        }
        // The loop will not meet the END of this scope, so its opcode is popped here. Left on the
        // stack, it would be taken for the scope closed by the next END, and the form's own END
        // would be missed.
        if (SkipsScope(opcode) && scope) {
          // The record's scope was stepped over together with its END.
          UINT8 popped;
          PopScopeOp(&popped);
          // If the scope is never closed, the walk ends with this record.
          const UINT8 *after = IfrSkipScope(p, walk.End);
          next = after ? after : walk.End;
        }
        break;
    }
    // Reporting the full length keeps the caller from parsing on after a failure.
    if (gFormParser.SkipRest) return Length;
    p = next;
  }
  return (UINT32)(p - FirstOp);
}
