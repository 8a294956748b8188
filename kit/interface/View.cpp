// BView: the view tree, geometry with resizing modes, looks, focus and the input hooks.
#include "View.h"

#include <algorithm>
#include <cstring>

#include "AppDefs.h"
#include "Bitmap.h"
#include "Display.h"
#include "Message.h"
#include "Window.h"

// Keeps a tree of views whose geometry and looks are plain fields; a setter that alters what is
// shown ends in ViewChanged, which flags the view and its window. The window later reads flagged
// views through GetViewState. Moves and resizes run through ChangeFrame, which passes the size
// difference to the children and then calls the hooks. Adding a child to an attached view attaches
// the whole subtree, and removal detaches it before the parent link is cleared.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode), fFlags(flags)
{
}

BView::~BView()
{
    // Leave the tree first, so that neither the parent nor the window keeps a pointer to us.
    if (fParent)
        fParent->RemoveChild(this);
    else if (fWindow)
        fWindow->RemoveChild(this);
    // The list is emptied before the children die and their parent links are cleared, so a child's
    // destructor does not call RemoveChild on this half-destroyed view or alter the vector being
    // walked.
    std::vector<BView*> children;
    children.swap(fChildren);
    for (BView* child : children) {
        child->fParent = nullptr;
        child->SetNextHandler(nullptr);
        delete child;
    }
}

void BView::AddChild(BView* child, BView* before)
{
    // A child that already has a parent or a window is refused, so a view sits in one list at a
    // time; the caller must remove it first.
    if (!child || child == this || child->fParent || child->fWindow)
        return;
    // If before is not a child of this view, find returns end() and the child is appended, just as
    // for null.
    auto at = std::find(fChildren.begin(), fChildren.end(), before);
    fChildren.insert(before ? at : fChildren.end(), child);
    child->fParent = this;
    child->SetNextHandler(this);
    child->fChanged = true;
    if (fWindow)
        child->AttachTo(fWindow);
}

bool BView::RemoveChild(BView* child)
{
    auto at = std::find(fChildren.begin(), fChildren.end(), child);
    if (!child || at == fChildren.end())
        return false;
    fChildren.erase(at);
    if (child->fWindow)
        child->DetachFrom();
    // DetachFrom needs the parent link and sets the next handler back to the parent, so both links
    // are cleared after it.
    child->fParent = nullptr;
    child->SetNextHandler(nullptr);
    return true;
}

bool BView::RemoveSelf()
{
    if (fParent)
        return fParent->RemoveChild(this);
    if (fWindow)
        return fWindow->RemoveChild(this);
    return false;
}

BView* BView::ChildAt(int32 index) const
{
    return ViewAt(fChildren, index);
}

BView* BView::FindView(const char* name) const
{
    return FindNamed(fChildren, name);
}

// Shared with the window, whose top views are a list like a view's children.
BView* BView::ViewAt(const std::vector<BView*>& views, int32 index)
{
    if (index < 0 || index >= static_cast<int32>(views.size()))
        return nullptr;
    return views[index];
}

BView* BView::FindNamed(const std::vector<BView*>& views, const char* name)
{
    if (!name)
        return nullptr;
    // Depth first: a view is tested, then its whole subtree, then the next sibling, so the first
    // match in tree order wins when names repeat.
    for (BView* view : views) {
        if (std::strcmp(view->Name(), name) == 0)
            return view;
        if (BView* found = FindNamed(view->fChildren, name))
            return found;
    }
    return nullptr;
}

void BView::AttachTo(BWindow* window)
{
    // A view already in this window is passed over, so its hooks do not run twice when the loop
    // below meets a child added from a hook.
    if (fWindow == window)
        return;
    fWindow = window;
    window->AddHandler(this);
    SetNextHandler(fParent ? static_cast<BHandler*>(fParent) : window);
    window->ViewAttached(this);
    AttachedToWindowInternal();
    AttachedToWindow();
    // AttachedToWindow may add children; those are attached by AddChild already.
    for (size_t i = 0; i < fChildren.size(); i++)
        fChildren[i]->AttachTo(window);
    // Runs once the subtree is attached, so AllAttached goes from the leaves up while
    // AttachedToWindow goes from the top down.
    AllAttached();
}

void BView::DetachFrom()
{
    if (!fWindow)
        return;
    // The hook runs while Window() and Parent() still answer, and a parent's hook runs before
    // those of its children.
    DetachedFromWindow();
    for (BView* child : fChildren)
        child->DetachFrom();
    // ViewDetached drops the window's focus and default button if they point here. Both calls go
    // through fWindow, so it is cleared after them.
    fWindow->ViewDetached(this);
    fWindow->RemoveHandler(this);
    fWindow = nullptr;
    SetNextHandler(fParent);
}

void BView::MoveBy(float dx, float dy)
{
    ChangeFrame(fFrame.OffsetByCopy(dx, dy));
}

void BView::MoveTo(BPoint where)
{
    ChangeFrame(fFrame.OffsetToCopy(where.x, where.y));
}

void BView::ResizeBy(float dw, float dh)
{
    ChangeFrame(BRect(fFrame.left, fFrame.top, fFrame.right + dw, fFrame.bottom + dh));
}

void BView::ResizeTo(float width, float height)
{
    ChangeFrame(BRect(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height));
}

namespace {

// How far an edge tied to the given parent edge moves when the parent grows by delta.
float edge_shift(uint32 rule, float delta)
{
    // Frames are relative to the parent's top left corner, so an edge tied to the left or top, or
    // to nothing, needs no shift.
    switch (rule) {
    case kit::kFollowEdgeRightBottom:
        return delta;
    case kit::kFollowEdgeCenter:
        return delta / 2;
    default:
        return 0;
    }
}

} // namespace

void BView::ParentResized(float dw, float dh)
{
    // The mode packs a four-bit rule per edge: left in bits 12 to 15, top in 8 to 11, right in 4
    // to 7, bottom in 0 to 3. With dw = 40, a view from 10 to 30 whose left and right edges both
    // follow the parent's right side lands at 50 to 70; if just its right edge does, it stretches
    // to 10 to 70.
    uint32 mode = fResizingMode;
    BRect frame = fFrame;
    frame.left += edge_shift((mode >> 12) & 0xF, dw);
    frame.top += edge_shift((mode >> 8) & 0xF, dh);
    frame.right += edge_shift((mode >> 4) & 0xF, dw);
    frame.bottom += edge_shift(mode & 0xF, dh);
    ChangeFrame(frame);
}

// The one place a frame changes with consequences: children follow, hooks are told.
void BView::ChangeFrame(BRect frame)
{
    BRect old = fFrame;
    if (frame == old)
        return;
    fFrame = frame;
    ViewChanged();
    float dw = frame.Width() - old.Width();
    float dh = frame.Height() - old.Height();
    if (dw != 0 || dh != 0) {
        for (size_t i = 0; i < fChildren.size(); i++)
            fChildren[i]->ParentResized(dw, dh);
    }
    // Hooks need both a window and B_FRAME_EVENTS. The children above are resized either way, so a
    // tree can be laid out before it is attached.
    if (!fWindow || !(fFlags & B_FRAME_EVENTS))
        return;
    if (frame.LeftTop() != old.LeftTop())
        FrameMoved(frame.LeftTop());
    if (dw != 0 || dh != 0)
        FrameResized(frame.Width(), frame.Height());
}

void BView::SetFrameQuietly(BRect frame)
{
    if (frame == fFrame)
        return;
    fFrame = frame;
    ViewChanged();
}

void BView::ConvertToParent(BPoint* point) const
{
    *point += fFrame.LeftTop();
}

BPoint BView::ConvertToParent(BPoint point) const
{
    ConvertToParent(&point);
    return point;
}

void BView::ConvertFromParent(BPoint* point) const
{
    *point -= fFrame.LeftTop();
}

BPoint BView::ConvertFromParent(BPoint point) const
{
    ConvertFromParent(&point);
    return point;
}

void BView::ConvertToWindow(BPoint* point) const
{
    for (const BView* view = this; view; view = view->fParent)
        view->ConvertToParent(point);
}

BPoint BView::ConvertToWindow(BPoint point) const
{
    ConvertToWindow(&point);
    return point;
}

void BView::ConvertToScreen(BPoint* point) const
{
    ConvertToWindow(point);
    if (fWindow)
        *point += fWindow->Frame().LeftTop();
}

BPoint BView::ConvertToScreen(BPoint point) const
{
    ConvertToScreen(&point);
    return point;
}

void BView::ConvertFromScreen(BPoint* point) const
{
    BPoint origin = ConvertToScreen(BPoint(0, 0));
    *point -= origin;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
    ConvertFromScreen(&point);
    return point;
}

BRect BView::ConvertToScreen(BRect rect) const
{
    return BRect(ConvertToScreen(rect.LeftTop()), ConvertToScreen(rect.RightBottom()));
}

void BView::SetViewColor(rgb_color color)
{
    // Setting the default white still counts as a change the first time, since fHasViewColor tells
    // a chosen colour from an unset one.
    if (fHasViewColor && color == fViewColor)
        return;
    fViewColor = color;
    fHasViewColor = true;
    ViewChanged();
}

void BView::SetFont(const BFont* font, uint32 mask)
{
    if (!font || !(mask & B_FONT_SIZE))
        return;
    if (fFontSet && fFont.Size() == font->Size())
        return;
    fFont.SetSize(font->Size());
    fFontSet = true;
    ViewChanged();
}

void BView::GetFont(BFont* font) const
{
    if (font)
        *font = fFontSet ? fFont : *be_plain_font;
}

void BView::SetFontSize(float size)
{
    BFont font;
    font.SetSize(size);
    SetFont(&font, B_FONT_SIZE);
}

void BView::SetViewBitmap(const BBitmap* bitmap, uint32 /*followFlags*/, uint32 /*options*/)
{
    if (!bitmap || bitmap->InitCheck() != B_OK) {
        ClearViewBitmap();
        return;
    }
    // Each call makes a new constant vector, so states that already share the old one through
    // GetViewState keep their pixels.
    fBitmap = std::make_shared<const std::vector<uint32>>(bitmap->ArgbPixels());
    fBitmapWidth = bitmap->PixelWidth();
    fBitmapHeight = bitmap->PixelHeight();
    ViewChanged();
}

void BView::ClearViewBitmap()
{
    if (!fBitmap)
        return;
    fBitmap.reset();
    fBitmapWidth = fBitmapHeight = 0;
    ViewChanged();
}

void BView::Show()
{
    if (!fHidden)
        return;
    fHidden = false;
    ViewChanged();
}

void BView::Hide()
{
    if (fHidden)
        return;
    fHidden = true;
    ViewChanged();
}

void BView::Draw(BRect /*updateRect*/)
{
}

void BView::Invalidate()
{
    ViewChanged();
}

void BView::Invalidate(BRect /*rect*/)
{
    ViewChanged();
}

void BView::MakeFocus(bool focus)
{
    if (!fWindow)
        return;
    if (focus)
        fWindow->SetFocus(this);
    else if (IsFocus())
        fWindow->SetFocus(nullptr);
}

bool BView::IsFocus() const
{
    return fWindow && fWindow->CurrentFocus() == this;
}

void BView::GetMouse(BPoint* where, uint32* buttons, bool /*checkMessageQueue*/)
{
    BPoint point;
    int32 pressed = 0;
    const BMessage* message = fWindow ? fWindow->CurrentMessage() : nullptr;
    if (message && message->what == B_MOUSE_DOWN) {
        message->FindInt32("buttons", &pressed);
        message->FindPoint("where", &point);
    }
    if (where)
        *where = point;
    if (buttons)
        *buttons = static_cast<uint32>(pressed);
}

void BView::AttachedToWindow() {}
void BView::AllAttached() {}
void BView::DetachedFromWindow() {}
void BView::MouseDown(BPoint /*where*/) {}
void BView::MouseUp(BPoint /*where*/) {}
void BView::KeyDown(const char* /*bytes*/, int32 /*numBytes*/) {}
void BView::FrameMoved(BPoint /*newPosition*/) {}
void BView::FrameResized(float /*newWidth*/, float /*newHeight*/) {}

void BView::MessageReceived(BMessage* message)
{
    BHandler::MessageReceived(message);
}

void BView::GetViewState(kit::ViewState* state) const
{
    state->token = Token();
    state->parent = fParent ? fParent->Token() : 0;
    state->kind = kit::ViewKind::Plain;
    state->frame = fFrame;
    state->hidden = fHidden;
    state->focused = IsFocus();
    state->viewColor = fViewColor;
    state->hasViewColor = fHasViewColor;
    state->fontSize = fFontSet ? fFont.Size() : 0;
    state->bitmap = fBitmap;
    state->bitmapWidth = fBitmapWidth;
    state->bitmapHeight = fBitmapHeight;
}

void BView::DisplayInput(BMessage* /*message*/)
{
}

void BView::ViewChanged()
{
    // Both flags are needed: the window's makes Flush walk the tree at all, and the view's own
    // picks it out during that walk.
    fChanged = true;
    if (fWindow)
        fWindow->ViewChanged(this);
}
