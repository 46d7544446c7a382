// Texts of complex numbers.
#include "complexText.h"

#include <cmath>
#include <cstdio>

#include "temporaries.h"
#include "txComplex.h"
#include "txNumeric.h"

namespace {

// One part formatted in the "C" numeric locale, trailing zeros and then a
// trailing point removed. "%f" always writes a point for finite values,
// so the zeros before it are never touched.
txString formatPart(double value, const char *format) {
    char buf[400];
    {
        CNumericLocaleScope c;
        std::snprintf(buf, sizeof buf, format, realForText(value));
    }
    txString text(buf);
    if (text.find('.') != txString::npos) {
        while (!text.empty() && text.back() == '0') text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

txString formatWith(const txComplex &z, const char *format) {
    if (z.isReal()) return formatPart(z.real(), format);
    txString text;
    if (!z.isImaginary()) text = formatPart(z.real(), format);
    txString imag = formatPart(std::fabs(z.imag()), format);
    if (imag == "1")
        imag = "i";
    else
        imag += 'i';
    if (z.imag() < 0.0)
        text += '-';
    else if (!text.empty())
        text += '+';
    text += imag;
    return text;
}

} // namespace

txString formatComplex(const txComplex &z) { return formatWith(z, "%f"); }

txString formatComplexShort(const txComplex &z) { return formatWith(z, "%.2f"); }

txString *newTempStringFromComplex(const txComplex &value) {
    txString *s = newTempString();
    *s = formatComplex(value);
    return s;
}
