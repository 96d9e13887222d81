#pragma once
// The host side of tests that build a plug-in object in their own process: a host callback
// that answers as a VST 2.4 host (its version, 2400; 0 to everything else) and keeps, per
// host object, what the plug-in tells it of a user's edits and asks of its idle
// (automation, the begin and end of an edit, idle), with an optional hook that sees each
// of those as it comes.
//
// A plug-in is built with `callback` and attached to one host (create does both); its
// calls reach that host through the AEffect record's `user` word, which belongs to the
// host. Calls made before it is attached, from inside the plug-in's constructor, and by a
// plug-in never attached, are answered the same way and kept nowhere.
//
// Threads: a plug-in may call from any thread (the editor's idle thread, a host thread in
// a test); the record is guarded by a lock, and the hook runs on the calling thread after
// the message is recorded. Only the edit and idle messages are recorded, which the audio
// path never sends, so rendering takes no lock and allocates nothing here.

#include "vst2/AEffect.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plinkwell::testing {

struct HostMessage {
    VstInt32 opcode;
    VstInt32 index;
    float opt; // the value of an automation message
};

class InProcessHost {
public:
    static constexpr VstIntPtr version = 2400;

    InProcessHost() = default;
    InProcessHost(const InProcessHost&) = delete;
    InProcessHost& operator=(const InProcessHost&) = delete;

    // The callback to build plug-ins with.
    static VstIntPtr VSTCALLBACK callback(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                          VstIntPtr value, void* ptr, float opt);

    // Builds a plug-in of type Plugin (constructed from the callback, then `arguments`)
    // attached to this host. The host must outlive it.
    template <typename Plugin, typename... Arguments>
    std::unique_ptr<Plugin> create(Arguments&&... arguments) {
        auto plugin = std::make_unique<Plugin>(&callback, std::forward<Arguments>(arguments)...);
        attach(*plugin->getAeffect());
        return plugin;
    }
    // From now on the plug-in of `effect` calls this host.
    void attach(AEffect& effect) { effect.user = this; }

    // The messages recorded so far, oldest first; the record starts again empty.
    std::vector<HostMessage> take();
    // The same, without the idle requests: automation and the edges of edits only.
    std::vector<HostMessage> takeEdits();
    // Runs for every recorded message, after it is recorded; null for none.
    void setHook(std::function<void(const HostMessage&)> hook);

private:
    void record(const HostMessage& message);

    std::mutex mutex;
    std::vector<HostMessage> messages;
    std::function<void(const HostMessage&)> onMessage;
};

} // namespace plinkwell::testing
