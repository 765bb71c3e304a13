// Widgets' image setters through the cache: an image that does not load still gives the
// widget the placeholder (never null), with its size recorded; pixels are made at the
// widget's size.
#include <functional>

#include "tests/toolkit_images/image_fixture.h"
#include "toolkit/widget.h"

namespace image_test {
namespace {

// Drives a widget's image setters for files, packaged images and raw pixels, and reads back the
// bitmap and the size the widget recorded. The fixture installs the widget image loader and makes
// one widget of 6 by 5 for each test. One test feeds the setters input that cannot load and
// expects the cache's placeholder; the other expects real images.
const EFI_GUID kToolkitSource = {0xCC5840D2, 0xD8EA, 0x459E, {0xBA, 0xF4, 0x34, 0x9A, 0xC7, 0x10, 0xEB, 0xBE}};

class WidgetImageTest : public ImageCacheTest {
 protected:
  void SetUp() override {
    ImageCacheTest::SetUp();
    InstallWidgetImageLoader();
    widget = CreateWidget(nullptr);
    ASSERT_NE(widget, nullptr);
    widget->SetWidth(6);
    widget->SetHeight(5);
  }
  // The widget was made after the pool baseline was taken, so it has to go before the base
  // TearDown releases the cache and compares the pool.
  void TearDown() override {
    widget->DeletingDestructor(1);
    ImageCacheTest::TearDown();
  }
  CWidget *widget = nullptr;
};

// No case installs a package provider, so the packaged image has nothing to answer for it. The
// real image is 3 by 3 and the placeholder 32 by 32, so a stale size shows up as well as a stale
// bitmap.
TEST_F(WidgetImageTest, AMissingImageGivesTheWidgetThePlaceholder) {
  struct Case {
    const char *what;
    std::function<void(CWidget *)> set;
  } cases[] = {
      {"missing file", [](CWidget *w) { w->SetImageFromPath(u"fs0:\\missing.png"); }},
      {"non-ASCII path", [](CWidget *w) { w->SetImageFromPath(u"fs0:\\b\u00E4d.png"); }},
      {"no path", [](CWidget *w) { w->SetImageFromPath(nullptr); }},
      {"packaged image without a provider", [](CWidget *w) { w->SetImageFromPackage(&kToolkitSource, 2560); }},
      {"firmware-volume file that is not there", [](CWidget *w) { w->SetImageFromPackage(&kToolkitSource, 0); }},
      {"pixels of length 0", [](CWidget *w) { w->SetImageFromPixels(&kToolkitSource, 0, &kToolkitSource); }},
  };
  files.files["fs0:\\real.png"] = SolidPng(3, 3, 0, 0, 0xFF);
  for (const Case &c : cases) {
    // A real image first, so that a setter that kept the old image would be seen.
    widget->SetImageFromPath(u"fs0:\\real.png");
    ASSERT_EQ(widget->ImageWidth, 3);
    c.set(widget);
    // Fetched after the setter has run and checked against null, so that the comparison below
    // cannot pass with two null pointers.
    SkBitmap *placeholder = GetImageCache()->Placeholder;
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(widget->GetImage(), placeholder) << c.what;
    EXPECT_EQ(widget->ImageWidth, 32) << c.what;
    EXPECT_EQ(widget->ImageHeight, 32) << c.what;
  }
}

TEST_F(WidgetImageTest, ImagesThatLoadReachTheWidgetWithTheirSize) {
  files.files["fs0:\\icon.png"] = SolidPng(12, 9, 0xFF, 0x80, 0);
  widget->SetImageFromPath(u"fs0:\\icon.png");
  ASSERT_NE(widget->GetImage(), GetImageCache()->Placeholder);
  EXPECT_EQ(widget->ImageWidth, 12);
  EXPECT_EQ(widget->ImageHeight, 9);

  // Raw pixels carry no dimensions: 30 pixels of 4 bytes make 120 bytes, which fit the widget's 6
  // by 5. The file before left ImageWidth at 12, so a result of 6 must come from the widget's own
  // width. The green is opaque, so premultiplying leaves its value unchanged.
  std::vector<uint32_t> pixels(6 * 5, 0xFF00FF00);
  const EFI_GUID name = {0x5, 0x6, 0x7, {8, 9, 10, 11, 12, 13, 14, 15}};
  widget->SetImageFromPixels(pixels.data(), pixels.size() * 4, &name);
  ASSERT_NE(widget->GetImage(), GetImageCache()->Placeholder);
  EXPECT_EQ(widget->ImageWidth, 6) << "made at the widget's width";
  EXPECT_EQ(widget->ImageHeight, 5);
  EXPECT_EQ(FirstPixel(widget->GetImage()), 0xFF00FF00u);
}

}  // namespace
}  // namespace image_test
