/*
 * QPainter, opened on the device, fetches its engine, sends state changes through updateState and
 * then calls the draw methods. Each draw call appends a copy to the recording along with the state
 * last received. The engine lives in the device, so the recording outlasts the painter and grows
 * with each further one.
 */
#pragma once
// A paint device that draws nothing and records what a painter hands it:
// each path and polygon in the painter's coordinates (before the world
// transform), with the pen and the world transform in force.
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <vector>

struct Recording {
    struct Path {
        QPainterPath path;
        QPen pen;
        QTransform transform;
    };
    // Unlike a path, a polygon is kept without its pen.
    struct Polygon {
        QPolygonF points;
        QPaintEngine::PolygonDrawMode mode;
        QTransform transform;
    };
    std::vector<Path> paths;
    std::vector<Polygon> polygons;
};

class RecordingEngine : public QPaintEngine {
public:
    Recording rec;
    QPen pen;
    QTransform transform;

    // Claiming every feature keeps QPainter from emulating any, so coordinates arrive
    // untransformed.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override {
        // Only members flagged dirty are taken; the others keep their earlier value, which still
        // holds.
        if (state.state() & DirtyPen) pen = state.pen();
        if (state.state() & DirtyTransform) transform = state.transform();
    }
    void drawPath(const QPainterPath &path) override { rec.paths.push_back({path, pen, transform}); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override {
        QPolygonF p;
        // The points belong to the caller, so they are copied.
        for (int i = 0; i < count; ++i) p.append(points[i]);
        rec.polygons.push_back({p, mode, transform});
    }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
};

class RecordingDevice : public QPaintDevice {
public:
    // Mutable because paintEngine() is const yet hands out a modifiable pointer.
    mutable RecordingEngine engine;
    QPaintEngine *paintEngine() const override { return &engine; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
        case PdmHeight: return 1000;
        case PdmWidthMM:
        // Matches 1000 pixels at 96 dpi: 1000 / 96 * 25.4 = 264.6, cut to 264.
        case PdmHeightMM: return 264;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        // Qt expects the ratio as a scaled integer here, so the bare scale means 1.0.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }
};
