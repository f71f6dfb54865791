#include "libkestle/core/streams/OrderedPieces.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Pieces under way per working thread (the calling thread works too): one being worked on
// while the one before waits to be taken.
constexpr int kSlotsPerWorker = 2;

int Workers(int pieces) { return std::min(OrderedPieceThreads() - 1, pieces); }

// The shared state of one run.
class COrderedRun {
public:
    COrderedRun(int pieces, int slots) : m_pieces(pieces), m_slots(slots), m_done(size_t(pieces), false) {}

    // A worker: takes the next piece once its slot is free, works on it, reports it done.
    void Work(const std::function<void(int, int)>& work) {
        for (;;) {
            int piece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_next >= m_pieces || m_stopped) return;
                piece = m_next++;
                // The slot is free once the piece that used it before has been taken.
                m_changed.wait(lock, [&] { return m_stopped || piece - m_taken < m_slots; });
                if (m_stopped) return;
            }
            work(piece, piece % m_slots);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_done[size_t(piece)] = true;
            }
            m_changed.notify_all();
        }
    }

    // The calling thread: takes the pieces in order as they are done, and while the next
    // one is not, works on one no worker has taken up yet.
    int Take(const std::function<void(int, int)>& work, const std::function<bool(int, int)>& take) {
        for (int piece = 0; piece < m_pieces; ++piece) {
            for (;;) {
                int other;
                {
                    std::unique_lock<std::mutex> lock(m_mutex);
                    const auto workable = [&] { return m_next < m_pieces && m_next - m_taken < m_slots; };
                    m_changed.wait(lock, [&] { return m_done[size_t(piece)] || workable(); });
                    if (m_done[size_t(piece)]) break;
                    other = m_next++;
                }
                work(other, other % m_slots);
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_done[size_t(other)] = true;
                }
                m_changed.notify_all();
            }
            const bool goOn = take(piece, piece % m_slots);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_taken = piece + 1;
                m_stopped = !goOn;
            }
            m_changed.notify_all();
            if (!goOn) return piece + 1;
        }
        return m_pieces;
    }

private:
    const int m_pieces;
    const int m_slots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_done;  // by piece
    int m_next = 0;            // the next piece a worker takes up
    int m_taken = 0;           // pieces the calling thread has taken
    bool m_stopped = false;    // take asked to stop
};

}  // namespace

int OrderedPieceThreads() {
    static const int threads = [] {
        // The processors this process may run on (a container or taskset may allow fewer
        // than the machine has).
        unsigned hardware = std::thread::hardware_concurrency();
        cpu_set_t allowed;
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
            hardware = unsigned(CPU_COUNT(&allowed));
        return int(std::clamp(hardware, 1u, 4u));  // more gain little and cost memory
    }();
    return threads;
}

int OrderedPieceSlots(int pieces) {
    const int workers = Workers(pieces);
    return workers <= 0 ? 1 : std::min(pieces, kSlotsPerWorker * (workers + 1));
}

int RunOrderedPieces(int pieces, const std::function<void(int, int)>& work, const std::function<bool(int, int)>& take) {
    if (pieces <= 0) return 0;
    if (Workers(pieces) <= 0) {
        for (int piece = 0; piece < pieces; ++piece) {
            work(piece, 0);
            if (!take(piece, 0)) return piece + 1;
        }
        return pieces;
    }
    COrderedRun run(pieces, OrderedPieceSlots(pieces));
    std::vector<std::thread> workers;
    // A thread the system refuses leaves its share to the others: the calling thread works too.
    for (int i = 0; i < Workers(pieces); ++i) {
        try {
            workers.emplace_back([&] { run.Work(work); });
        } catch (const std::system_error&) {
            break;
        }
    }
    const int taken = run.Take(work, take);
    for (std::thread& worker : workers) worker.join();
    return taken;
}
