// Views: resizing modes, coordinates, focus and bitmaps, and what the display is sent.
#include <gtest/gtest.h>

#include "Bitmap.h"
#include "HeadlessTestSupport.h"
#include "Palette.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"

namespace {

using ts_test::HeadlessTest;

// Checks view behaviour in two layers. The plain tests build views, windows and bitmaps without
// showing them and read the results back directly; the ViewOnDisplay tests compare what the
// fixture's display holds or reports. ResizeCounter records calls of FrameResized, and FollowCase
// feeds a table of modes through one and the same resize. Windows that were not shown end with
// Lock and Quit, the shown one with QuitAndWait.
class ResizeCounter : public BView {
public:
    ResizeCounter(BRect frame, uint32 mode) : BView(frame, "counter", mode, B_FRAME_EVENTS) {}
    void FrameResized(float width, float height) override
    {
        calls++;
        lastWidth = width;
        lastHeight = height;
    }
    int calls = 0;
    float lastWidth = 0, lastHeight = 0;
};

struct FollowCase {
    const char* name;
    uint32 mode;
    BRect after;   // the child (10, 10, 30, 30) once its parent grew by 40 x 20
};

TEST(ViewResizing, ChildrenFollowTheirModesWhenTheParentGrows)
{
    // The growth differs per axis, 40 across and 20 down, so a rule applied to the wrong axis
    // gives a wrong frame. Centring shifts both edges by half: 10 + 40 / 2 = 30 across and 10 + 20
    // / 2 = 20 down.
    const FollowCase cases[] = {
        {"none", B_FOLLOW_NONE, BRect(10, 10, 30, 30)},
        {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 30)},
        {"right top", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(50, 10, 70, 30)},
        {"left right", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 70, 30)},
        {"h centre", B_FOLLOW_H_CENTER | B_FOLLOW_TOP, BRect(30, 10, 50, 30)},
        {"bottom", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, BRect(10, 30, 30, 50)},
        {"top bottom", B_FOLLOW_LEFT | B_FOLLOW_TOP_BOTTOM, BRect(10, 10, 30, 50)},
        {"v centre", B_FOLLOW_LEFT | B_FOLLOW_V_CENTER, BRect(10, 20, 30, 40)},
        {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(50, 30, 70, 50)},
        {"all", B_FOLLOW_ALL, BRect(10, 10, 70, 50)},
        {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 70, 50)},
    };
    for (const FollowCase& c : cases) {
        // The parent is on the stack and deletes its child at the end of each pass, so every case
        // starts from the same frames.
        BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_NONE, 0);
        auto* child = new BView(BRect(10, 10, 30, 30), "child", c.mode, 0);
        parent.AddChild(child);
        parent.ResizeBy(40, 20);
        EXPECT_EQ(child->Frame(), c.after) << c.name;
    }
}

TEST(ViewResizing, WindowResizeReachesGrandchildrenAndTheirFrameHooks)
{
    auto* window = new BWindow(BRect(100, 100, 300, 250), "resize", B_TITLED_WINDOW, 0);
    auto* top = new BView(window->Bounds(), "top", B_FOLLOW_ALL, 0);
    auto* inner = new ResizeCounter(BRect(8, 8, 192, 142), B_FOLLOW_ALL);
    auto* corner = new BView(BRect(150, 120, 190, 140), "corner", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, 0);
    window->AddChild(top);
    top->AddChild(inner);
    top->AddChild(corner);

    // The content grows from 200 x 150 to 300 x 200, so dw = 100 and dh = 50. The right edge of
    // inner goes to 192 + 100 = 292 and its bottom to 142 + 50 = 192, while corner shifts as a
    // whole.
    window->ResizeTo(300, 200);
    EXPECT_EQ(window->Frame(), BRect(100, 100, 400, 300));
    EXPECT_EQ(top->Frame(), BRect(0, 0, 300, 200));
    EXPECT_EQ(inner->Frame(), BRect(8, 8, 292, 192));
    EXPECT_EQ(corner->Frame(), BRect(250, 170, 290, 190));
    // One window resize must give one hook call, with the new size 292 - 8 = 284 by 192 - 8 = 184.
    EXPECT_EQ(inner->calls, 1);
    EXPECT_EQ(inner->lastWidth, 284);
    EXPECT_EQ(inner->lastHeight, 184);

    // Moving without resizing leaves the hook alone.
    inner->MoveBy(1, 1);
    EXPECT_EQ(inner->calls, 1);
    window->Lock();
    window->Quit();
}

TEST(ViewCoordinates, ConvertThroughParentsAndTheWindowFrame)
{
    auto* window = new BWindow(BRect(286.5, 258.5, 736.5, 508.5), "coords", B_TITLED_WINDOW, 0);
    auto* top = new BView(BRect(0, 0, 450, 250), "top", B_FOLLOW_ALL, 0);
    auto* child = new BView(BRect(10, 20, 100, 100), "child", B_FOLLOW_NONE, 0);
    window->AddChild(top);
    top->MoveBy(0, 18);
    top->AddChild(child);

    // The point (1, 2) plus the child's origin (10, 20) plus top's moved origin (0, 18) gives (11,
    // 40); adding the window's (286.5, 258.5) gives (297.5, 298.5).
    EXPECT_EQ(child->ConvertToWindow(BPoint(1, 2)), BPoint(11, 40));
    EXPECT_EQ(child->ConvertToScreen(BPoint(1, 2)), BPoint(297.5, 298.5));
    EXPECT_EQ(child->ConvertFromScreen(BPoint(297.5, 298.5)), BPoint(1, 2));
    EXPECT_EQ(child->Bounds(), BRect(0, 0, 90, 80));
    EXPECT_EQ(child->Parent(), top);
    EXPECT_EQ(child->Window(), window);
    EXPECT_EQ(child->NextHandler(), top);
    EXPECT_EQ(top->NextHandler(), window);
    window->Lock();
    window->Quit();
}

TEST(Bitmap, Cmap8BitsBecomePaletteColours)
{
    // The rectangle includes both its edges: 0 to 31 is 32 pixels a side, so one byte per pixel
    // makes 32 x 32 = 1024 bytes.
    BBitmap bitmap(BRect(0, 0, 31, 31), B_CMAP8);
    ASSERT_EQ(bitmap.InitCheck(), B_OK);
    EXPECT_EQ(bitmap.BitsLength(), 1024);
    std::vector<uint8> bits(1024, 27);
    // Index 33 is the second pixel of the second row, so it would land elsewhere if rows carried
    // padding.
    bits[33] = 255;
    ASSERT_EQ(bitmap.SetBits(bits.data(), 1024, 0, B_CMAP8), B_OK);

    std::vector<uint32> pixels = bitmap.ArgbPixels();
    ASSERT_EQ(pixels.size(), 1024u);
    EXPECT_EQ(pixels[0], 0xFFD8D8D8u);   // 27: the panel grey
    EXPECT_EQ(pixels[33], 0xFF000000u);  // 255: black

    EXPECT_EQ(bitmap.SetBits(bits.data(), 1024, 0, B_RGB32), B_BAD_VALUE);
    EXPECT_EQ(bitmap.SetBits(nullptr, 1024, 0, B_CMAP8), B_BAD_VALUE);
    // More than fits is cut at the end, never written past it.
    EXPECT_EQ(bitmap.SetBits(bits.data(), 1024, 1000, B_CMAP8), B_OK);
    EXPECT_NE(BBitmap(BRect(0, 0, -5, 10), B_CMAP8).InitCheck(), B_OK);
    EXPECT_NE(BBitmap(BRect(0, 0, 1e9, 10), B_CMAP8).InitCheck(), B_OK);
}

class ViewOnDisplay : public HeadlessTest {};

TEST_F(ViewOnDisplay, TheDisplayShowsTheViewTreeAndLaterChanges)
{
    auto* window = new BWindow(BRect(50, 50, 250, 150), "tree", B_TITLED_WINDOW, 0);
    auto* top = new BView(window->Bounds(), "top", B_FOLLOW_ALL, 0);
    top->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    auto* icon = new BView(BRect(10, 10, 41, 41), "icon", B_FOLLOW_NONE, B_WILL_DRAW);
    window->AddChild(top);
    top->AddChild(icon);
    {
        BBitmap bitmap(BRect(0, 0, 31, 31), B_CMAP8);
        std::vector<uint8> bits(1024, 27);
        bitmap.SetBits(bits.data(), 1024, 0, B_CMAP8);
        icon->SetViewBitmap(&bitmap, 0, B_TILE_BITMAP);
    }   // the view keeps its own copy of the pixels
    // MakeFocus needs an attached view but not a shown window, so the first state sent already
    // carries the focus.
    icon->MakeFocus(true);
    int32 token = ShowWindow(window);

    std::vector<kit::ViewState> views = fDisplay.Views(token);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].token, top->Token());
    EXPECT_EQ(views[0].viewColor, (rgb_color{216, 216, 216, 255}));
    EXPECT_EQ(views[1].parent, top->Token());
    EXPECT_TRUE(views[1].focused);
    ASSERT_TRUE(views[1].bitmap);
    EXPECT_EQ(views[1].bitmapWidth, 32);
    EXPECT_EQ((*views[1].bitmap)[0], 0xFFD8D8D8u);
    EXPECT_EQ(fDisplay.FrameInWindow(token, icon->Token()), BRect(10, 10, 41, 41));

    // A change made under an outside lock reaches the display at the unlock.
    window->Lock();
    // MoveTo keeps the size of 31 by 31, which puts the right bottom corner at (51, 61).
    icon->MoveTo(20, 30);
    window->Unlock();
    EXPECT_EQ(fDisplay.View(token, icon->Token())->frame, BRect(20, 30, 51, 61));

    // RemoveChild records the token, so the icon can be deleted before the unlock sends the
    // removal to the display.
    window->Lock();
    top->RemoveChild(icon);
    delete icon;
    window->Unlock();
    EXPECT_EQ(fDisplay.Views(token).size(), 1u);
    QuitAndWait(window);
    EXPECT_TRUE(fDisplay.Windows().empty());
}

TEST_F(ViewOnDisplay, ScreenFrameComesFromTheDisplay)
{
    EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));
    // A new BScreen is made after the change, which checks that it reads the current frame and not
    // one kept from the first call.
    fDisplay.SetScreenFrame(BRect(0, 0, 1919, 1079));
    EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1919, 1079));
}

} // namespace
