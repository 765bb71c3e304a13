// The hardware monitor column of the advanced mode: three sections (CPU, memory and
// voltages) of label/value rows under the column's list, and the once-a-second tick that
// puts one fresh reading into its value string and redraws the whole column after every
// full round of eleven values.
//
// The values are texts of the board's information provider. This build has none: the
// value strings keep what the string package holds ("N/A"), while the rotation and the
// redraw after each round run as they would with one.
#include <string.h>

#include "common/pool.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/advanced_page_internal.h"
#include "frontend/setup_session.h"
#include "toolkit/data_items.h"
#include "toolkit/widgets/widget_base.h"

UINT8 gHardwareMonitorPosition = 0;

namespace {

#define MONITOR_IMAGE_SEPARATOR 12

typedef struct {
  UINT16 LabelId;
  UINT16 ValueId;
  UINT8 Channel;  // the sensor channel the value is read from
} MONITOR_ITEM;

typedef struct {
  UINT16 TitleId;
  const MONITOR_ITEM *Items;
  UINT32 Count;
} MONITOR_SECTION;

const MONITOR_ITEM kCpuItems[] = {
    {208, 209, 0}, {210, 211, 4}, {212, 213, 1}, {216, 217, 2}, {214, 215, 3},
};
const MONITOR_ITEM kMemoryItems[] = {{219, 220, 7}, {221, 223, 8}, {225, 226, 10}};
const MONITOR_ITEM kVoltageItems[] = {{228, 229, 11}, {230, 231, 12}, {232, 233, 13}};

// The sections and their item counts (the board's counts: 5, 3 and 3).
const MONITOR_SECTION kSections[] = {
    {207, kCpuItems, sizeof(kCpuItems) / sizeof(kCpuItems[0])},
    {218, kMemoryItems, sizeof(kMemoryItems) / sizeof(kMemoryItems[0])},
    {227, kVoltageItems, sizeof(kVoltageItems) / sizeof(kVoltageItems[0])},
};
#define MONITOR_SECTIONS (sizeof(kSections) / sizeof(kSections[0]))

// The rotation: the information item of each value and the value string it fills.
typedef struct {
  UINT32 InfoItem;
  UINT16 ValueId;
} MONITOR_ROTATION;
const MONITOR_ROTATION kRotation[] = {
    {2, 209}, {6, 211}, {3, 213}, {5, 215}, {4, 217}, {9, 220}, {10, 223}, {12, 226}, {15, 229}, {14, 231}, {13, 233},
};
#define MONITOR_ROTATION_LENGTH (sizeof(kRotation) / sizeof(kRotation[0]))

#define MONITOR_TEXT_COLOUR 0xFFB9C1CCu
#define MONITOR_VALUE_COLOUR 0xFFFFFFFFu
#define MONITOR_TITLE_COLOUR 0xFF6FA8F5u

#define MONITOR_CELL(key, width, colour, size)                                                              \
  PROP4(key, PROP_WIDTH, width), PROP4(key, PROP_HEIGHT, 20), PROP4(key, PROP_FONT_SIZE, size),             \
      PROP4(key, PROP_TEXT_COLOR, colour), PROP_END(key)

const PROPERTY_TABLE_ROW kMonitorProperties[] = {
    PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_WIDTH, 162), PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_HEIGHT, 24),
    PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_MARGIN_LEFT, 8), PROP_END(ADVANCED_NODE_KEY_MONITOR_SECTION),
    MONITOR_CELL(ADVANCED_NODE_KEY_MONITOR_TITLE, 160, MONITOR_TITLE_COLOUR, 15),
    PROP4(ADVANCED_NODE_KEY_MONITOR_ROW, PROP_WIDTH, 81), PROP4(ADVANCED_NODE_KEY_MONITOR_ROW, PROP_HEIGHT, 44),
    PROP4(ADVANCED_NODE_KEY_MONITOR_ROW, PROP_MARGIN_LEFT, 8), PROP_END(ADVANCED_NODE_KEY_MONITOR_ROW),
    PROP4(ADVANCED_NODE_KEY_MONITOR_ROW_LAST, PROP_WIDTH, 162), PROP4(ADVANCED_NODE_KEY_MONITOR_ROW_LAST, PROP_HEIGHT, 44),
    PROP4(ADVANCED_NODE_KEY_MONITOR_ROW_LAST, PROP_MARGIN_LEFT, 8), PROP_END(ADVANCED_NODE_KEY_MONITOR_ROW_LAST),
    MONITOR_CELL(ADVANCED_NODE_KEY_MONITOR_LABEL, 80, MONITOR_TEXT_COLOUR, 12),
    MONITOR_CELL(ADVANCED_NODE_KEY_MONITOR_LABEL_LAST, 160, MONITOR_TEXT_COLOUR, 12),
    MONITOR_CELL(ADVANCED_NODE_KEY_MONITOR_VALUE, 80, MONITOR_VALUE_COLOUR, 14),
    MONITOR_CELL(ADVANCED_NODE_KEY_MONITOR_VALUE_LAST, 160, MONITOR_VALUE_COLOUR, 14),
    PROP4(ADVANCED_NODE_KEY_MONITOR_SEPARATOR, PROP_WIDTH, 162), PROP4(ADVANCED_NODE_KEY_MONITOR_SEPARATOR, PROP_HEIGHT, 1),
    PROP2(ADVANCED_NODE_KEY_MONITOR_SEPARATOR, PROP_IMAGE_ID, MONITOR_IMAGE_SEPARATOR),
    PROP4(ADVANCED_NODE_KEY_MONITOR_SEPARATOR, PROP_BACKGROUND_COLOR, 0xFF3A4452u),
    PROP_END(ADVANCED_NODE_KEY_MONITOR_SEPARATOR),
    PROP_END(0),
};

// A monitor node owning a frame record; null when the pool refuses.
LAYOUT_NODE *MakeMonitorNode(UINT32 NodeType, INT32 NodeKey, UINT32 ItemKind, UINT16 StringId, UINT8 Channel) {
  LAYOUT_NODE *node = AllocateLayoutNode(NodeType, NodeKey);
  if (node == nullptr) return nullptr;
  FRAME_RECORD *record = AllocateFrameRecord(StringId, 0);
  if (record != nullptr) record->Channel = Channel;
  node->Descriptor = record != nullptr ? AllocateNodeDescriptor(NODE_KIND_OWNED, ItemKind, record) : nullptr;
  if (node->Descriptor == nullptr) {
    FreePoolBuffer(record);
    node->Descriptor = NODE_NO_DESCRIPTOR;
    FreeLayoutTree(node);
    return nullptr;
  }
  if (StringId != 0) {
    node->ValueKind = VALUE_KIND_TEXT;
    node->DataItemKind = DATA_ITEM_STRING_LIMITS;
  }
  node->PendingLevel = NODE_UPDATE_CONTENT;
  return node;
}

// Appends Child to Parent; FALSE (and Child gone) when Child is null.
BOOLEAN Attach(LAYOUT_NODE *Parent, LAYOUT_NODE *Child) {
  if (Child == nullptr) return FALSE;
  AppendChildNode(Parent, Child);
  return TRUE;
}

// One section: its header and one row per item. FALSE when the pool refused (what was made
// stays in the list).
BOOLEAN AddMonitorSection(LAYOUT_NODE *List, const MONITOR_SECTION *Section) {
  LAYOUT_NODE *header = MakeMonitorNode(NODE_TYPE_LIST_CONTAINER, ADVANCED_NODE_KEY_MONITOR_SECTION, ITEM_KIND_STATIC_TEXT,
                                        0, 0);
  if (!Attach(List, header)) return FALSE;
  LAYOUT_NODE *title = MakeMonitorNode(NODE_TYPE_TEXT_LABEL, ADVANCED_NODE_KEY_MONITOR_TITLE, ITEM_KIND_ADVANCED_LABEL,
                                       Section->TitleId, 0);
  if (!Attach(header, title)) return FALSE;
  for (UINT32 i = 0; i < Section->Count; i++) {
    const MONITOR_ITEM *item = &Section->Items[i];
    // The last item of an odd-sized section takes the whole width.
    BOOLEAN oddLast = (Section->Count % 2) == 1 && i + 1 == Section->Count;
    LAYOUT_NODE *row = MakeMonitorNode(NODE_TYPE_LIST_CONTAINER,
                                       oddLast ? ADVANCED_NODE_KEY_MONITOR_ROW_LAST : ADVANCED_NODE_KEY_MONITOR_ROW,
                                       ITEM_KIND_STATIC_TEXT, 0, item->Channel);
    if (!Attach(List, row)) return FALSE;
    LAYOUT_NODE *label = MakeMonitorNode(NODE_TYPE_TEXT_LABEL,
                                         oddLast ? ADVANCED_NODE_KEY_MONITOR_LABEL_LAST : ADVANCED_NODE_KEY_MONITOR_LABEL,
                                         ITEM_KIND_ADVANCED_LABEL, item->LabelId, item->Channel);
    if (!Attach(row, label)) return FALSE;
    LAYOUT_NODE *value = MakeMonitorNode(NODE_TYPE_TEXT_LABEL,
                                         oddLast ? ADVANCED_NODE_KEY_MONITOR_VALUE_LAST : ADVANCED_NODE_KEY_MONITOR_VALUE,
                                         ITEM_KIND_ADVANCED_LABEL, item->ValueId, item->Channel);
    if (!Attach(row, value)) return FALSE;
  }
  return TRUE;
}

LAYOUT_NODE *MonitorList() {
  return gAdvancedPageNode != nullptr ? FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_MONITOR_LIST) : nullptr;
}

// The column's title is part of the frame; what follows it was added here.
BOOLEAN IsFrameNode(const LAYOUT_NODE *Node) { return Node->SingleAllocation == 0; }

}  // namespace

VOID BuildHardwareMonitorPanel(VOID) {
  LAYOUT_NODE *list = MonitorList();
  if (list == nullptr) return;
  BOOLEAN previous = FALSE;
  for (UINT32 s = 0; s < MONITOR_SECTIONS; s++) {
    if (kSections[s].Count == 0) continue;
    if (previous) {
      LAYOUT_NODE *line = MakeMonitorNode(NODE_TYPE_IMAGE_PAIR, ADVANCED_NODE_KEY_MONITOR_SEPARATOR,
                                          ITEM_KIND_STATIC_TEXT, 0, 0);
      if (!Attach(list, line)) break;
    }
    if (!AddMonitorSection(list, &kSections[s])) break;
    previous = TRUE;
  }
  ApplyPropertyTable(list, kMonitorProperties);
  gHardwareMonitorPosition = 0;
}

VOID FreeMonitorSections(VOID) {
  LAYOUT_NODE *list = MonitorList();
  if (list == nullptr) return;
  LAYOUT_NODE *child = list->FirstChild;
  while (child != nullptr) {
    LAYOUT_NODE *next = child->Next;
    if (!IsFrameNode(child)) {
      RemoveChildNode(list, child);
      FreeLayoutTree(child);
    }
    child = next;
  }
}

VOID CycleHardwareMonitorText(VOID) {
  // The pointer device reports a move in progress: the column waits.
  if (IsPointerDeviceBusy()) return;
  if (gHardwareMonitorPosition >= MONITOR_ROTATION_LENGTH) {
    LAYOUT_NODE *column =
        gAdvancedPageNode != nullptr ? FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_MONITOR_COLUMN) : nullptr;
    if (column != nullptr) {
      RaiseNodeLevel(column, NODE_UPDATE_CONTENT);
      MarkNodesForRefresh(column);
      ProcessNodeUpdates(column);
    }
    gHardwareMonitorPosition = 0;
  }
  // The text of the entry's information item goes into its value string. The board's
  // information provider makes that text; without one the string keeps the text it has.
  const MONITOR_ROTATION *entry = &kRotation[gHardwareMonitorPosition];
  (VOID) entry;
  gHardwareMonitorPosition++;
}

VOID MonitorColumnTick(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  CycleHardwareMonitorText();
}
