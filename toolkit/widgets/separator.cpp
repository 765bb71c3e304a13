// The separator widget and its line element.
#include "toolkit/widgets/separator.h"

#include "common/pool.h"
#include "toolkit/offscreen_surface.h"

// --- Line element ------------------------------------------------------------------------------

CSeparatorElement::CSeparatorElement(CWidget *Parent)
    : Style(SEPARATOR_STYLE_PLAIN), Orientation(SEPARATOR_ORIENTATION_HORIZONTAL) {
  CWidget *Own = CreateWidget(Parent);
  if (Own == nullptr) return;
  // The widget renders what this element draws.
  Own->SetHasContent(1);
  Own->SetEventHandler(this);
  if (Parent != nullptr) Parent->ForwardToLayout(Own);
}

VOID CSeparatorElement::DeletingDestructor(UINT32 Flags) {
  this->~CSeparatorElement();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// The line through the middle, as thick as the strip is across it.
static VOID DrawMiddleLine(SkCanvas *Canvas, SkPaint *Paint, INT32 Orientation, INT32 W, INT32 H) {
  if (Orientation == SEPARATOR_ORIENTATION_HORIZONTAL) {
    if (H >= 0) Paint->setStrokeWidth((SkScalar)H);
    const SkScalar Middle = (SkScalar)(H / 2);
    Canvas->drawLine(0, Middle, (SkScalar)W, Middle, *Paint);
  } else {
    if (W >= 0) Paint->setStrokeWidth((SkScalar)W);
    const SkScalar Middle = (SkScalar)(W / 2);
    Canvas->drawLine(Middle, 0, Middle, (SkScalar)H, *Paint);
  }
}

VOID CSeparatorElement::Draw(CSurfaceCanvas *Surface) {
  if (Surface == nullptr || !Surface->HasPixels() || Widget == nullptr) return;
  SkCanvas *Canvas = &Surface->Canvas;
  const INT32 W = Widget->GetWidth();
  const INT32 H = Widget->GetHeight();
  const UINT32 Color = Widget->GetForegroundColor();
  SkPaint Paint;
  Paint.setStyle(SkPaint::kStroke_Style);
  Paint.setAntiAlias(false);
  Paint.setColor(Color);

  SkPoint Centre;
  SkScalar Radius = 0;
  SkColor Colors[2] = {Color, 0x00000000};
  switch (Style) {
    case SEPARATOR_STYLE_EDGE:
      Paint.setStrokeWidth(0);
      if (Orientation == SEPARATOR_ORIENTATION_HORIZONTAL) {
        Canvas->drawLine(0, (SkScalar)(H - 1), (SkScalar)W, (SkScalar)(H - 1), Paint);
      } else {
        Canvas->drawLine((SkScalar)(W - 1), 0, (SkScalar)(W - 1), (SkScalar)H, Paint);
      }
      return;
    case SEPARATOR_STYLE_PLAIN:
      DrawMiddleLine(Canvas, &Paint, Orientation, W, H);
      return;
    case SEPARATOR_STYLE_FADE_LEFT:
      Centre.set((SkScalar)W, (SkScalar)(H / 2));
      Radius = (SkScalar)W;
      break;
    case SEPARATOR_STYLE_FADE_RIGHT:
      Centre.set(0, (SkScalar)(H / 2));
      Radius = (SkScalar)W;
      Colors[1] = Color & 0x00FFFFFFu;
      break;
    case SEPARATOR_STYLE_FADE_BOTH:
      Centre.set((SkScalar)(W / 2), (SkScalar)(H / 2));
      Radius = (SkScalar)(W / 2);
      break;
    default:
      return;
  }
  // A strip without width has no gradient: the line keeps the plain colour.
  if (Radius > 0) {
    SkShader *Shader = SkGradientShader::CreateRadial(Centre, Radius, Colors, nullptr, 2, SkShader::kClamp_TileMode);
    if (Shader != nullptr) {
      Paint.setShader(Shader);
      Shader->unref();
    }
  }
  DrawMiddleLine(Canvas, &Paint, Orientation, W, H);
}

// --- Separator widget ---------------------------------------------------------------------------

CSeparator::CSeparator(CWidget *Parent) : CWidgetBase(Parent), Line(nullptr) {
  if (Widget == nullptr || ContentWidget == nullptr) return;
  Line = new CSeparatorElement(ContentWidget);
  if (Line != nullptr && Line->Widget == nullptr) {
    // No widget holds it: the element goes at once.
    Line->DeletingDestructor(1);
    Line = nullptr;
  }
  if (Line != nullptr) Line->Widget->SetForegroundColor(SEPARATOR_DEFAULT_COLOR);
  PlaceLine();
}

CSeparator::~CSeparator() {
  // The separator's own reference; the line's widget holds (or held) the other.
  if (Line != nullptr) Line->SetWidget(nullptr);
  Line = nullptr;
}

VOID CSeparator::DeletingDestructor(UINT32 Flags) {
  this->~CSeparator();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// The line is a 2-pixel strip across the content at half the content's height. Every
// geometry change places it again, so the line stays centred whatever order the sizes
// and positions come in.
VOID CSeparator::PlaceLine() {
  if (Line == nullptr || Line->Widget == nullptr || ContentWidget == nullptr || Widget == nullptr) return;
  // A visual being destroyed has lost its children (the content and the line) before it
  // leaves its parent, which moves it once more: nothing is left to place then.
  if (Widget->GetFirstChild() != ContentWidget) return;
  CWidget *LineWidget = Line->Widget;
  LineWidget->SetX(0);
  LineWidget->SetY(ContentWidget->GetHeight() / 2);
  LineWidget->SetWidth(ContentWidget->GetWidth());
  LineWidget->SetHeight(SEPARATOR_LINE_HEIGHT);
}

INTN CSeparator::OnXChanged() {
  PlaceLine();
  return 0;
}

INTN CSeparator::OnYChanged() {
  PlaceLine();
  return 0;
}

INTN CSeparator::OnWidthChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetWidth(Widget->GetWidth() - 2 * PaddingX);
  PlaceLine();
  return 0;
}

INTN CSeparator::OnHeightChanged() {
  if (Widget == nullptr || ContentWidget == nullptr) return 0;
  ContentWidget->SetHeight(Widget->GetHeight() - 2 * PaddingY);
  PlaceLine();
  return 0;
}

VOID CSeparator::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  // The line takes the text colour given in the list; none, or 0, is white (the base's own
  // default text colour is not a line colour).
  UINT32 Color = 0;
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    UINT32 Value = 0;
    if (Record->Id == PROP_TEXT_COLOR && ReadPropertyU32(Record, &Value)) Color = Value;
  }
  if (Color == 0) Color = SEPARATOR_DEFAULT_COLOR;
  if (Line != nullptr && Line->Widget != nullptr) Line->Widget->SetForegroundColor(Color);
}

VOID CSeparator::SetState(INT32 NewState) {
  CWidgetBase::SetState(NewState);
  if (NewState == WIDGET_STATE_HIDDEN && Widget != nullptr) Widget->SetVisible(0);
}

CWidget *CSeparator::GetChildParent() {
  return Line != nullptr ? Line->Widget : nullptr;
}
