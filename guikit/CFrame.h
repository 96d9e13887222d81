#pragma once
// The editor's window: the root of the view tree, with a backing image of its own size
// that every view draws into and a platform window that shows it. Top-level views are
// in frame coordinates; the frame owns them (addView takes their reference).
//
// Drawing: draw paints the background bitmap opaquely at its own size, then each view in
// the order added, then a modal view. idle does nothing before the first draw; after it,
// it redraws the dirty views (update) and tells the window which part of the image
// changed. Events: a click first takes key focus away from the edit view; then a modal
// view, if any, gets it, else the topmost mouse-enabled view that the point hits
// (inclusive). Keys go where the user is looking: with a modal view up, to it alone;
// otherwise to the innermost view under the current pointer position (found as a click
// finds it), and, when that one takes none, to the key focus, which is the edit view or
// else the innermost view the last click reached; to nothing else. So a key never changes
// a control the user neither points at nor clicked last. Drops are refused while there is
// an edit or modal view. The wheel goes to the view under the current pointer position.
//
// Threads: user-interface thread only.

#include "guikit/CDrawContext.h"
#include "guikit/CView.h"
#include "guikit/PlatformWindow.h"
#include "guikit/WindowSession.h"

#include <memory>
#include <vector>

class AEffGUIEditor;
class CBitmap;

class CFrame : public CView {
public:
    // `systemWindow` is the host's parent window (null for none); `editor` may be null. The
    // frame's events take the turn of the editor's window session. `makeWindow` (not null)
    // makes the frame's window during construction; an editor's frames get the editor's
    // (AEffGUIEditor::windowFactory).
    CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor,
           plinkwell::PlatformWindowFactory makeWindow);
    ~CFrame() override;

    bool setBackground(CBitmap* bitmap); // takes a reference, releases the old one
    CBitmap* getBackground() const { return background; }

    // Appends a top-level view, gives it this frame and calls view->attached(this).
    bool addView(CView* view);
    // removed(this), then forget; false for a view that is not here.
    bool removeView(CView* view);
    void removeAll();
    bool isChild(const CView* view) const;
    long getNbViews() const { return static_cast<long>(views.size()); }
    CView* getView(long index) const;

    // A null context means the backing image. Drawing into the backing image is shown at once.
    void draw(CDrawContext* context = nullptr) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void idle();
    // Shows what was drawn into the backing image since the last call.
    void presentChanges();

    // `buttons`, when not -1, is the state the window saw at the press; the first
    // getMouseButtons() of this click answers it instead of the live state.
    void mouse(CDrawContext* context, CPoint& where) override;
    void mouse(CDrawContext* context, CPoint& where, long buttons);
    long onKeyDown(VstKeyCode& keyCode) override;
    long onKeyUp(VstKeyCode& keyCode) override;
    bool onDrop(void** items, long count, long type, CPoint& where) override;
    bool onWheel(CDrawContext* context, const CPoint& where, float distance) override;

    // Replaces the view that has key focus; the old one is told looseFocus.
    void setEditView(CView* view);
    CView* getEditView() const { return editView; }
    // The innermost view the last click reached (null after a click on no view, while a
    // modal view took it, and once that view left the frame); it has the keys the pointer's
    // view does not take while there is no edit view.
    CView* getLastClickedView() const { return lastClicked; }
    // The innermost mouse-enabled view whose rectangle holds `where` (frame coordinates,
    // edges included), the one a click there reaches; null over no view.
    CView* getViewAt(const CPoint& where) const;
    // `view` is leaving the tree (its container or this frame releases it): it stops being
    // the edit view, the last clicked view or the modal view.
    void forgetView(const CView* view);
    // A view shown above the others that takes every click and key while set; the frame
    // does not own it. False when another modal view is already set.
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // The edges of a user gesture on parameter `tag`, passed to the editor.
    void beginEdit(long tag);
    void endEdit(long tag);
    // The host's knob mode (process-wide).
    long getKnobMode() const;
    // The pointer in frame coordinates.
    bool getCurrentLocation(CPoint& where);
    // The editor's idle work (or, without an editor, the frame's own idle and events).
    void doIdleStuff();
    // The editor's idle, as the host's effEditIdle runs it (without an editor: the window's
    // events, then the frame's idle). For a backend that idles for a silent host, or that
    // hands its window procedure's input to idle; it may delete this frame.
    void idleEditor();

    AEffGUIEditor* getEditor() const { return editor; }
    // The window's discipline, shared with the editor (null without one).
    plinkwell::WindowSession* windowSession() const { return session; }
    void* getSystemWindow() const { return systemWindow; }
    CDrawContext* backingContext() { return backing.get(); }
    plinkwell::PlatformWindow* platformWindow() { return window.get(); }

    // What a context's getMouseButtons answers: the press state handed to mouse(), once,
    // else the live state.
    long readMouseButtons();

private:
    CView* viewAt(const CPoint& where, bool needMouseEnabled) const;
    // Keys down or up (`handler`) along the route described above.
    long routeKey(VstKeyCode& keyCode, long (CView::*handler)(VstKeyCode&));
    void release(CView* view);

    void* systemWindow;
    AEffGUIEditor* editor;
    plinkwell::WindowSession* session;
    std::unique_ptr<CDrawContext> backing;
    std::unique_ptr<plinkwell::PlatformWindow> window;
    std::vector<CView*> views;
    CBitmap* background = nullptr;
    CView* editView = nullptr;
    CView* lastClicked = nullptr;
    CView* modalView = nullptr;
    long pendingButtons = -1;
    bool firstDrawPending = true;
};
