#include "guikit/AEffGUIEditor.h"

#include "guikit/RetiredWindowThreads.h"

#include <utility>

namespace {

// Drag loops may call doIdleStuff on every pass; the editor idles at most once per
// interval, waits a little when called sooner, and goes ahead anyway when the deadline
// is that close.
constexpr unsigned long kIdleIntervalMs = 100;
constexpr unsigned long kIdleWaitMs = 4;
constexpr unsigned long kIdleGraceMs = 50;

} // namespace

long AEffGUIEditor::knobMode = kCircularMode;

AEffGUIEditor::WindowWork::WindowWork(AEffGUIEditor& editor, ParameterChange change)
    : Work(editor.session, parameterChange) {
    // Every other thread only notes the change, for the next idle.
    if (!*this)
        editor.changedParameters.mark(change.index);
}

AEffGUIEditor::AEffGUIEditor(AudioEffect* owner, plinkwell::EditController& controller,
                             plinkwell::PlatformWindowFactory windowFactory)
    : AEffEditor(owner), controller(controller), makeWindow(windowFactory),
      changedParameters(controller.parameterCount()) {}

// The concrete editor closes in its destructor; a frame left open by a host that never
// closed the editor, or retired frames, go here.
AEffGUIEditor::~AEffGUIEditor() {
    // A window thread that closed this editor's window from inside its own event may still
    // be giving back the turn: it must be done before the editor, and the library, go.
    plinkwell::joinRetiredWindowThreads();
    delete frame;
    frame = nullptr;
}

long AEffGUIEditor::getRect(ERect** out) {
    *out = &rect;
    return 1;
}

long AEffGUIEditor::open(void* ptr) {
    plinkwell::joinRetiredWindowThreads(); // the last window's thread, if it closed it
    const WindowWork work(*this, WindowWork::hostRequest);
    session.cancelDeferredClose();
    retireFrame();
    session.claimWindow();
    // What changed while closed is read afresh by the new views.
    changedParameters.clear();
    // A drag inside whose event this open came still runs on the old window, and should
    // end; it reads the buttons again once the event is done.
    session.givePointerBack();
    postUpdate(); // the first idle refreshes everything
    return AEffEditor::open(ptr);
}

void AEffGUIEditor::close() {
    const WindowWork work(*this, WindowWork::hostRequest);
    // The views on the stack of the event outlive it; the window goes when it is done.
    if (session.inEvent()) {
        if (frame != nullptr)
            session.deferClose();
        else
            session.cancelDeferredClose();
        return;
    }
    retireFrame();
    session.givePointerBack();
    AEffEditor::close();
}

void AEffGUIEditor::retireFrame() {
    session.retire(std::exchange(frame, nullptr));
}

void AEffGUIEditor::closeDeferredWindow() {
    retireFrame();
    AEffEditor::close();
}

void AEffGUIEditor::idle() {
    // Noted when the host's idle comes and again when it is done, so that an idle that
    // takes long is not taken for silence the moment it ends.
    struct HostVisit {
        plinkwell::WindowSession& session;
        explicit HostVisit(plinkwell::WindowSession& session) : session(session) {
            session.noteHostVisit();
        }
        ~HostVisit() { session.noteHostVisit(); }
        HostVisit(const HostVisit&) = delete;
        HostVisit& operator=(const HostVisit&) = delete;
    } const visit(session);
    const WindowWork work(*this, WindowWork::windowEvent);
    // A host that idles its editors from inside audioMasterIdle must not re-enter.
    if (!work || inIdleStuff)
        return;
    if (frame == nullptr) {
        AEffEditor::idle();
        return;
    }
    // Idle also runs inside a control's drag loop, while the click's context (the frame's
    // image) is still shifted and clipped to the control's container: redraw from the
    // frame's own origin, then hand the context back as the drag left it. (An open inside
    // the events below replaces the frame; the old one lives until the event is done.)
    CDrawContext* image = frame->backingContext();
    const CPoint dragOffset = image->getOffset();
    const CRect dragClip = image->getClipRect();
    image->setOffset(CPoint(0, 0));
    image->resetClipRect();
    if (plinkwell::PlatformWindow* window = frame->platformWindow())
        window->pumpEvents();
    showChangedParameters();
    AEffEditor::idle();
    if (frame != nullptr)
        frame->idle();
    image->setOffset(dragOffset);
    image->setClipRect(dragClip);
}

void AEffGUIEditor::showChangedParameters() {
    bool any = false;
    changedParameters.take([this, &any](long index) {
        any = true;
        setParameter(index, controller.parameterValue(static_cast<int>(index)));
    });
    if (any)
        postUpdate();
}

long AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) {
    const WindowWork work(*this, WindowWork::windowEvent);
    return work && frame != nullptr ? frame->onKeyDown(keyCode) : -1;
}

long AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) {
    const WindowWork work(*this, WindowWork::windowEvent);
    return work && frame != nullptr ? frame->onKeyUp(keyCode) : -1;
}

long AEffGUIEditor::setKnobMode(int mode) {
    knobMode = mode;
    return 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    const WindowWork work(*this, WindowWork::windowEvent);
    return work && frame != nullptr && frame->onWheel(nullptr, CPoint(0, 0), distance);
}

void AEffGUIEditor::draw(ERect* area) {
    const WindowWork work(*this, WindowWork::windowEvent);
    if (!work || frame == nullptr) {
        return;
    }
    if (area == nullptr) {
        frame->draw();
    } else {
        frame->drawRect(nullptr, CRect(area->left, area->top, area->right, area->bottom));
    }
}

void AEffGUIEditor::setParameter(long, float) {
    postUpdate();
}

AEffGUIEditor::WindowWork AEffGUIEditor::parameterWork(long index) {
    return WindowWork(*this, WindowWork::ParameterChange{index});
}

void AEffGUIEditor::doIdleStuff() {
    const WindowWork work(*this, WindowWork::windowEvent);
    if (!work) {
        return;
    }
    plinkwell::PlatformWindow* window = frame != nullptr ? frame->platformWindow() : nullptr;
    if (window != nullptr) {
        unsigned long now = window->ticks();
        if (now < nextIdleTicks) {
            window->sleep(kIdleWaitMs);
            now = window->ticks();
            if (now + kIdleGraceMs < nextIdleTicks) {
                return;
            }
        }
        nextIdleTicks = now + kIdleIntervalMs;
    }
    idle();
    inIdleStuff = true;
    controller.hostIdle();
    inIdleStuff = false;
}

void AEffGUIEditor::beginEdit(long index) {
    controller.beginParameterEdit(static_cast<int>(index));
}

void AEffGUIEditor::endEdit(long index) {
    controller.endParameterEdit(static_cast<int>(index));
}

long AEffGUIEditor::getKnobMode() {
    return knobMode;
}

unsigned long AEffGUIEditor::getTicks() const {
    plinkwell::PlatformWindow* window = frame != nullptr ? frame->platformWindow() : nullptr;
    return window != nullptr ? window->ticks() : 0;
}
