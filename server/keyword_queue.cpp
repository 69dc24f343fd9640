/*
 * Runs named queues of lines in PostgreSQL tables, leaving it to single SQL statements to decide
 * which worker holds a line. A lease is the pair of line id and take number: Take raises the
 * number, and Renew, MarkDone, GiveBack and MarkFailed change a row only if it still carries both
 * and is still taken. A worker whose line was taken over therefore matches no row and gets false,
 * after which NoteHandover can store its partial counts. Status reads the same rows back in one
 * snapshot and merges them by worker name.
 */
#include "server/keyword_queue.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "host/process_identity.h"
#include "server/pg_connection.h"
#include "server/postgres_schema.h"
#include "text/byte_text.h"

namespace velmofax::server {
namespace {

using Action = PgConnection::Action;

// Lines go to the server in pieces of this many, all in one transaction.
constexpr std::size_t kLinesPerStatement = 5000;

// The lease's end as ISO 8601 text, by the server's clock.
constexpr std::string_view kUntil = "to_json(lease_until) #>> '{}'";

// The position in the array is the outcome's index, and that is all the record keeps of its
// meaning: reordering the outcomes would change how stored lines are read back by Status.
std::vector<std::int64_t> OutcomeArray(const harvest::PageOutcomeCounts& pages) {
    return {pages.pages.begin(), pages.pages.end()};
}

// The index comes from the length of a stored array, not from this program's outcome list, so it
// has to be checked before it is used.
void AddOutcomes(harvest::PageOutcomeCounts& into, std::size_t index, std::int64_t count) {
    // An outcome of a newer program is counted nowhere rather than under a wrong name.
    if (index < harvest::kPageOutcomeCount) {
        into.pages[index] += count;
    }
}

}  // namespace

// Take compares this text with the names in given_back_by. A restarted process usually has another
// id, so it counts as another worker and may be offered a line its predecessor gave back.
std::string DefaultWorkerName() {
    return host::HostName() + ":" + std::to_string(host::CurrentProcessId());
}

KeywordQueue::KeywordQueue(std::string_view url) : KeywordQueue(url, Options{}) {}

KeywordQueue::KeywordQueue(std::string_view url, const Options& options)
    : connection_(
          std::make_unique<PgConnection>(url, PgConnection::Options{options.connect_timeout})) {
    // Comes before any queue call can run, as the statements below name tables and columns that
    // have to exist by then.
    BringPostgresRecordUpToDate(*connection_);
}

// Defined here because the header only forward-declares PgConnection, and unique_ptr needs the
// complete type to delete it.
KeywordQueue::~KeywordQueue() = default;

const std::string& KeywordQueue::ServerName() const {
    return connection_->ServerName();
}

// Sorts out blanks and repeats in memory first, then lets the table refuse what the queue already
// holds. For the list "a", " a ", "", "b" with "b" queued earlier, the result is 1 added, 2
// already queued and 1 blank; the three figures add up to the size of the list.
QueueAddResult KeywordQueue::Add(std::string_view queue, const std::vector<std::string>& lines) {
    QueueAddResult result;
    // These views, and those in `seen`, point into the strings of `lines`, which must stay
    // unchanged until the last statement has run.
    std::vector<std::string_view> kept;
    std::unordered_set<std::string_view> seen;
    for (const std::string& line : lines) {
        const std::string_view trimmed = text::TrimSpaceAndControl(line);
        if (trimmed.empty()) {
            ++result.blank;
        } else if (!seen.insert(trimmed).second) {
            ++result.already_queued;
        } else {
            kept.push_back(trimmed);
        }
    }
    PgTransaction transaction(*connection_, Action::kWrite);
    // 12000 kept lines go as pieces of 5000, 5000 and 2000. With nothing kept the loop sends no
    // statement.
    for (std::size_t first = 0; first < kept.size(); first += kLinesPerStatement) {
        const std::size_t count = std::min(kLinesPerStatement, kept.size() - first);
        const std::vector<std::string_view> piece(
            kept.begin() + static_cast<std::ptrdiff_t>(first),
            kept.begin() + static_cast<std::ptrdiff_t>(first + count));
        // Sorting by the ordinality inserts the lines in list order, which Take relies on when it
        // picks the lowest id. The conflict key is the line's md5 within its queue, whatever the
        // state of the row, so done and failed lines also block a second entry.
        const PgResult added = connection_->Run(
            "INSERT INTO queue_lines (queue, line) SELECT $1, t.line "
            "FROM unnest($2::text[]) WITH ORDINALITY AS t (line, n) ORDER BY t.n "
            "ON CONFLICT (queue, md5(line)) DO NOTHING",
            PgParams().Add(queue).AddTextArray(piece), Action::kWrite);
        result.added += added.ChangedRows();
        // Rows skipped by the conflict clause are not among the changed ones: 5000 sent and 4990
        // inserted means 10 were there before.
        result.already_queued += static_cast<std::int64_t>(count) - added.ChangedRows();
    }
    transaction.Commit();
    return result;
}

// Finds, locks and marks the line in one statement, so two workers cannot get the same take. A
// line at take 1 whose lease has ended comes back as take 2, and the earlier holder's calls with
// take 1 then match nothing. The note is left in the row, so the new holder sees what was said
// when the line was given back.
std::optional<QueueLease> KeywordQueue::Take(std::string_view queue, std::string_view worker,
                                             std::chrono::milliseconds lease) {
    // A line that another worker is taking at this moment is locked: skipped, not waited for.
    const PgResult taken = connection_->RunPrepared(
        "queue_take",
        "UPDATE queue_lines SET state = 'taken', worker = $2, takes = takes + 1, "
        "lease_until = now() + $3 * interval '1 millisecond' "
        "WHERE id = (SELECT id FROM queue_lines WHERE queue = $1 "
        "AND state IN ('waiting', 'taken') AND (state = 'waiting' OR lease_until < now()) "
        "AND NOT ($2 = ANY (given_back_by)) ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED) "
        "RETURNING id, takes, line, " +
            std::string(kUntil) + ", note",
        PgParams().Add(queue).Add(worker).Add(static_cast<std::int64_t>(lease.count())),
        Action::kWrite);
    // No row does not mean that the queue is finished: the remaining lines may be leased to
    // others, locked at this moment or given back by this very worker.
    if (taken.Rows() == 0) {
        return std::nullopt;
    }
    QueueLease held;
    held.line_id = taken.Integer(0, 0);
    held.take = static_cast<std::int32_t>(taken.Integer(0, 1));
    held.queue = queue;
    held.line = taken.Text(0, 2);
    held.worker = worker;
    // Kept in the lease because Renew extends by this same length.
    held.length = lease;
    held.until = taken.Text(0, 3);
    held.note = taken.Text(0, 4);
    return held;
}

// Counts from the present, not from the old end: a 60 second lease renewed after 40 seconds ends
// at 100, not 120. The end time is not part of the condition, so a late renewal still succeeds
// while the take number is unchanged. On false the lease object is left as it was.
bool KeywordQueue::Renew(QueueLease& lease) {
    const PgResult renewed = connection_->RunPrepared(
        "queue_renew",
        "UPDATE queue_lines SET lease_until = now() + $3 * interval '1 millisecond' "
        "WHERE id = $1 AND takes = $2 AND state = 'taken' RETURNING " +
            std::string(kUntil),
        PgParams()
            .Add(lease.line_id)
            .Add(lease.take)
            .Add(static_cast<std::int64_t>(lease.length.count())),
        Action::kWrite);
    if (renewed.Rows() == 0) {
        return false;
    }
    lease.until = renewed.Text(0, 0);
    return true;
}

// The row keeps its worker, by which Status credits the line and its pages. Since the state is no
// longer taken, a second call with the same lease returns false.
bool KeywordQueue::MarkDone(const QueueLease& lease, const harvest::PageOutcomeCounts& pages) {
    return connection_
               ->RunPrepared("queue_done",
                             "UPDATE queue_lines SET state = 'done', lease_until = NULL, "
                             "ended_at = now(), page_outcomes = $3::bigint[] "
                             "WHERE id = $1 AND takes = $2 AND state = 'taken'",
                             PgParams()
                                 .Add(lease.line_id)
                                 .Add(lease.take)
                                 .AddIntegerArray(OutcomeArray(pages)),
                             Action::kWrite)
               .ChangedRows() == 1;
}

// The worker appended to given_back_by is the one in the row, which the matching take number ties
// to this lease. The id does not change, so the line keeps its place, and takes is not reset, so
// this lease can never match again.
bool KeywordQueue::GiveBack(const QueueLease& lease, std::string_view note) {
    return connection_
               ->RunPrepared("queue_give_back",
                             "UPDATE queue_lines SET state = 'waiting', lease_until = NULL, "
                             "note = $3, given_back_by = array_append(given_back_by, worker) "
                             "WHERE id = $1 AND takes = $2 AND state = 'taken'",
                             PgParams().Add(lease.line_id).Add(lease.take).Add(note),
                             Action::kWrite)
               .ChangedRows() == 1;
}

// Take looks only at waiting and taken lines, so the line is not offered again, while its
// remaining row keeps Add from queuing it anew.
bool KeywordQueue::MarkFailed(const QueueLease& lease, std::string_view note) {
    return connection_
               ->RunPrepared("queue_failed",
                             "UPDATE queue_lines SET state = 'failed', lease_until = NULL, "
                             "ended_at = now(), note = $3 "
                             "WHERE id = $1 AND takes = $2 AND state = 'taken'",
                             PgParams().Add(lease.line_id).Add(lease.take).Add(note),
                             Action::kWrite)
               .ChangedRows() == 1;
}

// Goes to a table of its own because the line's row may already belong to the next holder; for the
// same reason the worker's name comes from the lease. Nothing here checks that the lease was lost,
// so call it only after one of the calls above returned false.
void KeywordQueue::NoteHandover(const QueueLease& lease, const harvest::PageOutcomeCounts& pages) {
    connection_->RunPrepared("queue_handover",
                             "INSERT INTO queue_handovers (line_id, take, worker, page_outcomes) "
                             "VALUES ($1, $2, $3, $4::bigint[]) ON CONFLICT DO NOTHING",
                             PgParams()
                                 .Add(lease.line_id)
                                 .Add(lease.take)
                                 .Add(lease.worker)
                                 .AddIntegerArray(OutcomeArray(pages)),
                             Action::kWrite);
}

QueueStatus KeywordQueue::Status(std::string_view queue) {
    QueueStatus status;
    // One snapshot for the three reads, so that the figures add up.
    PgTransaction transaction(*connection_, Action::kRead,
                              "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    // Each row is a group, not a line. Three lines taken by one worker, one of them past its
    // lease, arrive as groups of 2 and 1, which add up to 3 taken and 1 lease ended.
    const PgResult counts = connection_->Run(
        "SELECT state, worker, state = 'taken' AND lease_until < now(), "
        "state = 'waiting' AND cardinality(given_back_by) > 0, count(*) "
        "FROM queue_lines WHERE queue = $1 GROUP BY 1, 2, 3, 4",
        PgParams().Add(queue), Action::kRead);
    std::map<std::string, QueueWorkerStatus> workers;
    for (int i = 0; i < counts.Rows(); ++i) {
        const std::string_view state = counts.Text(i, 0);
        const std::string worker(counts.Text(i, 1));
        const std::int64_t n = counts.Integer(i, 4);
        if (state == "waiting") {
            status.waiting += n;
            if (counts.Boolean(i, 3)) {
                status.given_back += n;
            }
            continue;  // its worker, if any, is the one that gave it back
        }
        QueueWorkerStatus& by = workers[worker];
        by.worker = worker;
        if (state == "taken") {
            status.taken += n;
            by.taken += n;
            if (counts.Boolean(i, 2)) {
                status.lease_ended += n;
            }
        } else if (state == "done") {
            status.done += n;
            by.done += n;
        } else if (state == "failed") {
            status.failed += n;
            by.failed += n;
        }
    }
    const PgResult pages = connection_->Run(
        "SELECT q.worker, o.i, sum(o.n) FROM queue_lines AS q, "
        "unnest(q.page_outcomes) WITH ORDINALITY AS o (n, i) "
        "WHERE q.queue = $1 AND q.state = 'done' GROUP BY 1, 2",
        PgParams().Add(queue), Action::kRead);
    for (int i = 0; i < pages.Rows(); ++i) {
        const std::string worker(pages.Text(i, 0));
        // Ordinality counts from 1 and the outcome array from 0.
        const auto index = static_cast<std::size_t>(pages.Integer(i, 1) - 1);
        // The worker's entry already exists with its name filled in, because the first query
        // counted the same done lines in the same snapshot.
        AddOutcomes(workers[worker].pages, index, pages.Integer(i, 2));
        AddOutcomes(status.pages, index, pages.Integer(i, 2));
    }
    // A failed line was noted by its current worker, a waiting one by the last worker in
    // given_back_by. A line taken again drops out of this list although its note stays in the row.
    const PgResult notes = connection_->Run(
        "SELECT line, state = 'failed', CASE WHEN state = 'failed' THEN worker "
        "ELSE given_back_by[cardinality(given_back_by)] END, note FROM queue_lines "
        "WHERE queue = $1 AND note <> '' AND state IN ('waiting', 'failed') ORDER BY id LIMIT " +
            std::to_string(QueueStatus::kMaxNotes),
        PgParams().Add(queue), Action::kRead);
    for (int i = 0; i < notes.Rows(); ++i) {
        status.notes.push_back(QueueNotedLine{std::string(notes.Text(i, 0)), notes.Boolean(i, 1),
                                              std::string(notes.Text(i, 2)),
                                              std::string(notes.Text(i, 3))});
    }
    // The inner count covers the whole queue and is not cut by the limit. It counts lines, not
    // handovers: a line lost twice gives two rows here but adds 1 to the figure.
    const PgResult handovers = connection_->Run(
        "SELECT q.line, h.worker, h.page_outcomes, q.worker, q.state, "
        "(SELECT count(DISTINCT c.line_id) FROM queue_handovers AS c "
        "JOIN queue_lines AS l ON l.id = c.line_id WHERE l.queue = $1) "
        "FROM queue_handovers AS h JOIN queue_lines AS q ON q.id = h.line_id "
        "WHERE q.queue = $1 ORDER BY q.id, h.take LIMIT " +
            std::to_string(QueueStatus::kMaxNotes),
        PgParams().Add(queue), Action::kRead);
    for (int i = 0; i < handovers.Rows(); ++i) {
        QueueHandover handover;
        handover.line = handovers.Text(i, 0);
        handover.from = handovers.Text(i, 1);
        const std::vector<std::int64_t> partial = handovers.IntegerArray(i, 2);
        for (std::size_t index = 0; index < partial.size(); ++index) {
            AddOutcomes(handover.pages, index, partial[index]);
        }
        handover.to = handovers.Text(i, 3);
        handover.state = handovers.Text(i, 4);
        status.handovers.push_back(std::move(handover));
        // Every row carries the same total; without rows it stays 0.
        status.handed_over = handovers.Integer(i, 5);
    }
    transaction.Commit();
    // The map is sorted by its key, which gives the order by name that the header promises.
    for (auto& [name, worker] : workers) {
        status.workers.push_back(std::move(worker));
    }
    return status;
}

}  // namespace velmofax::server
