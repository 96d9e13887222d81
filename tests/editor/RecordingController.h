#pragma once
// A controller for the editor's tests that stands in for an instrument: it holds one value
// per parameter and answers each one's display text from the value alone (by default the
// value with four places; a test may give a rule of its own), records every edit the editor
// makes (begin, perform, end, with index and value) and counts the host idles asked for.
// Like an instrument, perform stores the value and then tells the editor it changed.
//
// Threads: the window's thread calls it, as an editor calls its controller; a test sets
// values before the editor is told of them (setParameter) on whichever thread tells it.

#include "guikit/AEffGUIEditor.h"
#include "guikit/EditController.h"

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plinkwell::testing {

class RecordingController : public EditController {
public:
    struct Edit {
        enum Kind { begin, perform, end } kind;
        int index;
        float value; // of a perform; 0 for begin and end
    };
    using TextRule = std::function<std::string(int index, float value)>;

    explicit RecordingController(int parameters) : values(static_cast<std::size_t>(parameters)) {}

    // The editor that performs tell of the value stored (null: none).
    void tellEditor(AEffGUIEditor* editor) { told = editor; }
    void setTextRule(TextRule rule) { textRule = std::move(rule); }
    // Stores a value as the instrument would, without telling the editor.
    void store(int index, float value) { values[static_cast<std::size_t>(index)] = value; }
    std::string textOf(int index) const {
        return textRule(index, values[static_cast<std::size_t>(index)]);
    }

    std::vector<Edit> takeEdits() { return std::exchange(edits, {}); }
    int hostIdles() const { return idles; }

    int parameterCount() const override { return static_cast<int>(values.size()); }
    float parameterValue(int index) override {
        return valid(index) ? values[static_cast<std::size_t>(index)] : 0.0f;
    }
    void parameterDisplay(int index, char* text, std::size_t capacity) override {
        write(valid(index) ? textOf(index) : std::string(), text, capacity);
    }
    void parameterUnit(int, char* text, std::size_t capacity) override {
        write(std::string(), text, capacity);
    }
    void beginParameterEdit(int index) override { edits.push_back({Edit::begin, index, 0.0f}); }
    void performParameterEdit(int index, float value) override {
        edits.push_back({Edit::perform, index, value});
        if (!valid(index))
            return;
        store(index, value);
        if (told != nullptr)
            told->setParameter(index, value);
    }
    void endParameterEdit(int index) override { edits.push_back({Edit::end, index, 0.0f}); }
    int programCount() override { return 1; }
    int currentProgram() override { return 0; }
    void programName(int index, char* text, std::size_t capacity) override {
        write(index == 0 ? "Test" : "", text, capacity);
    }
    void hostIdle() override { ++idles; }

private:
    bool valid(int index) const { return index >= 0 && index < parameterCount(); }
    static void write(const std::string& source, char* text, std::size_t capacity) {
        if (capacity > 0)
            std::snprintf(text, capacity, "%s", source.c_str());
    }
    static std::string fourPlaces(int, float value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", static_cast<double>(value));
        return text;
    }

    std::vector<float> values;
    TextRule textRule = fourPlaces;
    std::vector<Edit> edits;
    int idles = 0;
    AEffGUIEditor* told = nullptr;
};

} // namespace plinkwell::testing
