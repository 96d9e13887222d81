#pragma once
// A window without a screen, for tests, tools and hosts that open no window: a scripted
// pointer, a virtual clock and a record of what the frame presented.
//
// The pointer script. The window has a current pointer state {buttons, position}, at
// first {0, (0, 0)}. setPointer sets it (and drops any queued states); it then holds for
// every query. script(states) appends states to a queue without changing the current one.
// Then:
//   - every mouseButtons() call makes the next queued state current and answers its
//     buttons; the first call after the queue is used up releases the buttons (the
//     current state's buttons become 0, its position stays), so a script always ends
//     with a release;
//   - mouseLocation() answers the current state's position and never advances.
// A drag loop reads the buttons and then the position once per pass, so the queue
// {L at a}, {L at b}, {0 at b} is: press at a (read by the control's first button check),
// one pass at b, then the release ends the loop.
//
// The clock starts at 0 and moves only by sleep() and advanceClock(): nothing really
// sleeps.
//
// Threads: whichever thread owns the frame.

#include "guikit/PlatformWindow.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace plinkwell {

struct PointerState {
    long buttons = 0;
    CPoint where;
};

class HeadlessWindow : public PlatformWindow {
public:
    HeadlessWindow() = default;

    void setPointer(const CPoint& where, long buttons = 0);
    void script(const std::vector<PointerState>& states);
    std::size_t pendingStates() const { return queue.size(); }
    std::size_t buttonReads() const { return buttonReadCount; }

    long mouseButtons() override;
    CPoint mouseLocation() override;
    void present(const CRect& area) override;
    void pumpEvents() override { ++pumpCount; }
    unsigned long ticks() override { return clock; }
    void sleep(unsigned long milliseconds) override;

    void advanceClock(unsigned long milliseconds) { clock += milliseconds; }
    unsigned long totalSlept() const { return slept; }
    long presentCount() const { return presents; }
    CRect lastPresented() const { return lastArea; }
    long pumpCalls() const { return pumpCount; }

private:
    PointerState current;
    std::deque<PointerState> queue;
    bool scripted = false; // states were queued since the last release or setPointer
    std::size_t buttonReadCount = 0;
    unsigned long clock = 0;
    unsigned long slept = 0;
    long presents = 0;
    CRect lastArea;
    long pumpCount = 0;
};

} // namespace plinkwell
