/*
 * Holds only constexpr helpers and static_asserts, so it adds no work at run time: a record that
 * drifts stops the build of any source that includes it, as AudioEffect.cpp does. Pointer width
 * selects the expected number through pick; records whose layout is the same on both targets are
 * checked against one plain number.
 */
#pragma once
// Compile-time proof that our records match the layout real hosts expect, for the 32-bit
// (i686 Windows and Linux) and the 64-bit (x86_64 Linux) targets.

#include "vst2/AEffect.h"

#include <cstddef>

namespace vst2layout {

constexpr bool is64 = sizeof(void*) == 8;
// The 32-bit number comes first: pick(4, 8) is 4 with four-byte pointers and 8 with eight-byte
// ones.
constexpr std::size_t pick(std::size_t offset32, std::size_t offset64) {
    return is64 ? offset64 : offset32;
}

// pick treats every width other than 8 as 32-bit, so any other width has to be refused here.
static_assert(sizeof(void*) == 4 || sizeof(void*) == 8);
// The dispatcher casts VstIntPtr values to pointers, for example the display in effEditOpen, so a
// narrower type would cut them.
static_assert(sizeof(VstIntPtr) == sizeof(void*));

static_assert(sizeof(AEffect) == pick(144, 192));
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == pick(4, 8));
static_assert(offsetof(AEffect, process) == pick(8, 16));
static_assert(offsetof(AEffect, setParameter) == pick(12, 24));
static_assert(offsetof(AEffect, getParameter) == pick(16, 32));
static_assert(offsetof(AEffect, numPrograms) == pick(20, 40));
static_assert(offsetof(AEffect, numParams) == pick(24, 44));
static_assert(offsetof(AEffect, numInputs) == pick(28, 48));
static_assert(offsetof(AEffect, numOutputs) == pick(32, 52));
static_assert(offsetof(AEffect, flags) == pick(36, 56));
// On 64-bit, flags ends at 60 and four bytes of padding bring this field to 64.
static_assert(offsetof(AEffect, resvd1) == pick(40, 64));
static_assert(offsetof(AEffect, resvd2) == pick(44, 72));
static_assert(offsetof(AEffect, initialDelay) == pick(48, 80));
static_assert(offsetof(AEffect, realQualities) == pick(52, 84));
static_assert(offsetof(AEffect, offQualities) == pick(56, 88));
static_assert(offsetof(AEffect, ioRatio) == pick(60, 92));
static_assert(offsetof(AEffect, object) == pick(64, 96));
static_assert(offsetof(AEffect, user) == pick(68, 104));
static_assert(offsetof(AEffect, uniqueID) == pick(72, 112));
static_assert(offsetof(AEffect, version) == pick(76, 116));
static_assert(offsetof(AEffect, processReplacing) == pick(80, 120));
static_assert(offsetof(AEffect, processDoubleReplacing) == pick(84, 128));
// The tail is 56 bytes on both targets: 144 - 88 and 192 - 136.
static_assert(offsetof(AEffect, future) == pick(88, 136));

static_assert(sizeof(VstEvent) == 32);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, deltaFrames) == 8);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(offsetof(VstMidiEvent, detune) == 28);
static_assert(offsetof(VstMidiEvent, noteOffVelocity) == 29);

static_assert(offsetof(VstEvents, numEvents) == 0);
static_assert(offsetof(VstEvents, reserved) == pick(4, 8));
static_assert(offsetof(VstEvents, events) == pick(8, 16));

static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, flags) == 64);
static_assert(offsetof(VstPinProperties, arrangementType) == 68);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstPinProperties, future) == 80);

static_assert(sizeof(ERect) == 8);
static_assert(offsetof(ERect, left) == 2);
static_assert(offsetof(ERect, bottom) == 4);
static_assert(offsetof(ERect, right) == 6);

static_assert(kEffectMagic == 0x56737450);
// The first character lands in the highest byte: 'P' is 0x50, 'N' is 0x4E.
static_assert(fourCharCode('P', 'L', 'W', 'N') == 0x504C574E);

} // namespace vst2layout
