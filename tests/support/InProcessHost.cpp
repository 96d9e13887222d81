/*
 * Sorts a plug-in's calls by opcode and passes the recorded kinds through the effect's user
 * pointer to one host's list, with one mutex guarding both list and hook.
 */
#include "tests/support/InProcessHost.h"

namespace plinkwell::testing {

namespace {

bool isRecorded(VstInt32 opcode) {
    return opcode == audioMasterAutomate || opcode == audioMasterBeginEdit ||
           opcode == audioMasterEndEdit || opcode == audioMasterIdle;
}

} // namespace

VstIntPtr VSTCALLBACK InProcessHost::callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                              VstIntPtr, void*, float opt) {
    if (effect != nullptr && effect->user != nullptr && isRecorded(opcode))
        static_cast<InProcessHost*>(effect->user)->record({opcode, index, opt});
    return opcode == audioMasterVersion ? version : 0;
}

void InProcessHost::record(const HostMessage& message) {
    std::function<void(const HostMessage&)> hook;
    {
        const std::lock_guard lock(mutex);
        messages.push_back(message);
        // Copied so that the hook runs unlocked: it may call take or setHook, which would
        // otherwise lock the same non-recursive mutex again.
        hook = onMessage;
    }
    if (hook)
        hook(message);
}

std::vector<HostMessage> InProcessHost::take() {
    const std::lock_guard lock(mutex);
    return std::exchange(messages, {});
}

std::vector<HostMessage> InProcessHost::takeEdits() {
    std::vector<HostMessage> edits;
    // Idle messages leave the record here too, so a later take won't return them.
    for (const HostMessage& message : take())
        if (message.opcode != audioMasterIdle)
            edits.push_back(message);
    return edits;
}

// A record call that has already copied the old hook may still run it after this returns.
void InProcessHost::setHook(std::function<void(const HostMessage&)> hook) {
    const std::lock_guard lock(mutex);
    onMessage = std::move(hook);
}

} // namespace plinkwell::testing
