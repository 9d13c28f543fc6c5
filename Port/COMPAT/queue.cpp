// Blocking queues of fixed-size records.
//
// Each queue has its own mutex and two conditions: senders wait for "not
// full", receivers for "not empty", and each side wakes the other, so no
// wake-up is lost with several senders and one receiver.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <mutex>
#include <new>

#include "Port/COMPAT/rtos.h"

namespace {

// A ring buffer. read and write stay within 0 to elems - 1, and count stays within 0 to elems.
// When read equals write the ring is either empty or full, and only count tells the two apart.
struct q
{
    pthread_mutex_t lock;
    pthread_cond_t notFull;
    pthread_cond_t notEmpty;
    U8* storage;  // elems buffers of size bytes, contiguous, zeroed
    int elems;
    int size;
    int count;
    int write;
    int read;
};

// Queues are only ever added, never removed or moved, so a pointer taken from queues stays valid
// after the list lock is released.
struct qlist
{
    q queues[Q_MAX_QUEUES];
    int index;  // queues created so far = the next handle
    pthread_mutex_t lock;
};

qlist g_qlist;
std::once_flag g_qlistOnce;

void qlist_create(void)
{
    // The wipe must come before the mutex is initialised, or it would overwrite the mutex.
    memset(&g_qlist, 0, sizeof(g_qlist));
    pthread_mutex_init(&g_qlist.lock, nullptr);
}

// The queue of a handle, or null when the handle names no queue.
q* queue_of(q_handle handle)
{
    std::call_once(g_qlistOnce, qlist_create);
    q* queue = nullptr;
    pthread_mutex_lock(&g_qlist.lock);
    // Since q_create raises index last and under this same lock, a queue found here is completely
    // set up.
    if (handle >= 0 && handle < g_qlist.index) {
        queue = &g_qlist.queues[handle];
    }
    pthread_mutex_unlock(&g_qlist.lock);
    return queue;
}

}  // namespace

void q_init(void)
{
    std::call_once(g_qlistOnce, qlist_create);
}

q_handle q_create(int elemsize, int elems)
{
    std::call_once(g_qlistOnce, qlist_create);
    if (elemsize <= 0 || elems <= 0) {
        fprintf(stderr, "q_create: invalid queue size %d x %d\n", elems, elemsize);
        return -1;
    }
    // Allocated before the list lock is taken, so other queue calls don't wait for the allocation;
    // the price is that it must be freed again when no slot is left.
    U8* storage = new (std::nothrow) U8[static_cast<size_t>(elemsize) * static_cast<size_t>(elems)]();
    if (storage == nullptr) {
        fprintf(stderr, "q_create: out of memory for %d x %d\n", elems, elemsize);
        return -1;
    }

    pthread_mutex_lock(&g_qlist.lock);
    if (g_qlist.index >= Q_MAX_QUEUES) {
        pthread_mutex_unlock(&g_qlist.lock);
        delete[] storage;
        fprintf(stderr, "q_create: all %d queues are in use\n", Q_MAX_QUEUES);
        return -1;
    }
    q_handle handle = g_qlist.index;
    q* queue = &g_qlist.queues[handle];
    pthread_mutex_init(&queue->lock, nullptr);
    pthread_cond_init(&queue->notFull, nullptr);
    pthread_cond_init(&queue->notEmpty, nullptr);
    queue->storage = storage;
    queue->elems = elems;
    queue->size = elemsize;
    queue->count = 0;
    queue->write = 0;
    queue->read = 0;
    g_qlist.index = handle + 1;  // published under the list lock, after set-up
    pthread_mutex_unlock(&g_qlist.lock);
    return handle;
}

int q_push_block(q_handle handle, const void* elem)
{
    q* queue = queue_of(handle);
    if (queue == nullptr || elem == nullptr) {
        return -1;
    }
    pthread_mutex_lock(&queue->lock);
    // Tested in a loop because a wait can end without a signal, and another sender may fill the
    // free place before this one gets the lock back.
    while (queue->count >= queue->elems) {
        pthread_cond_wait(&queue->notFull, &queue->lock);
    }
    // Slot n starts at byte n * size: with 24-byte records, slot 2 starts at byte 48.
    memcpy(queue->storage + static_cast<size_t>(queue->write) * static_cast<size_t>(queue->size), elem,
           static_cast<size_t>(queue->size));
    // With elems 4 the positions run 0, 1, 2, 3 and then 0 again.
    queue->write = (queue->write + 1 >= queue->elems) ? 0 : queue->write + 1;
    queue->count++;
    // One signal is enough, because one push adds one record and so can satisfy one receiver.
    pthread_cond_signal(&queue->notEmpty);
    pthread_mutex_unlock(&queue->lock);
    return 0;
}

int q_push_wait(q_handle handle, const void* elem, int wait_msecs)
{
    (void)wait_msecs;
    return q_push_block(handle, elem);
}

int q_pop_block(q_handle handle, void* elem)
{
    q* queue = queue_of(handle);
    if (queue == nullptr || elem == nullptr) {
        return -1;
    }
    pthread_mutex_lock(&queue->lock);
    while (queue->count <= 0) {
        pthread_cond_wait(&queue->notEmpty, &queue->lock);
    }
    // The record is copied out while the lock is held and before count drops, so no sender can
    // overwrite the slot during the copy.
    memcpy(elem, queue->storage + static_cast<size_t>(queue->read) * static_cast<size_t>(queue->size),
           static_cast<size_t>(queue->size));
    queue->read = (queue->read + 1 >= queue->elems) ? 0 : queue->read + 1;
    queue->count--;
    pthread_cond_signal(&queue->notFull);
    pthread_mutex_unlock(&queue->lock);
    return 0;
}

int q_pop_wait(q_handle handle, void* elem, int wait_msecs)
{
    (void)wait_msecs;
    return q_pop_block(handle, elem);
}

int q_count(q_handle handle)
{
    q* queue = queue_of(handle);
    if (queue == nullptr) {
        return -1;
    }
    pthread_mutex_lock(&queue->lock);
    // The count is a snapshot: other threads may push or pop as soon as the lock is released.
    int count = queue->count;
    pthread_mutex_unlock(&queue->lock);
    return count;
}
