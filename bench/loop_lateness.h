#pragma once
// How late a 10 ms timer of the loop runs: the longest wait beyond its interval and the 99th
// percentile, for benchmarks that load the loop and must keep it responsive.

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

class LoopLateness {
public:
    LoopLateness() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0) waits_.push_back(static_cast<double>(now - last_) / 1e6 - 10);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    double Max() const {
        return waits_.empty() ? 0 : *std::max_element(waits_.begin(), waits_.end());
    }
    double P99() {
        if (waits_.empty()) return 0;
        std::sort(waits_.begin(), waits_.end());
        return waits_[waits_.size() * 99 / 100];
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    std::vector<double> waits_;
};
