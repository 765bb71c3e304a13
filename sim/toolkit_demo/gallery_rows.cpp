// The gallery's Rows screen: one of the board's own forms as the graphical setup shows its
// controls. The board's form sets (published by its platform driver) are parsed with the
// engine data of the driver's file, the values are read into the variable cache, and the
// "OC Tweaker" form's controls become control-row groups of layout nodes; the widget
// factory makes their widgets and the binding layer gives them their texts, option lists,
// ranges and states. Changing a value goes through the front end's node events into the
// variable cache (nothing is written to NVRAM: the gallery never saves).
//
// UP and DOWN move among the rows; ENTER opens the focused drop-down, whose choice goes into
// the variable cache and comes back as the row's shown value.
#include "sim/toolkit_demo/gallery.h"

#include "common/pool.h"
#include "engine/data_section.h"
#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "forms/form_set_parser.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "toolkit/event_loop.h"

namespace {

#define ROWS_FORM_ID 10009  // "OC Tweaker"
#define ROWS_LIST_KEY 1
#define ROWS_PAGE_KEY 2

#define TEXT_COLOUR 0xFFF0F0F0u
#define DIM_COLOUR 0xFF8088A0u
#define ROW_COLOUR 0xFF26324Au
#define FOCUS_COLOUR 0xFFFFA000u
#define FOCUS_TEXT 0xFF1A1A1Au

// The page's property table in design pixels of the screen's 1024 x 600 panel: the list,
// the row groups, the prompts (every prompt key) and the values (every value key).
const PROPERTY_TABLE_ROW kRowsTable[] = {
    PROP4(ROWS_PAGE_KEY, PROP_WIDTH, 1024), PROP4(ROWS_PAGE_KEY, PROP_HEIGHT, 600), PROP_END(ROWS_PAGE_KEY),
    PROP4(ROWS_LIST_KEY, PROP_X, 16), PROP4(ROWS_LIST_KEY, PROP_Y, 8), PROP4(ROWS_LIST_KEY, PROP_WIDTH, 992),
    PROP4(ROWS_LIST_KEY, PROP_HEIGHT, 540), PROP_END(ROWS_LIST_KEY),
    PROP4(NODE_KEY_ROW_GROUP, PROP_WIDTH, 960), PROP4(NODE_KEY_ROW_GROUP, PROP_HEIGHT, 34),
    PROP4(NODE_KEY_ROW_GROUP, PROP_BACKGROUND_COLOR, ROW_COLOUR), PROP_END(NODE_KEY_ROW_GROUP),
#define PROMPT_ROWS(key)                                                                              \
  PROP4(key, PROP_X, 10), PROP4(key, PROP_Y, 4), PROP4(key, PROP_WIDTH, 470), PROP4(key, PROP_HEIGHT, 26), \
      PROP4(key, PROP_TEXT_COLOR, TEXT_COLOUR), PROP4(key, PROP_FONT_SIZE, 16),                          \
      PROP4(key, PROP_FOCUSED_TEXT_COLOR, FOCUS_TEXT), PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, FOCUS_COLOUR), \
      PROP4(key, PROP_DISABLED_TEXT_COLOR, DIM_COLOUR), PROP_END(key)
    PROMPT_ROWS(NODE_KEY_PROMPT), PROMPT_ROWS(NODE_KEY_SUBMENU), PROMPT_ROWS(NODE_KEY_SUBTITLE),
    PROMPT_ROWS(NODE_KEY_TEXT_PROMPT), PROMPT_ROWS(NODE_KEY_CHECKBOX_PROMPT), PROMPT_ROWS(NODE_KEY_ONE_OF_PROMPT),
#define VALUE_ROWS(key)                                                                                \
  PROP4(key, PROP_X, 500), PROP4(key, PROP_Y, 2), PROP4(key, PROP_WIDTH, 300), PROP4(key, PROP_HEIGHT, 30), \
      PROP4(key, PROP_TEXT_COLOR, TEXT_COLOUR), PROP4(key, PROP_FONT_SIZE, 16),                          \
      PROP4(key, PROP_FOCUSED_TEXT_COLOR, FOCUS_TEXT), PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, FOCUS_COLOUR), \
      PROP4(key, PROP_DISABLED_TEXT_COLOR, DIM_COLOUR), PROP_END(key)
    VALUE_ROWS(NODE_KEY_CHECKBOX_VALUE), VALUE_ROWS(NODE_KEY_TEXT_VALUE), VALUE_ROWS(NODE_KEY_ONE_OF_VALUE),
    VALUE_ROWS(NODE_KEY_PASSWORD_VALUE), VALUE_ROWS(NODE_KEY_DATE_VALUE), VALUE_ROWS(NODE_KEY_TIME_VALUE),
    VALUE_ROWS(NODE_KEY_EDIT_VALUE),
    PROP_END(0),
};

// The most rows whose value widgets the status line names.
#define ROWS_MAX_NAMES 64

typedef struct {
  LAYOUT_NODE *Page;  // the page container; its child is the list
  LAYOUT_NODE *List;  // the form's control list; its children are the row groups
  BOOLEAN ModelLoaded;
  BOOLEAN Named;
  CHAR16 *Names[ROWS_MAX_NAMES];  // the rows' prompts (pool), naming their value widgets
  UINT32 NameCount;
} ROWS_STATE;

ROWS_STATE *gRows = nullptr;

UINT32 FindFormPage(UINT16 FormId) {
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    const PAGE_INFO *page = GetPageInfo(p);
    if (page && page->FormId == FormId && page->HiiHandle != 0 && page->HiiHandle != PAGE_HANDLE_REMOVED)
      return p;
  }
  return 0;
}

// The status line names each row's value widget by the row's prompt.
VOID NameRowWidgets() {
  for (LAYOUT_NODE *Group = gRows->List->FirstChild; Group != nullptr; Group = Group->Next) {
    LAYOUT_NODE *Prompt = Group->FirstChild;
    LAYOUT_NODE *Value = Prompt ? Prompt->Next : nullptr;
    CWidget *Visual = NodeVisual(Value != nullptr ? Value : Prompt);
    if (Visual == nullptr || !NodeHasDescriptor(Prompt) || gRows->NameCount >= ROWS_MAX_NAMES) continue;
    VOID *Text = nullptr;
    UINT32 Length = 0;
    GetBindingDisplayValue(Prompt->Descriptor, &Text, &Length);
    if (Text == nullptr) continue;
    gRows->Names[gRows->NameCount++] = (CHAR16 *)Text;
    GalleryNameWidget(Visual, (CHAR16 *)Text);
  }
}

// Each showing of the screen shows the page as setup shows its pages: the widgets are made
// the first time, the pending updates applied, the rows' focus targets registered.
VOID ShowRows(GALLERY *Gallery) {
  if (gRows == nullptr || gRows->Page == nullptr) return;
  // The gallery emptied the focus chains for this screen: the page counts as new.
  gShownPageNode = nullptr;
  ShowPageNode(gRows->Page, nullptr);
  if (!gRows->Named) {
    gRows->Named = TRUE;
    NameRowWidgets();
  }
}

VOID ReleaseRows(GALLERY *Gallery) {
  if (gRows == nullptr) return;
  if (gRows->Page != nullptr) {
    // The widgets went with the gallery's widget tree.
    ClearNodeWidgetPointers(gRows->Page);
    FreeLayoutTree(gRows->Page);
  }
  if (gRows->ModelLoaded) {
    // What the setup's end of a visit and the driver's life give back: the values and
    // defaults of every variable, the model, then the engine data it pointed into.
    UINT32 Variables = GetVariableCount();
    FreeValueBuffers(&gVariableCache, Variables);
    FreeValueBuffers(&gStandardDefaultCache, Variables);
    FreeValueBuffers(&gManufacturingDefaultCache, Variables);
    FreeVariableCache();
    FreeFormEngineState();
    FreeEngineDataSection();
    FORM_MODEL Blank = {};
    gFormModel = Blank;
  }
  for (UINT32 i = 0; i < gRows->NameCount; i++) FreeAndNullPointer((VOID **)&gRows->Names[i]);
  ResetFrontEndState();
  FreeAndNullPointer((VOID **)&gRows);
  for (UINT32 i = 0; i < TOOLKIT_GALLERY_SCREENS; i++) {
    if (Gallery->Screens[i].OnRelease == ReleaseRows) Gallery->Screens[i].Data = nullptr;
  }
}

}  // namespace

EFI_STATUS BuildRowsScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  gRows = (ROWS_STATE *)AllocateZeroedPoolBuffer(sizeof(ROWS_STATE));
  if (gRows == nullptr) return EFI_OUT_OF_RESOURCES;
  Screen->Data = gRows;
  Screen->OnShow = ShowRows;
  Screen->OnRelease = ReleaseRows;
  // The board's forms and values, as setup reads them at its first visit.
  EFI_STATUS Status = ReadEngineDataSection(gImageHandle);
  if (!EFI_ERROR(Status)) {
    IndexEngineDataSection();
    gRows->ModelLoaded = TRUE;
    Status = ParseAllFormSets();
  }
  if (!EFI_ERROR(Status)) Status = LoadVariableCache(nullptr);
  UINT32 PageIndex = EFI_ERROR(Status) ? 0 : FindFormPage(ROWS_FORM_ID);
  if (PageIndex == 0) {
    GalleryAddLabel(Screen->Panel, 16, 16, 992, 28, u"The board's forms could not be read.", DIM_COLOUR, 18);
    return EFI_SUCCESS;
  }
  PAGE_INFO *FormPage = GetPageInfo(PageIndex);
  // The page: a page container holding the form's control list, bound to the engine page.
  LAYOUT_NODE *Page = AllocateLayoutNode(NODE_TYPE_PAGE_CONTAINER, ROWS_PAGE_KEY);
  if (Page == nullptr) return EFI_OUT_OF_RESOURCES;
  gRows->Page = Page;
  Page->Descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_STATIC_TEXT, nullptr);
  LAYOUT_NODE *List = AllocateLayoutNode(NODE_TYPE_VERTICAL_LIST, ROWS_LIST_KEY);
  if (Page->Descriptor == nullptr || List == nullptr) {
    if (List != nullptr) FreeLayoutTree(List);
    return EFI_OUT_OF_RESOURCES;
  }
  AppendChildNode(Page, List);
  gRows->List = List;
  List->Descriptor = AllocateNodeDescriptor(NODE_KIND_CONTROL, ITEM_KIND_FORM_CONTROLS, FormPage);
  if (List->Descriptor == nullptr) return EFI_OUT_OF_RESOURCES;
  List->Descriptor->PageIndex = (UINT16)PageIndex;
  List->Descriptor->FormId = FormPage->FormId;
  BuildPageControlRows(List, PageIndex);
  ApplyPropertyTable(Page, kRowsTable);
  // An edit refreshes the list's rows (the form row of the setup's advanced mode), and the
  // page is the one the refreshes return to.
  gCurrentFormRow = List;
  gBasePageNode = Page;
  gPageLayerWidget = Screen->Panel;
  return EFI_SUCCESS;
}
