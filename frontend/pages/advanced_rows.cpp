// The form rows of the advanced mode: one form row per rendered engine page under the form
// list, each holding a background and the page's control list, and in the list one
// control-row group per engine control (its prompt, the submenu arrow and the value).
// Pages below the second level get a back header leading their list. Rows stay once
// rendered; the lookups find them by page index or by form id.
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_flow.h"
#include "engine/hii_strings.h"
#include "forms/condition_records.h"
#include "forms/control_conditions.h"
#include "forms/ifr_walk.h"
#include "forms/question_conditions.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/advanced_page_internal.h"
#include "toolkit/data_items.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/ifr.h"

namespace {

#define ROW_ID_CONTROL_LIST 28700
#define IMAGE_FORM_BACKGROUND 2
#define IMAGE_SUBMENU_ARROW 277
#define IMAGE_BACK_ARROW 9

// The board's start form set, whose form-id-1 page shows only when the boot flow chose a
// start page. {80E1202E-2697-4264-9CC9-80762C3E5863}
const EFI_GUID kStartFormSetGuid = {0x80E1202E, 0x2697, 0x4264, {0x9C, 0xC9, 0x80, 0x76, 0x2C, 0x3E, 0x58, 0x63}};
#define START_FORM_ID 1

// Live refresh of the rows: the control's refresh interval (bits 8-15 of its flags, in
// fifths of a second) counted in page ticks.
#define DATE_TIME_REFRESH_DIVISOR 5
#define OTHER_REFRESH_DIVISOR 10
#define LIVE_ONE_OF_TICKS 3

#define ROW_TEXT_COLOUR 0xFFE8EAEDu
#define ROW_DIM_COLOUR 0xFF7D8693u
#define ROW_HEADING_COLOUR 0xFF6FA8F5u
#define ROW_FOCUS_COLOUR 0xFF2D5FA8u
#define ROW_FOCUS_TEXT 0xFFFFFFFFu
#define ROW_VALUE_COLOUR 0xFFB8D4FFu
#define ROW_LINE_COLOUR 0xFF3A4452u
#define ROW_HEIGHT 28
#define CELL_HEIGHT 25

// Each use expands to a complete block with its own PROP_END. The 816 width and the left margin of
// 10 take 826 of the control list's 837.
#define ROW_GROUP(key)                                                                              \
  PROP4(key, PROP_WIDTH, 816), PROP4(key, PROP_HEIGHT, ROW_HEIGHT), PROP4(key, PROP_MARGIN_LEFT, 10), \
      PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, ROW_FOCUS_COLOUR), PROP_END(key)
// A cell is 3 lower than ROW_HEIGHT (25 against 28). Widths have to share the group's 816: a 500
// prompt and a 290 value take 790, and the wide text pair takes 500 + 250 = 750.
#define ROW_CELL(key, width, colour, size)                                                                 \
  PROP4(key, PROP_WIDTH, width), PROP4(key, PROP_HEIGHT, CELL_HEIGHT), PROP4(key, PROP_FONT_SIZE, size),   \
      PROP4(key, PROP_TEXT_COLOR, colour), PROP4(key, PROP_FOCUSED_TEXT_COLOR, ROW_FOCUS_TEXT),            \
      PROP4(key, PROP_DISABLED_TEXT_COLOR, ROW_DIM_COLOUR), PROP_END(key)

// Rows are looked up by node key, so a key given to a node in this file needs a block here. The
// control list starts 5 below the top of the 466 high form row and is 456 high, which leaves 5 at
// the bottom too. The level variants shrink the prompt by 50 a step from 450 to 300, and the fifth
// one is 440.
const PROPERTY_TABLE_ROW kFormRowProperties[] = {
    GEOMETRY(ADVANCED_NODE_KEY_FORM_ROW, 0, 0, 837, 466), PROP_END(ADVANCED_NODE_KEY_FORM_ROW),
    GEOMETRY(ADVANCED_NODE_KEY_FORM_BACKGROUND, 0, 0, 837, 466),
    PROP2(ADVANCED_NODE_KEY_FORM_BACKGROUND, PROP_IMAGE_ID, IMAGE_FORM_BACKGROUND),
    PROP_END(ADVANCED_NODE_KEY_FORM_BACKGROUND),
    GEOMETRY(ADVANCED_NODE_KEY_CONTROL_LIST, 0, 5, 837, 456), PROP_END(ADVANCED_NODE_KEY_CONTROL_LIST),
    ROW_GROUP(FORM_ROW_KEY_GROUP), ROW_GROUP(FORM_ROW_KEY_TEXT_GROUP), ROW_GROUP(FORM_ROW_KEY_DATE_GROUP),
    ROW_GROUP(FORM_ROW_KEY_SUBMENU_GROUP), ROW_GROUP(FORM_ROW_KEY_BACK_HEADER),
    // Prompts.
    ROW_CELL(FORM_ROW_KEY_PROMPT, 500, ROW_TEXT_COLOUR, 15), ROW_CELL(FORM_ROW_KEY_BUTTON, 700, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_SUBTITLE_OP, 300, ROW_HEADING_COLOUR, 15), ROW_CELL(FORM_ROW_KEY_TEXT, 500, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_CHECKBOX, 500, ROW_TEXT_COLOUR, 15), ROW_CELL(FORM_ROW_KEY_ONE_OF, 500, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_SUBTITLE, 550, ROW_HEADING_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_PROMPT_LEVEL + 0, 450, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_PROMPT_LEVEL + 1, 400, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_PROMPT_LEVEL + 2, 350, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_PROMPT_LEVEL + 3, 300, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_PROMPT_LEVEL + 4, 440, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_ONE_OF_LEVEL + 0, 450, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_ONE_OF_LEVEL + 1, 400, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_ONE_OF_LEVEL + 2, 350, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_ONE_OF_LEVEL + 3, 300, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_ONE_OF_LEVEL + 4, 440, ROW_TEXT_COLOUR, 15),
    ROW_CELL(FORM_ROW_KEY_WIDE_SUBTITLE, 800, ROW_HEADING_COLOUR, 12),
    ROW_CELL(FORM_ROW_KEY_WIDE_TEXT, 500, ROW_TEXT_COLOUR, 12),
    ROW_CELL(FORM_ROW_KEY_WIDE_TEXT_VALUE, 250, ROW_VALUE_COLOUR, 12),
    // Values (keys of the shared value cells).
    ROW_CELL(NODE_KEY_CHECKBOX_VALUE, 290, ROW_VALUE_COLOUR, 15), ROW_CELL(NODE_KEY_TEXT_VALUE, 290, ROW_VALUE_COLOUR, 15),
    ROW_CELL(NODE_KEY_ONE_OF_VALUE, 290, ROW_VALUE_COLOUR, 15), ROW_CELL(NODE_KEY_PASSWORD_VALUE, 290, ROW_VALUE_COLOUR, 15),
    ROW_CELL(NODE_KEY_DATE_VALUE, 290, ROW_VALUE_COLOUR, 15), ROW_CELL(NODE_KEY_TIME_VALUE, 290, ROW_VALUE_COLOUR, 15),
    ROW_CELL(NODE_KEY_EDIT_VALUE, 290, ROW_VALUE_COLOUR, 15),
    // Separator, arrows and the back button.
    PROP4(ADVANCED_NODE_KEY_SEPARATOR, PROP_WIDTH, 750), PROP4(ADVANCED_NODE_KEY_SEPARATOR, PROP_HEIGHT, 10),
    PROP4(ADVANCED_NODE_KEY_SEPARATOR, PROP_BACKGROUND_COLOR, ROW_LINE_COLOUR), PROP_END(ADVANCED_NODE_KEY_SEPARATOR),
    PROP4(ADVANCED_NODE_KEY_SUBMENU_ARROW, PROP_WIDTH, 15), PROP4(ADVANCED_NODE_KEY_SUBMENU_ARROW, PROP_HEIGHT, 25),
    PROP2(ADVANCED_NODE_KEY_SUBMENU_ARROW, PROP_IMAGE_ID, IMAGE_SUBMENU_ARROW), PROP_END(ADVANCED_NODE_KEY_SUBMENU_ARROW),
    PROP4(ADVANCED_NODE_KEY_BACK_ARROW, PROP_WIDTH, 27), PROP4(ADVANCED_NODE_KEY_BACK_ARROW, PROP_HEIGHT, 25),
    PROP2(ADVANCED_NODE_KEY_BACK_ARROW, PROP_IMAGE_ID, IMAGE_BACK_ARROW), PROP_END(ADVANCED_NODE_KEY_BACK_ARROW),
    ROW_CELL(ADVANCED_NODE_KEY_BACK_BUTTON, 736, ROW_HEADING_COLOUR, 15),
    PROP_END(0),
};

// Accepts null, so the result of GetPageInfo can be passed straight in. A handle of 0 and the
// removed marker both count as not live.
BOOLEAN PageIsLive(const PAGE_INFO *Page) {
  return Page != nullptr && Page->HiiHandle != 0 && Page->HiiHandle != PAGE_HANDLE_REMOVED;
}

// Kinds that are checks or expressions of a form, not something the user sees.
BOOLEAN ControlMakesNoRow(const CONTROL_INFO *Control) {
  // Controls without opcode bytes are dropped here, because the row builders further down read the
  // opcode to choose keys and cells.
  if (Control == nullptr || Control->QuestionOp == nullptr) return TRUE;
  switch (Control->Kind) {
    case CONTROL_KIND_NONE:
    case CONTROL_KIND_INCONSISTENT:
    case CONTROL_KIND_INCONSISTENT_IF:
    case CONTROL_KIND_NO_SUBMIT:
    case CONTROL_KIND_RULE:
      return TRUE;
    // A kind that is not listed gets a row, so a new kind that users should not see has to be
    // added above.
    default:
      return FALSE;
  }
}

// Looks at the raw opcode and not at Kind; the two can disagree, and LabelKey gives such a control
// a key of its own.
BOOLEAN IsSubtitleOpcode(const CONTROL_INFO *Control) {
  return Control->QuestionOp != nullptr && Control->QuestionOp[0] == EFI_IFR_SUBTITLE_OP;
}

// A text control whose prompt reads exactly ":--:" in the current language.
BOOLEAN IsSeparatorText(const CONTROL_INFO *Control) {
  if (Control->Kind != CONTROL_KIND_TEXT || Control->QuestionOp == nullptr) return FALSE;
  const UINT8 *op = Control->QuestionOp;
  // A text opcode has its prompt id read at the fixed place in EFI_IFR_TEXT; other opcodes go
  // through GetPromptStringId.
  UINT16 id = op[0] == EFI_IFR_TEXT_OP ? IfrU16(op, offsetof(EFI_IFR_TEXT, Statement.Prompt)) : GetPromptStringId(op);
  // String id 0 means there is no prompt, so there is nothing to compare.
  if (id == 0) return FALSE;
  CHAR16 *prompt = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, id, nullptr);
  // The result is taken before the string is freed, since this function owns the buffer it got.
  BOOLEAN separator = prompt != nullptr && CompareWideString(prompt, FORM_ROW_SEPARATOR_PROMPT) == 0;
  FreePoolBuffer(prompt);
  return separator;
}

// The display state of a row group from its control's condition.
UINT8 GroupDisplayState(CONTROL_INFO *Control) {
  // Results 1 and 2 both hide the row, 3 grays it, and anything else shows it normally. A hidden
  // control still gets its whole group, so only the display state has to change for it to appear.
  switch (EvaluateControlCondition(Control)) {
    case 1:
    case 2: return DISPLAY_STATE_HIDDEN;
    case 3: return DISPLAY_STATE_GRAYED;
    default: return DISPLAY_STATE_NORMAL;
  }
}

// The four keys share the same ROW_GROUP properties in kFormRowProperties, so the choice changes
// no size there; it keeps the groups distinguishable by key.
INT32 GroupKey(const CONTROL_INFO *Control) {
  switch (Control->Kind) {
    case CONTROL_KIND_SUBTITLE:
    case CONTROL_KIND_TEXT: return FORM_ROW_KEY_TEXT_GROUP;
    case CONTROL_KIND_DATE:
    case CONTROL_KIND_TIME: return FORM_ROW_KEY_DATE_GROUP;
    case CONTROL_KIND_SUBMENU: return FORM_ROW_KEY_SUBMENU_GROUP;
    default: return FORM_ROW_KEY_GROUP;
  }
}

// Decides three things together in BuildFormControlRow: the label becomes a push button, it is
// selectable, and it takes the button key. Submenus and passwords then have no value cell, while
// an action still gets one.
BOOLEAN LabelIsButton(const CONTROL_INFO *Control) {
  return Control->Kind == CONTROL_KIND_SUBMENU || Control->Kind == CONTROL_KIND_PASSWORD ||
         Control->Kind == CONTROL_KIND_ACTION;
}

INT32 LabelKey(const CONTROL_INFO *Control) {
  if (LabelIsButton(Control)) return FORM_ROW_KEY_BUTTON;
  // The kind is tested before the opcode. A control of the subtitle kind takes the 550 wide key,
  // and only a subtitle opcode under another kind falls through to the 300 wide one. With the
  // tests swapped, an ordinary subtitle would get the narrow cell.
  if (Control->Kind == CONTROL_KIND_SUBTITLE) return FORM_ROW_KEY_SUBTITLE;
  if (IsSubtitleOpcode(Control)) return FORM_ROW_KEY_SUBTITLE_OP;
  switch (Control->Kind) {
    case CONTROL_KIND_TEXT: return FORM_ROW_KEY_TEXT;
    case CONTROL_KIND_CHECKBOX: return FORM_ROW_KEY_CHECKBOX;
    case CONTROL_KIND_ONE_OF: return FORM_ROW_KEY_ONE_OF;
    default: return FORM_ROW_KEY_PROMPT;
  }
}

// A node bound to the control (or page) with the item kind; null when the pool refuses.
LAYOUT_NODE *MakeBoundNode(UINT32 NodeType, INT32 NodeKey, UINT32 Kind, UINT32 ItemKind, VOID *Data) {
  LAYOUT_NODE *node = AllocateLayoutNode(NodeType, NodeKey);
  if (node == nullptr) return nullptr;
  node->Descriptor = AllocateNodeDescriptor(Kind, ItemKind, Data);
  if (node->Descriptor == nullptr) {
    // The failed allocation left null in the field; the marker tells FreeLayoutTree that this node
    // has no descriptor to release.
    node->Descriptor = NODE_NO_DESCRIPTOR;
    FreeLayoutTree(node);
    return nullptr;
  }
  // Marks the new node for a content update. Nodes made directly with AllocateLayoutNode lack this
  // and have it set by hand in the functions below.
  node->PendingLevel = NODE_UPDATE_CONTENT;
  return node;
}

// The live countdown of a value node from the control's refresh interval.
VOID SetLiveCountdown(NODE_DESCRIPTOR *Descriptor, const CONTROL_INFO *Control, UINT16 FormId) {
  // The shifted field is 8 bits wide, so the interval is 0 to 255 and the quotients below fit a
  // UINT8.
  UINT8 interval = (UINT8)((Control->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
  // The divisions round down. An interval of 20 gives a date 4, an action 20 and other kinds 2; an
  // interval of 9 gives a date 1 and other kinds 0.
  switch (Control->Kind) {
    case CONTROL_KIND_DATE:
    case CONTROL_KIND_TIME: Descriptor->LiveCountdown = (UINT8)(interval / DATE_TIME_REFRESH_DIVISOR); break;
    case CONTROL_KIND_ACTION: Descriptor->LiveCountdown = interval; break;
    default: Descriptor->LiveCountdown = (UINT8)(interval / OTHER_REFRESH_DIVISOR); break;
  }
  // Interactive one-of controls on this form are refreshed even though they declare no interval.
  // The test is on the interval itself, not on the divided countdown, so a declared interval is
  // never replaced by the 3 ticks.
  if (interval == 0 && FormId == ADVANCED_LIVE_ONE_OF_FORM_ID && Control->Kind == CONTROL_KIND_ONE_OF &&
      (Control->Flags & CONTROL_FLAG_INTERACTIVE)) {
    Descriptor->LiveCountdown = LIVE_ONE_OF_TICKS;
    Descriptor->LiveReload = LIVE_ONE_OF_TICKS;
  }
}

// One control-row group under the control list; FALSE when the pool refused (nothing of
// the group is left).
BOOLEAN BuildFormControlRow(LAYOUT_NODE *List, CONTROL_INFO *Control, UINT16 FormId) {
  // The group stays detached from the list until it is complete. A failure on the way can
  // therefore free the group with its children and leave the list untouched.
  LAYOUT_NODE *group = MakeBoundNode(NODE_TYPE_LIST_CONTAINER, GroupKey(Control), NODE_KIND_CONTROL,
                                     ITEM_KIND_CONTROL_ROW_GROUP, Control);
  if (group == nullptr) return FALSE;
  group->Selectable = 1;
  group->Descriptor->DisplayState = GroupDisplayState(Control);
  // Taking the focus on any part of the group is reported through this callback, which puts the
  // control's help in the help label.
  group->Descriptor->RowCallback = OnFormControlHelp;

  BOOLEAN separator = IsSeparatorText(Control);
  BOOLEAN button = LabelIsButton(Control);
  LAYOUT_NODE *label = nullptr;
  // A separator is still bound to its control as the prompt item, but it gets no value kind or
  // string item, so the marker text is not set up for display.
  if (separator) {
    label = MakeBoundNode(NODE_TYPE_SEPARATOR, ADVANCED_NODE_KEY_SEPARATOR, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_PROMPT,
                          Control);
  } else {
    label = MakeBoundNode(button ? NODE_TYPE_PUSH_BUTTON : NODE_TYPE_TEXT_LABEL, LabelKey(Control), NODE_KIND_CONTROL,
                          ITEM_KIND_CONTROL_PROMPT, Control);
    if (label != nullptr) {
      label->ValueKind = VALUE_KIND_TEXT;
      label->DataItemKind = DATA_ITEM_STRING_LIMITS;
      // Only button labels take the selection themselves; for other controls the group and the
      // value cell are there for that.
      label->Selectable = button ? 1 : 0;
      // Replaces the key chosen by LabelKey on this one form. The opcode test comes first, so a
      // control with a subtitle opcode gets the 800 wide key even when its kind is text.
      if (FormId == ADVANCED_WIDE_TEXT_FORM_ID && IsSubtitleOpcode(Control)) label->NodeKey = FORM_ROW_KEY_WIDE_SUBTITLE;
      else if (FormId == ADVANCED_WIDE_TEXT_FORM_ID && Control->Kind == CONTROL_KIND_TEXT)
        label->NodeKey = FORM_ROW_KEY_WIDE_TEXT;
    }
  }
  // The label is not yet a child here, but it is null, so freeing the group releases everything
  // made so far.
  if (label == nullptr) {
    FreeLayoutTree(group);
    return FALSE;
  }
  AppendChildNode(group, label);

  // A submenu has no value cell, so the arrow is the last child: 700 for the button and 15 for the
  // arrow, out of 816.
  if (Control->Kind == CONTROL_KIND_SUBMENU) {
    LAYOUT_NODE *arrow = MakeBoundNode(NODE_TYPE_IMAGE_PAIR, ADVANCED_NODE_KEY_SUBMENU_ARROW, NODE_KIND_CONTROL, 0, Control);
    if (arrow == nullptr) {
      FreeLayoutTree(group);
      return FALSE;
    }
    AppendChildNode(group, arrow);
  }

  // Submenus and passwords are opened from their button label, and subtitles and separators have
  // nothing to show beside the prompt.
  BOOLEAN hasValue = Control->Kind != CONTROL_KIND_SUBMENU && Control->Kind != CONTROL_KIND_PASSWORD &&
                     !IsSubtitleOpcode(Control) && !separator;
  if (hasValue) {
    // Type and key start at 0 as placeholders, because DescribeControlAsGuiItem describes the node
    // according to its control.
    LAYOUT_NODE *value = MakeBoundNode(0, 0, NODE_KIND_CONTROL, ITEM_KIND_CONTROL_VALUE, Control);
    if (value == nullptr) {
      FreeLayoutTree(group);
      return FALSE;
    }
    SetLiveCountdown(value->Descriptor, Control, FormId);
    DescribeControlAsGuiItem(value, Control);
    // Has to follow DescribeControlAsGuiItem, so that the wide key has the last word on NodeKey.
    if (FormId == ADVANCED_WIDE_TEXT_FORM_ID && Control->Kind == CONTROL_KIND_TEXT)
      value->NodeKey = FORM_ROW_KEY_WIDE_TEXT_VALUE;
    AppendChildNode(group, value);
  }
  AppendChildNode(List, group);
  return TRUE;
}

// The rows of every control of the page under its control list; stops at the first
// allocation failure (the rows made so far stay).
VOID BuildFormControlRows(LAYOUT_NODE *List, const PAGE_INFO *Page) {
  UINT32 controls = 0;
  // Without a count the page keeps an empty control list; its form row is still there and can be
  // found.
  if (EFI_ERROR(GetPageControlCount(Page->PageIndex, &controls))) return;
  for (UINT32 position = 0; position < controls; position++) {
    CONTROL_INFO *control = nullptr;
    // An unreadable control or one that makes no row is skipped and the loop goes on; only a
    // refused allocation ends it.
    if (EFI_ERROR(GetPageControl(Page->PageIndex, position, &control)) || ControlMakesNoRow(control)) continue;
    const UINT8 *recordBytes = nullptr;
    SPECIAL_ITEM_RECORD record;
    // The value 0xFFFF marks a control that stands for a dynamic list. Such a control never gets
    // an ordinary row: when its record is missing or cannot be read, it is passed over.
    if (GetConditionCompareValue(control, &recordBytes) == 0xFFFF) {
      // A dynamic list: one row per entry it stands for.
      if (recordBytes != nullptr && ReadSpecialItemRecord(recordBytes, &record)) {
        // BuildGuiItemsForControl gets the address of a copy, so whatever it does to the cursor,
        // List still points to the control list for the controls that follow.
        LAYOUT_NODE *cursor = List;
        BuildGuiItemsForControl(&cursor, control, &record, TRUE);
      }
      continue;
    }
    if (!BuildFormControlRow(List, control, Page->FormId)) {
      DEBUG_PRINT(1, "RenderFormRows: page %d ends at control %d (out of memory)\n", Page->PageIndex, position);
      return;
    }
  }
}

// The form row of one page with its background and control list; null when the pool
// refused (nothing is left).
LAYOUT_NODE *MakeFormRow(PAGE_INFO *Page, LAYOUT_NODE **List) {
  // Each allocation is tried only when the one before it worked, so a null list at the end stands
  // for a failure at any of the three steps.
  LAYOUT_NODE *row =
      MakeBoundNode(NODE_TYPE_PAGE_CONTAINER, ADVANCED_NODE_KEY_FORM_ROW, NODE_KIND_CONTROL, ITEM_KIND_FORM_ROW, Page);
  LAYOUT_NODE *background = row != nullptr ? AllocateLayoutNode(NODE_TYPE_IMAGE_PAIR, ADVANCED_NODE_KEY_FORM_BACKGROUND)
                                           : nullptr;
  LAYOUT_NODE *list = background != nullptr ? MakeBoundNode(NODE_TYPE_VERTICAL_LIST, ADVANCED_NODE_KEY_CONTROL_LIST,
                                                            NODE_KIND_CONTROL, ITEM_KIND_FORM_CONTROLS, Page)
                                            : nullptr;
  if (list == nullptr) {
    // Nothing is linked yet, so the background and the row have to be freed separately.
    if (background != nullptr) FreeLayoutTree(background);
    if (row != nullptr) FreeLayoutTree(row);
    return nullptr;
  }
  // The indexes are copied into the descriptors so that the lookups can match a row without
  // following its page pointer, which may be out of date after the form model is rebuilt.
  row->Descriptor->PageIndex = Page->PageIndex;
  row->Descriptor->FormId = Page->FormId;
  list->Descriptor->PageIndex = Page->PageIndex;
  list->Descriptor->FormId = Page->FormId;
  list->RowId = ROW_ID_CONTROL_LIST;
  background->PendingLevel = NODE_UPDATE_CONTENT;
  AppendChildNode(row, background);
  AppendChildNode(row, list);
  *List = list;
  return row;
}

}  // namespace

// --- Form rows -------------------------------------------------------------------------------

BOOLEAN IsHiddenStartPage(const PAGE_INFO *Page) {
  // FALSE means the page is not hidden by this rule, which is also the answer for null. Once a
  // start page was found, the page is rendered like others.
  if (Page == nullptr || Page->FormId != START_FORM_ID || gStartPageFound) return FALSE;
  // Form id 1 is not unique to this form set, so the GUID has to match as well.
  const EFI_GUID *formSet = GetPageFormSetGuid(Page);
  return formSet != nullptr && memcmp(formSet, &kStartFormSetGuid, sizeof(EFI_GUID)) == 0;
}

// Renders the pages from FirstPageIndex up to, but not including, EndPageIndex. An end past the
// page count is cut back to it. The range must hold only pages without a row: existing rows are
// not looked for, so a page rendered twice would have two.
VOID RenderFormRows(UINT32 FirstPageIndex, UINT32 EndPageIndex) {
  // Rows that a form's special lists make again when it opens take the same table.
  gFormRowPropertyTable = kFormRowProperties;
  LAYOUT_NODE *formList = GetAdvancedFormList();
  if (formList == nullptr) return;
  UINT32 count = GetPageCount();
  if (EndPageIndex > count) EndPageIndex = count;
  // Starts from the known main page so that a later call for a range that does not include it
  // still recognises the top pages.
  UINT16 group = gMainPageIndex;
  for (UINT32 i = FirstPageIndex; i < EndPageIndex; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (!PageIsLive(page) || page->FormId == ADVANCED_SKIPPED_FORM_ID || IsHiddenStartPage(page)) continue;
    // The main page gets no form row. It becomes the parent that the back header test below
    // compares with, so it has to come before its children in the range unless gMainPageIndex
    // already names it.
    if (page->FormId == ADVANCED_MAIN_FORM_ID) {
      group = page->PageIndex;
      continue;
    }
    LAYOUT_NODE *list = nullptr;
    LAYOUT_NODE *row = MakeFormRow(page, &list);
    if (row == nullptr) {
      DEBUG_PRINT(1, "RenderFormRows: no row for page %d (out of memory)\n", i);
      // A page that cannot be built is left out and the next ones are still tried.
      continue;
    }
    row->PendingLevel = NODE_UPDATE_CONTENT;
    AppendChildNode(formList, row);
    // Must run before the control rows, because the header is appended and would otherwise end up
    // below them. With a main page at index 3, a page whose parent is 3 or 0 gets no header, while
    // one whose parent is 7 does.
    if (page->ParentPageIndex != 0 && page->ParentPageIndex != group) AddFormBackHeader(list, page);
    BuildFormControlRows(list, page);
    // Comes last because it works on the finished tree, after the builders have settled the node
    // keys that select the properties.
    ApplyPropertyTable(row, kFormRowProperties);
  }
}

// Appends at the end of the list, so the caller's order decides where the header stands. When the
// pool refuses, the list is left as it was and the page simply has no header.
VOID AddFormBackHeader(LAYOUT_NODE *ControlList, PAGE_INFO *Page) {
  if (ControlList == nullptr || Page == nullptr) return;
  // The header belongs to no control, so it carries null data and is not given the help callback
  // that control groups have.
  LAYOUT_NODE *header = MakeBoundNode(NODE_TYPE_LIST_CONTAINER, FORM_ROW_KEY_BACK_HEADER, NODE_KIND_OWNED,
                                      ITEM_KIND_CONTROL_ROW_GROUP, nullptr);
  LAYOUT_NODE *arrow = header != nullptr ? AllocateLayoutNode(NODE_TYPE_IMAGE_PAIR, ADVANCED_NODE_KEY_BACK_ARROW) : nullptr;
  PAGE_LINK_DATA *link = arrow != nullptr ? (PAGE_LINK_DATA *)AllocateZeroedPoolBuffer(sizeof(PAGE_LINK_DATA)) : nullptr;
  LAYOUT_NODE *button =
      link != nullptr ? MakeBoundNode(NODE_TYPE_PUSH_BUTTON, ADVANCED_NODE_KEY_BACK_BUTTON, NODE_KIND_OWNED,
                                      ITEM_KIND_BACK_BUTTON, link)
                      : nullptr;
  if (button == nullptr) {
    // Without a button no descriptor holds the link, so it has to be freed here. Once the button
    // exists, the link is the data of its owned descriptor.
    FreePoolBuffer(link);
    if (arrow != nullptr) FreeLayoutTree(arrow);
    if (header != nullptr) FreeLayoutTree(header);
    return;
  }
  // The record was zeroed at allocation, so fields not set here stay 0. The parent index is a copy
  // taken when the row is rendered.
  link->Name = ADVANCED_NODE_KEY_BACK_BUTTON;
  link->FormSet = gMainSetupFormSetGuid;
  link->Callback = (VOID *)&OnFormBackButton;
  link->PageRecord = Page;
  link->PageIndex = Page->PageIndex;
  link->FormId = Page->FormId;
  link->ParentPageIndex = Page->ParentPageIndex;
  button->ValueKind = VALUE_KIND_TEXT;
  button->Selectable = 1;
  header->Selectable = 1;
  arrow->PendingLevel = NODE_UPDATE_CONTENT;
  AppendChildNode(header, arrow);
  AppendChildNode(header, button);
  AppendChildNode(ControlList, header);
}

VOID MapRowStyleByState(LAYOUT_NODE *Label, UINT8 Level) {
  if (Label == nullptr) return;
  // Levels 0 to 3 select their own variant and anything higher the fifth. A one-of at level 2
  // becomes 0x1001A, 350 wide; at level 9 it becomes 0x1001C, 440 wide.
  INT32 step = Level <= 3 ? Level : 4;
  // Only the two base keys are changed. Other labels keep their key, and so does one already
  // mapped, so a second call with another level has no effect on it.
  if (Label->NodeKey == FORM_ROW_KEY_ONE_OF) Label->NodeKey = FORM_ROW_KEY_ONE_OF_LEVEL + step;
  else if (Label->NodeKey == FORM_ROW_KEY_PROMPT) Label->NodeKey = FORM_ROW_KEY_PROMPT_LEVEL + step;
}

// --- Finding form rows -------------------------------------------------------------------------

BOOLEAN IsAdvancedFormRow(const LAYOUT_NODE *Node) {
  // The descriptor is checked before it is read, and the item kind is required besides the node
  // key, so the callers can rely on the row fields being meaningful.
  return Node != nullptr && Node->NodeKey == ADVANCED_NODE_KEY_FORM_ROW && NodeHasDescriptor(Node) &&
         Node->Descriptor->Kind == NODE_KIND_CONTROL && Node->Descriptor->ItemKind == ITEM_KIND_FORM_ROW;
}

// A row whose page went with its package list: the page table's slot of its page index is
// marked removed, or it now holds another form. The row's own page pointer is not read: the
// engine may have reassembled its model, and the row is bound again only afterwards.
static BOOLEAN IsRowOfRemovedPage(const LAYOUT_NODE *Row) {
  // Expects a node that passed IsAdvancedFormRow. Both tests are needed: if slot 12 held form
  // 10020 and now holds form 10050, the page is live and only the form id shows that the row is
  // stale.
  const PAGE_INFO *page = GetPageInfo(Row->Descriptor->PageIndex);
  return !PageIsLive(page) || page->FormId != Row->Descriptor->FormId;
}

LAYOUT_NODE *FindFormRowByIndex(UINT32 PageIndex) {
  LAYOUT_NODE *formList = GetAdvancedFormList();
  if (formList == nullptr) return nullptr;
  for (LAYOUT_NODE *row = formList->FirstChild; row != nullptr; row = row->Next) {
    if (!IsAdvancedFormRow(row) || row->Descriptor->PageIndex != PageIndex) continue;
    // The search goes on past a stale row, since a newer row for the same page index may stand
    // further down the list.
    if (IsRowOfRemovedPage(row)) continue;
    return row;
  }
  return nullptr;
}

// Goes by the form id stored in the descriptor and returns the first match in list order, so if
// two pages share a form id, the row added first is found.
LAYOUT_NODE *FindFormRowByPageKey(UINT16 FormId) {
  LAYOUT_NODE *formList = GetAdvancedFormList();
  if (formList == nullptr) return nullptr;
  for (LAYOUT_NODE *row = formList->FirstChild; row != nullptr; row = row->Next)
    if (IsAdvancedFormRow(row) && row->Descriptor->FormId == FormId) return row;
  return nullptr;
}

// A 0 can also be a stored value; a caller that must tell the cases apart asks IsAdvancedFormRow
// first.
UINT16 GetFormRowPageIndex(const LAYOUT_NODE *Row) { return IsAdvancedFormRow(Row) ? Row->Descriptor->PageIndex : 0; }
UINT16 GetFormRowFormId(const LAYOUT_NODE *Row) { return IsAdvancedFormRow(Row) ? Row->Descriptor->FormId : 0; }
UINT64 GetFormRowRememberedOrdinal(const LAYOUT_NODE *Row) {
  // Slot 0 holds the ordinal and slot 1 the instance key, in the order SetFormRowRememberedControl
  // writes them.
  return IsAdvancedFormRow(Row) ? Row->Descriptor->RememberedKeys[0] : 0;
}
UINT64 GetFormRowRememberedInstanceKey(const LAYOUT_NODE *Row) {
  return IsAdvancedFormRow(Row) ? Row->Descriptor->RememberedKeys[1] : 0;
}
// Both keys are written together, because neither is enough alone to find the control again.
VOID SetFormRowRememberedControl(LAYOUT_NODE *Row, UINT64 Ordinal, UINT64 InstanceKey) {
  if (!IsAdvancedFormRow(Row)) return;
  Row->Descriptor->RememberedKeys[0] = Ordinal;
  Row->Descriptor->RememberedKeys[1] = InstanceKey;
}

UINT64 GetControlOrdinal(const CONTROL_INFO *Control) { return Control != nullptr ? Control->Sequence : 0; }
// The instance key is read from the field PadAfterHelp, so that field carries data and cannot be
// treated as padding.
UINT64 GetControlInstanceKey(const CONTROL_INFO *Control) { return Control != nullptr ? Control->PadAfterHelp : 0; }
