// FFTW version 2 behind one mutex for its planner and wisdom.
#include "fftAdapter.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <list>
#include <mutex>

#include <fftw.h>
#include <rfftw.h>

// Wraps the library's plans in owning objects and lends them out through a process-wide cache.
// Making or destroying a plan and forgetting wisdom each go through PlannerCall, while execution
// takes no lock. A borrowed plan is taken off the cache list or freshly made, serves one holder,
// then goes back to the front of the list, which may push old plans out. The cache has a mutex of
// its own, and no function here holds both locks at once.
static_assert(sizeof(fftw_real) == sizeof(double), "the library must be the double-precision one");
// The pointer casts below depend on this: complex value j sits in doubles 2j and 2j + 1.
static_assert(sizeof(fftw_complex) == 2 * sizeof(double), "complex values are pairs of doubles");

namespace fftw2 {
namespace {

// A function-local static is built on first use, so plans created during another file's static
// initialisation still find the mutex ready.
std::mutex &plannerMutex() {
    static std::mutex m;
    return m;
}

// Plan and wisdom calls in progress, and the most ever seen at once.
std::atomic<int> callsInProgress{0};
std::atomic<int> largestSeen{0};
std::atomic<long long> planCreations{0};

// Holds the planner mutex for one plan or wisdom call, and counts it.
class PlannerCall {
public:
    // The lock is taken in the initialiser list, so the count rises only once the mutex is held.
    PlannerCall() : lock_(plannerMutex()) {
        const int now = ++callsInProgress;
        int seen = largestSeen.load();
        // A failed exchange reloads seen, so the loop ends as soon as the stored maximum is at
        // least now.
        while (now > seen && !largestSeen.compare_exchange_weak(seen, now)) {
        }
    }
    // The body runs before lock_ is released; counting down after the release could let the next
    // caller read 2.
    ~PlannerCall() { --callsInProgress; }

private:
    std::lock_guard<std::mutex> lock_;
};

// Zero counts as backward.
fftw_direction directionOf(int d) { return d < 0 ? FFTW_FORWARD : FFTW_BACKWARD; }

} // namespace

ComplexPlan::ComplexPlan(int rank, const int *lengths, int direction, int flags) : plan_(nullptr) {
    // Leaves plan_ null, so valid() is false, without taking the lock or counting a creation.
    if (rank < 1 || rank > 3) return;
    PlannerCall call;
    // Counted before the call, so requests the library refuses are included.
    ++planCreations;
    plan_ = fftwnd_create_plan(rank, lengths, directionOf(direction), flags);
}

ComplexPlan::~ComplexPlan() {
    if (!plan_) return;
    PlannerCall call;
    fftwnd_destroy_plan(static_cast<fftwnd_plan>(plan_));
}

void ComplexPlan::executeInPlace(double *data) const {
    // plan_ is not checked here, so callers test valid() first. Results are unscaled: forward then
    // backward on 16 x 16 values multiplies them by 256.
    fftwnd_one(static_cast<fftwnd_plan>(plan_), reinterpret_cast<fftw_complex *>(data), nullptr);
}

void ComplexPlan::execute(const double *in, double *out) const {
    fftwnd_one(static_cast<fftwnd_plan>(plan_),
               reinterpret_cast<fftw_complex *>(const_cast<double *>(in)),
               reinterpret_cast<fftw_complex *>(out));
}

RealPlan::RealPlan(int nx, int ny, int direction, int flags) : plan_(nullptr) {
    PlannerCall call;
    ++planCreations;
    plan_ = rfftw2d_create_plan(nx, ny, directionOf(direction), flags);
}

RealPlan::RealPlan(int nx, int ny, int nz, int direction, int flags) : plan_(nullptr) {
    PlannerCall call;
    ++planCreations;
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

// ---- The plan cache ----------------------------------------------------------

namespace {

// Key: kind (0 complex, 1 real), rank, three lengths (0 beyond the rank),
// direction, flags.
struct CachedPlan {
    // Compared bytewise, so unused lengths must be 0. A forward real 64 x 32 plan with flags 8 has
    // the key {1, 2, 64, 32, 0, -1, 8}.
    int key[7];
    // One of the two pointers is set, matching the kind. The struct has no destructor, so an entry
    // discarded without destroy() leaks its plan.
    ComplexPlan *complexPlan;
    RealPlan *realPlan;
};

struct PlanCache {
    std::mutex mutex;
    std::list<CachedPlan> plans; // most recently returned first
    long long made = 0;
};

PlanCache &planCache() {
    static PlanCache *c = new PlanCache; // outlives every static that borrows at exit
    return *c;
}

void makeKey(int key[7], int kind, int rank, const int *lengths, int direction, int flags) {
    key[0] = kind;
    key[1] = rank;
    for (int k = 0; k < 3; ++k) key[2 + k] = k < rank ? lengths[k] : 0;
    key[5] = direction;
    key[6] = flags;
}

// Takes a cached plan with the key out of the cache; false when none.
bool takeCached(const int key[7], CachedPlan &out) {
    PlanCache &c = planCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    for (auto it = c.plans.begin(); it != c.plans.end(); ++it)
        if (std::memcmp(it->key, key, sizeof it->key) == 0) {
            // Copied before erase invalidates the iterator; ownership passes to the caller.
            out = *it;
            c.plans.erase(it);
            return true;
        }
    return false;
}

void destroy(CachedPlan &p) {
    delete p.complexPlan;
    delete p.realPlan;
}

// Hands a plan back; the oldest beyond the limit are destroyed (outside
// the cache's lock: destruction takes the planner's).
void giveBack(const CachedPlan &p) {
    // Declared outside the inner block so that the entries outlive the lock.
    std::list<CachedPlan> dropped;
    {
        PlanCache &c = planCache();
        std::lock_guard<std::mutex> lock(c.mutex);
        c.plans.push_front(p);
        // With a limit of 8, a ninth plan makes the size 9 and the last entry, returned longest
        // ago, moves to dropped.
        while (static_cast<int>(c.plans.size()) > cachedPlanLimit) {
            dropped.splice(dropped.end(), c.plans, std::prev(c.plans.end()));
        }
    }
    for (CachedPlan &d : dropped) destroy(d);
}

void countMade() {
    PlanCache &c = planCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    ++c.made;
}

// The unnamed pointer only selects the overload by type, which lets borrow and handBack serve both
// kinds.
ComplexPlan *&slotOf(CachedPlan &p, ComplexPlan *) { return p.complexPlan; }
RealPlan *&slotOf(CachedPlan &p, RealPlan *) { return p.realPlan; }

// A plan of the key out of the cache, else a new one from make().
template <typename Plan, typename Make> Plan *borrow(const int key[7], Make make) {
    CachedPlan p{};
    if (takeCached(key, p)) return slotOf(p, static_cast<Plan *>(nullptr));
    // Runs without the cache lock, so slow planning does not hold up other borrowers; two threads
    // missing the same key each make a plan.
    Plan *made = make();
    // Counts plans that turn out not valid, too.
    countMade();
    return made;
}

// A borrowed plan back into the cache; one the library could not make is
// dropped.
template <typename Plan> void handBack(const int key[7], Plan *plan) {
    if (!plan) return;
    // An invalid plan is never cached, so the next borrower of that key tries again.
    if (!plan->valid()) {
        delete plan;
        return;
    }
    // Zeroing leaves the other kind's pointer null, which destroy() can delete harmlessly.
    CachedPlan p{};
    std::memcpy(p.key, key, sizeof p.key);
    slotOf(p, plan) = plan;
    giveBack(p);
}

} // namespace

BorrowedComplexPlan::BorrowedComplexPlan(int rank, const int *lengths, int direction, int flags) {
    makeKey(key_, 0, rank, lengths, direction, flags);
    plan_ = borrow<ComplexPlan>(key_, [&] { return new ComplexPlan(rank, lengths, direction, flags); });
}

BorrowedComplexPlan::~BorrowedComplexPlan() { handBack(key_, plan_); }

BorrowedRealPlan::BorrowedRealPlan(int rank, const int *lengths, int direction, int flags) {
    makeKey(key_, 1, rank, lengths, direction, flags);
    plan_ = borrow<RealPlan>(key_, [&] {
        if (rank == 3) return new RealPlan(lengths[0], lengths[1], lengths[2], direction, flags);
        if (rank == 2) return new RealPlan(lengths[0], lengths[1], direction, flags);
        // A line of 100 becomes 1 x 100, keeping the halved axis along the line (51 complex
        // values). Its key still says rank 1, so it is cached apart from a 2-D 1 x 100 plan.
        return new RealPlan(1, lengths[0], direction, flags);
    });
}

BorrowedRealPlan::~BorrowedRealPlan() { handBack(key_, plan_); }

// The directions differ, so a pair uses two cache entries once returned; four pairs fill the limit
// of 8.
BorrowedRealPlanPair::BorrowedRealPlanPair(int rank, const int *lengths, int flags)
    : forward_(rank, lengths, fftw2::forward, flags), backward_(rank, lengths, fftw2::backward, flags) {}

int cachedPlanCount() {
    PlanCache &c = planCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return static_cast<int>(c.plans.size());
}

long long cachedPlansMade() {
    PlanCache &c = planCache();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.made;
}

void dropCachedPlans() {
    std::list<CachedPlan> all;
    {
        PlanCache &c = planCache();
        std::lock_guard<std::mutex> lock(c.mutex);
        // Plans on loan are not in the list, so they survive this and enter the cache when handed
        // back.
        all.swap(c.plans);
    }
    for (CachedPlan &d : all) destroy(d);
}

void forgetWisdom() {
    PlannerCall call;
    fftw_forget_wisdom();
}

int largestConcurrentPlannerCalls() { return largestSeen.load(); }

long long plansMade() { return planCreations.load(); }

} // namespace fftw2
