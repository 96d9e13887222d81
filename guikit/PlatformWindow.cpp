/*
 * Gives the window interface its out-of-line destructor, which every backend's destruction ends
 * in.
 */
#include "guikit/PlatformWindow.h"

namespace plinkwell {

PlatformWindow::~PlatformWindow() = default;

} // namespace plinkwell
