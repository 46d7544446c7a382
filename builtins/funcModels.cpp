// Bodies of the built-in functions that draw model images (Gaussian,
// circle, ellipse, rectangle, delta peak, cosine bell, cone, Airy pattern,
// windowed Gaussian, Moffat and Sersic profiles) and
// of the one-argument Gaussian of width 1.
//
// The image size is the value of naxis1 and naxis2 read after the
// arguments have run, so `circle(50, 50, 5, naxis1 = 100, naxis2 = 100)`
// sets it for one call; both are set back to their values from before the
// arguments on the way out, also when the drawing fails.
#include <cmath>

#include "Fits.h"
#include "davaveType.h"
#include "entryPoints.h"
#include "evaluator.h"
#include "functionDispatcher.h"
#include "integerArguments.h"
#include "temporaries.h"

namespace {

// exp(-4 ln 2 x^2): the Gaussian of full width 1 at half maximum.
constexpr double unitGaussCoefficient = -2.772588722239781;

// A number argument as a double: integers and reals by value, a complex
// number by its real part.
double numberArgument(const builtinFunctionCall &call, int position) {
    const conValue &v = call.value(position);
    switch (v.type) {
    case typeCon:
        return v.lvalue;
    case typeDbl:
        return v.dvalue;
    case typeCom:
        return v.cvalue ? v.cvalue->real() : 0.0;
    default:
        return 0.0;
    }
}

float floatArgument(const builtinFunctionCall &call, int position, float absent) {
    return position < call.argumentCount ? static_cast<float>(numberArgument(call, position))
                                         : absent;
}

// Truncated toward zero, as the integer positions of rect and delta are.
int intArgument(const builtinFunctionCall &call, int position) {
    const double v = numberArgument(call, position);
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return static_cast<int>(v);
}

// Sets naxis1 and naxis2 back to their values from before the arguments.
class sizeRestore {
public:
    explicit sizeRestore(const builtinFunctionCall &call) : call_(call) {}
    ~sizeRestore() {
        restorePredefinedInteger(naxis1VariableRow, call_.savedNaxis1);
        restorePredefinedInteger(naxis2VariableRow, call_.savedNaxis2);
    }
    sizeRestore(const sizeRestore &) = delete;
    sizeRestore &operator=(const sizeRestore &) = delete;

private:
    const builtinFunctionCall &call_;
};

// Draws one model image of naxis1 x naxis2 with draw(image, n1, n2) into a
// new temporary, which becomes the result. A size below 1 fails before
// anything is drawn.
template <typename Draw> bool modelImage(builtinFunctionCall &call, Draw &&draw) {
    const sizeRestore restore(call);
    const int32_t n1 = predefinedInteger(naxis1VariableRow);
    const int32_t n2 = predefinedInteger(naxis2VariableRow);
    if (n1 < 1 || n2 < 1) return false;
    // The model is drawn into single-precision reals (bytes for rect).
    if (!resultSizeAllowed(call.name, n1, n2, 1, 4)) return false;
    Fits *image = newTempFits();
    if (!draw(*image, n1, n2)) return false;
    setArrayResult(call, image);
    return true;
}

} // namespace

bool functionGauss(builtinFunctionCall &call) {
    if (call.argumentCount == 1) {
        const conValue &x = call.value(0);
        if (x.type == typeCon || x.type == typeDbl) {
            const double v = x.type == typeCon ? x.lvalue : x.dvalue;
            setRealResult(call, std::exp(unitGaussCoefficient * v * v));
            return true;
        }
        if (x.type != typeFits || !x.fvalue) return invalidFunctionArgument(call);
        Fits *array = workingArray(call, 0);
        if (!array || !array->setType(Fits::R8, 1.0, 0.0)) return false;
        double *d = array->r8data;
        for (txint64 i = 0; i < array->elementCount; ++i)
            d[i] = std::exp(unitGaussCoefficient * d[i] * d[i]);
        setArrayResult(call, array);
        return true;
    }
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float fwhm = floatArgument(call, 2, 1.0f);
    const float fwhm2 = call.argumentCount > 3 ? floatArgument(call, 3, -1.0f) : -1.0f;
    const float angle = call.argumentCount > 4 ? floatArgument(call, 4, 0.0f) : 0.0f;
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        return image.gauss(n1, n2, x, y, fwhm, fwhm2, angle);
    });
}

bool functionCircle(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float r = floatArgument(call, 2, 0.0f);
    return modelImage(call,
                      [&](Fits &image, int n1, int n2) { return image.circle(n1, n2, x, y, r); });
}

bool functionEllipse(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float a = floatArgument(call, 2, 0.0f);
    const float b = floatArgument(call, 3, a);
    const float angle = floatArgument(call, 4, 0.0f);
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        return image.ellipse(n1, n2, x, y, a, b, angle);
    });
}

bool functionCosbell(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float r1 = floatArgument(call, 2, 0.0f), r2 = floatArgument(call, 3, 0.0f);
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        return image.cosbell(n1, n2, x, y, r1, r2);
    });
}

bool functionChinhat(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float r = floatArgument(call, 2, 0.0f);
    return modelImage(call,
                      [&](Fits &image, int n1, int n2) { return image.chinhat(n1, n2, x, y, r); });
}

// The three values go to the Airy pattern as telescope diameter, pixel
// scale and wavelength, in that order.
bool functionAiry(builtinFunctionCall &call) {
    const float a = floatArgument(call, 0, 0.0f), b = floatArgument(call, 1, 0.0f);
    const float c = floatArgument(call, 2, 0.0f);
    return modelImage(call, [&](Fits &image, int n1, int n2) { return image.airy(n1, n2, a, b, c); });
}

bool functionQuickgauss(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float fwhm = floatArgument(call, 2, 0.0f);
    const int speed = intArgument(call, 3);
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        return image.quickgauss(n1, n2, x, y, fwhm, speed);
    });
}

bool functionRect(builtinFunctionCall &call) {
    const int x = intArgument(call, 0), y = intArgument(call, 1);
    const int w = intArgument(call, 2), h = intArgument(call, 3);
    return modelImage(call,
                      [&](Fits &image, int n1, int n2) { return image.rect(n1, n2, x, y, w, h); });
}

bool functionDelta(builtinFunctionCall &call) {
    const int x = intArgument(call, 0), y = intArgument(call, 1);
    const bool scaled = call.argumentCount > 2;
    const double value = scaled ? numberArgument(call, 2) : 1.0;
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        if (!image.delta(n1, n2, x, y)) return false;
        return !scaled || (image *= value);
    });
}

bool functionMoffat(builtinFunctionCall &call) {
    const float x = floatArgument(call, 0, 0.0f), y = floatArgument(call, 1, 0.0f);
    const float power = floatArgument(call, 2, 0.0f), fwhm1 = floatArgument(call, 3, 0.0f);
    const float fwhm2 = floatArgument(call, 4, -1.0f), angle = floatArgument(call, 5, 0.0f);
    return modelImage(call, [&](Fits &image, int n1, int n2) {
        return image.moffat(n1, n2, x, y, power, fwhm1, fwhm2, angle);
    });
}

bool functionSersic2d(builtinFunctionCall &call) {
    // The entry point takes the size first, then Re, x0, y0, angle, q, n.
    // An exception it throws leaves naxis1 and naxis2 as the arguments set
    // them; the frame's handler prints it.
    const int32_t n1 = predefinedInteger(naxis1VariableRow);
    const int32_t n2 = predefinedInteger(naxis2VariableRow);
    if (n1 < 1 || n2 < 1 || !resultSizeAllowed(call.name, n1, n2, 1, 4)) {
        const sizeRestore restore(call);
        return false;
    }
    // A complex shape value is taken by its real part, as the other models take it.
    double v[6];
    for (int p = 0; p < 6; ++p) v[p] = numberArgument(call, p);
    const davaveType result =
        davaveFunction_sersic2d(davaveType(n1), davaveType(n2), davaveType(v[0]),
                                davaveType(v[1]), davaveType(v[2]), davaveType(v[3]),
                                davaveType(v[4]), davaveType(v[5]));
    const sizeRestore restore(call);
    if (result.type != typeFits || !result.fvalue) return false;
    setValueResult(call, result);
    return true;
}
