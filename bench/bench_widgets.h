#pragma once
// What the widget benchmarks share: a paint-event counter and the median,
// 90th percentile and worst of a series of timings.
#include <QEvent>
#include <QObject>

#include <algorithm>
#include <vector>

namespace bench {

// Counts the paint events of a widget (installed as its event filter).
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

struct Stats {
    double median, p90, worst;
};

inline Stats stats(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return {t[t.size() / 2], t[std::min(t.size() - 1, t.size() * 9 / 10)], t.back()};
}

} // namespace bench
