#pragma once
// The one doorway to FFTW version 2 (fftw.h, rfftw.h; fftw_real is double).
// No other file includes the library's headers.
//
// FFTW 2's planner and its wisdom are process-wide and not thread-safe, and
// the GUI thread runs transforms as well as the interpreter thread. Every
// plan creation, plan destruction and wisdom call therefore runs under one
// process-wide mutex held inside this adapter. Executing distinct plans
// needs no lock; one plan object must not be executed by two threads at
// once (it owns a work area).
//
// The plans are scoped objects: the destructor destroys the library's plan.
// A plan the library could not make is not valid(); the operations built on
// them return false then.
#include <cstdint>

// Complex values are interleaved pairs of doubles, real part first (the
// layout of C16 arrays).

namespace fftw2 {

// Flag values of the library (FFTW_ESTIMATE 0, FFTW_IN_PLACE 8,
// FFTW_USE_WISDOM 16).
constexpr int estimate = 0;
constexpr int inPlace = 8;
constexpr int useWisdom = 16;
// Directions: forward uses exp(-2 pi i jk / n), backward exp(+2 pi i jk / n).
constexpr int forward = -1;
constexpr int backward = 1;

// Largest length or element count the library takes (its lengths are int).
constexpr long long maxElements = 2147483647LL;

// An n-dimensional complex transform (rank 1..3, lengths slowest first).
class ComplexPlan {
public:
    ComplexPlan(int rank, const int *lengths, int direction, int flags);
    ~ComplexPlan();
    ComplexPlan(const ComplexPlan &) = delete;
    ComplexPlan &operator=(const ComplexPlan &) = delete;
    bool valid() const { return plan_ != nullptr; }
    // In place on data (the plan must have been made with inPlace).
    void executeInPlace(double *data) const;
    // Out of place (plans made without inPlace).
    void execute(const double *in, double *out) const;

private:
    void *plan_;
};

// A 2-D (nx slowest, ny fastest) or 3-D real transform. Forward plans go
// real -> complex, backward plans complex -> real. The complex side holds
// nx (x ny) x (last/2 + 1) values. In-place plans use the padded layout:
// each fastest-axis line of `last` reals is followed by 2 spare doubles for
// an even length and 1 for an odd one (stride 2 (last/2 + 1) doubles).
class RealPlan {
public:
    RealPlan(int nx, int ny, int direction, int flags);
    RealPlan(int nx, int ny, int nz, int direction, int flags);
    ~RealPlan();
    RealPlan(const RealPlan &) = delete;
    RealPlan &operator=(const RealPlan &) = delete;
    bool valid() const { return plan_ != nullptr; }
    // Forward plans. In place: data holds the padded reals and receives the
    // complex values.
    void forwardInPlace(double *data) const;
    void forward(const double *in, double *out) const;
    // Backward plans. The library's multi-dimensional complex-to-real
    // transform OVERWRITES ITS INPUT, also out of place: never run it from a
    // buffer whose contents must survive.
    void backwardInPlace(double *data) const;
    void backwardDestroyingInput(double *in, double *out) const;

private:
    void *plan_;
};

// Plans kept between calls. A borrowed plan is taken out of a process-wide
// cache for the time of one use (or made when the cache holds none of that
// size, kind, direction and flags) and handed back by the destructor, so no
// two threads ever run one plan at once, and a second borrower of the same
// kind simply gets a plan of its own. The cache keeps at most
// `cachedPlanLimit` plans; the one used longest ago goes first.
constexpr int cachedPlanLimit = 8;

class BorrowedComplexPlan {
public:
    BorrowedComplexPlan(int rank, const int *lengths, int direction, int flags);
    ~BorrowedComplexPlan();
    BorrowedComplexPlan(const BorrowedComplexPlan &) = delete;
    BorrowedComplexPlan &operator=(const BorrowedComplexPlan &) = delete;
    bool valid() const { return plan_ && plan_->valid(); }
    const ComplexPlan &plan() const { return *plan_; }

private:
    ComplexPlan *plan_;
    int key_[7];
};

// Real plans of rank 1 to 3 (lengths slowest first; rank 1 and 2 are made
// as 2-D plans, a line as one row).
class BorrowedRealPlan {
public:
    BorrowedRealPlan(int rank, const int *lengths, int direction, int flags);
    ~BorrowedRealPlan();
    BorrowedRealPlan(const BorrowedRealPlan &) = delete;
    BorrowedRealPlan &operator=(const BorrowedRealPlan &) = delete;
    bool valid() const { return plan_ && plan_->valid(); }
    const RealPlan &plan() const { return *plan_; }

private:
    RealPlan *plan_;
    int key_[7];
};

// The forward and the backward real plan of one size and flags, borrowed
// together: what a convolution through real transforms needs.
class BorrowedRealPlanPair {
public:
    BorrowedRealPlanPair(int rank, const int *lengths, int flags);
    bool valid() const { return forward_.valid() && backward_.valid(); }
    const RealPlan &forwardPlan() const { return forward_.plan(); }
    const RealPlan &backwardPlan() const { return backward_.plan(); }

private:
    BorrowedRealPlan forward_, backward_;
};

// Plans in the cache now (none borrowed counted), and the number ever made
// for it; dropping them all.
int cachedPlanCount();
long long cachedPlansMade();
void dropCachedPlans();

// Plans of either kind the library has been asked to make, cached or not.
long long plansMade();

// Wisdom (process-wide), under the planner mutex.
void forgetWisdom();

// The plan and wisdom calls in progress are counted (a check on the lock):
// the largest count ever seen, 1 when they never overlapped, 0 before the
// first call.
int largestConcurrentPlannerCalls();

} // namespace fftw2
