// A few database connections shared by the service's threads: a thread
// borrows one for a call and gives it back, so no connection is ever used
// by two threads at once and none is opened per request.
#pragma once
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace share {

template <class Connection>
class Pool {
public:
    using Make = std::function<std::unique_ptr<Connection>()>;
    Pool(int size, Make make) : room_(size), make_(std::move(make)) {}

    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> c) : pool_(pool), c_(std::move(c)) {}
        Lease(const Lease&) = delete;
        ~Lease() { pool_.give_back(std::move(c_)); }
        Connection* operator->() const { return c_.get(); }
        Connection& operator*() const { return *c_; }
        explicit operator bool() const { return c_ != nullptr; }

    private:
        Pool& pool_;
        std::unique_ptr<Connection> c_;
    };

    // A connection, made when none is idle and there is room for one more;
    // null when making it failed (the caller answers "unavailable").
    Lease borrow() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !idle_.empty() || room_ > 0; });
        if (!idle_.empty()) {
            std::unique_ptr<Connection> c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        --room_;
        lock.unlock();
        std::unique_ptr<Connection> c = make_();
        if (!c) {
            std::lock_guard again(mutex_);
            ++room_;
            ready_.notify_one();
        }
        return Lease(*this, std::move(c));
    }

private:
    void give_back(std::unique_ptr<Connection> c) {
        if (!c) return;
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(c));
        ready_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<std::unique_ptr<Connection>> idle_;
    int room_;
    Make make_;
};

}  // namespace share
