#include "guikit/headless/CreateHeadlessWindow.h"

#include "guikit/HeadlessWindow.h"

namespace plinkwell {

std::unique_ptr<PlatformWindow> createHeadlessWindow(CFrame&, void*) {
    return std::make_unique<HeadlessWindow>();
}

} // namespace plinkwell

// Programs that draw headless are tests and tools. Fontconfig (used by cairo's text) keeps
// its configuration and font patterns until the process ends, which the leak checker of a
// sanitizer build would report at exit; those are the library's own caches, not ours.
// The checker asks for this function when it starts.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
