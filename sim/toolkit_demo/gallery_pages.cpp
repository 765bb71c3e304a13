// The gallery's page-container screen: a page container, a setup page container and an
// animated page container side by side, each holding three push buttons (the setup page
// through a sub-page, as the setup's pages hold theirs). UP and DOWN move the focus among
// a page's buttons (wrapping at the ends); a click moves it to any button. The setup page
// reports the focused button of its sub-page to its owner, which shows it below. Each
// time the screen is shown the three pages slide in from the right.
#include "sim/toolkit_demo/gallery.h"

#include "toolkit/widgets/page_container.h"
#include "toolkit/widgets/push_button.h"

namespace {

#define TEXT_COLOUR 0xFFF0F0F0u
#define PAGE_COLOUR 0xFF263248u

// Where the pages stand once in (design pixels of the panel).
const INT32 kPageHomeY = 40;
const INT32 kPageHomeX[3] = {16, 352, 688};
const INT32 kAnimatedHomeX = 688;

typedef struct {
  const CHAR16 *Caption;
  const CHAR16 *Buttons[3];
} PAGE_SAMPLE;

const PAGE_SAMPLE kPages[] = {
    {u"Page container", {u"Page button 1", u"Page button 2", u"Page button 3"}},
    {u"Setup page container", {u"Setup button 1", u"Setup button 2", u"Setup button 3"}},
    {u"Animated page container", {u"Animated button 1", u"Animated button 2", u"Animated button 3"}},
};

// A page container of class T at the design geometry, navigation wrapping at the ends.
template <typename T>
T *AddPage(CWidget *Panel, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  T *Page = new T(Panel);
  if (Page == nullptr) return nullptr;
  CWidget *Visual = Page->Widget;
  if (Visual == nullptr) {
    Page->DeletingDestructor(1);
    return nullptr;
  }
  Visual->SetX(GalleryX(X));
  Visual->SetY(GalleryY(Y));
  Visual->SetWidth(GalleryX(Width));
  Visual->SetHeight(GalleryY(Height));
  Visual->SetBackgroundColor(PAGE_COLOUR);
  Visual->SetHasContent(1);
  Page->NavigationMode = PAGE_NAV_WRAP;
  // The visual widget holds the page from here on.
  Page->SetWidget(nullptr);
  return Page;
}

// The setup page's owner: event 30 names the sub-page's focused button by its binding
// (the gallery binds each of those buttons to its label).
UINT32 gSetupPageBinding[2] = {0, 0x5350};
VOID OnSetupPageReport(VOID *Binding, INT32 *EventCode, VOID *Data) {
  GALLERY *G = gGallery;
  if (G == nullptr || EventCode == nullptr || *EventCode != WIDGET_EVENT_FOCUS_MOVED || Data == nullptr) return;
  const CHAR16 Prefix[] = u"Reported: ";
  const CHAR16 *Name = (const CHAR16 *)Data;
  UINT32 At = 0, Room = ARRAY_SIZE(G->State.ReportText);
  for (UINT32 i = 0; Prefix[i] != 0 && At + 1 < Room; i++) G->State.ReportText[At++] = Prefix[i];
  for (UINT32 i = 0; Name[i] != 0 && At + 1 < Room; i++) G->State.ReportText[At++] = Name[i];
  G->State.ReportText[At] = 0;
  if (G->State.ReportLabel != nullptr) G->State.ReportLabel->LayoutText(G->State.ReportText);
}

EFI_STATUS FillPage(GALLERY *G, GALLERY_SCREEN *Screen, CPageContainer *Page, const PAGE_SAMPLE &Sample,
                    BOOLEAN SubPage) {
  CWidget *Inside = Page->GetChildParent();
  if (Inside == nullptr) Inside = Page->Widget;
  if (GalleryAddLabel(Inside, 12, 8, 296, 28, Sample.Caption, TEXT_COLOUR, 18) == nullptr)
    return EFI_OUT_OF_RESOURCES;
  INT32 Top = 52;
  if (SubPage) {
    // The setup page moves no focus itself: its sub-page does, and it reports the moves.
    CPageContainer *Sub = AddPage<CPageContainer>(Inside, 0, 40, 320, 190);
    if (Sub == nullptr) return EFI_OUT_OF_RESOURCES;
    Inside = Sub->GetChildParent() != nullptr ? Sub->GetChildParent() : Sub->Widget;
    Top = 12;
    Page->SetBinding(gSetupPageBinding);
    Page->SetActivateCallback(OnSetupPageReport);
    G->State.ReportLabel =
        GalleryAddLabel(Page->GetChildParent() != nullptr ? Page->GetChildParent() : Page->Widget, 12, 228, 296,
                        28, u"Reported: none", 0xFFFFD24Au, 16);
    if (G->State.ReportLabel == nullptr) return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 i = 0; i < 3; i++) {
    CPushButton *Button = GalleryAddButton(Inside, Screen, 20, Top + (INT32)i * 64, 280, 48, Sample.Buttons[i],
                                           Sample.Buttons[i], BUTTON_LAYOUT_TEXT, 0);
    if (Button == nullptr) return EFI_OUT_OF_RESOURCES;
    if (SubPage) Button->SetBinding((VOID *)Sample.Buttons[i]);
  }
  return EFI_SUCCESS;
}

// Entering the screen: every page slides in from one page width to the right.
// The animated page moves by its own move points: from one page width right of its home
// to its home, where it stays.
VOID SlidePagesIn(GALLERY *G) {
  for (UINT32 i = 0; i < 3; i++) {
    CPageContainer *Page = G->State.Pages[i];
    if (Page == nullptr || Page->Widget == nullptr) continue;
    Page->FinishSlideAnimation();
    Page->FadeOut = 0;
    if (i == 2) {
      CAnimatedPageContainer *Animated = static_cast<CAnimatedPageContainer *>(Page);
      CWidget *Visual = Page->Widget;
      Animated->FinalX = Animated->MoveEndX = GalleryX(kAnimatedHomeX);
      Animated->FinalY = Animated->MoveStartY = Animated->MoveEndY = GalleryY(kPageHomeY);
      Animated->MoveStartX = Animated->FinalX + Visual->GetWidth();
    }
    Page->StartSlideAnimation();
  }
}

}  // namespace

EFI_STATUS BuildPagesScreen(GALLERY *Gallery, GALLERY_SCREEN *Screen) {
  CWidget *Panel = Screen->Panel;
  if (GalleryAddLabel(Panel, 16, 0, 992, 24, u"UP and DOWN move the focus inside a page and wrap at its ends",
                      TEXT_COLOUR, 20) == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  Gallery->State.Pages[0] = AddPage<CPageContainer>(Panel, kPageHomeX[0], kPageHomeY, 320, 260);
  Gallery->State.Pages[1] = AddPage<CVaroSetupPageContainer>(Panel, kPageHomeX[1], kPageHomeY, 320, 260);
  Gallery->State.Pages[2] = AddPage<CAnimatedPageContainer>(Panel, kPageHomeX[2], kPageHomeY, 320, 260);
  for (UINT32 i = 0; i < 3; i++) {
    if (Gallery->State.Pages[i] == nullptr) return EFI_OUT_OF_RESOURCES;
    EFI_STATUS Status = FillPage(Gallery, Screen, Gallery->State.Pages[i], kPages[i], i == 1);
    if (EFI_ERROR(Status)) return Status;
  }
  Screen->OnShow = SlidePagesIn;
  return EFI_SUCCESS;
}
