#pragma once
// What an editor needs of the instrument it edits, in the editor's own terms: the
// parameters (their count, each one's normalised value 0..1 and the display text and unit
// label of that value), a user's edits of them, the programs' names, and the host's idle.
// An editor holds one and reaches the instrument through nothing else, so the same editor
// runs beside the instrument object (the VST 2 plug-in implements this over its own
// operations, plugin/PlinkwellPluginWithEditor.h) or apart from it, with an implementation
// that asks the instrument over some other channel.
//
// The other direction is not here: the instrument tells the editor that a parameter changed
// (AEffGUIEditor::setParameter), and the editor reads the new value and text back through
// this interface.
//
// Threads: parameterCount on any thread (it never changes). Everything else on the thread
// doing the editor's window work: the host's user-interface thread, or a window backend's
// own idle thread while the host has stopped idling, one at a time (AEffGUIEditor.h);
// never the audio thread.
//
// Texts are written into the caller's buffer of `capacity` bytes, zero-terminated and cut
// to fit; an index outside the parameters or programs gives an empty text.

#include <cstddef>

namespace plinkwell {

class EditController {
public:
    virtual ~EditController() = default;

    virtual int parameterCount() const = 0;
    // The current value of parameter `index`, 0..1 (0 outside the parameters).
    virtual float parameterValue(int index) = 0;
    // The display text of parameter `index`'s current value, as the host shows it.
    virtual void parameterDisplay(int index, char* text, std::size_t capacity) = 0;
    // The unit label of parameter `index` ("Hz", "%"), empty where it has none.
    virtual void parameterUnit(int index, char* text, std::size_t capacity) = 0;

    // A user's edit: a drag is begin, any number of performs, end, all of one parameter; a
    // wheel step or an arrow key is one perform alone. Perform sets the value and lets the
    // host record it; the instrument then tells the editor of the value it stored (which
    // may differ: stepped parameters snap).
    virtual void beginParameterEdit(int index) = 0;
    virtual void performParameterEdit(int index, float value) = 0;
    virtual void endParameterEdit(int index) = 0;

    virtual int programCount() = 0;
    virtual int currentProgram() = 0;
    virtual void programName(int index, char* text, std::size_t capacity) = 0;

    // Lets the host do its own idle work (its other windows, its meters) while a drag loop
    // holds the window's thread.
    virtual void hostIdle() = 0;
};

} // namespace plinkwell
