// PlinkwellPlugin's programs: selecting one applies its values through setParameter (so the
// editor shows each), names, copies, and the chunks, all kept by the program bank.

#include "plugin/PlinkwellPlugin.h"

namespace plinkwell {

void PlinkwellPlugin::setProgram(VstInt32 program) {
    if (!ProgramBank::validIndex(program))
        return;
    curProgram = program;
    bank.selectAndApply(program, [this](int index, float value) { setParameter(index, value); });
}

void PlinkwellPlugin::setProgramName(char* name) {
    bank.renameCurrent(name);
}

void PlinkwellPlugin::getProgramName(char* name) {
    bank.copyName(bank.current(), name);
}

bool PlinkwellPlugin::getProgramNameIndexed(VstInt32, VstInt32 index, char* text) {
    if (!ProgramBank::validIndex(index))
        return false;
    bank.copyName(index, text);
    return true;
}

bool PlinkwellPlugin::copyProgram(VstInt32 destination) {
    return bank.copyCurrentTo(destination);
}

VstInt32 PlinkwellPlugin::getChunk(void** data, bool isPreset) {
    return static_cast<VstInt32>(bank.chunk(isPreset, data));
}

VstInt32 PlinkwellPlugin::setChunk(void* data, VstInt32 byteSize, bool isPreset) {
    if (byteSize < 0)
        return 0;
    return bank.restoreChunk(data, static_cast<std::size_t>(byteSize), isPreset) ? 1 : 0;
}

void PlinkwellPlugin::loadFactoryPresets() {
    bank.loadFactoryPresets();
}

} // namespace plinkwell
