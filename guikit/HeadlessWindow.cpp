/*
 * Plays a window without a screen: the pointer follows a script, present only records its area,
 * and sleep advances a counter instead of waiting.
 */
#include "guikit/HeadlessWindow.h"

namespace plinkwell {

void HeadlessWindow::setPointer(const CPoint& where, long buttons) {
    current = PointerState{buttons, where};
    queue.clear();
    scripted = false;
}

void HeadlessWindow::script(const std::vector<PointerState>& states) {
    queue.insert(queue.end(), states.begin(), states.end());
    scripted = true;
}

// Each call moves the script on by one state, and mouseLocation then reports that state's
// position, so read the buttons first.
long HeadlessWindow::mouseButtons() {
    ++buttonReadCount;
    if (!queue.empty()) {
        current = queue.front();
        queue.pop_front();
    } else if (scripted) {
        // The script is used up: it ends with the buttons released where it left off.
        current.buttons = 0;
        scripted = false;
    }
    return current.buttons;
}

CPoint HeadlessWindow::mouseLocation() {
    return current.where;
}

void HeadlessWindow::present(const CRect& area) {
    ++presents;
    lastArea = area;
}

void HeadlessWindow::sleep(unsigned long milliseconds) {
    clock += milliseconds;
    slept += milliseconds;
}

} // namespace plinkwell
