// The shared store: PostgreSQL through libpq, for any number of service
// processes on one database. A put is one statement, so it is one
// transaction, committed before the answer comes back: it adds the size
// to the day's sum only while that stays under the cap, and inserts the
// intro only when the sum was added.
//
// The day's sum is kept in kDayShards rows, each put adding to one of them
// at random: with one row, every put would wait for the one before it to
// commit (the row's lock is held until then), and uploads would go one
// fsync at a time. The cap is read as the sum of the rows, so puts that
// commit at the same moment can pass it by what they carry together.
#include <libpq-fe.h>

#include <cstring>
#include <string>

#include "share/pool.h"
#include "share/store.h"

namespace share {
namespace {

thread_local std::string t_error;
constexpr int kDayShards = 16;

constexpr const char* kSchema =
    "SELECT pg_advisory_xact_lock(7269861);"
    "CREATE TABLE IF NOT EXISTS zorvex_intros ("
    " id text PRIMARY KEY, body bytea NOT NULL, size integer NOT NULL,"
    " created bigint NOT NULL, token_hash bytea NOT NULL);"
    "CREATE INDEX IF NOT EXISTS zorvex_intros_created ON zorvex_intros(created);"
    "CREATE TABLE IF NOT EXISTS zorvex_days ("
    " day bigint NOT NULL, shard integer NOT NULL, bytes bigint NOT NULL, PRIMARY KEY (day, shard));";

struct Prepared {
    const char* name;
    const char* sql;
    int params;
};
enum Statement { kPut, kGet, kHash, kRemove, kPurge, kPurgeDays, kCount };
constexpr Prepared kStatements[kCount] = {
    {"put",
     "WITH t AS (SELECT coalesce(sum(bytes), 0) AS bytes FROM zorvex_days WHERE day = $1::bigint),"
     " d AS (INSERT INTO zorvex_days(day, shard, bytes) SELECT $1::bigint, $8::integer, $2::bigint FROM t"
     "  WHERE t.bytes + $2::bigint <= $6::bigint"
     "  ON CONFLICT(day, shard) DO UPDATE SET bytes = zorvex_days.bytes + excluded.bytes RETURNING 1),"
     " i AS (INSERT INTO zorvex_intros(id, body, size, created, token_hash)"
     "  SELECT $3, $4, $2::integer, $5::bigint, $7 FROM d ON CONFLICT(id) DO NOTHING RETURNING 1)"
     " SELECT (SELECT count(*) FROM d), (SELECT count(*) FROM i)",
     8},
    {"get", "SELECT body FROM zorvex_intros WHERE id = $1 AND created >= $2::bigint", 2},
    {"hash", "SELECT token_hash FROM zorvex_intros WHERE id = $1 AND created >= $2::bigint", 2},
    {"remove", "DELETE FROM zorvex_intros WHERE id = $1", 1},
    {"purge", "DELETE FROM zorvex_intros WHERE created < $1::bigint", 1},
    {"purge_days", "DELETE FROM zorvex_days WHERE day < $1::bigint", 1},
};

struct Connection {
    PGconn* pg = nullptr;
    bool prepared = false;
    ~Connection() { PQfinish(pg); }
};

struct Result {
    PGresult* r = nullptr;
    explicit Result(PGresult* result) : r(result) {}
    Result(const Result&) = delete;
    ~Result() { PQclear(r); }
};

bool prepare(Connection& c) {
    for (const Prepared& p : kStatements) {
        Result r(PQprepare(c.pg, p.name, p.sql, p.params, nullptr));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            t_error = PQerrorMessage(c.pg);
            return false;
        }
    }
    c.prepared = true;
    return true;
}

// A connection that works: a broken one (the server restarted or went
// away) is reset, which is one attempt at connecting again.
bool ready(Connection& c) {
    if (PQstatus(c.pg) != CONNECTION_OK) {
        PQreset(c.pg);
        c.prepared = false;
        if (PQstatus(c.pg) != CONNECTION_OK) {
            t_error = PQerrorMessage(c.pg);
            return false;
        }
    }
    return c.prepared || prepare(c);
}

std::string one_line(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& ch : text)
        if (ch == '\n') ch = ' ';
    return text;
}

StoreStatus failed(Connection& c, const Result& r) {
    t_error = one_line(PQresultErrorMessage(r.r));
    if (t_error.empty()) t_error = one_line(PQerrorMessage(c.pg));
    const char* state = PQresultErrorField(r.r, PG_DIAG_SQLSTATE);
    // Class 53: insufficient resources (53100 is the disk full).
    if (state && std::strncmp(state, "53100", 5) == 0) return StoreStatus::StorageFull;
    return StoreStatus::Unavailable;
}

std::unique_ptr<Connection> connect(const std::string& conninfo, std::string& error) {
    auto c = std::make_unique<Connection>();
    c->pg = PQconnectdb(conninfo.c_str());
    if (PQstatus(c->pg) != CONNECTION_OK) {
        error = one_line(PQerrorMessage(c->pg));
        return nullptr;
    }
    return c;
}

class PostgresStore final : public Store {
public:
    PostgresStore(std::string conninfo, int connections)
        : conninfo_(std::move(conninfo)), pool_(connections, [this] {
              // A connection that cannot be made now is made later by its
              // reset: the pool keeps it, so the service answers 503 and
              // recovers by itself once the database is back.
              auto c = std::make_unique<Connection>();
              c->pg = PQconnectdb(conninfo_.c_str());
              return c;
          }) {}

    StoreStatus put(const NewIntro& intro, int64_t day_cap_bytes) override {
        auto c = pool_.borrow();
        if (!ready(*c)) return StoreStatus::Unavailable;
        const std::string day = std::to_string(intro.created_s / 86400);
        const std::string size = std::to_string(intro.bytes.size());
        const std::string id(intro.id);
        const std::string created = std::to_string(intro.created_s);
        const std::string cap = std::to_string(day_cap_bytes);
        // Any spread will do; the id's first byte is random already.
        const std::string shard = std::to_string(static_cast<unsigned char>(intro.id.empty() ? 0 : intro.id[0]) %
                                                 kDayShards);
        const char* values[8] = {day.c_str(), size.c_str(), id.c_str(), intro.bytes.data(), created.c_str(),
                                 cap.c_str(), reinterpret_cast<const char*>(intro.token_hash.data()), shard.c_str()};
        const int lengths[8] = {0, 0, 0, static_cast<int>(intro.bytes.size()), 0, 0,
                                static_cast<int>(intro.token_hash.size()), 0};
        const int formats[8] = {0, 0, 0, 1, 0, 0, 1, 0};
        Result r(PQexecPrepared(c->pg, "put", 8, values, lengths, formats, 0));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return failed(*c, r);
        if (std::strcmp(PQgetvalue(r.r, 0, 0), "0") == 0) return StoreStatus::DayFull;
        if (std::strcmp(PQgetvalue(r.r, 0, 1), "0") == 0) return StoreStatus::Duplicate;
        return StoreStatus::Ok;
    }

    StoreStatus get(std::string_view id, int64_t created_after_s, std::string& bytes) override {
        return select("get", id, created_after_s, bytes);
    }

    StoreStatus token_hash(std::string_view id, int64_t created_after_s, Hash& hash) override {
        std::string bytes;
        const StoreStatus status = select("hash", id, created_after_s, bytes);
        if (status != StoreStatus::Ok) return status;
        if (bytes.size() != hash.size()) return StoreStatus::NotFound;
        std::memcpy(hash.data(), bytes.data(), hash.size());
        return StoreStatus::Ok;
    }

    StoreStatus remove(std::string_view id) override {
        auto c = pool_.borrow();
        if (!ready(*c)) return StoreStatus::Unavailable;
        const std::string key(id);
        const char* values[1] = {key.c_str()};
        Result r(PQexecPrepared(c->pg, "remove", 1, values, nullptr, nullptr, 0));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) return failed(*c, r);
        return std::strcmp(PQcmdTuples(r.r), "0") == 0 ? StoreStatus::NotFound : StoreStatus::Ok;
    }

    StoreStatus purge(int64_t before_s, int64_t& removed) override {
        auto c = pool_.borrow();
        if (!ready(*c)) return StoreStatus::Unavailable;
        const std::string before = std::to_string(before_s), day = std::to_string(before_s / 86400 - 2);
        const char* values[1] = {before.c_str()};
        Result r(PQexecPrepared(c->pg, "purge", 1, values, nullptr, nullptr, 0));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) return failed(*c, r);
        removed = std::strtoll(PQcmdTuples(r.r), nullptr, 10);
        values[0] = day.c_str();
        Result days(PQexecPrepared(c->pg, "purge_days", 1, values, nullptr, nullptr, 0));
        return PQresultStatus(days.r) == PGRES_COMMAND_OK ? StoreStatus::Ok : failed(*c, days);
    }

    StoreStatus ping() override {
        auto c = pool_.borrow();
        if (!ready(*c)) return StoreStatus::Unavailable;
        Result r(PQexec(c->pg, "SELECT 1"));
        return PQresultStatus(r.r) == PGRES_TUPLES_OK ? StoreStatus::Ok : failed(*c, r);
    }

    std::string last_error() override { return t_error; }

    bool open(std::string& error) {
        auto c = connect(conninfo_, error);
        if (!c) return false;
        Result r(PQexec(c->pg, (std::string("BEGIN;") + kSchema + "COMMIT;").c_str()));
        if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
            error = one_line(PQerrorMessage(c->pg));
            return false;
        }
        return true;
    }

private:
    StoreStatus select(const char* statement, std::string_view id, int64_t created_after_s, std::string& bytes) {
        auto c = pool_.borrow();
        if (!ready(*c)) return StoreStatus::Unavailable;
        const std::string key(id), after = std::to_string(created_after_s);
        const char* values[2] = {key.c_str(), after.c_str()};
        Result r(PQexecPrepared(c->pg, statement, 2, values, nullptr, nullptr, 1));
        if (PQresultStatus(r.r) != PGRES_TUPLES_OK) return failed(*c, r);
        if (PQntuples(r.r) == 0) return StoreStatus::NotFound;
        bytes.assign(PQgetvalue(r.r, 0, 0), static_cast<size_t>(PQgetlength(r.r, 0, 0)));
        return StoreStatus::Ok;
    }

    std::string conninfo_;
    Pool<Connection> pool_;
};

}  // namespace

std::unique_ptr<Store> open_postgres_store(const std::string& conninfo, int connections, std::string& error) {
    auto store = std::make_unique<PostgresStore>(conninfo, connections);
    if (!store->open(error)) return nullptr;
    return store;
}

}  // namespace share
