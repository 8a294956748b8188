// Controls and pop-up menus driven through the headless display.
#include <gtest/gtest.h>

#include "Button.h"
#include "CheckBox.h"
#include "HeadlessTestSupport.h"
#include "MenuItem.h"
#include "PopUpMenu.h"
#include "StringView.h"
#include "TextControl.h"
#include "View.h"
#include "Window.h"

namespace {

using ts_test::HeadlessTest;
using ts_test::Inbox;
using ts_test::InboxWindow;

// Drives controls and a context menu as a user would and checks both what the display shows and
// what messages arrive. Views are built before the window is shown; after that they belong to the
// window's thread, so the tests lock the window to read or change them. Actions go in through
// fDisplay, and their messages come out in an Inbox shared with the window or view. As the work
// happens on another thread, a test waits for a message, an idle window or an open pop-up before
// it checks the result. Each test ends by quitting its window.
class ControlTest : public HeadlessTest {
protected:
    ControlTest()
    {
        // The corner at (100, 100) is part of the screen position that the pop-up test expects.
        window = new InboxWindow(BRect(100, 100, 400, 245), "controls", inbox);
        top = new BView(window->Bounds(), nullptr, B_FOLLOW_ALL, 0);
        window->AddChild(top);
    }

    // Its initialiser runs before the constructor's body, which hands it to the window.
    std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>();
    InboxWindow* window;
    BView* top;
};

TEST_F(ControlTest, ACheckBoxClickTogglesThenInvokes)
{
    // What the window reads when the message comes, as a preferences window does.
    auto* box = new BCheckBox(BRect(10, 10, 290, 20), nullptr, "Close Window After Saving", new BMessage('qosv'));
    top->AddChild(box);
    // The frame asked for is 10 high, so this height comes from the constructor's FitHeight.
    EXPECT_EQ(box->Frame().Height(), fDisplay.GetMetrics().checkBoxHeight);
    int32 token = ShowWindow(window);

    ASSERT_EQ(fDisplay.Click(token, "Close Window After Saving"), B_OK);
    ASSERT_TRUE(inbox->WaitFor('qosv'));
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(fDisplay.View(token, box->Token())->value, B_CONTROL_ON);
    ASSERT_EQ(fDisplay.ClickView(token, box->Token()), B_OK);
    // The count is a running total: one message from each click, not two more.
    ASSERT_TRUE(inbox->WaitFor('qosv', 2));
    window->Lock();
    EXPECT_EQ(box->Value(), B_CONTROL_OFF);
    box->SetEnabled(false);
    window->Unlock();

    // A disabled box can be neither clicked nor toggled by a click already on its way.
    EXPECT_EQ(fDisplay.ClickView(token, box->Token()), B_NOT_ALLOWED);
    // Posted straight to the box, past the display's own refusal, to reach the check in
    // DisplayInput. Invoke alone would hold back the message, but only after the value had
    // flipped.
    BLooper::PostTo(token, box->Token(), BMessage(B_CONTROL_INVOKED));
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(inbox->Count('qosv'), 2);
    EXPECT_EQ(fDisplay.View(token, box->Token())->value, B_CONTROL_OFF);
    QuitAndWait(window);
}

TEST_F(ControlTest, ATextFieldReportsEveryChangeAndItsCommit)
{
    auto* field = new BTextControl(BRect(5, 78, 220, 88), nullptr, nullptr, "/music/", new BMessage('pldr'));
    // Two messages tell the cases apart: 'pldm' for a change of the text, 'pldr' for its commit.
    field->SetModificationMessage(new BMessage('pldm'));
    top->AddChild(field);
    // Only the bottom edge may differ from the frame asked for: FitHeight keeps the top at 78.
    EXPECT_EQ(field->Frame(), BRect(5, 78, 220, 78 + fDisplay.GetMetrics().textControlHeight));
    int32 token = ShowWindow(window);
    EXPECT_EQ(fDisplay.View(token, field->Token())->text, "/music/");

    ASSERT_EQ(fDisplay.TypeText(token, field->Token(), "/music/new"), B_OK);
    ASSERT_TRUE(inbox->WaitFor('pldm'));
    window->Lock();
    EXPECT_STREQ(field->Text(), "/music/new");
    window->Unlock();
    ASSERT_EQ(fDisplay.CommitText(token, field->Token()), B_OK);
    ASSERT_TRUE(inbox->WaitFor('pldr'));

    // Text set by the program is shown and reported like an edit.
    window->Lock();
    field->SetText("/chosen");
    window->Unlock();
    // Read with no wait, so the change must have reached the display by the time Unlock returns.
    EXPECT_EQ(fDisplay.View(token, field->Token())->text, "/chosen");
    // The first 'pldm' came from the typing, the second from SetText.
    ASSERT_TRUE(inbox->WaitFor('pldm', 2));
    QuitAndWait(window);
}

TEST_F(ControlTest, LabelsAndFontSizesReachTheDisplay)
{
    auto* title = new BStringView(BRect(45, 192, 200, 217), nullptr, "Tunestrand 1.2");
    title->SetFontSize(20);
    top->AddChild(title);
    auto* play = new BButton(BRect(200, 199, 270, 209), nullptr, "Play", new BMessage('play'));
    // Disabled before it is added, so the state must reach the display with the window's first
    // showing, not as a later change.
    play->SetEnabled(false);
    top->AddChild(play);
    int32 token = ShowWindow(window);

    kit::ViewState shown = *fDisplay.View(token, fDisplay.FindView(token, "Tunestrand 1.2"));
    EXPECT_EQ(shown.kind, kit::ViewKind::StringView);
    EXPECT_EQ(shown.fontSize, 20);
    EXPECT_EQ(shown.frame, BRect(45, 192, 200, 217));
    EXPECT_FALSE(fDisplay.View(token, play->Token())->enabled);
    EXPECT_EQ(fDisplay.Click(token, "Play"), B_NOT_ALLOWED);

    window->Lock();
    play->SetEnabled(true);
    title->SetText("Other");
    window->Unlock();
    EXPECT_TRUE(fDisplay.View(token, play->Token())->enabled);
    // The text changes but the view's token does not, so the new text must lead to the same view.
    EXPECT_EQ(fDisplay.FindView(token, "Other"), title->Token());
    ASSERT_EQ(fDisplay.Click(token, "Play"), B_OK);
    ASSERT_TRUE(inbox->WaitFor('play'));
    QuitAndWait(window);
}

// Opens its context menu on the secondary button alone, as the song list does; the menu's
// items are aimed at the view, except "Up", which has no target and so goes to the window.
class MenuView : public BView {
public:
    MenuView(std::shared_ptr<Inbox> inbox) : BView(BRect(10, 10, 200, 100), "list", B_FOLLOW_ALL, 0), fInbox(std::move(inbox))
    {
        fMenu.AddItem(new BMenuItem("Remove", new BMessage('remv')));
        fMenu.AddItem(new BMenuItem("Play", new BMessage('play')));
        BFont font;
        // Starts from the menu's own font, so that only the size changes when the whole font is
        // set back.
        fMenu.GetFont(&font);
        font.SetSize(10);
        fMenu.SetFont(&font, B_FONT_ALL);
    }
    void AttachedToWindow() override
    {
        // Aims only the items already in the menu. "Up" is added afterwards to stay without a
        // target; swapping the two lines would send it to the view.
        fMenu.SetTargetForItems(this);
        fMenu.AddItem(new BMenuItem("Up", new BMessage('mvup')));
    }
    void MouseDown(BPoint where) override
    {
        uint32 buttons = 0;
        GetMouse(nullptr, &buttons, true);
        BMessage note('down');
        note.AddInt32("buttons", static_cast<int32>(buttons));
        // Noted before the button test, so that presses which open no menu are recorded too.
        fInbox->Add(note);
        // An exact match, not a mask test: both buttons together give 0x01 | 0x02 = 3, and no menu
        // opens.
        if (buttons == B_SECONDARY_MOUSE_BUTTON)
            fMenu.Go(ConvertToScreen(where), true, false, true);
    }
    void MessageReceived(BMessage* message) override
    {
        BMessage note(*message);
        note.AddBool("at view", true);
        fInbox->Add(note);
    }

private:
    // Shared with the test, which still reads the notes after the view is deleted.
    std::shared_ptr<Inbox> fInbox;
    BPopUpMenu fMenu{"popmenu", false, false};
};

TEST_F(ControlTest, APopUpChoiceReachesItsTargetEveryTime)
{
    auto viewInbox = std::make_shared<Inbox>();
    auto* view = new MenuView(viewInbox);
    top->AddChild(view);
    int32 token = ShowWindow(window);

    ASSERT_EQ(fDisplay.MouseDown(token, view->Token(), BPoint(5, 6), B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(fDisplay.PopUpCount(), 0);
    // The same menu object opens each time, so a choice must not use up its items or their
    // targets. The inbox is not emptied, hence the wait for as many 'remv' as rounds.
    for (int round = 1; round <= 3; round++) {
        ASSERT_EQ(fDisplay.MouseDown(token, view->Token(), BPoint(5, 6), B_SECONDARY_MOUSE_BUTTON), B_OK);
        ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
        kit::HeadlessDisplay::OpenPopUpInfo popUp = *fDisplay.PopUp();
        // Window corner, view corner and click add up to (115, 116) on the screen.
        EXPECT_EQ(popUp.request.where, BPoint(100 + 10 + 5, 100 + 10 + 6));
        EXPECT_EQ(popUp.request.fontSize, 10);
        ASSERT_EQ(popUp.request.items.size(), 3u);
        EXPECT_EQ(popUp.request.items[0].label, "Remove");
        ASSERT_EQ(fDisplay.ChoosePopUpItem("Remove"), B_OK);
        ASSERT_TRUE(viewInbox->WaitFor('remv', round));
    }
    std::vector<BMessage> downs;
    for (const BMessage& m : viewInbox->Messages()) {
        if (m.what == 'down')
            downs.push_back(m);
    }
    // One press with both buttons and three with the secondary alone.
    ASSERT_EQ(downs.size(), 4u);
    int32 buttons = 0;
    downs[0].FindInt32("buttons", &buttons);
    EXPECT_EQ(buttons, B_PRIMARY_MOUSE_BUTTON | B_SECONDARY_MOUSE_BUTTON);

    // An item with no target of its own sends to the window; a dismissal sends nothing.
    fDisplay.MouseDown(token, view->Token(), BPoint(5, 6), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
    ASSERT_EQ(fDisplay.ChoosePopUpItem("Up"), B_OK);
    ASSERT_TRUE(inbox->WaitFor('mvup'));
    fDisplay.MouseDown(token, view->Token(), BPoint(5, 6), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
    ASSERT_EQ(fDisplay.DismissPopUp(), B_OK);

    // A choice made after the view and its menu are gone touches neither; it is dropped.
    fDisplay.MouseDown(token, view->Token(), BPoint(5, 6), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
    // The window's thread uses the view tree, so the view is taken out and deleted under the lock
    // while its pop-up is still open.
    window->Lock();
    top->RemoveChild(view);
    delete view;
    window->Unlock();
    // The press was noted before its menu opened, so it is already in this count; any increase
    // would come from the late choice.
    size_t seen = viewInbox->Messages().size();
    ASSERT_EQ(fDisplay.ChoosePopUpItem("Remove"), B_OK);
    ASSERT_TRUE(fDisplay.WaitIdle(token));
    EXPECT_EQ(viewInbox->Messages().size(), seen);
    // The dropped choice must not fall back to the window either.
    EXPECT_EQ(inbox->Count('remv'), 0);

    // A pop-up still open when its window closes is withdrawn with it.
    auto* again = new MenuView(viewInbox);
    window->Lock();
    top->AddChild(again);
    window->Unlock();
    fDisplay.MouseDown(token, again->Token(), BPoint(5, 6), B_SECONDARY_MOUSE_BUTTON);
    ASSERT_TRUE(fDisplay.WaitFor([](const kit::HeadlessDisplay& d) { return d.PopUp().has_value(); }));
    // Quits with the pop-up still open, where the earlier rounds chose or dismissed first.
    QuitAndWait(window);
    EXPECT_FALSE(fDisplay.PopUp());
}

} // namespace
