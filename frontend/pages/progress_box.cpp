// The front end's progress box: a page with a title, a message, a percentage text and a
// bar. Every call runs one pass of the modal loop (the post-manager operation sets the
// single-pass flag), so the caller keeps control between updates. Title, message and
// percentage text each live under one string id of the front end's package that is
// overwritten on every update, so a long progress does not grow the package.
#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/question_conditions.h"
#include "frontend/model/frontend_state.h"
#include "frontend/pages/message_box.h"
#include "toolkit/event_loop.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/option_list.h"
#include "uefi/protocol/pointer_device.h"

// Owns the built page. While it is null, BarNode, StorePercent and ShowBarValue have no bar to
// work on, and RunProgressPass skips the modal loop.
LAYOUT_NODE *gProgressDialogNode = nullptr;

namespace {

constexpr UINT16 kStringProgressTitle = 118;
constexpr UINT16 kStringProgressMessage = 119;
constexpr UINT16 kStringEmpty = 75;

// Node storage handed to BuildPageFromRows and reused by every build, so the previous tree must be
// destroyed before this array is cleared.
LAYOUT_NODE sProgressNodes[PROGRESS_PAGE_NODES];
BOX_RECORD sProgressRecord;
// The percentage text's own string id (0 until the first update) and the dots shown after
// 99% (they cycle 0 to 3 over the updates of 100 and more).
UINT16 sPercentId;
// Advanced only by updates of 100 and more; smaller percentages leave it as it is.
UINT32 sDotCount;
// A second pointer to the block held by the bar's descriptor, not an owner. It must be nulled
// whenever the tree goes, or StorePercent could write through a stale pointer.
UINT32 *sPercentBlock;

// Spells a 32-bit value as four bytes, lowest first: U32(768) gives 0x00, 0x03, 0x00, 0x00.
#define U32(v) {(UINT8)(v), (UINT8)((v) >> 8), (UINT8)((v) >> 16), (UINT8)((v) >> 24)}

// Seven rows, matching PROGRESS_PAGE_NODES, then an all-zero end row. The root names parent 0 and
// the other six name the root's row id; the last column is the node key that the property table
// refers to.
const PAGE_ROW kProgressRows[] = {
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, 0, PROGRESS_ROW_ROOT, 4096},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, PROGRESS_ROW_ROOT, 70, 4097},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, PROGRESS_ROW_ROOT, 71, 4098},
    {0, kStringEmpty, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, PROGRESS_ROW_ROOT, PROGRESS_ROW_TITLE, 4099},
    {0, kStringEmpty, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, PROGRESS_ROW_ROOT, PROGRESS_ROW_MESSAGE, 4100},
    {0, kStringEmpty, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, PROGRESS_ROW_ROOT, PROGRESS_ROW_PERCENT, 4101},
    {0, 0, VALUE_KIND_INT64, NODE_TYPE_PROGRESS_BAR, PROGRESS_ROW_ROOT, PROGRESS_ROW_BAR, PROGRESS_NODE_KEY_BAR},
    {0, 0, 0, 0, 0, 0, 0},
};

// Properties are grouped by node key; a row with property 0 ends each group and key 0 ends the
// table. A new page row needs its own closed group here.
const PROPERTY_TABLE_ROW kProgressProperties[] = {
    {4096, PROP_X, U32(0)}, {4096, PROP_Y, U32(0)}, {4096, PROP_WIDTH, U32(1024)}, {4096, PROP_HEIGHT, U32(768)},
    {4096, 0, {}},
    {4097, PROP_X, U32(0)}, {4097, PROP_Y, U32(0)}, {4097, PROP_WIDTH, U32(1024)}, {4097, PROP_HEIGHT, U32(768)},
    {4097, PROP_BACKGROUND_COLOR, U32(0x46000000u)}, {4097, 0, {}},
    {4098, PROP_X, U32(0)}, {4098, PROP_Y, U32(229)}, {4098, PROP_WIDTH, U32(1024)}, {4098, PROP_HEIGHT, U32(350)},
    {4098, PROP_BACKGROUND_COLOR, U32(0xFF303030u)}, {4098, 0, {}},
    {4099, PROP_X, U32(225)}, {4099, PROP_Y, U32(254)}, {4099, PROP_WIDTH, U32(600)}, {4099, PROP_FONT_SIZE, U32(18)},
    {4099, PROP_TEXT_COLOR, U32(0xFFFFFFFFu)}, {4099, 0, {}},
    {4100, PROP_X, U32(225)}, {4100, PROP_Y, U32(304)}, {4100, PROP_WIDTH, U32(600)}, {4100, PROP_FONT_SIZE, U32(14)},
    {4100, PROP_TEXT_COLOR, U32(0xFFFFFFFFu)}, {4100, 0, {}},
    {4101, PROP_X, U32(300)}, {4101, PROP_Y, U32(404)}, {4101, PROP_WIDTH, U32(400)}, {4101, PROP_FONT_SIZE, U32(14)},
    {4101, PROP_TEXT_COLOR, U32(0xFFFFFFFFu)}, {4101, 0, {}},
    {4102, PROP_X, U32(300)}, {4102, PROP_Y, U32(450)}, {4102, PROP_WIDTH, U32(400)}, {4102, PROP_HEIGHT, U32(30)},
    {4102, 0, {}},
    {0, 0, {}},
};

BOX_RECORD EmptyRecord() {
  BOX_RECORD record;
  memset(&record, 0, sizeof(record));
  for (UINT16 &word : record.Fill) word = 0xFFFF;
  return record;
}

LAYOUT_NODE *BarNode() { return FindNodeById(gProgressDialogNode, PROGRESS_NODE_KEY_BAR); }

// Title and message under the progress record's ids (made from the two fixed ids).
VOID StoreTexts(const CHAR16 *Title, const CHAR16 *Message) {
  // A zero TitleId marks a record not yet set up, which is also the state
  // ReleaseProgressDialogState leaves behind.
  if (sProgressRecord.TitleId == 0) {
    sProgressRecord = EmptyRecord();
    sProgressRecord.TitleId = kStringProgressTitle;
    sProgressRecord.MessageId = kStringProgressMessage;
  }
  // A null text is stored as an empty one, so the text of an earlier call does not stay on screen.
  EFI_STRING_ID id = SetHiiStringAllLanguages(gDriverHiiHandle, sProgressRecord.TitleId, Title != nullptr ? Title : u"");
  // A result of 0 or 0xFFFF is not taken as an id; the record then keeps the one it had.
  if (id != 0 && id != 0xFFFF) sProgressRecord.TitleId = id;
  id = SetHiiStringAllLanguages(gDriverHiiHandle, sProgressRecord.MessageId, Message != nullptr ? Message : u"");
  if (id != 0 && id != 0xFFFF) sProgressRecord.MessageId = id;
}

// The percentage block the bar's descriptor holds (its owned data).
VOID StorePercent(UINTN Percentage) {
  // Clamps before narrowing, so a huge UINTN cannot wrap round to a small percentage.
  UINT32 value = Percentage > MAX_UINT32 ? MAX_UINT32 : (UINT32)Percentage;
  LAYOUT_NODE *bar = BarNode();
  if (!NodeHasDescriptor(bar)) return;
  // Reuses the block while the descriptor still points to it. Otherwise the new block is allocated
  // before the old data is freed, so a failed allocation leaves the descriptor unchanged.
  if (bar->Descriptor->Data != sPercentBlock || sPercentBlock == nullptr) {
    UINT32 *block = (UINT32 *)AllocateZeroedPoolBuffer(sizeof(UINT32));
    if (block == nullptr) return;
    FreePoolBuffer(bar->Descriptor->Data);
    bar->Descriptor->Data = block;
    sPercentBlock = block;
  }
  *sPercentBlock = value;
}

// The bar shows the block's value (of 100) once the page's updates ran.
VOID ShowBarValue() {
  LAYOUT_NODE *bar = BarNode();
  CWidgetBase *widget = NodeWidgetBase(bar);
  if (widget == nullptr || sPercentBlock == nullptr) return;
  // The widget gets a separate allocation because the original block stays with the descriptor.
  // The number's address travels through the text parameter, and the value kind set before it
  // marks it as a number.
  UINT32 *copy = (UINT32 *)AllocateZeroedPoolBuffer(sizeof(UINT32));
  if (copy == nullptr) return;
  *copy = *sPercentBlock;
  widget->SetValueKind(VALUE_KIND_INT64);
  widget->SetValueText((CHAR16 *)copy, 100);
}

// Switches both the drawn cursor widget and the firmware pointer device; either may be absent and
// is then skipped.
VOID SetPointerShown(BOOLEAN Shown) {
  CWidget *cursor = GetRepaintManager()->CursorWidget;
  if (cursor != nullptr) cursor->SetVisible(Shown ? 1 : 0);
  POINTER_DEVICE_PROTOCOL *device = nullptr;
  if (gBS != nullptr && !EFI_ERROR(gBS->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, (VOID **)&device)) &&
      device != nullptr && device->SetPointerType != nullptr)
    device->SetPointerType(device, Shown ? POINTER_DEVICE_POINTER_ARROW : POINTER_DEVICE_POINTER_HIDDEN);
}

// Shows the page first, then sets the bar, then runs the loop. It returns after one pass only if
// the caller set gModalSinglePass, and it reports success even when no page is built.
EFI_STATUS RunProgressPass() {
  if (gProgressDialogNode != nullptr) {
    ShowPageNode(gProgressDialogNode, nullptr);
    ShowBarValue();
    CEventLoop *loop = GetEventLoop();
    // Clears the held state of the left button so that it is not carried into this pass.
    if (gBoxActive) loop->LeftHeld = 0;
    loop->RunModal();
  }
  gBoxActive = 0;
  return EFI_SUCCESS;
}

}  // namespace

// The longest result is 10 prefix characters, two digits, the percent sign and three dots: exactly
// 16, plus the terminator. Buffer therefore needs PROGRESS_TEXT_CHARS + 1 elements.
VOID FormatProgressText(UINTN Percentage, UINT32 Dots, CHAR16 *Buffer) {
  static const CHAR16 kPrefix[] = u"Progress: ";
  UINTN at = 0;
  for (UINTN i = 0; kPrefix[i] != 0; i++) Buffer[at++] = kPrefix[i];
  // The number stops at 99: 7 gives "Progress: 7%", while 100 with two dots gives "Progress:
  // 99%..".
  UINTN shown = Percentage < 99 ? Percentage : 99;
  if (shown >= 10) Buffer[at++] = (CHAR16)(u'0' + shown / 10);
  Buffer[at++] = (CHAR16)(u'0' + shown % 10);
  Buffer[at++] = u'%';
  if (Percentage >= 100)
    for (UINT32 i = 0; i < Dots && i < 3 && at < PROGRESS_TEXT_CHARS; i++) Buffer[at++] = u'.';
  Buffer[at] = 0;
}

// Acts only on a page whose root carries the progress frame kind, which BuildProgressDialogPage
// sets after building.
VOID SetProgressDialogTexts(const BOX_RECORD *Box, UINT16 PercentId) {
  if (Box == nullptr || !NodeHasDescriptor(gProgressDialogNode) ||
      gProgressDialogNode->Descriptor->ItemKind != ITEM_KIND_PROGRESS_FRAME)
    return;
  for (LAYOUT_NODE *child = gProgressDialogNode->FirstChild; child != nullptr; child = child->Next) {
    UINT16 id;
    if (child->RowId == PROGRESS_ROW_TITLE) id = Box->TitleId;
    else if (child->RowId == PROGRESS_ROW_MESSAGE) id = Box->MessageId;
    else if (child->RowId == PROGRESS_ROW_PERCENT) id = PercentId;
    else continue;
    if (!NodeHasDescriptor(child) || child->Descriptor->Data == nullptr) continue;
    ((NODE_TEXT_DATA *)child->Descriptor->Data)->StringId = id;
    // Raised even when the id is unchanged, because the string behind the same id may have been
    // overwritten.
    RaiseNodeLevel(child, NODE_UPDATE_TEXT);
  }
}

// Destroys an existing page, widgets before nodes, and builds again in the same array. Returns
// null, with no page set, when the build fails.
LAYOUT_NODE *BuildProgressDialogPage(VOID) {
  if (gProgressDialogNode != nullptr) {
    if (NodeVisual(gProgressDialogNode) != nullptr) DestroyNodeWidgets(gProgressDialogNode);
    DestroyLayoutTree(gProgressDialogNode);
    gProgressDialogNode = nullptr;
  }
  // The old block belonged to the destroyed tree; null makes StorePercent allocate one for the new
  // bar.
  sPercentBlock = nullptr;
  memset(sProgressNodes, 0, sizeof(sProgressNodes));
  LAYOUT_NODE *root = BuildPageFromRows(sProgressNodes, PROGRESS_PAGE_NODES, kProgressRows, kProgressProperties);
  if (root == nullptr) return nullptr;
  if (NodeHasDescriptor(root)) root->Descriptor->ItemKind = ITEM_KIND_PROGRESS_FRAME;
  LAYOUT_NODE *bar = FindNodeById(root, PROGRESS_NODE_KEY_BAR);
  if (NodeHasDescriptor(bar)) {
    bar->Descriptor->ItemKind = ITEM_KIND_PROGRESS_VALUE;
    bar->DataItemKind = 212;
  }
  gProgressDialogNode = root;
  return root;
}

// Every path must leave gBoxActive at 0: open and update do so through RunProgressPass, the others
// directly.
EFI_STATUS ShowFrontEndProgressBox(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINTN Percentage,
                                   VOID **Handle) {
  (void)Legend;
  gBoxActive = 1;
  switch (Action) {
    case PROGRESS_BOX_OPEN:
      RaiseNodeLevel(BarNode(), NODE_UPDATE_CONTENT);
      StoreTexts(Title, Message);
      // The percentage row stays blank on opening; its text first appears with an update.
      SetProgressDialogTexts(&sProgressRecord, kStringEmpty);
      StorePercent(Percentage);
      SetPointerShown(FALSE);
      return RunProgressPass();
    case PROGRESS_BOX_UPDATE: {
      RaiseNodeLevel(BarNode(), NODE_UPDATE_CONTENT);
      StoreTexts(Title, Message);
      // Handle is only tested for null, never read or written. Title and message are already
      // stored by then, but no pass runs.
      if (Handle == nullptr) {
        gBoxActive = 0;
        return EFI_UNSUPPORTED;
      }
      StorePercent(Percentage);
      CHAR16 text[PROGRESS_TEXT_CHARS + 1];
      FormatProgressText(Percentage, sDotCount, text);
      // Advances after formatting, so successive updates at 100 show 0, 1, 2, 3 and again 0 dots.
      if (Percentage >= 100) sDotCount = (sDotCount + 1) % 4;
      // The first call passes id 0 and keeps the id it gets back; later updates overwrite that
      // string.
      EFI_STRING_ID id = SetHiiStringAllLanguages(gDriverHiiHandle, sPercentId, text);
      if (id != 0 && id != 0xFFFF) sPercentId = id;
      SetProgressDialogTexts(&sProgressRecord, sPercentId != 0 ? sPercentId : kStringEmpty);
      return RunProgressPass();
    }
    // Closing restores the pointer and the base page with its focus but keeps the progress page
    // built for the next opening.
    case PROGRESS_BOX_CLOSE:
      SetPointerShown(TRUE);
      gBoxActive = 0;
      if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
      return EFI_SUCCESS;
    default:
      gBoxActive = 0;
      return EFI_SUCCESS;
  }
}

EFI_STATUS EFIAPI ShowFrontEndProgress(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend,
                                       UINTN Percentage, VOID **Handle, VOID *Key) {
  (void)Key;
  if (gST == nullptr || gST->ConOut == nullptr) return EFI_NOT_READY;
  // Set only around the body and cleared whatever the status, since a flag left on would also cut
  // later modal loops short.
  gModalSinglePass = 1;
  EFI_STATUS status = ShowFrontEndProgressBox(Action, Title, Message, Legend, Percentage, Handle);
  gModalSinglePass = 0;
  return status;
}

VOID ReleaseProgressDialogState(VOID) {
  if (gProgressDialogNode != nullptr) {
    if (NodeVisual(gProgressDialogNode) != nullptr) DestroyNodeWidgets(gProgressDialogNode);
    DestroyLayoutTree(gProgressDialogNode);
    gProgressDialogNode = nullptr;
  }
  memset(sProgressNodes, 0, sizeof(sProgressNodes));
  // Zeroing the record makes the next StoreTexts start again from the two fixed ids.
  memset(&sProgressRecord, 0, sizeof(sProgressRecord));
  sPercentBlock = nullptr;
  sPercentId = 0;
}
