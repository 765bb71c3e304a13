// The value field: lengths from the bound item, the edit, its keys, stepping, snapping,
// the commit, the pointer and focus, and the look.
#include "toolkit/widgets/value_field.h"

#include <string.h>

#include "common/pool.h"
#include "engine/utilities.h"
#include "toolkit/input_panel.h"

// Lets the user edit a bound number, text or password in place. A new value is formatted into
// CommittedText and copied into EditBuffer, which the keys then change; Enter reports a valid edit
// to the owner, while a number or text that fails its check gives way to the committed text. Kind
// and item have to be set before the value, because the lengths derived from them size the
// buffers. The Edited flag links typing to the commit made when focus or pointer leaves, and
// state, hover and focus together choose the colors.
UINT64 gEditTriggerFlags = 0;
VALUE_FIELD_RANGE_ERROR gValueFieldRangeError = nullptr;

// Has static lifetime, so the text element can be switched to it before a buffer is freed or when
// there is no text at all.
static const CHAR16 kEmptyText[] = {0};

// Counts units without the terminator; null counts as empty, so callers can pass a missing
// CommittedText.
static UINTN TextUnits(const CHAR16 *Text) {
  UINTN Units = 0;
  if (Text != nullptr) {
    while (Text[Units] != 0) Units++;
  }
  return Units;
}

// --- Numbers -----------------------------------------------------------------------------------

static BOOLEAN IsSignedKind(UINT32 Kind) {
  // Relies on the signed kinds being numbered consecutively from INT8 to INT64.
  return Kind >= VALUE_KIND_INT8 && Kind <= VALUE_KIND_INT64;
}

// Bounds and values travel as raw 64-bit patterns, and the range decides how they compare: all
// ones is -1 and below 0 in a signed range, but the largest value in an unsigned one.
static BOOLEAN Less(const VALUE_FIELD_RANGE *Range, UINT64 A, UINT64 B) {
  return Range->Signed ? (INT64)A < (INT64)B : A < B;
}

// Both bounds are inclusive. A range whose minimum lies above its maximum holds nothing.
BOOLEAN RangeHoldsValue(const VALUE_FIELD_RANGE *Range, UINT64 Value) {
  return !Less(Range, Value, Range->Minimum) && !Less(Range, Range->Maximum, Value);
}

// Works on the distance to the bound instead of the sum, so nothing can wrap. A value beyond the
// opposite bound may still step back towards the range.
UINT64 StepRangeValue(const VALUE_FIELD_RANGE *Range, UINT64 Value, BOOLEAN Up) {
  UINT64 Step = Range->Step;
  if (Step == 0) return Value;
  // A value beyond the bound it moves towards stays; otherwise the distance to that bound
  // is exact in 64 bits and the step must fit in it.
  if (Up ? Less(Range, Range->Maximum, Value) : Less(Range, Value, Range->Minimum)) return Value;
  // Unsigned subtraction gives the right distance for signed ranges too: from -3 down to a minimum
  // of -5 it is 2.
  UINT64 Room = Up ? Range->Maximum - Value : Value - Range->Minimum;
  // A step that does not fit leaves the value alone instead of clamping it: with maximum 250 and
  // step 5, 248 has room 2 and stays 248.
  if (Step > Room) return Value;
  return Up ? Value + Step : Value - Step;
}

// The value must not be below the minimum, or the subtraction wraps. With minimum 3 and step 5, 14
// has offset 11 % 5 = 1 and becomes 13. The offset is at most the distance from the minimum, so
// the result stays in range.
UINT64 SnapRangeValue(const VALUE_FIELD_RANGE *Range, UINT64 Value) {
  if (Range->Step == 0) return Value;
  UINT64 Offset = (Value - Range->Minimum) % Range->Step;
  return Value - Offset;
}

// Reads a bound of the item's width at Offset, widened as the kind's signedness says.
static UINT64 ReadBound(const UINT8 *Item, UINTN Offset, UINTN Width, BOOLEAN Signed) {
  // Starts at zero because the copy fills just the low Width bytes, which leaves an unsigned bound
  // zero-extended on a little-endian machine.
  UINT64 Raw = 0;
  memcpy(&Raw, Item + Offset, Width);
  if (Signed && Width < 8) {
    UINT64 SignBit = 1ull << (Width * 8 - 1);
    // Sets the bits above the item's width when the sign bit is set. For one byte 0x80, SignBit is
    // 0x80 and the mask is ~0xFF, which gives 0xFFFFFFFFFFFFFF80, or -128. Eight-byte bounds need
    // no widening.
    if ((Raw & SignBit) != 0) Raw |= ~((SignBit << 1) - 1);
  }
  return Raw;
}

BOOLEAN CValueField::IsNumber() const {
  return IsNumericValueKind(ValueKind);
}

// Builds the range afresh from the bound item on each call, so no copy can go stale after a
// rebind. Early returns hand back a zeroed range with Valid false, and callers must test Valid
// before using the bounds.
VALUE_FIELD_RANGE CValueField::ReadRange() const {
  VALUE_FIELD_RANGE Range = {};
  if (DataItem == nullptr || !IsNumericValueKind(ValueKind)) return Range;
  const UINT8 *Item = (const UINT8 *)DataItem;
  // An item starts with its 32-bit record kind, which is read before the item is treated as any
  // particular record.
  UINT32 ItemKind;
  memcpy(&ItemKind, Item, sizeof(ItemKind));
  // The item must be a range record of the value's width: another record is shorter than
  // the offsets read below.
  UINTN Width;
  UINT32 Signed, Unsigned;
  switch (ValueKind) {
    case VALUE_KIND_UINT8: case VALUE_KIND_INT8:
      Width = 1, Signed = DATA_ITEM_INT_RANGE8, Unsigned = DATA_ITEM_UINT_RANGE8;
      break;
    case VALUE_KIND_UINT16: case VALUE_KIND_INT16:
      Width = 2, Signed = DATA_ITEM_INT_RANGE16, Unsigned = DATA_ITEM_UINT_RANGE16;
      break;
    case VALUE_KIND_UINT32: case VALUE_KIND_INT32:
      Width = 4, Signed = DATA_ITEM_INT_RANGE32, Unsigned = DATA_ITEM_UINT_RANGE32;
      break;
    default:
      Width = 8, Signed = DATA_ITEM_INT_RANGE64, Unsigned = DATA_ITEM_UINT_RANGE64;
      break;
  }
  // Either the signed or the unsigned record of the right width is accepted; the signedness of the
  // range comes from the value kind on the next line, not from the record.
  if (ItemKind != Signed && ItemKind != Unsigned) return Range;
  Range.Signed = IsSignedKind(ValueKind);
  // Signed records are read through the unsigned structs as well, so both must keep the same
  // layout. Only the bounds go through ReadBound, because the structs' own unsigned fields would
  // lose the sign of a narrow negative bound.
  switch (Width) {
    case 1: {
      const DATA_ITEM_UINT_RANGE8_RECORD *R = (const DATA_ITEM_UINT_RANGE8_RECORD *)DataItem;
      Range.Minimum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE8_RECORD, Minimum), 1, Range.Signed);
      Range.Maximum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE8_RECORD, Maximum), 1, Range.Signed);
      Range.Step = R->Step;
      Range.DisplayFormat = R->DisplayBase;
      break;
    }
    case 2: {
      const DATA_ITEM_UINT_RANGE16_RECORD *R = (const DATA_ITEM_UINT_RANGE16_RECORD *)DataItem;
      Range.Minimum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE16_RECORD, Minimum), 2, Range.Signed);
      Range.Maximum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE16_RECORD, Maximum), 2, Range.Signed);
      Range.Step = R->Step;
      Range.DisplayFormat = R->DisplayBase;
      break;
    }
    case 4: {
      const DATA_ITEM_UINT_RANGE32_RECORD *R = (const DATA_ITEM_UINT_RANGE32_RECORD *)DataItem;
      Range.Minimum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE32_RECORD, Minimum), 4, Range.Signed);
      Range.Maximum = ReadBound(Item, offsetof(DATA_ITEM_UINT_RANGE32_RECORD, Maximum), 4, Range.Signed);
      Range.Step = R->Step;
      Range.DisplayFormat = R->DisplayBase;
      break;
    }
    default: {
      const DATA_ITEM_UINT_RANGE64_RECORD *R = (const DATA_ITEM_UINT_RANGE64_RECORD *)DataItem;
      // These bounds already fill 64 bits, so they are taken as they are; Less applies the sign
      // later.
      Range.Minimum = R->Minimum;
      Range.Maximum = R->Maximum;
      Range.Step = R->Step;
      Range.DisplayFormat = R->DisplayBase;
      break;
    }
  }
  Range.Valid = TRUE;
  return Range;
}

// --- Construction ------------------------------------------------------------------------------

CValueField::CValueField(CWidget *Parent)
    : CWidgetBase(Parent),
      CommittedText(nullptr),
      MaskCharacter(VALUE_FIELD_MASK_CHARACTER),
      EditBuffer(nullptr),
      MaskBuffer(nullptr),
      Length(0),
      MinimumLength(0),
      MaximumLength(0),
      DisplayFormat(DISPLAY_BASE_SIGNED_DECIMAL),
      Text(nullptr),
      CommitOnChange(0),
      Edited(0),
      TextFont(),
      EditBufferUnits(0) {
  // The constructor can stop early here or below, leaving Text null, which is why the other
  // methods test Widget, ContentWidget and Text before using them.
  if (Widget == nullptr) return;
  // The whole frame: shadow, border and fill.
  Widget->SetGlow(1);
  Widget->SetAuxFlag3(1);
  Widget->SetAuxFlag4(1);
  FrameFillColor = VALUE_FIELD_FILL_COLOR;
  FrameBorderColor = StateColors[0];
  if (ContentWidget == nullptr) return;
  Text = new CTextElement(ContentWidget);
  // An element that got no widget of its own cannot show anything, so it is destroyed and the
  // field carries on without text.
  if (Text != nullptr && Text->Widget == nullptr) {
    Text->DeletingDestructor(1);
    Text = nullptr;
  }
  if (Text == nullptr) return;
  // The text lives as long as its widget under the content widget.
  Text->FontSize = ScaleY(VALUE_FIELD_FONT_SIZE);
  Text->HorizontalMode = 0;
  Text->VerticalMode = 1;
  Text->SetWidget(nullptr);
  Text->LayoutText(kEmptyText);
}

// The order matters: Text is cleared first so that FreeEditBuffers does not lay out text in an
// element that is already gone.
CValueField::~CValueField() {
  // The text element went with the widget tree before this runs: nothing shows the
  // buffers any more.
  Text = nullptr;
  FreeEditBuffers();
  WipeAndFreeString(&CommittedText);
  // A password's bound value is the secret itself: wiped before the base frees it.
  if (IsPassword() && ValueText != nullptr) WipeBytes(ValueText, TextUnits(ValueText) * sizeof(CHAR16));
}

// Bit 0 of Flags asks for the object's memory to be returned to the pool; without it just the
// destructor runs.
VOID CValueField::DeletingDestructor(UINT32 Flags) {
  this->~CValueField();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

CWidget *CValueField::GetChildParent() {
  return Text != nullptr ? Text->Widget : nullptr;
}

// --- Buffers and display ---------------------------------------------------------------------

const CHAR16 *CValueField::ShownText() const {
  // A password without a mask shows as empty; it must not fall through to the edit or the
  // committed text, which hold the real characters.
  if (IsPassword()) return MaskBuffer != nullptr ? MaskBuffer : kEmptyText;
  if (EditBuffer != nullptr) return EditBuffer;
  return CommittedText != nullptr ? CommittedText : kEmptyText;
}

VOID CValueField::ShowCurrent() {
  if (Text != nullptr) Text->LayoutText(ShownText());
}

// Edits change Length first and call this afterwards. Length must be below EditBufferUnits, which
// AppendCharacter and RestoreFromCommitted ensure by keeping the last unit for the terminator.
// After Backspace the new terminator overwrites the removed character.
VOID CValueField::TerminateAndShow() {
  if (EditBuffer != nullptr) EditBuffer[Length] = 0;
  if (MaskBuffer != nullptr) MaskBuffer[Length] = 0;
  ShowCurrent();
}

VOID CValueField::FreeEditBuffers() {
  // The element is moved to the static empty text before the buffers it may be showing are
  // released.
  if (Text != nullptr) Text->LayoutText(kEmptyText);
  UINTN Bytes = ((UINTN)MaximumLength + 1) * sizeof(CHAR16);
  // The buffers were made for the maximum at that time; wipe what their texts hold too.
  if (EditBuffer != nullptr) {
    UINTN Used = (TextUnits(EditBuffer) + 1) * sizeof(CHAR16);
    WipeBytes(EditBuffer, Used < Bytes ? Used : Bytes);
    FreeAndNullPointer(&EditBuffer);
  }
  if (MaskBuffer != nullptr) FreeAndNullPointer(&MaskBuffer);
  EditBufferUnits = 0;
  Length = 0;
}

// Takes ownership of NewText, which may be null; the old text is wiped and freed. If the old text
// is the one on display, the element is blanked first. The caller shows the new text afterwards.
VOID CValueField::ReplaceCommitted(CHAR16 *NewText) {
  if (Text != nullptr && ShownText() == CommittedText) Text->LayoutText(kEmptyText);
  WipeAndFreeString(&CommittedText);
  CommittedText = NewText;
}

// The edit takes the committed text back (cut to the maximum); false without a buffer.
BOOLEAN CValueField::RestoreFromCommitted() {
  if (EditBuffer == nullptr) return FALSE;
  UINTN Units = TextUnits(CommittedText);
  // Cuts to what was allocated, not to the current MaximumLength, which may have changed since.
  // With 4 units, "1234" becomes "123". A buffer has at least 2 units, so the subtraction cannot
  // wrap.
  if (Units > EditBufferUnits - 1) Units = EditBufferUnits - 1;
  // Clears the whole buffer, so the tail of a longer earlier edit does not remain behind a shorter
  // text.
  WipeBytes(EditBuffer, EditBufferUnits * sizeof(CHAR16));
  if (Units != 0) memcpy(EditBuffer, CommittedText, Units * sizeof(CHAR16));
  if (MaskBuffer != nullptr) {
    for (UINTN i = 0; i < Units; i++) MaskBuffer[i] = MaskCharacter;
  }
  Length = (UINT16)Units;
  TerminateAndShow();
  return TRUE;
}

VOID CValueField::NotifyOwner(INT32 Event, VOID *Data) {
  // The owner receives the address of the local event number, which is valid just for the duration
  // of the call. Data can carry an answer back, as AskOwnerForCharacter uses it.
  if (ActivateCallback != nullptr) ActivateCallback(Binding, &Event, Data);
}

// --- Kind, lengths and value -------------------------------------------------------------------

VOID CValueField::DeriveLengths() {
  if (IsNumber()) {
    VALUE_FIELD_RANGE Range = ReadRange();
    if (!Range.Valid) return;
    DisplayFormat = Range.DisplayFormat;
    UINT16 MinDigits, MaxDigits;
    switch (DisplayFormat) {
      case DISPLAY_BASE_SIGNED_DECIMAL:
      case DISPLAY_BASE_HEX:
        MinDigits = Formatter.CountValueDigits(&Range.Minimum, DisplayFormat, VALUE_KIND_INT64);
        MaxDigits = Formatter.CountValueDigits(&Range.Maximum, DisplayFormat, VALUE_KIND_INT64);
        break;
      case DISPLAY_BASE_UNSIGNED_DECIMAL:
        MinDigits = Formatter.CountValueDigits(&Range.Minimum, DisplayFormat, VALUE_KIND_UINT64);
        MaxDigits = Formatter.CountValueDigits(&Range.Maximum, DisplayFormat, VALUE_KIND_UINT64);
        break;
      default:
        return;
    }
    // Every value between the bounds must be typeable: "-128" needs four characters where
    // the maximum 127 has three, and "7" one where the minimum -5 has two. The longer
    // bound's text sets the room, one character is the least, and the range check decides.
    MaximumLength = MinDigits > MaxDigits ? MinDigits : MaxDigits;
    if (MaximumLength == 0) MaximumLength = 1;
    MinimumLength = 1;
    return;
  }
  if (IsText() || IsPassword()) {
    // Without a string-limits item the maximum stays 0, so SetValueText makes no edit buffer and
    // the field shows its text but takes no typing.
    MinimumLength = MaximumLength = 0;
    if (DataItem == nullptr) return;
    const DATA_ITEM_STRING_LIMITS_RECORD *Limits = (const DATA_ITEM_STRING_LIMITS_RECORD *)DataItem;
    if (Limits->Kind != DATA_ITEM_STRING_LIMITS) return;
    MinimumLength = Limits->MinimumLength;
    MaximumLength = Limits->MaximumLength;
    return;
  }
  MinimumLength = MaximumLength = 0;
}

// Kind and item may arrive in either order: this call and BindDataItem both derive the lengths, so
// the later one sees both.
VOID CValueField::SetValueKind(UINT32 Kind) {
  CWidgetBase::SetValueKind(Kind);
  DeriveLengths();
}

VOID CValueField::BindDataItem(VOID *Item) {
  CWidgetBase::BindDataItem(Item);
  if (ValueKind != 0) DeriveLengths();
}

// Discards any edit in progress and rebuilds both texts from the new value. The steps depend on
// each other: the old edit goes first, then the value is formatted, then the buffers are sized
// from MaximumLength and filled from the committed text.
VOID CValueField::SetValueText(CHAR16 *NewValue, UINTN ValueLength) {
  // The old secret is wiped while its pointer is still held. Passing the same pointer again skips
  // this, since wiping would erase the new value.
  if (IsPassword() && ValueText != nullptr && ValueText != NewValue)
    WipeBytes(ValueText, TextUnits(ValueText) * sizeof(CHAR16));
  CWidgetBase::SetValueText(NewValue, ValueLength);
  FreeEditBuffers();
  if (ValueText != nullptr) {
    CHAR16 *Formatted = nullptr;
    Formatter.FormatDataItemValue(ValueText, &Formatted, ValueKind, DisplayFormat);
    ReplaceCommitted(Formatted);
    if (MaximumLength != 0) {
      EditBufferUnits = (UINTN)MaximumLength + 1;
      EditBuffer = (CHAR16 *)AllocateZeroedPoolBuffer(EditBufferUnits * sizeof(CHAR16));
      if (EditBuffer != nullptr && IsPassword()) {
        MaskBuffer = (CHAR16 *)AllocateZeroedPoolBuffer(EditBufferUnits * sizeof(CHAR16));
        // A password edit must not exist without its mask, so if the mask cannot be allocated the
        // edit is dropped too and the field takes no typing.
        if (MaskBuffer == nullptr) FreeAndNullPointer(&EditBuffer);
      }
      if (EditBuffer == nullptr) EditBufferUnits = 0;
      RestoreFromCommitted();
    }
  }
  ShowCurrent();
  if (Text == nullptr || Text->Widget == nullptr || Widget == nullptr) return;
  // An auto-sized text drives the size of the frame, with padding on both sides; OnWidthChanged
  // and OnHeightChanged do the reverse for a fixed one.
  if (Text->Widget->GetAutoHeight()) Widget->SetHeight(Text->Widget->GetHeight() + 2 * PaddingY);
  if (Text->Widget->GetAutoWidth()) Widget->SetWidth(Text->Widget->GetWidth() + 2 * PaddingX);
}

// Formats a number of the field's kind; when it fits the room it becomes both the committed
// text and the edit, and is shown. False when it did not fit.
BOOLEAN CValueField::SetNumberText(UINT64 Value) {
  CHAR16 *Formatted = nullptr;
  Formatter.FormatDataItemValue(&Value, &Formatted, ValueKind, DisplayFormat);
  if (Formatted == nullptr) return FALSE;
  // A text that does not fit is refused whole, since a cut number would be a different number. The
  // committed text and the edit then stay as they were.
  if (TextUnits(Formatted) > MaximumLength || EditBuffer == nullptr) {
    FreePoolBuffer(Formatted);
    return FALSE;
  }
  ReplaceCommitted(Formatted);
  RestoreFromCommitted();
  return TRUE;
}

// --- Commit and Enter ---------------------------------------------------------------------------

VOID CValueField::Commit() {
  VOID *Parsed = nullptr;
  Formatter.ParseDataItemText(EditBuffer, &Parsed, ValueKind, DisplayFormat);
  // If there is no owner, the widget is not focusable or the text does not parse, nothing is
  // reported and the committed text is left alone.
  if (ActivateCallback != nullptr && Widget != nullptr && Widget->GetFocusable() && Parsed != nullptr) {
    NotifyOwner(WIDGET_EVENT_ACTIVATE, Parsed);
    // The edit is measured and copied after the owner's callback has returned, so the committed
    // text follows what the edit holds by then.
    UINTN Units = TextUnits(EditBuffer);
    CHAR16 *Copy = (CHAR16 *)AllocateZeroedPoolBuffer((Units + 1) * sizeof(CHAR16));
    if (Copy != nullptr) {
      memcpy(Copy, EditBuffer, Units * sizeof(CHAR16));
      ReplaceCommitted(Copy);
      ShowCurrent();
    }
  }
  FreeAndNullPointer(&Parsed);
}

// Offers a "down" key to the ancestors, nearest first, until one consumes it, and returns whether
// one did. The typed text goes to the owner just for the node whose second 32-bit word is the
// report id.
BOOLEAN CValueField::EnterPassword() {
  BOOLEAN Consumed = FALSE;
  for (CWidget *Ancestor = Widget != nullptr ? Widget->GetParent() : nullptr; Ancestor != nullptr && !Consumed;
       Ancestor = Ancestor->GetParent()) {
    Consumed = Ancestor->OnKey(ACTION_DOWN);
  }
  if (IsValidBinding(Binding) && ((const UINT32 *)Binding)[1] == VALUE_FIELD_PASSWORD_REPORT_ID)
    NotifyOwner(WIDGET_EVENT_ACTIVATE, EditBuffer);
  return Consumed;
}

BOOLEAN CValueField::EnterNumber() {
  VOID *Parsed = nullptr;
  Formatter.ParseDataItemText(EditBuffer, &Parsed, ValueKind, DisplayFormat);
  VALUE_FIELD_RANGE Range = ReadRange();
  UINT64 Value = 0;
  // Eight bytes are read whatever the width of the kind, to match the 64-bit bounds. The parsed
  // buffer is freed right after, before any branch.
  if (Parsed != nullptr) memcpy(&Value, Parsed, sizeof(Value));
  FreeAndNullPointer(&Parsed);
  // A lone minus sign parses as 0: it is not a number.
  BOOLEAN HasDigit = FALSE;
  for (UINTN i = 0; i < Length; i++) HasDigit = HasDigit || EditBuffer[i] != u'-';
  // With minimum 10, maximum 50 and step 5, typing "23" passes, snaps to 20 because (23 - 10) % 5
  // = 3, and Commit reports 20. Typing "5" takes the other branch.
  if (Range.Valid && HasDigit && Length >= MinimumLength && RangeHoldsValue(&Range, Value)) {
    SetNumberText(SnapRangeValue(&Range, Value));
    // Edited is cleared before the owner is called, so a loss of focus during the callback does
    // not commit the same edit a second time.
    Edited = 0;
    Commit();
  } else {
    Edited = 0;
    // The hook runs before the restore, so the rejected text is still in EditBuffer while it
    // executes.
    if (gValueFieldRangeError != nullptr) gValueFieldRangeError(this);
    RestoreFromCommitted();
  }
  return TRUE;
}

// Without an edit buffer there is nothing to commit and the key is not consumed. Otherwise the
// input panel is hidden and Edited cleared whether the edit was accepted or not.
BOOLEAN CValueField::HandleEnter() {
  if (EditBuffer == nullptr) return FALSE;
  BOOLEAN Consumed;
  if (IsPassword()) {
    Consumed = EnterPassword();
  } else if (IsText()) {
    // Text is checked by length alone, both ends inclusive; a text outside the limits is replaced
    // by the committed one without telling the owner.
    if (MinimumLength <= Length && Length <= MaximumLength) {
      NotifyOwner(WIDGET_EVENT_ACTIVATE, EditBuffer);
    } else {
      RestoreFromCommitted();
    }
    Consumed = TRUE;
  } else if (IsNumber()) {
    Consumed = EnterNumber();
  } else {
    Consumed = TRUE;
  }
  HideInputPanel();
  Edited = 0;
  return Consumed;
}

// --- Typing -------------------------------------------------------------------------------------

// The owner sees each typed password character and may replace or reject it.
BOOLEAN CValueField::AskOwnerForCharacter(UINT32 Action, CHAR16 *Character) {
  NotifyOwner((INT32)Action, Character);
  // Either of the two reject values refuses the character. Otherwise the caller appends whatever
  // the owner left in Character, which may differ from the key typed.
  return *Character != VALUE_FIELD_REJECT_CHARACTER && *Character != VALUE_FIELD_REJECT_CHARACTER_ALT;
}

VOID CValueField::AppendCharacter(CHAR16 Character) {
  // Drops the character silently when the buffer is missing or full; the last unit is kept for the
  // terminator, which the caller writes through TerminateAndShow. Mask and edit are written at the
  // same index and so stay equally long.
  if (EditBuffer == nullptr || Length >= EditBufferUnits - 1) return;
  if (MaskBuffer != nullptr) MaskBuffer[Length] = MaskCharacter;
  EditBuffer[Length++] = Character;
}

// Plus and minus mean different things per kind: a password takes them as characters, a number
// steps or starts with a sign, and a text either commits or types them.
BOOLEAN CValueField::HandleStep(UINT32 Action) {
  BOOLEAN Up = Action == ACTION_PLUS;
  if (IsPassword()) {
    CHAR16 Character = GetLastKeyChar();
    if (GetLastKeyScanCode() == 0 && Length < MaximumLength && AskOwnerForCharacter(Action, &Character))
      AppendCharacter(Character);
    TerminateAndShow();
    return TRUE;
  }
  if (IsNumber()) {
    // A signed number is typed with its sign first, into an empty edit.
    VALUE_FIELD_RANGE Range = ReadRange();
    // Minus counts as a sign just while the edit is empty; once it holds anything, the same key
    // steps the number down.
    if (!Up && Range.Valid && Range.Signed && DisplayFormat == DISPLAY_BASE_SIGNED_DECIMAL &&
        EditBuffer != nullptr && Length == 0 && Length < MaximumLength) {
      if (!Edited) NotifyOwner(WIDGET_EVENT_EDIT_STARTED, nullptr);
      Edited = 1;
      AppendCharacter(u'-');
      TerminateAndShow();
      return TRUE;
    }
    if (CommittedText == nullptr || !Range.Valid) return FALSE;
    NotifyOwner(WIDGET_EVENT_EDIT_STARTED, nullptr);
    VOID *Parsed = nullptr;
    // Stepping starts from the committed text, not the edit. With 10 committed, 57 typed and step
    // 1, plus gives 11 if the range allows it, and the typed digits are replaced.
    Formatter.ParseDataItemText(CommittedText, &Parsed, ValueKind, DisplayFormat);
    if (Parsed == nullptr) return FALSE;
    UINT64 Value;
    memcpy(&Value, Parsed, sizeof(Value));
    FreePoolBuffer(Parsed);
    // The stepped number becomes the committed text at once, but the owner hears the value just
    // when CommitOnChange sends it through HandleEnter.
    if (SetNumberText(StepRangeValue(&Range, Value, Up)) && CommitOnChange) HandleEnter();
    return FALSE;
  }
  if (IsText()) {
    if (CommitOnChange) {
      UINT64 Bit = Up ? EDIT_TRIGGER_PLUS : EDIT_TRIGGER_MINUS;
      // The bit is set only around HandleEnter, so the owner's callback can tell which key caused
      // the commit and a later Enter does not see it.
      gEditTriggerFlags |= Bit;
      HandleEnter();
      gEditTriggerFlags &= ~Bit;
    } else {
      // Here the key is ordinary text: HandleTyped fetches the character itself, and the action
      // passed just marks it as typed.
      HandleTyped(ACTION_ALPHA);
    }
  }
  return FALSE;
}

BOOLEAN CValueField::HandleBackspace() {
  // Length is above zero just while an edit buffer exists, so this test also covers a missing
  // buffer.
  if (Length == 0) return FALSE;
  if (!Edited) NotifyOwner(WIDGET_EVENT_EDIT_STARTED, nullptr);
  Length--;
  Edited = 1;
  if (IsPassword()) {
    CHAR16 Character = GetLastKeyChar();
    // The owner is told after the character has been taken off, and its answer is not used, so it
    // cannot refuse the deletion.
    NotifyOwner(ACTION_BACKSPACE, &Character);
  }
  TerminateAndShow();
  return TRUE;
}

BOOLEAN CValueField::HandleTyped(UINT32 Action) {
  // With CommitOnChange, the first character typed since the last commit replaces the whole text:
  // "120" followed by 7 becomes "7", and the next 5 makes "75". This is why a full edit still
  // accepts that first character.
  BOOLEAN ReplaceAll = !Edited && CommitOnChange;
  // A nonzero scan code marks a key without a printable character, such as a function key; it goes
  // to the base handler, as does typing into a full or missing edit.
  if (GetLastKeyScanCode() != 0 || EditBuffer == nullptr || (Length >= MaximumLength && !ReplaceAll))
    return CWidgetBase::HandleKey(Action);
  CHAR16 Character = GetLastKeyChar();
  if (Character == 0) return FALSE;
  NotifyOwner(WIDGET_EVENT_EDIT_STARTED, nullptr);
  if (ReplaceAll) Length = 0;
  Edited = 1;
  if (IsPassword()) {
    if (AskOwnerForCharacter(Action, &Character)) AppendCharacter(Character);
  } else if (IsText()) {
    AppendCharacter(Character);
  } else if (IsNumber()) {
    BOOLEAN Hex = DisplayFormat == DISPLAY_BASE_HEX;
    if (DisplayFormat == DISPLAY_BASE_SIGNED_DECIMAL || DisplayFormat == DISPLAY_BASE_UNSIGNED_DECIMAL || Hex) {
      if (Character >= u'0' && Character <= u'9') {
        AppendCharacter(Character);
      } else if (Hex && Character >= u'A' && Character <= u'F') {
        AppendCharacter(Character);
      } else if (Hex && Character >= u'a' && Character <= u'f') {
        // Hex letters are stored in upper case: 'c' - 'a' + 'A' gives 'C'.
        AppendCharacter((CHAR16)(Character - u'a' + u'A'));
      }
    }
  }
  TerminateAndShow();
  return TRUE;
}

BOOLEAN CValueField::HandleKey(UINT32 Action) {
  switch (Action) {
    case ACTION_SELECT: {
      BOOLEAN Consumed = HandleEnter();
      if (Consumed) TerminateAndShow();
      return Consumed;
    }
    case ACTION_PLUS:
    case ACTION_MINUS:
      return HandleStep(Action);
    case ACTION_BACKSPACE:
      return HandleBackspace();
    case ACTION_SPACE:
      // Space is a character in text fields alone; numbers and passwords leave the key unconsumed.
      if (IsText() && EditBuffer != nullptr && Length < MaximumLength) {
        AppendCharacter(u' ');
        Edited = 1;
        TerminateAndShow();
        return TRUE;
      }
      return FALSE;
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
    case ACTION_NEXT_ITEM:
      return CWidgetBase::HandleKey(Action);
    default:
      return HandleTyped(Action);
  }
}

// --- Pointer and focus -------------------------------------------------------------------------

VOID CValueField::OnClick(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  UINT32 Mode = INPUT_PANEL_MODE_TEXT;
  // Hexadecimal numbers keep the text mode because they need the letters A to F.
  if (IsNumber() && DisplayFormat != DISPLAY_BASE_HEX) Mode = INPUT_PANEL_MODE_DECIMAL;
  if (!EFI_ERROR(StartInputPanel())) {
    SetInputPanelMode(Mode);
    // A panel the user opened by its toggle is just brought forward and not marked as opened for
    // editing; otherwise this click shows it and marks it.
    if (IsInputPanelShownByToggle()) {
      BringInputPanelToFront();
      SetInputPanelShownForEditing(FALSE);
    } else {
      if (!IsInputPanelShown()) ShowInputPanel();
      BringInputPanelToFront();
      SetInputPanelShownForEditing(TRUE);
    }
  }
  RefreshColors();
}

VOID CValueField::OnPointerUpElsewhere(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  // Releasing the pointer after dragging the panel also lands outside the field, and must not
  // close the panel.
  if (!IsInputPanelDragged()) HideInputPanel();
  if (CommitOnChange && Edited) {
    HandleKey(ACTION_SELECT);
    // HandleEnter returns before clearing the flag when there is no edit buffer, so it is cleared
    // here as well.
    Edited = 0;
  }
  RefreshColors();
}

VOID CValueField::OnFocusIn() {
  CWidgetBase::OnFocusIn();
  RefreshColors();
}

VOID CValueField::OnFocusOut() {
  CWidgetBase::OnFocusOut();
  // An emptied edit takes the committed text back before the commit check below, so with
  // CommitOnChange the old number is committed again instead of an empty one being rejected as out
  // of range.
  if (Length == 0) RestoreFromCommitted();
  if (CommitOnChange && Edited) {
    HandleKey(ACTION_SELECT);
    Edited = 0;
  }
  RefreshColors();
  HideInputPanel();
}

VOID CValueField::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  // Once Hovered is set, further moves are ignored, so the base call and the recoloring happen on
  // entry and not on each movement.
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN || Hovered != 0) return;
  CWidgetBase::OnPointerMove(X, Y, Flags, Target);
  Hovered = 1;
  RefreshColors();
}

VOID CValueField::OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) {
  if (State == WIDGET_STATE_DISABLED || State == WIDGET_STATE_HIDDEN) return;
  CWidgetBase::OnPointerLeave(X, Y, Flags, Target);
  Hovered = 0;
  RefreshColors();
}

VOID CValueField::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (NewState == WIDGET_STATE_HIDDEN) {
    if (Widget != nullptr) Widget->SetVisible(0);
    // A hidden field needs no colors, so the refresh is skipped.
    return;
  }
  RefreshColors();
}

INTN CValueField::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  // The content takes the width inside the padding: 200 with PaddingX 10 leaves 180. A text with
  // automatic width keeps its own.
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  CWidget *TextWidget = Text != nullptr ? Text->Widget : nullptr;
  if (TextWidget != nullptr && !TextWidget->GetAutoWidth()) TextWidget->SetWidth(ContentWidget->GetWidth());
  return 0;
}

INTN CValueField::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  CWidget *TextWidget = Text != nullptr ? Text->Widget : nullptr;
  if (TextWidget != nullptr && !TextWidget->GetAutoHeight()) TextWidget->SetHeight(ContentWidget->GetHeight());
  return 0;
}

// --- Properties and look ---------------------------------------------------------------------

VOID CValueField::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  CWidget *TextWidget = Text != nullptr ? Text->Widget : nullptr;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    UINT8 Flag = 0;
    UINT32 Value = 0;
    switch (Record->Id) {
      case PROP_VALUE_FIELD_TEXT_ALIGN:
        if (Text != nullptr && ReadPropertyFlag(Record, &Flag)) {
          Text->HorizontalMode = Flag;
          if (TextWidget != nullptr) TextWidget->Invalidate();
        }
        break;
      case PROP_VALUE_FIELD_TEXT_X:
        if (TextWidget != nullptr && ReadPropertyU32(Record, &Value)) TextWidget->SetX((INT32)Value);
        break;
      case PROP_VALUE_FIELD_COMMIT_ON_CHANGE:
        // The record's presence is enough; its value is not read, and nothing here turns the
        // option off again.
        CommitOnChange = 1;
        break;
      default:
        break;
    }
  }
  if (Text != nullptr) {
    // The text follows the list's typeface through its own copy (the base's may be freed
    // when the widget is configured again).
    if (Font != nullptr) {
      memcpy(&TextFont, Font, sizeof(TextFont));
      Text->FontKey = &TextFont;
    }
    if (FontSize != 0) Text->FontSize = ScaleY((INT32)FontSize);
    if (TextColor != 0 && TextWidget != nullptr) TextWidget->SetForegroundColor(TextColor);
    if (TextWidget != nullptr) TextWidget->Invalidate();
  }
  // Zero stands for no color set. Taking the widget's present color gives RefreshColors something
  // to return to when hover or focus ends.
  if (Widget != nullptr && BackgroundColor == 0) BackgroundColor = Widget->GetBackgroundColor();
}

// Disabled wins over hover and focus, and hover wins over focus for background and text, while the
// frame has its own look for both together. Widgets are touched just when a color differs, which
// avoids needless redraws.
VOID CValueField::RefreshColors() {
  UINT32 Background, TextColour, OutlineIndex;
  if (State == WIDGET_STATE_DISABLED) {
    Background = DisabledBackgroundColor, TextColour = DisabledTextColor, OutlineIndex = 2;
  } else if (Hovered && Focused) {
    Background = HoverBackgroundColor, TextColour = HoverTextColor, OutlineIndex = 4;
  } else if (Hovered) {
    Background = HoverBackgroundColor, TextColour = HoverTextColor, OutlineIndex = 3;
  } else if (Focused) {
    Background = FocusedBackgroundColor, TextColour = FocusedTextColor, OutlineIndex = 1;
  } else {
    Background = BackgroundColor, TextColour = this->TextColor, OutlineIndex = 0;
  }
  BOOLEAN Normal = OutlineIndex == 0;
  // A zero background means the state has no color of its own and the present one stays; the
  // normal state is applied regardless, so that the previous state's color is removed.
  if (Widget != nullptr && (Background != 0 || Normal) && Background != Widget->GetBackgroundColor())
    Widget->SetBackgroundColor(Background);
  CWidget *TextWidget = Text != nullptr ? Text->Widget : nullptr;
  if (TextWidget != nullptr && TextColour != 0 && TextColour != TextWidget->GetForegroundColor())
    TextWidget->SetForegroundColor(TextColour);
  UINT32 Outline = StateColors[OutlineIndex];
  // StateColors holds five outlines followed by five fills in the same order, so hovered and
  // focused together use entries 4 and 9.
  UINT32 Fill = StateColors[5 + OutlineIndex];
  if (Outline != FrameBorderColor || Fill != FrameFillColor) {
    FrameBorderColor = Outline;
    FrameFillColor = Fill;
    if (Widget != nullptr) Widget->Invalidate();
  }
}
