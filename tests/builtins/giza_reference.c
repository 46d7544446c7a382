/* Draws one of a few fixed pictures straight through giza's PGPLOT
 * binding, for the tests that compare what the language draws with what
 * the same calls draw from C:
 *
 *   giza_reference DEVICE SHAPE
 *
 * The picture: a window 0..1 on the viewport 0.1..0.9, solid fill, a
 * three-point line, then the filled shape named (circle, polygon,
 * rectangle, arrow, points, point). */
#include <cpgplot.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: giza_reference DEVICE SHAPE\n");
        return 2;
    }
    const char *shape = argv[2];
    if (cpgopen(argv[1]) <= 0) return 1;
    cpgswin(0.0f, 1.0f, 0.0f, 1.0f);
    cpgsvp(0.1f, 0.9f, 0.1f, 0.9f);
    cpgsfs(1);
    const float lx[3] = {0.1f, 0.5f, 0.8f}, ly[3] = {0.2f, 0.7f, 0.3f};
    cpgline(3, lx, ly);
    if (!strcmp(shape, "circle")) {
        cpgcirc(0.3f, 0.5f, 0.08f);
    } else if (!strcmp(shape, "polygon")) {
        const float px[3] = {0.6f, 0.9f, 0.75f}, py[3] = {0.6f, 0.6f, 0.9f};
        cpgpoly(3, px, py);
    } else if (!strcmp(shape, "rectangle")) {
        cpgrect(0.2f, 0.4f, 0.75f, 0.9f);
    } else if (!strcmp(shape, "arrow")) {
        cpgarro(0.2f, 0.9f, 0.45f, 0.8f);
    } else if (!strcmp(shape, "points")) {
        const float px[2] = {0.3f, 0.6f}, py[2] = {0.85f, 0.5f};
        cpgpt(2, px, py, 17);
    } else if (!strcmp(shape, "point")) {
        cpgpt1(0.3f, 0.85f, -5);
    } else {
        fprintf(stderr, "giza_reference: unknown shape %s\n", shape);
        cpgend();
        return 2;
    }
    cpgend();
    return 0;
}
