#include "guikit/HeadlessWindow.h"

namespace plinkwell {

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame&, void*) {
    return std::make_unique<HeadlessWindow>();
}

} // namespace plinkwell
