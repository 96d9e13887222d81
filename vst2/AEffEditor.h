#pragma once
// The host-facing editor of a plug-in, as the AudioEffect dispatcher sees it: the editor
// opcodes (size query, open, close, idle, draw, keys, knob mode, wheel) land on these
// operations. Constructing an editor registers it with its plug-in (setEditor), which
// marks the plug-in as having an editor and makes the plug-in its owner: the plug-in's
// destructor deletes it.
//
// This base draws nothing: it keeps the plug-in, the host's parent window from open,
// and an "update posted" flag that idle turns into one update() call. The GUI kit's
// AEffGUIEditor builds the real editor on it.
//
// Threads: the host's user-interface thread, except postUpdate, which may come from any
// thread that changes a parameter.

#include "common/RelaxedAtomic.h"
#include "vst2/AEffect.h"

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor();

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Points *rect at the editor's rectangle and answers 1; the base has none: null, 0.
    virtual long getRect(ERect** rect);
    // Opens the editor inside the host's parent window; the base stores it and answers 0.
    virtual long open(void* ptr);
    virtual void close();
    // Runs update() once if one was posted since the last idle.
    virtual void idle();
    virtual void update();
    virtual void postUpdate();
    // Answers -1 when the key is not used.
    virtual long onKeyDown(VstKeyCode& keyCode);
    virtual long onKeyUp(VstKeyCode& keyCode);
    virtual long setKnobMode(int mode);
    // distance in wheel notches, positive away from the user; true when used.
    virtual bool onWheel(float distance);
    // A host's request to repaint (a rectangle of the editor, or null for all of it).
    virtual void draw(ERect* area);

    AudioEffect* getEffect() const { return effect; }
    void* getSystemWindow() const { return systemWindow; }

    // The host's own display connection that some Linux hosts send with effEditOpen
    // (null from other hosts). Set by the dispatcher just before open.
    void setHostDisplay(void* display) { hostDisplay = display; }
    void* getHostDisplay() const { return hostDisplay; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
    void* hostDisplay = nullptr;
    // Set by postUpdate on any thread, cleared by idle on the user-interface thread.
    plinkwell::RelaxedAtomic<bool> updatePosted{false};
};
