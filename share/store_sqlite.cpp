// The embedded store: one SQLite file in WAL mode, so readers never wait
// for the one writer, with synchronous=FULL so that a commit is on the
// disk (not only in the page cache) before the service answers 201.
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "share/pool.h"
#include "share/store.h"

namespace share {
namespace {

thread_local std::string t_error;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS intros ("
    " id TEXT NOT NULL UNIQUE, body BLOB NOT NULL, size INTEGER NOT NULL,"
    " created INTEGER NOT NULL, token_hash BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS intros_created ON intros(created);"
    "CREATE TABLE IF NOT EXISTS days (day INTEGER PRIMARY KEY, bytes INTEGER NOT NULL);";

enum Statement { kBegin, kCommit, kRollback, kSavepoint, kRelease, kUndo, kAddDay, kInsert, kGet, kHash, kRemove, kPurge, kPurgeDays, kPing, kCount };
constexpr const char* kSql[kCount] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SAVEPOINT one",
    "RELEASE one",
    "ROLLBACK TO one",
    ("INSERT INTO days(day, bytes) VALUES(?1, ?2)"
     " ON CONFLICT(day) DO UPDATE SET bytes = days.bytes + excluded.bytes RETURNING bytes"),
    "INSERT INTO intros(id, body, size, created, token_hash) VALUES(?1, ?2, ?3, ?4, ?5)",
    "SELECT body FROM intros WHERE id = ?1 AND created >= ?2",
    "SELECT token_hash FROM intros WHERE id = ?1 AND created >= ?2",
    "DELETE FROM intros WHERE id = ?1",
    "DELETE FROM intros WHERE created < ?1",
    "DELETE FROM days WHERE day < ?1",
    "SELECT 1",
};

struct Connection {
    sqlite3* db = nullptr;
    sqlite3_stmt* statements[kCount] = {};
    ~Connection() {
        for (sqlite3_stmt* s : statements) sqlite3_finalize(s);
        sqlite3_close_v2(db);
    }
};

// A statement ready to bind and step, reset when it goes out of scope so
// that it holds no read lock between calls.
class Use {
public:
    Use(Connection& c, Statement s) : s_(c.statements[s]) {}
    ~Use() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    sqlite3_stmt* operator*() const { return s_; }

private:
    sqlite3_stmt* s_;
};

// A write that failed is a full disk, or the file size limit, or (rarely)
// a failing disk: the service cannot store, which it says as 507. SQLite
// keeps no errno for a failed write; the one the failed call left is
// taken, as it comes straight from there.
StoreStatus failed(Connection& c, int code) {
    const int system = errno;
    t_error = sqlite3_errmsg(c.db);
    const int extended = sqlite3_extended_errcode(c.db);
    if ((code & 0xff) == SQLITE_FULL || extended == SQLITE_IOERR_WRITE || extended == SQLITE_IOERR_FSYNC ||
        extended == SQLITE_IOERR_TRUNCATE) {
        if (system == ENOSPC || system == EFBIG || system == EDQUOT) t_error += std::string(": ") + std::strerror(system);
        return StoreStatus::StorageFull;
    }
    return StoreStatus::Unavailable;
}

// Runs a statement that returns no rows.
int run(Connection& c, Statement s) {
    Use use(c, s);
    const int code = sqlite3_step(*use);
    return code == SQLITE_ROW ? SQLITE_DONE : code;
}

std::unique_ptr<Connection> connect(const std::string& path, std::string& error) {
    auto c = std::make_unique<Connection>();
    int code = sqlite3_open_v2(path.c_str(), &c->db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        error = path + ": " + (c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(code));
        return nullptr;
    }
    sqlite3_extended_result_codes(c->db, 1);
    // A writer waits for another rather than failing at once.
    sqlite3_busy_timeout(c->db, 5000);
    char* message = nullptr;
    code = sqlite3_exec(c->db,
                        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA wal_autocheckpoint=0;", nullptr,
                        nullptr, &message);
    if (code == SQLITE_OK) code = sqlite3_exec(c->db, kSchema, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        error = path + ": " + (message ? message : sqlite3_errstr(code));
        sqlite3_free(message);
        return nullptr;
    }
    for (int s = 0; s < kCount; ++s) {
        if (sqlite3_prepare_v3(c->db, kSql[s], -1, SQLITE_PREPARE_PERSISTENT, &c->statements[s], nullptr) !=
            SQLITE_OK) {
            error = path + ": " + sqlite3_errmsg(c->db);
            return nullptr;
        }
    }
    return c;
}

class SqliteStore final : public Store {
public:
    SqliteStore(std::string path, int connections)
        : path_(std::move(path)), pool_(connections, [this] {
              std::string error;
              auto c = connect(path_, error);
              if (!c) t_error = error;
              return c;
          }) {}

    // Group commit: the uploads that arrive while one transaction is being
    // committed wait, then go in together in the next one, so that one
    // fsync serves them all. The first waiting thread writes the batch;
    // each upload is a savepoint of its own, so one refused (the day full)
    // leaves the others in. Every upload hears Ok only after the commit.
    StoreStatus put(const NewIntro& intro, int64_t day_cap_bytes) override {
        Pending mine{.intro = &intro, .day_cap_bytes = day_cap_bytes};
        std::unique_lock lock(queue_mutex_);
        queue_.push_back(&mine);
        while (!mine.done) {
            if (writing_) {
                queue_done_.wait(lock);
                continue;
            }
            writing_ = true;
            std::vector<Pending*> batch;
            batch.swap(queue_);
            lock.unlock();
            write(batch);
            lock.lock();
            writing_ = false;
            for (Pending* p : batch) p->done = true;
            queue_done_.notify_all();
        }
        if (mine.status != StoreStatus::Ok) t_error = mine.error;
        return mine.status;
    }

    StoreStatus get(std::string_view id, int64_t created_after_s, std::string& bytes) override {
        auto c = pool_.borrow();
        if (!c) return StoreStatus::Unavailable;
        Use use(*c, kGet);
        bind_id(*use, id);
        sqlite3_bind_int64(*use, 2, created_after_s);
        const int code = sqlite3_step(*use);
        if (code == SQLITE_DONE) return StoreStatus::NotFound;
        if (code != SQLITE_ROW) return failed(*c, code);
        const auto* data = static_cast<const char*>(sqlite3_column_blob(*use, 0));
        bytes.assign(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(*use, 0)));
        return StoreStatus::Ok;
    }

    StoreStatus token_hash(std::string_view id, int64_t created_after_s, Hash& hash) override {
        auto c = pool_.borrow();
        if (!c) return StoreStatus::Unavailable;
        Use use(*c, kHash);
        bind_id(*use, id);
        sqlite3_bind_int64(*use, 2, created_after_s);
        const int code = sqlite3_step(*use);
        if (code == SQLITE_DONE) return StoreStatus::NotFound;
        if (code != SQLITE_ROW) return failed(*c, code);
        if (sqlite3_column_bytes(*use, 0) != static_cast<int>(hash.size())) return StoreStatus::NotFound;
        std::memcpy(hash.data(), sqlite3_column_blob(*use, 0), hash.size());
        return StoreStatus::Ok;
    }

    StoreStatus remove(std::string_view id) override {
        auto c = pool_.borrow();
        if (!c) return StoreStatus::Unavailable;
        Use use(*c, kRemove);
        bind_id(*use, id);
        const int code = sqlite3_step(*use);
        if (code != SQLITE_DONE) return failed(*c, code);
        return sqlite3_changes(c->db) ? StoreStatus::Ok : StoreStatus::NotFound;
    }

    StoreStatus purge(int64_t before_s, int64_t& removed) override {
        auto c = pool_.borrow();
        if (!c) return StoreStatus::Unavailable;
        {
            Use use(*c, kPurge);
            sqlite3_bind_int64(*use, 1, before_s);
            const int code = sqlite3_step(*use);
            if (code != SQLITE_DONE) return failed(*c, code);
            removed = sqlite3_changes64(c->db);
        }
        Use use(*c, kPurgeDays);
        sqlite3_bind_int64(*use, 1, before_s / 86400 - 2);
        const int code = sqlite3_step(*use);
        return code == SQLITE_DONE ? StoreStatus::Ok : failed(*c, code);
    }

    StoreStatus ping() override {
        auto c = pool_.borrow();
        if (!c) return StoreStatus::Unavailable;
        const int code = run(*c, kPing);
        return code == SQLITE_DONE ? StoreStatus::Ok : failed(*c, code);
    }

    std::string last_error() override { return t_error; }

    bool open(std::string& error) {
        // The first connection made here, so that a wrong path fails at start.
        t_error.clear();
        {
            auto c = pool_.borrow();
            if (!c) {
                error = t_error;
                return false;
            }
        }
        if (path_ != ":memory:") checkpointer_ = std::thread([this] { checkpoint(); });
        return true;
    }

    ~SqliteStore() override {
        {
            std::lock_guard lock(checkpoint_mutex_);
            stopping_ = true;
        }
        checkpoint_wake_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
    }

private:
    static void bind_id(sqlite3_stmt* s, std::string_view id) {
        sqlite3_bind_text(s, 1, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
    }

    // The WAL is copied into the database file by a thread of its own, a
    // few times a second, rather than by the commit that happens to fill
    // it: an upload then waits for its own commit's fsync only. PASSIVE
    // copies what no reader still needs and never blocks a writer.
    void checkpoint() {
        std::string error;
        std::unique_ptr<Connection> c = connect(path_, error);
        if (!c) return;
        std::unique_lock lock(checkpoint_mutex_);
        while (!stopping_) {
            checkpoint_wake_.wait_for(lock, std::chrono::milliseconds(200));
            lock.unlock();
            sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            lock.lock();
        }
        lock.unlock();
        sqlite3_wal_checkpoint_v2(c->db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    }

    struct Pending {
        const NewIntro* intro = nullptr;
        int64_t day_cap_bytes = 0;
        StoreStatus status = StoreStatus::Unavailable;
        std::string error{};
        bool done = false;
    };

    void write(const std::vector<Pending*>& batch) {
        auto c = pool_.borrow();
        auto all = [&](StoreStatus status) {
            for (Pending* p : batch) {
                p->status = status;
                p->error = t_error;
            }
        };
        if (!c) return all(StoreStatus::Unavailable);
        int code = run(*c, kBegin);
        if (code != SQLITE_DONE) return all(failed(*c, code));
        bool any = false;
        for (size_t i = 0; i < batch.size(); ++i) {
            Pending* p = batch[i];
            code = run(*c, kSavepoint);
            p->status = code == SQLITE_DONE ? add(*c, *p->intro, p->day_cap_bytes) : failed(*c, code);
            p->error = t_error;
            if (p->status != StoreStatus::Ok && code == SQLITE_DONE) run(*c, kUndo);
            if (code == SQLITE_DONE) run(*c, kRelease);
            any = any || p->status == StoreStatus::Ok;
            // Some failures (a full disk) roll the whole transaction back:
            // nothing of the batch is in, and nothing more may go in
            // outside it.
            if (sqlite3_get_autocommit(c->db)) {
                const StoreStatus status = p->status == StoreStatus::Ok ? StoreStatus::Unavailable : p->status;
                for (size_t j = 0; j < batch.size(); ++j) {
                    if (j < i && batch[j]->status != StoreStatus::Ok) continue;
                    batch[j]->status = status;
                    batch[j]->error = p->error;
                }
                return;
            }
        }
        code = any ? run(*c, kCommit) : SQLITE_DONE;
        if (code != SQLITE_DONE) {
            const StoreStatus status = failed(*c, code);
            for (Pending* p : batch) {
                if (p->status != StoreStatus::Ok) continue;
                p->status = status;
                p->error = t_error;
            }
        }
        if (!sqlite3_get_autocommit(c->db)) run(*c, kRollback);
    }

    StoreStatus add(Connection& c, const NewIntro& intro, int64_t day_cap_bytes) {
        {
            Use use(c, kAddDay);
            sqlite3_bind_int64(*use, 1, intro.created_s / 86400);
            sqlite3_bind_int64(*use, 2, static_cast<int64_t>(intro.bytes.size()));
            const int code = sqlite3_step(*use);
            if (code != SQLITE_ROW) return failed(c, code);
            if (sqlite3_column_int64(*use, 0) > day_cap_bytes) return StoreStatus::DayFull;
        }
        Use use(c, kInsert);
        bind_id(*use, intro.id);
        sqlite3_bind_blob(*use, 2, intro.bytes.data(), static_cast<int>(intro.bytes.size()), SQLITE_STATIC);
        sqlite3_bind_int64(*use, 3, static_cast<int64_t>(intro.bytes.size()));
        sqlite3_bind_int64(*use, 4, intro.created_s);
        sqlite3_bind_blob(*use, 5, intro.token_hash.data(), static_cast<int>(intro.token_hash.size()),
                          SQLITE_STATIC);
        const int code = sqlite3_step(*use);
        if ((code & 0xff) == SQLITE_CONSTRAINT) return StoreStatus::Duplicate;
        return code == SQLITE_DONE ? StoreStatus::Ok : failed(c, code);
    }

    std::string path_;
    Pool<Connection> pool_;
    std::mutex queue_mutex_;
    std::condition_variable queue_done_;
    std::vector<Pending*> queue_;
    bool writing_ = false;
    std::mutex checkpoint_mutex_;
    std::condition_variable checkpoint_wake_;
    bool stopping_ = false;
    std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<Store> open_sqlite_store(const std::string& path, int connections, std::string& error) {
    // An in-memory database is one per connection: keep it to one.
    auto store = std::make_unique<SqliteStore>(path, path == ":memory:" ? 1 : connections);
    if (!store->open(error)) return nullptr;
    return store;
}

const char* status_name(StoreStatus status) {
    switch (status) {
    case StoreStatus::Ok: return "ok";
    case StoreStatus::NotFound: return "not found";
    case StoreStatus::Duplicate: return "duplicate";
    case StoreStatus::DayFull: return "day full";
    case StoreStatus::StorageFull: return "storage full";
    case StoreStatus::Unavailable: return "unavailable";
    }
    return "?";
}

}  // namespace share
