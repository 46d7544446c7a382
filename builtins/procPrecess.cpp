// The precess procedure: an equatorial position moved between epochs and
// printed.
#include "precession.h"
#include "procedureDispatcher.h"

bool procedurePrecess(procedureArguments &args) {
    return precess(args.R(1), args.R(2), args.R(3), args.R(4), args.R(5), args.R(6), args.R(7),
                   args.R(8));
}
