// Where the sealed intros are kept: one interface, two stores. SQLite is
// one file on one machine; PostgreSQL lets any number of service processes
// share one database, with every bit of state in it (the intros and the
// day's stored bytes), so that the processes themselves keep none.
//
// A store keeps, per intro, its sealed bytes, their size, when it was
// stored and the SHA-256 of its delete token; nothing else. Every call is
// safe from any thread: each thread borrows a connection of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "share/seal_ids.h"

namespace share {

enum class StoreStatus {
    Ok,
    NotFound,
    Duplicate,    // the id is taken (a new one is drawn)
    DayFull,      // the day's cap on stored bytes would be passed
    StorageFull,  // the disk or the file size limit refused the write
    Unavailable,  // the database cannot be reached or failed
};

struct NewIntro {
    std::string_view id;
    std::string_view bytes;
    Hash token_hash{};
    int64_t created_s = 0;  // seconds since 1970, UTC
};

class Store {
public:
    virtual ~Store() = default;
    // Stores the intro and adds its size to the bytes of its UTC day, both
    // or neither, unless that day's sum would pass `day_cap_bytes`.
    // Returns Ok only once the intro is committed.
    virtual StoreStatus put(const NewIntro& intro, int64_t day_cap_bytes) = 0;
    // The bytes of an intro stored at `created_after_s` or later.
    virtual StoreStatus get(std::string_view id, int64_t created_after_s, std::string& bytes) = 0;
    virtual StoreStatus token_hash(std::string_view id, int64_t created_after_s, Hash& hash) = 0;
    virtual StoreStatus remove(std::string_view id) = 0;
    // Removes the intros stored before `before_s`, and the day sums older
    // than a few days; `removed` counts the intros.
    virtual StoreStatus purge(int64_t before_s, int64_t& removed) = 0;
    virtual StoreStatus ping() = 0;
    // What the last failure on this thread was, in a few words, for the log.
    virtual std::string last_error() = 0;
};

// `path` is a file name (":memory:" for a store that lives in the process,
// as the fuzz target has it). Null with `error` when it cannot be opened.
std::unique_ptr<Store> open_sqlite_store(const std::string& path, int connections, std::string& error);
// `conninfo` is libpq's: "postgresql://..." or "host=... dbname=...".
// Opening creates the tables when they are missing.
std::unique_ptr<Store> open_postgres_store(const std::string& conninfo, int connections, std::string& error);

const char* status_name(StoreStatus status);

}  // namespace share
