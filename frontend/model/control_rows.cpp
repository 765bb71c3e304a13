// The engine's controls as rows of the graphical pages.
//
// Every control becomes a control-row group: a list container holding the prompt and, for
// questions, a value node whose widget class, value kind and data-item kind follow the
// control's kind. One-of values carry their option list. Special controls (the boot,
// driver and legacy orders, the language list, boot menu entries, legacy groups, the
// form-set list) are templates: each is copied once per entry it stands for, every copy
// with its own compare value, prompt and options, and every copy gets a row group of its
// own. The copies belong to their row groups (OwnsControlCopy on the group's descriptor);
// their IFR is a private copy of the forms engine (ExtendControlIfrBuffer), so that the
// engine's readers of conditions and options accept it.
#include "frontend/model/control_rows.h"

#include <string.h>

#include "common/format.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/option_lists.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "toolkit/data_items.h"

NODE_ROW_CALLBACK gFormControlHelpCallback = nullptr;

namespace {

// Offsets in the question header that every question op starts with.
constexpr UINT32 kPromptOffset = 2;
constexpr UINT32 kVarOffsetOffset = 10;
// The variable that stands for the language list: its instance count is always 1.
constexpr CHAR16 kLanguageCodesName[] = u"PlatformLangCodes";
// What InstanceCompareValue answers for an instance whose condition compares nothing.
constexpr UINT16 kDisabledMarker = 0xFFFE;

// --- Nodes ---------------------------------------------------------------------------------

// A row node bound to the control: descriptor NODE_KIND_CONTROL with the item kind, and
// pending level 4. Null when the pool refuses.
LAYOUT_NODE *MakeControlNode(UINT32 NodeType, INT32 NodeKey, UINT32 ItemKind, CONTROL_INFO *Control) {
  LAYOUT_NODE *node = AllocateLayoutNode(NodeType, NodeKey);
  if (!node) return nullptr;
  node->Descriptor = AllocateNodeDescriptor(NODE_KIND_CONTROL, ItemKind, Control);
  if (!node->Descriptor) {
    node->Descriptor = NODE_NO_DESCRIPTOR;
    FreeLayoutTree(node);
    return nullptr;
  }
  node->PendingLevel = NODE_UPDATE_CONTENT;
  return node;
}

BOOLEAN IsSubtitleOp(const CONTROL_INFO *Control) {
  return Control->QuestionOp != nullptr && Control->QuestionOp[0] == EFI_IFR_SUBTITLE_OP;
}

INT32 PromptKey(const CONTROL_INFO *Control) {
  if (IsSubtitleOp(Control)) return NODE_KEY_SUBTITLE;
  switch (Control->Kind) {
    case CONTROL_KIND_TEXT: return NODE_KEY_TEXT_PROMPT;
    case CONTROL_KIND_CHECKBOX: return NODE_KEY_CHECKBOX_PROMPT;
    case CONTROL_KIND_ONE_OF: return NODE_KEY_ONE_OF_PROMPT;
    default: return NODE_KEY_PROMPT;
  }
}

// Kinds that are checks or expressions of the form, not something shown: no row.
BOOLEAN MakesNoRow(const CONTROL_INFO *Control) {
  switch (Control->Kind) {
    case CONTROL_KIND_NONE:  // LOCKED and MODAL_TAG markers
    case CONTROL_KIND_INCONSISTENT:
    case CONTROL_KIND_INCONSISTENT_IF:
    case CONTROL_KIND_NO_SUBMIT:
    case CONTROL_KIND_RULE:
      return TRUE;
    default:
      return Control->QuestionOp == nullptr;
  }
}

// --- Numeric value kinds -------------------------------------------------------------------

// 0-3 for storage widths 1, 2, 4 and 8.
UINT32 WidthRank(UINT16 Width) {
  if (Width <= 1) return 0;
  if (Width <= 2) return 1;
  if (Width <= 4) return 2;
  return 3;
}

VOID DescribeNumeric(LAYOUT_NODE *Node, const CONTROL_INFO *Control) {
  const UINT8 *op = Control->QuestionOp;
  UINT32 rank = WidthRank(op ? GetQuestionWidth(op) : 1);
  // Display flags 0 (signed decimal) only mean something on a NUMERIC op.
  BOOLEAN isSigned = op != nullptr && op[0] == EFI_IFR_NUMERIC_OP &&
                     (IfrU8(op, offsetof(EFI_IFR_NUMERIC, Flags)) & EFI_IFR_DISPLAY) == EFI_IFR_DISPLAY_INT_DEC;
  if (isSigned) {
    Node->ValueKind = VALUE_KIND_INT8 + rank;
    Node->DataItemKind = DATA_ITEM_INT_RANGE8 + rank;
  } else {
    Node->ValueKind = VALUE_KIND_UINT8 + rank;
    Node->DataItemKind = DATA_ITEM_UINT_RANGE8 + rank;
  }
}

VOID SetValueNode(LAYOUT_NODE *Node, UINT32 ValueKind, UINT32 DataItemKind, UINT32 NodeType, INT32 Key,
                  BOOLEAN Selectable) {
  Node->ValueKind = ValueKind;
  Node->DataItemKind = DataItemKind;
  Node->NodeType = NodeType;
  Node->NodeKey = Key;
  Node->Selectable = Selectable ? 1 : 0;
}

// --- Special-control instances ---------------------------------------------------------------

// The IFR an instance takes along: from the control's first op to the END that closes its
// question op's scope (the question op alone when it opens none), inside the forms package
// that holds it. *Tail and *TailBytes are what follows the question op up to that END
// included. FALSE when the question op does not fit or its scope runs past the package.
BOOLEAN MeasureInstanceScope(const CONTROL_INFO *Control, const UINT8 **Tail, UINTN *TailBytes) {
  const UINT8 *op = Control->QuestionOp;
  const UINT8 *end = FindFormsPackageEnd(op);
  if (!end || !IfrOpFits(op, end)) return FALSE;
  const UINT8 *stop = IfrNextOp(op);
  if (IfrOpHasScope(op)) {
    const UINT8 *close = IfrScopeEnd(op, end);
    if (!close) return FALSE;
    stop = IfrNextOp(close);
  }
  if (Control->Condition && (Control->Condition >= op || FindFormsPackageEnd(Control->Condition) != end))
    return FALSE;
  *Tail = IfrNextOp(op);
  *TailBytes = (UINTN)(stop - *Tail);
  return TRUE;
}

// A copy of the control (record and defaults) with a private copy of its IFR scope; the
// record is the caller's (pool), the IFR copy the forms engine's. Null when the pool
// refuses or the IFR cannot be copied.
CONTROL_INFO *CopyInstance(const CONTROL_INFO *Control, const UINT8 *Tail, UINTN TailBytes) {
  UINTN size = CONTROL_INFO_SIZE(Control->DefaultWidth, Control->DefaultCount);
  CONTROL_INFO *copy = (CONTROL_INFO *)AllocateCopyPool(size, Control);
  if (!copy) return nullptr;
  // Room for the scope after the question op, counted in option ops.
  UINT32 options = (UINT32)((TailBytes + sizeof(EFI_IFR_ONE_OF_OPTION) - 1) / sizeof(EFI_IFR_ONE_OF_OPTION));
  UINT8 *question = ExtendControlIfrBuffer(options, copy);
  if (!question) {
    FreePoolBuffer(copy);
    return nullptr;
  }
  memcpy(question + IfrOpLength(question), Tail, TailBytes);
  return copy;
}

// Writes the compare value into the copy's equality op (EQ_ID_VAL's value, or the first
// value of an EQ_ID_VAL_LIST). Only an op inside the copy's own IFR is written.
VOID SetInstanceCompareValue(CONTROL_INFO *Copy, UINT16 Value) {
  UINT32 variable = GetConditionQuestionVarIndex(Copy);
  UINT8 *op = (UINT8 *)FindConditionEqualityOp(Copy, &variable, nullptr);
  if (!op || !FindControlIfrCopyEnd(op)) return;
  UINT32 at = 0;
  if (op[0] == EFI_IFR_EQ_ID_VAL_OP) {
    at = offsetof(EFI_IFR_EQ_ID_VAL, Value);
  } else if (op[0] == EFI_IFR_EQ_ID_VAL_LIST_OP && IfrEqIdValListCount(op) > 0) {
    at = offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList);
  } else {
    return;
  }
  if (IfrHasField(op, at, 2)) memcpy(op + at, &Value, 2);
}

// The copy's compare value (as written above); kDisabledMarker when it has none.
UINT16 InstanceCompareValue(const CONTROL_INFO *Instance) {
  UINT16 value = GetConditionCompareValue(Instance, nullptr);
  return value == CONDITION_COMPARE_NONE ? kDisabledMarker : value;
}

// Writes a u16 field of the instance's own question op.
VOID SetInstanceOpField(CONTROL_INFO *Instance, UINT32 Offset, UINT16 Value) {
  UINT8 *op = Instance->QuestionOp;
  if (!op || !FindControlIfrCopyEnd(op) || !IfrHasField(op, Offset, 2)) return;
  memcpy(op + Offset, &Value, 2);
}

VOID SetInstancePrompt(CONTROL_INFO *Instance, UINT16 StringId) {
  Instance->PromptStringId = StringId;
  if (Instance->QuestionOp && IfrIsQuestionOp(Instance->QuestionOp[0]))
    SetInstanceOpField(Instance, kPromptOffset, StringId);
}

// Adds Text to the instance's package and makes it the instance's prompt.
VOID SetInstancePromptText(CONTROL_INFO *Instance, const CHAR16 *Text) {
  if (!Text) return;
  EFI_STRING_ID id = NewStringAllLanguages((EFI_HII_HANDLE)(UINTN)Instance->HiiHandle, Text);
  if (id != 0xFFFF && id != 0) SetInstancePrompt(Instance, id);
}

// "Boot Option #%d" with the instance number: a new pool string, or null.
CHAR16 *FormatInstancePrompt(const CONTROL_INFO *Instance, UINT32 Number) {
  UINT16 promptId = GetPromptStringId(Instance->QuestionOp);
  CHAR16 *prompt = promptId ? GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Instance->HiiHandle, promptId, nullptr)
                            : nullptr;
  const CHAR16 *format = prompt ? prompt : u" ";
  UINTN chars = WideStringLength(format) + 32;
  CHAR16 *text = (CHAR16 *)AllocateZeroedPoolBuffer(chars * sizeof(CHAR16));
  if (text) {
    BOOLEAN wide = FALSE;
    // The prompt is a format only when the number is all it asks for; a prompt asking for
    // more (a string, a pointer, two numbers) is shown as it is written.
    if (!FormatAsksOnlyForNumbers(format, 1, &wide))
      CopyWideStringN(text, chars, format);
    else if (wide)
      FormatWideString(text, chars * sizeof(CHAR16), format, (UINT64)Number);
    else
      FormatWideString(text, chars * sizeof(CHAR16), format, Number);
  }
  FreePoolBuffer(prompt);
  return text;
}

// The boot or driver option at table position i carries the hidden flag.
BOOLEAN OptionIsHidden(UINT32 TestedVariable, UINTN Position) {
  if (TestedVariable == VARIABLE_INDEX_DRIVER_COUNT)
    return Position < gDriverOptionCount && gDriverOptions && (gDriverOptions[Position].Attributes & LOAD_OPTION_HIDDEN);
  return Position < gBootOptionCount && gBootOptions && (gBootOptions[Position].Attributes & LOAD_OPTION_HIDDEN);
}

UINTN OptionCountFor(UINT32 TestedVariable) {
  return TestedVariable == VARIABLE_INDEX_DRIVER_COUNT ? gDriverOptionCount : gBootOptionCount;
}

BOOLEAN IsOrderCountVariable(UINT32 Index) {
  return Index == VARIABLE_INDEX_BOOT_COUNT || Index == VARIABLE_INDEX_BOOT_MENU_COUNT ||
         Index == VARIABLE_INDEX_DRIVER_COUNT;
}

// The delete-option questions and their neighbours keep every instance.
BOOLEAN KeepsHiddenInstances(UINT32 VariableIndex) {
  return VariableIndex == VARIABLE_INDEX_DELETE_BOOT || VariableIndex == 10 || VariableIndex == 24 ||
         VariableIndex == VARIABLE_INDEX_DELETE_DRIVER;
}

// How many instances the template stands for: 1 for the language list, else the first u16
// of the tested variable.
UINT32 InstanceCount(UINT32 TestedVariable) {
  const VARIABLE_INFO *variable = GetVariableInfo(TestedVariable);
  if (!variable) return 0;
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  memcpy(name, variable->Name, sizeof(variable->Name));
  name[VARIABLE_NAME_CHARS] = 0;
  if (CompareWideString(name, kLanguageCodesName) == 0) return 1;
  UINT16 count = 0;
  if (EFI_ERROR(GetQuestionValue(TestedVariable, 0, sizeof(count), &count, 0))) return 0;
  return count;
}

// The instance's options by the record's type (the order builders of the engine).
VOID BuildInstanceOptions(CONTROL_INFO *Instance, const SPECIAL_ITEM_RECORD *Record, UINT16 Value, UINT32 Index) {
  BOOLEAN order = FALSE;
  switch (Record->Type) {
    case SPECIAL_ITEM_TYPE_BOOT_OPTION:
      order = TRUE;
      if (Instance->VariableIndex == VARIABLE_INDEX_BOOT_ORDER) BuildBootOrderOptions(Instance, Value);
      break;
    case SPECIAL_ITEM_TYPE_LEGACY_GROUP:
      order = TRUE;
      BuildLegacyGroupOptions(Instance, Value);
      break;
    case SPECIAL_ITEM_TYPE_DRIVER_OPTION:
      order = TRUE;
      if (Instance->VariableIndex == VARIABLE_INDEX_DRIVER_ORDER) BuildDriverOrderOptions(Instance, Value);
      break;
    case SPECIAL_ITEM_TYPE_LANGUAGE:
      if (gLanguageCount != 0) BuildLanguageOptions(Instance);
      break;
    default:
      break;
  }
  // The orders' conditions are run once for each later position (their value
  // expressions see the options just built).
  if (order && Index != 0) EvaluateControlCondition(Instance);
}

// Makes Instance the data of Group's descriptor and of its children's; the group owns it
// from now on (an instance it held before is freed).
VOID BindInstanceToGroup(LAYOUT_NODE *Group, CONTROL_INFO *Instance) {
  NODE_DESCRIPTOR *descriptor = Group->Descriptor;
  VOID *old = descriptor->Data;
  BOOLEAN ownedOld = descriptor->OwnsControlCopy != 0;
  descriptor->Data = Instance;
  descriptor->OwnsControlCopy = 1;
  // The children still pointing at the old record (or at the model's) see the new one,
  // so none is left pointing at freed memory.
  for (LAYOUT_NODE *child = Group->FirstChild; child; child = child->Next) {
    if (!NodeHasDescriptor(child) || child->Descriptor->Kind != NODE_KIND_CONTROL) continue;
    if (child->Descriptor->Data == old || !child->Descriptor->OwnsControlCopy) child->Descriptor->Data = Instance;
    RaiseNodeLevel(child, NODE_UPDATE_CONTENT);
  }
  RaiseNodeLevel(Group, NODE_UPDATE_CONTENT);
  if (ownedOld && old != Instance) FreePoolBuffer(old);
}

// --- Texts of special submenu instances ------------------------------------------------------

// The legacy group text of the v-th BBS option (hidden ones skipped while hiding is on).
CHAR16 *LegacyGroupText(UINT16 Value) {
  UINTN seen = 0;
  for (UINTN i = 0; gBootOptions && i < gBootOptionCount; i++) {
    const BOOT_OPTION *option = &gBootOptions[i];
    if (!IsLegacyBootOption(option)) continue;
    if (gHideNamelessEntries && (option->Attributes & LOAD_OPTION_HIDDEN)) continue;
    if (seen++ != Value) continue;
    UINT16 id;
    switch (LegacyOptionDeviceType(option)) {
      case 1: id = 108; break;  // "Floppy Drive BBS Priorities"
      case 2:                   // "Hard Drive BBS Priorities", or USB for a USB-described group
        id = (option->Name && CompareWideString(option->Name, u"USB") == 0) ? 111 : 106;
        break;
      case 3: id = 107; break;     // "CD/DVD ROM Drive BBS Priorities"
      case 4: id = 112; break;     // "PCMCIA Device BBS Priorities"
      case 5: id = 111; break;     // "USB Device BBS Priorities"
      case 6: id = 109; break;     // "Network Device BBS Priorities"
      case 0x80: id = 110; break;  // "BEV Device BBS Priorities"
      default: id = 113; break;    // "Unknown Device BBS Priorities"
    }
    return GetHiiStringWithFallback(DRIVER_OWN_PACKAGE, id, nullptr);
  }
  return nullptr;
}

// Entry v of the record list in variable index 4: its prompt, help and package.
VOID TakeRecordListEntry(CONTROL_INFO *Instance, UINT16 Value) {
  UINT64 size = 0;
  UINT8 *list = (UINT8 *)ReadVariableByIndex(4, &size);
  if (!list) return;
  if (size >= SPECIAL_RECORD_LIST_HEADER_BYTES) {
    UINT32 count = 0;
    memcpy(&count, list, sizeof(count));
    UINT64 room = (size - SPECIAL_RECORD_LIST_HEADER_BYTES) / sizeof(SPECIAL_RECORD_LIST_ENTRY);
    if (Value < count && Value < room) {
      SPECIAL_RECORD_LIST_ENTRY entry;
      memcpy(&entry, list + SPECIAL_RECORD_LIST_HEADER_BYTES + (UINTN)Value * sizeof(entry), sizeof(entry));
      Instance->HiiHandle = entry.HiiHandle;
      Instance->HelpStringId = entry.HelpStringId;
      SetInstancePrompt(Instance, entry.PromptStringId);
    }
  }
  FreePoolBuffer(list);
}

// The v-th driver form set's first page: its title (and help) and the instance's target.
VOID AdoptDriverFormSets(const CONTROL_INFO *Control, UINT32 TestedVariable) {
  UINT16 count = 0;
  UINT32 pages = GetPageCount();
  gFormModel.DynamicPageParent = (UINT16)Control->PageIndex;
  for (UINT32 p = 0; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || !(page->Flags & PAGE_FLAG_DRIVER_TOP)) continue;
    if (page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    if (page->ParentPageIndex == 0) page->ParentPageIndex = (UINT16)Control->PageIndex;
    count++;
  }
  SetQuestionValueQuiet(TestedVariable, 0, sizeof(count), &count);
}

CHAR16 *TakeFormSetEntry(CONTROL_INFO *Instance, UINT16 Value) {
  UINT32 seen = 0;
  UINT32 pages = GetPageCount();
  for (UINT32 p = 0; p < pages; p++) {
    const PAGE_INFO *page = GetPageInfo(p);
    if (!page || !(page->Flags & PAGE_FLAG_DRIVER_TOP)) continue;
    if (page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    if (seen++ != Value) continue;
    EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)page->HiiHandle;
    EFI_STRING_ID title = 0, help = 0;
    if (EFI_ERROR(GetFormSetTitleHelp(handle, &title, &help))) return nullptr;
    Instance->TargetPageIndex = (UINT16)p;
    if (help != 0) {
      CHAR16 *helpText = GetHiiStringWithFallback(handle, help, nullptr);
      if (helpText) {
        EFI_STRING_ID id = NewStringAllLanguages((EFI_HII_HANDLE)(UINTN)Instance->HiiHandle, helpText);
        if (id != 0xFFFF && id != 0) Instance->HelpStringId = id;
        FreePoolBuffer(helpText);
      }
    }
    return title ? GetHiiStringWithFallback(handle, title, nullptr) : nullptr;
  }
  return nullptr;
}

}  // namespace

// --- One-of option lists -----------------------------------------------------------------------

VOID FreeOneOfOptions(NODE_DESCRIPTOR *Descriptor) {
  if (!Descriptor || !Descriptor->OptionList) return;
  FreeAndNullPointer(&Descriptor->OptionList->Options);
  FreeAndNullPointer(&Descriptor->OptionList);
}

VOID LoadOneOfOptions(NODE_DESCRIPTOR *Descriptor) {
  if (!Descriptor) return;
  FreeOneOfOptions(Descriptor);
  if (Descriptor->Kind != NODE_KIND_CONTROL || !Descriptor->Data) return;
  const CONTROL_INFO *control = (const CONTROL_INFO *)Descriptor->Data;
  EFI_HII_HANDLE handle = nullptr;
  UINT16 *ids = nullptr;
  UINT64 *values = nullptr;
  UINT32 count = 0;
  UINT8 interactive = 0;
  UINT16 question = 0;
  EFI_STATUS status = GetOneOfOptionList(control, &handle, &ids, &values, &count, &interactive, &question);
  ONE_OF_OPTION_LIST *list = nullptr;
  if (!EFI_ERROR(status)) list = (ONE_OF_OPTION_LIST *)AllocateZeroedPoolBuffer(sizeof(*list));
  if (list) {
    // The list counts in 16 bits: options beyond that are not offered.
    UINT16 kept = count > MAX_UINT16 ? MAX_UINT16 : (UINT16)count;
    list->HiiHandle = (UINT64)(UINTN)handle;
    if (kept) list->Options = (ONE_OF_OPTION *)AllocateZeroedPoolBuffer(kept * sizeof(ONE_OF_OPTION));
    if (kept && !list->Options) {
      FreeAndNullPointer(&list);
    } else {
      list->Count = kept;
      for (UINT16 i = 0; i < kept; i++) {
        list->Options[i].StringId = ids[i];
        list->Options[i].Value = values[i];
      }
    }
  }
  Descriptor->OptionList = list;
  FreePoolBuffer(ids);
  FreePoolBuffer(values);
}

// --- Rows ------------------------------------------------------------------------------------

VOID DescribeControlAsGuiItem(LAYOUT_NODE *Node, CONTROL_INFO *Control) {
  if (!Node || !Control) return;
  switch (Control->Kind) {
    case CONTROL_KIND_SUBMENU:
    case CONTROL_KIND_ACTION:
      SetValueNode(Node, VALUE_KIND_TEXT, DATA_ITEM_STRING_LIMITS, NODE_TYPE_TEXT_LABEL, NODE_KEY_SUBMENU, TRUE);
      break;
    case CONTROL_KIND_STATIC_TEXT:
      SetValueNode(Node, VALUE_KIND_TEXT, DATA_ITEM_STRING_LIMITS, NODE_TYPE_TEXT_LABEL, NODE_KEY_PROMPT, FALSE);
      break;
    case CONTROL_KIND_TEXT:
      SetValueNode(Node, VALUE_KIND_TEXT, 0, NODE_TYPE_TEXT_LABEL, NODE_KEY_TEXT_VALUE, FALSE);
      break;
    case CONTROL_KIND_DATE:
      SetValueNode(Node, VALUE_KIND_DATE, DATA_ITEM_STRING_LIMITS, NODE_TYPE_DATE_PICKER, NODE_KEY_DATE_VALUE, FALSE);
      break;
    case CONTROL_KIND_TIME:
      SetValueNode(Node, VALUE_KIND_TIME, DATA_ITEM_STRING_LIMITS, NODE_TYPE_TIME_PICKER, NODE_KEY_TIME_VALUE, FALSE);
      break;
    case CONTROL_KIND_ONE_OF:
      SetValueNode(Node, VALUE_KIND_OPTION, DATA_ITEM_OPTION_LIST, NODE_TYPE_DROP_DOWN, NODE_KEY_ONE_OF_VALUE, TRUE);
      RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
      if (NodeHasDescriptor(Node)) LoadOneOfOptions(Node->Descriptor);
      break;
    case CONTROL_KIND_CHECKBOX:
      SetValueNode(Node, VALUE_KIND_BOOLEAN, 0, NODE_TYPE_TOGGLE_SWITCH, NODE_KEY_CHECKBOX_VALUE, TRUE);
      RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
      break;
    case CONTROL_KIND_NUMERIC:
      SetValueNode(Node, 0, 0, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, TRUE);
      DescribeNumeric(Node, Control);
      break;
    case CONTROL_KIND_PASSWORD:
      SetValueNode(Node, VALUE_KIND_PASSWORD, DATA_ITEM_STRING_LIMITS, NODE_TYPE_VALUE_FIELD, NODE_KEY_PASSWORD_VALUE,
                   TRUE);
      break;
    case CONTROL_KIND_STRING:
      SetValueNode(Node, VALUE_KIND_TEXT, DATA_ITEM_STRING_LIMITS, NODE_TYPE_VALUE_FIELD, NODE_KEY_EDIT_VALUE, TRUE);
      break;
    default:
      break;
  }
}

LAYOUT_NODE *BuildControlRowGroup(LAYOUT_NODE *Parent, CONTROL_INFO *Control) {
  if (!Parent || !Control) return nullptr;
  LAYOUT_NODE *group =
      MakeControlNode(NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, ITEM_KIND_CONTROL_ROW_GROUP, Control);
  if (!group) return nullptr;
  group->Selectable = 1;
  group->Descriptor->RowCallback = gFormControlHelpCallback;

  BOOLEAN submenu = Control->Kind == CONTROL_KIND_SUBMENU;
  LAYOUT_NODE *prompt = submenu ? MakeControlNode(NODE_TYPE_PUSH_BUTTON, NODE_KEY_SUBMENU, ITEM_KIND_CONTROL_PROMPT, Control)
                                : MakeControlNode(NODE_TYPE_TEXT_LABEL, PromptKey(Control), ITEM_KIND_CONTROL_PROMPT,
                                                  Control);
  if (!prompt) {
    FreeLayoutTree(group);
    return nullptr;
  }
  prompt->ValueKind = VALUE_KIND_TEXT;
  prompt->DataItemKind = DATA_ITEM_STRING_LIMITS;
  prompt->Selectable = submenu ? 1 : 0;
  AppendChildNode(group, prompt);

  if (!submenu && !IsSubtitleOp(Control)) {
    LAYOUT_NODE *value = MakeControlNode(0, 0, ITEM_KIND_CONTROL_VALUE, Control);
    if (!value) {
      FreeLayoutTree(group);
      return nullptr;
    }
    DescribeControlAsGuiItem(value, Control);
    AppendChildNode(group, value);
  }
  AppendChildNode(Parent, group);
  return group;
}

VOID FillSpecialControlText(LAYOUT_NODE *Node, CONTROL_INFO *Instance, const SPECIAL_ITEM_RECORD *Record,
                            BOOLEAN Binding) {
  if (!Instance || !Record || Instance->Kind != CONTROL_KIND_SUBMENU) return;
  if (Binding && (!NodeHasDescriptor(Node) || Node->Descriptor->Kind != NODE_KIND_CONTROL)) return;
  UINT16 value = InstanceCompareValue(Instance);
  if (value == kDisabledMarker) return;
  CHAR16 *text = nullptr;
  switch (Record->Type) {
    case SPECIAL_ITEM_TYPE_BOOT_OPTION: {
      const CHAR16 *name = GetBootMenuEntryName(value, TRUE);
      if (name) text = (CHAR16 *)AllocateCopyPool(WideStringSize(name), name);
      break;
    }
    case SPECIAL_ITEM_TYPE_RECORD_LIST:
      TakeRecordListEntry(Instance, value);
      break;
    case SPECIAL_ITEM_TYPE_LEGACY_GROUP:
      text = LegacyGroupText(value);
      break;
    case SPECIAL_ITEM_TYPE_FORM_SET_LIST:
      text = TakeFormSetEntry(Instance, value);
      break;
    default:
      break;
  }
  SetInstancePromptText(Instance, text);
  FreePoolBuffer(text);
}

VOID BuildGuiItemsForControl(LAYOUT_NODE **Cursor, CONTROL_INFO *Control, const SPECIAL_ITEM_RECORD *Record,
                             BOOLEAN Build) {
  if (!Cursor || !*Cursor || !Control || !Record) return;
  if (Record->Flags & SPECIAL_ITEM_FLAG_NOTIFY_DRIVER)
    InvokeCallbackChangedNumber((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, Control->QuestionId, 0xFFFE);

  UINT32 tested = 0;
  const UINT8 *testRecord = nullptr;
  const UINT8 *test = FindControlConditionVariable(Control, &tested, &testRecord);
  const UINT8 *tail = nullptr;
  UINTN tailBytes = 0;
  if (test && tested != 0 && Control->QuestionOp && MeasureInstanceScope(Control, &tail, &tailBytes)) {
    if (tested == 4) RefreshCacheEntry(4);
    // The list of drivers' form sets: its page becomes the parent of every driver's first
    // page (those not placed yet and those added later), and its count is the number of
    // such pages, kept in the tested variable where the instances' guards compare it.
    if (Record->Type == SPECIAL_ITEM_TYPE_FORM_SET_LIST) AdoptDriverFormSets(Control, tested);
    UINT32 count = InstanceCount(tested);
    BOOLEAN oneOf = Control->QuestionOp[0] == EFI_IFR_ONE_OF_OP;
    BOOLEAN hides = gHideNamelessEntries && IsOrderCountVariable(tested) && !KeepsHiddenInstances(Control->VariableIndex);
    UINT32 skipped = 0;
    for (UINT32 i = 0; i < count; i++) {
      BOOLEAN renumbered = oneOf && (tested == VARIABLE_INDEX_BOOT_COUNT || tested == VARIABLE_INDEX_DRIVER_COUNT);
      if (!oneOf && (tested == VARIABLE_INDEX_BOOT_COUNT || tested == VARIABLE_INDEX_BOOT_MENU_COUNT) &&
          IsBootMenuEntryDisabled(i, TRUE, FALSE))
        continue;
      if (hides && i < OptionCountFor(tested) && OptionIsHidden(tested, i)) {
        skipped++;
        continue;
      }
      CONTROL_INFO *instance = CopyInstance(Control, tail, tailBytes);
      if (!instance) continue;
      UINT16 value = (UINT16)(renumbered ? i - skipped : i);
      SetInstanceCompareValue(instance, value);
      if (instance->QuestionOp[0] == EFI_IFR_ONE_OF_OP) {
        CHAR16 *prompt = FormatInstancePrompt(instance, i - skipped + 1);
        SetInstancePromptText(instance, prompt);
        FreePoolBuffer(prompt);
        // Each position edits its own 16-bit entry of the order.
        SetInstanceOpField(instance, kVarOffsetOffset, (UINT16)(2u * value));
        BuildInstanceOptions(instance, Record, value, i);
      }
      if (Build) {
        FillSpecialControlText(*Cursor, instance, Record, FALSE);
        LAYOUT_NODE *group = BuildControlRowGroup(*Cursor, instance);
        if (group)
          group->Descriptor->OwnsControlCopy = 1;
        else
          FreePoolBuffer(instance);
        continue;
      }
      // Binding: the next row group after the cursor takes the instance.
      LAYOUT_NODE *next = (*Cursor)->Next;
      while (next && !(NodeHasDescriptor(next) && next->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP))
        next = next->Next;
      if (!next) {
        FreePoolBuffer(instance);
        break;
      }
      FillSpecialControlText(next, instance, Record, TRUE);
      BindInstanceToGroup(next, instance);
      *Cursor = next;
    }
  }
  // The option builders' string caches read this mark; building is done.
  gValueWritten = FALSE;
}

UINT32 BuildPageControlRows(LAYOUT_NODE *Parent, UINT32 PageIndex) {
  if (!Parent) return 0;
  UINT32 controls = 0;
  if (EFI_ERROR(GetPageControlCount(PageIndex, &controls))) return 0;
  UINT32 made = 0;
  for (UINT32 position = 0; position < controls; position++) {
    CONTROL_INFO *control = nullptr;
    if (EFI_ERROR(GetPageControl(PageIndex, position, &control)) || !control || MakesNoRow(control)) continue;
    const UINT8 *recordBytes = nullptr;
    SPECIAL_ITEM_RECORD record;
    if (GetConditionCompareValue(control, &recordBytes) == 0xFFFF && recordBytes &&
        ReadSpecialItemRecord(recordBytes, &record)) {
      UINT32 before = 0;
      for (LAYOUT_NODE *c = Parent->FirstChild; c; c = c->Next) before++;
      LAYOUT_NODE *cursor = Parent;
      BuildGuiItemsForControl(&cursor, control, &record, TRUE);
      UINT32 after = 0;
      for (LAYOUT_NODE *c = Parent->FirstChild; c; c = c->Next) after++;
      made += after - before;
      continue;
    }
    if (BuildControlRowGroup(Parent, control)) made++;
  }
  return made;
}
