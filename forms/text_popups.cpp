// The text-mode popup classes: text area, input box, popup window, option-list popup and
// the multi-line text control. Each draws into the text screen buffer; the popups save
// the screen they cover and put it back when they are destroyed.
#include "forms/text_popups.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/utilities.h"
#include "forms/control_conditions.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "uefi/ifr.h"
#include "uefi/protocol/simple_text_out.h"

// U+251C and U+2524 are the tee pieces that join the ends of a horizontal rule to the left and
// right side of a box.
#define BOXDRAW_VERTICAL_RIGHT 0x251C
#define BOXDRAW_VERTICAL_LEFT 0x2524

#define ATTRIBUTE_HIGHLIGHT 0x0F  // bright white on black
// Foreground values fill the low nibble and are ORed with a Background that fills the high one:
// 0x10 | 0x07 gives 0x17.
#define FOREGROUND_LIGHT_GREY 0x07
#define FOREGROUND_DARK_GREY 0x08
#define FOREGROUND_CYAN 0x03

// Ids in the driver's own package. DrawButtonLabel fetches them with DRIVER_OWN_PACKAGE, so they
// do not depend on the form's handle.
#define STR_BUTTON_OK 0x0038
#define STR_BUTTON_CANCEL 0x0039
#define STR_BUTTON_YES 0x003A
#define STR_BUTTON_NO 0x003B
#define BUTTON_LABEL_MAX_CELLS 10

// Positions in the EFI_KEY enumeration of the UEFI specification, compared with the EfiKey of a
// KEY_RECORD rather than with its scan code.
#define EFI_KEY_CAPS_LOCK 31
#define EFI_KEY_NUM_LOCK 85
#define EFI_KEY_SCROLL_LOCK 103

// Offsets into the IFR ops the classes read.
#define IFR_PROMPT_OFFSET 2           // every statement: prompt string id
#define IFR_VAR_OFFSET_OFFSET 10      // a question's offset in its varstore
// The field is a single byte, which limits an input box to 255 characters.
#define IFR_STRING_MAX_SIZE_OFFSET 14 // STRING: maximum size in characters
// Two bytes of op header, two of prompt id, two of help id and one of flags.
#define IFR_SUBTITLE_SIZE 7

// --- Small helpers ---------------------------------------------------------------------------

static EFI_HII_HANDLE HandleOf(UINT64 HiiHandle) { return (EFI_HII_HANDLE)(UINTN)HiiHandle; }

// IFR ops are packed and little-endian, so the id is put together from bytes instead of being read
// through an unaligned pointer: 0x34 0x12 gives 0x1234.
static UINT16 ReadU16(const UINT8 *Bytes) { return (UINT16)(Bytes[0] | (Bytes[1] << 8)); }

// The op of a control, and its length in bytes (0 when there is none).
static const UINT8 *ControlOp(const CONTROL_OBJECT *Control, UINTN *Length) {
  // The second byte of an IFR op holds the length in its low seven bits and the scope flag in bit
  // 7: 0x90 is a 16-byte op that opens a scope.
  const UINT8 *op = Control->Info.QuestionOp;
  *Length = op ? (UINTN)(op[1] & 0x7F) : 0;
  return op;
}

// A string of the package, or null for id 0 or a missing string.
static CHAR16 *FetchString(EFI_HII_HANDLE Handle, UINT16 StringId) {
  // The result is a pool string that belongs to the caller, who frees it or stores it in a field
  // that Destroy frees.
  if (StringId == 0) return nullptr;
  return GetHiiStringWithFallback(Handle ? Handle : DRIVER_OWN_PACKAGE, StringId, nullptr);
}

// Display width is counted in finer units than cells and depends on the glyphs, so this number can
// differ from the string length. Layout uses cells, buffers use characters.
static UINTN CellWidth(const CHAR16 *Text) {
  return Text ? GetStringDisplayWidth(Text) / WIDTH_UNITS_PER_CELL : 0;
}

// A pool copy of Text cut to Cells cells (with room for three more characters).
static CHAR16 *CopyCutToCells(const CHAR16 *Text, UINTN Cells) {
  if (!Text) return nullptr;
  // The limit is in cells and the result in characters, so wide glyphs leave fewer characters. The
  // extra four are three dots for CopyWithEllipsis and the terminator that zeroed memory supplies.
  UINTN keep = CountCharsFittingCells(Text, Cells);
  CHAR16 *copy = (CHAR16 *)AllocateZeroedPoolBuffer((keep + 4) * sizeof(CHAR16));
  if (!copy) return nullptr;
  memcpy(copy, Text, keep * sizeof(CHAR16));
  return copy;
}

// A pool copy of Text; a text wider than Limit cells is cut to Cells cells and "..."
// appended.
static CHAR16 *CopyWithEllipsis(const CHAR16 *Text, UINTN Limit, UINTN Cells) {
  if (!Text) return nullptr;
  // Callers pass Cells = Limit - 3, so the dots fill the gap: with Limit 38 and Cells 35 a text of
  // 38 cells stays whole and one of 39 becomes 35 cells plus "...".
  if (CellWidth(Text) <= Limit) return DuplicateWideString(Text);
  CHAR16 *copy = CopyCutToCells(Text, Cells);
  if (!copy) return nullptr;
  UINTN n = WideStringLength(copy);
  copy[n] = u'.';
  copy[n + 1] = u'.';
  copy[n + 2] = u'.';
  copy[n + 3] = 0;
  return copy;
}

// " Text " in a new pool string.
static CHAR16 *PadWithSpaces(const CHAR16 *Text) {
  UINTN n = WideStringLength(Text);
  // Room for the text, two spaces and the terminator: "ab" becomes " ab " in five characters.
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((n + 3) * sizeof(CHAR16));
  if (!out) return nullptr;
  out[0] = u' ';
  if (n) memcpy(out + 1, Text, n * sizeof(CHAR16));
  out[n + 1] = u' ';
  return out;
}

// A pool string of Count copies of Character.
static CHAR16 *RepeatChar(CHAR16 Character, UINTN Count) {
  // Count 0 still gives a valid empty string, so a null result means that memory ran out. The
  // SetDimensions methods depend on that difference.
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((Count + 1) * sizeof(CHAR16));
  if (!out) return nullptr;
  for (UINTN i = 0; i < Count; i++) out[i] = Character;
  return out;
}

static VOID DrawCharAt(UINTN Column, UINTN Row, CHAR16 Character, UINT8 Attribute) {
  CHAR16 text[2] = {Character, 0};
  DrawStringAt(Column, Row, text, Attribute);
}

// The colours of the popups that take them from the control-colour hook: the popup
// foreground and background outputs.
static VOID GetPopupColors(CONTROL_OBJECT *Control) {
  // These values stand when the hook leaves its outputs alone. The masks below keep each colour in
  // its own nibble, so that ControlAttribute can simply OR them.
  UINT8 foreground = 0x0F, background = 0x10;
  GetControlColors(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, &foreground, &background);
  Control->Foreground = foreground & 0x0F;
  Control->Background = background & 0xF0;
}

static UINT8 ControlAttribute(const CONTROL_OBJECT *Control) {
  return (UINT8)(Control->Foreground | Control->Background);
}

// Create protocol of a derived class: allocate the record when needed, run the parent's
// Create on it and install the own table; a record allocated here is freed on failure.
static EFI_STATUS CreateDerived(VOID **Object, UINTN Size, OBJECT_CREATE ParentCreate, const VOID *Class) {
  // A non-null *Object is a record that the caller or a more derived class already allocated at
  // its own size; it is then neither allocated nor freed here.
  if (!Object) return EFI_INVALID_PARAMETER;
  BOOLEAN allocated = FALSE;
  if (!*Object) {
    *Object = AllocateZeroedPoolBuffer(Size);
    if (!*Object) return EFI_OUT_OF_RESOURCES;
    allocated = TRUE;
  }
  // Each parent finds *Object set and just writes its class table. For an input box the tables go
  // in as root, control, text area, input box, and the last one stays. Setting Class before this
  // call would lose it.
  EFI_STATUS status = ParentCreate(Object);
  if (EFI_ERROR(status)) {
    if (allocated) FreeAndNullPointer(Object);
    return status;
  }
  ((OBJECT_ROOT *)*Object)->Class = Class;
  return EFI_SUCCESS;
}

// --- Shared slot bodies ----------------------------------------------------------------------

EFI_STATUS ReturnSuccess(VOID *, UINT8) { return EFI_SUCCESS; }

// Goes through the table instead of naming ControlSetCallback, so a slot replaced in gControlClass
// also takes effect in the popup classes.
EFI_STATUS SetCallbackViaControl(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie) {
  return gControlClass.SetCallback(Object, Container, Callback, Cookie);
}

EFI_STATUS SetAttributesViaControl(VOID *Object, UINT8 Foreground, UINT8 Background) {
  return gControlClass.SetAttributes(Object, Foreground, Background);
}

// Stores the flag and draws nothing; the caller redraws if the focus should show.
EFI_STATUS SetFocusFlag(VOID *Object, UINT8 Focus) {
  if (!Object) return EFI_INVALID_PARAMETER;
  ((CONTROL_OBJECT *)Object)->Focus = Focus;
  return EFI_SUCCESS;
}

EFI_STATUS ControlSetPositionViaBase(VOID *Object, UINT16 Column, UINT16 Row) {
  return gControlClass.SetPosition(Object, Column, Row);
}

EFI_STATUS ControlSetDimensionsViaBase(VOID *Object, UINT16 Width, UINT16 Height) {
  return gControlClass.SetDimensions(Object, Width, Height);
}

// --- Class tables ----------------------------------------------------------------------------

EngineObjectMethods gTextAreaClass = {
    TextAreaCreate,
    TextAreaDestroy,
    TextAreaInitialise,
    TextAreaDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported,
    SetCallbackViaControl,
    ReturnSuccess,
    ControlSetPositionViaBase,
    ControlSetDimensionsViaBase,
    SetAttributesViaControl,
    (OBJECT_GET_HEIGHT)ReturnUnsupported,
};

// The common table comes first, so code that reaches the object through ObjectClass finds slots
// 0-10 in their usual places. The entries are positional: the class's own operations follow the
// inner braces.
INPUT_BOX_METHODS gInputBoxClass = {
    {
        InputBoxCreate,
        InputBoxDestroy,
        InputBoxInitialise,
        InputBoxDraw,
        InputBoxHandleAction,
        SetCallbackViaControl,
        SetFocusFlag,
        InputBoxSetPosition,
        InputBoxSetDimensions,
        SetAttributesViaControl,
        (OBJECT_GET_HEIGHT)ReturnUnsupported,
    },
    InputBoxSetMode,
    InputBoxSetText,
};

POPUP_WINDOW_METHODS gPopupWindowClass = {
    {
        PopupWindowCreate,
        PopupWindowDestroy,
        PopupWindowInitialise,
        PopupWindowDraw,
        PopupWindowHandleAction,
        SetCallbackViaControl,
        SetFocusFlag,
        ControlSetPositionViaBase,
        ControlSetDimensionsViaBase,
        SetAttributesViaControl,
        (OBJECT_GET_HEIGHT)ReturnUnsupported,
    },
    PopupWindowSetType,
};

// The extra operation is a second way to fill the popup: Initialise builds the list from a one-of
// question, InitFromItems from an array of items.
OPTION_LIST_POPUP_METHODS gOptionListPopupClass = {
    {
        OptionListPopupCreate,
        OptionListPopupDestroy,
        OptionListPopupInitialise,
        OptionListPopupDraw,
        OptionListPopupHandleAction,
        SetCallbackViaControl,
        SetFocusFlag,
        ControlSetPositionViaBase,
        ControlSetDimensionsViaBase,
        SetAttributesViaControl,
        (OBJECT_GET_HEIGHT)ReturnUnsupported,
    },
    OptionListPopupInitFromItems,
};

// This control reports nothing and takes no focus, hence the two unsupported slots. It is also the
// one class here that fills GetHeight, which the popup window uses to size itself.
SUBTITLE_CONTROL_METHODS gSubtitleControlClass = {
    {
        SubtitleControlCreate,
        SubtitleControlDestroy,
        SubtitleControlInitialise,
        SubtitleControlDraw,
        SubtitleControlHandleAction,
        (OBJECT_SET_CALLBACK)ReturnUnsupported,
        (OBJECT_SET_FOCUS)ReturnUnsupported,
        ControlSetPositionViaBase,
        SubtitleControlSetDimensions,
        SetAttributesViaControl,
        SubtitleControlGetHeight,
    },
    SubtitleControlSetAlignment,
};

// --- Text area -------------------------------------------------------------------------------

EFI_STATUS TextAreaCreate(VOID **Object) {
  return CreateDerived(Object, sizeof(TEXT_AREA_OBJECT), gControlClass.Create, &gTextAreaClass);
}

EFI_STATUS TextAreaDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  TEXT_AREA_OBJECT *area = (TEXT_AREA_OBJECT *)Object;
  // Flag 0 keeps the record alive while its strings are released. Nulling the pointers matters
  // when the record itself stays: a later Initialise would otherwise free stale addresses.
  gControlClass.Destroy(Object, 0);
  FreeAndNullPointer(&area->Title);
  FreeAndNullPointer(&area->Help);
  FreeAndNullPointer(&area->Block1);
  FreeAndNullPointer(&area->Block2);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

EFI_STATUS TextAreaInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  // The base refuses a record without a question op or without the parsed flag. Derived classes
  // count on this and read through Info.QuestionOp without another null test.
  EFI_STATUS status = gControlClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  ((TEXT_AREA_OBJECT *)Object)->Initialised = 1;
  return EFI_SUCCESS;
}

// Draws one title or help line. Texts of string and password questions are wrapped inside the box;
// the others are cut to fit and centred across the whole screen, which matches the box because
// TextAreaDraw centres that too.
VOID TextAreaDrawTitle(TEXT_AREA_OBJECT *Area, const CHAR16 *Text, UINTN Row, BOOLEAN IsHelp) {
  if (!Area || !Text || !*Text) return;
  CONTROL_OBJECT *control = &Area->Control;
  UINTN opLength;
  const UINT8 *op = ControlOp(control, &opLength);
  // Only records of form questions carry an IFR op; a popup's own record does not.
  UINT8 opcode = (op && opLength >= 2 && control->Info.Kind != CONTROL_KIND_NONE) ? op[0] : 0;
  // Text is redirected to this copy when escapes are stripped, so the copy has to live until the
  // last use of Text and is freed on both ways out.
  CHAR16 *plain = nullptr;
  if (control->Info.Kind == CONTROL_KIND_ONE_OF || opcode == EFI_IFR_STRING_OP || opcode == EFI_IFR_REF_OP) {
    plain = StripColorEscapes(Text);
    if (plain) Text = plain;
  }
  UINTN width = control->Width;
  if (opcode == EFI_IFR_PASSWORD_OP || opcode == EFI_IFR_STRING_OP) {
    // Rounds up: 45 characters at width 20 give (45 + 19) / 20 = 3 lines. The count uses
    // characters, while the wrapping itself works with the narrower width - 3.
    UINTN lines = width ? (WideStringLength(Text) + width - 1) / width : 1;
    if (width > 3) DrawWrappedText(control->Column + 2, Row, width - 3, lines, Text, 0);
    FreePoolBuffer(plain);
    return;
  }
  CHAR16 *shown = nullptr;
  // In a box 40 wide, help over 38 cells is cut to 35 cells plus three dots, leaving room for the
  // space that PadWithSpaces adds on each side.
  if (IsHelp && width > 5 && CellWidth(Text) > width - 2) {
    shown = CopyWithEllipsis(Text, width - 2, width - 5);
  } else if (CellWidth(Text) > width) {
    // Cut to what fits less four, the last three of them dots.
    UINTN fit = CountCharsFittingCells(Text, width);
    // Narrow text of 30 characters in width 20: 20 fit, 16 are kept, and the last three of those
    // turn into dots, so 13 characters and "..." remain.
    UINTN keep = fit > 4 ? fit - 4 : 0;
    shown = (CHAR16 *)AllocateZeroedPoolBuffer((keep + 1) * sizeof(CHAR16));
    if (shown) {
      memcpy(shown, Text, keep * sizeof(CHAR16));
      // Starting at 0 for fewer than three kept characters avoids an unsigned underflow; such a
      // title consists of dots alone.
      for (UINTN i = keep >= 3 ? keep - 3 : 0; i < keep; i++) shown[i] = u'.';
    }
  } else {
    shown = DuplicateWideString(Text);
  }
  CHAR16 *padded = shown ? PadWithSpaces(shown) : nullptr;
  if (padded) DrawAlignedString(0, gScreenColumns, Row, ALIGN_CENTRE, padded, 0);
  FreePoolBuffer(padded);
  FreePoolBuffer(shown);
  FreePoolBuffer(plain);
}

// The number of lines of a text joined by CR LF (or lone CR or LF).
static UINTN CountTextLines(const CHAR16 *Text) {
  if (!Text || !*Text) return 0;
  UINTN lines = 1;
  for (const CHAR16 *p = Text; *p; p++) {
    // Steps onto the LF, so that a CR LF pair counts once. A break at the very end adds no line:
    // "a", CR LF, "b", CR LF gives 2.
    if (*p == u'\r' && p[1] == u'\n') p++;
    if ((*p == u'\r' || *p == u'\n') && p[1]) lines++;
  }
  return lines;
}

// Draws each line of the help text on the rows from Row.
static VOID DrawHelpLines(TEXT_AREA_OBJECT *Area, UINTN Row) {
  // The loop writes terminators into the text, so it works on a copy and Area->Help stays whole
  // for the next Draw.
  CHAR16 *copy = DuplicateWideString(Area->Help);
  if (!copy) return;
  CHAR16 *line = copy;
  // A blank line in the middle draws nothing but still advances i, which keeps the rows in step
  // with the height that CountTextLines gave.
  for (UINTN i = 0; line && *line; i++) {
    CHAR16 *end = line;
    while (*end && *end != u'\r' && *end != u'\n') end++;
    CHAR16 *next = nullptr;
    if (*end) {
      // Worked out before the terminator is written, since the test reads the break characters
      // themselves: two for CR LF, one for a lone CR or LF.
      next = end + ((end[0] == u'\r' && end[1] == u'\n') ? 2 : 1);
      *end = 0;
    }
    TextAreaDrawTitle(Area, line, Row + i, TRUE);
    line = next;
  }
  FreePoolBuffer(copy);
}

EFI_STATUS TextAreaDraw(VOID *Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  TEXT_AREA_OBJECT *area = (TEXT_AREA_OBJECT *)Object;
  CONTROL_OBJECT *control = &area->Control;
  // A box wider than the screen is shrunk for good, because the new width is stored: on 80 columns
  // it becomes 70.
  if (control->Width > gScreenColumns) control->Width = gScreenColumns > 10 ? gScreenColumns - 10 : gScreenColumns;
  // The position is recomputed on every draw, so values from SetPosition do not last. On an 80 x
  // 25 screen a box of 40 x 9 lands at column 20, row 8; a box as tall as the screen starts at row
  // 0.
  control->Row = control->Height < gScreenRows ? (UINT16)((gScreenRows - control->Height) / 2) : 0;
  control->Column = (UINT16)((gScreenColumns - control->Width) / 2);
  UINT8 attribute = ControlAttribute(control);
  UINTN column = control->Column, row = control->Row, width = control->Width, height = control->Height;
  if (!area->Sectioned) {
    DrawBox(column, row, width, height, attribute, area->Framed ? TRUE : FALSE, TRUE);
    if (area->Title) TextAreaDrawTitle(area, area->Title, row, FALSE);
    return EFI_SUCCESS;
  }
  // The title takes two rows above the box and the help its lines plus one below. A box of height
  // 10 with a title and two help lines covers 10 + 2 + 3 = 15 rows, although Height stays 10.
  UINTN t = area->Title ? 2 : 0;
  UINTN h = area->Help ? CountTextLines(area->Help) + 1 : 0;
  if (t > row) t = row;  // a box at the very top has no room for its title section
  UINTN top = row - t;
  // The fill has to come before the frames, which it would otherwise wipe out.
  FillScreenRect(column, top, width, height + t + h, attribute);
  // Three rows high from top, so its lower edge falls on the box's own first row. The help frame
  // below shares the box's last row in the same way.
  if (t) DrawFrame(column, top, width, 3);
  if (h) DrawFrame(column, row + height - 1, width, h + 1);
  DrawFrame(column, top, width, height + t + h);
  // Row - 1 is the middle row of the title frame, between its two edges.
  if (t) TextAreaDrawTitle(area, area->Title, row - 1, FALSE);
  if (h) DrawHelpLines(area, row + height);
  return EFI_SUCCESS;
}

// --- Input box -------------------------------------------------------------------------------

EFI_STATUS InputBoxCreate(VOID **Object) {
  return CreateDerived(Object, sizeof(INPUT_BOX_OBJECT), gTextAreaClass.Create, &gInputBoxClass);
}

// Zeroes a text that may be a password, in a way the compiler keeps.
static VOID ZeroText(CHAR16 *Text, UINTN Characters) { WipeBytes(Text, Characters * sizeof(CHAR16)); }

EFI_STATUS InputBoxDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  // The covered screen goes back first, so the popup disappears even if little else was set up. A
  // box that never reached SaveScreen has nothing to restore.
  if (box->SavedScreen) {
    RestoreScreen(box->SavedScreen);
    box->SavedScreen = nullptr;
  }
  // A masked text is a secret: wipe it and its backup before the memory goes back.
  if (box->Mode == INPUT_BOX_MODE_MASKED) {
    // The whole buffer is wiped rather than the current string, since characters removed by
    // backspace or by a shorter text can still lie behind the terminator. MaxLength + 1 is the
    // size Initialise gives both buffers.
    ZeroText(box->Text, (UINTN)box->MaxLength + 1);
    ZeroText(box->Backup, (UINTN)box->MaxLength + 1);
  }
  FreeAndNullPointer(&box->Text);
  FreeAndNullPointer(&box->Backup);
  FreeAndNullPointer(&box->BlankLine);
  // The parent releases Title and the other strings; flag 0 leaves the record for the line below.
  gTextAreaClass.Destroy(Object, 0);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

EFI_STATUS InputBoxInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  CONTROL_OBJECT *control = &box->TextArea.Control;
  // Sets Initialised before the checks below, so a box refused further down already counts as
  // initialised for SetText.
  EFI_STATUS status = gTextAreaClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  UINTN opLength;
  const UINT8 *op = ControlOp(control, &opLength);
  // Only STRING ops are taken, and the op must reach past byte 14 because the maximum is read from
  // there. op itself is non-null: the base control refused a record without one.
  if (op[0] != EFI_IFR_STRING_OP || opLength <= IFR_STRING_MAX_SIZE_OFFSET) return EFI_UNSUPPORTED;
  GetPopupColors(control);
  // A container given earlier is dropped here, while Callback and Cookie are kept. Call
  // SetCallback after Initialise when the callback needs its container.
  control->Root.Container = nullptr;
  box->TextArea.Framed = 1;
  FreeAndNullPointer(&box->TextArea.Title);
  box->TextArea.Title = FetchString(HandleOf(control->Info.HiiHandle), ReadU16(op + IFR_PROMPT_OFFSET));
  UINT16 maximum = op[IFR_STRING_MAX_SIZE_OFFSET];
  UINTN width = CellWidth(box->TextArea.Title);
  if (maximum > width) width = maximum;
  // Example with a 12-cell title: maximum 20 gives width 24 and a final height of 3. Maximum 100
  // on 80 columns gives 104, cut to 70; the excess adds (104 + 69) / 70 - 1 = 1 row, and the final
  // height is 100 / 70 + 1 + 3 = 5.
  width += 4;
  UINTN height = 0;
  UINTN limit = gScreenColumns > 10 ? gScreenColumns - 10 : 1;
  if (width > limit) {
    height += (width + limit - 1) / limit - 1;
    width = limit;
  }
  // The text buffer keeps what SetText put there, up to the new maximum.
  CHAR16 *text = (CHAR16 *)AllocateZeroedPoolBuffer(((UINTN)maximum + 1) * sizeof(CHAR16));
  if (!text) return EFI_OUT_OF_RESOURCES;
  // The old text is copied before it is wiped and freed below. The limit passed is the size of the
  // new buffer, terminator included.
  if (box->Text) CopyWideStringN(text, (UINTN)maximum + 1, box->Text);
  // Wiped whatever the mode, because SetMode may be called later and the text may already be a
  // password.
  ZeroText(box->Text, WideStringLength(box->Text));
  FreeAndNullPointer(&box->Text);
  box->Text = text;
  box->MaxLength = maximum;
  // Saved once per object: on a second Initialise the box itself may be on the screen, and saving
  // again would bring the popup back on Destroy.
  if (!box->SavedScreen) box->SavedScreen = SaveScreen();
  FreeAndNullPointer(&box->Backup);
  box->Backup = (CHAR16 *)AllocateZeroedPoolBuffer(((UINTN)maximum + 1) * sizeof(CHAR16));
  if (!box->Backup) return EFI_OUT_OF_RESOURCES;
  height = maximum / width + height + 3;
  // Goes through the class's own SetDimensions, which also builds BlankLine for the final width.
  return gInputBoxClass.Base.SetDimensions(Object, (UINT16)width, (UINT16)height);
}

// Rows of the input area inside the box: first row (relative to the box) and row count.
static VOID InputBoxRows(const INPUT_BOX_OBJECT *Box, UINTN *First, UINTN *Count) {
  // Finds the text rows between the borders. MaxLength 20, width 24, height 3: one row, starting
  // at 1. MaxLength 100, width 70, height 5: two rows, starting at 2. The divisor is kept at 1 or
  // more for a box without dimensions.
  const CONTROL_OBJECT *control = &Box->TextArea.Control;
  UINTN width = control->Width ? control->Width : 1;
  UINTN rows = Box->MaxLength / width + 1;
  UINTN height = control->Height;
  UINTN first = height >= rows + 1 ? height - rows - 1 : 1;
  if (first == 0) first = 1;
  UINTN last = height >= 2 ? height - 2 : first;
  *First = first;
  *Count = last >= first ? last - first + 1 : 1;
}

EFI_STATUS InputBoxDraw(VOID *Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  CONTROL_OBJECT *control = &box->TextArea.Control;
  // The parent has to draw first: it recentres the box, and the column and row read below depend
  // on that.
  gTextAreaClass.Draw(Object);
  UINT8 attribute = ControlAttribute(control);
  UINTN first, count;
  InputBoxRows(box, &first, &count);
  UINTN column = control->Column + 1, row = control->Row + first;
  UINTN inner = control->Width >= 2 ? control->Width - 2 : 0;
  // Blanks from the previous draw's text have to go down first, or characters removed by backspace
  // would stay on the screen.
  for (UINTN i = 0; i < count && box->BlankLine; i++) DrawStringAt(column, row + i, box->BlankLine, attribute);
  UINTN length = WideStringLength(box->Text);
  UINTN lines = 0;
  UINTN lastLineCells = 0;
  if (length && inner) {
    if (box->Mode == INPUT_BOX_MODE_MASKED) {
      // A masked text takes one line and is cut to it: 30 characters with 22 inner cells show 22
      // mask characters. The cursor alone then tells that the line is full.
      UINTN shown = length < inner ? length : inner;
      CHAR16 *mask = RepeatChar(box->MaskChar ? box->MaskChar : u'*', shown);
      if (mask) DrawStringAt(column, row, mask, attribute);
      FreePoolBuffer(mask);
      lines = 1;
      lastLineCells = shown;
    } else {
      // This wrapped copy supplies the line count and the width of the last line. DrawWrappedText
      // wraps the original text again for the drawing.
      CHAR16 *wrapped = WrapTextToLines(box->Text, inner, &lines);
      DrawWrappedText(column, row, inner, count, box->Text, attribute);
      if (wrapped) {
        // The last line's width places the cursor.
        CHAR16 *line = wrapped, *last = wrapped;
        for (; *line; line++) {
          // A newline with nothing behind it starts no new line, so a trailing break leaves the
          // cursor on the last line that has text.
          if (*line == u'\n' && line[1]) last = line + 1;
        }
        CHAR16 *end = last;
        while (*end && *end != u'\n') end++;
        *end = 0;
        lastLineCells = CellWidth(last);
      }
      FreePoolBuffer(wrapped);
    }
  }
  box->LinesShown = (UINT16)lines;
  // The cursor goes to the first cell when there is no text, to the start of the next row when the
  // last line is full, and otherwise just behind the text: 5 cells from column 29 put it at 34.
  if (!lines) {
    box->CursorColumn = (UINT16)column;
    box->CursorRow = (UINT16)row;
  } else if (lastLineCells >= inner) {
    box->CursorColumn = (UINT16)column;
    box->CursorRow = (UINT16)(row + lines);
  } else {
    box->CursorColumn = (UINT16)(column + lastLineCells);
    box->CursorRow = (UINT16)(row + lines - 1);
  }
  // The rows are marked here, but this class does not call FlushScreenBuffer the way
  // PopupWindowDraw does.
  MarkScreenRowsDirty(control->Row, control->Row + control->Height);
  return EFI_SUCCESS;
}

EFI_STATUS InputBoxSetPosition(VOID *Object, UINT16 Column, UINT16 Row) {
  return gTextAreaClass.SetPosition(Object, Column, Row);
}

EFI_STATUS InputBoxSetDimensions(VOID *Object, UINT16 Width, UINT16 Height) {
  if (!Object) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  EFI_STATUS status = gControlClass.SetDimensions(Object, Width, Height);
  if (EFI_ERROR(status)) return status;
  FreeAndNullPointer(&box->BlankLine);
  // Two cells less than the box, so that blanking a row leaves both borders standing. A width
  // below 2 gives an empty line, which is not an error.
  box->BlankLine = RepeatChar(u' ', Width >= 2 ? Width - 2 : 0);
  return box->BlankLine ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS InputBoxSetMode(VOID *Object, UINT8 Mode) {
  if (!Object) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  // The mode changes how the text is drawn, not how it is stored: Text stays in the clear. Destroy
  // looks at the mode of that moment to decide whether to wipe the buffers.
  box->Mode = Mode;
  box->MaskChar = Mode == INPUT_BOX_MODE_MASKED ? u'*' : 0;
  return EFI_SUCCESS;
}

EFI_STATUS InputBoxSetText(VOID *Object, const CHAR16 *Text) {
  if (!Object) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  // A null Text stands for one space, so the box then holds a text of length 1 rather than an
  // empty one.
  const CHAR16 *source = Text ? Text : u" ";
  if (!box->TextArea.Initialised) {
    // Before Initialise the buffer is sized for the text; Initialise resizes it.
    CHAR16 *copy = DuplicateWideString(source);
    if (!copy) return EFI_OUT_OF_RESOURCES;
    ZeroText(box->Text, WideStringLength(box->Text));
    FreeAndNullPointer(&box->Text);
    box->Text = copy;
    return EFI_SUCCESS;
  }
  // Reached when Initialise stopped after its parent step, for instance on an op that is not a
  // STRING, and no text had been set before.
  if (!box->Text) return EFI_NOT_READY;
  // The buffer is wiped before the copy, so Text must not point into the box's own buffer here.
  ZeroText(box->Text, (UINTN)box->MaxLength + 1);
  CopyWideStringN(box->Text, (UINTN)box->MaxLength + 1, source);
  return EFI_SUCCESS;
}

// Takes the backup before the first change of an edit.
static VOID InputBoxBackUp(INPUT_BOX_OBJECT *Box) {
  // One backup serves a whole edit, however many keys follow. Select and abort reset Edited, so
  // the next change starts a new edit from the text of that moment.
  if (Box->Edited) return;
  if (Box->Backup) CopyWideStringN(Box->Backup, (UINTN)Box->MaxLength + 1, Box->Text);
  Box->Edited = 1;
}

// Fills the owner's value record with the question's storage and the text.
static VOID InputBoxFillCookie(INPUT_BOX_OBJECT *Box) {
  INPUT_BOX_VALUE_RECORD *record = (INPUT_BOX_VALUE_RECORD *)Box->TextArea.Control.Root.Cookie;
  if (!record) return;
  const CONTROL_INFO *info = &Box->TextArea.Control.Info;
  UINTN opLength;
  const UINT8 *op = ControlOp(&Box->TextArea.Control, &opLength);
  record->VariableIndex = info->VariableIndex;
  // Two bytes are read at offset 10, so the op must be at least 12 bytes long; a shorter one
  // reports offset 0.
  record->VariableOffset = (op && opLength > IFR_VAR_OFFSET_OFFSET + 1) ? ReadU16(op + IFR_VAR_OFFSET_OFFSET) : 0;
  record->ValueWidth = info->ValueWidth;
  // This is the box's own buffer, not a copy. The owner has to use or copy it before the text
  // changes again or the box is destroyed.
  record->Value = Box->Text;
}

static BOOLEAN IsLockKey(UINT32 EfiKey) {
  return EfiKey == EFI_KEY_CAPS_LOCK || EfiKey == EFI_KEY_NUM_LOCK || EfiKey == EFI_KEY_SCROLL_LOCK;
}

// A typed character: appended when there is room, else refused with the rejection hook.
static VOID InputBoxTypeChar(INPUT_BOX_OBJECT *Box, CHAR16 Character) {
  BOOLEAN printable = Character >= 0x20 && Character <= 0x7E;
  UINTN length = WideStringLength(Box->Text);
  // Refusing at MaxLength keeps both writes below inside the buffer: with MaxLength 20 and length
  // 19 they hit indexes 19 and 20 of 21. Masked mode also refuses characters outside 0x20-0x7E.
  if ((!printable && Box->Mode == INPUT_BOX_MODE_MASKED) || !Box->Text || length >= Box->MaxLength) {
    RaiseHook(HOOK_KEY_REJECTED, nullptr);
    return;
  }
  // Has to run before the character is stored; afterwards the backup would already contain the
  // change that abort is meant to undo.
  InputBoxBackUp(Box);
  Box->Text[length] = Character;
  Box->Text[length + 1] = 0;
  InputBoxDraw(Box);
}

// Edits happen at the end of the text only. The action is not cleared here, so it stays pending
// until the caller calls ClearAction.
EFI_STATUS InputBoxHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)Object;
  CONTROL_OBJECT *control = &box->TextArea.Control;
  ACTION_RECORD *action = &Source->Action;
  if (action->Kind != ACTION_KIND_KEY && action->Kind != ACTION_KIND_CLICK) return EFI_UNSUPPORTED;
  UINT32 code;
  if (action->Kind == ACTION_KIND_CLICK) {
    code = MapClickToAction(action);
    // The far edges are excluded, unlike in ClickAreaContains: column 20 with width 24 covers
    // columns 20 to 43.
    BOOLEAN inside = action->Data.Click.Column >= control->Column &&
                     action->Data.Click.Column < (UINT32)control->Column + control->Width &&
                     action->Data.Click.Row >= control->Row &&
                     action->Data.Click.Row < (UINT32)control->Row + control->Height;
    // A click beside the box works like the abort key: the text goes back to its backup and the
    // owner is told.
    if (!inside && (code == ACTION_CLICK || code == ACTION_SELECT)) code = ACTION_ABORT;
  } else {
    code = MapKeyToAction(action->Data.Key);
  }
  OBJECT_ROOT *root = &control->Root;
  switch (code) {
    case ACTION_LEFT:
    case ACTION_RIGHT:
    case ACTION_UP:
    case ACTION_DOWN:
    case ACTION_NEXT_ITEM:
      // There is no cursor to move inside the text, so these keys just redraw the box and count as
      // handled.
      InputBoxDraw(box);
      return EFI_SUCCESS;
    case ACTION_BACKSPACE: {
      UINTN length = WideStringLength(box->Text);
      // Backspace on an empty text is accepted silently; it takes no backup and does not raise the
      // rejection hook.
      if (length) {
        InputBoxBackUp(box);
        box->Text[length - 1] = 0;
        InputBoxDraw(box);
      }
      return EFI_SUCCESS;
    }
    case ACTION_SELECT:
      // Without a cookie there is no record to carry the value, so nothing is reported, yet the
      // edit still counts as finished.
      if (root->Callback && root->Cookie) {
        InputBoxFillCookie(box);
        // The box is used again after the callback, for Edited and for the redraw, so the callback
        // must not destroy it. The same holds for the abort case.
        root->Callback(root->Container, box, root->Cookie);
      }
      box->Edited = 0;
      InputBoxDraw(box);
      return EFI_SUCCESS;
    case ACTION_ABORT:
      // Restored only when something changed in this edit; otherwise Backup may hold the text of
      // an earlier one.
      if (box->Edited && box->Backup && box->Text) CopyWideStringN(box->Text, (UINTN)box->MaxLength + 1, box->Backup);
      InputBoxFillCookie(box);
      // The null third argument tells the owner that the edit was aborted. The cookie record has
      // been filled all the same and shows the restored text.
      if (root->Callback) root->Callback(root->Container, box, nullptr);
      box->Edited = 0;
      InputBoxDraw(box);
      return EFI_SUCCESS;
    default:
      break;
  }
  if (action->Kind == ACTION_KIND_CLICK) return EFI_SUCCESS;  // a click of no meaning here
  const KEY_RECORD *key = &action->Data.Key;
  // A carriage return that was not mapped to select is not typed into the text.
  if (key->UnicodeChar && key->UnicodeChar != u'\r') {
    InputBoxTypeChar(box, key->UnicodeChar);
  } else if (!IsLockKey(key->EfiKey) && key->ScanCode != 0) {
    // Cursor, function and similar keys without a use here are rejected with the hook. Lock keys
    // and keys without a scan code pass quietly, as they are part of normal typing.
    RaiseHook(HOOK_KEY_REJECTED, nullptr);
  }
  return EFI_SUCCESS;
}

// --- Multi-line text -------------------------------------------------------------------------

EFI_STATUS SubtitleControlCreate(VOID **Object) {
  return CreateDerived(Object, sizeof(SUBTITLE_CONTROL_OBJECT), gControlClass.Create, &gSubtitleControlClass);
}

EFI_STATUS SubtitleControlDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  FreeAndNullPointer(&text->BlankLine);
  gControlClass.Destroy(Object, 0);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

// The period is packed into Flags; 0 means that the text is not refreshed by the timer.
static UINT8 RefreshPeriodOf(const CONTROL_INFO *Info) {
  return (UINT8)((Info->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
}

EFI_STATUS SubtitleControlInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  EFI_STATUS status = gControlClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  // A page subtitle: the prompt colours of the control-colour hook.
  UINT8 background = 0x70, foreground = 0x01;
  // This pair of outputs is background first, then foreground, the reverse of the pair
  // GetPopupColors asks for. Swapping them would leave both masks below with the wrong nibble.
  GetControlColors(nullptr, nullptr, &background, &foreground, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
  // Overwrites earlier colours, so SetAttributes has to follow Initialise, as it does in
  // PopupWindowInitialise. ScrollMode is not touched here.
  text->Control.Foreground = foreground & 0x0F;
  text->Control.Background = background & 0xF0;
  text->Alignment = ALIGN_LEFT;
  text->FirstLine = 0;
  text->RefreshCountdown = RefreshPeriodOf(&text->Control.Info);
  return EFI_SUCCESS;
}

// The prompt of the control's op, fetched from its package; null when there is none.
static CHAR16 *SubtitlePrompt(SUBTITLE_CONTROL_OBJECT *Text) {
  UINTN opLength;
  const UINT8 *op = ControlOp(&Text->Control, &opLength);
  // The prompt id takes bytes 2 and 3, so an op under 4 bytes has none.
  if (!op || opLength < IFR_PROMPT_OFFSET + 2) return nullptr;
  return FetchString(HandleOf(Text->Control.Info.HiiHandle), ReadU16(op + IFR_PROMPT_OFFSET));
}

EFI_STATUS SubtitleControlDraw(VOID *Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  CONTROL_OBJECT *control = &text->Control;
  UINT8 condition = EvaluateControlCondition(&control->Info);
  // With a condition other than grey-out the text is not shown at all, and the caller learns it
  // from EFI_UNSUPPORTED.
  if (condition != CONDITION_NONE && condition != CONDITION_GRAYOUT) return EFI_UNSUPPORTED;
  UINT8 foreground = condition == CONDITION_GRAYOUT ? FOREGROUND_DARK_GREY : control->Foreground;
  UINT8 attribute = (UINT8)(foreground | control->Background);
  CHAR16 *prompt = SubtitlePrompt(text);
  // A missing and an empty prompt both end here with EFI_OUT_OF_RESOURCES, so that status does not
  // always mean a lack of memory.
  if (!prompt || !*prompt) {
    FreePoolBuffer(prompt);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINTN r = 0; r < control->Height && text->BlankLine; r++) {
    DrawStringAt(control->Column, control->Row + r, text->BlankLine, attribute);
  }
  UINTN lines = 0;
  CHAR16 *wrapped = WrapTextToLines(prompt, control->Width, &lines);
  FreePoolBuffer(prompt);
  if (!wrapped) return EFI_OUT_OF_RESOURCES;
  UINTN first = 0;
  // Height 0 stands for no limit: nothing overflows and all wrapped lines are drawn.
  BOOLEAN overflow = control->Height && lines > control->Height;
  if (text->ScrollMode == 2 && overflow) {
    // Limits the scroll position to the last full screen: 12 lines in a height of 5 allow
    // FirstLine up to 7. Without scroll mode 2 the lines beyond the height are simply left out.
    if (text->FirstLine > lines - control->Height) text->FirstLine = (UINT16)(lines - control->Height);
    first = text->FirstLine;
  }
  UINTN shown = control->Height ? control->Height : lines;
  UINTN drawn = 0;
  CHAR16 *line = wrapped;
  // i numbers the wrapped lines and drawn the rows used. Lines above first are walked over without
  // taking a row.
  for (UINTN i = 0; *line && drawn < shown; i++) {
    CHAR16 *end = line;
    while (*end && *end != u'\n') end++;
    // The line is cut in place for drawing. The saved character is put back and also tells whether
    // another line follows or the text has ended.
    CHAR16 saved = *end;
    *end = 0;
    if (i >= first) {
      UINTN row = control->Row + drawn;
      DrawAlignedString(control->Column, control->Column + control->Width, row, text->Alignment, line, attribute);
      if (text->ScrollMode == 2 && !overflow) {
        DrawCharAt(control->Column + CellWidth(line), row, u' ', attribute);
      }
      drawn++;
    }
    *end = saved;
    line = saved ? end + 1 : end;
  }
  FreePoolBuffer(wrapped);
  text->LinesDrawn = (UINT16)drawn;
  MarkScreenRowsDirty(control->Row, control->Row + (drawn ? drawn - 1 : 0));
  if (text->ScrollMode == 2 && overflow) FlushScreenBuffer();
  // A greyed text returns CONDITION_GRAYOUT in place of a status, so a caller that compares with
  // EFI_SUCCESS sees a difference although the text was drawn.
  return condition == CONDITION_GRAYOUT ? (EFI_STATUS)CONDITION_GRAYOUT : EFI_SUCCESS;
}

EFI_STATUS SubtitleControlHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  ACTION_RECORD *action = &Source->Action;
  if (action->Kind == ACTION_KIND_TIMER) {
    UINT8 period = RefreshPeriodOf(&text->Control.Info);
    if (!period) return EFI_UNSUPPORTED;
    // Counts timer actions, whatever their tick number. With period 3 two actions return
    // EFI_UNSUPPORTED, and the third reloads the countdown and returns EFI_SUCCESS, the sign for
    // the caller to refresh; nothing is redrawn here.
    if (text->RefreshCountdown > 1) {
      text->RefreshCountdown--;
      return EFI_UNSUPPORTED;
    }
    text->RefreshCountdown = period;
    return EFI_SUCCESS;
  }
  if (action->Kind != ACTION_KIND_KEY || text->ScrollMode != 2) return EFI_UNSUPPORTED;
  UINT32 code = MapKeyToAction(action->Data.Key);
  if (code == ACTION_SCROLL_UP) {
    if (text->FirstLine) text->FirstLine--;
  } else if (code == ACTION_SCROLL_DOWN) {
    text->FirstLine++;  // Draw limits it to the last screenful
  } else {
    return EFI_UNSUPPORTED;
  }
  // Draw also corrects a FirstLine that went too far, so it has to follow each change of the
  // scroll position.
  SubtitleControlDraw(Object);
  return EFI_SUCCESS;
}

EFI_STATUS SubtitleControlSetDimensions(VOID *Object, UINT16 Width, UINT16 Height) {
  if (!Object) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  text->Control.Width = Width;
  text->Control.Height = Height;
  FreeAndNullPointer(&text->BlankLine);
  // As wide as the control itself, since this text has no border of its own, unlike the input box.
  // The line must be rebuilt whenever Width changes.
  text->BlankLine = RepeatChar(u' ', Width);
  return text->BlankLine ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS SubtitleControlGetHeight(VOID *Object, VOID *Frame, UINT16 *Height) {
  if (!Object || !Height) return EFI_INVALID_PARAMETER;
  SUBTITLE_CONTROL_OBJECT *text = (SUBTITLE_CONTROL_OBJECT *)Object;
  if (Frame) {
    // A frame lays out its cell rectangle like a control.
    UINT16 frameWidth = ((CONTROL_OBJECT *)Frame)->Width;
    // Four cells go to the frame: 80 becomes 76, and a frame of 4 or less gives 1. The new width
    // is stored, but BlankLine keeps its old length until SetDimensions is called.
    text->Control.Width = frameWidth > 4 ? (UINT16)(frameWidth - 4) : 1;
  }
  CHAR16 *prompt = SubtitlePrompt(text);
  UINTN lines = 0;
  // Uses the same wrapping as Draw, so the height matches what will be drawn at this width.
  // Without a prompt the height is 0 and the call still succeeds.
  CHAR16 *wrapped = prompt ? WrapTextToLines(prompt, text->Control.Width, &lines) : nullptr;
  FreePoolBuffer(wrapped);
  FreePoolBuffer(prompt);
  *Height = (UINT16)lines;
  return EFI_SUCCESS;
}

EFI_STATUS SubtitleControlSetAlignment(VOID *Object, UINT8 Alignment) {
  // Draw passes the value straight to DrawAlignedString, so anything above ALIGN_RIGHT is refused
  // here.
  if (!Object || Alignment > ALIGN_RIGHT) return EFI_INVALID_PARAMETER;
  ((SUBTITLE_CONTROL_OBJECT *)Object)->Alignment = Alignment;
  return EFI_SUCCESS;
}

// --- Popup window ----------------------------------------------------------------------------

EFI_STATUS PopupWindowCreate(VOID **Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  // Noted before CreateDerived fills *Object; afterwards a record allocated here could not be told
  // from one the caller supplied.
  BOOLEAN fresh = *Object == nullptr;
  EFI_STATUS status = CreateDerived(Object, sizeof(POPUP_WINDOW_OBJECT), gTextAreaClass.Create, &gPopupWindowClass);
  if (EFI_ERROR(status)) return status;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)*Object;
  // The message is a separate object owned by the window. In a fresh, zeroed record the pointer is
  // null, so Create allocates it; if that fails, a fresh window is freed as well.
  status = gSubtitleControlClass.Base.Create((VOID **)&window->Message);
  if (EFI_ERROR(status) && fresh) FreeAndNullPointer(Object);
  return status;
}

EFI_STATUS PopupWindowDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)Object;
  if (window->Message) {
    // Flag 1, because the message is an allocation of its own and not a part of the window's
    // record.
    gSubtitleControlClass.Base.Destroy(window->Message, 1);
    window->Message = nullptr;
  }
  FreeAndNullPointer(&window->TextArea.Title);
  if (window->SavedScreen) {
    // The POST status may have changed since the screen was saved. Outside setup the old picture
    // no longer belongs on the screen, so the buffer is just freed.
    if (gPostStatus == POST_STATUS_IN_SETUP) RestoreScreen(window->SavedScreen);
    else FreePoolBuffer(window->SavedScreen);
    window->SavedScreen = nullptr;
  }
  // The window owns Legend and ButtonIds once they are assigned, so both must be separate pool
  // buffers and not static data.
  FreeAndNullPointer(&window->Legend);
  FreeAndNullPointer(&window->ButtonIds);
  window->ButtonCount = 0;
  gTextAreaClass.Destroy(Object, 0);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

// Background in the high nibble, foreground in the low one: 0x4F is white on red, 0x71 blue on
// light grey and 0x1F, used for styles not listed, white on blue.
static UINT8 StyleAttribute(UINT32 Style) {
  switch (Style) {
    case 1:
      return 0x71;
    case 3:
      return 0x2F;
    case 4:
    case 5:
      return 0x4F;
    case 6:
    case 7:
      return 0x7F;
    default:
      return 0x1F;
  }
}

EFI_STATUS PopupWindowInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)Object;
  CONTROL_OBJECT *control = &window->TextArea.Control;
  EFI_STATUS status = gTextAreaClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  // The message object comes from PopupWindowCreate, so a record that did not go through it is
  // turned away.
  if (!window->Message) return EFI_NOT_READY;
  // For a popup window QuestionOp does not point at an IFR op but at a POPUP_TEXT_RECORD. The
  // pointer stays in Info and is read again when the title is drawn, so the record must outlive
  // the window.
  const POPUP_TEXT_RECORD *text = (const POPUP_TEXT_RECORD *)control->Info.QuestionOp;
  // The colours are taken once, so Style has to be set before Initialise.
  UINT8 scheme = StyleAttribute(window->Style);
  control->Foreground = scheme & 0x0F;
  control->Background = scheme & 0xF0;
  control->Root.Container = nullptr;
  window->TextArea.Framed = 1;

  FreeAndNullPointer(&window->TextArea.Title);
  EFI_HII_HANDLE ownHandle = HandleOf(control->Info.HiiHandle);
  if (text->TitleStringId) {
    window->TextArea.Title = FetchString(ownHandle, text->TitleStringId);
    // An id whose string is missing still gets a blank title; id 0 means that there is no title at
    // all.
    if (!window->TextArea.Title) window->TextArea.Title = DuplicateWideString(u" ");
  }
  EFI_HII_HANDLE messageHandle = HandleOf(text->MessageHiiHandle);
  UINTN width = GetStringIdMaxLineWidth(messageHandle, text->MessageStringId);
  UINTN titleWidth = CellWidth(window->TextArea.Title);
  if (titleWidth > width) width = titleWidth;
  // Two borders and a cell of space on each side: a 30-cell message under a 12-cell title gives
  // 34.
  width += 4;
  UINTN legendWidth = CellWidth(window->Legend);
  // The legend counts only in windows without buttons. One of 40 cells against a width of 34 makes
  // the window 48 wide, within the maximum below.
  if ((window->Type & POPUP_TYPE_BUTTON_MASK) == 0 && legendWidth > width) width = legendWidth + 8;
  if (width > POPUP_WINDOW_MAX_WIDTH) width = POPUP_WINDOW_MAX_WIDTH;

  if (gPostStatus == POST_STATUS_IN_SETUP) {
    // In setup the screen underneath is kept for Destroy. While booting both screens are cleared
    // instead, so there is nothing to bring back.
    if (!window->SavedScreen) window->SavedScreen = SaveScreen();
  } else if (gPostStatus == POST_STATUS_BOOTING) {
    ClearGopScreen();
    ClearScreen();
  }

  // The message: a multi-line text over a SUBTITLE op of our own.
  memset(window->MessageOp, 0, sizeof(window->MessageOp));
  window->MessageOp[0] = EFI_IFR_SUBTITLE_OP;
  // The length has its scope bit clear. The subtitle control reads just this byte and the prompt
  // id that follows, low byte first: id 0x0123 is stored as 0x23, 0x01.
  window->MessageOp[1] = IFR_SUBTITLE_SIZE;
  window->MessageOp[2] = (UINT8)(text->MessageStringId & 0xFF);
  window->MessageOp[3] = (UINT8)(text->MessageStringId >> 8);
  memset(&window->MessageInfo, 0, sizeof(window->MessageInfo));
  window->MessageInfo.HiiHandle = text->MessageHiiHandle;
  window->MessageInfo.Kind = CONTROL_KIND_SUBTITLE;
  // The parsed flag and a non-null QuestionOp are what ControlInitialise demands. The op lies
  // inside the window's record and so lives as long as the message does.
  window->MessageInfo.Flags = CONTROL_FLAG_PARSED;
  window->MessageInfo.QuestionOp = window->MessageOp;
  window->MessageInfo.TargetPageIndex = CONTROL_TARGET_NONE;
  const EngineObjectMethods *message = &gSubtitleControlClass.Base;
  status = message->Initialise(window->Message, &window->MessageInfo);
  if (EFI_ERROR(status)) return status;
  // First pass with height 0: the message needs its width before GetHeight can wrap the text and
  // count the lines. Two cells are left for the side borders.
  message->SetDimensions(window->Message, (UINT16)(width - 2), 0);
  UINT16 lines = 0;
  message->GetHeight(window->Message, nullptr, &lines);
  // Three lines give height 7: border, blank row, three text rows, blank row, border. The message
  // itself then gets 7 - 3 = 4 rows, starting at row 2.
  UINTN height = (UINTN)lines + 4;
  // Has to come after the message's Initialise, which loads the page colours over anything set
  // earlier.
  message->SetAttributes(window->Message, control->Foreground, control->Background);
  status = message->SetDimensions(window->Message, (UINT16)(width - 2), (UINT16)(height - 3));
  if (EFI_ERROR(status)) return status;
  gSubtitleControlClass.SetAlignment(window->Message, ALIGN_CENTRE);
  control->Width = (UINT16)width;
  control->Height = (UINT16)height;
  return EFI_SUCCESS;
}

EFI_STATUS PopupWindowSetType(VOID *Object, UINT8 Type) {
  if (!Object) return EFI_INVALID_PARAMETER;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)Object;
  window->Type = Type;
  // Makes room for the rule and the button row. Each call adds two rows, and Initialise sets the
  // height afresh, so call this once and after Initialise.
  if (Type & POPUP_TYPE_BUTTON_MASK) window->TextArea.Control.Height += 2;
  return EFI_SUCCESS;
}

// A button label of the driver's package, cut to the label width.
static VOID DrawButtonLabel(POPUP_WINDOW_OBJECT *Window, UINT16 StringId, UINTN Column, UINTN Row, BOOLEAN Selected,
                            UINTN Index) {
  CHAR16 *label = FetchString(DRIVER_OWN_PACKAGE, StringId);
  CHAR16 *cut = CopyCutToCells(label, BUTTON_LABEL_MAX_CELLS);
  FreePoolBuffer(label);
  if (!cut) return;
  // Widths are kept for the first two buttons; the index test protects the array from further
  // ones.
  if (Index < 2) Window->ButtonWidth[Index] = (UINT8)CellWidth(cut);
  UINT8 attribute = Selected ? ATTRIBUTE_HIGHLIGHT : ControlAttribute(&Window->TextArea.Control);
  DrawStringAt(Column, Row, cut, attribute);
  FreePoolBuffer(cut);
}

// The bar length of a progress bar box: the largest length up to width - 2 that divides
// 100, 99 or 98, so the steps come out even.
static UINTN ProgressBarLength(UINTN Width) {
  // For width 40 the search starts at 38 and stops at 33, which divides 99; each cell then stands
  // for 100 / 33 = 3 percent. From width 102 on the inner width is taken as it is, and 1 ends the
  // search at the latest.
  UINTN n = Width >= 2 ? Width - 2 : 1;
  if (Width >= 102) return n;
  while (n > 1 && 100 % n && 99 % n && 98 % n) n--;
  return n ? n : 1;
}

static VOID DrawProgressBar(POPUP_WINDOW_OBJECT *Window) {
  CONTROL_OBJECT *control = &Window->TextArea.Control;
  UINTN column = control->Column, width = control->Width;
  UINTN ruleRow = control->Row + control->Height - 3, barRow = control->Row + control->Height - 2;
  UINT64 percentage = Window->Percentage > 100 ? 100 : Window->Percentage;
  // The number, centred on the rule.
  CHAR16 number[8];
  UINTN n = 0;
  CHAR16 digits[4];
  UINTN d = 0;
  UINT64 value = percentage;
  do {
    // The digits come out lowest first and are reversed below. After the limit to 100 three digits
    // are enough, and "100%" with its terminator fits into number.
    digits[d++] = (CHAR16)(u'0' + value % 10);
    value /= 10;
  } while (value && d < 3);
  while (d) number[n++] = digits[--d];
  number[n++] = u'%';
  number[n] = 0;
  DrawAlignedString(column, column + width, ruleRow, ALIGN_CENTRE, number, 0);
  // Percent per cell. A bar longer than 100 cells would give 0, and the modulo below would then
  // divide by zero, hence the minimum of 1.
  UINTN step = 100 / ProgressBarLength(width);
  if (step == 0) step = 1;
  UINT8 attribute = (UINT8)(control->Background | FOREGROUND_CYAN);
  UINTN limit = column + width - 2;
  UINTN at = column + 1;
  for (UINT64 k = 0; k < percentage && at < limit; k++) {
    // One block for each started step: with step 3, 50 percent draws blocks at k = 0, 3, ... 48,
    // which is 17 cells.
    if (k % step == 0) DrawCharAt(at++, barRow, BLOCKELEMENT_FULL_BLOCK, attribute);
  }
  // The steps rarely end exactly at the edge. Width 40 has 37 cells to fill but 34 steps, so at
  // 100 percent the remaining 3 are filled here.
  if (percentage == 100) {
    while (at < limit) DrawCharAt(at++, barRow, BLOCKELEMENT_FULL_BLOCK, attribute);
  }
}

static VOID DrawLegend(POPUP_WINDOW_OBJECT *Window) {
  CONTROL_OBJECT *control = &Window->TextArea.Control;
  // The width test also keeps the unsigned width - 5 below from wrapping round.
  if (!Window->Legend || !*Window->Legend || control->Width < 5) return;
  CHAR16 *cut = CopyWithEllipsis(Window->Legend, control->Width - 2, control->Width - 5);
  CHAR16 *padded = cut ? PadWithSpaces(cut) : nullptr;
  if (padded) {
    DrawAlignedString(control->Column, control->Column + control->Width, control->Row + control->Height - 1,
                      ALIGN_CENTRE, padded, 0);
  }
  FreePoolBuffer(padded);
  FreePoolBuffer(cut);
}

static VOID DrawPopupFooter(POPUP_WINDOW_OBJECT *Window) {
  CONTROL_OBJECT *control = &Window->TextArea.Control;
  // Type 0 has no footer. The size tests keep height - 3 and the last index of the rule from going
  // below zero.
  if (!Window->Type || control->Height < 3 || control->Width < 2) return;
  UINTN column = control->Column, width = control->Width;
  UINTN ruleRow = control->Row + control->Height - 3, buttonRow = control->Row + control->Height - 2;
  CHAR16 *rule = RepeatChar(BOXDRAW_HORIZONTAL, width);
  if (rule) {
    rule[0] = BOXDRAW_VERTICAL_RIGHT;
    rule[width - 1] = BOXDRAW_VERTICAL_LEFT;
    DrawStringAt(column, ruleRow, rule, 0);
    FreePoolBuffer(rule);
  }
  UINT8 kind = Window->Type & POPUP_TYPE_BUTTON_MASK;
  switch (kind) {
    case POPUP_WINDOW_BUTTONS_OK_CANCEL:
    case POPUP_WINDOW_BUTTONS_YES_NO: {
      UINT16 first = kind == POPUP_WINDOW_BUTTONS_OK_CANCEL ? STR_BUTTON_OK : STR_BUTTON_YES;
      UINT16 second = kind == POPUP_WINDOW_BUTTONS_OK_CANCEL ? STR_BUTTON_CANCEL : STR_BUTTON_NO;
      // Labels start two cells before one third and two thirds of the width: in width 40 at
      // offsets 11 and 24.
      UINTN third = width / 3;
      DrawButtonLabel(Window, first, column + (third >= 2 ? third - 2 : 0), buttonRow, Window->Selected == 0, 0);
      DrawButtonLabel(Window, second, column + (2 * third >= 2 ? 2 * third - 2 : 0), buttonRow,
                      Window->Selected == 1, 1);
      break;
    }
    case POPUP_WINDOW_BUTTONS_NAMED: {
      UINTN count = Window->ButtonCount;
      // ButtonIds and ButtonCount are set separately, so both are checked; a count above the
      // maximum shows no buttons at all.
      if (!count || !Window->ButtonIds || count > POPUP_WINDOW_MAX_BUTTONS) break;
      // Equal cells, rounded down: three buttons in width 40 get 13 cells each and one cell at the
      // right is left over.
      UINTN cell = width / count;
      for (UINTN i = 0; i < count; i++) {
        CHAR16 *label = FetchString(HandleOf(control->Info.HiiHandle), Window->ButtonIds[i]);
        CHAR16 *cut = CopyCutToCells(label, cell);
        FreePoolBuffer(label);
        // A label that cannot be fetched leaves its cell empty, while the others keep their places
        // and indexes.
        if (!cut) continue;
        if (i < 2) Window->ButtonWidth[i] = (UINT8)CellWidth(cut);
        UINT8 attribute = Window->Selected == i ? ATTRIBUTE_HIGHLIGHT : ControlAttribute(control);
        DrawAlignedString(column + i * cell, column + (i + 1) * cell, buttonRow, ALIGN_CENTRE, cut, attribute);
        FreePoolBuffer(cut);
      }
      break;
    }
    case POPUP_WINDOW_BUTTONS_PROGRESS:
      DrawProgressBar(Window);
      DrawLegend(Window);
      break;
    default:
      // A single button is highlighted regardless of Selected, since there is nothing else to
      // choose.
      DrawButtonLabel(Window, STR_BUTTON_OK, column + width / 2, buttonRow, TRUE, 0);
      break;
  }
  MarkScreenRowsDirty(ruleRow, control->Row + control->Height);
}

EFI_STATUS PopupWindowDraw(VOID *Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)Object;
  CONTROL_OBJECT *control = &window->TextArea.Control;
  // Recentres the box, so the footer and the message position, both worked out from Column and
  // Row, must come after it.
  gTextAreaClass.Draw(Object);
  DrawPopupFooter(window);
  if (window->Message) {
    const EngineObjectMethods *message = &gSubtitleControlClass.Base;
    message->SetPosition(window->Message, (UINT16)(control->Column + 1), (UINT16)(control->Row + 2));
    // The alignment sits in the upper bits of Type and is applied on each draw, replacing the
    // centring that Initialise set.
    gSubtitleControlClass.SetAlignment(window->Message, (UINT8)(window->Type >> POPUP_TYPE_ALIGN_SHIFT));
    message->Draw(window->Message);
  }
  // The footer draws the legend of a progress window itself, so here it is needed for windows
  // without buttons only. Other button kinds show no legend.
  if ((window->Type & POPUP_TYPE_BUTTON_MASK) == 0) DrawLegend(window);
  MarkScreenRowsDirty(control->Row, control->Row + control->Height);
  FlushScreenBuffer();
  return EFI_SUCCESS;
}

// Reports the selected button through the owner's cookie.
static VOID PopupWindowReport(POPUP_WINDOW_OBJECT *Window) {
  OBJECT_ROOT *root = &Window->TextArea.Control.Root;
  // The selection travels in the cookie, so a window without one reports nothing. Selection is
  // written before the callback, which can read it at once.
  if (!root->Callback || !root->Cookie) return;
  ((POPUP_WINDOW_COOKIE *)root->Cookie)->Selection = Window->Selected;
  root->Callback(root->Container, Window, root->Cookie);
}

EFI_STATUS PopupWindowHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)Object;
  if (Source->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  UINT8 kind = window->Type & POPUP_TYPE_BUTTON_MASK;
  switch (MapKeyToAction(Source->Action.Data.Key)) {
    case ACTION_LEFT:
      if (kind == POPUP_WINDOW_BUTTONS_OK) break;
      if (kind == POPUP_WINDOW_BUTTONS_NAMED) {
        // Named buttons stop at both ends instead of wrapping, which keeps Selected below
        // ButtonCount.
        if (window->Selected > 0) window->Selected--;
      } else {
        window->Selected = 0;
      }
      PopupWindowDraw(window);
      break;
    case ACTION_RIGHT:
      if (kind == POPUP_WINDOW_BUTTONS_OK) break;
      if (kind == POPUP_WINDOW_BUTTONS_NAMED) {
        if (window->ButtonCount && window->Selected + 1 < window->ButtonCount) window->Selected++;
      } else {
        // Two-button kinds need no stepping: left always means button 0 and right button 1.
        window->Selected = 1;
      }
      PopupWindowDraw(window);
      break;
    case ACTION_SELECT:
      // A window of type 0 has no button to confirm, so the select key does nothing there.
      if (window->Type) PopupWindowReport(window);
      break;
    case ACTION_ABORT:
      // Abort reports 1, the same as Cancel, No or the second named button, so the owner cannot
      // tell them apart. This is also the one case in which the window clears the action itself.
      window->Selected = 1;
      PopupWindowReport(window);
      ClearAction(Source);
      break;
    default:
      break;
  }
  return EFI_SUCCESS;
}

// --- Option-list popup -----------------------------------------------------------------------

EFI_STATUS OptionListPopupCreate(VOID **Object) {
  return CreateDerived(Object, sizeof(OPTION_LIST_POPUP_OBJECT), gTextAreaClass.Create, &gOptionListPopupClass);
}

// Run before each build as well as on Destroy, so a popup can be filled again without leaking the
// previous lists.
static VOID OptionListFreeLists(OPTION_LIST_POPUP_OBJECT *Popup) {
  FreeAndNullPointer(&Popup->StringIds);
  FreeAndNullPointer(&Popup->Items);
  FreeAndNullPointer(&Popup->TextArea.Title);
  FreeAndNullPointer(&Popup->TextArea.Help);
}

EFI_STATUS OptionListPopupDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)Object;
  if (popup->SavedScreen) {
    RestoreScreen(popup->SavedScreen);
    popup->SavedScreen = nullptr;
  }
  OptionListFreeLists(popup);
  gTextAreaClass.Destroy(Object, 0);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

// Sectioned doubles as the mode flag: set, the rows come from Items; clear, they come from
// StringIds. Both builders set it.
static BOOLEAN ItemMode(const OPTION_LIST_POPUP_OBJECT *Popup) { return Popup->TextArea.Sectioned != 0; }

// Hidden entries are the last ones of the array: a total of 8 with 2 hidden shows indexes 0 to 5.
// Hot keys still search all 8.
static UINT16 VisibleCount(const OPTION_LIST_POPUP_OBJECT *Popup) {
  return Popup->Total > Popup->Hidden ? (UINT16)(Popup->Total - Popup->Hidden) : 0;
}

// The title: the string, cut to columns - 9 characters when wider than columns - 12; it
// widens the box to its width + 7.
static VOID OptionListTakeTitle(OPTION_LIST_POPUP_OBJECT *Popup, UINT16 TitleId, UINTN *Width) {
  FreeAndNullPointer(&Popup->TextArea.Title);
  CHAR16 *title = FetchString(Popup->HiiHandle, TitleId);
  if (!title) return;
  UINTN limit = gScreenColumns > 12 ? gScreenColumns - 12 : 1;
  if (CellWidth(title) > limit) {
    UINTN keep = gScreenColumns > 9 ? gScreenColumns - 9 : 1;
    if (keep < WideStringLength(title)) title[keep] = 0;
  }
  UINTN titleWidth = CellWidth(title);
  // The 7 cells come on top of the 4 that OptionListFinish adds, so a title of 10 cells makes the
  // box at least 21 wide.
  if (titleWidth + 7 > *Width) *Width = titleWidth + 7;
  Popup->TextArea.Title = title;
}

// Width, selection, visible window, colours and frame shared by both ways of building.
static EFI_STATUS OptionListFinish(OPTION_LIST_POPUP_OBJECT *Popup, UINTN Width, UINTN Height) {
  CONTROL_OBJECT *control = &Popup->TextArea.Control;
  Width += 4;
  Popup->Selected = 0;
  Popup->FirstVisible = 0;
  // On 25 rows a box may be 15 high. Twenty options want 22, so the height is cut to 15, one
  // column is added for the scroll bar and rows 0 to 12 are visible. Five options give height 7
  // and LastVisible 4.
  UINTN limit = gScreenRows > 10 ? gScreenRows - 10 : 3;
  if (Height > limit) {
    Height = limit;
    Width += 1;
    Popup->LastVisible = (UINT16)(limit >= 3 ? limit - 3 : 0);
  } else {
    Popup->LastVisible = (UINT16)(Height >= 3 ? Height - 3 : 0);
  }
  control->Width = (UINT16)Width;
  control->Height = (UINT16)Height;
  GetPopupColors(control);
  Popup->TextArea.Framed = 1;
  // Saved on the first build only; by a second one the popup may already be part of the screen.
  if (!Popup->SavedScreen) Popup->SavedScreen = SaveScreen();
  return EFI_SUCCESS;
}

EFI_STATUS OptionListPopupInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)Object;
  CONTROL_OBJECT *control = &popup->TextArea.Control;
  EFI_STATUS status = gTextAreaClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  // Runs before the new option list is fetched, because the fetch overwrites StringIds and the old
  // array would be lost.
  OptionListFreeLists(popup);
  popup->TextArea.Sectioned = 0;
  popup->HelpStringId = control->Info.HelpStringId;
  EFI_HII_HANDLE handle = nullptr;
  UINT64 *values = nullptr;
  UINT32 count = 0;
  UINT8 interactive = 0;
  UINT16 questionId = 0;
  status = GetOneOfOptionList(&control->Info, &handle, &popup->StringIds, &values, &count, &interactive, &questionId);
  // The values are not needed for drawing. They are freed before the status is checked, so that
  // the error path releases them too.
  FreePoolBuffer(values);
  if (EFI_ERROR(status)) return status;
  // The limit keeps count + 2, the height with both borders, within 16 bits. A question without
  // options also ends here.
  if (!popup->StringIds || count == 0 || count > 0xFFFF - 2) return EFI_OUT_OF_RESOURCES;
  popup->HiiHandle = handle ? handle : HandleOf(control->Info.HiiHandle);
  popup->Total = (UINT16)count;
  popup->Hidden = 0;
  UINTN width = 0;
  for (UINT32 i = 0; i < count; i++) {
    UINTN w = GetStringIdDisplayWidth(popup->HiiHandle, popup->StringIds[i]);
    if (w > width) width = w;
  }
  UINTN limit = gScreenColumns > 6 ? gScreenColumns - 6 : 1;
  // Capped before the title is considered; the title has its own cut and may widen the box again.
  if (width > limit) width = limit;
  OptionListTakeTitle(popup, control->Info.PromptStringId, &width);
  return OptionListFinish(popup, width, (UINTN)count + 2);
}

EFI_STATUS OptionListPopupInitFromItems(VOID *Object, OPTION_LIST_ITEMS *Items) {
  if (!Object || !Items || !Items->Items || Items->Count == 0) return EFI_INVALID_PARAMETER;
  if (Items->HiddenCount >= Items->Count) return EFI_UNSUPPORTED;  // nothing would be shown
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)Object;
  CONTROL_OBJECT *control = &popup->TextArea.Control;
  OptionListFreeLists(popup);
  popup->TextArea.Sectioned = 1;
  // This path skips the control's Initialise, so no question op is required. Without a Control the
  // earlier Info stays in place.
  if (Items->Control) memcpy(&control->Info, Items->Control, sizeof(CONTROL_INFO));
  popup->HiiHandle = Items->Control ? HandleOf(Items->Control->HiiHandle) : Items->HiiHandle;
  if (!popup->HiiHandle) popup->HiiHandle = DRIVER_OWN_PACKAGE;
  UINTN bytes = (UINTN)Items->Count * sizeof(SELECTION_POPUP_ITEM);
  // The items are copied, so the caller's array can go. Their strings are looked up at each draw,
  // so the string package must remain.
  popup->Items = (SELECTION_POPUP_ITEM *)AllocateCopyPool(bytes, Items->Items);
  if (!popup->Items) return EFI_OUT_OF_RESOURCES;
  popup->Total = Items->Count;
  popup->Hidden = Items->HiddenCount;
  popup->HelpStringId = Items->HelpStringId;
  UINTN width = 0;
  for (UINT16 i = 0; i < Items->Count; i++) {
    const SELECTION_POPUP_ITEM *item = &popup->Items[i];
    // Items that exist for their hot key do not influence the width, and neither do separators,
    // which have no text.
    if (item->Attribute == SELECTION_ITEM_HOT_KEY_ONLY || item->Attribute == SELECTION_ITEM_ABORT_HOT_KEY) continue;
    if (item->StringId == 0) continue;
    UINTN w = GetStringIdDisplayWidth(popup->HiiHandle, item->StringId);
    if (w > width) width = w;
  }
  UINTN limit = gScreenColumns > 6 ? gScreenColumns - 6 : 1;
  if (width > limit) width = limit;
  OptionListTakeTitle(popup, Items->TitleStringId, &width);
  if (Items->HelpStringId) {
    popup->TextArea.Help = FetchString(popup->HiiHandle, Items->HelpStringId);
    UINTN helpWidth = popup->TextArea.Help ? GetStringIdMaxLineWidth(popup->HiiHandle, Items->HelpStringId) : 0;
    // The longest help line counts with 4 cells of margin; a long help text can widen the box
    // beyond the limit applied above.
    if (helpWidth + 4 > width) width = helpWidth + 4;
  }
  popup->TextArea.Initialised = 1;
  // The height covers the list and its borders. TextAreaDraw adds the title and help sections
  // outside of it.
  return OptionListFinish(popup, width, (UINTN)(Items->Count - Items->HiddenCount) + 2);
}

static BOOLEAN ItemIsSeparator(const SELECTION_POPUP_ITEM *Item) { return Item->StringId == 0; }
static BOOLEAN ItemIsListedKind(const SELECTION_POPUP_ITEM *Item) {
  return Item->Attribute == SELECTION_ITEM_NORMAL;
}
// Both conditions matter: a separator can carry the normal attribute, and a disabled item has a
// string.
static BOOLEAN ItemIsSelectable(const SELECTION_POPUP_ITEM *Item) {
  return ItemIsListedKind(Item) && !ItemIsSeparator(Item);
}

static VOID DrawScrollBar(OPTION_LIST_POPUP_OBJECT *Popup) {
  CONTROL_OBJECT *control = &Popup->TextArea.Control;
  // The last column inside the right border, the one OptionListFinish reserved.
  UINTN column = control->Column + control->Width - 2;
  UINTN top = control->Row, height = control->Height;
  UINTN visible = VisibleCount(Popup);
  if (height < 4 || visible == 0) return;
  UINT8 attribute = ControlAttribute(control);
  DrawCharAt(column, top + 1, GEOMETRICSHAPE_UP_TRIANGLE, attribute);
  DrawCharAt(column, top + height - 2, GEOMETRICSHAPE_DOWN_TRIANGLE, attribute);
  // Height 15 with 20 items and rows 0 to 12 visible: the thumb runs from top + 2 to top + 2 + 13
  // * 12 / 20 = top + 9. With rows 7 to 19 it starts at top + 6, and the loop below cuts it off at
  // top + 12.
  UINTN thumbFirst = top + 2 + (height - 2) * Popup->FirstVisible / visible;
  UINTN thumbLast = top + 2 + (height - 2) * Popup->LastVisible / visible;
  for (UINTN r = top + 2; r + 2 < top + height; r++) {
    BOOLEAN thumb = r >= thumbFirst && r <= thumbLast;
    DrawCharAt(column, r, thumb ? BLOCKELEMENT_FULL_BLOCK : BLOCKELEMENT_LIGHT_SHADE, attribute);
  }
}

// Moves the window of visible items so that the selection lies inside it.
static VOID KeepSelectionVisible(OPTION_LIST_POPUP_OBJECT *Popup) {
  // The number of visible rows is preserved: with 0 to 12 visible, selecting 13 moves the window
  // to 1 to 13, and wrapping to item 19 moves it to 7 to 19.
  UINT16 span = Popup->LastVisible >= Popup->FirstVisible ? (UINT16)(Popup->LastVisible - Popup->FirstVisible) : 0;
  if (Popup->Selected < Popup->FirstVisible) {
    Popup->FirstVisible = Popup->Selected;
    Popup->LastVisible = (UINT16)(Popup->FirstVisible + span);
  } else if (Popup->Selected > Popup->LastVisible) {
    Popup->LastVisible = Popup->Selected;
    Popup->FirstVisible = (UINT16)(Popup->LastVisible - span);
  }
}

static VOID DrawSeparator(OPTION_LIST_POPUP_OBJECT *Popup, UINTN Row) {
  CONTROL_OBJECT *control = &Popup->TextArea.Control;
  if (control->Width < 4) return;
  UINTN column = Popup->TextArea.Framed ? control->Column : control->Column + 2;
  // With a scroll bar the rule stops before the bar and the border, and therefore gets no right
  // tee.
  UINTN cells = Popup->ScrollBar ? control->Width - 2 : control->Width;
  CHAR16 *rule = RepeatChar(BOXDRAW_HORIZONTAL, cells);
  if (!rule) return;
  rule[0] = BOXDRAW_VERTICAL_RIGHT;
  if (!Popup->ScrollBar) rule[cells - 1] = BOXDRAW_VERTICAL_LEFT;
  DrawStringAt(column, Row, rule, 0);
  FreePoolBuffer(rule);
}

EFI_STATUS OptionListPopupDraw(VOID *Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)Object;
  CONTROL_OBJECT *control = &popup->TextArea.Control;
  gTextAreaClass.Draw(Object);
  UINT16 visible = VisibleCount(popup);
  popup->ScrollBar = gScreenRows > 12 && visible > gScreenRows - 12;
  if (popup->ScrollBar) {
    // Comes before the bar and the rows are drawn, since both are placed by FirstVisible and
    // LastVisible.
    KeepSelectionVisible(popup);
    DrawScrollBar(popup);
  }
  // Text starts two cells in and leaves two at the right, or three when the scroll bar takes one.
  UINTN cells = control->Width > 5 ? control->Width - (popup->ScrollBar ? 5 : 4) : 1;
  UINT8 normal = ControlAttribute(control);
  UINT8 greyed = (UINT8)(control->Background | FOREGROUND_LIGHT_GREY);
  // Bounded twice: by the visible window and by the number of shown items, so hidden ones are not
  // drawn.
  for (UINTN i = popup->FirstVisible; i <= popup->LastVisible && i < visible; i++) {
    UINTN row = control->Row + 1 + i - popup->FirstVisible;
    BOOLEAN disabled = FALSE;
    UINT16 stringId;
    if (ItemMode(popup)) {
      if (!popup->Items) break;
      const SELECTION_POPUP_ITEM *item = &popup->Items[i];
      if (ItemIsSeparator(item)) {
        DrawSeparator(popup, row);
        continue;
      }
      disabled = item->Attribute == SELECTION_ITEM_DISABLED;
      stringId = item->StringId;
    } else {
      if (!popup->StringIds) break;
      stringId = popup->StringIds[i];
    }
    UINT8 attribute = disabled ? greyed : normal;
    // A disabled item stays grey even when selected, which can happen because the selection starts
    // at 0 whatever that item is.
    if (i == popup->Selected && !disabled) attribute = ATTRIBUTE_HIGHLIGHT;
    CHAR16 *text = FetchString(popup->HiiHandle, stringId);
    CHAR16 *cut = CopyCutToCells(text, cells);
    FreePoolBuffer(text);
    if (cut) DrawStringAt(control->Column + 2, row, cut, attribute);
    FreePoolBuffer(cut);
  }
  // Includes the two title rows above the box and some help rows below it, which lie outside
  // Height.
  UINTN top = control->Row >= 2 ? control->Row - 2 : 0;
  MarkScreenRowsDirty(top, (UINTN)control->Row + control->Height + 3);
  return EFI_SUCCESS;
}

// One step up or down through the list. In item mode separators and disabled items are
// skipped and the ends wrap to the last or first listed item; a list without a single
// selectable item keeps its selection, after one round at most.
static VOID OptionListMove(OPTION_LIST_POPUP_OBJECT *Popup, BOOLEAN Up) {
  UINT16 visible = VisibleCount(Popup);
  if (visible == 0) return;
  UINT16 last = (UINT16)(visible - 1);
  // In a plain list each entry can be chosen, so one step is enough; it wraps from the first entry
  // to the last and back.
  if (!ItemMode(Popup) || !Popup->Items) {
    if (Up) Popup->Selected = Popup->Selected > 0 ? (UINT16)(Popup->Selected - 1) : last;
    else Popup->Selected = Popup->Selected < last ? (UINT16)(Popup->Selected + 1) : 0;
    return;
  }
  UINT16 start = Popup->Selected;
  UINT16 at = start > last ? last : start;
  // The bound ends the search when nothing is selectable. With a separator at 1 and a disabled
  // item at 2, going down from 0 ends at 3.
  for (UINT16 step = 0; step < visible; step++) {
    if (Up) at = at > 0 ? (UINT16)(at - 1) : last;
    else at = at < last ? (UINT16)(at + 1) : 0;
    if (ItemIsSelectable(&Popup->Items[at])) {
      Popup->Selected = at;
      return;
    }
  }
  Popup->Selected = start;
}

static VOID OptionListPage(OPTION_LIST_POPUP_OBJECT *Popup, BOOLEAN Up) {
  UINT16 visible = VisibleCount(Popup);
  if (visible == 0) return;
  // One less than the rows shown: height 15 shows 13 entries and moves by 12, so one stays in
  // view. Paging stops at the ends instead of wrapping.
  UINTN by = Popup->TextArea.Control.Height > 3 ? Popup->TextArea.Control.Height - 3 : 1;
  if (Up) Popup->Selected = Popup->Selected > by ? (UINT16)(Popup->Selected - by) : 0;
  else Popup->Selected = (UINTN)Popup->Selected + by < visible ? (UINT16)(Popup->Selected + by) : (UINT16)(visible - 1);
}

static VOID OptionListReport(OPTION_LIST_POPUP_OBJECT *Popup, UINT16 *Index) {
  OBJECT_ROOT *root = &Popup->TextArea.Control.Root;
  // A null Index reports an abort. Otherwise it points at memory of the popup or of the caller's
  // stack, so the owner must read it during the callback.
  if (root->Callback) root->Callback(root->Container, Popup, Index);
}

// An item hot key: from the selection on, then from the start, the first normal or
// hot-key-only item whose key matches.
static EFI_STATUS OptionListHotKey(OPTION_LIST_POPUP_OBJECT *Popup, const KEY_RECORD *Key) {
  if (!Popup->Items || Popup->Total == 0) return EFI_UNSUPPORTED;
  UINT16 start = Popup->Selected < Popup->Total ? Popup->Selected : 0;
  // Runs over Total and not over the visible count, so hidden items answer to their hot keys too.
  // Starting at the selection decides which of several items with the same key is taken.
  for (UINT16 n = 0; n < Popup->Total; n++) {
    UINT16 i = (UINT16)((start + n) % Popup->Total);
    const SELECTION_POPUP_ITEM *item = &Popup->Items[i];
    if (item->Attribute != SELECTION_ITEM_NORMAL && item->Attribute != SELECTION_ITEM_HOT_KEY_ONLY) continue;
    if (item->HotKeyScanCode != Key->ScanCode || item->HotKeyChar != Key->UnicodeChar) continue;
    if (!MatchKeyShiftState(Key->ShiftState, item->HotKeyShiftState)) continue;
    // A hot-key-only item leaves the selection where it was. That is why the reported index is a
    // separate variable.
    if (item->Attribute == SELECTION_ITEM_NORMAL) Popup->Selected = i;
    UINT16 index = i;
    OptionListReport(Popup, &index);
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

// Moves and reports but does not draw; the owner calls Draw after a move. The action is not
// cleared here either.
EFI_STATUS OptionListPopupHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  OPTION_LIST_POPUP_OBJECT *popup = (OPTION_LIST_POPUP_OBJECT *)Object;
  if (Source->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  const KEY_RECORD *key = &Source->Action.Data.Key;
  switch (MapKeyToAction(*key)) {
    case ACTION_UP:
      OptionListMove(popup, TRUE);
      return EFI_SUCCESS;
    case ACTION_DOWN:
      OptionListMove(popup, FALSE);
      return EFI_SUCCESS;
    case ACTION_PAGE_UP:
    case ACTION_PAGE_DOWN:
      // OptionListPage does not skip separators or disabled items, so paging belongs to plain
      // lists. Returning here also keeps these two keys away from the hot key search.
      if (ItemMode(popup)) return EFI_UNSUPPORTED;
      OptionListPage(popup, MapKeyToAction(*key) == ACTION_PAGE_UP);
      return EFI_SUCCESS;
    case ACTION_SELECT:
      OptionListReport(popup, &popup->Selected);
      return EFI_SUCCESS;
    case ACTION_ABORT:
      OptionListReport(popup, nullptr);
      return EFI_SUCCESS;
    default:
      break;
  }
  // Plain option lists have no item records and so no hot keys. In item mode this is reached just
  // for keys without a meaning of their own above.
  if (!ItemMode(popup)) return EFI_UNSUPPORTED;
  return OptionListHotKey(popup, key);
}
