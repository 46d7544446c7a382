// The whole-number test of reals, the revision text and the readers of the
// C standard input.
#include "entriesConventions.h"

#include <cstdio>

#include "interpreterMain.h"

namespace {

template <typename Value> void integerIfExact(Value &value) {
    if (static_cast<double>(value.lvalue) == value.dvalue) {
        value.type = typeCon;
        value.dvalue = 0.0;
    }
}

void skipRestOfLine() {
    int c;
    while ((c = std::getchar()) != '\n' && c != EOF) {
    }
}

} // namespace

void makeIntegerIfExact(davaveType &value) { integerIfExact(value); }
void makeIntegerIfExact(conValue &value) { integerIfExact(value); }

const char *interpreterRevision() { return davaveRevisionText; }

// The ranged readers stop at the end of the input, and skip a line that
// holds no number: either would otherwise be read for ever.
void readIntPairInRange(int *x, int *y, int xmin, int xmax, int ymin, int ymax) {
    *x = xmax + 1;
    *y = ymax + 1;
    bool first = true;
    while (*x < xmin || *x > xmax || *y < ymin || *y > ymax) {
        const int n = std::fscanf(stdin, "%i %i", x, y);
        if (n == EOF) return;
        if (first || n < 2) skipRestOfLine();
        first = false;
        if (*x < xmin || *x > xmax || *y < ymin || *y > ymax) std::puts("BAD VALUE - REENTER CHOICE");
    }
}

int readIntInRange(int min, int max) {
    int value = max + 1;
    bool first = true;
    while (value < min || value > max) {
        const int n = std::fscanf(stdin, "%i", &value);
        if (n == EOF) return value;
        if (first || n < 1) skipRestOfLine();
        first = false;
        if (value < min || value > max) std::puts("BAD VALUE - REENTER CHOICE");
    }
    return value;
}

void readFloatPair(float *x, float *y) {
    if (std::fscanf(stdin, "%f %f", x, y) != EOF) skipRestOfLine();
}

float readFloat() {
    float value = 0.0f;
    if (std::fscanf(stdin, "%f", &value) != EOF) skipRestOfLine();
    return value;
}

void readDoublePair(double *x, double *y) {
    if (std::fscanf(stdin, "%lf %lf", x, y) != EOF) skipRestOfLine();
}

double readDouble() {
    double value = 0.0;
    if (std::fscanf(stdin, "%lf", &value) != EOF) skipRestOfLine();
    return value;
}
