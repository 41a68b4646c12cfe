// Building control trees from skins, and the skin value parsers.
#include <gtest/gtest.h>

#include <memory>

#include "client/kit/builder.h"
#include "client/kit/button.h"
#include "client/kit/containers.h"
#include "client/kit/gif_anim.h"
#include "client/kit/kit_test_support.h"
#include "client/kit/label.h"
#include "client/kit/list.h"
#include "client/kit/progress.h"
#include "client/kit/style.h"

namespace lanterna {
namespace {

// Each test runs on the test skin resources, so names like "Sample.xml" and "Item.xml" resolve
// through CPaintManagerUI::LoadResource.
class BuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { kittest::UseTestSkins(); }
};

// Records every class name the builder asks about, and makes a control only for "Surface".
class SurfaceCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(std::string_view className) override {
    asked.emplace_back(className);
    return className == "Surface" ? new kittest::TestSurface() : nullptr;
  }
  std::vector<std::string> asked;
};

TEST_F(BuilderTest, BuildsTheSampleSkinWithWindowAttributes) {
  CPaintManagerUI pm;
  SurfaceCallback callback;
  CDialogBuilder builder;
  // The callback is passed so the skin's <Surface> element can be built; without it, that element
  // would be skipped with a warning.
  CControlUI* root = builder.Create("Sample.xml", &callback, &pm);
  ASSERT_NE(root, nullptr) << builder.GetError();
  pm.AttachDialog(root);
  EXPECT_TRUE(builder.GetError().empty());
  EXPECT_TRUE(builder.GetWarnings().empty());
  EXPECT_EQ(pm.GetInitSize().cx, 360);
  EXPECT_EQ(pm.GetInitSize().cy, 200);
  EXPECT_EQ(pm.GetCaptionRect(), (UiRect{0, 0, 0, 32}));
  EXPECT_EQ(pm.GetMinInfo().cx, 200);
  ASSERT_TRUE(pm.GetFont(1).has_value());
  EXPECT_TRUE(pm.GetFont(1)->bold);
  EXPECT_EQ(pm.GetDefaultFont().size, 13);
  // Only one class reaches the callback, which shows that built-in tags are never offered to it
  // and that Surface appears once.
  EXPECT_EQ(callback.asked, std::vector<std::string>{"Surface"});

  struct Expect {
    const char* name;
    const char* cls;
  };
  // Each name must resolve to the expected class and be bound to pm, which checks that
  // AttachDialog gave every nested control its manager.
  for (const Expect& e : {Expect{"Root", "VerticalLayoutUI"}, Expect{"Title", "LabelUI"},
                          Expect{"closebtn", "ButtonUI"}, Expect{"Pages", "TabLayoutUI"},
                          Expect{"Output", "TextUI"}, Expect{"Progress", "ProgressUI"},
                          Expect{"NoClose", "OptionUI"}, Expect{"DownloadList", "ListUI"},
                          Expect{"Loading", "GifAnimUI"}, Expect{"Surface", "DrawSurfaceUI"}}) {
    SCOPED_TRACE(e.name);
    CControlUI* control = pm.FindControl(e.name);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClass(), e.cls);
    EXPECT_EQ(control->GetManager(), &pm);
  }
  EXPECT_EQ(pm.FindControl("closeBTN"), nullptr);  // lookups are exact
  EXPECT_EQ(pm.FindControl("Title")->GetText(), "Sample");
  EXPECT_EQ(pm.FindControl("closebtn")->GetToolTip(), "Close");
  EXPECT_EQ(pm.FindControl("Title")->GetPadding().left, 8);
  EXPECT_EQ(pm.FindControl("TitleBar")->GetFixedHeight(), 32);
  EXPECT_EQ(pm.FindControl("TitleBar")->GetBkColor(), 0xFF202126u);
  EXPECT_EQ(static_cast<CProgressUI*>(pm.FindControl("Progress"))->GetValue(), 40);
  EXPECT_EQ(static_cast<CTabLayoutUI*>(pm.FindControl("Pages"))->GetCurSel(), 0);
  EXPECT_EQ(pm.FindControl("okbutton")->GetVirtualWnd(), "Footer");  // inherited from its layout
  EXPECT_EQ(pm.FindControl("Title")->GetVirtualWnd(), "");
  EXPECT_TRUE(static_cast<CGifAnimUI*>(pm.FindControl("Loading"))->HasFrames());
  auto* option = static_cast<COptionUI*>(pm.FindControl("NoClose")->GetInterface("Option"));
  ASSERT_NE(option, nullptr);
  EXPECT_TRUE(option->IsSelected());
  // A label does not answer the "Option" interface, so casting through GetInterface stays null for
  // non-options.
  EXPECT_EQ(pm.FindControl("Title")->GetInterface("Option"), nullptr);
}

TEST_F(BuilderTest, ReportsBrokenSkinsClearly) {
  struct Case {
    const char* skin;
    const char* error;
  };
  // Errors are matched by substring. The resource-name cases also check that the label prefix is
  // the skin name.
  for (const Case& c :
       {Case{"Broken.xml", "Broken.xml: XML error at offset"},
        Case{"Missing.xml", "Missing.xml: resource \"Missing.xml\" not found"},
        Case{"<Window size=\"1,1\"><Font id=\"0\"/></Window>", "the skin holds no control"},
        Case{"<Window><Nothing/></Window>", "root element <Nothing> is not a control"},
        Case{"not xml at all", "resource \"not xml at all\" not found"}}) {
    SCOPED_TRACE(c.skin);
    CPaintManagerUI pm;
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(c.skin, nullptr, &pm), nullptr);
    EXPECT_NE(builder.GetError().find(c.error), std::string::npos) << builder.GetError();
  }
}

TEST_F(BuilderTest, SkipsUnknownElementsWithAWarning) {
  CDialogBuilder builder;
  // The result is held in a unique_ptr because it is never attached to a manager, so the test owns
  // it.
  std::unique_ptr<CControlUI> root(
      builder.Create("<VerticalLayout><WkeWebkit name=\"Webkit\"><Label "
                     "name=\"inner\"/></WkeWebkit><Label name=\"after\">"
                     "<Label name=\"child\"/></Label></VerticalLayout>"));
  ASSERT_NE(root, nullptr);
  // Only "after" is a child. The unknown <WkeWebkit> is dropped with its inner Label, and the
  // Label nested in a Label is not built.
  ASSERT_EQ(root->GetCount(), 1);
  EXPECT_EQ(root->GetItemAt(0)->GetName(), "after");
  // There are exactly two warnings: one for the unknown element and one for the child of a
  // non-container. The inner Label of the skipped element adds none.
  ASSERT_EQ(builder.GetWarnings().size(), 2u);
  EXPECT_NE(builder.GetWarnings()[0].find("<WkeWebkit>"), std::string::npos);
  EXPECT_NE(builder.GetWarnings()[1].find("<Label> inside <Label>"), std::string::npos);
}

TEST_F(BuilderTest, ListItemsFromAnItemSkin) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  pm.AttachDialog(builder.Create("Sample.xml", nullptr, &pm));
  auto* list = static_cast<CListUI*>(pm.FindControl("DownloadList"));
  ASSERT_NE(list, nullptr);
  for (const char* file : {"a.bin", "b.bin", "c.bin"}) {
    CDialogBuilder itemBuilder;
    // Each item gets a new builder, and every Create also resets errors and warnings. Passing pm
    // does not touch the window attributes, because pm already has a root.
    CControlUI* item = itemBuilder.Create("Item.xml", nullptr, &pm);
    ASSERT_NE(item, nullptr) << itemBuilder.GetError();
    EXPECT_EQ(item->GetClass(), "ListContainerElementUI");
    pm.FindSubControlByName(item, "Filename")->SetText(file);
    pm.FindSubControlByName(item, "Control")
        ->SetUserData(std::u16string(u"key-") + char16_t(file[0]));
    ASSERT_TRUE(list->Add(item));
  }
  // An item skin does not change the window's attributes.
  EXPECT_EQ(pm.GetInitSize().cx, 360);
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(pm.FindSubControlByName(list->GetItemAt(1), "Control")->GetUserData(), "key-b");
  EXPECT_EQ(pm.FindSubControlByName(list->GetItemAt(1), "Filename")->GetManager(), &pm);
  EXPECT_TRUE(list->SelectItem(2));
  EXPECT_EQ(list->GetCurSel(), 2);
  EXPECT_TRUE(list->Remove(list->GetItemAt(2)));
  // Removing the selected item leaves the list with no selection, not with a neighbouring item
  // selected.
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_FALSE(list->Remove(pm.FindControl("Title")));  // not an item of the list
  // Out-of-range selection fails, since only two items are left.
  EXPECT_FALSE(list->SelectItem(5));
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
}

TEST_F(BuilderTest, TabLayoutSelection) {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  pm.AttachDialog(builder.Create("Sample.xml", nullptr, &pm));
  auto* tabs = static_cast<CTabLayoutUI*>(pm.FindControl("Pages"));
  EXPECT_TRUE(tabs->SelectItem(1));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  // Pages holds exactly two pages: index 1 selects, while 2 and -1 are out of range and leave the
  // selection unchanged.
  EXPECT_FALSE(tabs->SelectItem(2));
  EXPECT_FALSE(tabs->SelectItem(-1));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  // Selecting by control goes through GetItemIndex, so "Page0" maps to index 0.
  EXPECT_TRUE(tabs->SelectItem(pm.FindControl("Page0")));
  EXPECT_EQ(tabs->GetCurSel(), 0);
}

// ParseColor takes 6 or 8 hex digits with an optional '#', and six digits get full alpha (#202126
// becomes 0xFF202126). ParseRect fills missing parts with 0 and allows spaces. ParseInt returns
// the given fallback when the text is not a number.
TEST(SkinValuesTest, ParsesColoursRectsAndImages) {
  using kitstyle::ParseColor;
  EXPECT_EQ(ParseColor("#FF202126"), 0xFF202126u);
  EXPECT_EQ(ParseColor("#202126"), 0xFF202126u);
  EXPECT_EQ(ParseColor("80ff0000"), 0x80FF0000u);
  for (const char* bad : {"", "#", "#12345", "#GG0000", "#FF2021260"})
    EXPECT_FALSE(ParseColor(bad).has_value()) << bad;
  EXPECT_EQ(kitstyle::ParseRect("1,2,3,4"), (UiRect{1, 2, 3, 4}));
  EXPECT_EQ(kitstyle::ParseRect("5, 6"), (UiRect{5, 6, 0, 0}));
  EXPECT_EQ(kitstyle::ParseInt("x", 7), 7);
  EXPECT_EQ(kitstyle::ParseInt("-3"), -3);

  kitstyle::ImageSpec plain = kitstyle::ParseImageSpec("Common/Logo.png");
  EXPECT_EQ(plain.file, "Common/Logo.png");
  EXPECT_FALSE(plain.source.has_value());
  kitstyle::ImageSpec full =
      kitstyle::ParseImageSpec("file='Common/Pause.png' source='16,0,32,16' dest='0,0,16,16'");
  EXPECT_EQ(full.file, "Common/Pause.png");
  EXPECT_EQ(full.source, (UiRect{16, 0, 32, 16}));
  EXPECT_EQ(full.dest, (UiRect{0, 0, 16, 16}));
}

}  // namespace
}  // namespace lanterna
