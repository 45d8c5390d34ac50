/*
 * Runs one background thread that rescans the phones at each poll, compares the sorted list with
 * the one it kept, and calls the collected callbacks for the differences. Scans and callbacks run
 * with the library lock released; everything shared is touched with it held. A stop flag and the
 * wake condition end the thread, while a count of passes and the idle condition let others wait
 * for callbacks to finish. A thread-local pointer tells stop and wait when they are called from
 * inside a callback.
 */
#include "halbrek/notifier.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "halbrek/device_scan.h"

enum { kMaxCallbacks = 8 };

struct NotifierRun {
    Notifier* owner;
    pthread_t thread;
    bool stop;
    bool selfStopped;  /* stopped from a callback: the thread frees this */
    PhoneList known;
};

namespace {

/* The run whose callbacks this thread is delivering, if any. */
thread_local NotifierRun* t_delivering = NULL;

struct NotifierEvent {
    uint32_t status;
    char* serial;   /* borrowed from one of the two lists */
};

// The wait takes an absolute time, so the nanoseconds may need a carry: 990000000 plus 20 ms
// becomes the next second and 10000000. An early wake only brings the scan forward.
void Notifier_WaitPoll(NotifierRun* run)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += kNotifierPollMs * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec++;
        until.tv_nsec -= 1000000000L;
    }
    pthread_cond_timedwait(&run->owner->wake, run->owner->lock, &until);
}

/* Lists removals, then arrivals, between two sorted lists. */
uint32_t Notifier_Diff(const PhoneList* before, const PhoneList* now, NotifierEvent* events)
{
    uint32_t n = 0;
    // Both passes look for serials missing from the other list. From A, B to B, C the first pass
    // reports A removed and the second C arrived. The shared walk forward relies on both lists
    // being sorted.
    for (int pass = 0; pass < 2; pass++) {
        const PhoneList* from = pass == 0 ? before : now;
        const PhoneList* in = pass == 0 ? now : before;
        uint32_t j = 0;
        for (uint32_t i = 0; i < from->count; i++) {
            while (j < in->count && strcmp(in->serials[j], from->serials[i]) < 0)
                j++;
            if (j < in->count && strcmp(in->serials[j], from->serials[i]) == 0)
                continue;
            events[n].status = pass == 0 ? HALB_DEVICE_REMOVED : HALB_DEVICE_ARRIVED;
            events[n].serial = from->serials[i];
            n++;
        }
    }
    return n;
}

void Notifier_Deliver(NotifierRun* run, const NotifierEvent* events, uint32_t eventCount)
{
    Notifier* n = run->owner;
    HALBDeviceNotifyProc procs[kMaxCallbacks];
    uint32_t procCount = n->collect(procs, kMaxCallbacks);
    // Raised before the lock is released, so Notifier_WaitIdle sees the pass for as long as the
    // copied callbacks may still be called.
    n->delivering++;
    pthread_mutex_unlock(n->lock);
    t_delivering = run;
    for (uint32_t e = 0; e < eventCount; e++) {
        for (uint32_t p = 0; p < procCount; p++)
            procs[p](events[e].status, events[e].serial);
    }
    t_delivering = NULL;
    pthread_mutex_lock(n->lock);
    n->delivering--;
    pthread_cond_broadcast(&n->idle);
}

void* Notifier_Main(void* arg)
{
    NotifierRun* run = (NotifierRun*)arg;
    Notifier* n = run->owner;
    pthread_mutex_lock(n->lock);
    while (!run->stop) {
        Notifier_WaitPoll(run);
        if (run->stop)
            break;
        pthread_mutex_unlock(n->lock);
        PhoneList now;
        bool scanned = DeviceScan_ListPhones(&now);
        // Enough for the worst case, where every known phone left and every listed one is new.
        uint32_t most = run->known.count + (scanned ? now.count : 0);
        NotifierEvent* events = (scanned && most > 0) ? (NotifierEvent*)malloc(most * sizeof(NotifierEvent)) : NULL;
        pthread_mutex_lock(n->lock);
        if (!scanned || (most > 0 && events == NULL)) {
            /* Out of memory: look again at the next poll. */
            if (scanned)
                DeviceScan_FreePhones(&now);
            continue;
        }
        uint32_t eventCount = events != NULL ? Notifier_Diff(&run->known, &now, events) : 0;
        // A stop may have come during the unlocked scan. The old list is freed only after
        // delivery, because events borrow its serials.
        if (eventCount > 0 && !run->stop)
            Notifier_Deliver(run, events, eventCount);
        free(events);
        DeviceScan_FreePhones(&run->known);
        run->known = now;
    }
    // Read under the lock: unless the thread stopped itself, the joining thread frees the run once
    // this one has ended.
    bool selfStopped = run->selfStopped;
    pthread_mutex_unlock(n->lock);
    if (selfStopped) {
        DeviceScan_FreePhones(&run->known);
        free(run);
    }
    return NULL;
}

} // namespace

bool Notifier_Start(Notifier* n)
{
    if (n->run != NULL)
        return true;
    NotifierRun* run = (NotifierRun*)calloc(1, sizeof *run);
    if (run == NULL)
        return false;
    run->owner = n;
    if (!DeviceScan_ListPhones(&run->known)) {
        free(run);
        return false;
    }
    if (pthread_create(&run->thread, NULL, Notifier_Main, run) != 0) {
        DeviceScan_FreePhones(&run->known);
        free(run);
        return false;
    }
    // The new thread first waits for the lock the caller holds, so it cannot act before this is
    // set.
    n->run = run;
    return true;
}

void Notifier_Stop(Notifier* n)
{
    NotifierRun* run = n->run;
    if (run == NULL)
        return;
    // Cleared before the lock is released, so a second stop finds nothing to join.
    n->run = NULL;
    run->stop = true;
    pthread_cond_broadcast(&n->wake);
    if (t_delivering == run) {
        /* Joining ourselves would never return. */
        run->selfStopped = true;
        pthread_detach(run->thread);
        return;
    }
    pthread_mutex_unlock(n->lock);
    pthread_join(run->thread, NULL);
    pthread_mutex_lock(n->lock);
    DeviceScan_FreePhones(&run->known);
    free(run);
}

void Notifier_WaitIdle(Notifier* n)
{
    // A callback waiting here would wait for its own pass to end.
    if (t_delivering != NULL)
        return;
    while (n->delivering > 0)
        pthread_cond_wait(&n->idle, n->lock);
}
