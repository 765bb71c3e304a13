// The IFR expression evaluator of conditions (SUPPRESS_IF, GRAY_OUT_IF, DISABLE_IF,
// INCONSISTENT_IF, NO_SUBMIT_IF) and VALUE ops, and the expression operators it applies
// for both evaluators. Operands live on the shared value stack; the IFR bytes come from
// the model's copies of the forms packages and are read only after each op and each of
// its fields is known to lie inside the package (a driver's package is outside input).
#include "forms/ifr_expression.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "uefi/protocol/device_path_to_text.h"
#include "uefi/protocol/unicode_collation.h"

namespace {

// The scratch string ids of one package list.
typedef struct {
  // The key ScratchOf searches by, held as an integer so that it compares directly with the
  // handles stored in control and page records.
  UINT64 HiiHandle;
  // How many entries of Ids are filled. They are filled from index 0 without gaps, so a slot below
  // Count has an id to rewrite.
  UINT32 Count;
  EFI_STRING_ID Ids[IFR_SCRATCH_STRING_SLOTS];
} SCRATCH_STRINGS;

// A growable array with one entry per package list that has needed a string result. Capacity goes
// 4, 8, 16 and so on; entries from Count on hold no valid data.
typedef struct {
  SCRATCH_STRINGS *Lists;
  UINTN Count;
  UINTN Capacity;
} SCRATCH_TABLE;

// Outlives a single evaluation on purpose: the ids kept here let the next evaluation rewrite its
// strings instead of adding new ones to the package list.
SCRATCH_TABLE gScratch;
// The INCONSISTENT_IF or NO_SUBMIT_IF op whose expression is being evaluated.
const UINT8 *gCurrentCheckOp;
// Evaluations in progress (a RULE_REF nests one) and the string results made so far by
// the outermost one.
UINT32 gEvaluationDepth;
// The next scratch slot to hand out. It returns to 0 when an outermost evaluation begins and runs
// on through nested ones, so a rule's strings do not overwrite strings the referring expression
// still has as operands.
UINT32 gStringSlots;
// This protocol pointer and the next are located on first use and kept until
// ForgetIfrExpressionState clears them.
EFI_UNICODE_COLLATION_PROTOCOL *gCollation;
EFI_DEVICE_PATH_TO_TEXT_PROTOCOL *gDevicePathToText;

EFI_HII_HANDLE HandleOf(const CONTROL_INFO *Control) { return (EFI_HII_HANDLE)(UINTN)Control->HiiHandle; }

// The ops an evaluation may start at: the five conditions and VALUE.
BOOLEAN IsHeadOp(UINT8 OpCode) { return OpCode == EFI_IFR_VALUE_OP || IfrIsConditionOp(OpCode); }

// --- Scratch strings -------------------------------------------------------------------------

SCRATCH_STRINGS *ScratchOf(UINT64 HiiHandle) {
  // Finds the entry of the package list or appends an empty one; null means out of memory. The
  // returned pointer may be used only until the next call that can grow the array, because growing
  // moves the entries.
  for (UINTN i = 0; i < gScratch.Count; i++)
    if (gScratch.Lists[i].HiiHandle == HiiHandle) return &gScratch.Lists[i];
  if (gScratch.Count == gScratch.Capacity) {
    UINTN grown = gScratch.Capacity ? 2 * gScratch.Capacity : 4;
    SCRATCH_STRINGS *lists = (SCRATCH_STRINGS *)AllocateZeroedPoolBuffer(grown * sizeof(SCRATCH_STRINGS));
    // The old array is still in place here, so a failed allocation loses none of the known ids.
    if (!lists) return nullptr;
    if (gScratch.Count) memcpy(lists, gScratch.Lists, gScratch.Count * sizeof(SCRATCH_STRINGS));
    FreePoolBuffer(gScratch.Lists);
    gScratch.Lists = lists;
    gScratch.Capacity = grown;
  }
  SCRATCH_STRINGS *entry = &gScratch.Lists[gScratch.Count++];
  // The place may still hold an old entry, since ForgetScratchStrings only lowers Count. Without
  // the clearing, its old Count and Ids would be taken for this package list.
  memset(entry, 0, sizeof(*entry));
  entry->HiiHandle = HiiHandle;
  return entry;
}


// A string result: the text goes into the next scratch slot of the package list (made the
// first time, rewritten afterwards), so repeated evaluations add no strings.
EFI_STATUS MakeStringResult(EFI_HII_HANDLE HiiHandle, const CHAR16 *Text, EXPR_VALUE *Result) {
  // The limit is tested before anything is created, so an expression that makes too many strings
  // fails without adding one to the package list.
  UINT32 slot = gStringSlots;
  if (slot >= IFR_SCRATCH_STRING_SLOTS) return EFI_OUT_OF_RESOURCES;
  SCRATCH_STRINGS *scratch = ScratchOf((UINT64)(UINTN)HiiHandle);
  if (!scratch) return EFI_OUT_OF_RESOURCES;
  // The slot counts as used from here on, even when creating the string fails below.
  gStringSlots++;
  EFI_STRING_ID id = 0;
  if (slot < scratch->Count && SetStringInAllLanguages(HiiHandle, scratch->Ids[slot], Text)) {
    id = scratch->Ids[slot];
  } else {
    // First use of the slot, or its id was lost (the package list was replaced).
    id = NewStringAllLanguages(HiiHandle, Text);
    // Both 0 and 0xFFFF count as failure, matching ReadText, which refuses these two ids as
    // operands.
    if (id == 0xFFFF || id == 0) return EFI_OUT_OF_RESOURCES;
    if (slot < scratch->Count) {
      // The lost id is replaced in place, so later evaluations rewrite the new string.
      scratch->Ids[slot] = id;
    } else if (slot == scratch->Count) {
      // An id is appended only when its slot directly follows the recorded ones, which keeps Ids
      // free of gaps.
      scratch->Ids[scratch->Count++] = id;
    }
  }
  *Result = ExprFromNumber(EFI_IFR_TYPE_STRING, 0);
  // The value of a string operand is its string id, not its text; operators that need the text
  // fetch it again with ReadText.
  Result->Value.string = id;
  return EFI_SUCCESS;
}

// --- Operands --------------------------------------------------------------------------------

BOOLEAN IsNumber(const EXPR_VALUE *V) { return V->Type <= EFI_IFR_TYPE_NUM_SIZE_64; }

// The text of a string operand (a pool copy); null when it cannot be read.
CHAR16 *ReadText(EFI_HII_HANDLE HiiHandle, const EXPR_VALUE *V) {
  // A wrong type and the two unusable ids all give null, so callers need just one test. A non-null
  // result belongs to the caller, who must free it.
  if (V->Type != EFI_IFR_TYPE_STRING || V->Value.string == 0 || V->Value.string == 0xFFFF) return nullptr;
  return GetHiiStringWithFallback(HiiHandle, V->Value.string, nullptr);
}

// Pops Count operands: Out[0] is the top of the stack.
EFI_STATUS PopOperands(EXPR_VALUE *Out, UINTN Count) {
  // The operand pushed last comes out first, so callers index their arrays in reverse push order.
  // On a failure the operands already popped are not put back; the evaluation is expected to end
  // with the error.
  for (UINTN i = 0; i < Count; i++) {
    EFI_STATUS status = PopExpressionValue(&Out[i]);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS KeepCollation(VOID) {
  // Operators call this before they read any text, so that their early return has no pool string
  // to free.
  if (gCollation) return EFI_SUCCESS;
  return LocateUnicodeCollation(&gCollation);
}

VOID UpperAsciiLetters(CHAR16 *Text) {
  // Changes the text in place and accepts null. Characters outside a to z, accented letters
  // included, stay as they are.
  for (; Text && *Text; Text++)
    if (*Text >= u'a' && *Text <= u'z') *Text = (CHAR16)(*Text - u'a' + u'A');
}

// The text's characters [Start, Start + Count) as a new pool string.
CHAR16 *CopyRange(const CHAR16 *Text, UINTN Start, UINTN Count) {
  // The buffer is zeroed and one character longer than the range, which supplies the terminator; a
  // Count of 0 yields an empty string. The caller must have checked that the range lies inside the
  // text.
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((Count + 1) * sizeof(CHAR16));
  if (out && Count) memcpy(out, Text + Start, Count * sizeof(CHAR16));
  return out;
}

// Position of Needle in Haystack at or after Start; MAX_UINTN when it is not there.
UINTN FindText(const CHAR16 *Haystack, const CHAR16 *Needle, UINTN Start) {
  UINTN length = WideStringLength(Haystack);
  UINTN needle = WideStringLength(Needle);
  // A start at or past the end finds nothing, not even an empty needle. Before the end, an empty
  // needle is found at Start itself.
  if (Start >= length) return MAX_UINTN;
  // Testing i + needle against the length keeps the comparison inside the haystack. For "AB" in
  // "XAB", i = 0 compares "XA" and i = 1 matches; a needle longer than the haystack never enters
  // the loop.
  for (UINTN i = Start; i + needle <= length; i++)
    if (memcmp(Haystack + i, Needle, needle * sizeof(CHAR16)) == 0) return i;
  return MAX_UINTN;
}

}  // namespace

// --- String operators ------------------------------------------------------------------------

EFI_STATUS EvaluateToString(EFI_HII_HANDLE HiiHandle, UINT8 Format, EXPR_VALUE *Result) {
  EXPR_VALUE v;
  EFI_STATUS status = PopExpressionValue(&v);
  if (EFI_ERROR(status)) return status;
  // A string passes through with its own id, so no scratch slot is spent on it.
  if (v.Type == EFI_IFR_TYPE_STRING) {
    *Result = v;
    return EFI_SUCCESS;
  }
  // Room enough for the longest case: a 64-bit decimal number takes at most 20 characters with its
  // sign.
  CHAR16 text[32];
  if (IsNumber(&v)) {
    // Formats 0 and 1 give decimal, 2 lower-case and 3 upper-case hexadecimal. A larger value is
    // refused, and the operand has been popped by then.
    const CHAR16 *format = Format <= 1 ? u"%ld" : Format == 2 ? u"%lx" : Format == 3 ? u"%lX" : nullptr;
    if (!format) return EFI_UNSUPPORTED;
    FormatWideString(text, sizeof(text), format, ExprNumber(&v));
  } else if (v.Type == EFI_IFR_TYPE_BOOLEAN) {
    // Booleans ignore Format, so an unknown Format fails only for numbers.
    CopyWideStringN(text, 32, v.Value.b ? u"True" : u"False");
  } else {
    return EFI_UNSUPPORTED;
  }
  return MakeStringResult(HiiHandle, text, Result);
}

EFI_STATUS EvaluateToUint(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result) {
  EXPR_VALUE v;
  EFI_STATUS status = PopExpressionValue(&v);
  if (EFI_ERROR(status)) return status;
  // Numbers, booleans, times and dates all have types up to this one. They keep their value and
  // are merely retyped as 64-bit numbers.
  if (v.Type <= EFI_IFR_TYPE_DATE) {
    *Result = v;
    Result->Type = EFI_IFR_TYPE_NUM_SIZE_64;
    return EFI_SUCCESS;
  }
  if (v.Type != EFI_IFR_TYPE_STRING) return EFI_UNSUPPORTED;
  CHAR16 *text = ReadText(HiiHandle, &v);
  if (!text) return EFI_NOT_FOUND;
  // After this, one search for "0X" finds both spellings of the prefix. Only the pool copy
  // changes, not the string in the HII database.
  UpperAsciiLetters(text);
  *Result = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0);
  UINTN at = FindText(text, u"0X", 0);
  status = EFI_SUCCESS;
  // The digits are taken from just behind the prefix: in "0x1F" it is found at 0, so conversion
  // starts at "1F". Text without a prefix keeps the result of 0 and succeeds.
  if (at != MAX_UINTN) {
    UINT64 number = 0;
    UINTN size = sizeof(number);
    // A failed conversion is returned as the status, which keeps ApplyIfrOperator from pushing the
    // 0 prepared above.
    status = ConfigHexToValue((UINT8 *)&number, &size, text + at + 2, nullptr);
    if (!EFI_ERROR(status)) Result->Value.u64 = number;
  }
  FreePoolBuffer(text);
  return status;
}

EFI_STATUS EvaluateCatenate(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result) {
  // The right part was pushed last and so is popped first. Pushing "ab" and then "cd" gives v[0] =
  // "cd" and v[1] = "ab", joined as "abcd".
  EXPR_VALUE v[2];  // right, left
  EFI_STATUS status = PopOperands(v, 2);
  if (EFI_ERROR(status)) return status;
  if (v[0].Type != EFI_IFR_TYPE_STRING || v[1].Type != EFI_IFR_TYPE_STRING) return EFI_UNSUPPORTED;
  CHAR16 *right = ReadText(HiiHandle, &v[0]);
  CHAR16 *left = ReadText(HiiHandle, &v[1]);
  // The status is set ahead of each step that can fail, so all paths reach the common release of
  // both texts at the end.
  status = EFI_NOT_FOUND;
  if (left && right) {
    UINTN l = WideStringLength(left), r = WideStringLength(right);
    // The extra zeroed character terminates the joined text, as the two copies below bring no
    // terminator.
    CHAR16 *joined = (CHAR16 *)AllocateZeroedPoolBuffer((l + r + 1) * sizeof(CHAR16));
    status = EFI_OUT_OF_RESOURCES;
    if (joined) {
      memcpy(joined, left, l * sizeof(CHAR16));
      memcpy(joined + l, right, r * sizeof(CHAR16));
      status = MakeStringResult(HiiHandle, joined, Result);
      FreePoolBuffer(joined);
    }
  }
  FreePoolBuffer(left);
  FreePoolBuffer(right);
  return status;
}

EFI_STATUS EvaluateMatch(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result) {
  EXPR_VALUE v[2];  // string, pattern
  EFI_STATUS status = PopOperands(v, 2);
  if (EFI_ERROR(status)) return status;
  if (v[0].Type != EFI_IFR_TYPE_STRING || v[1].Type != EFI_IFR_TYPE_STRING) return EFI_UNSUPPORTED;
  // Located before the texts are read, because this return would otherwise have to free them.
  status = KeepCollation();
  if (EFI_ERROR(status)) return status;
  CHAR16 *string = ReadText(HiiHandle, &v[0]);
  CHAR16 *pattern = ReadText(HiiHandle, &v[1]);
  status = EFI_NOT_FOUND;
  // MetaiMatch ignores case and takes wildcards in the pattern. No match is a valid FALSE result;
  // only an unreadable operand is an error.
  if (string && pattern) {
    *Result = ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, gCollation->MetaiMatch(gCollation, string, pattern) ? 1 : 0);
    status = EFI_SUCCESS;
  }
  FreePoolBuffer(string);
  FreePoolBuffer(pattern);
  return status;
}

EFI_STATUS EvaluateFind(EFI_HII_HANDLE HiiHandle, UINT8 Format, EXPR_VALUE *Result) {
  // Format 0 compares exactly and 1 ignores the case of ASCII letters. An unknown format is
  // refused before any operand is popped.
  if (Format > 1) return EFI_UNSUPPORTED;
  EXPR_VALUE v[3];  // start, string to look for, string to search
  EFI_STATUS status = PopOperands(v, 3);
  if (EFI_ERROR(status)) return status;
  if (!IsNumber(&v[0]) || v[1].Type != EFI_IFR_TYPE_STRING || v[2].Type != EFI_IFR_TYPE_STRING)
    return EFI_UNSUPPORTED;
  CHAR16 *needle = ReadText(HiiHandle, &v[1]);
  CHAR16 *haystack = ReadText(HiiHandle, &v[2]);
  status = EFI_NOT_FOUND;
  if (needle && haystack) {
    if (Format == 1) {
      // Both copies must be raised: upper-casing just one would make texts that differ only in
      // case miss each other.
      UpperAsciiLetters(needle);
      UpperAsciiLetters(haystack);
    }
    UINT64 start = ExprNumber(&v[0]);
    // The 64-bit start is checked before it is narrowed to UINTN, so a huge value cannot wrap to a
    // valid position. In "BOOT", "OO" from 0 gives 1; from 2 it is not found and the result is all
    // ones, with success.
    UINTN at = start >= WideStringLength(haystack) ? MAX_UINTN : FindText(haystack, needle, (UINTN)start);
    *Result = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, at == MAX_UINTN ? MAX_UINT64 : (UINT64)at);
    status = EFI_SUCCESS;
  }
  FreePoolBuffer(needle);
  FreePoolBuffer(haystack);
  return status;
}

EFI_STATUS EvaluateMid(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result) {
  EXPR_VALUE v[3];  // length, start, string
  EFI_STATUS status = PopOperands(v, 3);
  if (EFI_ERROR(status)) return status;
  if (!IsNumber(&v[0]) || !IsNumber(&v[1]) || v[2].Type != EFI_IFR_TYPE_STRING) return EFI_UNSUPPORTED;
  CHAR16 *text = ReadText(HiiHandle, &v[2]);
  if (!text) return EFI_NOT_FOUND;
  UINT64 count = ExprNumber(&v[0]);
  UINT64 start = ExprNumber(&v[1]);
  UINTN length = WideStringLength(text);
  UINTN take = 0;
  // Comparing with length - start avoids the overflow that start + count could have. For "ABCDE"
  // with start 3 and count 10, take becomes 2 and the piece is "DE". A start past the end or a
  // count of 0 leaves take at 0.
  if (start < length && count) take = count < length - start ? (UINTN)count : length - (UINTN)start;
  // With nothing to take, the start is replaced by 0 so that no position outside the text is
  // formed; the result is then an empty string, not an error.
  CHAR16 *piece = CopyRange(text, take ? (UINTN)start : 0, take);
  status = piece ? MakeStringResult(HiiHandle, piece, Result) : EFI_OUT_OF_RESOURCES;
  FreePoolBuffer(piece);
  FreePoolBuffer(text);
  return status;
}

EFI_STATUS EvaluateToken(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result) {
  EXPR_VALUE v[3];  // index, delimiter, string
  EFI_STATUS status = PopOperands(v, 3);
  if (EFI_ERROR(status)) return status;
  if (!IsNumber(&v[0]) || v[1].Type != EFI_IFR_TYPE_STRING || v[2].Type != EFI_IFR_TYPE_STRING)
    return EFI_UNSUPPORTED;
  CHAR16 *delimiter = ReadText(HiiHandle, &v[1]);
  CHAR16 *text = ReadText(HiiHandle, &v[2]);
  status = EFI_NOT_FOUND;
  if (delimiter && text) {
    UINTN length = WideStringLength(text);
    UINTN cut = WideStringLength(delimiter);
    UINT64 index = ExprNumber(&v[0]);
    // Walk the pieces; an empty delimiter cuts nowhere (the whole text is piece 0).
    UINTN from = 0;
    BOOLEAN found = TRUE;
    // Each round skips one piece and its delimiter. For "a;b;c" with ";" and index 1, the
    // delimiter at 1 moves from to 2. The loop ends at the first missing delimiter, so a huge
    // index costs no more than the pieces that exist.
    for (UINT64 k = 0; k < index; k++) {
      UINTN at = cut ? FindText(text, delimiter, from) : MAX_UINTN;
      if (at == MAX_UINTN) {
        found = FALSE;
        break;
      }
      from = at + cut;
    }
    UINTN to = length;
    if (found && cut) {
      // The piece ends at the next delimiter, or at the end of the text for the last one. In
      // "a;b;c" with from = 2 the delimiter is at 3, which gives "b"; after a trailing delimiter
      // the piece is empty.
      UINTN at = from < length ? FindText(text, delimiter, from) : MAX_UINTN;
      if (at != MAX_UINTN) to = at;
    }
    // An index past the last piece yields an empty string with success, so the expression carries
    // on.
    CHAR16 *piece = found ? CopyRange(text, from, to - from) : CopyRange(text, 0, 0);
    status = piece ? MakeStringResult(HiiHandle, piece, Result) : EFI_OUT_OF_RESOURCES;
    FreePoolBuffer(piece);
  }
  FreePoolBuffer(delimiter);
  FreePoolBuffer(text);
  return status;
}

EFI_STATUS EvaluateSpan(EFI_HII_HANDLE HiiHandle, UINT8 Flags, EXPR_VALUE *Result) {
  if (Flags > 1) return EFI_UNSUPPORTED;
  EXPR_VALUE v[3];  // start, ranges, string
  EFI_STATUS status = PopOperands(v, 3);
  if (EFI_ERROR(status)) return status;
  if (!IsNumber(&v[0]) || v[1].Type != EFI_IFR_TYPE_STRING || v[2].Type != EFI_IFR_TYPE_STRING)
    return EFI_UNSUPPORTED;
  CHAR16 *ranges = ReadText(HiiHandle, &v[1]);
  CHAR16 *text = ReadText(HiiHandle, &v[2]);
  status = EFI_NOT_FOUND;
  if (ranges && text) {
    UINTN length = WideStringLength(text);
    // Ranges are pairs of first and last character, both inclusive. An odd character at the end
    // forms no pair and is ignored: "azA" holds one pair.
    UINTN pairs = WideStringLength(ranges) / 2;
    UINT64 start = ExprNumber(&v[0]);
    status = EFI_UNSUPPORTED;
    // An empty text is refused, while a start equal to the length is accepted and returns that
    // length.
    if (length && start <= length) {
      UINTN i = (UINTN)start;
      // Leaves i at the first character that stops the span, or at length when none does. With
      // flag 0, ranges "09" and text "ab12" from 0, it stops at 2.
      for (; i < length; i++) {
        BOOLEAN hit = FALSE;
        for (UINTN p = 0; p < pairs && !hit; p++) {
          BOOLEAN inside = text[i] >= ranges[2 * p] && text[i] <= ranges[2 * p + 1];
          hit = Flags == 0 ? inside : !inside;
        }
        if (hit) break;
      }
      *Result = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, i);
      status = EFI_SUCCESS;
    }
  }
  FreePoolBuffer(ranges);
  FreePoolBuffer(text);
  return status;
}

// --- Question values -------------------------------------------------------------------------

namespace {

// A check record carries an INCONSISTENT_IF or NO_SUBMIT_IF condition and stands beside the
// question it checks; it has to be told apart because a lookup by question id can meet either.
BOOLEAN IsCheckRecord(const CONTROL_INFO *Control) {
  return Control->Kind == CONTROL_KIND_INCONSISTENT || Control->Kind == CONTROL_KIND_NO_SUBMIT;
}

// The control of the question on the page (by the check-op rule), or null.
CONTROL_INFO *FindOnPage(UINT32 PageIndex, UINT16 QuestionId, BOOLEAN CheckOpRule, UINT32 *Position) {
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page || !gFormModel.ControlArea) return nullptr;
  for (UINT32 i = 0; i < page->ControlCount; i++) {
    CONTROL_INFO *c = nullptr;
    if (EFI_ERROR(GetPageControl(PageIndex, i, &c)) || c->QuestionId != QuestionId) continue;
    if (CheckOpRule) {
      // While a check is evaluated, only the record of that very check matches, which lets THIS
      // reach CheckedQuestionValue. Otherwise check records are passed over so that the question
      // itself is found.
      if (gCurrentCheckOp ? c->Condition != gCurrentCheckOp : IsCheckRecord(c)) continue;
    }
    // The position within the page is what CheckedQuestionValue later walks back from.
    if (Position) *Position = i;
    return c;
  }
  return nullptr;
}

// The first control with the question id on PageIndex, else on any page of its package
// list (PageIndex must have a handle). *PageOut is where it was found.
CONTROL_INFO *FindQuestion(UINT16 QuestionId, UINT32 PageIndex, BOOLEAN CheckOpRule, UINT32 *PageOut,
                           UINT32 *Position) {
  PAGE_INFO *page = GetPageInfo(PageIndex);
  CONTROL_INFO *c = FindOnPage(PageIndex, QuestionId, CheckOpRule, Position);
  if (c) {
    *PageOut = PageIndex;
    return c;
  }
  // This pass includes PageIndex again, now without the check-op rule. A check that refers to
  // another question needs that, since the first pass accepts nothing but the check's own record.
  for (UINT32 p = 0; p < GetPageCount(); p++) {
    PAGE_INFO *other = GetPageInfo(p);
    // Question ids are unique only within one package list, so pages with another handle must not
    // match.
    if (!other || other->HiiHandle != page->HiiHandle) continue;
    c = FindOnPage(p, QuestionId, FALSE, Position);
    if (c) {
      *PageOut = p;
      return c;
    }
  }
  return nullptr;
}

EFI_STATUS ReadQuestionNumber(const CONTROL_INFO *Control, EXPR_VALUE *Value) {
  *Value = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0);
  // A control without a question op, or with width 0 below, reads as the number 0 with success.
  if (!Control->QuestionOp) return EFI_SUCCESS;
  UINT16 width = GetQuestionWidth(Control->QuestionOp);
  // The destination is one 64-bit number, so a wider question must not be read whole. A narrower
  // one fills the low bytes and leaves the zeroed rest: a one-byte 5 reads as 5.
  if (width > 8) width = 8;
  if (!width) return EFI_SUCCESS;
  return GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, &Value->Value.u64, 0);
}

// The value a check record's THIS stands for: the question it checks (the nearest control
// before it that is not a check record); a STRING question's text becomes a string result.
EFI_STATUS CheckedQuestionValue(UINT32 PageIndex, UINT32 Position, const CONTROL_INFO *Check, EXPR_VALUE *Value) {
  // The check's expression is scanned for a THIS op before any value is delivered; without one the
  // result is EFI_UNSUPPORTED. A malformed scope counts as having none.
  const UINT8 *op = Check->Condition;
  const UINT8 *end = FindFormsPackageEnd(op);
  const UINT8 *scopeEnd = end ? IfrScopeEnd(op, end) : nullptr;
  BOOLEAN hasThis = FALSE;
  for (const UINT8 *p = scopeEnd ? IfrNextOp(op) : nullptr; p && p < scopeEnd; p = IfrNextOp(p))
    if (p[0] == EFI_IFR_THIS_OP) hasThis = TRUE;
  if (!hasThis) return EFI_UNSUPPORTED;
  CONTROL_INFO *question = nullptr;
  // Several checks may follow one question: with the question at 3 and checks at 4 and 5, position
  // 5 steps over 4 and ends at 3. The loop form also copes with position 0 without wrapping.
  for (UINT32 i = Position; i-- > 0;) {
    CONTROL_INFO *c = nullptr;
    if (!EFI_ERROR(GetPageControl(PageIndex, i, &c)) && !IsCheckRecord(c)) {
      question = c;
      break;
    }
  }
  if (!question || !question->QuestionOp) {
    *Value = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0);
    return EFI_SUCCESS;
  }
  if (question->QuestionOp[0] != EFI_IFR_STRING_OP) return ReadQuestionNumber(question, Value);
  UINT16 width = GetQuestionWidth(question->QuestionOp);
  // The two extra zeroed bytes terminate the text even when the stored value fills the full width.
  CHAR16 *text = (CHAR16 *)AllocateZeroedPoolBuffer((UINTN)width + 2);
  if (!text) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = width ? GetQuestionValue(question->VariableIndex, GetControlVarOffset(question), width, text, 0)
                            : EFI_SUCCESS;
  // Empty text gives an error instead of an empty string result, and no scratch slot is used for
  // it.
  if (!EFI_ERROR(status)) status = text[0] ? MakeStringResult(HandleOf(question), text, Value) : EFI_NOT_STARTED;
  FreePoolBuffer(text);
  return status;
}

}  // namespace

EFI_STATUS GetQuestionRefValue(UINT16 QuestionId, UINT32 PageIndex, EXPR_VALUE *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  *Value = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0);
  PAGE_INFO *page = GetPageInfo(PageIndex);
  // Ensures what FindQuestion relies on: a page that exists and has a handle to match the other
  // pages against.
  if (!page || page->HiiHandle == 0) return EFI_NOT_FOUND;
  // Outside an evaluation a string result starts from the first scratch slot.
  if (gEvaluationDepth == 0) gStringSlots = 0;
  UINT32 foundPage = PageIndex, position = 0;
  CONTROL_INFO *c = FindQuestion(QuestionId, PageIndex, TRUE, &foundPage, &position);
  // An unknown question is not an error: the caller gets the number 0 prepared above.
  if (!c) return EFI_SUCCESS;
  if (c->QuestionOp) return ReadQuestionNumber(c, Value);
  if (IsCheckRecord(c)) return CheckedQuestionValue(foundPage, position, c, Value);
  return EFI_SUCCESS;
}

EFI_STATUS SetQuestionValueById(UINT16 QuestionId, UINT32 PageIndex, const EXPR_VALUE *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page || page->HiiHandle == 0) return EFI_NOT_FOUND;
  UINT32 foundPage = PageIndex, position = 0;
  // The check-op rule is off, so the value goes to the first control with this id even while a
  // check is being evaluated.
  CONTROL_INFO *c = FindQuestion(QuestionId, PageIndex, FALSE, &foundPage, &position);
  // Nothing is written when the question is unknown or the control has no question op, and the
  // caller still sees success.
  if (!c || !c->QuestionOp) return EFI_SUCCESS;
  UINT16 width = GetQuestionWidth(c->QuestionOp);
  // The value is handed over in one 64-bit variable, so at most 8 bytes of it may be stored.
  if (width > 8) width = 8;
  if (!width) return EFI_SUCCESS;
  UINT64 number = ExprNumber(Value);
  return SetQuestionValue(c->VariableIndex, GetControlVarOffset(c), width, &number);
}

// --- Pages and device paths ------------------------------------------------------------------

namespace {

const FORM_SET_RECORD *FormSetOfPage(const PAGE_INFO *Page) {
  // The index is checked against the table before its offset is read. Offsets count bytes from the
  // start of the table, hence the cast before the addition.
  if (!gFormModel.FormSetTable || Page->FormSetIndex >= IndexTableCount(gFormModel.FormSetTable)) return nullptr;
  return (const FORM_SET_RECORD *)((const UINT8 *)gFormModel.FormSetTable +
                                   gFormModel.FormSetTable->Offsets[Page->FormSetIndex]);
}

EFI_STATUS FindPage(const EFI_GUID *Guid, BOOLEAN ByFormId, UINT16 FormId, UINT32 *PageIndex) {
  if (!Guid || !PageIndex) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < GetPageCount(); i++) {
    PAGE_INFO *page = GetPageInfo(i);
    // Form ids are compared only on pages that have a handle; a search by GUID alone also
    // considers pages without one.
    if (!page || (ByFormId && (page->HiiHandle == 0 || page->FormId != FormId))) continue;
    const FORM_SET_RECORD *set = FormSetOfPage(page);
    // The first match in page order wins, so a form set with several pages yields the one with the
    // lowest index.
    if (set && memcmp(&set->Guid, Guid, sizeof(EFI_GUID)) == 0) {
      *PageIndex = i;
      return EFI_SUCCESS;
    }
  }
  return EFI_INVALID_PARAMETER;
}

}  // namespace

EFI_STATUS FindPageByFormSetGuid(const EFI_GUID *Guid, UINT32 *PageIndex) { return FindPage(Guid, FALSE, 0, PageIndex); }

EFI_STATUS FindPageByFormSetAndFormId(const EFI_GUID *Guid, UINT16 FormId, UINT32 *PageIndex) {
  return FindPage(Guid, TRUE, FormId, PageIndex);
}

EFI_STATUS GetHiiHandleDevicePath(EFI_HII_HANDLE HiiHandle, EFI_DEVICE_PATH_PROTOCOL **DevicePath) {
  if (!DevicePath) return EFI_INVALID_PARAMETER;
  *DevicePath = nullptr;
  // The protocols are located on demand, so this also works before anything else has needed the
  // HII database.
  if (!gHiiDatabase) {
    EFI_STATUS status = LocateHiiProtocols();
    if (EFI_ERROR(status)) return status;
  }
  if (!gHiiDatabase || !gBS) return EFI_NOT_READY;
  EFI_HANDLE driver = nullptr;
  EFI_STATUS status = gHiiDatabase->GetPackageListHandle(gHiiDatabase, HiiHandle, &driver);
  if (EFI_ERROR(status)) return status;
  // The result points at the interface installed on the driver's handle. It is not a copy, so the
  // caller must not free it.
  return gBS->HandleProtocol(driver, &gEfiDevicePathProtocolGuid, (VOID **)DevicePath);
}

EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, CHAR16 **Text) {
  // On success the caller owns the text and must free it. It is converted in full form, without
  // display-only shortening or shortcuts, so that it can be compared with a path string from the
  // IFR.
  if (!DevicePath || !Text) return EFI_INVALID_PARAMETER;
  *Text = nullptr;
  if (!gDevicePathToText) {
    if (!gBS) return EFI_NOT_READY;
    EFI_STATUS status = gBS->LocateProtocol(&gEfiDevicePathToTextProtocolGuid, nullptr, (VOID **)&gDevicePathToText);
    if (EFI_ERROR(status)) {
      // Cleared so that the next call tries to locate the protocol again instead of using whatever
      // the failed call left.
      gDevicePathToText = nullptr;
      return status;
    }
  }
  *Text = gDevicePathToText->ConvertDevicePathToText(DevicePath, FALSE, FALSE);
  return *Text ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

// --- Operators -------------------------------------------------------------------------------

namespace {

// Declared ahead because the calls form a cycle: RunExpression applies operators, a RULE_REF
// operator calls RuleRef, and that runs a nested expression.
EFI_STATUS RunExpression(const CONTROL_INFO *Control, UINT8 HeadOp, const UINT8 *Start, const UINT8 *End,
                         const UINT8 **Stop, EXPR_VALUE *Result);

// The fewest bytes an operator op must have for the fields it reads; 0 for an op that is
// not an operator of the evaluator.
UINT8 OperatorLength(UINT8 OpCode) {
  switch (OpCode) {
    // Lengths include the 2-byte op header: here two 16-bit fields follow, 2 + 2 + 2 = 6.
    case EFI_IFR_EQ_ID_VAL_OP: return 6;
    case EFI_IFR_EQ_ID_ID_OP: return 6;
    // Covers only the question id and the count. The list behind them varies in length and is
    // checked where the op is applied.
    case EFI_IFR_EQ_ID_VAL_LIST_OP: return 6;
    case EFI_IFR_RULE_REF_OP: return 3;
    case EFI_IFR_QUESTION_REF1_OP: return 4;
    case EFI_IFR_UINT8_OP: return 3;
    case EFI_IFR_UINT16_OP: return 4;
    case EFI_IFR_UINT32_OP: return 6;
    case EFI_IFR_UINT64_OP: return 10;
    case EFI_IFR_TO_STRING_OP: return 3;
    case EFI_IFR_FIND_OP: return 3;
    case EFI_IFR_STRING_REF1_OP: return 4;
    case EFI_IFR_SPAN_OP: return 3;
    case EFI_IFR_AND_OP:
    case EFI_IFR_OR_OP:
    case EFI_IFR_NOT_OP:
    case EFI_IFR_TO_LOWER_OP:
    case EFI_IFR_TO_UPPER_OP:
    case EFI_IFR_VERSION_OP:
    case EFI_IFR_MATCH_OP:
    case EFI_IFR_BITWISE_NOT_OP:
    case EFI_IFR_QUESTION_REF2_OP:
    case EFI_IFR_TRUE_OP:
    case EFI_IFR_FALSE_OP:
    case EFI_IFR_TO_UINT_OP:
    case EFI_IFR_TO_BOOLEAN_OP:
    case EFI_IFR_MID_OP:
    case EFI_IFR_TOKEN_OP:
    case EFI_IFR_STRING_REF2_OP:
    case EFI_IFR_CONDITIONAL_OP:
    // The shortest form suffices here; QuestionRef3 tests the length itself before it reads the
    // optional path string and GUID.
    case EFI_IFR_QUESTION_REF3_OP:
    case EFI_IFR_ZERO_OP:
    case EFI_IFR_ONE_OP:
    case EFI_IFR_ONES_OP:
    case EFI_IFR_UNDEFINED_OP:
    case EFI_IFR_LENGTH_OP:
    case EFI_IFR_DUP_OP:
    case EFI_IFR_THIS_OP:
    case EFI_IFR_CATENATE_OP:
      return 2;
    default:
      return IsExprComparisonOp(OpCode) || IsExprArithmeticOp(OpCode) ? 2 : 0;
  }
}

// A question id operand of QUESTION_REF2/3 and STRING_REF2: a number up to 0xFFFF.
EFI_STATUS PopId(UINT16 *Id) {
  EXPR_VALUE v;
  EFI_STATUS status = PopExpressionValue(&v);
  if (EFI_ERROR(status)) return status;
  // Too large a number is refused instead of being cut to 16 bits, where 0x10005 would silently
  // become question 5.
  if (v.Type > EFI_IFR_TYPE_NUM_SIZE_64 || ExprNumber(&v) > 0xFFFF) return EFI_NOT_FOUND;
  *Id = (UINT16)ExprNumber(&v);
  return EFI_SUCCESS;
}

EFI_STATUS QuestionValue(UINT16 QuestionId, UINT32 PageIndex, EXPR_VALUE *Out) {
  EFI_STATUS status = GetQuestionRefValue(QuestionId, PageIndex, Out);
  if (!EFI_ERROR(status) && Out->Type != EFI_IFR_TYPE_STRING) Out->Type = EFI_IFR_TYPE_NUM_SIZE_64;
  return status;
}

// QUESTION_REF3: the page to search is the form set's (by GUID), else the one whose
// driver's device path has the text of the op's device-path string, else the control's.
EFI_STATUS QuestionRef3(const UINT8 *Op, const CONTROL_INFO *Control, EXPR_VALUE *Out) {
  UINT16 id = 0;
  EFI_STATUS status = PopId(&id);
  if (EFI_ERROR(status)) return status;
  UINT32 page = Control->PageIndex;
  EFI_GUID guid;
  static const EFI_GUID kZero = {};
  // The op comes in three sizes: bare, at least 4 bytes with a device-path string id, and at least
  // 20 with a GUID after it (2 + 2 + 16).
  UINT16 pathString = IfrOpLength(Op) >= 4 ? IfrU16(Op, 2) : 0;
  if (IfrOpLength(Op) >= 20 && IfrGuid(Op, 4, &guid) && memcmp(&guid, &kZero, sizeof(guid)) != 0) {
    UINT32 found = 0;
    // A GUID that no page has leaves the control's own page in place; the device-path string is
    // not tried then.
    if (!EFI_ERROR(FindPageByFormSetGuid(&guid, &found))) page = found;
  } else if (pathString) {
    CHAR16 *wanted = GetHiiStringWithFallback(HandleOf(Control), pathString, nullptr);
    UINT32 matches = 0, match = 0;
    UINT64 matchHandle = 0;
    for (UINT32 p = 0; wanted && p < GetPageCount(); p++) {
      PAGE_INFO *info = GetPageInfo(p);
      // One package list counts once, however many top pages its form sets have.
      if (!info || info->ParentPageIndex != 0 || info->HiiHandle == 0 || (matches && info->HiiHandle == matchHandle))
        continue;
      EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
      // Reset for each page, so the release at the end of the round frees that round's text or
      // nothing.
      CHAR16 *text = nullptr;
      if (!EFI_ERROR(GetHiiHandleDevicePath((EFI_HII_HANDLE)(UINTN)info->HiiHandle, &path)) &&
          !EFI_ERROR(DevicePathToText(path, &text)) && CompareWideString(text, wanted) == 0) {
        // The first match is remembered, while later ones only raise the count that is tested
        // after the loop.
        if (matches++ == 0) {
          match = p;
          matchHandle = info->HiiHandle;
        }
      }
      FreePoolBuffer(text);
    }
    FreePoolBuffer(wanted);
    // A device path that names more than one driver's forms cannot pick the question.
    if (matches > 1) return EFI_INVALID_PARAMETER;
    if (matches == 1) page = match;
  }
  return QuestionValue(id, page, Out);
}

// The first op of a rule's expression: the op after the RULE op when the record's
// pointer sits inside a sound RULE op, else the pointer itself.
const UINT8 *RuleExpressionStart(const CONTROL_INFO *Rule, const UINT8 **End) {
  const UINT8 *start = Rule->Condition;
  *End = FindFormsPackageEnd(start);
  if (!*End) return nullptr;
  // Steps back over the op header and the RuleId byte, 2 + 1 = 3 bytes, to where the RULE op
  // begins if the record points just behind RuleId.
  const UINT8 *ruleOp = start - (offsetof(EFI_IFR_RULE, RuleId) + 1);
  // Membership in the same package is proved before the first byte is read, because stepping back
  // could leave the package.
  if (FindFormsPackageEnd(ruleOp) == *End && ruleOp[0] == EFI_IFR_RULE_OP && IfrOpFits(ruleOp, *End))
    return IfrNextOp(ruleOp);
  return start;
}

// RULE_REF: the value of the page's rule with that id, evaluated in a nested evaluation
// that keeps the referring expression's operands aside. A rule that no control carries
// gives no value (type 8).
EFI_STATUS RuleRef(UINT8 RuleId, const CONTROL_INFO *Control, EXPR_VALUE *Out) {
  *Out = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
  // A rule that refers to itself, directly or through others, would recurse without end; the depth
  // limit turns that into an error.
  if (gEvaluationDepth > IFR_RULE_NESTING_LIMIT) {
    DEBUG_PRINT(1, "RULE_REF %u: rules nest deeper than %u\n", RuleId, IFR_RULE_NESTING_LIMIT);
    return EFI_INVALID_PARAMETER;
  }
  PAGE_INFO *page = GetPageInfo(Control->PageIndex);
  const CONTROL_INFO *rule = nullptr;
  for (UINT32 i = 0; page && i < page->ControlCount && !rule; i++) {
    CONTROL_INFO *c = nullptr;
    // On a rule record QuestionId carries the rule's id, so the kind must be tested too or a
    // question with the same number would match.
    if (!EFI_ERROR(GetPageControl(Control->PageIndex, i, &c)) && c->Kind == CONTROL_KIND_RULE &&
        c->QuestionId == RuleId && c->Condition)
      rule = c;
  }
  if (!rule) return EFI_SUCCESS;
  const UINT8 *end = nullptr;
  const UINT8 *start = RuleExpressionStart(rule, &end);
  if (!start) return EFI_SUCCESS;
  // Set the caller's operands aside: the rule starts on an empty stack.
  UINTN saved = ExpressionValueCount();
  EXPR_VALUE *keep = nullptr;
  if (saved) {
    keep = (EXPR_VALUE *)AllocatePoolBuffer(saved * sizeof(EXPR_VALUE));
    // Nothing has been popped yet, so the caller's operands are still on the stack after this
    // failure.
    if (!keep) return EFI_OUT_OF_RESOURCES;
    // Filling from the end puts the bottom operand in keep[0]. With 1 and then 2 on the stack,
    // keep becomes {1, 2}, and pushing it in index order restores the same stack.
    for (UINTN i = saved; i-- > 0;) PopExpressionValue(&keep[i]);
  }
  const UINT8 *stop = nullptr;
  // The referring control is passed on, so THIS and question references inside the rule are
  // resolved for that control.
  EFI_STATUS status = RunExpression(Control, EFI_IFR_RULE_OP, start, end, &stop, Out);
  // A failed rule can leave operands behind; they must go before the caller's own are put back.
  ResetExpressionValues();
  for (UINTN i = 0; i < saved; i++) PushExpressionValue(&keep[i]);  // room exists: it held them
  FreePoolBuffer(keep);
  return status;
}

}  // namespace

EFI_STATUS ApplyIfrOperator(const UINT8 *Op, const UINT8 *End, const CONTROL_INFO *Control, BOOLEAN *Applied) {
  if (Applied) *Applied = FALSE;
  if (!Op || !End || !Control || !Applied) return EFI_INVALID_PARAMETER;
  // Must come first: even the opcode and length bytes may be read only once the op is known to lie
  // inside the package.
  if (!IfrOpFits(Op, End)) return EFI_INVALID_PARAMETER;
  UINT8 opcode = Op[0];
  UINT8 minimum = OperatorLength(opcode);
  // Success with *Applied still FALSE tells the caller that the expression has ended at this op.
  if (minimum == 0) return EFI_SUCCESS;
  *Applied = TRUE;
  // *Applied is already TRUE here, so a too short operator counts as a failing operator and not as
  // the end of the expression.
  if (IfrOpLength(Op) < minimum) return EFI_INVALID_PARAMETER;
  EFI_HII_HANDLE hii = HandleOf(Control);
  // Starts as a boolean FALSE; the cases that yield a boolean only set the flag, while the others
  // replace the whole value.
  EXPR_VALUE out = ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, 0);
  EXPR_VALUE v[3];
  EFI_STATUS status = EFI_SUCCESS;

  if (IsExprComparisonOp(opcode)) {
    if (EFI_ERROR(status = PopOperands(v, 2))) return status;  // right, left
    // As right operand, times, dates and values without a usable type are refused; numbers,
    // booleans and strings go on to the comparison.
    if (v[0].Type >= EFI_IFR_TYPE_TIME && v[0].Type != EFI_IFR_TYPE_STRING) return EFI_INVALID_PARAMETER;
    INTN order = 0;
    // The left operand is v[1] as it was pushed first; swapping the two would invert every
    // ordering operator.
    if (EFI_ERROR(CompareExpressionValues(&v[1], &v[0], hii, &order))) return EFI_INVALID_PARAMETER;
    out.Value.b = ExprComparisonHolds(opcode, order) ? 1 : 0;
    return PushExpressionValue(&out);
  }
  if (IsExprArithmeticOp(opcode)) {
    if (EFI_ERROR(status = PopOperands(v, 2))) return status;  // right, left
    // Also lets booleans, times and dates take part, but no strings and no undefined values.
    if (v[0].Type > EFI_IFR_TYPE_DATE || v[1].Type > EFI_IFR_TYPE_DATE) return EFI_INVALID_PARAMETER;
    UINT64 number = 0;
    // A divisor whose low 32 bits are 0 leaves the result undefined: no value (type 8), so
    // that a condition on it does not hold and a VALUE gives no number.
    out = ExprArithmetic(opcode, ExprNumber(&v[1]), ExprNumber(&v[0]), &number)
              ? ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, number)
              : ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
    return PushExpressionValue(&out);
  }

  switch (opcode) {
    case EFI_IFR_EQ_ID_VAL_OP:
      if (EFI_ERROR(status = QuestionValue(IfrU16(Op, 2), Control->PageIndex, &v[0]))) return status;
      // The whole 64-bit value is compared, so a question holding 0x10001 does not equal 1.
      out.Value.b = ExprNumber(&v[0]) == IfrU16(Op, 4) ? 1 : 0;
      break;
    case EFI_IFR_EQ_ID_ID_OP: {
      if (EFI_ERROR(status = QuestionValue(IfrU16(Op, 2), Control->PageIndex, &v[0]))) return status;
      if (EFI_ERROR(status = QuestionValue(IfrU16(Op, 4), Control->PageIndex, &v[1]))) return status;
      INTN order = 0;
      if (EFI_ERROR(CompareExpressionValues(&v[0], &v[1], hii, &order))) return EFI_INVALID_PARAMETER;
      out.Value.b = order == 0 ? 1 : 0;
      break;
    }
    case EFI_IFR_EQ_ID_VAL_LIST_OP: {
      UINT32 count = IfrU16(Op, 4);
      // The list must be as long as its count says.
      if (!IfrHasField(Op, 6, 2 * count)) return EFI_INVALID_PARAMETER;
      if (EFI_ERROR(status = QuestionValue(IfrU16(Op, 2), Control->PageIndex, &v[0]))) return status;
      // List entries are 16 bits wide and are compared with the low 16 bits of the value. A count
      // of 0 leaves the result FALSE.
      UINT16 low = (UINT16)ExprNumber(&v[0]);
      for (UINT32 i = 0; i < count && !out.Value.b; i++) out.Value.b = IfrU16(Op, 6 + 2 * i) == low ? 1 : 0;
      break;
    }
    case EFI_IFR_AND_OP:
    case EFI_IFR_OR_OP:
      // Both sides have been evaluated by now, so there is no short circuit: an error in either
      // operand's ops ends the expression.
      if (EFI_ERROR(status = PopOperands(v, 2))) return status;
      if (v[0].Type != EFI_IFR_TYPE_BOOLEAN || v[1].Type != EFI_IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
      out.Value.b = opcode == EFI_IFR_AND_OP ? (v[0].Value.b && v[1].Value.b) : (v[0].Value.b || v[1].Value.b);
      break;
    case EFI_IFR_NOT_OP:
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      if (v[0].Type != EFI_IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
      out.Value.b = v[0].Value.b ? 0 : 1;
      break;
    case EFI_IFR_TO_LOWER_OP:
    case EFI_IFR_TO_UPPER_OP: {
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      if (v[0].Type != EFI_IFR_TYPE_STRING) return EFI_UNSUPPORTED;
      if (EFI_ERROR(status = KeepCollation())) return status;
      CHAR16 *text = ReadText(hii, &v[0]);
      if (!text) return EFI_NOT_FOUND;
      if (opcode == EFI_IFR_TO_LOWER_OP) {
        // Converts the pool copy in place; the operand's own string stays as it was and the result
        // goes to a scratch string.
        gCollation->StrLwr(gCollation, text);
      } else {
        gCollation->StrUpr(gCollation, text);
      }
      status = MakeStringResult(hii, text, &out);
      FreePoolBuffer(text);
      if (EFI_ERROR(status)) return status;
      break;
    }
    case EFI_IFR_VERSION_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_16, 0x0231); break;
    case EFI_IFR_MATCH_OP: status = EvaluateMatch(hii, &out); break;
    case EFI_IFR_BITWISE_NOT_OP:
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      if (v[0].Type > EFI_IFR_TYPE_DATE) return EFI_INVALID_PARAMETER;
      // Complements all 64 bits whatever the operand's size: an 8-bit 1 becomes
      // 0xFFFFFFFFFFFFFFFE.
      out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, ~ExprNumber(&v[0]));
      break;
    case EFI_IFR_RULE_REF_OP: status = RuleRef(IfrU8(Op, 2), Control, &out); break;
    case EFI_IFR_QUESTION_REF1_OP: status = QuestionValue(IfrU16(Op, 2), Control->PageIndex, &out); break;
    case EFI_IFR_QUESTION_REF2_OP: {
      UINT16 id = 0;
      if (EFI_ERROR(status = PopId(&id))) return status;
      status = QuestionValue(id, Control->PageIndex, &out);
      break;
    }
    case EFI_IFR_UINT8_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, IfrU8(Op, 2)); break;
    case EFI_IFR_UINT16_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_16, IfrU16(Op, 2)); break;
    case EFI_IFR_UINT32_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_32, IfrU32(Op, 2)); break;
    case EFI_IFR_UINT64_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, IfrU64(Op, 2)); break;
    case EFI_IFR_TRUE_OP: out.Value.b = 1; break;
    case EFI_IFR_FALSE_OP: break;
    case EFI_IFR_TO_UINT_OP: status = EvaluateToUint(hii, &out); break;
    case EFI_IFR_TO_STRING_OP: status = EvaluateToString(hii, IfrU8(Op, 2), &out); break;
    case EFI_IFR_TO_BOOLEAN_OP: {
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      if (v[0].Type <= EFI_IFR_TYPE_DATE) {
        out.Value.b = ExprNumber(&v[0]) != 0 ? 1 : 0;
      } else if (v[0].Type == EFI_IFR_TYPE_STRING) {
        CHAR16 *text = ReadText(hii, &v[0]);
        if (!text) return EFI_INVALID_PARAMETER;
        // The text "false" needs no branch, since out already is FALSE. Any other text gives a
        // value without a number or truth (type 8) instead of an error.
        if (CompareWideString(text, u"true") == 0) {
          out.Value.b = 1;
        } else if (CompareWideString(text, u"false") != 0) {
          out = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
        }
        FreePoolBuffer(text);
      } else {
        // A value of another type, such as type 8, passes through unchanged.
        out = v[0];
      }
      break;
    }
    case EFI_IFR_MID_OP: status = EvaluateMid(hii, &out); break;
    case EFI_IFR_FIND_OP: status = EvaluateFind(hii, IfrU8(Op, 2), &out); break;
    case EFI_IFR_TOKEN_OP: status = EvaluateToken(hii, &out); break;
    case EFI_IFR_STRING_REF1_OP:
      out = ExprFromNumber(EFI_IFR_TYPE_STRING, 0);
      // The id is not looked up here; a missing string shows only when a later operator reads its
      // text.
      out.Value.string = IfrU16(Op, 2);
      break;
    case EFI_IFR_STRING_REF2_OP: {
      UINT16 id = 0;
      if (EFI_ERROR(status = PopId(&id))) return status;
      CHAR16 *text = id ? GetHiiStringWithFallback(hii, id, nullptr) : nullptr;
      // The string is fetched just to prove that it exists, and the result then reuses its id. Id
      // 0 or a missing string becomes an empty scratch string.
      if (text) {
        out = ExprFromNumber(EFI_IFR_TYPE_STRING, 0);
        out.Value.string = id;
      } else {
        status = MakeStringResult(hii, u"", &out);
      }
      FreePoolBuffer(text);
      break;
    }
    case EFI_IFR_CONDITIONAL_OP:
      if (EFI_ERROR(status = PopOperands(v, 3))) return status;  // true value, false value, condition
      if (v[2].Type != EFI_IFR_TYPE_BOOLEAN) return EFI_INVALID_PARAMETER;
      // The chosen operand is passed on with its own type, so the two choices may differ in type.
      out = v[2].Value.b ? v[0] : v[1];
      break;
    case EFI_IFR_QUESTION_REF3_OP: status = QuestionRef3(Op, Control, &out); break;
    case EFI_IFR_ZERO_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 0); break;
    case EFI_IFR_ONE_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 1); break;
    case EFI_IFR_ONES_OP: out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, MAX_UINT64); break;
    case EFI_IFR_UNDEFINED_OP: out = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0); break;
    case EFI_IFR_LENGTH_OP: {
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      // No type test is needed, because ReadText gives null for an operand that is not a string.
      CHAR16 *text = ReadText(hii, &v[0]);
      if (!text) return EFI_INVALID_PARAMETER;
      out = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, WideStringLength(text));
      FreePoolBuffer(text);
      break;
    }
    case EFI_IFR_DUP_OP:
      if (EFI_ERROR(status = PopOperands(v, 1))) return status;
      // The operand goes back once here and a second time through the common push at the end,
      // leaving two copies.
      if (EFI_ERROR(status = PushExpressionValue(&v[0]))) return status;
      out = v[0];
      break;
    // When the control is a check record, the lookup finds that record and delivers the value of
    // the question it checks.
    case EFI_IFR_THIS_OP: status = QuestionValue(Control->QuestionId, Control->PageIndex, &out); break;
    case EFI_IFR_SPAN_OP: status = EvaluateSpan(hii, IfrU8(Op, 2), &out); break;
    case EFI_IFR_CATENATE_OP: status = EvaluateCatenate(hii, &out); break;
    default: return EFI_UNSUPPORTED;  // every operator of OperatorLength is handled above
  }
  // The result is pushed only after success, so a failing operator never leaves a value behind
  // that looks valid.
  if (EFI_ERROR(status)) return status;
  return PushExpressionValue(&out);
}

VOID BeginExpressionEvaluation(VOID) {
  // Slots restart only at the outermost level. Calls must be paired with EndExpressionEvaluation,
  // or later evaluations would count as nested and run out of slots.
  if (gEvaluationDepth++ == 0) gStringSlots = 0;
}

VOID EndExpressionEvaluation(VOID) {
  if (gEvaluationDepth) gEvaluationDepth--;
}

namespace {

// Applies the operators from Start on until the first op that is not one; that op is
// *Stop. The head op is the only scope the walk keeps: nested scopes are not tracked.
// The single value left is the result (none: EFI_ACCESS_DENIED; more: EFI_INVALID_PARAMETER).
EFI_STATUS RunExpression(const CONTROL_INFO *Control, UINT8 HeadOp, const UINT8 *Start, const UINT8 *End,
                         const UINT8 **Stop, EXPR_VALUE *Result) {
  *Result = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
  // Pushed here and popped after the loop on success and failure alike, so nested runs keep the
  // scope stack balanced.
  EFI_STATUS status = PushScopeOp(HeadOp);
  if (EFI_ERROR(status)) return status;
  BeginExpressionEvaluation();
  const UINT8 *p = Start;
  for (;;) {
    // A package that ends inside the expression, or an op that does not fit, is malformed.
    if (!IfrOpFits(p, End)) {
      status = EFI_INVALID_PARAMETER;
      break;
    }
    BOOLEAN applied = FALSE;
    status = ApplyIfrOperator(p, End, Control, &applied);
    // p stays on the op that ended the walk, which is how the caller learns the expression's
    // length.
    if (EFI_ERROR(status) || !applied) break;
    p = IfrNextOp(p);
  }
  EndExpressionEvaluation();
  UINT8 head = 0;
  PopScopeOp(&head);
  *Stop = p;
  if (EFI_ERROR(status)) return status;
  EXPR_VALUE value, extra;
  // The stack must have been empty at the start for this count to mean anything;
  // EvaluateIfrExpression clears it and RuleRef sets the operands aside.
  if (EFI_ERROR(PopExpressionValue(&value))) return EFI_ACCESS_DENIED;
  if (!EFI_ERROR(PopExpressionValue(&extra))) return EFI_INVALID_PARAMETER;
  *Result = value;
  return EFI_SUCCESS;
}

}  // namespace

// *Length covers the head op, its expression and a directly following END. A VALUE op of 2 bytes,
// a UINT8 of 3 and an END of 2 give 7. After a failure it is 0.
EFI_STATUS EvaluateIfrExpression(const CONTROL_INFO *Control, EXPR_VALUE *Result, UINTN *Length) {
  if (!Result || !Length) return EFI_INVALID_PARAMETER;
  *Result = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
  *Length = 0;
  if (!Control || !Control->Condition) return EFI_INVALID_PARAMETER;
  const UINT8 *head = Control->Condition;
  const UINT8 *end = FindFormsPackageEnd(head);
  if (!end || !IfrOpFits(head, end)) return EFI_INVALID_PARAMETER;
  // An op that starts no evaluation is not an error: the result is type 8 and the length 0.
  if (!IsHeadOp(head[0])) return EFI_SUCCESS;
  ResetExpressionValues();
  // Saved and put back on both outcomes; a value left behind would make later question lookups
  // follow the check-op rule.
  const UINT8 *savedCheckOp = gCurrentCheckOp;
  if (head[0] == EFI_IFR_NO_SUBMIT_IF_OP || head[0] == EFI_IFR_INCONSISTENT_IF_OP) gCurrentCheckOp = head;
  const UINT8 *stop = head;
  EFI_STATUS status = RunExpression(Control, head[0], IfrNextOp(head), end, &stop, Result);
  gCurrentCheckOp = savedCheckOp;
  // Leaves no operands behind for whoever uses the shared stack next.
  ResetExpressionValues();
  if (EFI_ERROR(status)) {
    *Result = ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
    return status;
  }
  // The END that closes an INCONSISTENT_IF, NO_SUBMIT_IF or VALUE belongs to it.
  if (IfrOpFits(stop, end) && stop[0] == EFI_IFR_END_OP) stop = IfrNextOp(stop);
  *Length = (UINTN)(stop - head);
  return EFI_SUCCESS;
}

// Measures the condition op plus its expression by scope nesting alone, without evaluating; 0
// means malformed or not a condition.
UINTN GetConditionScopeLength(const UINT8 *Op) {
  if (!Op) return 0;
  const UINT8 *end = FindFormsPackageEnd(Op);
  if (!end || !IfrOpFits(Op, end) || !IfrIsConditionOp(Op[0])) return 0;
  const UINT8 *p = IfrNextOp(Op);
  UINTN depth = 0;
  // At least one op is taken. If it opens no scope, it is the whole expression: SUPPRESS_IF (2)
  // and EQ_ID_VAL (6) give 8. If it does, the walk runs to its END: with a NOT (2) and the END (2)
  // added, 12.
  do {
    if (!IfrOpFits(p, end)) return 0;
    if (p[0] == EFI_IFR_END_OP) {
      // The test keeps depth from wrapping when the first op is itself an END.
      if (depth) depth--;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
    p = IfrNextOp(p);
  } while (depth > 0);
  return (UINTN)(p - Op);
}

// --- Module state ----------------------------------------------------------------------------

VOID ForgetScratchStrings(EFI_HII_HANDLE HiiHandle) {
  for (UINTN i = 0; i < gScratch.Count; i++) {
    if (gScratch.Lists[i].HiiHandle != (UINT64)(UINTN)HiiHandle) continue;
    // The last entry fills the gap, so the order changes but the entries stay contiguous. Ending
    // here is right because ScratchOf makes at most one entry per handle.
    gScratch.Lists[i] = gScratch.Lists[gScratch.Count - 1];
    gScratch.Count--;
    return;
  }
}

VOID FreeIfrExpressionState(VOID) {
  // Must precede the call below, which drops the pointer without freeing it.
  FreeAndNullPointer(&gScratch.Lists);
  ForgetIfrExpressionState();
}

VOID ForgetIfrExpressionState(VOID) {
  // Only clears the table, so use this alone when the pool behind it no longer exists; otherwise
  // call FreeIfrExpressionState.
  gScratch = {};
  gCurrentCheckOp = nullptr;
  gEvaluationDepth = 0;
  gStringSlots = 0;
  gCollation = nullptr;
  gDevicePathToText = nullptr;
}
