// FFTW version 2 behind one mutex for its planner and wisdom.
#include "fftAdapter.h"

#include <atomic>
#include <mutex>

#include <fftw.h>
#include <rfftw.h>

static_assert(sizeof(fftw_real) == sizeof(double), "the library must be the double-precision one");
static_assert(sizeof(fftw_complex) == 2 * sizeof(double), "complex values are pairs of doubles");

namespace fftw2 {
namespace {

std::mutex &plannerMutex() {
    static std::mutex m;
    return m;
}

#ifndef NDEBUG
std::atomic<int> callsInProgress{0};
std::atomic<int> largestSeen{0};
#endif

// Holds the planner mutex for one plan or wisdom call (and counts it in
// debug builds).
class PlannerCall {
public:
    PlannerCall() : lock_(plannerMutex()) {
#ifndef NDEBUG
        const int now = ++callsInProgress;
        int seen = largestSeen.load();
        while (now > seen && !largestSeen.compare_exchange_weak(seen, now)) {
        }
#endif
    }
    ~PlannerCall() {
#ifndef NDEBUG
        --callsInProgress;
#endif
    }

private:
    std::lock_guard<std::mutex> lock_;
};

fftw_direction directionOf(int d) { return d < 0 ? FFTW_FORWARD : FFTW_BACKWARD; }

} // namespace

ComplexPlan::ComplexPlan(int rank, const int *lengths, int direction, int flags) : plan_(nullptr) {
    if (rank < 1 || rank > 3) return;
    PlannerCall call;
    plan_ = fftwnd_create_plan(rank, lengths, directionOf(direction), flags);
}

ComplexPlan::~ComplexPlan() {
    if (!plan_) return;
    PlannerCall call;
    fftwnd_destroy_plan(static_cast<fftwnd_plan>(plan_));
}

void ComplexPlan::executeInPlace(double *data) const {
    fftwnd_one(static_cast<fftwnd_plan>(plan_), reinterpret_cast<fftw_complex *>(data), nullptr);
}

void ComplexPlan::execute(const double *in, double *out) const {
    fftwnd_one(static_cast<fftwnd_plan>(plan_),
               reinterpret_cast<fftw_complex *>(const_cast<double *>(in)),
               reinterpret_cast<fftw_complex *>(out));
}

RealPlan::RealPlan(int nx, int ny, int direction, int flags) : plan_(nullptr) {
    PlannerCall call;
    plan_ = rfftw2d_create_plan(nx, ny, directionOf(direction), flags);
}

RealPlan::RealPlan(int nx, int ny, int nz, int direction, int flags) : plan_(nullptr) {
    PlannerCall call;
    plan_ = rfftw3d_create_plan(nx, ny, nz, directionOf(direction), flags);
}

RealPlan::~RealPlan() {
    if (!plan_) return;
    PlannerCall call;
    rfftwnd_destroy_plan(static_cast<rfftwnd_plan>(plan_));
}

void RealPlan::forwardInPlace(double *data) const {
    rfftwnd_one_real_to_complex(static_cast<rfftwnd_plan>(plan_), data, nullptr);
}

void RealPlan::forward(const double *in, double *out) const {
    rfftwnd_one_real_to_complex(static_cast<rfftwnd_plan>(plan_), const_cast<double *>(in),
                                reinterpret_cast<fftw_complex *>(out));
}

void RealPlan::backwardInPlace(double *data) const {
    rfftwnd_one_complex_to_real(static_cast<rfftwnd_plan>(plan_),
                                reinterpret_cast<fftw_complex *>(data), nullptr);
}

void RealPlan::backwardDestroyingInput(double *in, double *out) const {
    rfftwnd_one_complex_to_real(static_cast<rfftwnd_plan>(plan_),
                                reinterpret_cast<fftw_complex *>(in), out);
}

void forgetWisdom() {
    PlannerCall call;
    fftw_forget_wisdom();
}

int largestConcurrentPlannerCalls() {
#ifndef NDEBUG
    return largestSeen.load();
#else
    return 0;
#endif
}

} // namespace fftw2
