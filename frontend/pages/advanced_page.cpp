// The advanced mode page: its frame (header with the clock and the shortcut buttons, the
// form area with the tab strip, the form list and the help line, the hardware monitor
// column and the bottom bar), the tabs, the FAQ popup, the help of the focused control and
// the built-in default favourites. The form rows are made in advanced_rows.cpp and the
// monitor column in hardware_monitor.cpp.
//
// The page is built once per driver life. Every node of the frame owns a record of three
// fields (string id, the frame's GUID, row value); for the buttons the row value is the
// callback the node events call.
#include "frontend/pages/advanced_page.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "forms/question_conditions.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page_internal.h"
#include "frontend/setup_start.h"
#include "toolkit/data_items.h"
#include "toolkit/widgets/list_container.h"
#include "toolkit/widgets/widget_base.h"

UINT16 gMainPageIndex = 0;
LAYOUT_NODE *gAdvancedFaqPopupNode = nullptr;
FAVORITE_RECORD *gFavoriteList = nullptr;
UINT16 gFavoriteCount = 0;
UINT8 gFavoritesReseedRequested = 0;

// The tab strip and its tabs' designed width; more tabs than fit share the strip.
#define ADVANCED_TAB_WIDTH 120u
#define ADVANCED_TAB_STRIP_WIDTH 749u
#define ADVANCED_TAB_NARROW_TEXT_SIZE 13u

namespace {

// --- Rows of the frame ---------------------------------------------------------------------

// Row ids.
enum : UINT32 {
  kRowRoot = 28672,
  kRowBackground = 28673,
  kRowBackgroundImage = 28674,
  kRowBackgroundImage2 = 28675,
  kRowBrandLogo = 28676,
  kRowTitlePicture = 28677,
  kRowVersion = 28678,
  kRowHeader = 28679,
  kRowClockFrame = 28680,
  kRowClock = 28681,
  kRowHeaderDivider = 28682,
  kRowHeaderBand = 28683,
  kRowShortcutBar = 28684,
  kRowHotKeys = 28685,
  kRowSearch = 28686,
  kRowFavorites = 28687,
  kRowLanguage = 28690,
  kRowFanTuning = 28691,
  kRowLighting = 28694,
  kRowFormArea = 28695,
  kRowTabStrip = 28696,
  kRowTab = 28697,
  kRowFormList = 28698,
  kRowHelpIcon = 28702,
  kRowHelpText = 28703,
  kRowMonitorColumn = 28704,
  kRowMonitorList = 28705,
  kRowMonitorTitle = 28706,
  kRowMonitorIcon = 28707,
  kRowMonitorLabel = 28708,
  kRowBottomBar = 28712,
  kRowLastModified = 28715,
  kRowBottomDivider = 28716,
  kRowJxMode = 28717,
  kRowFaq = 28718,
  kRowFaqPopup = 28719,
  kRowFaqBackdrop = 28720,
  kRowFaqContent = 28721,
  kRowFaqPicture = 28722,
  kRowFaqText = 28723,
};

// Node keys of the frame that only its property table uses.
enum : UINT32 {
  kKeyBackground = 30721,
  kKeyBackgroundImage = 30722,
  kKeyBackgroundImage2 = 30723,
  kKeyBrandLogo = 30724,
  kKeyTitlePicture = 30725,
  kKeyHeader = 30727,
  kKeyClockFrame = 30728,
  kKeyClock = 30729,
  kKeyHeaderDivider = 30730,
  kKeyHeaderBand = 30731,
  kKeyShortcutBar = 30732,
  kKeyHotKeys = 30733,
  kKeySearch = 30734,
  kKeyFavorites = 30735,
  kKeyLanguage = 30738,
  kKeyFanTuning = 30739,
  kKeyLighting = 30742,
  kKeyHelpIcon = 30752,
  kKeyMonitorTitleIcon = 30757,
  kKeyMonitorTitleLabel = 30758,
  kKeyBottomBar = 30767,
  kKeyLastModified = 30770,
  kKeyBottomDivider = 30771,
  kKeyJxMode = 30772,
  kKeyFaq = 30773,
  kKeyFaqPopup = 30774,
  kKeyFaqBackdrop = 30775,
  kKeyFaqContent = 30776,
  kKeyFaqPicture = 30777,
  kKeyFaqText = 30778,
};

#define FRAME_ROWS 36
// The tab strip and the shortcut bar are rows of buttons side by side. The widget factory
// makes no horizontal lists; the list container's flow layout places them the same way.
#define STRIP_NODE_TYPE NODE_TYPE_LIST_CONTAINER
#define FAQ_ROWS 5
#define VK_TEXT VALUE_KIND_TEXT
#define CALLBACK(fn) ((UINT64)(UINTN)&(fn))

// Value, string id, value kind, node type, parent row, row id, node key. Rows without a
// callback here (the clock's date dialog, the favourites and fan tuning shortcuts) belong to
// pages that are not part of this build: their buttons show but do nothing.
const PAGE_ROW kFrameRows[FRAME_ROWS + 1] = {
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, 0, kRowRoot, ADVANCED_NODE_KEY_ROOT},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowRoot, kRowBackground, kKeyBackground},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowRoot, kRowBackgroundImage, kKeyBackgroundImage},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowRoot, kRowBackgroundImage2, kKeyBackgroundImage2},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowRoot, kRowBrandLogo, kKeyBrandLogo},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowRoot, kRowTitlePicture, kKeyTitlePicture},
    {0, 4, VK_TEXT, NODE_TYPE_TEXT_LABEL, kRowRoot, kRowVersion, ADVANCED_NODE_KEY_VERSION},
    {0, 0, 0, NODE_TYPE_SETUP_PAGE, kRowRoot, kRowFormArea, ADVANCED_NODE_KEY_FORM_AREA},
    {0, 0, 0, STRIP_NODE_TYPE, kRowFormArea, kRowTabStrip, ADVANCED_NODE_KEY_TAB_STRIP},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowFormArea, kRowFormList, ADVANCED_NODE_KEY_FORM_LIST},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowFormArea, kRowHelpIcon, kKeyHelpIcon},
    {0, 0, 0, NODE_TYPE_TEXT_LABEL, kRowFormArea, kRowHelpText, ADVANCED_NODE_KEY_HELP_LABEL},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowRoot, kRowHeader, kKeyHeader},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowHeader, kRowClockFrame, kKeyClockFrame},
    {0, 0, 0, NODE_TYPE_CLOCK, kRowClockFrame, kRowClock, kKeyClock},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowHeader, kRowHeaderDivider, kKeyHeaderDivider},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowHeader, kRowHeaderBand, kKeyHeaderBand},
    {0, 0, 0, STRIP_NODE_TYPE, kRowHeader, kRowShortcutBar, kKeyShortcutBar},
    {CALLBACK(OnAdvancedLanguageShortcut), 199, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowShortcutBar, kRowLanguage,
     kKeyLanguage},
    {0, 200, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowShortcutBar, kRowFavorites, kKeyFavorites},
    {0, 204, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowShortcutBar, kRowFanTuning, kKeyFanTuning},
    {CALLBACK(OnSearchShortcut), 195, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowShortcutBar, kRowSearch, kKeySearch},
    {CALLBACK(OnAdvancedLightingShortcut), 549, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowShortcutBar, kRowLighting,
     kKeyLighting},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, kRowRoot, kRowBottomBar, kKeyBottomBar},
    {0, 275, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowBottomBar, kRowLastModified, kKeyLastModified},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowBottomBar, kRowBottomDivider, kKeyBottomDivider},
    {CALLBACK(OnJxModeButton), 276, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowBottomBar, kRowJxMode, kKeyJxMode},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowBottomBar, kRowBottomDivider, kKeyBottomDivider},
    {CALLBACK(OnHotKeysShortcut), 203, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowBottomBar, kRowHotKeys, kKeyHotKeys},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowBottomBar, kRowBottomDivider, kKeyBottomDivider},
    {CALLBACK(OnAdvancedFaqShortcut), 529, VK_TEXT, NODE_TYPE_PUSH_BUTTON, kRowBottomBar, kRowFaq, kKeyFaq},
    {CALLBACK(MonitorColumnTick), 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowRoot, kRowMonitorColumn,
     ADVANCED_NODE_KEY_MONITOR_COLUMN},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, kRowMonitorColumn, kRowMonitorList, ADVANCED_NODE_KEY_MONITOR_LIST},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, kRowMonitorList, kRowMonitorTitle, ADVANCED_NODE_KEY_MONITOR_SECTION},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowMonitorTitle, kRowMonitorIcon, kKeyMonitorTitleIcon},
    {0, 206, VK_TEXT, NODE_TYPE_TEXT_LABEL, kRowMonitorTitle, kRowMonitorLabel, kKeyMonitorTitleLabel},
    {0, 0, 0, 0, 0, 0, 0},
};
// "Last Modified" has a callback of its own in the navigation (it shows the change log,
// which this build lacks); the row keeps its item kind and no callback.

const PAGE_ROW kFaqRows[FAQ_ROWS + 1] = {
    {0, 0, 0, NODE_TYPE_ANIMATED_PAGE, 0, kRowFaqPopup, kKeyFaqPopup},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowFaqPopup, kRowFaqBackdrop, kKeyFaqBackdrop},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, kRowFaqPopup, kRowFaqContent, kKeyFaqContent},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, kRowFaqContent, kRowFaqPicture, kKeyFaqPicture},
    {0, 530, VK_TEXT, NODE_TYPE_TEXT_LABEL, kRowFaqContent, kRowFaqText, kKeyFaqText},
    {0, 0, 0, 0, 0, 0, 0},
};

// --- Look of the frame ---------------------------------------------------------------------

#define SCREEN_COLOUR 0xFF0E1116u
#define HEADER_COLOUR 0xFF161B22u
#define BAND_COLOUR 0xFF1E2630u
#define PANEL_COLOUR 0xFF131820u
#define TEXT_COLOUR 0xFFE8EAEDu
#define DIM_TEXT_COLOUR 0xFF9AA3AFu
#define ACCENT_COLOUR 0xFF3A7BD5u
#define FOCUS_TEXT_COLOUR 0xFFFFFFFFu
#define BUTTON_COLOUR 0xFF232B36u
#define DIVIDER_COLOUR 0xFF3A4452u

// Images of the frame (the image loader may lack some; those do not draw).
#define IMAGE_BACKGROUND 16384
#define IMAGE_BACKGROUND2 1
#define IMAGE_BRAND_LOGO 2593
#define IMAGE_TITLE 5
#define IMAGE_HELP 6
#define IMAGE_DIVIDER 768
#define IMAGE_MONITOR 769
#define IMAGE_FAQ 2573

const PROPERTY_TABLE_ROW kFrameProperties[] = {
    GEOMETRY(ADVANCED_NODE_KEY_ROOT, 0, 0, 1024, 768), PROP4(ADVANCED_NODE_KEY_ROOT, PROP_BACKGROUND_COLOR, SCREEN_COLOUR),
    PROP_END(ADVANCED_NODE_KEY_ROOT),
    GEOMETRY(kKeyBackground, 0, 0, 1024, 768), PROP4(kKeyBackground, PROP_BACKGROUND_COLOR, SCREEN_COLOUR),
    PROP_END(kKeyBackground),
    GEOMETRY(kKeyBackgroundImage, 0, 0, 1024, 768), PROP2(kKeyBackgroundImage, PROP_IMAGE_ID, IMAGE_BACKGROUND),
    PROP_END(kKeyBackgroundImage),
    GEOMETRY(kKeyBackgroundImage2, 0, 0, 1024, 768), PROP2(kKeyBackgroundImage2, PROP_IMAGE_ID, IMAGE_BACKGROUND2),
    PROP_END(kKeyBackgroundImage2),
    GEOMETRY(kKeyBrandLogo, 22, 7, 89, 35), PROP2(kKeyBrandLogo, PROP_IMAGE_ID, IMAGE_BRAND_LOGO), PROP_END(kKeyBrandLogo),
    GEOMETRY(kKeyTitlePicture, 126, 19, 360, 19), PROP2(kKeyTitlePicture, PROP_IMAGE_ID, IMAGE_TITLE),
    PROP_END(kKeyTitlePicture),
    GEOMETRY(ADVANCED_NODE_KEY_VERSION, 0, 738, 1024, 24), PROP4(ADVANCED_NODE_KEY_VERSION, PROP_FONT_SIZE, 14),
    PROP4(ADVANCED_NODE_KEY_VERSION, PROP_TEXT_COLOR, DIM_TEXT_COLOUR), PROP_END(ADVANCED_NODE_KEY_VERSION),
    // The form area with the tab strip, the form list and the help line.
    GEOMETRY(ADVANCED_NODE_KEY_FORM_AREA, 0, 81, 1024, 607),
    PROP4(ADVANCED_NODE_KEY_FORM_AREA, PROP_BACKGROUND_COLOR, SCREEN_COLOUR), PROP_END(ADVANCED_NODE_KEY_FORM_AREA),
    GEOMETRY(ADVANCED_NODE_KEY_TAB_STRIP, 44, 0, ADVANCED_TAB_STRIP_WIDTH, 29), PROP4(ADVANCED_NODE_KEY_TAB_STRIP, PROP_LIST_NAV_MODE, 1),
    PROP_END(ADVANCED_NODE_KEY_TAB_STRIP),
    GEOMETRY(ADVANCED_NODE_KEY_FORM_LIST, 0, 30, 837, 466),
    PROP4(ADVANCED_NODE_KEY_FORM_LIST, PROP_BACKGROUND_COLOR, PANEL_COLOUR), PROP_END(ADVANCED_NODE_KEY_FORM_LIST),
    GEOMETRY(kKeyHelpIcon, 11, 518, 26, 26), PROP2(kKeyHelpIcon, PROP_IMAGE_ID, IMAGE_HELP), PROP_END(kKeyHelpIcon),
    GEOMETRY(ADVANCED_NODE_KEY_HELP_LABEL, 50, 514, 777, 80), PROP4(ADVANCED_NODE_KEY_HELP_LABEL, PROP_FONT_SIZE, 13),
    PROP4(ADVANCED_NODE_KEY_HELP_LABEL, PROP_TEXT_COLOR, DIM_TEXT_COLOUR), PROP_END(ADVANCED_NODE_KEY_HELP_LABEL),
    // The header: clock, divider, band and the shortcut bar.
    GEOMETRY(kKeyHeader, 0, 0, 1024, 75), PROP4(kKeyHeader, PROP_BACKGROUND_COLOR, HEADER_COLOUR), PROP_END(kKeyHeader),
    GEOMETRY(kKeyClockFrame, 18, 43, 170, 36), PROP_END(kKeyClockFrame),
    GEOMETRY(kKeyClock, 0, 0, 170, 36), PROP4(kKeyClock, PROP_TEXT_COLOR, TEXT_COLOUR), PROP4(kKeyClock, PROP_FONT_SIZE, 16),
    PROP_END(kKeyClock),
    GEOMETRY(kKeyHeaderDivider, 198, 45, 3, 24), PROP4(kKeyHeaderDivider, PROP_BACKGROUND_COLOR, DIVIDER_COLOUR),
    PROP_END(kKeyHeaderDivider),
    GEOMETRY(kKeyHeaderBand, 202, 41, 828, 30), PROP4(kKeyHeaderBand, PROP_BACKGROUND_COLOR, BAND_COLOUR),
    PROP_END(kKeyHeaderBand),
    GEOMETRY(kKeyShortcutBar, 208, 46, 816, 20), PROP4(kKeyShortcutBar, PROP_LIST_GAP, 12), PROP_END(kKeyShortcutBar),
    SHORTCUT_BUTTON(kKeyLanguage), SHORTCUT_BUTTON(kKeyFavorites), SHORTCUT_BUTTON(kKeyFanTuning),
    SHORTCUT_BUTTON(kKeySearch), SHORTCUT_BUTTON(kKeyLighting),
    // The bottom bar.
    GEOMETRY(kKeyBottomBar, 0, 708, 1024, 29), PROP4(kKeyBottomBar, PROP_BACKGROUND_COLOR, HEADER_COLOUR),
    PROP4(kKeyBottomBar, PROP_LIST_NAV_MODE, 1), PROP_END(kKeyBottomBar),
    BOTTOM_BUTTON(kKeyLastModified), BOTTOM_BUTTON(kKeyJxMode), BOTTOM_BUTTON(kKeyHotKeys), BOTTOM_BUTTON(kKeyFaq),
    PROP4(kKeyBottomDivider, PROP_WIDTH, 3), PROP4(kKeyBottomDivider, PROP_HEIGHT, 24),
    PROP2(kKeyBottomDivider, PROP_IMAGE_ID, IMAGE_DIVIDER), PROP4(kKeyBottomDivider, PROP_BACKGROUND_COLOR, DIVIDER_COLOUR),
    PROP_END(kKeyBottomDivider),
    // The hardware monitor column and its title.
    GEOMETRY(ADVANCED_NODE_KEY_MONITOR_COLUMN, 844, 80, 180, 608),
    PROP4(ADVANCED_NODE_KEY_MONITOR_COLUMN, PROP_BACKGROUND_COLOR, PANEL_COLOUR), PROP_END(ADVANCED_NODE_KEY_MONITOR_COLUMN),
    GEOMETRY(ADVANCED_NODE_KEY_MONITOR_LIST, 0, 0, 178, 604), PROP_END(ADVANCED_NODE_KEY_MONITOR_LIST),
    PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_WIDTH, 162), PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_HEIGHT, 20),
    PROP4(ADVANCED_NODE_KEY_MONITOR_SECTION, PROP_MARGIN_LEFT, 8), PROP_END(ADVANCED_NODE_KEY_MONITOR_SECTION),
    PROP4(kKeyMonitorTitleIcon, PROP_WIDTH, 18), PROP4(kKeyMonitorTitleIcon, PROP_HEIGHT, 18),
    PROP2(kKeyMonitorTitleIcon, PROP_IMAGE_ID, IMAGE_MONITOR), PROP_END(kKeyMonitorTitleIcon),
    PROP4(kKeyMonitorTitleLabel, PROP_WIDTH, 141), PROP4(kKeyMonitorTitleLabel, PROP_HEIGHT, 20),
    PROP4(kKeyMonitorTitleLabel, PROP_FONT_SIZE, 14), PROP4(kKeyMonitorTitleLabel, PROP_TEXT_COLOR, ACCENT_COLOUR),
    PROP_END(kKeyMonitorTitleLabel),
    PROP_END(0),
};

const PROPERTY_TABLE_ROW kTabProperties[] = {
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_WIDTH, ADVANCED_TAB_WIDTH), PROP4(ADVANCED_NODE_KEY_TAB, PROP_HEIGHT, 29),
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_FONT_SIZE, 18), PROP4(ADVANCED_NODE_KEY_TAB, PROP_TEXT_COLOR, DIM_TEXT_COLOUR),
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_BACKGROUND_COLOR, HEADER_COLOUR),
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_FOCUSED_TEXT_COLOR, FOCUS_TEXT_COLOUR),
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_FOCUSED_BACKGROUND_COLOR, ACCENT_COLOUR),
    PROP4(ADVANCED_NODE_KEY_TAB, PROP_HOVER_TEXT_COLOR, FOCUS_TEXT_COLOUR), PROP_END(ADVANCED_NODE_KEY_TAB),
    PROP_END(0),
};

const PROPERTY_TABLE_ROW kFaqProperties[] = {
    GEOMETRY(kKeyFaqPopup, 700, 609, 300, 100), PROP_END(kKeyFaqPopup),
    GEOMETRY(kKeyFaqBackdrop, 0, 0, 300, 100), PROP4(kKeyFaqBackdrop, PROP_BACKGROUND_COLOR, 0xE0FFFFFFu),
    PROP_END(kKeyFaqBackdrop),
    GEOMETRY(kKeyFaqContent, 0, 0, 300, 100), PROP_END(kKeyFaqContent),
    GEOMETRY(kKeyFaqPicture, 10, 10, 81, 81), PROP2(kKeyFaqPicture, PROP_IMAGE_ID, IMAGE_FAQ), PROP_END(kKeyFaqPicture),
    GEOMETRY(kKeyFaqText, 101, 10, 190, 80), PROP4(kKeyFaqText, PROP_FONT_SIZE, 12),
    PROP4(kKeyFaqText, PROP_TEXT_COLOR, 0xFF000000u), PROP_END(kKeyFaqText),
    PROP_END(0),
};

// The node arrays of the frame and of the FAQ popup.
LAYOUT_NODE *gFrameNodes = nullptr;
LAYOUT_NODE *gFaqNodes = nullptr;

// The item kind a frame row's node gets by its row id; 0 for the default rule.
UINT32 FrameItemKind(UINT32 RowId) {
  switch (RowId) {
    case kRowRoot: return ITEM_KIND_ADVANCED_PAGE;
    case kRowClock:
    case kRowLastModified:
    case kRowJxMode: return ITEM_KIND_ADVANCED_BUTTON;
    case kRowHotKeys:
    case kRowSearch:
    case kRowFavorites:
    case kRowLanguage:
    case kRowFanTuning:
    case kRowLighting:
    case kRowFaq: return ITEM_KIND_ADVANCED_SHORTCUT;
    case kRowFormArea:
    case kRowFormList: return ITEM_KIND_FORM_ROW;
    case kRowTabStrip: return ITEM_KIND_ADVANCED_TAB_STRIP;
    case kRowMonitorColumn: return ITEM_KIND_MONITOR_COLUMN;
    default: return 0;
  }
}

// Gives every node of a built table its three-field record and its item kind: the rows'
// own kind, else 0x10013 for a text by string id without a row value.
BOOLEAN GiveFrameRecords(LAYOUT_NODE *Nodes, UINT32 Count, const PAGE_ROW *Rows,
                         UINT32 (*KindOf)(UINT32 RowId)) {
  for (UINT32 i = 0; i < Count && Rows[i].RowId != 0; i++) {
    LAYOUT_NODE *node = &Nodes[i];
    if (!NodeHasDescriptor(node)) continue;
    FRAME_RECORD *record = AllocateFrameRecord(Rows[i].StringId, Rows[i].Value);
    if (record == nullptr) return FALSE;
    FreePoolBuffer(node->Descriptor->Data);
    node->Descriptor->Data = record;
    UINT32 kind = KindOf(Rows[i].RowId);
    if (kind == 0 && Rows[i].StringId != 0 && Rows[i].Value == 0) kind = ITEM_KIND_ADVANCED_LABEL;
    if (kind != 0) node->Descriptor->ItemKind = kind;
    // Containers the user moves through are selectable without a callback of their own.
    if (kind == ITEM_KIND_ADVANCED_PAGE || kind == ITEM_KIND_FORM_ROW) node->Selectable = 1;
  }
  return TRUE;
}

UINT32 FaqItemKind(UINT32 RowId) {
  switch (RowId) {
    case kRowFaqPopup: return ITEM_KIND_SELECTABLE_FRAME;
    case kRowFaqPicture: return ITEM_KIND_ADVANCED_BUTTON;
    default: return 0;
  }
}

// Builds a static table into a new node array; the root, or null (nothing kept).
LAYOUT_NODE *BuildStaticTree(LAYOUT_NODE **Array, UINT32 Capacity, const PAGE_ROW *Rows,
                             const PROPERTY_TABLE_ROW *Table, UINT32 (*KindOf)(UINT32 RowId)) {
  *Array = (LAYOUT_NODE *)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE) * Capacity);
  if (*Array == nullptr) return nullptr;
  LAYOUT_NODE *root = BuildPageFromRows(*Array, Capacity, Rows, Table);
  if (root == nullptr || !GiveFrameRecords(*Array, Capacity, Rows, KindOf)) {
    if (root != nullptr) DestroyLayoutTree(root);
    FreeAndNullPointer(Array);
    return nullptr;
  }
  return root;
}

// Frees one built static tree (its widgets, what its nodes own and the array).
VOID FreeStaticTree(LAYOUT_NODE **Array, LAYOUT_NODE *Root) {
  if (*Array == nullptr) return;
  if (Root != nullptr) {
    if (Root->Widget != nullptr) DestroyNodeWidgets(Root);
    DestroyLayoutTree(Root);
  }
  FreeAndNullPointer(Array);
}

// The form rows under the form list are allocated one by one; they go first.
VOID FreeFormRows(LAYOUT_NODE *FormList) {
  if (FormList == nullptr) return;
  while (FormList->FirstChild != nullptr) {
    LAYOUT_NODE *row = FormList->FirstChild;
    RemoveChildNode(FormList, row);
    FreeLayoutTree(row);
  }
}

VOID FreeTabs(LAYOUT_NODE *TabStrip) {
  if (TabStrip == nullptr) return;
  while (TabStrip->FirstChild != nullptr) {
    LAYOUT_NODE *tab = TabStrip->FirstChild;
    RemoveChildNode(TabStrip, tab);
    FreeLayoutTree(tab);
  }
}

// The pages rendered at build time, after the main page and the start page.
const UINT16 kPreRenderedFormIds[] = {10009, 10010, 10003, 10013, 10015, 10017, 10018, 0xFFFF};

// Renders the row of the page with the form id (nothing when the page does not exist).
VOID RenderFormRowOf(UINT16 FormId) {
  PAGE_INFO *page = FindPageByFormId(FormId, nullptr);
  if (page == nullptr) return;
  RenderFormRows(page->PageIndex, (UINT32)page->PageIndex + 1);
}

}  // namespace

FRAME_RECORD *AllocateFrameRecord(UINT16 StringId, UINT64 Value) {
  FRAME_RECORD *record = (FRAME_RECORD *)AllocateZeroedPoolBuffer(sizeof(FRAME_RECORD));
  if (record == nullptr) return nullptr;
  record->StringId = StringId;
  record->Guid = gMainSetupFormSetGuid;
  record->Value = Value;
  return record;
}

// --- The page ------------------------------------------------------------------------------

LAYOUT_NODE *BuildAdvancedPageFrame(VOID) {
  PAGE_ROW rows[FRAME_ROWS + 1];
  memcpy(rows, kFrameRows, sizeof(rows));
  UINT32 count = FRAME_ROWS + 1;
  if (gBoardItemByte != 0) {
    const UINT32 logo[] = {kRowBrandLogo};
    RemoveItemsByIdList(rows, &count, logo, 1);
  }
  LAYOUT_NODE *root = BuildStaticTree(&gFrameNodes, FRAME_ROWS, rows, kFrameProperties, FrameItemKind);
  if (root == nullptr) {
    DEBUG_PRINT(1, "BuildAdvancedPageFrame: the frame was not built\n");
    return nullptr;
  }
  gAdvancedPageNode = root;
  return root;
}

LAYOUT_NODE *GetAdvancedFormList(VOID) {
  return gAdvancedPageNode != nullptr ? FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_FORM_LIST) : nullptr;
}

LAYOUT_NODE *GetAdvancedTabStrip(VOID) {
  return gAdvancedPageNode != nullptr ? FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_TAB_STRIP) : nullptr;
}

LAYOUT_NODE *GetAdvancedHelpLabel(VOID) {
  return gAdvancedPageNode != nullptr ? FindNodeById(gAdvancedPageNode, ADVANCED_NODE_KEY_HELP_LABEL) : nullptr;
}

VOID BuildAdvancedTabs(VOID) {
  LAYOUT_NODE *strip = GetAdvancedTabStrip();
  if (strip == nullptr) return;
  UINT32 count = GetPageCount();
  UINT32 tabs = 0;
  gMainPageIndex = 0;
  for (UINT32 i = 0; i < count; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (page == nullptr || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    if (page->FormId == ADVANCED_MAIN_FORM_ID) {
      gMainPageIndex = page->PageIndex;
      continue;
    }
    if (page->ParentPageIndex != gMainPageIndex && page->ParentPageIndex != 0) continue;
    if (page->Flags & ADVANCED_PAGE_HIDDEN_FLAG) continue;
    // A driver's form set is reached through the list of drivers' form sets on the page
    // that holds it, not through a tab of its own.
    if (page->Flags & PAGE_FLAG_DRIVER_TOP) continue;
    // A page whose form row is never rendered would give a tab that opens nothing.
    if (IsHiddenStartPage(page)) continue;
    PAGE_LINK_DATA *link = (PAGE_LINK_DATA *)AllocateZeroedPoolBuffer(sizeof(PAGE_LINK_DATA));
    LAYOUT_NODE *tab = link != nullptr ? AllocateLayoutNode(NODE_TYPE_PUSH_BUTTON, ADVANCED_NODE_KEY_TAB) : nullptr;
    NODE_DESCRIPTOR *descriptor =
        tab != nullptr ? AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_ADVANCED_TAB, link) : nullptr;
    if (descriptor == nullptr) {
      if (tab != nullptr) FreeLayoutTree(tab);
      FreePoolBuffer(link);
      break;
    }
    link->Name = page->FormId;
    const EFI_GUID *formSet = GetPageFormSetGuid(page);
    if (formSet != nullptr) link->FormSet = *formSet;
    // The favourites tab's own callback belongs to the favourites page, not in this build.
    link->Callback = page->FormId == ADVANCED_FAVORITES_FORM_ID ? nullptr : (VOID *)&OnAdvancedTabSelected;
    link->PageToOpen = page->PageIndex;
    link->PageIndex = page->PageIndex;
    link->FormId = page->FormId;
    link->ParentPageIndex = page->ParentPageIndex;
    tab->Descriptor = descriptor;
    tab->ValueKind = VALUE_KIND_TEXT;
    tab->RowId = kRowTab;
    tab->Selectable = 1;
    tab->PendingLevel = NODE_UPDATE_CONTENT;
    AppendChildNode(strip, tab);
    tabs++;
  }
  // The tabs share the strip: at most their designed width each, narrower (with a
  // smaller text) when more tabs than fit at that width.
  PROPERTY_TABLE_ROW table[sizeof(kTabProperties) / sizeof(kTabProperties[0])];
  memcpy(table, kTabProperties, sizeof(table));
  if (tabs * ADVANCED_TAB_WIDTH > ADVANCED_TAB_STRIP_WIDTH) {
    UINT32 width = ADVANCED_TAB_STRIP_WIDTH / tabs;
    UINT32 size = ADVANCED_TAB_NARROW_TEXT_SIZE;
    for (PROPERTY_TABLE_ROW &row : table) {
      if (row.NodeKey != ADVANCED_NODE_KEY_TAB) continue;
      if (row.PropertyCode == PROP_WIDTH) memcpy(row.Value, &width, sizeof(width));
      if (row.PropertyCode == PROP_FONT_SIZE) memcpy(row.Value, &size, sizeof(size));
    }
  }
  ApplyPropertyTable(strip, table);
}

LAYOUT_NODE *BuildAdvancedFaqPopup(VOID) {
  if (gAdvancedFaqPopupNode != nullptr) return gAdvancedFaqPopupNode;
  LAYOUT_NODE *root = BuildStaticTree(&gFaqNodes, FAQ_ROWS, kFaqRows, kFaqProperties, FaqItemKind);
  if (root != nullptr) root->Selectable = 1;
  gAdvancedFaqPopupNode = root;
  return root;
}

LAYOUT_NODE *BuildAdvancedModePage(VOID) {
  if (gAdvancedPageNode != nullptr && gFrameNodes != nullptr) return gAdvancedPageNode;
  gCurrentFormRow = nullptr;
  gPreviousFormRow = nullptr;
  if (BuildAdvancedPageFrame() == nullptr) return nullptr;
  gFormControlHelpCallback = OnFormControlHelp;
  BuildAdvancedTabs();
  BuildAdvancedFaqPopup();
  BuildHardwareMonitorPanel();
  RenderFormRowOf(ADVANCED_MAIN_FORM_ID);
  RenderFormRowOf(ADVANCED_START_FORM_ID);
  for (UINT32 i = 0; kPreRenderedFormIds[i] != 0xFFFF; i++) RenderFormRowOf(kPreRenderedFormIds[i]);
  gFavoritesDepth = 0;
  gFavoritesGoingBack = 0;
  return gAdvancedPageNode;
}

VOID FreeAdvancedModePage(VOID) {
  if (gFrameNodes != nullptr) {
    LAYOUT_NODE *root = gAdvancedPageNode != nullptr ? gAdvancedPageNode : gFrameNodes;
    if (root->Widget != nullptr) DestroyNodeWidgets(root);
    FreeFormRows(GetAdvancedFormList());
    FreeTabs(GetAdvancedTabStrip());
    FreeMonitorSections();
    FreeStaticTree(&gFrameNodes, root);
  }
  if (gShownPageNode == gAdvancedPageNode && gAdvancedPageNode != nullptr) gShownPageNode = nullptr;
  gAdvancedPageNode = nullptr;
  gCurrentFormRow = nullptr;
  FreeStaticTree(&gFaqNodes, gAdvancedFaqPopupNode);
  gAdvancedFaqPopupNode = nullptr;
  if (gFormControlHelpCallback == OnFormControlHelp) gFormControlHelpCallback = nullptr;
  gMainPageIndex = 0;
  // The seeded favourites name controls of this visit's model, which goes with it.
  FreeFavoriteList();
}

// --- Help of the focused control -----------------------------------------------------------

VOID OnFormControlHelp(NODE_DESCRIPTOR *Descriptor, VOID *EventData, UINT32 Size, INT32 *EventRecord) {
  (VOID) Size;
  (VOID) EventRecord;
  if (Descriptor == nullptr || Descriptor == NODE_NO_DESCRIPTOR || Descriptor->Kind != NODE_KIND_CONTROL) return;
  INT32 flag = 0;
  if (EventData != nullptr) memcpy(&flag, EventData, sizeof(flag));
  CHAR16 *text = nullptr;
  if (flag == 0) {
    const CONTROL_INFO *control = (const CONTROL_INFO *)Descriptor->Data;
    if (control == nullptr) return;
    if (control->HelpStringId != 0xFFFF && control->HelpStringId != 0)
      text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)control->HiiHandle, control->HelpStringId, nullptr);
    SetFormRowRememberedControl(gCurrentFormRow, GetControlOrdinal(control), GetControlInstanceKey(control));
  }
  // No help, or the group lost the focus: an empty text.
  if (text == nullptr) text = (CHAR16 *)AllocateZeroedPoolBuffer(sizeof(CHAR16));
  if (text == nullptr) return;
  LAYOUT_NODE *label = GetAdvancedHelpLabel();
  CWidgetBase *widget = NodeWidgetBase(label);
  if (widget == nullptr) {
    FreePoolBuffer(text);
    return;
  }
  widget->SetValueKind(VALUE_KIND_TEXT);
  widget->SetValueText(text, WideStringSize(text));
}

// --- Default favourites --------------------------------------------------------------------

namespace {

typedef struct {
  UINT16 PromptStringId;
  UINT16 FormId;
} DEFAULT_FAVORITE;

// The built-in favourites, ended by a form id 0.
const DEFAULT_FAVORITE kDefaultFavorites[] = {
    {1975, 10009}, {2021, 10009}, {1839, 10009}, {1843, 10009}, {1842, 10009}, {1846, 10009},
    {1849, 10009}, {1938, 10009}, {195, 10037},  {505, 10010},  {2918, 10010}, {38, 10015},
    {2338, 10015}, {36, 10089},   {1773, 10089}, {1218, 10015}, {0, 0},
};

// True when "MyFav" exists (a read without a buffer answers that it needs one).
BOOLEAN FavoritesVariableExists() {
  if (gRT == nullptr) return FALSE;
  UINTN size = 0;
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)FAVORITE_VARIABLE_NAME, &gFavoritesVariableGuid, nullptr, &size, nullptr);
  return status == EFI_BUFFER_TOO_SMALL;
}

BOOLEAN IsSeedablePage(const PAGE_INFO *Page) {
  if (Page == nullptr || Page->HiiHandle == 0 || Page->HiiHandle == PAGE_HANDLE_REMOVED) return FALSE;
  if (Page->ControlCount == 0) return FALSE;
  if (Page->FormId == ADVANCED_MAIN_FORM_ID || Page->FormId == ADVANCED_SKIPPED_FORM_ID) return FALSE;
  return !IsHiddenStartPage(Page);
}

}  // namespace

VOID FreeFavoriteList(VOID) {
  FreeAndNullPointer(&gFavoriteList);
  gFavoriteCount = 0;
}

VOID SeedDefaultFavorites(VOID) {
  BOOLEAN probed = FALSE;
  UINT32 pages = GetPageCount();
  for (UINT32 p = 0; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!IsSeedablePage(page)) continue;
    UINT32 controls = 0;
    if (EFI_ERROR(GetPageControlCount(p, &controls))) continue;
    for (UINT32 c = 0; c < controls; c++) {
      CONTROL_INFO *control = nullptr;
      if (EFI_ERROR(GetPageControl(p, c, &control)) || control == nullptr) continue;
      if (GetConditionCompareValue(control, nullptr) == 0xFFFF) continue;
      if (!probed) {
        probed = TRUE;
        if (FavoritesVariableExists() && !gFavoritesReseedRequested) return;
        gFavoritesReseedRequested = 0;
        FreeFavoriteList();
        gFavoriteList = (FAVORITE_RECORD *)AllocateZeroedPoolBuffer(sizeof(FAVORITE_RECORD) * FAVORITE_LIST_CAPACITY);
        if (gFavoriteList == nullptr) return;
      }
      if (control->QuestionOp == nullptr) continue;
      UINT16 prompt = GetPromptStringId(control->QuestionOp);
      for (UINT32 k = 0; kDefaultFavorites[k].FormId != 0; k++) {
        if (kDefaultFavorites[k].FormId != page->FormId || kDefaultFavorites[k].PromptStringId != prompt) continue;
        if (gFavoriteCount < FAVORITE_LIST_CAPACITY) {
          FAVORITE_RECORD *record = &gFavoriteList[gFavoriteCount++];
          record->Ordinal = (UINT16)GetControlOrdinal(control);
          record->InstanceKey = (UINT16)GetControlInstanceKey(control);
          record->FormId = page->FormId;
        }
        break;
      }
    }
  }
}
