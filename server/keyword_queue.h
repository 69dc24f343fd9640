#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/run_journal.h"

namespace velmofax::server {

class PgConnection;

// This process as a queue's worker when no name is given: "host:pid".
std::string DefaultWorkerName();

// A line taken from a queue, held until `until` unless renewed. Texts are UTF-8, as in the
// record.
struct QueueLease {
    std::int64_t line_id = 0;
    std::int32_t take = 0;  // which take of the line this is, from 1: a later take is another lease
    std::string queue;
    std::string line;
    std::string worker;
    std::chrono::milliseconds length{0};
    std::string until;  // by the server's clock, ISO 8601
    std::string note;   // what the last worker that gave the line back said, "" when none
};

struct QueueAddResult {
    std::int64_t added = 0;
    std::int64_t already_queued = 0;  // in the queue before, or twice in the list
    std::int64_t blank = 0;           // lines with nothing to search for, left out
};

// What one worker holds and has done in a queue.
struct QueueWorkerStatus {
    std::string worker;
    std::int64_t taken = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    harvest::PageOutcomeCounts pages;  // of the lines it did
};

// A line whose worker's lease ran out while it was still searching it: another worker took it
// over. The first worker's pages are a partial result, kept in the record with its run.
struct QueueHandover {
    std::string line;
    std::string from;                  // the worker that lost the lease
    harvest::PageOutcomeCounts pages;  // the pages it did of the line
    std::string to;                    // who holds or did the line now
    std::string state;                 // the line's state now: taken, done, waiting, failed
};

// A line that waits with a note (given back) or failed with one.
struct QueueNotedLine {
    std::string line;
    bool failed = false;
    std::string worker;  // who wrote the note
    std::string note;
};

struct QueueStatus {
    std::int64_t waiting = 0;
    std::int64_t taken = 0;
    std::int64_t done = 0;
    std::int64_t failed = 0;
    std::int64_t lease_ended = 0;      // of the taken lines: their worker went quiet, they go back
    std::int64_t given_back = 0;       // of the waiting lines: given back by a worker
    harvest::PageOutcomeCounts pages;  // of the done lines
    std::vector<QueueWorkerStatus> workers;  // by name
    std::vector<QueueNotedLine> notes;       // in the queue's order, at most kMaxNotes
    static constexpr int kMaxNotes = 100;
    std::int64_t handed_over = 0;          // lines that changed hands after a lease ran out
    std::vector<QueueHandover> handovers;  // in the queue's order, at most kMaxNotes

    std::int64_t Total() const { return waiting + taken + done + failed; }
};

// Keyword lists that several machines harvest together: named queues of lines on the record's
// PostgreSQL server, each line taken by one worker at a time under a lease (SELECT ... FOR
// UPDATE SKIP LOCKED, so that workers never wait for each other), renewed while the worker walks
// the line's pages, and marked done with its page outcomes. A worker that dies stops renewing:
// when its lease ends by the server's clock, the line goes to the next worker that asks. A line
// given back (a verification page blocked this machine's address) waits with its note for a
// worker other than the ones that gave it back. Calls fail as PgConnection's do. One thread at
// a time; each thread its own queue object.
class KeywordQueue {
public:
    struct Options {
        std::chrono::seconds connect_timeout{10};
    };

    explicit KeywordQueue(std::string_view url);
    KeywordQueue(std::string_view url, const Options& options);
    ~KeywordQueue();
    KeywordQueue(const KeywordQueue&) = delete;
    KeywordQueue& operator=(const KeywordQueue&) = delete;

    const std::string& ServerName() const;

    // Puts the lines (UTF-8, trimmed of spaces and control characters as a run trims them) at
    // the queue's end in their order, each once: a line the queue holds in any state is not
    // added again. In one transaction.
    QueueAddResult Add(std::string_view queue, const std::vector<std::string>& lines);

    // The first waiting line, or the first whose lease ended, that this worker did not give
    // back; nothing when there is none.
    std::optional<QueueLease> Take(std::string_view queue, std::string_view worker,
                                   std::chrono::milliseconds lease);

    // The next calls return false when the lease was lost: another worker took the line after
    // the lease ended (a lease that ended but was not taken over is still good).
    // Extends the lease by its length from now.
    bool Renew(QueueLease& lease);
    bool MarkDone(const QueueLease& lease, const harvest::PageOutcomeCounts& pages);
    // Back to waiting, at its place, with the note; this worker will not get it again.
    bool GiveBack(const QueueLease& lease, std::string_view note);
    // Out of the queue for good, with the note.
    bool MarkFailed(const QueueLease& lease, std::string_view note);
    // For a lease that was lost: the pages its worker did of the line before it knew, noted
    // with the line (queue status shows it changed hands). Once per lease.
    void NoteHandover(const QueueLease& lease, const harvest::PageOutcomeCounts& pages);

    QueueStatus Status(std::string_view queue);

private:
    std::unique_ptr<PgConnection> connection_;
};

}  // namespace velmofax::server
