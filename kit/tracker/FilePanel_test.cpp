// File panels on the headless display: answers, the state kept between showings, withdrawal.
#include <gtest/gtest.h>

#include "FilePanel.h"
#include "HeadlessTestSupport.h"
#include "WindowRoster.h"

namespace {

using ts_test::HeadlessTest;
using ts_test::Inbox;
using ts_test::InboxWindow;

class FilePanelTest : public HeadlessTest {
protected:
    FilePanelTest()
    {
        window = new InboxWindow(BRect(100, 100, 400, 300), "owner", inbox);
        ShowWindow(window);
        target = BMessenger(nullptr, window);
    }
    ~FilePanelTest() override { QuitAndWait(window); }

    // The one panel on the screen; fails the test when there is none or more.
    kit::HeadlessDisplay::OpenPanelInfo ShownPanel()
    {
        std::vector<kit::HeadlessDisplay::OpenPanelInfo> panels = fDisplay.Panels();
        EXPECT_EQ(panels.size(), 1u);
        return panels.empty() ? kit::HeadlessDisplay::OpenPanelInfo() : panels[0];
    }

    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    InboxWindow* window;
    BMessenger target;
};

TEST_F(FilePanelTest, ASavePanelAnswersAndResumesWhereThePersonLeftIt)
{
    entry_ref start("/home/someone/Music/");
    BFilePanel panel(B_SAVE_PANEL, &target, &start, B_FILE_NODE, false, nullptr, nullptr, false, true);
    panel.SetSaveText(".m3u");
    panel.Show();
    EXPECT_TRUE(panel.IsShowing());
    kit::HeadlessDisplay::OpenPanelInfo shown = ShownPanel();
    EXPECT_EQ(shown.request.mode, B_SAVE_PANEL);
    EXPECT_EQ(shown.request.folder, "/home/someone/Music/");
    EXPECT_EQ(shown.request.saveText, ".m3u");

    ASSERT_EQ(fDisplay.SavePanel(0, "/home/someone/lists", "party.m3u"), B_OK);
    ASSERT_TRUE(inbox->WaitFor(B_SAVE_REQUESTED));
    BMessage answer = inbox->Messages().back();
    entry_ref directory;
    const char* name = nullptr;
    ASSERT_EQ(answer.FindRef("directory", &directory), B_OK);
    ASSERT_EQ(answer.FindString("name", &name), B_OK);
    EXPECT_EQ(directory.path, "/home/someone/lists");
    EXPECT_STREQ(name, "party.m3u");
    EXPECT_FALSE(panel.IsShowing());   // hidden when done
    EXPECT_TRUE(fDisplay.Panels().empty());

    // Shown again: the folder moved to and the name typed, not the start values.
    panel.Show();
    shown = ShownPanel();
    EXPECT_EQ(shown.request.folder, "/home/someone/lists");
    EXPECT_EQ(shown.request.saveText, "party.m3u");
    // A cancel keeps where the person went too, and says so to the target.
    kit::PanelAnswer cancel;
    cancel.folder = "/tmp/elsewhere";
    cancel.name = "draft.m3u";
    ASSERT_EQ(fDisplay.AnswerPanel(0, cancel), B_OK);
    ASSERT_TRUE(inbox->WaitFor(B_CANCEL));
    EXPECT_EQ(inbox->Count(B_SAVE_REQUESTED), 1);
    panel.Show();
    EXPECT_EQ(ShownPanel().request.folder, "/tmp/elsewhere");
    EXPECT_EQ(ShownPanel().request.saveText, "draft.m3u");
    fDisplay.CancelPanel(0);
}

TEST_F(FilePanelTest, AFolderPanelAnswersWithRefs)
{
    BFilePanel panel(B_OPEN_PANEL, &target, nullptr, B_DIRECTORY_NODE, false, nullptr, nullptr, false, true);
    panel.Show();
    kit::HeadlessDisplay::OpenPanelInfo shown = ShownPanel();
    EXPECT_EQ(shown.request.mode, B_OPEN_PANEL);
    EXPECT_EQ(shown.request.nodeFlavors, uint32(B_DIRECTORY_NODE));
    EXPECT_FALSE(shown.request.multipleSelection);
    EXPECT_EQ(shown.request.folder, "");   // the home folder

    const std::string odd = "/data/m\xfcsik \"live\"";
    ASSERT_EQ(fDisplay.OpenPanelChoose(0, {odd}, "/data"), B_OK);
    ASSERT_TRUE(inbox->WaitFor(B_REFS_RECEIVED));
    entry_ref ref;
    ASSERT_EQ(inbox->Messages().back().FindRef("refs", &ref), B_OK);
    EXPECT_EQ(ref.path, odd);   // the bytes as chosen
    EXPECT_NE(inbox->Messages().back().FindRef("refs", 1, &ref), B_OK);
    panel.Show();
    EXPECT_EQ(ShownPanel().request.folder, "/data");
    fDisplay.CancelPanel(0);
}

TEST_F(FilePanelTest, DeletingAShownPanelWithdrawsItAndLateAnswersGoNowhere)
{
    // An answer given after the panel is gone: the display kept the callback.
    struct Keeper : kit::HeadlessDisplay {
        std::function<void(const kit::PanelAnswer&)> kept;
        void OpenPanel(int32 panel, const kit::PanelRequest& request,
            std::function<void(const kit::PanelAnswer&)> answer) override
        {
            kept = answer;
            kit::HeadlessDisplay::OpenPanel(panel, request, std::move(answer));
        }
    };
    Keeper keeper;
    kit::set_display(&keeper);
    {
        BFilePanel panel(B_SAVE_PANEL, &target);
        panel.Show();
        EXPECT_EQ(keeper.Panels().size(), 1u);
    }
    EXPECT_TRUE(keeper.Panels().empty());
    ASSERT_TRUE(keeper.kept);
    kit::PanelAnswer late;
    late.confirmed = true;
    late.folder = "/tmp";
    late.name = "x.m3u";
    keeper.kept(late);
    kit::set_display(&fDisplay);
    ASSERT_TRUE(fDisplay.WaitIdle(window->LooperToken()));
    EXPECT_EQ(inbox->Count(B_SAVE_REQUESTED), 0);
}

// The program lives on while a panel shows: it has a place on the roster until it is answered,
// hidden or deleted.
TEST_F(FilePanelTest, APanelIsOnTheRosterWhileItShows)
{
    const int32 before = kit::roster_count();
    {
        BFilePanel panel(B_OPEN_PANEL, &target);
        panel.Show();
        EXPECT_EQ(kit::roster_count(), before + 1);
        ASSERT_EQ(fDisplay.CancelPanel(0), B_OK);
        EXPECT_EQ(kit::roster_count(), before);
        panel.Show();
        panel.Hide();
        EXPECT_EQ(kit::roster_count(), before);
        panel.Show();
        EXPECT_EQ(kit::roster_count(), before + 1);
    }
    EXPECT_EQ(kit::roster_count(), before);
}

} // namespace
