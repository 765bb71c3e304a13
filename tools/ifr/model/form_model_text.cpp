// The form model as readable text (see form_model_text.h).
#include "tools/ifr/model/form_model_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/control_conditions.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"

namespace fwtools {

namespace {

// Turns the form model in gFormModel into plain text. FormModelText walks package lists, form
// sets, variables and pages in that order and hands each control record to ControlText, which
// builds its line from the naming helpers. ConditionsText and ExpressionText go back to the raw
// IFR ops that a control points into, so the forms packages must still be in memory. A control's
// state comes from the values the engine holds now, so it can change between two calls on the same
// model. Short pieces go through Format, while text of open length is joined as strings.
std::string Format(const char *format, ...) {
  // vsnprintf cuts what does not fit, so one piece holds at most 511 characters. Prompts, names
  // and expressions are therefore appended to the result as strings and not passed through a %s
  // here.
  char buf[512];
  va_list args;
  va_start(args, format);
  vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  return buf;
}

// The first three fields print as numbers and the last eight bytes in stored order, with a dash
// after the second of them, as GUIDs are usually written.
std::string GuidText(const EFI_GUID &g) {
  return Format("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3, g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
}

// Encodes each CHAR16 on its own and escapes line breaks and quotes, so that a prompt stays on one
// output line inside its quotes. A null pointer gives an empty string. The limit counts input
// characters, not the bytes written.
std::string Utf8(const CHAR16 *text, size_t max = 256) {
  std::string out;
  for (size_t i = 0; text && text[i] && i < max; i++) {
    char32_t c = text[i];
    if (c == u'\n') out += "\\n";
    else if (c == u'\r') out += "\\r";
    else if (c == u'"') out += "\\\"";
    else if (c < 0x80) out.push_back(char(c));
    else if (c < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC gives E2 82 AC.
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The package list's number (#1 first), or "-" for none.
std::string ListOf(UINT64 handle) {
  if (handle == 0) return "-";
  // The last slot of PackageLists is not counted as a list, hence the i + 1 test: with a
  // PackageListCount of 3 the possible answers are #1 and #2.
  for (UINTN i = 0; i < gFormModel.PackageListCount; i++)
    if (gFormModel.PackageLists[i].HiiHandle == handle && i + 1 < gFormModel.PackageListCount)
      return Format("#%u", (unsigned)(i + 1));
  // Tested after the search, so a list that really has this handle value is still shown by its
  // number.
  if (handle == 0xFFFF) return "removed";
  return "?";
}

// A string of a package list in en-US, quoted; just the id when it has no text.
std::string StringText(UINT64 handle, UINT16 id) {
  if (id == 0) return "-";
  // The lookup returns a buffer that this function has to free. Its text is copied into the result
  // first.
  CHAR16 *text = handle ? GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)handle, id, u"en-US") : nullptr;
  std::string out = text ? std::string("\"").append(Utf8(text)).append("\"") : Format("0x%04X", id);
  FreePoolBuffer(text);
  return out;
}

// The result is a string literal, so callers may keep the pointer and pass it to Format. A kind
// without a case prints as "?".
const char *KindName(UINT16 kind) {
  switch (kind) {
    case CONTROL_KIND_NONE: return "NONE";
    case CONTROL_KIND_SUBMENU: return "SUBMENU";
    case CONTROL_KIND_STATIC_TEXT: return "STATIC_TEXT";
    case CONTROL_KIND_TEXT: return "TEXT";
    case CONTROL_KIND_DATE: return "DATE";
    case CONTROL_KIND_TIME: return "TIME";
    case CONTROL_KIND_ONE_OF: return "ONE_OF";
    case CONTROL_KIND_SUBTITLE: return "SUBTITLE";
    case CONTROL_KIND_INCONSISTENT: return "INCONSISTENT";
    case CONTROL_KIND_CHECKBOX: return "CHECKBOX";
    case CONTROL_KIND_NUMERIC: return "NUMERIC";
    case CONTROL_KIND_PASSWORD: return "PASSWORD";
    case CONTROL_KIND_PAGE_TABS: return "PAGE_TABS";
    case CONTROL_KIND_ORDERED_LIST: return "ORDERED_LIST";
    case CONTROL_KIND_STRING: return "STRING";
    case CONTROL_KIND_NO_SUBMIT: return "NO_SUBMIT";
    case CONTROL_KIND_ACTION: return "ACTION";
    case CONTROL_KIND_RESET_BUTTON: return "RESET_BUTTON";
    case CONTROL_KIND_RULE: return "RULE";
    case CONTROL_KIND_PAGE_LINK: return "PAGE_LINK";
    case CONTROL_KIND_MARKED_CHECKBOX: return "MARKED_CHECKBOX";
    default: return "?";
  }
}

std::string ControlFlags(UINT32 f) {
  std::string out;
  // Puts the separator before a name only when something is already there, so the result has no
  // leading or trailing bar.
  auto add = [&](const char *name) { out += out.empty() ? name : std::string("|") + name; };
  if (f & CONTROL_FLAG_READ_ONLY) add("read-only");
  if (f & CONTROL_FLAG_INTERACTIVE) add("interactive");
  if (f & CONTROL_FLAG_RESET_REQUIRED) add("reset");
  if (f & CONTROL_FLAG_DEFAULT_EXPRESSION) add("default-expression");
  if (f & CONTROL_FLAG_REFRESH_ID) add("refresh-group");
  if (f & CONTROL_FLAG_VALUE_EXPRESSIONS) add("value-expressions");
  // Access and refresh are numbers packed into the flag word, not single bits, so they are masked,
  // shifted down and printed with their value. Zero is left out: a read-only control with access 2
  // gives "read-only|access2".
  UINT32 access = (f & CONTROL_FLAG_ACCESS_MASK) >> CONTROL_FLAG_ACCESS_SHIFT;
  if (access) out.append(out.empty() ? "" : "|").append(Format("access%u", access));
  UINT32 refresh = (f & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT;
  if (refresh) out.append(out.empty() ? "" : "|").append(Format("refresh%u", refresh));
  return out.empty() ? "-" : out;
}

std::string PageFlags(UINT32 f) {
  std::string out;
  auto add = [&](const char *name) { out += out.empty() ? name : std::string("|") + name; };
  if (f & PAGE_FLAG_UNDESCRIBED) add("undescribed");
  if (f & PAGE_FLAG_MODAL) add("modal");
  if (f & PAGE_FLAG_DRIVER_TOP) add("driver-top");
  if (f & PAGE_FLAG_FORM_MAP) add("form-map");
  return out.empty() ? "-" : out;
}

std::string VariableFlags(UINT32 f) {
  std::string out;
  auto add = [&](const char *name) { out += out.empty() ? name : std::string("|") + name; };
  if (f & VARIABLE_FLAG_EFI_VARSTORE) add("efi");
  if (f & VARIABLE_FLAG_NAME_VALUE) add("name-value");
  if (f & VARIABLE_FLAG_CACHE_ONLY) add("cache-only");
  if (f & VARIABLE_FLAG_NEVER_WRITTEN) add("never-written");
  // A variable with none of these marks is called "buffer", where the other two flag helpers print
  // a dash.
  return out.empty() ? "buffer" : out;
}

// A value as a number (up to 8 bytes, little-endian) or as hex bytes.
std::string ValueText(const UINT8 *bytes, UINT16 width) {
  if (width <= 8) {
    UINT64 v = 0;
    // The cast comes before the shift because a shift by 32 or more needs a 64-bit operand. The
    // bytes 34 12 give 0x1234, and a width of 0 gives 0x0.
    for (UINT16 i = 0; i < width; i++) v |= (UINT64)bytes[i] << (8 * i);
    return Format("0x%llX", (unsigned long long)v);
  }
  std::string out;
  // Wide values keep their storage order and stop after 24 bytes, with dots to mark the cut.
  for (UINT16 i = 0; i < width && i < 24; i++) out += Format("%02X", bytes[i]);
  if (width > 24) out += "...";
  return out;
}

// --- Expressions -------------------------------------------------------------------------

const char *BinaryName(UINT8 op) {
  switch (op) {
    case EFI_IFR_AND_OP: return "and";
    case EFI_IFR_OR_OP: return "or";
    case EFI_IFR_EQUAL_OP: return "==";
    case EFI_IFR_NOT_EQUAL_OP: return "!=";
    case EFI_IFR_GREATER_THAN_OP: return ">";
    case EFI_IFR_GREATER_EQUAL_OP: return ">=";
    case EFI_IFR_LESS_THAN_OP: return "<";
    case EFI_IFR_LESS_EQUAL_OP: return "<=";
    case EFI_IFR_BITWISE_AND_OP: return "&";
    case EFI_IFR_BITWISE_OR_OP: return "|";
    case EFI_IFR_SHIFT_LEFT_OP: return "<<";
    case EFI_IFR_SHIFT_RIGHT_OP: return ">>";
    case EFI_IFR_ADD_OP: return "+";
    case EFI_IFR_SUBTRACT_OP: return "-";
    case EFI_IFR_MULTIPLY_OP: return "*";
    case EFI_IFR_DIVIDE_OP: return "/";
    case EFI_IFR_MODULO_OP: return "%";
    default: return nullptr;
  }
}

// The expression that follows a condition op, in infix form; the walk ends at the first op
// that is not part of an expression.
std::string ExpressionText(const UINT8 *condition, const UINT8 *end) {
  std::vector<std::string> stack;
  auto pop = [&]() {
    // An operator with too few operands gets "?" in place of the lacking one, so a damaged
    // expression still prints.
    if (stack.empty()) return std::string("?");
    std::string s = stack.back();
    stack.pop_back();
    return s;
  };
  // Starts at the op after the one passed in. A caller must therefore pass the op that precedes
  // the expression, not the expression's first op.
  for (const UINT8 *p = IfrNextOp(condition); p < end && IfrOpFits(p, end); p = IfrNextOp(p)) {
    UINT8 op = p[0];
    if (const char *name = BinaryName(op)) {
      // The right operand was pushed last and so comes off first. The two declarators are
      // evaluated in order, which matters for subtract, shift and compare: 5, 3, subtract gives
      // "(5 - 3)".
      std::string right = pop(), left = pop();
      stack.push_back("(" + left + " " + name + " " + right + ")");
      continue;
    }
    switch (op) {
      case EFI_IFR_EQ_ID_VAL_OP:
        stack.push_back(Format("q0x%04X == %u", IfrU16(p, 2), IfrU16(p, 4)));
        continue;
      case EFI_IFR_EQ_ID_ID_OP:
        stack.push_back(Format("q0x%04X == q0x%04X", IfrU16(p, 2), IfrU16(p, 4)));
        continue;
      case EFI_IFR_EQ_ID_VAL_LIST_OP: {
        UINT32 count = IfrEqIdValListCount(p);
        std::string s = Format("q0x%04X in {", IfrU16(p, 2));
        // The values are 16-bit and start at byte 6, so value i is at 6 + 2 * i. The comma goes
        // before each value but the first, as in "q0x0012 in {1,3}".
        for (UINT32 i = 0; i < count; i++) s += Format(i ? ",%u" : "%u", IfrU16(p, 6 + 2 * i));
        stack.push_back(s + "}");
        continue;
      }
      case EFI_IFR_NOT_OP: stack.push_back("not " + pop()); continue;
      case EFI_IFR_TRUE_OP: stack.push_back("true"); continue;
      case EFI_IFR_FALSE_OP: stack.push_back("false"); continue;
      case EFI_IFR_ZERO_OP: stack.push_back("0"); continue;
      case EFI_IFR_ONE_OP: stack.push_back("1"); continue;
      case EFI_IFR_ONES_OP: stack.push_back("ones"); continue;
      case EFI_IFR_UINT8_OP: stack.push_back(Format("%u", IfrU8(p, 2))); continue;
      case EFI_IFR_UINT16_OP: stack.push_back(Format("%u", IfrU16(p, 2))); continue;
      case EFI_IFR_UINT32_OP: stack.push_back(Format("%u", IfrU32(p, 2))); continue;
      case EFI_IFR_UINT64_OP: stack.push_back(Format("%llu", (unsigned long long)IfrU64(p, 2))); continue;
      case EFI_IFR_QUESTION_REF1_OP: stack.push_back(Format("q0x%04X", IfrU16(p, 2))); continue;
      case EFI_IFR_THIS_OP: stack.push_back("this"); continue;
      case EFI_IFR_RULE_REF_OP: stack.push_back(Format("rule%u", IfrU8(p, 2))); continue;
      case EFI_IFR_VERSION_OP: stack.push_back("version"); continue;
      case EFI_IFR_UNDEFINED_OP: stack.push_back("undefined"); continue;
      case EFI_IFR_STRING_REF1_OP: stack.push_back(Format("string0x%04X", IfrU16(p, 2))); continue;
      default: break;
    }
    // Reached only from the default case, since the handled ops continue the loop. This break
    // leaves the loop, not the switch.
    break;
  }
  std::string out;
  // A complete expression leaves one text. Leftover operands are joined with semicolons so that
  // they stay visible.
  for (size_t i = 0; i < stack.size(); i++) out += (i ? " ; " : "") + stack[i];
  return out.empty() ? "?" : out;
}

const char *ConditionName(UINT8 op) {
  switch (op) {
    case EFI_IFR_SUPPRESS_IF_OP: return "suppress-if";
    case EFI_IFR_GRAY_OUT_IF_OP: return "gray-out-if";
    case EFI_IFR_DISABLE_IF_OP: return "disable-if";
    case EFI_IFR_NO_SUBMIT_IF_OP: return "no-submit-if";
    case EFI_IFR_INCONSISTENT_IF_OP: return "inconsistent-if";
    default: return "condition";
  }
}

// Every condition that encloses the control: from its outermost condition op to its own op,
// the condition scopes still open when the control is reached.
std::string ConditionsText(const CONTROL_INFO *c) {
  const UINT8 *condition = c->Condition;
  // No condition adds nothing to the control's line.
  if (!condition) return "";
  // The package end bounds the walks below. Without it the ops cannot be read, so a note is
  // printed instead.
  const UINT8 *end = FindFormsPackageEnd(condition);
  if (!end) return " [condition outside the model]";
  // For a rule, Condition is the first op of the expression itself. ExpressionText skips the op it
  // is given, so it gets the three-byte rule op just before.
  if (c->Kind == CONTROL_KIND_RULE) return std::string(" rule: ") + ExpressionText(condition - 3, end);
  const UINT8 *target = c->QuestionOp;
  // With no later question op there is no range to walk, so only the condition that the record
  // points at is printed.
  if (!target || target < condition) {
    return std::string(" condition: ") + ConditionName(condition[0]) + "(" + ExpressionText(condition, end) + ")";
  }
  // A condition op whose scope is still open, with the nesting depth that its scope has. The depth
  // tells which END op closes it.
  struct Open {
    const UINT8 *op;
    size_t depth;
  };
  std::vector<Open> open;
  size_t depth = 0;
  for (const UINT8 *p = condition; p < target && IfrOpFits(p, end); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      // Compare before lowering the depth. With suppress-if at depth 1 and gray-out-if at depth 2,
      // the first END at depth 2 removes gray-out-if and leaves suppress-if open. An END of some
      // other scope finds a different depth and removes nothing.
      if (!open.empty() && open.back().depth == depth) open.pop_back();
      // The depth is unsigned, so a surplus END must not take it below zero.
      if (depth) depth--;
      continue;
    }
    // Ops with a scope raise the depth whatever they are, because each has its own END. Only
    // conditions are remembered.
    if (IfrOpHasScope(p)) {
      depth++;
      if (IfrIsConditionOp(p[0])) open.push_back({p, depth});
    }
  }
  std::string out;
  // The list runs from the outermost condition to the innermost, as in " conditions:
  // suppress-if(...) > gray-out-if(...)".
  for (const Open &o : open)
    out += std::string(out.empty() ? " conditions: " : " > ") + ConditionName(o.op[0]) + "(" + ExpressionText(o.op, end) + ")";
  return out;
}

// What the control's conditions make of it for the values the engine holds now. The two
// check records say whether their check fails.
const char *StateName(UINT8 code) {
  switch (code) {
    case CONDITION_NONE: return "shown";
    case CONDITION_SUPPRESS: return "hidden";
    case CONDITION_GRAYOUT: return "grayed";
    case CONDITION_INCONSISTENT: return "inconsistent";
    case CONDITION_NO_SUBMIT: return "no-submit";
    default: return "?";
  }
}

std::string ControlText(UINT32 position, UINT32 offset, const CONTROL_INFO *c, UINT64 pageHandle) {
  std::string s = Format("  [%u] %s", position, KindName(c->Kind));
  // A control without a handle of its own takes its strings from the package list of its page.
  UINT64 handle = c->HiiHandle ? c->HiiHandle : pageHandle;
  UINT16 prompt = c->PromptStringId;
  // A REF record may come without a prompt id, in which case it is read from the op, right after
  // the two-byte op header.
  if (!prompt && c->QuestionOp && c->QuestionOp[0] == EFI_IFR_REF_OP) prompt = IfrU16(c->QuestionOp, 2);
  s.append(" ").append(StringText(handle, prompt));
  if (c->QuestionId) s += Format(" question 0x%04X", c->QuestionId);
  // REF and ACTION also count as question ops, but they get no variable, offset or width here.
  if (c->QuestionOp && IfrIsQuestionOp(c->QuestionOp[0]) && c->QuestionOp[0] != EFI_IFR_REF_OP &&
      c->QuestionOp[0] != EFI_IFR_ACTION_OP) {
    VARIABLE_INFO *v = GetVariableInfo(c->VariableIndex);
    // GetQuestionVarOffset is given only the op and takes the page from the model. The control's
    // page is set for the call and the old one put back, so that printing leaves the current page
    // as it was.
    UINT32 saved = gFormModel.CurrentPageIndex;
    gFormModel.CurrentPageIndex = c->PageIndex;
    UINT16 varOffset = GetQuestionVarOffset(c->QuestionOp);
    gFormModel.CurrentPageIndex = saved;
    s += Format(" variable %u", c->VariableIndex);
    if (v) s.append(" \"").append(Utf8(v->Name, VARIABLE_NAME_CHARS)).append("\"");
    UINT16 width = GetControlValueWidth(c);
    // A control record that gives no width falls back to the width worked out from the op.
    s += Format(" offset 0x%X width %u", varOffset, width ? width : GetQuestionWidth(c->QuestionOp));
    UINT8 op = c->QuestionOp[0];
    // DATE and TIME have their flags at the same offset, so one structure serves both. The field
    // is checked first because an op can be too short to hold it.
    if ((op == EFI_IFR_DATE_OP || op == EFI_IFR_TIME_OP) && IfrHasField(c->QuestionOp, offsetof(EFI_IFR_DATE, Flags), 1)) {
      UINT8 storage = c->QuestionOp[offsetof(EFI_IFR_DATE, Flags)] & EFI_QF_DATE_STORAGE;
      if (storage == QF_DATE_STORAGE_TIME) s += " (kept in the clock)";
      if (storage == QF_DATE_STORAGE_WAKEUP) s += " (kept in the wake-up timer)";
    }
  }
  if (c->TargetPageIndex != CONTROL_TARGET_NONE) s += Format(" -> page %u", c->TargetPageIndex);
  if (c->RefQuestionId) s += Format(" (question 0x%04X)", c->RefQuestionId);
  s.append(" flags ").append(ControlFlags(c->Flags));
  s.append(" state ").append(StateName(EvaluateControlCondition(const_cast<CONTROL_INFO *>(c))));
  if (c->DevicePathStringId) s += Format(" device-path 0x%04X", c->DevicePathStringId);
  if (c->DefaultWidth) {
    UINT16 w = c->DefaultWidth;
    // The defaults follow each other without gaps: manufacturing value, standard value, then
    // DefaultCount entries of a 2-byte store id and a value. With width 2 and two entries, the
    // values are at 0 and 2 and the entries at 4 and 8.
    s += " defaults mfg " + ValueText(c->Defaults, w) + " std " + ValueText(c->Defaults + w, w);
    const UINT8 *entry = c->Defaults + 2 * w;
    for (UINT8 k = 0; k < c->DefaultCount; k++, entry += 2 + w) {
      UINT16 store;
      // Copied bytewise because an entry may start at an odd address: with width 1 the second one
      // is at 5.
      memcpy(&store, entry, 2);
      s += Format(k ? ", 0x%04X=" : " [0x%04X=", store) + ValueText(entry + 2, w);
    }
    if (c->DefaultCount) s += "]";
  }
  s += ConditionsText(c);
  (void)offset;
  return s + "\n";
}

}  // namespace

std::string FormModelText() {
  std::string out;
  UINT32 pages = GetPageCount();
  UINT32 variables = GetVariableCount();
  UINT32 formSets = IndexTableCount(gFormModel.FormSetTable);
  // PackageListCount includes one slot that is not a list. The test for zero keeps the unsigned
  // subtraction from wrapping.
  UINTN lists = gFormModel.PackageListCount ? gFormModel.PackageListCount - 1 : 0;
  out += Format("form model: %u pages, %u variables, %u form sets, %u package lists%s\n", pages, variables, formSets,
                (unsigned)lists, gFormModel.Parsed ? "" : " (template only)");
  for (UINTN i = 0; i < lists; i++) {
    const PACKAGE_LIST_ENTRY &e = gFormModel.PackageLists[i];
    UINT32 length = 0;
    // The package header keeps its length in the low 24 bits and its type in the top byte, hence
    // the mask below: 0x02000123 means 0x123 bytes. A list without forms shows 0.
    if (e.FormsPackage) memcpy(&length, e.FormsPackage, 4);
    out += Format("package list #%u: class 0x%X subclass 0x%X forms %u bytes%s\n", (unsigned)(i + 1), e.Class,
                  e.SubClass, length & 0xFFFFFF, e.FormsPackage ? "" : " (no forms)");
  }
  for (UINT32 i = 0; i < formSets; i++) {
    FORM_SET_RECORD r;
    // Offsets count from the start of the table. The record is copied out, so its alignment there
    // does not matter.
    memcpy(&r, (const UINT8 *)gFormModel.FormSetTable + gFormModel.FormSetTable->Offsets[i], sizeof(r));
    out += Format("form set %u: ", i) + GuidText(r.Guid) + Format(" class 0x%X subclass 0x%X\n", r.Class, r.SubClass);
  }
  for (UINT32 i = 0; i < variables; i++) {
    VARIABLE_INFO *v = GetVariableInfo(i);
    out += Format("variable %u: \"", i) + Utf8(v->Name, VARIABLE_NAME_CHARS) + "\" " + GuidText(v->Guid) +
           Format(" size %u varstore 0x%X attributes 0x%X ", v->Size, v->VarstoreId, v->Attributes) +
           VariableFlags(v->Flags) + " list " + ListOf(v->HiiHandle);
    if (v->NameStringId) out += Format(" name-string 0x%04X", v->NameStringId);
    out += "\n";
  }
  for (UINT32 p = 0; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page) continue;
    out += Format("page %u: form %u ", p, page->FormId) + StringText(page->HiiHandle, page->TitleStringId) +
           " list " + ListOf(page->HiiHandle) +
           Format(" form-set %u parent %u flags ", page->FormSetIndex, page->ParentPageIndex) +
           PageFlags(page->Flags) + Format(" controls %u\n", page->ControlCount);
    // Controls are listed for a parsed model only. In a template their op pointers are offsets
    // into a package, which ControlText would follow as addresses.
    if (!gFormModel.Parsed || !gFormModel.ControlArea) continue;
    for (UINT32 c = 0; c < page->ControlCount; c++) {
      UINT32 offset = page->ControlOffsets[c];
      // Root entries are preceded by entries that name the first record of the area.
      if (p == 0 && offset == 0) out += "  (first record of the control area)\n";
      out += ControlText(c, offset, (const CONTROL_INFO *)(gFormModel.ControlArea + offset), page->HiiHandle);
    }
  }
  return out;
}

}  // namespace fwtools
