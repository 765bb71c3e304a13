// The fixture of the advanced-mode navigation tests: the board's form sets parsed on a
// simulated machine with the driver's own strings, and a screen as the setup starts it (the
// root in the repaint manager, the content widget with the shared event handler and the
// page layer under it, the hover tip and the pointer cursor on the root). Every test ends
// with its widgets and trees gone, the toolkit released, the front-end and navigation
// state reset and the pool as it was before the machine started.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/pool.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/option_lists.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/pages/advanced_navigation.h"
#include "tests/forms_support/board_fixture.h"
#include "tests/forms_support/forms_fixture.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/focus_manager.h"
#include "toolkit/input_router.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/screen_surface.h"
#include "toolkit/toolkit_services.h"
#include "toolkit/widget.h"
#include "toolkit/widgets/text_element.h"

namespace nav_test {

class NavTest : public forms_test::FormsTest {
 protected:
  void SetUp() override {
    const fwtools::TemplateModel *board = forms_test::BoardFormsTemplate();
    ASSERT_NE(board, nullptr);
    template_model = *board;
    FormsTest::SetUp();
    ASSERT_EQ(LocateHiiProtocols(), EFI_SUCCESS);
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    std::vector<uint8_t> list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(list.empty());
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
    forms_test::StartBoard(*machine);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
    ResetFrontEndState();
    ResetAdvancedNavigation();
    gScaleX = 1.0f;
    gScaleY = 1.0f;
    MakeScreen();
  }

  void TearDown() override {
    for (LAYOUT_NODE *n : trees) FreeLayoutTree(n);
    trees.clear();
    if (content != nullptr) {
      content->SetEventHandler(nullptr);
      GetDefaultEventHandler()->Widget = nullptr;
    }
    if (screen != nullptr) screen->DeletingDestructor(1);
    screen = nullptr;
    ReleaseToolkitServices();
    ResetFrontEndState();
    ResetAdvancedNavigation();
    FreeOptionListCaches();
    FreePlatformLanguages();
    FreeBootOptionTables();
    CurrentLegacyGroup = nullptr;
    gHideNamelessEntries = 0;
    FormsTest::TearDown();
  }

  void MakeScreen() {
    screen = CreateWidget(nullptr);
    screen->SetWidth(kWidth);
    screen->SetHeight(kHeight);
    screen->SetHasContent(0);
    ASSERT_EQ(GetRepaintManager()->InstallRoot(screen), EFI_SUCCESS);
    GetScreenSurface()->ScreenWidth = kWidth;
    GetScreenSurface()->ScreenHeight = kHeight;
    content = CreateWidget(screen);
    content->SetWidth(kWidth);
    content->SetHeight(kHeight);
    CEventHandler *handler = GetDefaultEventHandler();
    content->SetEventHandler(handler);
    handler->RootWidget = screen;
    handler->ScreenWidth = kWidth;
    handler->ScreenHeight = kHeight;
    gPageLayerWidget = CreateWidget(content);
    gPageLayerWidget->SetWidth(kWidth);
    gPageLayerWidget->SetHeight(kHeight);
    tip = new CHoverTip(screen);
    ASSERT_NE(tip->Widget, nullptr);
    tip->SetWidget(nullptr);
    cursor = new CCursorImage(screen);
    ASSERT_NE(cursor->Widget, nullptr);
    cursor->SetWidget(nullptr);
    handler->HoverTipElement = tip;
    handler->CursorElement = cursor;
    GetRepaintManager()->HoverTipWidget = tip->Widget;
    GetRepaintManager()->CursorWidget = cursor->Widget;
    gHoverTipWidget = tip->Widget;
    GetInputRouter();  // the focus manager listens for keys
  }

  void PointerAt(INT32 x, INT32 y) {
    cursor->Widget->SetX(x);
    cursor->Widget->SetY(y);
  }

  static CWidget *Focused() { return GetInputRouter()->FocusManager->GetFocusedWidget(); }

  static std::u16string TipText(const CHoverTip *t) {
    return t->TipText != nullptr ? std::u16string((const char16_t *)t->TipText) : u"";
  }

  // A tree freed by the fixture.
  LAYOUT_NODE *Keep(LAYOUT_NODE *n) {
    trees.push_back(n);
    return n;
  }

  static constexpr INT32 kWidth = 1024;
  static constexpr INT32 kHeight = 768;
  CWidget *screen = nullptr;
  CWidget *content = nullptr;
  CHoverTip *tip = nullptr;
  CCursorImage *cursor = nullptr;
  std::vector<LAYOUT_NODE *> trees;
};

}  // namespace nav_test
