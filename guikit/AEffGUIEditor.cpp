#include "guikit/AEffGUIEditor.h"

namespace {

// Drag loops may call doIdleStuff on every pass; the editor idles at most once per
// interval, waits a little when called sooner, and goes ahead anyway when the deadline
// is that close.
constexpr unsigned long kIdleIntervalMs = 100;
constexpr unsigned long kIdleWaitMs = 4;
constexpr unsigned long kIdleGraceMs = 50;

} // namespace

long AEffGUIEditor::knobMode = kCircularMode;

AEffGUIEditor::AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) {}

// The concrete editor deletes its frame in close; one left open by a host that never
// closed the editor goes here.
AEffGUIEditor::~AEffGUIEditor() {
    delete frame;
    frame = nullptr;
}

long AEffGUIEditor::getRect(ERect** out) {
    *out = &rect;
    return 1;
}

long AEffGUIEditor::open(void* ptr) {
    pointerAbandoned.store(false, std::memory_order_relaxed);
    postUpdate(); // the first idle refreshes everything
    return AEffEditor::open(ptr);
}

void AEffGUIEditor::close() {
    pointerAbandoned.store(false, std::memory_order_relaxed);
    AEffEditor::close();
}

void AEffGUIEditor::idle() {
    // A host that idles its editors from inside audioMasterIdle must not re-enter.
    if (inIdleStuff) {
        return;
    }
    AEffEditor::idle();
    if (frame != nullptr) {
        frame->idle();
    }
}

long AEffGUIEditor::onKeyDown(VstKeyCode& keyCode) {
    return frame != nullptr ? frame->onKeyDown(keyCode) : -1;
}

long AEffGUIEditor::onKeyUp(VstKeyCode& keyCode) {
    return frame != nullptr ? frame->onKeyUp(keyCode) : -1;
}

long AEffGUIEditor::setKnobMode(int mode) {
    knobMode = mode;
    return 1;
}

bool AEffGUIEditor::onWheel(float distance) {
    return frame != nullptr && frame->onWheel(nullptr, CPoint(0, 0), distance);
}

void AEffGUIEditor::draw(ERect* area) {
    if (frame == nullptr) {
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

void AEffGUIEditor::doIdleStuff() {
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
    if (window != nullptr) {
        window->pumpEvents();
    }
    if (effect != nullptr) {
        inIdleStuff = true;
        effect->masterIdle();
        inIdleStuff = false;
    }
}

void AEffGUIEditor::beginEdit(long index) {
    if (effect != nullptr) {
        effect->beginEdit(static_cast<VstInt32>(index));
    }
}

void AEffGUIEditor::endEdit(long index) {
    if (effect != nullptr) {
        effect->endEdit(static_cast<VstInt32>(index));
    }
}

long AEffGUIEditor::getKnobMode() {
    return knobMode;
}

unsigned long AEffGUIEditor::getTicks() const {
    plinkwell::PlatformWindow* window = frame != nullptr ? frame->platformWindow() : nullptr;
    return window != nullptr ? window->ticks() : 0;
}
