// BView: a rectangle of a window that draws and takes input. Views form a tree inside their
// window; the kit applies resizing modes and sends every change to the window's display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Font.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

class BBitmap;
class BWindow;

namespace kit { struct ViewState; }

// Threads: a view is used by its window's thread with the window locked, or, before the
// window is first shown, by the thread that builds it. Ownership: a parent owns its children
// and deletes them with itself; a view removed with RemoveChild belongs to the caller again.
class BView : public BHandler {
public:
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;

    // Tree. AddChild appends (or inserts before `before`, a child of this view); the child's
    // next handler becomes this view. RemoveChild detaches the child with its subtree.
    virtual void AddChild(BView* child, BView* before = nullptr);
    virtual bool RemoveChild(BView* child);
    bool RemoveSelf();
    BView* Parent() const { return fParent; }
    BWindow* Window() const { return fWindow; }
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const { return static_cast<int32>(fChildren.size()); }
    BView* FindView(const char* name) const;

    // Geometry. The frame is in the parent's coordinates (a top view: the window's); the
    // bounds are the view's own, (0, 0, width, height).
    BRect Frame() const { return fFrame; }
    BRect Bounds() const { return BRect(0, 0, fFrame.Width(), fFrame.Height()); }
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    // Children follow their resizing modes; a view with B_FRAME_EVENTS attached to a window
    // gets FrameResized with its new width and height.
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    uint32 ResizingMode() const { return fResizingMode; }
    void SetResizingMode(uint32 mode) { fResizingMode = mode; }
    uint32 Flags() const { return fFlags; }
    void SetFlags(uint32 flags) { fFlags = flags; }

    // Points between this view and its parent, its window's content, and the screen.
    void ConvertToParent(BPoint* point) const;
    BPoint ConvertToParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const;
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertToWindow(BPoint* point) const;
    BPoint ConvertToWindow(BPoint point) const;
    void ConvertToScreen(BPoint* point) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BPoint ConvertFromScreen(BPoint point) const;
    BRect ConvertToScreen(BRect rect) const;

    // Looks.
    void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(rgb_color{r, g, b, a}); }
    rgb_color ViewColor() const { return fViewColor; }
    void SetLowColor(rgb_color color) { fLowColor = color; }
    rgb_color LowColor() const { return fLowColor; }
    void SetHighColor(rgb_color color) { fHighColor = color; }
    rgb_color HighColor() const { return fHighColor; }
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    // The bitmap's pixels are copied: the bitmap may be deleted afterwards.
    void SetViewBitmap(const BBitmap* bitmap, uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
        uint32 options = B_TILE_BITMAP);
    void ClearViewBitmap();
    virtual void Show();
    virtual void Hide();
    bool IsHidden() const { return fHidden; }

    // Drawing is the display's job; these only ask for the view to be shown anew.
    virtual void Draw(BRect updateRect);
    void Invalidate();
    void Invalidate(BRect rect);

    // Input.
    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;
    // The buttons of the mouse message being handled (a B_MOUSE_DOWN's "buttons"), else 0;
    // where becomes that message's "where", else stays (0, 0).
    void GetMouse(BPoint* where, uint32* buttons, bool checkMessageQueue = true);

    // Hooks.
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    void MessageReceived(BMessage* message) override;

    // Kit-internal: the view as a display shows it. Subclasses call the base first, then add
    // their kind and their own state.
    virtual void GetViewState(kit::ViewState* state) const;
    // Kit-internal: input from the display aimed at this view other than mouse and keys
    // (B_CONTROL_INVOKED, B_TEXT_CHANGED_INTERNAL). The base ignores it.
    virtual void DisplayInput(BMessage* message);

protected:
    // Marks the view as changed, so that its window sends it to the display at its next
    // unlock. Every setter that changes what the display shows calls it.
    void ViewChanged();
    // Kit-internal: called when the view joins a window, before AttachedToWindow, so that a
    // subclass's own needs do not depend on an override calling its base.
    virtual void AttachedToWindowInternal() {}
    // Sets the frame without resizing children or calling hooks (a control fitting its label).
    void SetFrameQuietly(BRect frame);

private:
    friend class BWindow;
    void AttachTo(BWindow* window);
    void DetachFrom();
    void ParentResized(float dw, float dh);
    void ChangeFrame(BRect frame);
    static BView* ViewAt(const std::vector<BView*>& views, int32 index);
    static BView* FindNamed(const std::vector<BView*>& views, const char* name);

    BRect fFrame;
    uint32 fResizingMode;
    uint32 fFlags;
    BView* fParent = nullptr;
    BWindow* fWindow = nullptr;
    std::vector<BView*> fChildren;
    rgb_color fViewColor{255, 255, 255, 255};
    bool fHasViewColor = false;
    rgb_color fLowColor{255, 255, 255, 255};
    rgb_color fHighColor{0, 0, 0, 255};
    BFont fFont;
    bool fFontSet = false;
    std::shared_ptr<const std::vector<uint32>> fBitmap;
    int32 fBitmapWidth = 0;
    int32 fBitmapHeight = 0;
    bool fHidden = false;
    bool fChanged = true;
};
