// The gallery's text screen: the text element's four wrap modes on one sample, the three
// alignments, a glowing line, colour escapes, an edited line with its caret (LEFT and
// RIGHT move it), a field that shows the hover tip while the pointer rests on it, and one
// line in each of the nine languages of the driver's string package (the language's own
// name, as the package spells it).
#include "sim/toolkit_demo/gallery.h"
#include "toolkit/event_loop.h"

namespace {

#define TEXT_BOX_COLOUR 0xFF2A3346u
#define TEXT_COLOUR 0xFFF0F0F0u
#define CAPTION_COLOUR 0xFFB8C0D0u

const CHAR16 kSample[] = u"The quick brown fox jumps over the lazy dog beside the river bank.";

typedef struct {
  const CHAR16 *Caption;
  UINT8 MultiLine;
  UINT8 WordWrap;
} WRAP_SAMPLE;

const WRAP_SAMPLE kWrapSamples[] = {
    {u"Multi-line, word wrap", 1, 1},
    {u"Multi-line, character wrap", 1, 0},
    {u"One line, word break", 0, 1},
    {u"One line, character break", 0, 0},
};

typedef struct {
  const CHAR16 *Text;
  INT32 Mode;
} ALIGN_SAMPLE;

const ALIGN_SAMPLE kAlignSamples[] = {
    {u"Left aligned", 0},
    {u"Centred", 1},
    {u"Right aligned", 2},
};

// One string per language of the driver's string package: its language name.
const CHAR16 *const kLanguages[] = {
    u"en-US: English", u"fr-FR: Français", u"zh-cht: 繁體中文", u"chs: 简体中文", u"ja-JP: 日本語",
    u"de-DE: Deutsch", u"es-ES: Español",  u"ru-RU: Русский",   u"ko-KR: 한국어",
};

// Three colour escapes (red, green and blue codes) inside one text; the screen shows the
// text without them.
const CHAR16 kEscapes[] = u"Colour escapes: \x1b[0;31;40mred \x1b[0;32;40mgreen \x1b[0;34;40mblue";

const CHAR16 kCaretText[] = u"Caret: LEFT and RIGHT move it";
const CHAR16 kHoverText[] = u"Hover here for a tip";
const CHAR16 kTipText[] = u"A hover tip beside the pointer";

// Writes "Caret index: N" for the edited line's caret.
VOID ShowCaretIndex(GALLERY *G) {
  const CHAR16 Prefix[] = u"Caret index: ";
  CHAR16 *Out = G->State.CaretLabelText;
  UINT32 At = 0;
  for (; Prefix[At] != 0; At++) Out[At] = Prefix[At];
  UINT32 Index = G->State.CaretText != nullptr ? G->State.CaretText->CaretIndex : 0;
  if (Index >= 10) Out[At++] = (CHAR16)(u'0' + Index / 10 % 10);
  Out[At++] = (CHAR16)(u'0' + Index % 10);
  Out[At] = 0;
  if (G->State.CaretLabel != nullptr) G->State.CaretLabel->LayoutText(Out);
}

// The edited line: focusable; LEFT and RIGHT move the caret of its text.
class CCaretField final : public CElement {
 public:
  BOOLEAN HandleKey(UINT32 Action) override {
    CTextElement *Text = gGallery->State.CaretText;
    if (Text == nullptr) return FALSE;
    UINT16 Last = (UINT16)(sizeof(kCaretText) / sizeof(CHAR16) - 1);
    if (Action == ACTION_LEFT && Text->CaretIndex > 0) {
      Text->CaretIndex--;
    } else if (Action == ACTION_RIGHT && Text->CaretIndex < Last) {
      Text->CaretIndex++;
    } else {
      return FALSE;
    }
    Text->Widget->Invalidate();
    ShowCaretIndex(gGallery);
    return TRUE;
  }
  VOID OnFocusIn() override { Widget->SetBackgroundColor(0xFF3A5A8Cu); }
  VOID OnFocusOut() override { Widget->SetBackgroundColor(TEXT_BOX_COLOUR); }
};

// The field under which the hover tip shows, beside the pointer, while the pointer is on it.
class CHoverField final : public CElement {
 public:
  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {
    CHoverTip *Tip = gGallery->HoverTip;
    if (Tip == nullptr || Tip->Widget == nullptr) return;
    if (!Tip->Widget->GetVisible()) {
      // Wide enough for the tip on one line; the tip sizes its height to the text.
      Tip->Widget->SetWidth(GalleryX(240));
      Tip->SetText(kTipText);
    }
    Tip->Widget->SetX(Widget->GetScreenX() + X + 16);
    Tip->Widget->SetY(Widget->GetScreenY() + Y + 20);
    Tip->Widget->SetVisible(1);
    Tip->Widget->BringToFront();
    CWidget *Cursor = gGallery->Cursor != nullptr ? gGallery->Cursor->Widget : nullptr;
    if (Cursor != nullptr) Cursor->BringToFront();
  }
  VOID OnPointerLeave(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {
    CHoverTip *Tip = gGallery->HoverTip;
    if (Tip != nullptr && Tip->Widget != nullptr) Tip->Widget->SetVisible(0);
  }
  VOID OnPointerDown(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}
  VOID OnPointerUp(INT32 X, INT32 Y, UINT32 Flags, CWidget *Target) override {}
};

EFI_STATUS BuildWrapModes(CWidget *Panel) {
  if (GalleryAddLabel(Panel, 16, 0, 480, 24, u"Wrap modes", TEXT_COLOUR, 20) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < ARRAY_SIZE(kWrapSamples); i++) {
    INT32 X = 16 + (INT32)(i % 2) * 244, Y = 30 + (INT32)(i / 2) * 120;
    if (GalleryAddLabel(Panel, X, Y, 232, 20, kWrapSamples[i].Caption, CAPTION_COLOUR, 14) == nullptr)
      return EFI_OUT_OF_RESOURCES;
    CWidget *Box = GalleryAddPlain(Panel, X, Y + 22, 232, 88, TEXT_BOX_COLOUR);
    if (Box == nullptr) return EFI_OUT_OF_RESOURCES;
    CTextElement *Text = GalleryAddLabel(Box, 4, 2, 224, 84, kSample, TEXT_COLOUR, 16);
    if (Text == nullptr) return EFI_OUT_OF_RESOURCES;
    Text->MultiLine = kWrapSamples[i].MultiLine;
    Text->WordWrap = kWrapSamples[i].WordWrap;
    Text->VerticalMode = 0;
    Text->LayoutText(kSample);
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildStyles(GALLERY *G, GALLERY_SCREEN *Screen, CWidget *Panel) {
  for (UINT32 i = 0; i < ARRAY_SIZE(kAlignSamples); i++) {
    CWidget *Box = GalleryAddPlain(Panel, 16, 272 + (INT32)i * 34, 476, 30, TEXT_BOX_COLOUR);
    if (Box == nullptr) return EFI_OUT_OF_RESOURCES;
    CTextElement *Text = GalleryAddLabel(Box, 4, 0, 468, 30, kAlignSamples[i].Text, TEXT_COLOUR, 16);
    if (Text == nullptr) return EFI_OUT_OF_RESOURCES;
    Text->HorizontalMode = kAlignSamples[i].Mode;
    Text->LayoutText(kAlignSamples[i].Text);
  }
  CTextElement *Glow = GalleryAddLabel(Panel, 16, 378, 476, 36, u"Glowing text", 0xFFFFFFFFu, 22);
  if (Glow == nullptr) return EFI_OUT_OF_RESOURCES;
  Glow->GlowSize = 6;
  Glow->GlowColor = 0xFF2D9CFFu;
  Glow->Widget->SetGlow(1);
  Glow->LayoutText(u"Glowing text");
  if (GalleryAddLabel(Panel, 16, 420, 476, 30, kEscapes, TEXT_COLOUR, 16) == nullptr)
    return EFI_OUT_OF_RESOURCES;

  CCaretField *Field = new CCaretField();
  if (Field == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *FieldWidget = GalleryAddWidget(Panel, 16, 456, 476, 32, TEXT_BOX_COLOUR, Field);
  if (FieldWidget == nullptr) return EFI_OUT_OF_RESOURCES;
  FieldWidget->SetHasContent(1);
  FieldWidget->SetFocusable(1);
  FieldWidget->SetEnabled(1);
  FieldWidget->SetAcceptsPointer(1);
  CTextElement *Caret = GalleryAddLabel(FieldWidget, 6, 0, 464, 32, kCaretText, TEXT_COLOUR, 16);
  if (Caret == nullptr) return EFI_OUT_OF_RESOURCES;
  Caret->CaretShown = 1;
  Caret->CaretIndex = 7;
  Caret->LayoutText(kCaretText);
  G->State.CaretText = Caret;
  G->State.CaretLabel = GalleryAddLabel(Panel, 528, 456, 480, 32, u"Caret index: 7", CAPTION_COLOUR, 16);
  if (G->State.CaretLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  ShowCaretIndex(G);
  GalleryAddFocusTarget(Screen, FieldWidget, u"Caret field");

  CHoverField *Hover = new CHoverField();
  if (Hover == nullptr) return EFI_OUT_OF_RESOURCES;
  CWidget *HoverWidget = GalleryAddWidget(Panel, 16, 500, 476, 40, 0xFF34405Au, Hover);
  if (HoverWidget == nullptr) return EFI_OUT_OF_RESOURCES;
  HoverWidget->SetHasContent(1);
  HoverWidget->SetAcceptsPointer(1);
  CTextElement *HoverLabel = GalleryAddLabel(HoverWidget, 0, 0, 476, 40, kHoverText, TEXT_COLOUR, 16);
  if (HoverLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  HoverLabel->HorizontalMode = 1;
  HoverLabel->LayoutText(kHoverText);
  return EFI_SUCCESS;
}

EFI_STATUS BuildLanguages(CWidget *Panel) {
  if (GalleryAddLabel(Panel, 528, 0, 480, 24, u"Nine languages", TEXT_COLOUR, 20) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  for (UINT32 i = 0; i < ARRAY_SIZE(kLanguages); i++) {
    if (GalleryAddLabel(Panel, 528, 32 + (INT32)i * 34, 480, 30, kLanguages[i], TEXT_COLOUR, 18) ==
        nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS BuildTextScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  EFI_STATUS Status = BuildWrapModes(Panel);
  if (!EFI_ERROR(Status)) Status = BuildStyles(Gallery, Screen, Panel);
  if (!EFI_ERROR(Status)) Status = BuildLanguages(Panel);
  return Status;
}
