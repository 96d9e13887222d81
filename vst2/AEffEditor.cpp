/*
 * Registers an editor with its plug-in and gives it inert defaults; several postUpdate calls
 * between two idles merge into one update().
 */
#include "vst2/AEffEditor.h"

#include "vst2/AudioEffect.h"

AEffEditor::AEffEditor(AudioEffect* effect) : effect(effect) {
    if (effect != nullptr) {
        effect->setEditor(this);
    }
}

// The plug-in deletes its editor; nothing here points back at the plug-in to clear.
AEffEditor::~AEffEditor() = default;

long AEffEditor::getRect(ERect** rect) {
    *rect = nullptr;
    return 0;
}

long AEffEditor::open(void* ptr) {
    systemWindow = ptr;
    return 0;
}

void AEffEditor::close() {}

void AEffEditor::idle() {
    if (updatePosted.load()) {
        // Cleared before update() runs, so a post arriving meanwhile from another thread survives
        // for the next idle; clearing afterwards would lose it.
        updatePosted = false;
        update();
    }
}

void AEffEditor::update() {}

void AEffEditor::postUpdate() {
    updatePosted = true;
}

long AEffEditor::onKeyDown(VstKeyCode&) {
    return -1;
}

long AEffEditor::onKeyUp(VstKeyCode&) {
    return -1;
}

long AEffEditor::setKnobMode(int) {
    return 0;
}

bool AEffEditor::onWheel(float) {
    return false;
}

void AEffEditor::draw(ERect*) {}
