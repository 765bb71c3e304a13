// The binding layer between a layout node and its widget. A node's widget never reads the
// engine itself: this file gives a new widget its descriptor, properties and activate
// callback, reads what the node shows (text or raw value bytes), makes the data item the
// widget edits (option list, numeric range, text limits), decides focusability and the
// display state, and applies the pending-update levels that edits and page changes raise.
//
// Ownership: display values and data items are allocated here on every refresh and handed
// over; the widget frees a value with the pool and releases a data item by its kind, which
// frees an option list's record and its option array but nothing they point to. Option
// lists are therefore built as two blocks: the record with its title text behind it, and
// the option array with every option text behind it.
#include "frontend/model/node_binding.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_options.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/text_screen.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/form_model.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_events.h"
#include "frontend/page_navigation.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"
#include "uefi/ifr.h"

// Optional hook for pages this layer does not know. RefreshAllPageNodes calls it last, after
// marking its own three trees, and skips it while it is null.
VOID (*gRefreshAllPagesHandler)(VOID) = nullptr;

namespace {

// Item kinds of the front end's own items that the binding reads.
constexpr UINT32 kItemPageTab = 0x10004;
constexpr UINT32 kItemTextById = 0x10013;
constexpr UINT32 kItemTextById2 = 0x10015;
constexpr UINT32 kItemNoValue = 0x10017;
constexpr UINT32 kItemPagePath = 0x10018;
constexpr UINT32 kItemListRow = 0x1001E;
constexpr UINT32 kItemEditField = 0x1001F;
constexpr UINT32 kItemDateYear = 0x10020;
// The six date and time kinds from here to the seconds must stay consecutive: OwnedDisplayValue
// subtracts kItemDateMonth from the item kind to index its array of month, day, hour, minute and
// second.
constexpr UINT32 kItemDateMonth = 0x10021;
constexpr UINT32 kItemDateDay = 0x10022;
constexpr UINT32 kItemTimeHour = 0x10023;
constexpr UINT32 kItemTimeMinute = 0x10024;
constexpr UINT32 kItemTimeSecond = 0x10025;
constexpr UINT32 kItemUnfocusable = 0x10026;
constexpr UINT32 kItemFocusText = 0x10027;
constexpr UINT32 kItemHoverText = 0x10028;
constexpr UINT32 kItemCallbackList = 0x10029;
constexpr UINT32 kItemSelectionList = 0x1002A;
constexpr UINT32 kItemFrontBootList = 0x10031;
constexpr UINT32 kItemEditField2 = 0x10039;
constexpr UINT32 kItemEditField3 = 0x1003A;
// The span from here to kItemAddressLast is sixteen consecutive kinds. OwnedDisplayValue treats
// them all alike, while FieldRange splits them by their upper limit, so a change to the bounds has
// to be made in both places.
constexpr UINT32 kItemAddressFirst = 0x1003B;
constexpr UINT32 kItemAddressLast = 0x1004A;
constexpr UINT32 kItemEditField4 = 0x1004B;
constexpr UINT32 kItemBootOrderList = 0x10053;
constexpr UINT32 kItemBootItem = 0x10054;
constexpr UINT32 kItemTextById3 = 0x10073;
constexpr UINT32 kItemFixedFirst = 0x10080;
constexpr UINT32 kItemFixedLast = 0x10083;
constexpr UINT32 kItemProgress = 0x10121;
constexpr UINT32 kItemChoiceList = 0x41002;
constexpr UINT32 kItemByteCopy = 0x41003;
constexpr UINT32 kItemByteCopy2 = 0x41004;

// OwnedStringId returns this for a descriptor without data and ReadString turns it into null, so
// the two can be chained without a check in between.
constexpr UINT16 kNoString = 0xFFFF;
constexpr UINT32 kOptionListMaximum = 255;  // the option-list record counts in a byte

// NODE_NO_DESCRIPTOR is a second, non-null way to say that nothing is bound. A plain null test
// would let it through and the next field access would go through a pointer that is no descriptor.
BOOLEAN IsValid(const NODE_DESCRIPTOR *Descriptor) {
  return Descriptor != nullptr && Descriptor != NODE_NO_DESCRIPTOR;
}

NODE_DESCRIPTOR *DescriptorOf(const LAYOUT_NODE *Node) {
  return NodeHasDescriptor(Node) ? Node->Descriptor : nullptr;
}

// Data is cast on the strength of the descriptor's kind alone, so the kind test must come first:
// owned items keep quite different records behind the same pointer. The result can still be null
// when a control descriptor has no data.
CONTROL_INFO *BoundControl(const NODE_DESCRIPTOR *Descriptor) {
  if (!IsValid(Descriptor) || Descriptor->Kind != NODE_KIND_CONTROL) return nullptr;
  return (CONTROL_INFO *)Descriptor->Data;
}

// The record of a memory readout (item kind 0x10005): the setting id, the form id it shows
// on, the readout index, then the control it belongs to.
typedef struct {
  UINT16 SettingId;
  UINT16 FormId;
  UINT8 ReadoutIndex;
  CONTROL_INFO *Control;
} MEMORY_READOUT_RECORD;
// The two ids and the index take five bytes, and alignment pads the pointer to offset 8. The check
// stops the build if a change to the fields before it moves the pointer.
static_assert(offsetof(MEMORY_READOUT_RECORD, Control) == 8);

// The control that a favourites row or a memory readout stands for (the record's second
// field in both); null when there is no record.
CONTROL_INFO *ReferencedControl(const NODE_DESCRIPTOR *Descriptor) {
  if (!IsValid(Descriptor) || Descriptor->Data == nullptr) return nullptr;
  if (Descriptor->ItemKind == ITEM_KIND_MEMORY_READOUT)
    return ((const MEMORY_READOUT_RECORD *)Descriptor->Data)->Control;
  // Every item kind other than the memory readout lands here and is read with the favourites
  // layout, so a caller must already know that the descriptor is one of the two.
  return ((const FAVORITE_ITEM_FIELDS *)Descriptor->Data)->Control;
}

UINT16 OwnedStringId(const NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor->Data == nullptr) return kNoString;
  return ((const NODE_TEXT_DATA *)Descriptor->Data)->StringId;
}

// A text read by string id; null for the "no string" id and for id 0.
CHAR16 *ReadString(EFI_HII_HANDLE Package, UINT16 StringId) {
  if (StringId == 0 || StringId == kNoString) return nullptr;
  // The text that comes back belongs to the caller: option lists free it once it is packed, and
  // display values pass it on to the receiver.
  return GetHiiStringWithFallback(Package, StringId, nullptr);
}

// Duplicates a text that belongs to a table or record, terminator included, so that it can be
// freed in the same way as one read by string id. A null text stays null and shows as no text.
CHAR16 *CopyText(const CHAR16 *Text) {
  if (Text == nullptr) return nullptr;
  return (CHAR16 *)AllocateCopyPool(WideStringSize(Text), Text);
}

// Hands a text over as a display value: length counts the terminator.
VOID *TextValue(CHAR16 *Text, VOID **Value, UINT32 *Length) {
  *Value = Text;
  *Length = Text != nullptr ? (UINT32)WideStringSize(Text) : 0;
  return *Value;
}

VOID *BytesValue(const VOID *Bytes, UINT32 Size, VOID **Value, UINT32 *Length) {
  // When memory runs out, Value and Length are left as they were. That still reads as "no value",
  // because GetBindingDisplayValue clears both before it calls any of the value readers.
  VOID *copy = AllocatePoolBuffer(Size);
  if (copy == nullptr) return nullptr;
  memcpy(copy, Bytes, Size);
  *Value = copy;
  *Length = Size;
  return copy;
}

// Numbers are handed over as eight bytes whatever the width of their source, so a selected index
// of 3 arrives as a 64-bit 3 with length 8.
VOID *NumberValue(UINT64 Number, VOID **Value, UINT32 *Length) {
  return BytesValue(&Number, sizeof(Number), Value, Length);
}

// --- Option lists ----------------------------------------------------------------------------

// Collects the texts of an option list before it is packed: Count entries, each an owned
// text or null, and an owned title.
struct OptionTexts {
  UINT32 Count = 0;
  CHAR16 **Texts = nullptr;
  CHAR16 *Title = nullptr;

  // Entries beyond 255 are dropped, so 300 entries give a list of the first 255. Zero entries
  // succeed without an array, which later packs into an empty list. The array starts zeroed so
  // that Release and the packing can tell unfilled entries from texts, even when the caller fills
  // just some of them.
  BOOLEAN Start(UINT32 Entries) {
    Count = Entries > kOptionListMaximum ? kOptionListMaximum : Entries;
    if (Count == 0) return TRUE;
    Texts = (CHAR16 **)AllocateZeroedPoolBuffer(Count * sizeof(CHAR16 *));
    return Texts != nullptr;
  }
  VOID Release() {
    // The texts go before the array because the array holds the only pointers to them.
    for (UINT32 i = 0; Texts != nullptr && i < Count; i++) FreePoolBuffer(Texts[i]);
    FreeAndNullPointer(&Texts);
    FreeAndNullPointer(&Title);
  }
};

// Packs collected texts into a DATA_ITEM_OPTION_LIST record (see the ownership note at the
// top) and releases the collection; null when memory runs out.
DATA_ITEM_OPTION_LIST_RECORD *PackOptionList(OptionTexts *Collected) {
  UINTN titleBytes = Collected->Title != nullptr ? WideStringSize(Collected->Title) : 0;
  DATA_ITEM_OPTION_LIST_RECORD *list =
      (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_OPTION_LIST_RECORD) + titleBytes);
  if (list == nullptr) {
    Collected->Release();
    return nullptr;
  }
  list->Kind = DATA_ITEM_OPTION_LIST;
  if (titleBytes != 0) {
    list->Title = (CHAR16 *)(list + 1);
    memcpy(list->Title, Collected->Title, titleBytes);
  }
  if (Collected->Count != 0) {
    // The first pass adds up the text sizes so that the second can copy without checking for room.
    // Texts "On" and "Off" need 6 + 8 = 14 bytes behind two option records, and the second text
    // starts 6 bytes after the first.
    UINTN textBytes = 0;
    for (UINT32 i = 0; i < Collected->Count; i++)
      if (Collected->Texts[i] != nullptr) textBytes += WideStringSize(Collected->Texts[i]);
    UINTN arrayBytes = Collected->Count * sizeof(DATA_ITEM_OPTION_RECORD);
    UINT8 *block = (UINT8 *)AllocateZeroedPoolBuffer(arrayBytes + textBytes);
    if (block == nullptr) {
      // The title lies in the same block as the record, so this one call frees both.
      FreePoolBuffer(list);
      Collected->Release();
      return nullptr;
    }
    DATA_ITEM_OPTION_RECORD *options = (DATA_ITEM_OPTION_RECORD *)block;
    UINT8 *cursor = block + arrayBytes;
    for (UINT32 i = 0; i < Collected->Count; i++) {
      options[i].Kind = DATA_ITEM_OPTION;
      options[i].Flag = 0;
      options[i].ValueKind = VALUE_KIND_TEXT;
      // An option without text keeps its slot, with Text left null by the zeroed block. Closing
      // the gap would shift the later options, and the selected index that the display value
      // carries would then point at the wrong one.
      if (Collected->Texts[i] == nullptr) continue;
      UINTN bytes = WideStringSize(Collected->Texts[i]);
      memcpy(cursor, Collected->Texts[i], bytes);
      options[i].Text = (CHAR16 *)cursor;
      cursor += bytes;
    }
    // The narrowing loses nothing because OptionTexts::Start has already limited the count to 255.
    list->Count = (UINT8)Collected->Count;
    list->Options = options;
  }
  // Everything has been copied by now. The failure exits release the collection too, so a caller
  // must not release it again after this function returns.
  Collected->Release();
  return list;
}

// Frees a data item that no widget took, the way a widget releases it.
VOID FreeDataItem(VOID *Item) {
  if (Item == nullptr) return;
  // The kind is read through the first 32 bits of the item before its type is known, so each data
  // item record has to keep its kind at the very start.
  if (*(UINT32 *)Item == DATA_ITEM_OPTION_LIST) {
    DATA_ITEM_OPTION_LIST_RECORD *list = (DATA_ITEM_OPTION_LIST_RECORD *)Item;
    // An empty list from PackOptionList has no option block. For the others the block holds the
    // option texts as well, so they need no freeing of their own.
    if (list->Count != 0) FreeAndNullPointer(&list->Options);
  }
  FreePoolBuffer(Item);
}

VOID *OneOfOptionListItem(NODE_DESCRIPTOR *Descriptor) {
  // The descriptor's earlier options are dropped and loaded anew, so the list reflects what the
  // loader gives now. OneOfDisplayValue reloads in the same way and returns an index into that
  // order, so both must keep the loader's order unchanged.
  FreeOneOfOptions(Descriptor);
  LoadOneOfOptions(Descriptor);
  const ONE_OF_OPTION_LIST *options = Descriptor->OptionList;
  OptionTexts texts;
  if (!texts.Start(options != nullptr && options->Options != nullptr ? options->Count : 0)) return nullptr;
  for (UINT32 i = 0; i < texts.Count; i++)
    texts.Texts[i] = ReadString((EFI_HII_HANDLE)(UINTN)options->HiiHandle, options->Options[i].StringId);
  return PackOptionList(&texts);
}

VOID *LanguageListItem(VOID) {
  OptionTexts texts;
  // Without a language table the count is 0 and the result is an empty list, not a null item.
  UINT32 count = gLanguageTable != nullptr ? (UINT32)(gLanguageCount > kOptionListMaximum ? kOptionListMaximum : gLanguageCount) : 0;
  if (!texts.Start(count)) return nullptr;
  for (UINT32 i = 0; i < texts.Count; i++) {
    texts.Texts[i] = ReadString(DRIVER_OWN_PACKAGE, gLanguageTable[i].NameStringId);
    // A language whose name string cannot be read falls back to the name in the table. It is
    // copied because packing frees each collected text, and the table's own text must survive
    // that.
    if (texts.Texts[i] == nullptr) texts.Texts[i] = CopyText(gLanguageTable[i].DisplayName);
  }
  return PackOptionList(&texts);
}

VOID *ChoiceListItem(const CHOICE_ITEM_RECORD *Record) {
  if (Record == nullptr) return nullptr;
  OptionTexts texts;
  if (!texts.Start(Record->EntryCount)) return nullptr;
  // A record carries its texts either as string ids or directly. A title id or an id array selects
  // the first form for the whole record, so with a title id but no id array the options have no
  // text, even if direct texts are present.
  if (Record->TitleStringId != 0 || Record->StringIds != nullptr) {
    texts.Title = ReadString(DRIVER_OWN_PACKAGE, Record->TitleStringId);
    for (UINT32 i = 0; Record->StringIds != nullptr && i < texts.Count; i++)
      texts.Texts[i] = ReadString(DRIVER_OWN_PACKAGE, Record->StringIds[i]);
  } else {
    texts.Title = CopyText(Record->Title);
    for (UINT32 i = 0; Record->Texts != nullptr && i < texts.Count; i++) texts.Texts[i] = CopyText(Record->Texts[i]);
  }
  return PackOptionList(&texts);
}

VOID FillListRecord(NODE_DESCRIPTOR *Descriptor) {
  LIST_ITEM_RECORD *record = (LIST_ITEM_RECORD *)Descriptor->Data;
  // A record without a callback is used as it stands; its fields are then taken to be filled
  // already.
  if (record == nullptr || record->Callback == nullptr) return;
  INT32 word = LIST_RECORD_FILL;
  record->Callback(Descriptor, &word, Descriptor->ItemKind, nullptr);
}

VOID *ListRecordItem(NODE_DESCRIPTOR *Descriptor) {
  const LIST_ITEM_RECORD *record = (const LIST_ITEM_RECORD *)Descriptor->Data;
  if (record == nullptr) return nullptr;
  // The callback has to run before the count and the texts are read, since it may change both.
  // Reading them first would build the list from the previous contents.
  FillListRecord(Descriptor);
  OptionTexts texts;
  if (!texts.Start(record->EntryCount)) return nullptr;
  for (UINT32 i = 0; record->Texts != nullptr && i < texts.Count; i++) texts.Texts[i] = CopyText(record->Texts[i]);
  return PackOptionList(&texts);
}

// --- Ranges and limits -----------------------------------------------------------------------

template <typename RECORD, typename VALUE, typename STEP>
VOID *RangeItem(UINT32 Kind, UINT64 Minimum, UINT64 Maximum, UINT64 Step, UINT8 Base) {
  // Limits arrive as 64-bit values and are cut to the record's own field types, which restores the
  // sign for signed questions: 0xFB becomes -5 in an 8-bit signed field. RECORD, VALUE and STEP
  // therefore have to match the record that Kind names.
  RECORD *record = (RECORD *)AllocateZeroedPoolBuffer(sizeof(RECORD));
  if (record == nullptr) return nullptr;
  record->Kind = Kind;
  record->Minimum = (VALUE)Minimum;
  record->Maximum = (VALUE)Maximum;
  record->Step = (STEP)Step;
  record->DisplayBase = Base;
  return record;
}

// The limits count characters, not bytes, and are stored in 16 bits. Callers pass either a
// question's own minimum and maximum or a limit worked out from a text buffer.
VOID *StringLimitsItem(UINT64 Minimum, UINT64 Maximum) {
  DATA_ITEM_STRING_LIMITS_RECORD *record =
      (DATA_ITEM_STRING_LIMITS_RECORD *)AllocateZeroedPoolBuffer(sizeof(DATA_ITEM_STRING_LIMITS_RECORD));
  if (record == nullptr) return nullptr;
  record->Kind = DATA_ITEM_STRING_LIMITS;
  record->MinimumLength = (UINT16)Minimum;
  record->MaximumLength = (UINT16)Maximum;
  return record;
}

// The numeric question's range record by its storage width and display flags: signed
// decimal gives the signed ranges with base 0, unsigned decimal base 16, hexadecimal base
// 32 (the IFR display bits as they stand).
VOID *NumericRangeItem(const CONTROL_INFO *Control) {
  const UINT8 *op = Control->QuestionOp;
  if (op == nullptr) return nullptr;
  // The flags byte also holds the storage size, so the display bits are masked out before they are
  // compared.
  UINT8 display = (UINT8)(IfrU8(op, offsetof(EFI_IFR_NUMERIC, Flags)) & EFI_IFR_DISPLAY);
  UINT8 base = display == EFI_IFR_DISPLAY_UINT_HEX ? DISPLAY_BASE_HEX
               : display == EFI_IFR_DISPLAY_INT_DEC ? DISPLAY_BASE_SIGNED_DECIMAL
                                                   : DISPLAY_BASE_UNSIGNED_DECIMAL;
  BOOLEAN isSigned = display == EFI_IFR_DISPLAY_INT_DEC;
  UINT64 minimum = GetQuestionMinimum(op), maximum = GetQuestionMaximum(op), step = GetNumericStep(op);
  // The record follows the width of the stored value, not the size of its limits. A width other
  // than 1, 2, 4 or 8 bytes gives no item, and the widget is then bound to null.
  switch (GetControlValueWidth(Control)) {
    case 1:
      return isSigned ? RangeItem<DATA_ITEM_INT_RANGE8_RECORD, INT8, UINT8>(DATA_ITEM_INT_RANGE8, minimum, maximum, step, base)
                      : RangeItem<DATA_ITEM_UINT_RANGE8_RECORD, UINT8, UINT8>(DATA_ITEM_UINT_RANGE8, minimum, maximum, step, base);
    case 2:
      return isSigned ? RangeItem<DATA_ITEM_INT_RANGE16_RECORD, INT16, UINT8>(DATA_ITEM_INT_RANGE16, minimum, maximum, step, base)
                      : RangeItem<DATA_ITEM_UINT_RANGE16_RECORD, UINT16, UINT8>(DATA_ITEM_UINT_RANGE16, minimum, maximum, step, base);
    case 4:
      return isSigned ? RangeItem<DATA_ITEM_INT_RANGE32_RECORD, INT32, UINT16>(DATA_ITEM_INT_RANGE32, minimum, maximum, step, base)
                      : RangeItem<DATA_ITEM_UINT_RANGE32_RECORD, UINT32, UINT16>(DATA_ITEM_UINT_RANGE32, minimum, maximum, step, base);
    case 8:
      return isSigned ? RangeItem<DATA_ITEM_INT_RANGE64_RECORD, INT64, UINT32>(DATA_ITEM_INT_RANGE64, minimum, maximum, step, base)
                      : RangeItem<DATA_ITEM_UINT_RANGE64_RECORD, UINT64, UINT32>(DATA_ITEM_UINT_RANGE64, minimum, maximum, step, base);
    default:
      return nullptr;
  }
}

VOID *QuestionLengthLimits(const CONTROL_INFO *Control) {
  // For strings and passwords the question's minimum and maximum are text lengths, so the
  // accessors that serve numeric ranges serve here too.
  if (Control->QuestionOp == nullptr) return nullptr;
  return StringLimitsItem(GetQuestionMinimum(Control->QuestionOp), GetQuestionMaximum(Control->QuestionOp));
}

// The 16-bit range of a date/time field or an address octet; FALSE for other item kinds.
BOOLEAN FieldRange(UINT32 ItemKind, UINT16 *Low, UINT16 *High) {
  *Low = 0;
  switch (ItemKind) {
    case kItemDateYear: *Low = SETUP_YEAR_FIRST; *High = SETUP_YEAR_LAST; return TRUE;
    case kItemDateMonth: *Low = 1; *High = 12; return TRUE;
    case kItemDateDay: {
      // The day's upper limit depends on the month and year being edited, with 31 for a month
      // outside 1 to 12. It is fixed when the item is made, so a change of month or year reaches
      // the day field at its next content refresh.
      UINT32 month = gEditedDateTime.Month;
      *Low = 1;
      *High = (month >= 1 && month <= 12) ? DaysInMonth(month, gEditedDateTime.Year) : 31;
      return TRUE;
    }
    case kItemTimeHour: *High = 23; return TRUE;
    case kItemTimeMinute:
    case kItemTimeSecond: *High = 59; return TRUE;
    // These three address kinds stop at 223 and the other thirteen in the span go up to 255. All
    // of them start at the 0 set on entry.
    case 0x1003B:
    case 0x10043:
    case 0x10047: *High = 223; return TRUE;
    default:
      if ((ItemKind >= 0x1003C && ItemKind <= 0x10042) || (ItemKind >= 0x10044 && ItemKind <= 0x10046) ||
          (ItemKind >= 0x10048 && ItemKind <= 0x1004A)) {
        *High = 255;
        return TRUE;
      }
      return FALSE;
  }
}

BOOLEAN IsEditField(UINT32 ItemKind) {
  return ItemKind == kItemEditField || ItemKind == kItemEditField2 || ItemKind == kItemEditField3 ||
         ItemKind == kItemEditField4;
}

VOID *OwnedDataItem(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor) {
  UINT32 item = Descriptor->ItemKind;
  // An option-list node whose item kind is neither of those tested here is not finished yet: it
  // goes on to the tests below and ends without an item if none of them applies.
  if (Node->DataItemKind == DATA_ITEM_OPTION_LIST) {
    if (item == kItemChoiceList) return ChoiceListItem((const CHOICE_ITEM_RECORD *)Descriptor->Data);
    if (item == kItemListRow || item == kItemCallbackList || item == kItemSelectionList) return ListRecordItem(Descriptor);
  }
  if (IsEditField(item)) {
    // The field's text buffer holds its longest text and the terminator.
    const OWNED_ITEM_RECORD *record = (const OWNED_ITEM_RECORD *)Descriptor->Data;
    if (record == nullptr) return nullptr;
    UINT64 characters = record->ValueSize / sizeof(CHAR16);
    // The last character is kept for the terminator, so a 42-byte buffer holds 21 characters and
    // allows 20. An empty buffer gives 0; without the test the subtraction would wrap to a huge
    // limit.
    return StringLimitsItem(0, characters != 0 ? characters - 1 : 0);
  }
  if (Node->DataItemKind == NODE_DATA_ITEM_FIELD_RANGE) {
    UINT16 low, high;
    if (!FieldRange(item, &low, &high)) return nullptr;
    // Date, time and address fields share the signed 16-bit record with a step of 1, and
    // OwnedDisplayValue hands their values over as 16 bits to match. The node's own kind is just a
    // placeholder, so the real kind has to be read from this record.
    return RangeItem<DATA_ITEM_INT_RANGE16_RECORD, INT16, UINT8>(DATA_ITEM_INT_RANGE16, low, high, 1,
                                                                 DISPLAY_BASE_SIGNED_DECIMAL);
  }
  return nullptr;
}

// --- Display values --------------------------------------------------------------------------

// The chosen option of a one-of value: the option that holds the stored value; a value no
// option holds is repaired to the default (when an option has it), else to the smallest
// option, and the repair is written across the question's whole width.
VOID *OneOfDisplayValue(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, VOID **Value, UINT32 *Length) {
  UINT8 condition = EvaluateControlCondition(Control);
  // A question that is neither free of conditions nor greyed out shows no value. Leaving here also
  // keeps the repair further down from writing to a question that is not shown.
  if (condition != CONDITION_NONE && condition != CONDITION_GRAYOUT) return nullptr;
  UINT16 width = GetControlValueWidth(Control);
  // The value has to fit the 64-bit variables used here. A width of 0 would also give an empty
  // mask, under which the first option would match any stored value.
  if (width == 0 || width > sizeof(UINT64)) return nullptr;
  UINT32 index = Control->VariableIndex;
  UINT16 offset = GetControlVarOffset(Control);
  UINT64 stored = 0;
  GetQuestionValue(index, offset, width, &stored, 0);

  FreeOneOfOptions(Descriptor);
  LoadOneOfOptions(Descriptor);
  const ONE_OF_OPTION_LIST *list = Descriptor->OptionList;
  UINT32 count = list != nullptr && list->Options != nullptr ? list->Count : 0;
  // Option values are compared in the question's width alone: one byte gives 0xFF and two bytes
  // give 0xFFFF. Eight bytes are handled apart because shifting a 64-bit value by 64 is undefined
  // in C++.
  UINT64 mask = width == sizeof(UINT64) ? ~0ULL : ((1ULL << (8 * width)) - 1);

  UINT32 chosen = 0;
  BOOLEAN found = FALSE;
  for (UINT32 i = 0; i < count && !found; i++)
    if ((list->Options[i].Value & mask) == (stored & mask)) chosen = i, found = TRUE;

  // From here on, reading the display value can write to the question. The boot order and driver
  // order are left out, so an unmatched value there shows index 0 and stays as stored. Without
  // options there is nothing to repair to.
  if (!found && index != VARIABLE_INDEX_BOOT_ORDER && index != VARIABLE_INDEX_DRIVER_ORDER && count != 0) {
    if (Control->DefaultWidth != 0) {
      UINT64 fallback = 0;
      // The last argument is 1 where the read of the stored value passes 0: this call fetches the
      // question's default instead of its current value.
      if (!EFI_ERROR(GetQuestionValue(index, offset, width, &fallback, 1))) {
        for (UINT32 i = 0; i < count && !found; i++) {
          if ((list->Options[i].Value & mask) != (fallback & mask)) continue;
          // The default counts as found only once it is written. If the write fails, the search
          // still ends, found stays false and the smallest option is tried next.
          if (!EFI_ERROR(SetQuestionValue(index, offset, width, &fallback))) chosen = i, found = TRUE;
          break;
        }
      }
    }
    if (!found) {
      UINT32 smallest = 0;
      // The comparison is unsigned and masked, and the earliest of equal values wins. With a
      // stored 7 and options 3, 1 and 2, the value 1 is written back and index 1 is shown.
      for (UINT32 i = 1; i < count; i++)
        if ((list->Options[i].Value & mask) < (list->Options[smallest].Value & mask)) smallest = i;
      UINT64 repaired = list->Options[smallest].Value & mask;
      SetQuestionValue(index, offset, width, &repaired);
      chosen = smallest;
    }
  }
  // The two deletion questions show their first option whatever is stored. The override comes
  // after the lookup and repair, so it changes the index shown and not the stored value.
  if (index == VARIABLE_INDEX_DELETE_BOOT || index == VARIABLE_INDEX_DELETE_DRIVER) chosen = 0;
  return NumberValue(chosen, Value, Length);
}

// A question's stored bytes, followed by a zero character so that a string that fills its
// storage still ends (the length stays the storage width).
VOID *QuestionBytes(CONTROL_INFO *Control, BOOLEAN ZeroFilled, VOID **Value, UINT32 *Length) {
  UINT16 width = GetControlValueWidth(Control);
  if (width == 0) return nullptr;
  UINT8 *buffer = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)width + sizeof(CHAR16));
  if (buffer == nullptr) return nullptr;
  // With ZeroFilled set the question is not read at all. Passwords use this: the widget gets a
  // zeroed buffer of the full width and the stored bytes do not reach the display.
  if (!ZeroFilled && EFI_ERROR(GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, buffer, 0))) {
    FreePoolBuffer(buffer);
    return nullptr;
  }
  *Value = buffer;
  *Length = width;
  return buffer;
}

VOID *ControlDisplayValue(NODE_DESCRIPTOR *Descriptor, VOID **Value, UINT32 *Length) {
  CONTROL_INFO *control = (CONTROL_INFO *)Descriptor->Data;
  if (control == nullptr) return nullptr;
  EFI_HII_HANDLE package = (EFI_HII_HANDLE)(UINTN)control->HiiHandle;
  const UINT8 *op = control->QuestionOp;
  switch (Descriptor->ItemKind) {
    case ITEM_KIND_CONTROL_PROMPT: {
      if (op == nullptr) return nullptr;
      // Subtitles keep their text in a different place from questions, so the control kind picks
      // the accessor. Text statements then override the id just below.
      UINT16 id = control->Kind == CONTROL_KIND_SUBTITLE ? GetTitleStringId(op) : GetPromptStringId(op);
      // A text statement is no question: its first string is its prompt.
      if (control->Kind == CONTROL_KIND_TEXT && op[0] == EFI_IFR_TEXT_OP)
        id = IfrU16(op, offsetof(EFI_IFR_TEXT, Statement.Prompt));
      return TextValue(ReadString(package, id), Value, Length);
    }
    case ITEM_KIND_CONTROL_HELP:
      // A control without an opcode can still have a help text through the id kept in its own
      // record.
      return TextValue(ReadString(package, op != nullptr ? GetHelpStringId(op) : control->HelpStringId), Value, Length);
    case ITEM_KIND_CONTROL_VALUE:
      // Value items go on to the second switch, where the control kind decides the form of the
      // value. Prompts and help have already returned.
      break;
    default:
      // Memory readouts take their text from the hardware information providers, which
      // are not part of this build; other page-bound items show no value.
      return nullptr;
  }
  switch (control->Kind) {
    case CONTROL_KIND_TEXT:
      if (op == nullptr) return nullptr;
      return TextValue(ReadString(package, IfrU16(op, offsetof(EFI_IFR_TEXT, TextTwo))), Value, Length);
    case CONTROL_KIND_DATE:
    case CONTROL_KIND_TIME: {
      // The question's storage bits say where the value lives: its varstore, the RTC or
      // the wake-up timer.
      EFI_TIME time;
      if (EFI_ERROR(ReadDateTimeQuestionValue(control, &time))) return nullptr;
      // Date and time questions both hand over the whole EFI_TIME, so the receiver has to pick the
      // fields it shows.
      return BytesValue(&time, sizeof(time), Value, Length);
    }
    case CONTROL_KIND_ONE_OF:
      // This returns the index of the chosen option, not the stored value, so it has meaning only
      // together with the option list built for the same descriptor.
      return OneOfDisplayValue(Descriptor, control, Value, Length);
    case CONTROL_KIND_CHECKBOX:
    case CONTROL_KIND_NUMERIC:
    case CONTROL_KIND_STRING:
      return QuestionBytes(control, FALSE, Value, Length);
    case CONTROL_KIND_PASSWORD:
      return QuestionBytes(control, TRUE, Value, Length);
    default:
      return nullptr;
  }
}

// The boot order as an option-list record over a copy of the variable (one block).
VOID *BootOrderListValue(VOID **Value, UINT32 *Length) {
  // The variable table may be too short to hold the boot order. That gives no value, whereas a
  // boot order that cannot be copied gives a list with no entries.
  if (GetVariableCount() <= VARIABLE_INDEX_BOOT_ORDER) return nullptr;
  UINT64 size = 0;
  VOID *copy = CopyCachedVariable(VARIABLE_INDEX_BOOT_ORDER, &size);
  UINT64 entries = copy != nullptr ? size / sizeof(UINT16) : 0;
  if (entries > kOptionListMaximum) entries = kOptionListMaximum;
  UINTN bytes = sizeof(DATA_ITEM_OPTION_LIST_RECORD) + (UINTN)entries * sizeof(UINT16);
  DATA_ITEM_OPTION_LIST_RECORD *record = (DATA_ITEM_OPTION_LIST_RECORD *)AllocateZeroedPoolBuffer(bytes);
  if (record != nullptr) {
    record->Kind = DATA_ITEM_OPTION_LIST;
    record->Count = (UINT8)entries;
    if (entries != 0) {
      memcpy(record + 1, copy, (UINTN)entries * sizeof(UINT16));
      // Options points at 16-bit boot numbers here, not at option records, so it must not be
      // walked as records. It also lies inside the record's own block and must not be freed apart
      // from it. Length covers the record alone, leaving out the numbers behind it.
      record->Options = (DATA_ITEM_OPTION_RECORD *)(VOID *)(record + 1);
    }
    *Value = record;
    *Length = (UINT32)sizeof(DATA_ITEM_OPTION_LIST_RECORD);
  }
  FreePoolBuffer(copy);
  return record;
}

const CHAR16 *FixedText(UINT32 ItemKind) {
  switch (ItemKind) {
    case 0x10080: return u"Setup";
    case 0x10081: return u"Boot ";
    case 0x10082: return u"Boot Order";
    // The caller checks the range first, so 0x10083 is the one kind that gets here.
    default: return u"BBS Priorities";
  }
}

// Item kinds whose values belong to pages that are not part of this build: no value
// (rather than the "text by the item kind's low word" that unknown kinds get).
BOOLEAN IsPageOwnedValue(UINT32 ItemKind) {
  return ItemKind == kItemPageTab || ItemKind == kItemFrontBootList || ItemKind == kItemProgress;
}

// A copy of an edit field's text buffer with the buffer's length, always terminated.
VOID *EditFieldValue(const OWNED_ITEM_RECORD *Record, VOID **Value, UINT32 *Length) {
  // The upper bound leaves room for the two terminator bytes and keeps the length within 32 bits.
  if (Record == nullptr || Record->Value == 0 || Record->ValueSize == 0 || Record->ValueSize > MAX_UINT32 - 2)
    return nullptr;
  UINT8 *copy = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)Record->ValueSize + sizeof(CHAR16));
  if (copy == nullptr) return nullptr;
  // For edit fields the record's Value holds the address of the text buffer. Address octets use
  // the same record type but keep the number itself in Value.
  memcpy(copy, (const VOID *)(UINTN)Record->Value, (UINTN)Record->ValueSize);
  *Value = copy;
  *Length = (UINT32)Record->ValueSize;
  return copy;
}

VOID *OwnedDisplayValue(NODE_DESCRIPTOR *Descriptor, VOID **Value, UINT32 *Length) {
  UINT32 item = Descriptor->ItemKind;
  const VOID *data = Descriptor->Data;
  switch (item) {
    case kItemTextById:
    case kItemTextById2:
    case kItemFocusText:
    case kItemHoverText:
    case ITEM_KIND_STATIC_TEXT:
    case kItemTextById3:
      return TextValue(ReadString(DRIVER_OWN_PACKAGE, OwnedStringId(Descriptor)), Value, Length);
    case kItemPagePath:
      if (data == nullptr) return nullptr;
      return TextValue(GetPagePathText(((const PAGE_LINK_DATA *)data)->PageIndex), Value, Length);
    case kItemPageTab: {
      // A tab shows the title of the page its record names by form id and form set.
      if (data == nullptr) return nullptr;
      const PAGE_LINK_DATA *link = (const PAGE_LINK_DATA *)data;
      FORM_PAGE_KEY key = {link->Name, link->FormSet};
      // The page is looked up afresh on each read, so a tab whose page is not found shows no
      // value.
      const PAGE_INFO *page = FindPageByFormIdAndFormSet(&key, nullptr);
      if (page == nullptr) return nullptr;
      return TextValue(ReadString((EFI_HII_HANDLE)(UINTN)page->HiiHandle, page->TitleStringId), Value, Length);
    }
    case kItemListRow:
    case kItemCallbackList:
      return TextValue(CopyText(u""), Value, Length);
    case kItemSelectionList:
      if (data == nullptr) return nullptr;
      // The callback runs first so that Selected is current when it is read.
      FillListRecord(Descriptor);
      return NumberValue(((const LIST_ITEM_RECORD *)data)->Selected, Value, Length);
    case kItemDateYear: return BytesValue(&gEditedDateTime.Year, sizeof(UINT16), Value, Length);
    case kItemDateMonth:
    case kItemDateDay:
    case kItemTimeHour:
    case kItemTimeMinute:
    case kItemTimeSecond: {
      const UINT8 fields[] = {gEditedDateTime.Month, gEditedDateTime.Day, gEditedDateTime.Hour,
                              gEditedDateTime.Minute, gEditedDateTime.Second};
      // The byte-sized fields are widened to 16 bits to suit the range record these fields are
      // edited with. A minute item, 0x10024, gives index 3 from kItemDateMonth, which is the
      // minute in the array above.
      UINT16 field = fields[item - kItemDateMonth];
      return BytesValue(&field, sizeof(field), Value, Length);
    }
    case kItemBootOrderList:
      return BootOrderListValue(Value, Length);
    case kItemBootItem: {
      if (data == nullptr) return nullptr;
      // The record starts with a 64-bit number whose low 16 bits are the boot option number. An
      // option that is not found gives no text.
      BOOT_OPTION *option = FindBootOption((UINT16)*(const UINT64 *)data);
      return TextValue(CopyText(option != nullptr ? GetBootOptionName(option) : nullptr), Value, Length);
    }
    case ITEM_KIND_FAVORITE: {
      CONTROL_INFO *control = ReferencedControl(Descriptor);
      if (control == nullptr || control->QuestionOp == nullptr) return nullptr;
      CHAR16 *prompt = ReadString((EFI_HII_HANDLE)(UINTN)control->HiiHandle, GetPromptStringId(control->QuestionOp));
      if (prompt == nullptr) return nullptr;
      // The stripped text is a separate one, so the prompt it was made from is freed here and only
      // the stripped text is handed over.
      CHAR16 *plain = StripColorEscapes(prompt);
      FreePoolBuffer(prompt);
      return TextValue(plain, Value, Length);
    }
    case kItemChoiceList:
      if (data == nullptr) return nullptr;
      return NumberValue(((const CHOICE_ITEM_RECORD *)data)->Selected, Value, Length);
    case kItemByteCopy:
    case kItemByteCopy2:
      if (data == nullptr) return nullptr;
      return BytesValue(data, 1, Value, Length);
    case kItemNoValue:
      return nullptr;
    default:
      break;
  }
  if (IsEditField(item)) return EditFieldValue((const OWNED_ITEM_RECORD *)data, Value, Length);
  if (item >= kItemAddressFirst && item <= kItemAddressLast) {
    if (data == nullptr) return nullptr;
    // The octet is stored in the record itself and widened to 16 bits to suit its range record.
    UINT16 octet = (UINT16)((const OWNED_ITEM_RECORD *)data)->Value;
    return BytesValue(&octet, sizeof(octet), Value, Length);
  }
  if (item >= kItemFixedFirst && item <= kItemFixedLast) return TextValue(CopyText(FixedText(item)), Value, Length);
  if (IsPageOwnedValue(item)) return nullptr;
  // An item kind with no rule of its own doubles as a string id through its low 16 bits: 0x10200,
  // if not handled above, reads string 0x0200. A new kind that should show no text therefore needs
  // its own case.
  return TextValue(ReadString(DRIVER_OWN_PACKAGE, (UINT16)(item & 0xFFFF)), Value, Length);
}

// Replaces a descriptor's cached value with Value (taken over).
VOID ReplaceCachedValue(NODE_DESCRIPTOR *Descriptor, VOID *Value, UINT32 Length) {
  // Storing the pointer that is already cached must not free it first. Afterwards the descriptor
  // owns the value, so the caller must not free it.
  if (Descriptor->CachedValue != Value) FreeAndNullPointer(&Descriptor->CachedValue);
  Descriptor->CachedValue = Value;
  Descriptor->CachedLength = Length;
}

// The state a control's conditions give; ReadOnlyCounts says whether, without a condition,
// the read-only flag greys it.
UINT8 ControlState(CONTROL_INFO *Control, BOOLEAN ReadOnlyCounts) {
  switch (EvaluateControlCondition(Control)) {
    case CONDITION_NONE:
      return ReadOnlyCounts && (Control->Flags & CONTROL_FLAG_READ_ONLY) ? DISPLAY_STATE_GRAYED : DISPLAY_STATE_NORMAL;
    case CONDITION_SUPPRESS:
    case 2:
      return DISPLAY_STATE_HIDDEN;
    case CONDITION_GRAYOUT:
      return DISPLAY_STATE_GRAYED;
    default:
      return DISPLAY_STATE_NORMAL;
  }
}

BOOLEAN OwnedTypeTakesFocus(UINT32 NodeType) {
  switch (NodeType) {
    case NODE_TYPE_PUSH_BUTTON:
    case NODE_TYPE_TOGGLE_SWITCH:
    case NODE_TYPE_OPTION_LIST:
    case NODE_TYPE_VALUE_FIELD:
    case NODE_TYPE_DROP_DOWN:
    case NODE_TYPE_SELECTABLE_ITEM:
    case NODE_TYPE_CLOCK:
    case NODE_TYPE_STATE_IMAGE_BUTTON:
    case NODE_TYPE_COMPOSITE_BUTTON:
    case NODE_TYPE_TREE_NODE:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN IsFocusable(const LAYOUT_NODE *Node) {
  const NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  if (descriptor == nullptr) return FALSE;
  if (descriptor->Kind == NODE_KIND_OWNED) {
    // These two item kinds refuse focus whatever widget shows them. For other owned items the node
    // type alone decides.
    if (descriptor->ItemKind == kItemNoValue || descriptor->ItemKind == kItemUnfocusable) return FALSE;
    return OwnedTypeTakesFocus(Node->NodeType);
  }
  const CONTROL_INFO *control = BoundControl(descriptor);
  if (descriptor->Kind != NODE_KIND_CONTROL || control == nullptr) return FALSE;
  BOOLEAN readOnly = (control->Flags & CONTROL_FLAG_READ_ONLY) != 0;
  switch (descriptor->ItemKind) {
    case ITEM_KIND_CONTROL_PROMPT:
      // A prompt takes focus where the row is operated through its prompt: submenus, passwords and
      // actions. Prompts of other kinds leave focus to the value beside them.
      return !readOnly && (control->Kind == CONTROL_KIND_SUBMENU || control->Kind == CONTROL_KIND_PASSWORD ||
                           control->Kind == CONTROL_KIND_ACTION);
    case ITEM_KIND_CONTROL_VALUE:
      if (readOnly) return FALSE;
      switch (control->Kind) {
        case CONTROL_KIND_TEXT:
        case CONTROL_KIND_DATE:
        case CONTROL_KIND_TIME:
        case CONTROL_KIND_SUBTITLE:
        case CONTROL_KIND_ACTION:
          return FALSE;
        default:
          return TRUE;
      }
    default:
      return FALSE;
  }
}

// Returns 0 for a node without a descriptor, so callers can compare the result with an item kind
// directly.
UINT32 DescriptorItemKind(const LAYOUT_NODE *Node) {
  const NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  return descriptor != nullptr ? descriptor->ItemKind : 0;
}

// --- Page paths ------------------------------------------------------------------------------

CHAR16 *PageTitle(const PAGE_INFO *Page) {
  // Unused and removed page slots have no title. JoinPath then leaves them out of the path instead
  // of adding an empty step.
  if (Page == nullptr || Page->HiiHandle == 0 || Page->HiiHandle == PAGE_HANDLE_REMOVED) return nullptr;
  return ReadString((EFI_HII_HANDLE)(UINTN)Page->HiiHandle, Page->TitleStringId);
}

// Parent text + "\" + title; either may be missing. Takes both texts over.
CHAR16 *JoinPath(CHAR16 *Parent, CHAR16 *Title) {
  if (Parent == nullptr) return Title;
  if (Title == nullptr) return Parent;
  UINTN parentChars = WideStringLength(Parent), titleChars = WideStringLength(Title);
  // The two extra characters are the backslash and the terminator: "Main" and "Boot" need 4 + 1 +
  // 4 + 1 = 10 characters, or 20 bytes. If memory runs out both inputs are still freed and the
  // result is null.
  CHAR16 *joined = (CHAR16 *)AllocatePoolBuffer((parentChars + 1 + titleChars + 1) * sizeof(CHAR16));
  if (joined != nullptr) {
    memcpy(joined, Parent, parentChars * sizeof(CHAR16));
    joined[parentChars] = u'\\';
    memcpy(joined + parentChars + 1, Title, (titleChars + 1) * sizeof(CHAR16));
  }
  FreePoolBuffer(Parent);
  FreePoolBuffer(Title);
  return joined;
}

}  // namespace

// --- Set-up steps ------------------------------------------------------------------------------

VOID InitNodeWidget(LAYOUT_NODE *Node) {
  CWidgetBase *widget = NodeWidgetBase(Node);
  if (widget == nullptr) return;
  // Binding, properties and callback are set before any content arrives: a rebuild runs this step
  // first and UpdateNodeContent after it.
  widget->SetBinding(Node->Descriptor);
  if (Node->Properties != nullptr) widget->ApplyProperties(Node->Properties);
  const NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  BOOLEAN controlLabel = descriptor != nullptr && descriptor->Kind == NODE_KIND_CONTROL &&
                         Node->NodeType == NODE_TYPE_TEXT_LABEL;
  // Labels of page controls get the callback even when the node is not marked selectable. Other
  // nodes need the mark.
  if (Node->Selectable || controlLabel) widget->SetActivateCallback(HandleNodeEvent);
}

VOID UpdateNodeContent(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  CWidgetBase *widget = NodeWidgetBase(Node);
  if (Node->DataItemKind != 0) {
    VOID *item = nullptr;
    // The item comes before the text because a value can refer to it: a one-of value is an index
    // into the option list bound here. The item holds copies of the option texts, so reloading the
    // options for the value does not disturb it.
    BuildBindingDataItem(Node, &item);
    if (widget != nullptr) {
      // The widget releases and reads the item by its kind: the record's own kind, which
      // for the 16-bit field ranges differs from the node's placeholder kind.
      widget->SetDataItemKind(item != nullptr ? *(UINT32 *)item : Node->DataItemKind);
      widget->BindDataItem(item);
    } else {
      // Without a widget nobody takes the item over, so it has to be freed here.
      FreeDataItem(item);
    }
  }
  UpdateNodeText(Node);
  UpdateNodeFocusable(Node);
  UpdateNodeState(Node);
}

VOID UpdateNodeText(LAYOUT_NODE *Node) {
  if (Node == nullptr || Node->ValueKind == 0) return;
  VOID *value = nullptr;
  UINT32 length = 0;
  NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  // Without a descriptor the widget still gets a null value of length 0, which replaces whatever
  // it showed before.
  if (descriptor != nullptr) GetBindingDisplayValue(descriptor, &value, &length);
  CWidgetBase *widget = NodeWidgetBase(Node);
  if (widget == nullptr) {
    FreePoolBuffer(value);
    return;
  }
  widget->SetValueKind(Node->ValueKind);
  // The cast only fits the parameter type: depending on the node, the value may be raw bytes, a
  // number or a record. The length and the value kind set just before tell how to read it. The
  // widget owns the value from here on.
  widget->SetValueText((CHAR16 *)value, length);
}

VOID UpdateNodeFocusable(LAYOUT_NODE *Node) {
  CWidgetBase *widget = NodeWidgetBase(Node);
  if (widget == nullptr) return;
  widget->SetFocusable(IsFocusable(Node) ? 1 : 0);
}

VOID UpdateNodeState(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  UINT8 state = DISPLAY_STATE_NORMAL;
  NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  if (descriptor != nullptr) {
    ComputeBindingState(&state, descriptor);
    // The state is kept in the descriptor even when there is no widget, because
    // RefreshGroupNodeValues compares against it to find changes.
    descriptor->DisplayState = state;
  }
  CWidgetBase *widget = NodeWidgetBase(Node);
  if (widget == nullptr) return;
  widget->SetState(state);
  // This follows SetState so that the focus registration is brought up to date with the new state.
  widget->RefreshFocusRegistration();
}

VOID ProcessNodeUpdates(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  // The level is kept in a local because the node's own is cleared further down, before the focus
  // step asks whether anything was pending.
  UINT8 level = Node->PendingLevel;
  switch (level) {
    case NODE_UPDATE_STATE:
      UpdateNodeState(Node);
      break;
    case NODE_UPDATE_TEXT:
      UpdateNodeText(Node);
      UpdateNodeState(Node);
      break;
    case NODE_UPDATE_CONTENT:
      // Content includes the text, focusability and state updates, so no further step is needed
      // for this level.
      UpdateNodeContent(Node);
      break;
    case NODE_UPDATE_REBUILD: {
      // A just-built page registers its focus targets anew; otherwise the old chains name
      // widgets that are about to go.
      CEventLoop *loop = GetEventLoop();
      if (!gPageBuilt) loop->ClearFocusChains();
      // Pointer tracking is reset while the old widgets still exist, before they are destroyed.
      // The new ones then go through the init step and the content step, in that order. This
      // branch returns without walking the children.
      loop->ResetPointerTracking();
      DestroyNodeWidgets(Node);
      CreateNodeWidgets(Node);
      ApplyNodeWidgetStep(Node, NODE_STEP_INIT);
      ApplyNodeWidgetStep(Node, NODE_STEP_CONTENT);
      Node->PendingLevel = NODE_UPDATE_NONE;
      return;
    }
    default:
      break;
  }
  Node->PendingLevel = NODE_UPDATE_NONE;
  // On a just-built page each widget has to enter the focus registration. The state, text and
  // content levels do so through UpdateNodeState, so a node with nothing pending has to do it
  // here.
  if (level == NODE_UPDATE_NONE && gPageBuilt) {
    CWidgetBase *widget = NodeWidgetBase(Node);
    if (widget != nullptr) widget->RefreshFocusRegistration();
  }
  // The parent is finished before its children are visited, so a level raised on both takes effect
  // from the top down.
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) ProcessNodeUpdates(child);
}

// --- What a node shows ---------------------------------------------------------------------------

VOID ComputeBindingState(UINT8 *State, const NODE_DESCRIPTOR *Descriptor) {
  if (State == nullptr) return;
  *State = DISPLAY_STATE_NORMAL;
  if (!IsValid(Descriptor)) return;
  if (Descriptor->Kind == NODE_KIND_CONTROL) {
    CONTROL_INFO *control = nullptr;
    switch (Descriptor->ItemKind) {
      case ITEM_KIND_CONTROL_PROMPT:
      case ITEM_KIND_CONTROL_HELP:
      case ITEM_KIND_CONTROL_VALUE:
      case ITEM_KIND_CONTROL_ROW_GROUP:
        control = (CONTROL_INFO *)Descriptor->Data;
        break;
      case ITEM_KIND_MEMORY_READOUT:
        control = ReferencedControl(Descriptor);
        break;
      default:
        break;
    }
    // The read-only flag greys page controls and memory readouts. An item with no control behind
    // it keeps the normal state set on entry.
    if (control != nullptr) *State = ControlState(control, TRUE);
    return;
  }
  if (Descriptor->Kind == NODE_KIND_OWNED && Descriptor->ItemKind == ITEM_KIND_FAVORITE) {
    CONTROL_INFO *control = ReferencedControl(Descriptor);
    // Favourites rows ignore the read-only flag: a read-only control without a condition looks
    // normal there, though it is grey on its own page. Hidden and greyed conditions still count.
    if (control != nullptr) *State = ControlState(control, FALSE);
  }
}

VOID *BuildBindingDataItem(LAYOUT_NODE *Node, VOID **Item) {
  VOID *item = nullptr;
  NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  if (descriptor != nullptr && descriptor->Kind == NODE_KIND_CONTROL) {
    CONTROL_INFO *control = (CONTROL_INFO *)descriptor->Data;
    if (control != nullptr && descriptor->ItemKind == ITEM_KIND_CONTROL_VALUE) {
      switch (control->Kind) {
        case CONTROL_KIND_ONE_OF: item = OneOfOptionListItem(descriptor); break;
        case CONTROL_KIND_NUMERIC: item = NumericRangeItem(control); break;
        case CONTROL_KIND_PASSWORD:
        case CONTROL_KIND_STRING: item = QuestionLengthLimits(control); break;
        default: break;
      }
    } else if (control != nullptr && descriptor->ItemKind == ITEM_KIND_CONTROL_PROMPT &&
               control->Kind == CONTROL_KIND_PASSWORD) {
      // A password row can be operated from its prompt, so the prompt needs the same length limits
      // as the value.
      item = QuestionLengthLimits(control);
    }
  } else if (Node != nullptr && Node->DataItemKind == DATA_ITEM_OPTION_LIST && Node->RowId == LANGUAGE_LIST_ROW_ID &&
             !(descriptor != nullptr && descriptor->Kind == NODE_KIND_OWNED && descriptor->ItemKind == kItemListRow &&
               descriptor->Data != nullptr)) {
    // (The selection popup's option list has the same row id but brings its own list record.)
    item = LanguageListItem();
  } else if (descriptor != nullptr && descriptor->Kind == NODE_KIND_OWNED) {
    item = OwnedDataItem(Node, descriptor);
  }
  // Without a place to put the item, the caller cannot take ownership. The item is then freed and
  // null returned.
  if (Item != nullptr) *Item = item;
  else FreeDataItem(item);
  return Item != nullptr ? item : nullptr;
}

VOID *GetBindingDisplayValue(const NODE_DESCRIPTOR *Descriptor, VOID **Value, UINT32 *Length) {
  // The scratch variables let a caller leave out either result, so the readers below can write
  // through both pointers without checks.
  VOID *scratchValue = nullptr;
  UINT32 scratchLength = 0;
  if (Value == nullptr) Value = &scratchValue;
  if (Length == nullptr) Length = &scratchLength;
  *Value = nullptr;
  *Length = 0;
  if (!IsValid(Descriptor)) return nullptr;
  // The const is dropped because reading is not free of side effects: a one-of value reloads the
  // option list in the descriptor, and list items run their fill callback.
  NODE_DESCRIPTOR *descriptor = (NODE_DESCRIPTOR *)Descriptor;
  if (descriptor->Kind == NODE_KIND_CONTROL) ControlDisplayValue(descriptor, Value, Length);
  else if (descriptor->Kind == NODE_KIND_OWNED) OwnedDisplayValue(descriptor, Value, Length);
  if (*Value == nullptr) *Length = 0;
  // With no Value given, the value is freed at once and the function returns null, even if the
  // node has something to show.
  if (Value == &scratchValue) FreeAndNullPointer(&scratchValue);
  return *Value;
}

CHAR16 *GetPagePathText(UINT32 PageIndex) {
  if (PageIndex == 0) return nullptr;
  // The chain of pages from the page up to its top-level page; a parent link that leads
  // back into the chain ends it there.
  UINT32 pages = GetPageCount();
  if (PageIndex >= pages) return nullptr;
  // One slot per page is enough, since an index already in the chain is not added again.
  UINT32 *chain = (UINT32 *)AllocatePoolBuffer(pages * sizeof(UINT32));
  if (chain == nullptr) return nullptr;
  UINT32 depth = 0;
  for (UINT32 index = PageIndex; depth < pages;) {
    chain[depth++] = index;
    const PAGE_INFO *page = GetPageInfo(index);
    UINT32 parent = page != nullptr ? page->ParentPageIndex : 0;
    // Parent indexes 0 and 1 end the chain just as an index outside the table does, so neither
    // page can appear as an ancestor in a path.
    if (parent == 0 || parent == 1 || parent >= pages) break;
    BOOLEAN seen = FALSE;
    for (UINT32 i = 0; i < depth && !seen; i++) seen = chain[i] == parent;
    if (seen) break;
    index = parent;
  }
  // From the top down. The depth of a page is its distance from the page asked for; with
  // the depth limit on, the pages deeper than the limit (other than the top-level page)
  // add nothing, so the path keeps its top and the levels nearest the page.
  CHAR16 *text = PageTitle(GetPageInfo(chain[depth - 1]));
  for (UINT32 k = depth - 1; k-- > 0;) {
    // Position 0 is the page asked for and the last position is the top. With five pages in the
    // chain and a limit of 1, positions 3 and 2 are skipped, and the path reads top page, then
    // position 1, then position 0.
    if (gPagePathDepthLimited && k > gPagePathDepthLimit) continue;
    text = JoinPath(text, PageTitle(GetPageInfo(chain[k])));
  }
  FreePoolBuffer(chain);
  return text;
}

// --- Raising levels ------------------------------------------------------------------------------

VOID MarkNodesForRefresh(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  if (Node->DataItemKind != 0 || Node->NodeType == NODE_TYPE_LIST_CONTAINER) RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
  if (Node->NodeType == NODE_TYPE_SETUP_PAGE) RaiseNodeLevel(Node, NODE_UPDATE_STATE);
  NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  // The value read here goes into the descriptor's cache, which later comparisons use; the widget
  // gets its own copy when UpdateNodeText reads again. If nothing comes back, the old cached value
  // stays and no text update is raised.
  if (Node->ValueKind != 0 && descriptor != nullptr) {
    VOID *value = nullptr;
    UINT32 length = 0;
    GetBindingDisplayValue(descriptor, &value, &length);
    if (value != nullptr && length != 0) {
      ReplaceCachedValue(descriptor, value, length);
      RaiseNodeLevel(Node, NODE_UPDATE_TEXT);
    } else {
      FreePoolBuffer(value);
    }
  }
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) MarkNodesForRefresh(child);
}

VOID MarkBindingKindNodesForRebuild(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  // Despite the function's name the level raised is content, not rebuild: one-of value nodes get a
  // new option list and value but keep their widgets.
  if (Node->DataItemKind != 0 && Node->NodeKey == NODE_KEY_ONE_OF_VALUE) RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) MarkBindingKindNodesForRebuild(child);
}

VOID MarkNumericRowsForRebuild(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  if (Node->DataItemKind != 0 && Node->NodeKey == NODE_KEY_EDIT_VALUE) {
    RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
    // The parent gets a text update as well, so what it shows is read again along with the edited
    // value.
    RaiseNodeLevel(Node->Parent, NODE_UPDATE_TEXT);
  }
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) MarkNumericRowsForRebuild(child);
}

VOID RefreshAllPageNodes(VOID) {
  LAYOUT_NODE *trees[] = {gFrontPageNode, gBootPriorityPanelNode, gBootMenuPopupNode};
  for (LAYOUT_NODE *tree : trees)
    if (tree != nullptr && tree->Widget != nullptr) MarkNodesForRefresh(tree);
  if (gRefreshAllPagesHandler != nullptr) gRefreshAllPagesHandler();
}

// --- Re-reading values -----------------------------------------------------------------------------

LAYOUT_NODE *FindActiveSubpageNode(LAYOUT_NODE *Node) {
  if (Node == nullptr) return nullptr;
  // A node that is itself a form-controls node is returned without a look at its visibility. The
  // loop below makes that test for anything found under a child.
  if (DescriptorItemKind(Node) == ITEM_KIND_FORM_CONTROLS) return Node;
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) {
    LAYOUT_NODE *found = FindActiveSubpageNode(child);
    if (found == nullptr) continue;
    CWidget *visual = NodeVisual(found);
    // A hidden match is passed over and the search goes on with the next child. A match without a
    // visual is accepted, since there is nothing to say that it is hidden.
    if (visual == nullptr || visual->GetVisible()) return found;
  }
  return nullptr;
}

VOID RefreshGroupNodeValues(LAYOUT_NODE *Group, BOOLEAN RereadPrompts) {
  NODE_DESCRIPTOR *group = DescriptorOf(Group);
  if (group == nullptr || group->ItemKind != ITEM_KIND_CONTROL_ROW_GROUP) return;
  UINT8 state = DISPLAY_STATE_NORMAL;
  ComputeBindingState(&state, group);
  // Updates are raised only for what differs from the stored state, so an unchanged row causes no
  // state work.
  if (state != group->DisplayState) {
    group->DisplayState = state;
    RaiseNodeLevel(Group, NODE_UPDATE_STATE);
  }
  for (LAYOUT_NODE *child = Group->FirstChild; child != nullptr; child = child->Next) {
    NODE_DESCRIPTOR *descriptor = DescriptorOf(child);
    if (descriptor == nullptr) continue;
    // Parts of a row take the group's state instead of working out their own, which keeps prompt
    // and value alike.
    if (descriptor->DisplayState != group->DisplayState) {
      descriptor->DisplayState = group->DisplayState;
      RaiseNodeLevel(child, NODE_UPDATE_STATE);
    }
    BOOLEAN value = descriptor->ItemKind == ITEM_KIND_CONTROL_VALUE;
    // Values are re-read on each call and prompts only on request. Other parts of the row need
    // nothing beyond the state handled above.
    if (!value && !(RereadPrompts && descriptor->ItemKind == ITEM_KIND_CONTROL_PROMPT)) continue;
    VOID *fresh = nullptr;
    UINT32 length = 0;
    GetBindingDisplayValue(descriptor, &fresh, &length);
    // Two empty results count as equal without a look at the pointers. Otherwise the lengths must
    // match and both buffers must exist before their bytes are compared.
    BOOLEAN same = length == descriptor->CachedLength &&
                   (length == 0 || (fresh != nullptr && descriptor->CachedValue != nullptr &&
                                    CompareMemory(fresh, descriptor->CachedValue, length) == 0));
    if (!same) {
      // The cache takes the fresh value over here, so the continue below must skip the free that
      // follows for unchanged values.
      ReplaceCachedValue(descriptor, fresh, length);
      RaiseNodeLevel(child, NODE_UPDATE_TEXT);
      continue;
    }
    FreePoolBuffer(fresh);
    // An unchanged one-of value may still have a changed option list.
    if (value && child->NodeKey == NODE_KEY_ONE_OF_VALUE) RaiseNodeLevel(child, NODE_UPDATE_CONTENT);
  }
}

VOID RefreshPageNodeValues(LAYOUT_NODE *Node) {
  // A form row can hold several subpages, so the walk moves to the active one. If there is none,
  // the descriptor test below ends the call.
  if (DescriptorItemKind(Node) == ITEM_KIND_FORM_ROW) Node = FindActiveSubpageNode(Node);
  NODE_DESCRIPTOR *descriptor = DescriptorOf(Node);
  if (descriptor == nullptr || descriptor->Kind != NODE_KIND_CONTROL) return;
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next) RefreshGroupNodeValues(child, TRUE);
}

VOID RefreshBasePageValues(VOID *Unused) {
  (void)Unused;
  // A full refresh marks all known trees and then clears the request, so it runs once per request.
  // Otherwise just the rows of the current page are compared and marked.
  if (gRefreshAllRequested) {
    RefreshAllPageNodes();
    gRefreshAllRequested = 0;
  } else if (gBasePageNode != nullptr) {
    // On the advanced page the values belong to the current form row. Any other base page keeps
    // them under its first child.
    if (gAdvancedPageNode != nullptr && gBasePageNode == gAdvancedPageNode) RefreshPageNodeValues(gCurrentFormRow);
    else RefreshPageNodeValues(gBasePageNode->FirstChild);
  }
  // The steps above only raise levels; this walk applies them and clears them. It covers the base
  // page alone, so levels raised in other trees stay pending until those trees are walked.
  ProcessNodeUpdates(gBasePageNode);
}
