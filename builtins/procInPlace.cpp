// Bodies of the procedures that change the value of the variable named as
// their first argument (header keys, world coordinates, element types, byte
// order, case and regular-expression replacement of strings, angle wrap,
// normalisation and clipping), and of those that measure an array and store
// the results into variables named further on (centroid, limits).
//
// The frame holds the write side of the data lock around the bodies whose
// first argument is an array variable. replace, cirrange and setfitstype
// change a string, string array, array or list that the viewer may read as
// well, so they take the write side themselves (the lock is recursive).
#include <cmath>


#include "Fits.h"
#include "davaveType.h"
#include "entriesMeasure.h"
#include "imageBuiltins.h"
#include "davave_thread.h"
#include "procedureDispatcher.h"
#include "txOutput.h"
#include "txRegExp.h"
#include "txString.h"
#include "txStringList.h"

// The angle wrap of the compiled-code library; weak, so that cirrange
// reports itself missing until that library is linked.
void davaveProcedure_cirrange(davaveType &value, txString option) __attribute__((weak));

namespace {

// Options of norm, cirrange and setfitstype, by their bit in the option list.
constexpr int32_t normTotal = 1 << 1;
constexpr int32_t normAverage = 1 << 2;
constexpr int32_t cirrangeRadians = 1 << 1;
constexpr int32_t setfitstypeImage = 1;
constexpr int32_t setfitstypeBintable = 2;

bool isValidBitpix(int32_t code) {
    return code == Fits::I1 || code == Fits::I2 || code == Fits::I4 || code == Fits::R4 ||
           code == Fits::R8 || code == Fits::C16;
}

// The extension kind that exactly /image or exactly /bintable selects; 0
// for any other set of options.
int selectedExtensionKind(int32_t optionMask) {
    if (optionMask == setfitstypeImage) return Fits::ExtImage;
    if (optionMask == setfitstypeBintable) return Fits::ExtBinTable;
    return 0;
}

} // namespace

bool procedureCentroid(procedureArguments &args) {
    if (!args.A(1)) return true;
    davaveType v[4];
    for (int k = 1; k <= args.count && k <= 4; ++k) v[k - 1] = davaveType(args.value(k));
    if (args.count >= 4)
        davaveProcedure_centroid(v[0], v[1], v[2], v[3]);
    else if (args.count == 3)
        davaveProcedure_centroid(v[0], v[1], v[2]);
    else
        davaveProcedure_centroid(v[0], v[1]);
    for (int k = 2; k <= args.count && k <= 4; ++k) args.storeReal(k, v[k - 1].dvalue);
    return true;
}

bool procedureUpper(procedureArguments &args) {
    if (const txString *s = args.S(1)) args.storeString(1, s->upper());
    return true;
}

bool procedureLower(procedureArguments &args) {
    if (const txString *s = args.S(1)) args.storeString(1, s->lower());
    return true;
}

bool procedureNorm(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    // Divided by the sum or the mean in double precision, as the function
    // divides (integer arrays change their scaling only); a divisor within
    // 1e-30 of 0 leaves the array alone.
    if (args.optionMask & normTotal) return array->normalizeBySum(0);
    if (args.optionMask & normAverage) return array->normalizeBySum(1);
    return array->norm();
}

bool procedureClip(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    if (args.count >= 4) return array->clip(args.R(2), args.R(3), args.R(4));
    return array->clip(args.R(2), args.R(3));
}

bool procedureSetfitskey(procedureArguments &args) {
    Fits *array = args.A(1);
    const txString *key = args.S(2);
    if (!array || !key) return true;
    array->updateHeader();
    const char *comment = args.count >= 4 && args.S(4) ? args.S(4)->c_str() : nullptr;
    const conValue &value = args.value(3);
    const bool text = value.type == typeStr && value.svalue;
    const std::string why =
        Fits::cardRefusal(key->c_str(), text ? value.svalue->c_str() : nullptr, comment);
    if (!why.empty() && (text || value.type == typeDbl || value.type == typeCon)) {
        tx_output("%s: %s\n", args.name(), why.c_str());
        return false;
    }
    switch (value.type) {
    case typeDbl:
        return array->setFloatKey(key->c_str(), value.dvalue, comment);
    case typeCon:
        return array->setIntKey(key->c_str(), value.lvalue, comment);
    case typeStr:
        if (!value.svalue) return true;
        return array->setStringKey(key->c_str(), value.svalue->c_str(), comment);
    default:
        return true;
    }
}

bool procedureSetbitpix(procedureArguments &args) {
    const int32_t code = args.N(2);
    if (!isValidBitpix(code)) {
        tx_output("%s: Invalid bitpix.\n", args.name());
        return false;
    }
    Fits *array = args.A(1);
    if (!array) return true;
    const double scale = args.count >= 3 ? args.R(3) : 1.0;
    const double zero = args.count >= 4 ? args.R(4) : 0.0;
    return array->setType(code, scale, zero);
}

void setLinearWcs(Fits &array, const double values[6]) {
    static const char *const keys[] = {"CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2", "CDELT1", "CDELT2"};
    for (int i = 0; i < 6; ++i) array.setFloatKey(keys[i], values[i]);
    // A CD matrix, a rotation or a PC matrix (either form of its keys) left
    // in the header would stay in force over the new increments and turn
    // or skew every position.
    static const char *const stale[] = {"CD1_1",    "CD1_2",    "CD2_1",    "CD2_2",   "CROTA1",
                                        "CROTA2",   "PC1_1",    "PC1_2",    "PC2_1",   "PC2_2",
                                        "PC001001", "PC001002", "PC002001", "PC002002"};
    for (const char *key : stale) array.deleteKey(key);
}

bool procedureSetwcs(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array) return true;
    double values[6];
    for (int i = 0; i < 5; ++i) values[i] = args.R(i + 2);
    values[5] = args.count >= 7 ? args.R(7) : args.R(6);
    setLinearWcs(*array, values);
    return true;
}

bool procedureLimits(procedureArguments &args) {
    if (!args.A(1)) return true;
    davaveType v[7];
    for (int k = 1; k <= args.count && k <= 7; ++k) v[k - 1] = davaveType(args.value(k));
    switch (args.count) {
    case 3:
        davaveProcedure_limits(v[0], v[1], v[2]);
        break;
    case 4:
        davaveProcedure_limits(v[0], v[1], v[2], v[3]);
        break;
    case 5:
        davaveProcedure_limits(v[0], v[1], v[2], v[3], v[4]);
        break;
    case 6:
        davaveProcedure_limits(v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
    default:
        davaveProcedure_limits(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        break;
    }
    for (int k = 2; k <= args.count && k <= 7; ++k) args.storeInteger(k, v[k - 1].lvalue);
    return true;
}

bool procedureSwapbytes(procedureArguments &args) {
    Fits *array = args.A(1);
    if (!array || !array->dataBuffer || array->elementCount <= 0) return true;
    Fits::swapByteOrder(array->dataBuffer, array->bitpix, array->elementCount);
    return true;
}

bool procedureReplace(procedureArguments &args) {
    const txString *pattern = args.S(2);
    const txString *replacement = args.S(3);
    if (!pattern || !replacement) return true;
    const conValue &target = args.value(1);
    DataWriteLocker lock(&dataLock());
    if (target.type == typeStr && target.svalue) {
        target.svalue->replace(txRegExp(*pattern), *replacement);
    } else if (target.type == typeStrarr && target.arrvalue) {
        for (txString &s : *target.arrvalue) s.replace(txRegExp(*pattern), *replacement);
    }
    return true;
}

bool procedureCirrange(procedureArguments &args) {
    if (!davaveProcedure_cirrange) {
        tx_output("Procedure %s not implemented.\n", args.name());
        return false;
    }
    davaveType value(args.value(1));
    {
        // An array is converted and wrapped in place.
        DataWriteLocker lock(&dataLock());
        davaveProcedure_cirrange(value, txString(args.optionMask & cirrangeRadians ? "rad" : ""));
    }
    // The variable keeps its name; only the value changes.
    conValue &target = args.value(1);
    txString *name = target.name;
    target = value.toConValue();
    target.name = name;
    return true;
}

bool procedureCopyheader(procedureArguments &args) {
    Fits *array = args.A(1);
    const Fits *source = args.A(2);
    if (array && source) array->copyHeader(*source);
    return true;
}

bool procedureSetfitstype(procedureArguments &args) {
    const int kind = selectedExtensionKind(args.optionMask);
    if (!kind) return true;
    const conValue &target = args.value(1);
    DataWriteLocker lock(&dataLock());
    if (target.type == typeFits && target.fvalue) {
        target.fvalue->extensionKind = kind;
    } else if (target.type == typeTxArr && target.txarrvalue) {
        davaveTypeList &list = *target.txarrvalue;
        for (size_t i = 0; i < list.size(); ++i) {
            if (args.count >= 2 && static_cast<txint64>(i) != args.N(2)) continue;
            davaveType *element = list[i];
            if (element && element->type == typeFits && element->fvalue)
                element->fvalue->extensionKind = kind;
        }
    }
    return true;
}
