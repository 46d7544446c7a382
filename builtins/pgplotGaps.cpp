// PGPLOT routines that giza leaves empty or gets wrong, on giza's
// primitives.
#include "pgplotGaps.h"

#include <cpgplot.h>

#include <algorithm>
#include <limits>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "pgplotRouter.h"
#include "pgplotSurface.h"

namespace {
int transferFunction = 0;
float unitRange(float v) { return std::min(1.0f, std::max(0.0f, v)); }
} // namespace





void zzpgpnts(int n, const float *x, const float *y, const int *symbol, int ns) {
    if (ns < 1) return;
    for (int i = 0; i < n; ++i) cpgpt1(x[i], y[i], symbol[std::min(i, ns - 1)]);
}

void zzpgsitf(int itf) { transferFunction = itf >= 0 && itf <= 2 ? itf : 0; }
void zzpgqitf(int *itf) { *itf = transferFunction; }

namespace {

// PGPLOT's transfer functions of the normalised value t in 0..1.
float transfer(float t) {
    if (transferFunction == 1) return std::log(1.0f + 65000.0f * t) / std::log(65001.0f);
    if (transferFunction == 2) return std::sqrt(t);
    return t;
}

// The sub-range of an image as normalised values through the transfer
// function: 0 at `from`, 1 at `to` (NaN kept).
std::vector<float> normalised(const float *a, int idim, int jdim, float from, float to) {
    std::vector<float> out(static_cast<size_t>(idim) * static_cast<size_t>(jdim));
    const float scale = 1.0f / (to - from);
    for (size_t i = 0; i < out.size(); ++i) {
        const float v = a[i];
        if (std::isnan(v)) {
            out[i] = v;
            continue;
        }
        const float t = std::min(1.0f, std::max(0.0f, (v - from) * scale));
        out[i] = transfer(t);
    }
    return out;
}

} // namespace

// giza's grey scale is right only while the foreground value lies below the
// background value, and knows no transfer function: values are normalised
// (0 foreground, 1 background) whenever either matters.
void zzpggray(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float fg,
              float bg, const float *tr) {
    if (fg == bg || (transferFunction == 0 && fg < bg)) {
        cpggray(a, idim, jdim, i1, i2, j1, j2, fg, bg, tr);
        return;
    }
    std::vector<float> t = normalised(a, idim, jdim, bg, fg);
    for (float &v : t) v = 1.0f - v;
    cpggray(t.data(), idim, jdim, i1, i2, j1, j2, 0.0f, 1.0f, tr);
}

void zzpgimag(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float a1,
              float a2, const float *tr) {
    if (a1 == a2 || (transferFunction == 0 && a1 < a2)) {
        cpgimag(a, idim, jdim, i1, i2, j1, j2, a1, a2, tr);
        return;
    }
    std::vector<float> t = normalised(a, idim, jdim, a1, a2);
    cpgimag(t.data(), idim, jdim, i1, i2, j1, j2, 0.0f, 1.0f, tr);
}

void zzpgetxt() {}

// ---- Contours traced cell by cell ----------------------------------------------------------

namespace {

struct gridPoint {
    float x, y; // grid coordinates (1-based element numbers)
};

// One contour of level c over the sub-range, as chains of crossing points
// on the cell edges; cells for which skip() is true give no contour.
template <typename Skip>
std::vector<std::vector<gridPoint>> traceContour(const float *a, int idim, int i1, int i2, int j1,
                                                 int j2, float c, Skip skip) {
    auto value = [&](int i, int j) { return a[static_cast<size_t>(j - 1) * idim + (i - 1)]; };
    // Edge keys: horizontal edge (i, j)-(i + 1, j) and vertical (i, j)-(i, j + 1).
    auto key = [&](int i, int j, int vertical) {
        return (static_cast<int64_t>(j) * (idim + 2) + i) * 2 + vertical;
    };
    std::unordered_map<int64_t, gridPoint> points;
    std::unordered_map<int64_t, std::vector<int64_t>> links;
    auto crossing = [&](int i, int j, int vertical, int64_t *k) {
        const float v0 = value(i, j);
        const float v1 = vertical ? value(i, j + 1) : value(i + 1, j);
        if ((v0 >= c) == (v1 >= c)) return false;
        *k = key(i, j, vertical);
        if (!points.count(*k)) {
            const float t = (c - v0) / (v1 - v0);
            points[*k] = vertical ? gridPoint{static_cast<float>(i), j + t}
                                  : gridPoint{i + t, static_cast<float>(j)};
        }
        return true;
    };
    auto link = [&](int64_t p, int64_t q) {
        links[p].push_back(q);
        links[q].push_back(p);
    };
    for (int j = j1; j < j2; ++j) {
        for (int i = i1; i < i2; ++i) {
            if (skip(i, j)) continue;
            int64_t e[4];
            bool has[4];
            has[0] = crossing(i, j, 0, &e[0]);         // bottom
            has[1] = crossing(i + 1, j, 1, &e[1]);     // right
            has[2] = crossing(i, j + 1, 0, &e[2]);     // top
            has[3] = crossing(i, j, 1, &e[3]);         // left
            const int n = has[0] + has[1] + has[2] + has[3];
            if (n == 2) {
                int64_t p[2];
                int m = 0;
                for (int s = 0; s < 4; ++s)
                    if (has[s]) p[m++] = e[s];
                link(p[0], p[1]);
            } else if (n == 4) {
                const float centre =
                    0.25f * (value(i, j) + value(i + 1, j) + value(i + 1, j + 1) + value(i, j + 1));
                if ((centre >= c) == (value(i, j) >= c)) {
                    link(e[0], e[1]);
                    link(e[2], e[3]);
                } else {
                    link(e[3], e[0]);
                    link(e[1], e[2]);
                }
            }
        }
    }
    // Chains: start at the ends (one link) first, then the closed loops.
    std::vector<std::vector<gridPoint>> chains;
    std::unordered_map<int64_t, bool> used;
    auto walk = [&](int64_t start) {
        std::vector<gridPoint> chain;
        int64_t previous = -1, at = start;
        chain.push_back(points[at]);
        used[at] = true;
        for (;;) {
            int64_t next = -1;
            for (int64_t q : links[at])
                if (q != previous && !used[q]) {
                    next = q;
                    break;
                }
            if (next < 0) {
                // A closed loop returns to its start.
                for (int64_t q : links[at])
                    if (q == start && q != previous && chain.size() > 2) chain.push_back(points[q]);
                break;
            }
            previous = at;
            at = next;
            used[at] = true;
            chain.push_back(points[at]);
        }
        chains.push_back(std::move(chain));
    };
    for (const auto &l : links)
        if (l.second.size() == 1 && !used[l.first]) walk(l.first);
    for (const auto &l : links)
        if (!used[l.first]) walk(l.first);
    return chains;
}

void toWorld(const float *tr, gridPoint p, float *x, float *y) {
    *x = tr[0] + tr[1] * p.x + tr[2] * p.y;
    *y = tr[3] + tr[4] * p.x + tr[5] * p.y;
}

void drawChain(const std::vector<gridPoint> &chain, const float *tr) {
    if (chain.size() < 2) return;
    std::vector<float> x(chain.size()), y(chain.size());
    for (size_t k = 0; k < chain.size(); ++k) toWorld(tr, chain[k], &x[k], &y[k]);
    cpgline(static_cast<int>(chain.size()), x.data(), y.data());
}

// Device pixels per world unit along x and y.
void worldScale(float *sx, float *sy) {
    float vx1, vx2, vy1, vy2, wx1, wx2, wy1, wy2;
    cpgqvp(3, &vx1, &vx2, &vy1, &vy2);
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    *sx = wx2 != wx1 ? (vx2 - vx1) / (wx2 - wx1) : 1.0f;
    *sy = wy2 != wy1 ? (vy2 - vy1) / (wy2 - wy1) : 1.0f;
}

} // namespace

// PGCONB: as PGCONT, but no contour passes through a cell one of whose
// corners equals BLANK. A positive NC draws negative levels dashed.
void zzpgconb(const float *a, int idim, int, int i1, int i2, int j1, int j2, const float *c,
              int nc, const float *tr, float blank) {
    auto blanked = [&](int i, int j) {
        auto v = [&](int p, int q) { return a[static_cast<size_t>(q - 1) * idim + (p - 1)]; };
        return v(i, j) == blank || v(i + 1, j) == blank || v(i + 1, j + 1) == blank ||
               v(i, j + 1) == blank;
    };
    int style = 1;
    cpgqls(&style);
    const int levels = nc < 0 ? -nc : nc;
    for (int k = 0; k < levels; ++k) {
        if (nc > 0) cpgsls(c[k] < 0 ? 2 : 1);
        for (const auto &chain : traceContour(a, idim, i1, i2, j1, j2, c[k], blanked))
            drawChain(chain, tr);
    }
    cpgsls(style);
}

// PGCONL: the contour at C (giza draws it) and LABEL written along it every
// INTVAL cells, on contours that cross at least MININT cells.
void zzpgconl(const float *a, int idim, int jdim, int i1, int i2, int j1, int j2, float c,
              const float *tr, const char *label, int intval, int minint) {
    cpgconl(a, idim, jdim, i1, i2, j1, j2, c, tr, label, intval, minint);
    if (!label || !*label || intval < 1) return;
    float sx, sy;
    worldScale(&sx, &sy);
    float charX = 0, charPixels = 0;
    cpgqcs(3, &charX, &charPixels);
    auto none = [](int, int) { return false; };
    for (const auto &chain : traceContour(a, idim, i1, i2, j1, j2, c, none)) {
        const int cells = static_cast<int>(chain.size()) - 1;
        if (cells < std::max(minint, 1)) continue;
        for (int k = intval / 2; k < cells; k += intval) {
            float x0, y0, x1, y1;
            toWorld(tr, chain[static_cast<size_t>(k)], &x0, &y0);
            toWorld(tr, chain[static_cast<size_t>(k) + 1], &x1, &y1);
            float angle = static_cast<float>(std::atan2((y1 - y0) * sy, (x1 - x0) * sx) * 180.0 / M_PI);
            if (angle > 90.0f) angle -= 180.0f;
            if (angle <= -90.0f) angle += 180.0f;
            // The text is centred on the contour: its baseline lies a third
            // of a character height below the line, across the text.
            const double theta = angle * M_PI / 180.0;
            const float down = charPixels / 3.0f;
            const float ox = static_cast<float>(std::sin(theta)) * down / sx;
            const float oy = -static_cast<float>(std::cos(theta)) * down / sy;
            const float tx = 0.5f * (x0 + x1) + ox, ty = 0.5f * (y0 + y1) + oy;
            // The contour is broken under its label.
            float bx[4], by[4];
            cpgqtxt(tx, ty, angle, 0.5f, label, bx, by);
            int ci = 1, fs = 1;
            cpgqci(&ci);
            cpgqfs(&fs);
            cpgsci(0);
            cpgsfs(1);
            cpgpoly(4, bx, by);
            cpgsci(ci);
            cpgsfs(fs);
            cpgptxt(tx, ty, angle, 0.5f, label);
        }
    }
}

// PGCONF: fills, cell by cell, the area where C1 <= value <= C2 with the
// current fill colour and style; each cell's polygon is the cell clipped to
// the two levels along its edges (values linear along the edges).
void zzpgconf(const float *a, int idim, int, int i1, int i2, int j1, int j2, float c1, float c2,
              const float *tr) {
    if (c2 < c1) std::swap(c1, c2);
    struct vertex {
        float x, y, v;
    };
    auto clip = [](const std::vector<vertex> &in, float level, bool keepAbove) {
        std::vector<vertex> out;
        const size_t n = in.size();
        for (size_t k = 0; k < n; ++k) {
            const vertex &p = in[k], &q = in[(k + 1) % n];
            const bool pIn = keepAbove ? p.v >= level : p.v <= level;
            const bool qIn = keepAbove ? q.v >= level : q.v <= level;
            if (pIn) out.push_back(p);
            if (pIn != qIn) {
                const float t = (level - p.v) / (q.v - p.v);
                out.push_back({p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), level});
            }
        }
        return out;
    };
    auto value = [&](int i, int j) { return a[static_cast<size_t>(j - 1) * idim + (i - 1)]; };
    for (int j = j1; j < j2; ++j) {
        for (int i = i1; i < i2; ++i) {
            std::vector<vertex> cell = {{static_cast<float>(i), static_cast<float>(j), value(i, j)},
                                        {static_cast<float>(i + 1), static_cast<float>(j), value(i + 1, j)},
                                        {static_cast<float>(i + 1), static_cast<float>(j + 1), value(i + 1, j + 1)},
                                        {static_cast<float>(i), static_cast<float>(j + 1), value(i, j + 1)}};
            std::vector<vertex> poly = clip(clip(cell, c1, true), c2, false);
            if (poly.size() < 3) continue;
            std::vector<float> x(poly.size()), y(poly.size());
            for (size_t k = 0; k < poly.size(); ++k)
                toWorld(tr, {poly[k].x, poly[k].y}, &x[k], &y[k]);
            cpgpoly(static_cast<int>(poly.size()), x.data(), y.data());
        }
    }
}

// PGHI2D: rows IY1 .. IY2 as histograms, each shifted by IOFF bins and
// raised by BIAS over the one before; a row is hidden where it lies below
// the upper envelope (YLIMS) of the rows drawn before it.
void zzpghi2d(const float *data, int nxv, int, int ix1, int ix2, int iy1, int iy2, const float *x,
              int ioff, float bias, bool center, float *ylims) {
    const int n = ix2 - ix1 + 1;
    if (n < 1) return;
    const float dx = n > 1 ? (x[n - 1] - x[0]) / static_cast<float>(n - 1) : 1.0f;
    const float half = center ? 0.5f * dx : 0.0f;
    const float lowest = -std::numeric_limits<float>::infinity();
    for (int p = 0; p < n; ++p) ylims[p] = lowest;
    // Draws the part of the vertical segment at xs from y0 to y1 that lies
    // above `floor`.
    auto riser = [](float xs, float y0, float y1, float floor) {
        const float lo = std::max(std::min(y0, y1), floor), hi = std::max(y0, y1);
        if (hi > lo) {
            cpgmove(xs, lo);
            cpgdraw(xs, hi);
        }
    };
    for (int row = 0; row < iy2 - iy1 + 1; ++row) {
        const int j = iy1 + row;
        std::vector<float> top(static_cast<size_t>(n), lowest);
        std::vector<bool> present(static_cast<size_t>(n), false);
        for (int i = ix1; i <= ix2; ++i) {
            const int p = i - ix1 + row * ioff;
            if (p < 0 || p >= n) continue;
            top[static_cast<size_t>(p)] =
                data[static_cast<size_t>(j - 1) * nxv + (i - 1)] + static_cast<float>(row) * bias;
            present[static_cast<size_t>(p)] = true;
        }
        for (int p = 0; p < n; ++p) {
            if (!present[static_cast<size_t>(p)]) continue;
            const float v = top[static_cast<size_t>(p)];
            const float left = x[0] + static_cast<float>(p) * dx - half;
            const float right = left + dx;
            if (v > ylims[p]) {
                cpgmove(left, v);
                cpgdraw(right, v);
            }
            // The riser to the next bin, above both old envelopes there.
            if (p + 1 < n && present[static_cast<size_t>(p) + 1])
                riser(right, v, top[static_cast<size_t>(p) + 1],
                      std::max(ylims[p], ylims[p + 1]));
        }
        for (int p = 0; p < n; ++p)
            if (present[static_cast<size_t>(p)]) ylims[p] = std::max(ylims[p], top[static_cast<size_t>(p)]);
    }
}

// ---- Scrolling, colour names, text lengths ---------------------------------------------

// PGSCRL: the window moves by (dx, dy). On a captured surface the
// viewport's pixels move with it and the vacated strip takes colour 0; on
// other devices the viewport is erased.
void zzpgscrl(float dx, float dy) {
    float wx1, wx2, wy1, wy2, vx1, vx2, vy1, vy2;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    cpgqvp(3, &vx1, &vx2, &vy1, &vy2);
    int width = 0, height = 0, stride = 0;
    unsigned char *pixels = pgSurfacePixels(&width, &height, &stride);
    if (pixels && wx2 != wx1 && wy2 != wy1) {
        const int shiftX = -static_cast<int>(std::lround(dx * (vx2 - vx1) / (wx2 - wx1)));
        const int shiftRows = static_cast<int>(std::lround(dy * (vy2 - vy1) / (wy2 - wy1)));
        const int c0 = std::max(0, static_cast<int>(std::lround(vx1)));
        const int c1 = std::min(width, static_cast<int>(std::lround(vx2)));
        const int r0 = std::max(0, height - static_cast<int>(std::lround(vy2)));
        const int r1 = std::min(height, height - static_cast<int>(std::lround(vy1)));
        float r, g, b;
        cpgqcr(0, &r, &g, &b);
        const uint32_t background = 0xff000000u | (static_cast<uint32_t>(std::lround(r * 255)) << 16) |
                                    (static_cast<uint32_t>(std::lround(g * 255)) << 8) |
                                    static_cast<uint32_t>(std::lround(b * 255));
        const int w = c1 - c0, h = r1 - r0;
        if (w > 0 && h > 0) {
            std::vector<uint32_t> copy(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                std::memcpy(copy.data() + static_cast<size_t>(y) * w,
                            pixels + static_cast<size_t>(r0 + y) * stride + static_cast<size_t>(c0) * 4,
                            static_cast<size_t>(w) * 4);
            for (int y = 0; y < h; ++y) {
                uint32_t *row = reinterpret_cast<uint32_t *>(pixels + static_cast<size_t>(r0 + y) * stride) + c0;
                const int sy = y - shiftRows;
                for (int xcol = 0; xcol < w; ++xcol) {
                    const int sx = xcol - shiftX;
                    row[xcol] = sx >= 0 && sx < w && sy >= 0 && sy < h
                                    ? copy[static_cast<size_t>(sy) * w + sx]
                                    : background;
                }
            }
            pgSurfacePixelsChanged();
        }
    } else if (pgRouterIsOpen()) {
        int ci = 1, fs = 1;
        cpgqci(&ci);
        cpgqfs(&fs);
        cpgsci(0);
        cpgsfs(1);
        cpgrect(wx1, wx2, wy1, wy2);
        cpgsci(ci);
        cpgsfs(fs);
    }
    cpgswin(wx1 + dx, wx2 + dx, wy1 + dy, wy2 + dy);
}

namespace {

struct colourName {
    const char *name;
    unsigned char r, g, b;
};

const colourName colourNames[] = {
#include "x11ColourNames.inc"
};

} // namespace

// PGSCRN: colour index CI takes the X11 colour of that name (case and
// blanks ignored); an unknown name leaves it unchanged and sets IER to 1.
void zzpgscrn(int ci, const char *name, int *ier) {
    std::string key;
    for (const char *p = name ? name : ""; *p; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p)))
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const colourName *end = colourNames + sizeof(colourNames) / sizeof(colourNames[0]);
    const colourName *it = std::lower_bound(colourNames, end, key, [](const colourName &c, const std::string &k) {
        return std::strcmp(c.name, k.c_str()) < 0;
    });
    if (it == end || key != it->name) {
        if (ier) *ier = 1;
        return;
    }
    zzpgscr(ci, it->r / 255.0f, it->g / 255.0f, it->b / 255.0f);
    if (ier) *ier = 0;
}

namespace {

// giza's image devices have 800 x 600 pixels on a view surface of 8.5 x
// 6.375 inches. giza's null device has no pixels (its pixel sizes are
// infinite); it is given the same resolution, so that its pixel answers
// are those of an image device of its size.
constexpr float nullPixelsPerInch = 800.0f / 8.5f;

bool physicalUnits(int units) { return units >= 1 && units <= 3; }

// The width and height of the view surface in inches (units 1),
// millimetres (2) or device pixels (3).
void surfaceSize(int units, float *width, float *height) {
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    cpgqvsz(units, &x1, &x2, &y1, &y2);
    if (units == 3 && !(std::isfinite(x2 - x1) && std::isfinite(y2 - y1))) {
        cpgqvsz(1, &x1, &x2, &y1, &y2);
        x1 *= nullPixelsPerInch;
        x2 *= nullPixelsPerInch;
        y1 *= nullPixelsPerInch;
        y2 *= nullPixelsPerInch;
    }
    *width = std::fabs(x2 - x1);
    *height = std::fabs(y2 - y1);
}

} // namespace

// giza measures y from the top of the surface in physical units and gets
// character sizes in inches and millimetres wrong; its normalised device
// coordinates are right, and every physical answer follows from them and
// the size of the view surface.
void zzpgqvsz(int units, float *x1, float *x2, float *y1, float *y2) {
    if (!physicalUnits(units)) {
        cpgqvsz(units, x1, x2, y1, y2);
        return;
    }
    float width, height;
    surfaceSize(units, &width, &height);
    *x1 = 0.0f;
    *x2 = width;
    *y1 = 0.0f;
    *y2 = height;
}

void zzpgqvp(int units, float *x1, float *x2, float *y1, float *y2) {
    if (!physicalUnits(units)) {
        cpgqvp(units, x1, x2, y1, y2);
        return;
    }
    float width, height;
    surfaceSize(units, &width, &height);
    cpgqvp(0, x1, x2, y1, y2);
    *x1 *= width;
    *x2 *= width;
    *y1 *= height;
    *y2 *= height;
}

void zzpgqcs(int units, float *xch, float *ych) {
    if (!physicalUnits(units)) {
        cpgqcs(units, xch, ych);
        return;
    }
    float width, height;
    surfaceSize(units, &width, &height);
    cpgqcs(0, xch, ych);
    *xch *= width;
    *ych *= height;
}

// ---- The pen ---------------------------------------------------------------------------------

namespace {

struct penRecord {
    bool known = false;
    float x = 0.0f, y = 0.0f;
};

std::unordered_map<int, penRecord> pens;

penRecord &currentPen() { return pens[pgRouterCurrentId()]; }

void setPen(float x, float y) {
    penRecord &p = currentPen();
    p.known = true;
    p.x = x;
    p.y = y;
}

} // namespace

void zzpgmove(float x, float y) { setPen(x, y); }

// giza's line from a pen moved just before is stroked at once, so no path
// is left open behind it.
void zzpgdraw(float x, float y) {
    float px = 0, py = 0;
    zzpgqpos(&px, &py);
    cpgmove(px, py);
    cpgdraw(x, y);
    setPen(x, y);
}

void zzpgline(int n, const float *x, const float *y) {
    cpgline(n, x, y);
    if (n >= 2) setPen(x[n - 1], y[n - 1]);
}

void zzpgqpos(float *x, float *y) {
    const penRecord &p = currentPen();
    if (p.known) {
        *x = p.x;
        *y = p.y;
        return;
    }
    cpgqpos(x, y);
}

// ---- Colour representations ------------------------------------------------------------------

namespace {

struct colour {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// The representations asked for on each open monochrome device.
std::unordered_map<int, std::vector<colour>> monochromeTables;

std::vector<colour> *monochromeTable() {
    if (monochromeTables.empty()) return nullptr;
    auto it = monochromeTables.find(pgRouterCurrentId());
    return it == monochromeTables.end() ? nullptr : &it->second;
}

float grey(const colour &c) { return unitRange(0.30f * c.r + 0.59f * c.g + 0.11f * c.b); }

// What giza draws index ci with on a monochrome device.
void monochromeInk(int ci) {
    const float v = ci == 0 ? 1.0f : 0.0f;
    cpgscr(ci, v, v, v);
}

} // namespace

void zzpgdeviceopened(int id, bool monochrome) {
    pens.erase(id);
    monochromeTables.erase(id);
    if (!monochrome) return;
    int low = 0, high = 0;
    cpgqcol(&low, &high);
    std::vector<colour> table(static_cast<size_t>(std::max(high, 15) + 1));
    for (int ci = 0; ci < static_cast<int>(table.size()); ++ci) {
        colour &c = table[static_cast<size_t>(ci)];
        cpgqcr(ci, &c.r, &c.g, &c.b);
        monochromeInk(ci);
    }
    // PGPLOT's PostScript colours: white background, black foreground.
    table[0] = {1.0f, 1.0f, 1.0f};
    table[1] = {0.0f, 0.0f, 0.0f};
    monochromeTables[id] = std::move(table);
}

void zzpgdeviceclosed(int id) {
    pens.erase(id);
    monochromeTables.erase(id);
}

void zzpgscr(int ci, float r, float g, float b) {
    std::vector<colour> *table = monochromeTable();
    if (!table) {
        cpgscr(ci, r, g, b);
        return;
    }
    if (ci < 0 || ci >= static_cast<int>(table->size())) return;
    (*table)[static_cast<size_t>(ci)] = {unitRange(r), unitRange(g), unitRange(b)};
}

void zzpgqcr(int ci, float *r, float *g, float *b) {
    const std::vector<colour> *table = monochromeTable();
    if (!table || ci < 0 || ci >= static_cast<int>(table->size())) {
        cpgqcr(ci, r, g, b);
        return;
    }
    const colour &c = (*table)[static_cast<size_t>(ci)];
    *r = c.r;
    *g = c.g;
    *b = c.b;
}

// On a monochrome device the table is set twice: in colour, to learn the
// representations it gives the image indices, then in grey, for the
// images giza draws with it; the indices then take their ink again.
void zzpgctab(const float *l, const float *r, const float *g, const float *b, int nc,
              float contra, float bright) {
    std::vector<colour> *table = monochromeTable();
    cpgctab(l, r, g, b, nc, contra, bright);
    if (!table || nc < 1) return;
    int low = 0, high = -1;
    cpgqcir(&low, &high);
    low = std::max(low, 0);
    high = std::min(high, static_cast<int>(table->size()) - 1);
    for (int ci = low; ci <= high; ++ci) {
        colour &c = (*table)[static_cast<size_t>(ci)];
        cpgqcr(ci, &c.r, &c.g, &c.b);
    }
    std::vector<float> levels(static_cast<size_t>(nc));
    for (int k = 0; k < nc; ++k) levels[static_cast<size_t>(k)] = grey({r[k], g[k], b[k]});
    cpgctab(l, levels.data(), levels.data(), levels.data(), nc, contra, bright);
    for (int ci = low; ci <= high; ++ci) monochromeInk(ci);
}

void zzpgpixl(const int *ia, int idim, int jdim, int i1, int i2, int j1, int j2, float x1,
              float x2, float y1, float y2) {
    std::vector<colour> *table = monochromeTable();
    if (!table) {
        cpgpixl(ia, idim, jdim, i1, i2, j1, j2, x1, x2, y1, y2);
        return;
    }
    // The cells' indices draw in their grey levels for this picture only.
    std::vector<bool> used(table->size(), false);
    for (int j = j1; j <= j2; ++j)
        for (int i = i1; i <= i2; ++i) {
            const int ci = ia[static_cast<size_t>(j - 1) * idim + (i - 1)];
            if (ci >= 0 && ci < static_cast<int>(used.size())) used[static_cast<size_t>(ci)] = true;
        }
    for (size_t ci = 0; ci < used.size(); ++ci)
        if (used[ci]) {
            const float v = grey((*table)[ci]);
            cpgscr(static_cast<int>(ci), v, v, v);
        }
    cpgpixl(ia, idim, jdim, i1, i2, j1, j2, x1, x2, y1, y2);
    for (size_t ci = 0; ci < used.size(); ++ci)
        if (used[ci]) monochromeInk(static_cast<int>(ci));
    (void)jdim;
}

namespace {

// One component of PGPLOT's HLS model: the lightness bounds lo and hi and
// the hue (degrees) of the component.
float hlsComponent(float lo, float hi, float hue) {
    hue = std::fmod(hue, 360.0f);
    if (hue < 0.0f) hue += 360.0f;
    if (hue < 60.0f) return lo + (hi - lo) * hue / 60.0f;
    if (hue < 180.0f) return hi;
    if (hue < 240.0f) return lo + (hi - lo) * (240.0f - hue) / 60.0f;
    return lo;
}

} // namespace

// PGPLOT's hue circle starts at blue where the common HLS model (and giza)
// starts at red: red is at 120 degrees, green at 240.
void zzpgshls(int ci, float ch, float cl, float cs) {
    const float l = unitRange(cl), s = unitRange(cs);
    const float hi = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float lo = 2.0f * l - hi;
    zzpgscr(ci, unitRange(hlsComponent(lo, hi, ch)), unitRange(hlsComponent(lo, hi, ch - 120.0f)),
           unitRange(hlsComponent(lo, hi, ch + 120.0f)));
}

void zzpgdefaultcolours() {
    static const float table[14][3] = {
        {1.0f, 0.0f, 0.0f},    {0.0f, 1.0f, 0.0f},    {0.0f, 0.0f, 1.0f},    {0.0f, 1.0f, 1.0f},
        {1.0f, 0.0f, 1.0f},    {1.0f, 1.0f, 0.0f},    {1.0f, 0.5f, 0.0f},    {0.5f, 1.0f, 0.0f},
        {0.0f, 1.0f, 0.5f},    {0.0f, 0.5f, 1.0f},    {0.5f, 0.0f, 1.0f},    {1.0f, 0.0f, 0.5f},
        {0.33f, 0.33f, 0.33f}, {0.66f, 0.66f, 0.66f},
    };
    for (int i = 0; i < 14; ++i) zzpgscr(i + 2, table[i][0], table[i][1], table[i][2]);
}

// PGLEN: giza's world-coordinate lengths (units 4) are wrong, and so are its
// physical ones; they follow from the normalised-device lengths through the
// viewport and the window, or through the size of the view surface.
void zzpglen(int units, const char *string, float *xl, float *yl) {
    if (physicalUnits(units)) {
        float width, height;
        surfaceSize(units, &width, &height);
        cpglen(0, string, xl, yl);
        *xl *= width;
        *yl *= height;
        return;
    }
    if (units != 4) {
        cpglen(units, string, xl, yl);
        return;
    }
    float x0 = 0, y0 = 0, vx1, vx2, vy1, vy2, wx1, wx2, wy1, wy2;
    cpglen(0, string, &x0, &y0);
    cpgqvp(0, &vx1, &vx2, &vy1, &vy2);
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    *xl = vx2 != vx1 ? x0 * std::fabs((wx2 - wx1) / (vx2 - vx1)) : 0.0f;
    *yl = vy2 != vy1 ? y0 * std::fabs((wy2 - wy1) / (vy2 - vy1)) : 0.0f;
}

// ---- Axes and ticks ---------------------------------------------------------------------------

namespace {

// World coordinates and device pixels (y upwards) of the current viewport
// and window; the character height in device pixels.
struct axisFrame {
    double vx1 = 0, vx2 = 0, vy1 = 0, vy2 = 0;
    double wx1 = 0, wx2 = 0, wy1 = 0, wy2 = 0;
    double character = 0;
    bool valid = false;

    axisFrame() {
        float a, b, c, d;
        zzpgqvp(3, &a, &b, &c, &d);
        vx1 = a, vx2 = b, vy1 = c, vy2 = d;
        cpgqwin(&a, &b, &c, &d);
        wx1 = a, wx2 = b, wy1 = c, wy2 = d;
        float xch = 0, ych = 0;
        zzpgqcs(3, &xch, &ych);
        character = ych;
        valid = wx2 != wx1 && wy2 != wy1 && vx2 != vx1 && vy2 != vy1 &&
                std::isfinite(character) && character > 0;
    }
    void toDevice(double x, double y, double &px, double &py) const {
        px = vx1 + (x - wx1) * (vx2 - vx1) / (wx2 - wx1);
        py = vy1 + (y - wy1) * (vy2 - vy1) / (wy2 - wy1);
    }
    void toWorld(double px, double py, float &x, float &y) const {
        x = static_cast<float>(wx1 + (px - vx1) * (wx2 - wx1) / (vx2 - vx1));
        y = static_cast<float>(wy1 + (py - vy1) * (wy2 - wy1) / (vy2 - vy1));
    }
};

// One axis from P1 to P2 in device pixels: its unit direction and the unit
// normal to its left.
struct axisLine {
    const axisFrame &frame;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double dx = 0, dy = 0, length = 0;

    axisLine(const axisFrame &f, float wx1, float wy1, float wx2, float wy2) : frame(f) {
        f.toDevice(wx1, wy1, x1, y1);
        f.toDevice(wx2, wy2, x2, y2);
        length = std::hypot(x2 - x1, y2 - y1);
        if (length > 0) {
            dx = (x2 - x1) / length;
            dy = (y2 - y1) / length;
        }
    }
    // The point at fraction t from P1 to P2.
    void at(double t, double &px, double &py) const {
        px = x1 + t * (x2 - x1);
        py = y1 + t * (y2 - y1);
    }
    void segment(double ax, double ay, double bx, double by) const {
        float wx, wy;
        frame.toWorld(ax, ay, wx, wy);
        cpgmove(wx, wy);
        frame.toWorld(bx, by, wx, wy);
        cpgdraw(wx, wy);
    }
    // A tick at fraction t, `left` and `right` character heights long.
    void tick(double t, double left, double right) const {
        if (left == 0 && right == 0) return;
        double px, py;
        at(t, px, py);
        const double c = frame.character, nx = -dy, ny = dx;
        segment(px - nx * right * c, py - ny * right * c, px + nx * left * c, py + ny * left * c);
    }
    // A label at fraction t: its reference point `disp` character heights
    // to the right of the axis, its baseline `orient` degrees from the axis
    // direction. Text along the axis is centred on the tick; text across it
    // runs away from the axis, centred on the tick line.
    void label(double t, double disp, double orient, const char *text) const {
        if (!text || !*text) return;
        double px, py;
        at(t, px, py);
        const double c = frame.character, rx = dy, ry = -dx;
        px += rx * disp * c;
        py += ry * disp * c;
        const double angle = std::atan2(dy, dx) * 180.0 / M_PI + orient;
        const double theta = angle * M_PI / 180.0;
        const double tx = std::cos(theta), ty = std::sin(theta);
        const double across = tx * rx + ty * ry;
        float justification = 0.5f;
        if (std::fabs(across) > 0.5) {
            const bool away = disp >= 0 ? across > 0 : across < 0;
            justification = away ? 0.0f : 1.0f;
            // Half a capital's height down along the text's upward normal.
            px += ty * 0.35 * c;
            py -= tx * 0.35 * c;
        }
        float wx, wy;
        frame.toWorld(px, py, wx, wy);
        cpgptxt(wx, wy, static_cast<float>(angle), justification, text);
    }
};

std::string upperOptions(const char *opt) {
    std::string s = opt ? opt : "";
    for (char &ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// The text of m x 10^p in the form PGNUMB gives (0 automatic, 1 decimal,
// 2 exponential).
std::string numberText(double m, double p, int form) {
    // Exponents beyond any real number's name nothing.
    if (!(std::fabs(p) <= 1000.0)) return std::string();
    if (m > std::numeric_limits<int>::max() || m < -std::numeric_limits<int>::max()) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", m * std::pow(10.0, p));
        return text;
    }
    char buffer[256] = {0};
    int length = sizeof(buffer);
    cpgnumb(static_cast<int>(m), static_cast<int>(p), form, buffer, &length);
    length = std::max(0, std::min(length, 255));
    return std::string(buffer, strnlen(buffer, static_cast<size_t>(length)));
}

// The decimal exponent p with step = m x 10^p, m a whole number of at most
// seven digits.
int stepExponent(double step, long long *m) {
    int p = static_cast<int>(std::floor(std::log10(step)));
    for (int k = 0; k < 7; ++k, --p) {
        const double scaled = step / std::pow(10.0, p);
        const double whole = std::round(scaled);
        if (whole >= 1 && std::fabs(scaled - whole) <= 1e-4 * scaled) {
            *m = static_cast<long long>(whole);
            return p;
        }
    }
    *m = static_cast<long long>(std::round(step / std::pow(10.0, p)));
    return p;
}

} // namespace

void zzpgaxis(const char *opt, float x1, float y1, float x2, float y2, float v1, float v2,
              float step, int nsub, float dmajl, float dmajr, float fmin, float disp,
              float orient) {
    const axisFrame frame;
    if (!frame.valid) return;
    // One picture update for all the ticks.
    struct buffered {
        buffered() { cpgbbuf(); }
        ~buffered() { cpgebuf(); }
    } buffering;
    const axisLine axis(frame, x1, y1, x2, y2);
    const std::string options = upperOptions(opt);
    const bool logarithmic = options.find('L') != std::string::npos;
    const bool numbers = options.find('N') != std::string::npos;
    if (options.find('I') != std::string::npos) std::swap(dmajl, dmajr);
    const int form = options.find('2') != std::string::npos   ? 2
                     : options.find('1') != std::string::npos ? 1
                                                              : 0;
    axis.segment(axis.x1, axis.y1, axis.x2, axis.y2);
    if (!(v1 != v2) || !std::isfinite(v1) || !std::isfinite(v2) || axis.length <= 0) return;
    const double lo = std::min(v1, v2), hi = std::max(v1, v2);
    const double slack = 1e-5 * (hi - lo);
    auto fraction = [&](double v) { return (v - v1) / (static_cast<double>(v2) - v1); };
    auto inside = [&](double v) { return v >= lo - slack && v <= hi + slack; };
    const double minorLeft = dmajl * fmin, minorRight = dmajr * fmin;

    // Whole numbers of steps that can be counted one by one: at most a
    // few thousand, and small enough to count in doubles.
    auto countable = [](double first, double last, double most) {
        return first <= last + 1 && last - first <= most && std::fabs(first) < 1e15 &&
               std::fabs(last) < 1e15;
    };

    if (logarithmic) {
        // Decades: majors every `decades`, minors at 2 ... 9 times each power
        // of ten between majors one decade apart, else at the other decades.
        double decades = std::round(std::fabs(static_cast<double>(step)));
        if (decades < 1) {
            const double fit = (hi - lo) * 7.0 * frame.character / axis.length;
            decades = std::max(1.0, std::ceil(fit - 1e-9));
        }
        const bool fewDecades = hi - lo < 2.0;
        const double m0 = std::ceil((lo - slack) / decades), m1 = std::floor((hi + slack) / decades);
        if (countable(m0, m1, 2000.0))
            for (double m = m0; m <= m1; ++m) {
                const double d = m * decades;
                axis.tick(fraction(d), dmajl, dmajr);
                if (numbers)
                    axis.label(fraction(d), disp, orient, numberText(1, d, form).c_str());
            }
        const double d0 = std::floor(lo) - 1, d1 = std::ceil(hi);
        if (!countable(d0, d1, 10000.0)) return;
        for (double d = d0; d <= d1; ++d) {
            if (decades != 1) {
                if (inside(d) && std::fmod(d, decades) != 0) axis.tick(fraction(d), minorLeft, minorRight);
                continue;
            }
            for (int m = 2; m <= 9; ++m) {
                const double v = d + std::log10(static_cast<double>(m));
                if (!inside(v)) continue;
                axis.tick(fraction(v), minorLeft, minorRight);
                if (numbers && fewDecades && (m == 2 || m == 5))
                    axis.label(fraction(v), disp, orient,
                               numberText(m, d, form).c_str());
            }
        }
        return;
    }

    double major = std::fabs(static_cast<double>(step));
    int subdivisions = nsub;
    if (major == 0) {
        // As PGBOX chooses: about seven character heights between majors.
        const double wanted =
            std::max(0.05, std::min(7.0 * frame.character / axis.length, 0.20)) * (hi - lo);
        int automatic = 0;
        major = cpgrnd(static_cast<float>(wanted), &automatic);
        subdivisions = automatic;
    }
    if (!(major > 0) || !std::isfinite(major)) return;
    long long unit = 1;
    const int exponent = stepExponent(major, &unit);
    const double k0 = std::ceil((lo - slack) / major), k1 = std::floor((hi + slack) / major);
    if (!countable(k0, k1, 2000.0)) return;
    for (double k = k0; k <= k1; ++k) {
        const double v = k * major;
        axis.tick(fraction(v), dmajl, dmajr);
        if (numbers)
            axis.label(fraction(v), disp, orient,
                       numberText(k * static_cast<double>(unit), exponent, form).c_str());
    }
    if (subdivisions > 1) {
        const double minor = major / subdivisions;
        const double j0 = std::ceil((lo - slack) / minor), j1 = std::floor((hi + slack) / minor);
        if (!countable(j0, j1, 100000.0)) return;
        for (double j = j0; j <= j1; ++j)
            if (std::fmod(j, subdivisions) != 0) axis.tick(fraction(j * minor), minorLeft, minorRight);
    }
}

void zzpgtick(float x1, float y1, float x2, float y2, float v, float tikl, float tikr, float disp,
              float orient, const char *str) {
    const axisFrame frame;
    if (!frame.valid) return;
    const axisLine axis(frame, x1, y1, x2, y2);
    if (axis.length <= 0) return;
    axis.tick(v, tikl, tikr);
    // A blank label is no label.
    const std::string text = str ? str : "";
    if (text.find_first_not_of(' ') != std::string::npos) axis.label(v, disp, orient, text.c_str());
}
