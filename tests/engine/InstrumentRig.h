#pragma once
// The instrument as every plug-in format starts it: built at 44.1 kHz, the factory presets
// in its program bank, program 0 applied through the bank, every voice reset. Parameters go
// the way an adapter sends them: into the instrument, and what it stored into the current
// program.

#include "engine/Instrument.h"
#include "engine/ProgramBank.h"

#include <memory>
#include <vector>

namespace plinkwell::testing {

struct InstrumentRig {
    std::unique_ptr<Instrument> instrument = std::make_unique<Instrument>(44100.0f);
    ProgramBank bank;
    std::vector<float> left, right;

    InstrumentRig() {
        bank.loadFactoryPresets();
        selectProgram(0);
        instrument->reset();
    }

    void set(int index, float value) {
        if (const auto stored = instrument->setParameter(index, value))
            bank.storeCurrentValue(index, *stored);
    }

    void selectProgram(int program) {
        bank.selectAndApply(program, [this](int index, float value) { set(index, value); });
    }

    void setPolyphony(int voices) {
        set(param::polyphony, (static_cast<float>(voices) - 0.5f) / 7.0f);
    }

    void render(int frames, bool replace = true) {
        left.assign(static_cast<std::size_t>(frames), 0.0f);
        right.assign(static_cast<std::size_t>(frames), 0.0f);
        float* outputs[2] = {left.data(), right.data()};
        instrument->render(nullptr, outputs, frames, replace);
    }
};

} // namespace plinkwell::testing
