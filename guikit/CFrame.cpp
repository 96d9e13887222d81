#include "guikit/CFrame.h"

#include "guikit/AEffGUIEditor.h"
#include "guikit/CBitmap.h"
#include "guikit/CViewContainer.h"

#include <optional>

namespace {

// The session's turn for an event that reaches the frame from its window: clicks, keys, the
// wheel, drops and repaints are the window's work (WindowSession.h), whether the window
// delivers them from the editor's idle (already inside a turn: this one nests) or from a
// window procedure of its own. Taken first and given back last: when it ends the outermost
// turn, a close asked for inside the event deletes the frame then, and nothing of the frame
// may be touched after it.
class FrameEvent {
public:
    explicit FrameEvent(plinkwell::WindowSession* session) {
        if (session != nullptr)
            work.emplace(*session, plinkwell::WindowSession::Work::windowEvent);
    }
    // The event may be handled: there is no session, or the calling thread has the turn.
    explicit operator bool() const { return !work || static_cast<bool>(*work); }

private:
    std::optional<plinkwell::WindowSession::Work> work;
};

// Work on the whole frame from inside a click: controls idle inside their drag loops, and
// a host may pass on its wheel or a repaint then, while the click still has the backing
// image's context shifted and clipped to the clicked control's container. Draws from the frame's
// own origin for the scope's life, then hands the context back as the click left it.
class FrameOrigin {
public:
    explicit FrameOrigin(CDrawContext& context)
        : context(context), clickOffset(context.getOffset()), clickClip(context.getClipRect()) {
        context.setOffset(CPoint(0, 0));
        context.resetClipRect();
    }
    ~FrameOrigin() {
        context.setOffset(clickOffset);
        context.setClipRect(clickClip);
    }
    FrameOrigin(const FrameOrigin&) = delete;
    FrameOrigin& operator=(const FrameOrigin&) = delete;

private:
    CDrawContext& context;
    CPoint clickOffset;
    CRect clickClip;
};

} // namespace

CFrame::CFrame(const CRect& size, void* systemWindow, AEffGUIEditor* editor,
               plinkwell::PlatformWindowFactory makeWindow)
    : CView(size), systemWindow(systemWindow), editor(editor),
      session(editor != nullptr ? &editor->windowSession() : nullptr),
      backing(std::make_unique<CDrawContext>(this, size.width(), size.height())) {
    frame = this;
    window = makeWindow(*this, systemWindow);
}

CFrame::~CFrame() {
    setEditView(nullptr);
    lastClicked = nullptr;
    modalView = nullptr;
    removeAll();
    if (background != nullptr) {
        background->forget();
        background = nullptr;
    }
    // The window may still refer to the backing image, so it goes first.
    window.reset();
    backing.reset();
}

bool CFrame::setBackground(CBitmap* bitmap) {
    holdBitmap(background, bitmap);
    return true;
}

bool CFrame::addView(CView* view) {
    if (view == nullptr) {
        return false;
    }
    views.push_back(view);
    CViewContainer::adopt(view, this, this);
    view->attached(this);
    return true;
}

void CFrame::forgetView(const CView* view) {
    if (editView == view) {
        setEditView(nullptr);
    }
    if (lastClicked == view) {
        lastClicked = nullptr;
    }
    if (modalView == view) {
        modalView = nullptr;
    }
}

void CFrame::release(CView* view) {
    forgetView(view);
    view->removed(this);
    view->forget();
}

bool CFrame::removeView(CView* view) {
    for (auto it = views.begin(); it != views.end(); ++it) {
        if (*it == view) {
            views.erase(it);
            release(view);
            return true;
        }
    }
    return false;
}

void CFrame::removeAll() {
    std::vector<CView*> leaving;
    leaving.swap(views);
    for (CView* view : leaving) {
        release(view);
    }
}

bool CFrame::isChild(const CView* view) const {
    for (const CView* candidate : views) {
        if (candidate == view) {
            return true;
        }
    }
    return false;
}

CView* CFrame::getView(long index) const {
    if (index < 0 || index >= getNbViews()) {
        return nullptr;
    }
    return views[static_cast<std::size_t>(index)];
}

void CFrame::draw(CDrawContext* context) {
    const FrameEvent event(session);
    if (!event) {
        return;
    }
    if (context == nullptr) {
        context = backing.get();
    }
    const FrameOrigin origin(*context);
    if (background != nullptr) {
        background->draw(context, CRect(0, 0, background->getWidth(), background->getHeight()));
    }
    for (CView* view : views) {
        view->draw(context);
    }
    if (modalView != nullptr) {
        modalView->draw(context);
    }
    setDirty(false);
    if (context == backing.get()) {
        firstDrawPending = false;
        presentChanges();
    }
}

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    const FrameEvent event(session);
    if (!event) {
        return;
    }
    if (context == nullptr) {
        context = backing.get();
    }
    const FrameOrigin origin(*context);
    const CRect savedClip = context->getClipRect();
    CRect clip = updateRect;
    clip.bound(savedClip);
    if (clip.isEmpty()) {
        return;
    }
    context->setClipRect(clip);
    if (background != nullptr) {
        background->draw(context, clip, CPoint(clip.left, clip.top));
    }
    for (CView* view : views) {
        const CRect& viewSize = view->getViewSize();
        // Outlines reach one pixel past right and bottom.
        const CRect reach(viewSize.left, viewSize.top, viewSize.right + 1, viewSize.bottom + 1);
        if (reach.overlaps(clip)) {
            view->drawRect(context, clip);
        }
    }
    if (modalView != nullptr) {
        modalView->drawRect(context, clip);
    }
    context->setClipRect(savedClip);
    if (context == backing.get()) {
        firstDrawPending = false;
        presentChanges();
    }
}

void CFrame::idle() {
    if (firstDrawPending) {
        return;
    }
    bool anyDirty = modalView != nullptr && modalView->isDirty();
    for (const CView* view : views) {
        anyDirty = anyDirty || view->isDirty();
    }
    if (anyDirty) {
        const FrameOrigin origin(*backing);
        for (CView* view : views) {
            view->update(backing.get());
        }
        if (modalView != nullptr) {
            modalView->update(backing.get());
        }
    }
    presentChanges();
}

void CFrame::presentChanges() {
    CRect area;
    if (backing->takeChangedArea(area) && window) {
        window->present(area);
    }
}

CView* CFrame::viewAt(const CPoint& where, bool needMouseEnabled) const {
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = *it;
        if (needMouseEnabled && !view->getMouseEnabled()) {
            continue;
        }
        if (view->hitTest(where)) {
            return view;
        }
    }
    return nullptr;
}

CView* CFrame::getViewAt(const CPoint& where) const {
    CView* view = viewAt(where, true);
    if (auto* container = dynamic_cast<CViewContainer*>(view)) {
        const CRect& area = container->getViewSize();
        if (CView* inner =
                container->getViewAt(CPoint(where.h - area.left, where.v - area.top), true)) {
            return inner;
        }
    }
    return view;
}

void CFrame::mouse(CDrawContext* context, CPoint& where) {
    mouse(context, where, -1);
}

void CFrame::mouse(CDrawContext* context, CPoint& where, long buttons) {
    const FrameEvent event(session);
    if (!event) {
        return;
    }
    if (context == nullptr) {
        context = backing.get();
    }
    // A click anywhere takes key focus away from the edit view.
    if (editView != nullptr) {
        CView* old = editView;
        editView = nullptr;
        old->looseFocus(context);
    }
    // The clicked view keeps the keys that the pointer's view does not take; a modal view
    // has every key anyway.
    lastClicked = modalView != nullptr ? nullptr : getViewAt(where);
    pendingButtons = buttons;
    if (modalView != nullptr) {
        if (modalView->getMouseEnabled()) {
            modalView->mouse(context, where);
        }
    } else if (CView* view = viewAt(where, true)) {
        view->mouse(context, where);
    }
    pendingButtons = -1;
    presentChanges();
}

long CFrame::readMouseButtons() {
    if (session != nullptr && session->isPointerAbandoned()) {
        pendingButtons = -1;
        return 0;
    }
    if (pendingButtons != -1) {
        const long pressed = pendingButtons;
        pendingButtons = -1;
        return pressed;
    }
    return window ? window->mouseButtons() : 0;
}

long CFrame::onKeyDown(VstKeyCode& keyCode) {
    const FrameEvent event(session);
    if (!event) {
        return -1;
    }
    return routeKey(keyCode, &CView::onKeyDown);
}

long CFrame::onKeyUp(VstKeyCode& keyCode) {
    const FrameEvent event(session);
    if (!event) {
        return -1;
    }
    return routeKey(keyCode, &CView::onKeyUp);
}

long CFrame::routeKey(VstKeyCode& keyCode, long (CView::*handler)(VstKeyCode&)) {
    if (modalView != nullptr) {
        return (modalView->*handler)(keyCode);
    }
    CPoint where;
    CView* pointed = getCurrentLocation(where) ? getViewAt(where) : nullptr;
    long answer = pointed != nullptr ? (pointed->*handler)(keyCode) : -1;
    // Read after the pointed view had its turn, which may have removed the focus.
    CView* focus = editView != nullptr ? editView : lastClicked;
    if (answer == -1 && focus != nullptr && focus != pointed) {
        answer = (focus->*handler)(keyCode);
    }
    return answer;
}

bool CFrame::onDrop(void** items, long count, long type, CPoint& where) {
    const FrameEvent event(session);
    if (!event) {
        return false;
    }
    // While a view holds key focus (right after a knob drag, say) or a modal view is up,
    // drops are refused.
    if (modalView != nullptr || editView != nullptr) {
        return false;
    }
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        CView* view = *it;
        if (view->getMouseEnabled() && where.isInside(view->getViewSize()) &&
            view->onDrop(items, count, type, where)) {
            presentChanges();
            return true;
        }
    }
    return false;
}

bool CFrame::onWheel(CDrawContext* context, const CPoint&, float distance) {
    const FrameEvent event(session);
    if (!event) {
        return false;
    }
    if (context == nullptr) {
        context = backing.get();
    }
    const FrameOrigin origin(*context);
    // The wheel goes where the pointer is now, whatever position came with it.
    CPoint where;
    getCurrentLocation(where);
    CView* target = modalView;
    if (target == nullptr) {
        for (auto it = views.rbegin(); it != views.rend() && target == nullptr; ++it) {
            CRect area;
            if (where.isInside((*it)->getMouseableArea(area))) {
                target = *it;
            }
        }
    }
    const bool used = target != nullptr && target->onWheel(context, where, distance);
    presentChanges();
    return used;
}

void CFrame::setEditView(CView* view) {
    if (view == editView) {
        return;
    }
    CView* old = editView;
    editView = view;
    if (old != nullptr) {
        old->looseFocus();
    }
}

bool CFrame::setModalView(CView* view) {
    if (view != nullptr && modalView != nullptr && view != modalView) {
        return false;
    }
    modalView = view;
    if (view != nullptr) {
        CViewContainer::adopt(view, this, this);
    }
    return true;
}

void CFrame::beginEdit(long tag) {
    if (editor != nullptr) {
        editor->beginEdit(tag);
    }
}

void CFrame::endEdit(long tag) {
    if (editor != nullptr) {
        editor->endEdit(tag);
    }
}

long CFrame::getKnobMode() const {
    return AEffGUIEditor::getKnobMode();
}

bool CFrame::getCurrentLocation(CPoint& where) {
    where = window ? window->mouseLocation() : CPoint();
    return window != nullptr;
}

void CFrame::idleEditor() {
    if (editor != nullptr) {
        // May close the editor and so delete this frame: nothing of it is touched after.
        editor->idle();
        return;
    }
    if (window)
        window->pumpEvents();
    idle();
}

void CFrame::doIdleStuff() {
    if (editor != nullptr) {
        editor->doIdleStuff();
        return;
    }
    idle();
    if (window) {
        window->pumpEvents();
    }
}
