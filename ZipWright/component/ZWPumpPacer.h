// Paces the processing of pending window messages during long work on the GUI thread: often
// enough for the window to stay live and a Cancel to be answered within a blink, seldom enough
// that work sending thousands of reports is not slowed down by repainting after each one.
#pragma once

#include <QElapsedTimer>

class TZWPumpPacer {
public:
    static constexpr qint64 IntervalMs = 50;

    // True when no pump ran yet or the last one ended at least IntervalMs ago.
    bool Due() const { return !FSincePump.isValid() || FSincePump.elapsed() >= IntervalMs; }
    // Runs Pump when one is due; the interval counts from the end of the pump, so that a pump
    // that took long itself is not followed at once by the next.
    template <typename TPump> void Pace(TPump&& Pump) {
        if (!Due())
            return;
        Pump();
        FSincePump.start();
    }
    // Forgets the last pump: the next Pace pumps.
    void Restart() { FSincePump.invalidate(); }

private:
    QElapsedTimer FSincePump;
};
