// The program's own three-dimensional drawing kit: perspective objects
// rasterised into depth-buffered frames of colour indices, shown with
// PGPIXL; colour ramps for shading; an isometric surface plot and a shaded
// relief drawn with PGPLOT's polygons and images. See xtalKit.h for the
// picture model.
#include "xtalKit.h"

#include <cpgplot.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "pgplotGaps.h"
#include "pgxtal.h"
#include "txNumeric.h"

namespace {

// Serves for positions, directions and RGB triples alike. The default is the zero vector.
struct vec3 {
    double x = 0, y = 0, z = 0;
};
vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(double s, vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector has no direction and gives the z axis instead of a division by zero. So a light of
// (0, 0, 0) shines along z.
vec3 unit(vec3 a) {
    const double l = length(a);
    return l > 0 ? (1.0 / l) * a : vec3{0, 0, 1};
}
// Reads the k-th triple of a packed float array: k = 2 takes elements 6, 7 and 8. Nothing checks
// the length, so the caller's array must reach that far.
vec3 at(const float *p, int k = 0) { return {p[3 * k], p[3 * k + 1], p[3 * k + 2]}; }

// A text waiting to be drawn. x and y are window coordinates, angle is in degrees, and sbfcls_
// draws it with PGPLOT after the pixels.
struct textItem {
    float x, y, angle, fjust, size;
    int ci;
    std::string text;
};

// One frame: colour indices and inverse depths (0: empty) of the viewport's
// device pixels, rows from the bottom, and the window they cover.
struct frame {
    // w stays 0 until sbfint_ sets the frame up, and sbfint_ and sbfcls_ use that as the test for
    // a frame in use. ci and inverseDepth both hold w * h elements, with pixel (x, y) at y * w +
    // x.
    int w = 0, h = 0;
    float wx1 = 0, wx2 = 1, wy1 = 0, wy2 = 1;
    std::vector<int> ci;
    std::vector<float> inverseDepth;
    std::vector<textItem> texts;
};

constexpr int frameCount = 4;
constexpr int largestSide = 2048;
frame frames[frameCount];
// The frame that all drawing goes into, or -1 before the first sbfint_. The drawing routines
// return status 1 while it is -1.
int currentFrame = -1;
// The state of ran0 for the background's dither. It runs on from call to call, so two dithered
// backgrounds of one session differ.
int randomState = 0;

frame *current() { return currentFrame >= 0 ? &frames[currentFrame] : nullptr; }
// Buffer numbers count from 1 and are clamped into range: 0 and 1 give index 0, 4 and 7 give index
// 3.
int frameIndex(int ibuf) { return std::min(std::max(ibuf, 1), frameCount) - 1; }

// Point p as seen from eye e: device pixel (px, py) of the frame and 1 over
// its depth below the eye; false behind the eye.
struct projected {
    double px, py, w;
};
// The picture plane is z = 0, and the line from the eye through p is followed to it. With the eye
// at (0, 0, 10) and p at (1, 0, 5), dz is 5 and t is 2, so x is 2 and w is 0.2. sx and sy receive
// the position in window units, before it is scaled to pixels.
bool project(const frame &f, vec3 e, vec3 p, projected &q, double *sx = nullptr, double *sy = nullptr) {
    const double dz = e.z - p.z;
    if (!(dz > 1e-12)) return false;
    const double t = e.z / dz;
    const double x = e.x + t * (p.x - e.x), y = e.y + t * (p.y - e.y);
    if (sx) *sx = x;
    if (sy) *sy = y;
    q.px = (x - f.wx1) / (f.wx2 - f.wx1) * f.w;
    q.py = (y - f.wy1) / (f.wy2 - f.wy1) * f.h;
    q.w = 1.0 / dz;
    // A point barely below the eye can project far beyond the number range; it is refused here,
    // before its pixel position is turned into an integer.
    return std::isfinite(q.px) && std::isfinite(q.py);
}

// Transparency by leaving out pixels: itrans = 0 keeps all, 1 keeps one in two and 2 one in three,
// in a fixed pattern. Two objects with the same itrans therefore compete for the same pixels.
bool kept(int x, int y, int itrans) { return itrans <= 0 || (x + 2 * y) % (itrans + 1) == 0; }

// Each pixel of an object reaches the frame through here. Clipping to the frame comes first,
// because the index computed next is valid just inside it.
void put(frame &f, int x, int y, double w, int ci, int itrans = 0) {
    if (x < 0 || y < 0 || x >= f.w || y >= f.h || !kept(x, y, itrans)) return;
    const size_t k = static_cast<size_t>(y) * static_cast<size_t>(f.w) + static_cast<size_t>(x);
    // A larger inverse depth is nearer to the eye. At equal depth the pixel drawn first stays, and
    // an empty pixel, with 0, accepts any positive w.
    if (w <= f.inverseDepth[k]) return;
    f.inverseDepth[k] = static_cast<float>(w);
    f.ci[k] = ci;
}

// Colour index of ic1..ic2 for a surface of normal n (turned toward the
// eye) under the light, with a highlight when shine is set.
int shadeIndex(vec3 n, vec3 toEye, vec3 light, bool shine, int ic1, int ic2) {
    n = unit(n);
    toEye = unit(toEye);
    // The winding of a triangle carries no meaning: a normal that points away from the eye is
    // reversed, so both sides of a surface are shaded as the visible side.
    if (dot(n, toEye) < 0) n = -1.0 * n;
    const vec3 l = unit(light);
    double s = std::max(0.0, dot(n, l));
    // The highlight peaks where the normal lies halfway between the light and the eye, and the
    // power 30 keeps it narrow. The sum can exceed 1 and is cut there, so the index stays within
    // the range.
    if (shine) s = std::min(1.0, 0.85 * s + std::pow(std::max(0.0, dot(n, unit(l + toEye))), 30.0));
    // Unlit surfaces keep 15 percent of the range. With ic1 = 16 and ic2 = 116, a surface turned
    // away from the light gets 16 + 15 = 31 and one facing it gets 116.
    s = 0.15 + 0.85 * s;
    return ic1 + static_cast<int>(std::lround(s * (ic2 - ic1)));
}

// A filled triangle of colour ci (or per pixel from colourAt) at its
// interpolated depth.
void fill(frame &f, const projected &a, const projected &b, const projected &c, int ci, int itrans,
          double bias = 1.0) {
    // Twice the triangle's signed area in pixels. A triangle seen edge-on has almost none and is
    // dropped, as the weights below divide by it.
    const double area = (b.px - a.px) * (c.py - a.py) - (c.px - a.px) * (b.py - a.py);
    if (std::fabs(area) < 1e-12) return;
    // The bounding box is cut to the frame, so a triangle reaching far outside costs no more than
    // the frame's own pixels.
    const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.px, b.px, c.px}))));
    const int x1 = std::min(f.w - 1, static_cast<int>(std::ceil(std::max({a.px, b.px, c.px}))));
    const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.py, b.py, c.py}))));
    const int y1 = std::min(f.h - 1, static_cast<int>(std::ceil(std::max({a.py, b.py, c.py}))));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Pixels are tested at their centres. Dividing by the signed area makes the weights
            // positive inside for either winding.
            const double px = x + 0.5, py = y + 0.5;
            const double l1 = ((b.px - px) * (c.py - py) - (c.px - px) * (b.py - py)) / area;
            const double l2 = ((c.px - px) * (a.py - py) - (a.px - px) * (c.py - py)) / area;
            const double l3 = 1.0 - l1 - l2;
            // The small tolerance keeps centres that lie on an edge shared by two triangles, so no
            // gaps open between them. Both may then claim the pixel, and the depth test in put
            // decides.
            if (l1 < -1e-9 || l2 < -1e-9 || l3 < -1e-9) continue;
            // Inverse depth, unlike depth itself, varies linearly across the picture of a flat
            // triangle, so weighting the corners' values gives the right value at each pixel.
            put(f, x, y, (l1 * a.w + l2 * b.w + l3 * c.w) * bias, ci, itrans);
        }
}

// What the triangles of one object have in common. light is a direction toward the light and not a
// position; ic1 to ic2 is the colour range and itrans goes on to put.
struct shading {
    vec3 eye, light;
    int ic1, ic2, itrans;
    bool shine;
};

void triangle(frame &f, const shading &s, vec3 a, vec3 b, vec3 c) {
    projected pa, pb, pc;
    // There is no clipping at the eye: a triangle with one corner at or behind the eye's height is
    // left out whole.
    if (!project(f, s.eye, a, pa) || !project(f, s.eye, b, pb) || !project(f, s.eye, c, pc)) return;
    const vec3 n = cross(b - a, c - a);
    if (length(n) == 0) return;
    // One colour for the whole triangle, taken from its normal and the direction from its centroid
    // to the eye. Curved objects therefore show facets, finer the more triangles they are made of.
    const int ci = shadeIndex(n, s.eye - (1.0 / 3.0) * (a + b + c), s.light, s.shine, s.ic1, s.ic2);
    fill(f, pa, pb, pc, ci, s.itrans);
}

// A line of colour ci, drawn slightly in front of surfaces at its depth.
void line3(frame &f, vec3 eye, vec3 a, vec3 b, int ci, bool dash) {
    projected pa, pb;
    if (!project(f, eye, a, pa) || !project(f, eye, b, pb)) return;
    // One step more than the larger pixel distance, so successive points are less than a pixel
    // apart and the line has no holes. The added 1 also keeps steps above 0 for a line that falls
    // on one point.
    const int steps =
        static_cast<int>(std::ceil(std::max(std::fabs(pb.px - pa.px), std::fabs(pb.py - pa.py)))) + 1;
    // A line longer than 8192 pixels on the picture is left out whole, not clipped.
    if (steps > 4 * largestSide) return;
    for (int k = 0; k <= steps; ++k) {
        // Dashes are counted in steps, about one pixel each: 7 drawn, then 5 left out.
        if (dash && (k % 12) >= 7) continue;
        const double t = static_cast<double>(k) / steps;
        // The factor 1.002 raises the inverse depth by 0.2 percent. Without it, an outline lying
        // in a surface would tie with the surface's own pixels and come out broken.
        put(f, static_cast<int>(std::floor(pa.px + t * (pb.px - pa.px))),
            static_cast<int>(std::floor(pa.py + t * (pb.py - pa.py))), (pa.w + t * (pb.w - pa.w)) * 1.002,
            ci);
    }
}

// Two unit vectors perpendicular to d and to each other.
void perpendiculars(vec3 d, vec3 &u, vec3 &v) {
    d = unit(d);
    // The helper must not be parallel to d, or the cross product would vanish. The x axis serves
    // unless d lies close to it, and then the y axis does.
    const vec3 helper = std::fabs(d.x) < 0.9 ? vec3{1, 0, 0} : vec3{0, 1, 0};
    u = unit(cross(d, helper));
    // d and u are unit vectors at right angles, so v has length 1 without another call of unit.
    v = cross(d, u);
}

// The offsets from the axis of corners k and k + 1 of a ring of n around
// an axis with the perpendiculars u, v.
void ringStep(int k, int n, double radius, vec3 u, vec3 v, vec3 &r0, vec3 &r1) {
    // Corner n falls on corner 0 again, so the last step, k = n - 1, closes the ring.
    const double t0 = 2 * M_PI * k / n, t1 = 2 * M_PI * (k + 1) / n;
    r0 = radius * (std::cos(t0) * u + std::sin(t0) * v);
    r1 = radius * (std::cos(t1) * u + std::sin(t1) * v);
}

// Limits an index to 0 up to the device's highest colour index. It asks the open device at each
// call, so the result follows a change of device.
int clampedIndex(int ic) {
    int lo = 0, hi = 0;
    cpgqcol(&lo, &hi);
    return std::min(std::max(ic, 0), std::max(hi, 0));
}

// Both the index and the three intensities are clamped here, so callers may pass values slightly
// or far outside their ranges.
void setColour(int ic, double r, double g, double b) {
    zzpgscr(clampedIndex(ic), static_cast<float>(std::clamp(r, 0.0, 1.0)),
           static_cast<float>(std::clamp(g, 0.0, 1.0)), static_cast<float>(std::clamp(b, 0.0, 1.0)));
}

// Calls set(ic) for the indices ic1..ic2 in order, leaving out those whose
// colour a later index of the range sets again: every index outside the
// device's range lands on 0 or on its last index, so of those only the last
// below and the last above count (a range of 2^32 indices ends at once).
template <typename Set> void eachIndex(long long ic1, long long ic2, Set set) {
    // With a highest index of 255, the range -5..300 calls set for 0, then for 1 to 254, and last
    // for 300, which setColour puts on 255. set receives the unclamped 300, so its colour is that
    // of the range's true end. An empty range calls nothing.
    if (ic1 > ic2) return;
    int lo = 0, hi = 0;
    cpgqcol(&lo, &hi);
    const long long top = std::max(hi, 0);
    if (ic1 <= 0) set(std::min(ic2, 0LL));
    for (long long ic = std::max(ic1, 1LL); ic <= std::min(ic2, top - 1); ++ic) set(ic);
    if (ic2 >= 1 && ic2 >= top) set(ic2);
}

// The ramp ic1..ic2 of one colour, from its shadow to its lit side, with a
// shine toward white of weight shine and sharpness polish.
void ramp(vec3 rgb, long long ic1, long long ic2, double difuse, double shine, double polish) {
    // At least 1, so that a ramp of a single index divides by 1 and gets t = 0, its shadow end.
    const double n = static_cast<double>(std::max(1LL, ic2 - ic1));
    eachIndex(ic1, ic2, [&](long long ic) {
        const double t = static_cast<double>(ic - ic1) / n;
        // difuse sets the contrast about the middle grey: 1 runs from 0 to 1, 0.5 from 0.25 to
        // 0.75, and 0 gives 0.5 throughout.
        const double i = (1.0 - difuse) * 0.5 + difuse * t;
        // The weight of white grows toward the lit end, and a higher polish confines it there.
        // With polish 0 the power is 1 everywhere, so the whole ramp is whitened alike.
        const double w = shine * std::pow(t, std::max(polish, 0.0));
        setColour(static_cast<int>(ic), rgb.x * i * (1 - w) + w, rgb.y * i * (1 - w) + w,
                  rgb.z * i * (1 - w) + w);
    });
}

// Colour at t (0..1) of a table of ncol colours, spaced by t^alfa.
vec3 tableColour(const float *rgb, int ncol, double alfa, double t) {
    if (ncol <= 1) return at(rgb);
    // An alfa that is not positive counts as 1. With three colours, alfa 1 and t = 0.75, p is 1.5,
    // which lies halfway between the second and the third colour.
    const double p = std::pow(std::clamp(t, 0.0, 1.0), alfa > 0 ? alfa : 1.0) * (ncol - 1);
    // At t = 1, p equals ncol - 1. Holding k at ncol - 2 gives r = 1 there, so the last colour
    // comes out without reading past the table.
    const int k = std::min(static_cast<int>(p), ncol - 2);
    const double r = p - k;
    return (1 - r) * at(rgb, k) + r * at(rgb, k + 1);
}

// Ball shared by sbball_ and sbtbal_.
int ball(const float *eye, const float *centre, float radius, int ic1, int ic2, const float *light, int lshine,
         float *x0, float *y0, float *r0, int itrans) {
    frame *f = current();
    const vec3 e = at(eye), c = at(centre), l = at(light);
    projected pc;
    double sx = 0, sy = 0;
    // x0, y0 and r0 are written only after this test, so they keep their old values when the
    // status is 1.
    if (!f || !project(*f, e, c, pc, &sx, &sy)) return 1;
    // The magnification at the centre's depth: with the eye at z = 10 and the centre at z = -10, t
    // is 0.5 and a radius of 2 appears as 1.
    const double t = e.z / (e.z - c.z);
    *x0 = static_cast<float>(sx);
    *y0 = static_cast<float>(sy);
    *r0 = static_cast<float>(radius * t);
    // The radius in pixels along each axis. The two differ when the window's scales do, and a
    // reversed window makes one negative, which turns dx or dy the right way below.
    const double rx = radius * t / (f->wx2 - f->wx1) * f->w, ry = radius * t / (f->wy2 - f->wy1) * f->h;
    // A ball without extent on the picture draws nothing, and neither does one more than 8192
    // pixels wide in radius. Both return 0 with the projected centre and radius already stored.
    if (!(std::fabs(rx) > 0) || !(std::fabs(ry) > 0) || std::fabs(rx) > 4 * largestSide) return 0;
    // wv points from the ball to the eye, u to the right and v upward. When the eye lies straight
    // along y from the centre, the cross product vanishes and the x axis replaces u.
    const vec3 wv = unit(e - c);
    vec3 u = unit(cross({0, 1, 0}, wv));
    if (length(cross({0, 1, 0}, wv)) < 1e-9) u = {1, 0, 0};
    const vec3 v = cross(wv, u);
    for (int y = std::max(0, static_cast<int>(pc.py - std::fabs(ry)) - 1);
         y <= std::min(f->h - 1, static_cast<int>(pc.py + std::fabs(ry)) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(pc.px - std::fabs(rx)) - 1);
             x <= std::min(f->w - 1, static_cast<int>(pc.px + std::fabs(rx)) + 1); ++x) {
            const double dx = (x + 0.5 - pc.px) / rx, dy = (y + 0.5 - pc.py) / ry;
            const double q = dx * dx + dy * dy;
            if (q > 1) continue;
            // The disc point (dx, dy) lifted onto the half of the unit sphere that faces the eye.
            // For example, dx = 0.6 and dy = 0 give a component of 0.8 toward the eye. The result
            // is the surface normal as well as the offset in units of the radius.
            const vec3 n = dx * u + dy * v + std::sqrt(1 - q) * wv;
            const vec3 p = c + static_cast<double>(radius) * n;
            // A large ball can reach the eye's height. Such points have no positive inverse depth
            // and are left out.
            if (!(e.z - p.z > 0)) continue;
            put(*f, x, y, 1.0 / (e.z - p.z), shadeIndex(n, e - p, l, lshine != 0, ic1, ic2), itrans);
        }
    return 0;
}

int polygon(const float *eye, int nv, const float *vert, int ic1, int ic2, const float *light, int itrans) {
    frame *f = current();
    if (!f || nv < 3) return 1;
    const shading s{at(eye), at(light), ic1, ic2, itrans, false};
    // A fan from vertex 0: five vertices give three triangles. The vertices must run around the
    // polygon in order, and the fan fills a convex one exactly.
    for (int k = 1; k + 1 < nv; ++k) triangle(*f, s, at(vert, 0), at(vert, k), at(vert, k + 1));
    return 0;
}

// A box of n1 by n2 by n3 cells spanned from origin by the vectors a, b and c, which need not be
// at right angles. dens is borrowed and holds one more value than cells along each axis.
struct lattice {
    vec3 origin, a, b, c;
    int n1, n2, n3;
    const float *dens;
    // Grid position to space: i = 0 is the origin's side and i = n1 the far end of a. An n3 of 0
    // drops the third axis instead of dividing by it.
    vec3 point(double i, double j, double k) const {
        return origin + (i / n1) * a + (j / n2) * b + (n3 > 0 ? (k / n3) * c : vec3{});
    }
    double value(int i, int j, int k) const {
        // With n1 = 2 and n2 = 3, the point (1, 2, 1) is element (1 * 4 + 2) * 3 + 1 = 19. The
        // size_t cast comes first, so large lattices do not overflow an int.
        return dens[(static_cast<size_t>(k) * (n2 + 1) + j) * (n1 + 1) + i];
    }
    // Trilinear density at grid position (gi, gj, gk).
    double interpolate(double gi, double gj, double gk) const {
        // A position on the upper face, gi = n1, belongs to the last cell with u = 1, so value is
        // never asked for a point beyond the grid. The position must lie within 0..n1, 0..n2 and
        // 0..n3.
        const int i = std::min(static_cast<int>(gi), n1 - 1), j = std::min(static_cast<int>(gj), n2 - 1),
                  k = std::min(static_cast<int>(gk), n3 - 1);
        const double u = gi - i, v = gj - j, w = gk - k;
        double s = 0;
        for (int dk = 0; dk < 2; ++dk)
            for (int dj = 0; dj < 2; ++dj)
                for (int di = 0; di < 2; ++di)
                    s += (di ? u : 1 - u) * (dj ? v : 1 - v) * (dk ? w : 1 - w) * value(i + di, j + dj, k + dk);
        return s;
    }
};

lattice latticeOf(const float *latice, const float *dens, int n1, int n2, int n3) {
    // latice holds four triples: the origin, then the three spanning vectors taken from it. They
    // are vectors, not the positions of the box's corners.
    return {at(latice, 0), at(latice, 1), at(latice, 2), at(latice, 3), n1, n2, n3, dens};
}

// Iso-surface by marching tetrahedra, six to a cell.
int isoSurface(const float *eye, const float *latice, const float *dens, int n1, int n2, int n3, float dsurf,
               int ic1, int ic2, const float *light, int lshine, int itrans) {
    frame *f = current();
    if (!f || n1 < 1 || n2 < 1 || n3 < 1) return 1;
    const lattice g = latticeOf(latice, dens, n1, n2, n3);
    const shading s{at(eye), at(light), ic1, ic2, itrans, lshine != 0};
    // Corners 0 to 3 go around the cell's lower face and 4 to 7 lie above them in the same order.
    // tets relies on this numbering.
    static const int corner[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                     {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // All six tetrahedra share the diagonal from corner 0 to corner 6. Neighbouring cells then
    // split their common face along the same line, so the surface has no cracks between cells.
    static const int tets[6][4] = {{0, 5, 1, 6}, {0, 1, 2, 6}, {0, 2, 3, 6},
                                   {0, 3, 7, 6}, {0, 7, 4, 6}, {0, 4, 5, 6}};
    for (int k = 0; k < n3; ++k)
        for (int j = 0; j < n2; ++j)
            for (int i = 0; i < n1; ++i) {
                vec3 p[8];
                double v[8];
                for (int q = 0; q < 8; ++q) {
                    p[q] = g.point(i + corner[q][0], j + corner[q][1], k + corner[q][2]);
                    v[q] = g.value(i + corner[q][0], j + corner[q][1], k + corner[q][2]);
                }
                for (const auto &t : tets) {
                    int in[4], out[4], ni = 0, no = 0;
                    // Sorts the four corners into those at or above the threshold and those below
                    // it. A tetrahedron with all corners on one side holds no piece of the
                    // surface.
                    for (int q : t) (v[q] >= dsurf ? in[ni++] : out[no++]) = q;
                    if (ni == 0 || no == 0) continue;
                    auto cut = [&](int a, int b) {
                        // Linear interpolation along an edge: with dsurf = 5 and densities 8 and
                        // 2, r is 0.5. The two corners lie on different sides of the threshold, so
                        // the divisor is not 0. A NaN density makes the point NaN, and project
                        // then refuses the triangle.
                        const double r = (dsurf - v[a]) / (v[b] - v[a]);
                        return p[a] + r * (p[b] - p[a]);
                    };
                    if (ni == 1)
                        triangle(*f, s, cut(in[0], out[0]), cut(in[0], out[1]), cut(in[0], out[2]));
                    else if (no == 1)
                        triangle(*f, s, cut(out[0], in[0]), cut(out[0], in[1]), cut(out[0], in[2]));
                    else {
                        // Two corners inside and two outside give a four-sided cut. The order a,
                        // b, c, d goes around it, as each neighbouring pair shares an inside or an
                        // outside corner; another order would make the two triangles overlap.
                        const vec3 a = cut(in[0], out[0]), b = cut(in[0], out[1]), c = cut(in[1], out[1]),
                                   d = cut(in[1], out[0]);
                        triangle(*f, s, a, b, c);
                        triangle(*f, s, a, c, d);
                    }
                }
            }
    return 0;
}

// The polygon where the plane through apoint with normal slnorm cuts the
// lattice's box, in order around it.
std::vector<vec3> cutPolygon(const lattice &g, vec3 normal, vec3 apoint) {
    std::vector<vec3> points;
    const vec3 o = g.origin;
    const vec3 axes[3] = {g.a, g.b, g.c};
    // Goes through the box's twelve edges: four parallel ones for each axis, with the two bits of
    // m choosing the corner in the other two directions.
    for (int axis = 0; axis < 3; ++axis)
        for (int m = 0; m < 4; ++m) {
            const vec3 s = o + static_cast<double>(m & 1) * axes[(axis + 1) % 3] +
                           static_cast<double>((m >> 1) & 1) * axes[(axis + 2) % 3];
            const vec3 e = s + axes[axis];
            const double ds = dot(normal, s - apoint), de = dot(normal, e - apoint);
            // ds and de are the two ends' distances from the plane, scaled by the normal's length.
            // An end exactly on the plane counts as the positive side, so an edge lying in the
            // plane adds no point.
            if ((ds < 0) == (de < 0) || ds == de) continue;
            // With ds = -1 and de = 3, the factor is 0.25, a quarter of the way from s to e.
            points.push_back(s + (ds / (ds - de)) * (e - s));
        }
    if (points.size() < 3) return {};
    vec3 centre;
    for (const vec3 &p : points) centre = centre + p;
    centre = (1.0 / points.size()) * centre;
    vec3 u, v;
    perpendiculars(normal, u, v);
    // The edges were visited in no useful order. Sorting by the angle about the centroid, measured
    // in the plane, makes neighbours in the list neighbours on the polygon, which outline and the
    // fan in sbcpln_ need.
    std::sort(points.begin(), points.end(), [&](const vec3 &a, const vec3 &b) {
        return std::atan2(dot(a - centre, v), dot(a - centre, u)) < std::atan2(dot(b - centre, v), dot(b - centre, u));
    });
    return points;
}

void outline(frame &f, vec3 eye, const std::vector<vec3> &polygon, int ci) {
    // The modulus joins the last point to the first. An empty polygon draws nothing.
    for (size_t k = 0; k < polygon.size(); ++k) line3(f, eye, polygon[k], polygon[(k + 1) % polygon.size()], ci, false);
}

// Solves m g = r for the lattice's spanning vectors m = (a b c).
bool latticeCoordinates(const lattice &g, vec3 r, vec3 &out) {
    // Cramer's rule. The results are fractions of a, b and c, so a point inside the box has all
    // three in 0..1. Spanning vectors that lie in one plane have a determinant of 0 and are
    // refused.
    const double det = dot(g.a, cross(g.b, g.c));
    if (std::fabs(det) < 1e-30) return false;
    out = {dot(r, cross(g.b, g.c)) / det, dot(g.a, cross(r, g.c)) / det, dot(g.a, cross(g.b, r)) / det};
    return true;
}

} // namespace

extern "C" {

int sbfint_(const float *rgb, const int *ic, const int *ibmode, const int *ibuf, int *maxbuf) {
    *maxbuf = frameCount;
    // The frame becomes current before anything else, so it stays selected when the call returns
    // early below.
    currentFrame = frameIndex(*ibuf);
    frame &f = frames[currentFrame];
    setColour(*ic, rgb[0], rgb[1], rgb[2]);
    if (*ibmode == 2 && f.w > 0) return 0; // go on drawing into what the frame holds
    float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Unit 3 asks PGPLOT for the viewport in device pixels. The frame's size and window are fixed
    // here, so a viewport or window changed afterwards does not affect it.
    cpgqvp(3, &x1, &x2, &y1, &y2);
    f.w = std::clamp(static_cast<int>(std::lround(x2 - x1)), 1, largestSide);
    f.h = std::clamp(static_cast<int>(std::lround(y2 - y1)), 1, largestSide);
    cpgqwin(&f.wx1, &f.wx2, &f.wy1, &f.wy2);
    // An empty window would make project divide by zero, so it is widened to 1.
    if (f.wx1 == f.wx2) f.wx2 = f.wx1 + 1;
    if (f.wy1 == f.wy2) f.wy2 = f.wy1 + 1;
    // Colours, depths and waiting texts are cleared together. A depth of 0 marks the pixels as
    // background for put and sbfbkg_.
    f.ci.assign(static_cast<size_t>(f.w) * f.h, clampedIndex(*ic));
    f.inverseDepth.assign(f.ci.size(), 0.0f);
    f.texts.clear();
    return 0;
}

int sbfbkg_(const int *ic1, const int *ic2, const int *ishade) {
    frame *f = current();
    if (!f) return 1;
    for (int y = 0; y < f->h; ++y)
        for (int x = 0; x < f->w; ++x) {
            const size_t k = static_cast<size_t>(y) * f->w + x;
            // Pixels that an object has covered are left alone, so the background may be set after
            // drawing. The depth stays 0, so later objects still draw over it.
            if (f->inverseDepth[k] != 0) continue;
            double t = *ishade > 0 && f->h > 1 ? static_cast<double>(y) / (f->h - 1) : 0.0;
            // The random shift is up to half an index step either way, which hides the bands
            // between neighbouring colours. With ic1 = 16 and ic2 = 26 it is at most 0.05 in t.
            if (*ishade > 1) t += (ran0(&randomState) - 0.5) / std::max(1, std::abs(*ic2 - *ic1));
            f->ci[k] = *ic1 + static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * (*ic2 - *ic1)));
        }
    return 0;
}

int sbfsav_(const int *ibuf) {
    frame *f = current();
    if (!f) return 1;
    const int target = frameIndex(*ibuf);
    // Copies the pixels, the depths, the window and the waiting texts. The current frame stays
    // selected, and saving it onto itself needs no copy.
    if (target != currentFrame) frames[target] = *f;
    return 0;
}

int sbfcls_(const int *ibuf) {
    const frame &f = frames[frameIndex(*ibuf)];
    if (f.w <= 0) return 1;
    // The frame is stretched over the window it was set up with, in the coordinates of the window
    // that is current now. It is not cleared and can be shown again.
    zzpgpixl(f.ci.data(), f.w, f.h, 1, f.w, 1, f.h, f.wx1, f.wx2, f.wy1, f.wy2);
    int ci = 1;
    float ch = 1;
    // PGPLOT's colour and character height are remembered here and put back after the texts, so
    // showing a frame does not disturb the caller's own plotting.
    cpgqci(&ci);
    cpgqch(&ch);
    // Texts come after the pixels and so lie on top of all objects, whatever their depth.
    for (const textItem &t : f.texts) {
        cpgsci(t.ci);
        cpgsch(t.size);
        cpgptxt(t.x, t.y, t.angle, t.fjust, t.text.c_str());
    }
    cpgsci(ci);
    cpgsch(ch);
    return 0;
}

int colint_(const float *rgb, const int *ic1, const int *ic2, const float *difuse, const float *shine,
            const float *polish) {
    ramp(at(rgb), *ic1, *ic2, std::clamp(*difuse, 0.0f, 1.0f), std::clamp(*shine, 0.0f, 1.0f), *polish);
    return 0;
}

int coltab_(const float *rgb, const int *ncol, const float *alfa, const int *ic1, const int *ic2) {
    if (*ncol < 1) return 1;
    // Widened before subtracting, since the distance between two int indices may not fit an int.
    const long long first = *ic1, last = *ic2;
    const double n = static_cast<double>(std::max(1LL, last - first));
    eachIndex(first, last, [&](long long ic) {
        const vec3 c = tableColour(rgb, *ncol, *alfa, static_cast<double>(ic - first) / n);
        setColour(static_cast<int>(ic), c.x, c.y, c.z);
    });
    return 0;
}

int colsrf_(const float *rgb, const int *ncol, const float *alfa, const int *ic1, const int *ic2,
            const int *ncband, const float *difuse, const float *shine, const float *polish) {
    if (*ncol < 1) return 1;
    const long long bands = std::max(1, *ncband);
    const long long span = static_cast<long long>(*ic2) - *ic1 + 1;
    // No more bands than indices: each further one would be empty.
    for (long long b = 0; b < bands && b < std::max(span, 1LL); ++b) {
        // The bands tile the range without gaps, as each ends just below the next one's start. For
        // the indices 16..25 and three bands they are 16..18, 19..21 and 22..25, with table
        // colours taken at 0, 0.5 and 1.
        const long long lo = *ic1 + static_cast<long long>(static_cast<double>(b) * span / bands);
        const long long hi =
            *ic1 + static_cast<long long>(static_cast<double>(b + 1) * span / bands) - 1;
        const vec3 c = tableColour(rgb, *ncol, *alfa, bands > 1 ? static_cast<double>(b) / (bands - 1) : 0.0);
        ramp(c, lo, hi, std::clamp(*difuse, 0.0f, 1.0f), std::clamp(*shine, 0.0f, 1.0f), *polish);
    }
    return 0;
}

int sbball_(const float *eye, const float *centre, const float *radius, const int *ic1, const int *ic2,
            const float *light, const int *lshine, float *x0, float *y0, float *r0) {
    return ball(eye, centre, *radius, *ic1, *ic2, light, *lshine, x0, y0, r0, 0);
}

int sbtbal_(const float *eye, const float *centre, const float *radius, const int *ic1, const int *ic2,
            const float *light, const int *lshine, float *x0, float *y0, float *r0, const int *itrans) {
    return ball(eye, centre, *radius, *ic1, *ic2, light, *lshine, x0, y0, r0, *itrans);
}

namespace {

// The vertex count the planes are given as a real; one that is no integer
// draws nothing.
int vertexCount(float nv) {
    int32_t n = 0;
    // int32FromReal returns true when the conversion fails. The 0 that results makes polygon
    // return status 1.
    return int32FromReal(nv, &n) ? 0 : n;
}

} // namespace

int sbplan_(const float *eye, const float *nv, const float *vert, const int *ic1, const int *ic2,
            const float *light) {
    return polygon(eye, vertexCount(*nv), vert, *ic1, *ic2, light, 0);
}

int sbplnt_(const float *eye, const float *nv, const float *vert, const int *ic1, const int *ic2,
            const float *light, const int *itrans) {
    return polygon(eye, vertexCount(*nv), vert, *ic1, *ic2, light, *itrans);
}

int sbrod_(const float *eye, const float *end1, const float *end2, const float *radius, const int *ic1,
           const int *ic2, const float *light, const int *nsides, const int *lend) {
    frame *f = current();
    if (!f) return 1;
    const vec3 a = at(end1), b = at(end2);
    vec3 u, v;
    perpendiculars(b - a, u, v);
    // Fewer than three sides enclose nothing, and 360 bounds the work for a very large request.
    const int n = std::clamp(*nsides, 3, 360);
    const shading s{at(eye), at(light), *ic1, *ic2, 0, false};
    for (int k = 0; k < n; ++k) {
        vec3 r0, r1;
        ringStep(k, n, *radius, u, v, r0, r1);
        // Each side is a rectangle cut into two triangles along the same diagonal. Being flat,
        // both get the same shade.
        triangle(*f, s, a + r0, b + r0, b + r1);
        triangle(*f, s, a + r0, b + r1, a + r1);
        // The ends are closed by discs built as fans around end1 and end2. Without lend the rod is
        // an open tube whose inside is visible.
        if (*lend) {
            triangle(*f, s, a, a + r0, a + r1);
            triangle(*f, s, b, b + r0, b + r1);
        }
    }
    return 0;
}

int sbcone_(const float *eye, const float *base, const float *apex, const float *radius, const int *ic1,
            const int *ic2, const float *light, const int *nsides) {
    frame *f = current();
    if (!f) return 1;
    const vec3 a = at(base), top = at(apex);
    vec3 u, v;
    perpendiculars(top - a, u, v);
    const int n = std::clamp(*nsides, 3, 360);
    const shading s{at(eye), at(light), *ic1, *ic2, 0, false};
    for (int k = 0; k < n; ++k) {
        vec3 r0, r1;
        ringStep(k, n, *radius, u, v, r0, r1);
        // The sloping side and its piece of the base disc. Unlike the rod's ends, the base is
        // always drawn.
        triangle(*f, s, a + r0, top, a + r1);
        triangle(*f, s, a, a + r0, a + r1);
    }
    return 0;
}

int sbelip_(const float *eye, const float *centre, const float *paxes, const int *ic1, const int *ic2,
            const float *light, const int *lshine, const int *icline, const float *anglin, float *x0,
            float *y0, float *r0) {
    frame *f = current();
    if (!f) return 1;
    const vec3 e = at(eye), c = at(centre), a1 = at(paxes, 0), a2 = at(paxes, 1), a3 = at(paxes, 2);
    projected pc;
    double sx = 0, sy = 0;
    if (!project(*f, e, c, pc, &sx, &sy)) return 1;
    *x0 = static_cast<float>(sx);
    *y0 = static_cast<float>(sy);
    double reach = 0;
    // The projected radius is the largest distance from the centre to the end of an axis vector.
    // An axis whose end cannot be projected is passed over.
    for (vec3 a : {a1, a2, a3}) {
        projected q;
        double qx = 0, qy = 0;
        if (project(*f, e, c + a, q, &qx, &qy)) reach = std::max(reach, std::hypot(qx - sx, qy - sy));
    }
    *r0 = static_cast<float>(reach);
    // A point of the surface by latitude and longitude in radians. Latitude runs toward a3, and
    // longitude 0 lies toward a1.
    auto surface = [&](double lat, double lon) {
        return c + (std::cos(lat) * std::cos(lon)) * a1 + (std::cos(lat) * std::sin(lon)) * a2 + std::sin(lat) * a3;
    };
    const shading s{e, at(light), *ic1, *ic2, 0, *lshine != 0};
    // 24 belts of 48 patches, each cut into two triangles, however large the ellipsoid appears.
    constexpr int around = 48, up = 24;
    for (int i = 0; i < up; ++i)
        for (int j = 0; j < around; ++j) {
            const double la0 = -M_PI / 2 + M_PI * i / up, la1 = -M_PI / 2 + M_PI * (i + 1) / up;
            const double lo0 = 2 * M_PI * j / around, lo1 = 2 * M_PI * (j + 1) / around;
            triangle(*f, s, surface(la0, lo0), surface(la1, lo0), surface(la1, lo1));
            triangle(*f, s, surface(la0, lo0), surface(la1, lo1), surface(la0, lo1));
        }
    if (*icline >= 0 && *anglin > 0) {
        const double step = *anglin * M_PI / 180.0;
        constexpr int segments = 96;
        // With anglin = 30 this draws circles at -60, -30, 0, 30 and 60 degrees. The small margin
        // keeps rounding from adding a circle at the upper pole, or below a second meridian at 360
        // degrees.
        for (double lat = -M_PI / 2 + step; lat < M_PI / 2 - 1e-9; lat += step)
            for (int k = 0; k < segments; ++k)
                line3(*f, e, surface(lat, 2 * M_PI * k / segments), surface(lat, 2 * M_PI * (k + 1) / segments),
                      *icline, false);
        for (double lon = 0; lon < 2 * M_PI - 1e-9; lon += step)
            for (int k = 0; k < segments / 2; ++k)
                line3(*f, e, surface(-M_PI / 2 + M_PI * k / (segments / 2), lon),
                      surface(-M_PI / 2 + M_PI * (k + 1) / (segments / 2), lon), *icline, false);
    }
    return 0;
}

int sbline_(const float *eye, const float *end1, const float *end2, const int *icol, const int *ldash) {
    frame *f = current();
    if (!f) return 1;
    line3(*f, at(eye), at(end1), at(end2), *icol, *ldash != 0);
    return 0;
}

int sbtext_(const float *eye, const char *text, const int *icol, const float *pivot, const float *fjust,
            const float *orient, const float *size, int textLength) {
    frame *f = current();
    if (!f) return 1;
    const vec3 e = at(eye), p = at(pivot), along = at(orient, 0);
    projected q;
    double sx = 0, sy = 0, ax = 0, ay = 0;
    if (!project(*f, e, p, q, &sx, &sy)) return 1;
    double angle = 0;
    // Projects a second point a little way along orient and takes the angle in pixels, because the
    // window's scales may differ between the axes. The angle stays 0 when orient is zero or points
    // straight along the line of sight.
    if (project(*f, e, p + 0.01 * along, q, &ax, &ay) && (ax != sx || ay != sy))
        angle = std::atan2((ay - sy) / (f->wy2 - f->wy1) * f->h, (ax - sx) / (f->wx2 - f->wx1) * f->w) * 180 / M_PI;
    // Nothing is drawn yet: the text is copied into the frame and waits for sbfcls_. The buffer is
    // read by its length and needs no terminator.
    f->texts.push_back({static_cast<float>(sx), static_cast<float>(sy), static_cast<float>(angle), *fjust, *size,
                        *icol, std::string(text, static_cast<size_t>(std::max(textLength, 0)))});
    return 0;
}

int sbsurf_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dsurf, const int *ic1, const int *ic2, const float *light,
            const int *lshine) {
    return isoSurface(eye, latice, dens, *n1, *n2, *n3, *dsurf, *ic1, *ic2, light, *lshine, 0);
}

int sbtsur_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dsurf, const int *ic1, const int *ic2, const float *light,
            const int *lshine, const int *itrans) {
    return isoSurface(eye, latice, dens, *n1, *n2, *n3, *dsurf, *ic1, *ic2, light, *lshine, *itrans);
}

int sbslic_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const int *n3, const float *dlow, const float *dhigh, const int *ic1, const int *ic2,
            const float *slnorm, const float *apoint, const int *icedge) {
    frame *f = current();
    if (!f || *n1 < 1 || *n2 < 1 || *n3 < 1) return 1;
    const lattice g = latticeOf(latice, dens, *n1, *n2, *n3);
    const vec3 e = at(eye), n = at(slnorm), a = at(apoint);
    // A dhigh below dlow gives a negative range, which turns the colour scale round. Equal limits
    // use 1 to avoid dividing by zero.
    const double range = *dhigh != *dlow ? *dhigh - *dlow : 1.0;
    // Each pixel's ray from the eye meets the plane; inside the lattice the
    // density there picks the colour.
    for (int y = 0; y < f->h; ++y)
        for (int x = 0; x < f->w; ++x) {
            // The pixel's centre on the picture plane z = 0, the reverse of the mapping in
            // project.
            const vec3 s{f->wx1 + (x + 0.5) / f->w * (f->wx2 - f->wx1), f->wy1 + (y + 0.5) / f->h * (f->wy2 - f->wy1), 0};
            const double den = dot(n, s - e);
            // den is 0 when the ray runs parallel to the plane. A t that is not positive means
            // that the plane is met behind the eye.
            if (den == 0) continue;
            const double t = dot(n, a - e) / den;
            if (!(t > 0)) continue;
            const vec3 p = e + t * (s - e);
            vec3 gc;
            // Whether this fails depends on the lattice alone and not on the pixel, so a flat
            // lattice ends the whole call with status 1.
            if (!latticeCoordinates(g, p - g.origin, gc)) return 1;
            if (gc.x < 0 || gc.x > 1 || gc.y < 0 || gc.y > 1 || gc.z < 0 || gc.z > 1 || !(e.z - p.z > 0)) continue;
            const double d = g.interpolate(gc.x * g.n1, gc.y * g.n2, gc.z * g.n3);
            // Densities outside dlow..dhigh take the end colours. With limits 0 and 10, a density
            // of 2.5 and the indices 16..56, r is 0.25 and the index 26.
            const double r = std::clamp((d - *dlow) / range, 0.0, 1.0);
            put(*f, x, y, 1.0 / (e.z - p.z), *ic1 + static_cast<int>(std::lround(r * (*ic2 - *ic1))));
        }
    if (*icedge >= 0) outline(*f, e, cutPolygon(g, n, a), *icedge);
    return 0;
}

int sbcpln_(const float *eye, const float *latice, const int *ic1, const int *ic2, const float *light,
            const float *slnorm, const float *apoint, const int *icedge, const int *itrans) {
    frame *f = current();
    if (!f) return 1;
    // cutPolygon uses just the origin and the three vectors, so there are no densities here and
    // the cell counts are placeholders.
    const lattice g = latticeOf(latice, nullptr, 1, 1, 1);
    const std::vector<vec3> poly = cutPolygon(g, at(slnorm), at(apoint));
    const shading s{at(eye), at(light), *ic1, *ic2, *itrans, false};
    // The section of a box by a plane is convex, so a fan from its first corner fills it. The
    // condition is written as k + 1 < size so that an empty polygon does not wrap the unsigned
    // size around.
    for (size_t k = 1; k + 1 < poly.size(); ++k) triangle(*f, s, poly[0], poly[k], poly[k + 1]);
    // The outline is drawn in full even when itrans thins the filled plane. A negative icedge
    // leaves it out.
    if (*icedge >= 0) outline(*f, at(eye), poly, *icedge);
    return 0;
}

int sb2srf_(const float *eye, const float *latice, const float *dens, const int *n1, const int *n2,
            const float *dlow, const float *dhigh, const float *dvert, const int *ic1, const int *ic2,
            const int *ncband, const float *light, const int *lshine) {
    frame *f = current();
    if (!f || *n1 < 1 || *n2 < 1) return 1;
    const vec3 o = at(latice, 0), a = at(latice, 1), b = at(latice, 2), up = unit(cross(a, b));
    const double range = *dhigh != *dlow ? *dhigh - *dlow : 1.0;
    const int bands = std::max(1, *ncband), span = *ic2 - *ic1 + 1;
    auto height = [&](int i, int j) {
        // Heights are fractions of dlow..dhigh, cut to 0..1, so dvert is the largest rise along
        // the normal of a and b. dens holds (n1 + 1) * (n2 + 1) values.
        return std::clamp((dens[static_cast<size_t>(j) * (*n1 + 1) + i] - *dlow) / range, 0.0, 1.0);
    };
    auto point = [&](int i, int j) {
        return o + (static_cast<double>(i) / *n1) * a + (static_cast<double>(j) / *n2) * b +
               (*dvert * height(i, j)) * up;
    };
    for (int j = 0; j < *n2; ++j)
        for (int i = 0; i < *n1; ++i) {
            // The band of the cell's mean height, shaded within its range.
            const double mean = (height(i, j) + height(i + 1, j) + height(i, j + 1) + height(i + 1, j + 1)) / 4;
            // A mean height of 1 would give the index bands, one too many, and is put into the
            // last band.
            const int band = std::min(bands - 1, static_cast<int>(mean * bands));
            // With indices 16..45 and three bands, a mean of 0.5 falls in band 1 and is shaded
            // within 26..35. The maximum below keeps the upper index from falling under the lower
            // one when there are more bands than indices.
            const shading s{at(eye), at(light), *ic1 + band * span / bands,
                            std::max(*ic1 + band * span / bands, *ic1 + (band + 1) * span / bands - 1), 0,
                            *lshine != 0};
            triangle(*f, s, point(i, j), point(i + 1, j), point(i + 1, j + 1));
            triangle(*f, s, point(i, j), point(i + 1, j + 1), point(i, j + 1));
        }
    return 0;
}

int brisko_(const float *x, const int *nx, const int *ny, const float *scale, const float *angle) {
    const int n1 = *nx, n2 = *ny;
    // The first axis needs two points, since the spacing divides by n1 - 1. A single row is
    // allowed and gives one line of flat cells.
    if (n1 < 2 || n2 < 1) return 1;
    double lo = 0, hi = 0;
    bool any = false;
    // The extremes come from finite values alone, and any marks that one has been found. The count
    // is formed as a long so that it does not overflow an int.
    for (long k = 0; k < static_cast<long>(n1) * n2; ++k)
        if (std::isfinite(x[k])) {
            lo = any ? std::min(lo, static_cast<double>(x[k])) : x[k];
            hi = any ? std::max(hi, static_cast<double>(x[k])) : x[k];
            any = true;
        }
    const double range = hi > lo ? hi - lo : 1.0;
    const double ca = std::cos(*angle * M_PI / 180), sa = std::sin(*angle * M_PI / 180);
    const double c30 = std::cos(M_PI / 6), s30 = 0.5;
    // Grid point (i, j) turned by angle about the grid's centre, then seen
    // isometrically; heights rise by half the grid's extent times scale.
    struct point {
        double sx, sy, depth;
    };
    std::vector<point> p(static_cast<size_t>(n1) * n2);
    double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) {
            const double u = static_cast<double>(i) / (n1 - 1) - 0.5, v = (n2 > 1 ? static_cast<double>(j) / (n2 - 1) : 0.0) - 0.5;
            const double ru = ca * u - sa * v, rv = sa * u + ca * v;
            const float value = x[static_cast<size_t>(j) * n1 + i];
            // A value that is not finite is drawn at the level of the lowest one.
            const double z = std::isfinite(value) ? (value - lo) / range : 0.0;
            point &q = p[static_cast<size_t>(j) * n1 + i];
            q.sx = (ru - rv) * c30;
            q.sy = (ru + rv) * s30 + 0.5 * *scale * z;
            // Points with a larger depth are drawn higher up the picture and count as farther
            // away. The height does not enter.
            q.depth = ru + rv;
            xmin = std::min(xmin, q.sx), xmax = std::max(xmax, q.sx);
            ymin = std::min(ymin, q.sy), ymax = std::max(ymax, q.sy);
        }
    float wx1 = 0, wx2 = 1, wy1 = 0, wy2 = 1;
    cpgqwin(&wx1, &wx2, &wy1, &wy2);
    const double fx = (wx2 - wx1) / std::max(xmax - xmin, 1e-12), fy = (wy2 - wy1) / std::max(ymax - ymin, 1e-12);
    // One factor for both axes keeps the surface's proportions in window units, and 0.95 leaves a
    // small margin. The signs of fx and fy are applied separately, so a reversed window mirrors
    // the picture.
    const double factor = 0.95 * std::min(std::fabs(fx), std::fabs(fy));
    const double cx = (wx1 + wx2) / 2.0, cy = (wy1 + wy2) / 2.0, mx = (xmin + xmax) / 2, my = (ymin + ymax) / 2;
    auto wx = [&](const point &q) { return static_cast<float>(cx + (fx < 0 ? -1 : 1) * factor * (q.sx - mx)); };
    auto wy = [&](const point &q) { return static_cast<float>(cy + (fy < 0 ? -1 : 1) * factor * (q.sy - my)); };
    // Cells from the back to the front, each filled with the background and
    // outlined, so that nearer cells hide farther ones.
    struct cell {
        int i, j;
        double depth;
    };
    std::vector<cell> cells;
    const int rows = std::max(1, n2 - 1);
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i + 1 < n1; ++i) {
            const int j1 = std::min(j + 1, n2 - 1);
            // The sum over two opposite corners is twice the depth of the cell's centre, which is
            // enough for ordering.
            const double d = p[static_cast<size_t>(j) * n1 + i].depth + p[static_cast<size_t>(j1) * n1 + i + 1].depth;
            cells.push_back({i, j, d});
        }
    // Painter's order: larger depths come first. The stable sort keeps cells of equal depth in
    // grid order, so the same input draws the same picture.
    std::stable_sort(cells.begin(), cells.end(), [](const cell &a, const cell &b) { return a.depth > b.depth; });
    int ci = 1, fs = 1;
    // The caller's colour draws the lines, and the fill style is put back at the end. The loop
    // itself leaves the colour at ci.
    cpgqci(&ci);
    cpgqfs(&fs);
    cpgbbuf();
    for (const cell &c : cells) {
        const int j1 = std::min(c.j + 1, n2 - 1);
        const point *q[4] = {&p[static_cast<size_t>(c.j) * n1 + c.i], &p[static_cast<size_t>(c.j) * n1 + c.i + 1],
                             &p[static_cast<size_t>(j1) * n1 + c.i + 1], &p[static_cast<size_t>(j1) * n1 + c.i]};
        float xs[5], ys[5];
        for (int k = 0; k < 4; ++k) {
            xs[k] = wx(*q[k]);
            ys[k] = wy(*q[k]);
        }
        xs[4] = xs[0];
        ys[4] = ys[0];
        // Solid fill in colour 0, the background, blanks what lies behind the cell before its
        // outline is drawn. The polygon takes four corners; the line needs the fifth point to
        // close.
        cpgsfs(1);
        cpgsci(0);
        cpgpoly(4, xs, ys);
        cpgsci(ci);
        cpgline(5, xs, ys);
    }
    cpgebuf();
    cpgsfs(fs);
    return 0;
}

int shade_(const float *x, const int *nx, const float *y, const int *ny, const float *data, const int *idim,
           const int *jdim, const int *mode, const float *relief, const int *shading, const char *xlabel,
           const char *ylabel, const char *title, int xlabelLength, int ylabelLength, int titleLength) {
    (void)mode;
    // Columns without a position or without data are left out, and the rows likewise. The data are
    // still indexed with the full row length idim.
    const int n1 = std::min(*nx, *idim), n2 = std::min(*ny, *jdim);
    if (n1 < 1 || n2 < 1) return 1;
    // The mean spacing, from the first and last positions alone: the image has evenly spaced
    // columns and rows even when x and y do not. A single column or row is taken as 1 wide.
    const double dx = n1 > 1 ? (x[n1 - 1] - x[0]) / (n1 - 1) : 1.0;
    const double dy = n2 > 1 ? (y[n2 - 1] - y[0]) / (n2 - 1) : 1.0;
    double lo = 0, hi = 0;
    bool any = false;
    // The range is taken over all the data, including columns and rows that are not drawn.
    for (long k = 0; k < static_cast<long>(*idim) * *jdim; ++k)
        if (std::isfinite(data[k])) {
            lo = any ? std::min(lo, static_cast<double>(data[k])) : data[k];
            hi = any ? std::max(hi, static_cast<double>(data[k])) : data[k];
            any = true;
        }
    const double range = hi > lo ? hi - lo : 1.0;
    auto value = [&](int i, int j) {
        // Neighbours beyond the border repeat the border's value, so the slopes below need no
        // special case at the edges. A value that is not finite counts as the lowest.
        i = std::clamp(i, 0, n1 - 1);
        j = std::clamp(j, 0, n2 - 1);
        const float v = data[static_cast<size_t>(j) * *idim + i];
        return std::isfinite(v) ? (v - lo) / range : 0.0;
    };
    // The light comes from the upper left, 45 degrees above the image; the
    // slopes count in units of the data range per pixel, times relief.
    const vec3 light = unit({-1, 1, std::sqrt(2.0)});
    std::vector<float> lit(static_cast<size_t>(n1) * n2);
    const double k = *relief * std::max(n1, n2) / 4.0;
    for (int j = 0; j < n2; ++j)
        for (int i = 0; i < n1; ++i) {
            // Central differences, scaled by k. For a 100 by 50 image and relief 1, k is 25, so a
            // rise of 0.04 of the range per pixel becomes a slope of 1.
            const double gx = (value(i + 1, j) - value(i - 1, j)) / 2 * k, gy = (value(i, j + 1) - value(i, j - 1)) / 2 * k;
            // A flat area gets about 0.71, the light's upward part. A slope of 1 rising to the
            // right leans toward the light and gets about 0.85, and one that faces away is cut at
            // 0.
            double s = std::max(0.0, dot(unit({-gx, -gy, 1}), light));
            // The lowest data keep 35 percent of their light and the highest keep all of it.
            if (*shading >= 2) s *= 0.35 + 0.65 * value(i, j);
            lit[static_cast<size_t>(j) * n1 + i] = static_cast<float>(s);
        }
    const std::string xl(xlabel, static_cast<size_t>(std::max(xlabelLength, 0)));
    const std::string yl(ylabel, static_cast<size_t>(std::max(ylabelLength, 0)));
    const std::string tl(title, static_cast<size_t>(std::max(titleLength, 0)));
    // Half a spacing is added on each side because x and y give pixel centres; otherwise the outer
    // pixels would be cut in half.
    cpgenv(static_cast<float>(x[0] - dx / 2), static_cast<float>(x[n1 - 1] + dx / 2), static_cast<float>(y[0] - dy / 2),
           static_cast<float>(y[n2 - 1] + dy / 2), 0, 0);
    cpglab(xl.c_str(), yl.c_str(), tl.c_str());
    // A grey ramp above the sixteen fixed colours.
    int cilo = 0, cihi = 0;
    cpgqcol(&cilo, &cihi);
    // At most 64 greys, 16 to 79, or fewer when the device ends earlier. A device with no more
    // than one index from 16 on gets no ramp, and the image uses the index range already in force.
    const int first = 16, last = std::min(cihi, first + 63);
    if (last > first) {
        for (int c = first; c <= last; ++c) {
            const float g = static_cast<float>(c - first) / (last - first);
            zzpgscr(c, g, g, g);
        }
        // cpgimag spreads its shades over this index range, so it has to be set before the image
        // is drawn.
        cpgscir(first, last);
    }
    // PGPLOT counts pixels from 1, so the offsets lie one spacing before the first position: pixel
    // 1 falls on x[0].
    const float tr[6] = {static_cast<float>(x[0] - dx), static_cast<float>(dx), 0,
                         static_cast<float>(y[0] - dy), 0, static_cast<float>(dy)};
    cpgimag(lit.data(), n1, n2, 1, n1, 1, n2, 0.0f, 1.0f, tr);
    // The image has painted over the frame and ticks that cpgenv drew, so they are drawn again on
    // top.
    cpgbox("BCNST", 0, 0, "BCNST", 0, 0);
    return 0;
}

} // extern "C"

float ran0(int *state) {
    constexpr int a = 16807, m = 2147483647, q = 127773, r = 2836, mask = 123459876;
    // State 0 becomes 123459876 here. Then k is 966 with a remainder of 31158, the new s is 16807
    // * 31158 - 2836 * 966 = 520932930, and the result is about 0.2426.
    int s = *state ^ mask;
    const int k = s / q;
    // q and r are the quotient and the remainder of m divided by a. Splitting the product this way
    // keeps each part within 32 bits, where a * s would overflow; a negative difference is brought
    // back by adding m once.
    s = a * (s - k * q) - r * k;
    if (s < 0) s += m;
    const float result = static_cast<float>(s * (1.0 / m));
    *state = s ^ mask;
    return result;
}
