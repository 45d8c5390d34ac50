/* The notification thread: polls the devices folder and tells the
 * registered callbacks which phones arrived and which were removed. Phones
 * present when the thread starts are its baseline and give no notice. */
#ifndef HALBREK_NOTIFIER_H
#define HALBREK_NOTIFIER_H

#include <pthread.h>
#include <stdint.h>

#include "halbrek/halbrek.h"

/* Writes up to max registered callbacks into out and returns how many;
 * called with the lock held. */
typedef uint32_t (*NotifierCollectFn)(HALBDeviceNotifyProc* out, uint32_t max);

struct NotifierRun;

struct Notifier {
    pthread_mutex_t* lock;   /* the library's lock, which guards this record */
    pthread_cond_t wake;     /* ends a poll wait early */
    pthread_cond_t idle;     /* a delivery pass has ended */
    NotifierCollectFn collect;
    NotifierRun* run;        /* the running thread, or NULL */
    uint32_t delivering;     /* delivery passes under way */
};

/* How often the devices folder is looked at. */
enum { kNotifierPollMs = 20 };

/* The functions below are called with *lock held. */

/* Starts the thread unless it runs; false when it cannot be started. */
bool Notifier_Start(Notifier* n);

/* Stops the thread. From any other thread it waits (with the lock released)
 * until the thread has ended, so no callback runs afterwards; from inside a
 * callback it only tells the thread to end after the callback returns. */
void Notifier_Stop(Notifier* n);

/* Waits until no callback is running, unless called from one. */
void Notifier_WaitIdle(Notifier* n);

#endif
