#pragma once
// TMainProbe: what a window test reads or does inside the main window that
// no control shows or reaches: the session's state behind the view, and the
// view shown again. The window keeps these out of its public interface.

#include "app/tmain.h"
#include "link/clockblock.h"
#include "session/sessionthread.h"

class TMainProbe {
public:
    explicit TMainProbe(TMain& main) : Main(main) {}

    // The session the window drives, on its thread.
    TSessionThread& Session() const { return *Main.Session; }
    // The session's start-up and poll timer.
    const QTimer* Timer1() const { return Session().PollTimer(); }
    // Whether every request of the window has been carried out.
    bool Idle() const { return Session().Idle(); }
    // Whether parameters were changed and not yet saved to the clock.
    bool Changed() const { return Session().Changed(); }
    // The chosen clock's parameter block.
    const Teep& Block() const { return Session().Block().Eep; }
    // Sets the changed mark, as a write to the clock does.
    void SetChanged(bool changed) const { Session().SetChanged(changed); }
    // One poll of the chosen clock's time, as the poll timer runs it; its
    // answer arrives as the poll timer's does.
    void PollTime() const { Session().PollTime(); }
    // Shows the block as the session holds it, without writing anything.
    void ShowParameters() const { Main.ShowParameters(); }

private:
    TMain& Main;
};
