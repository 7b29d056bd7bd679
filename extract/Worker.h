// A thread that runs one job at a time for the extraction run, so reading the next chunk
// (and, where MD5 runs alone on the calling thread, the SHA-1 of this chunk) overlaps
// with the work on the GUI thread. An exception in a job comes back from Wait().
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace quarnel {

class Worker {
public:
    Worker() : thread_([this] { Loop(); }) {}
    ~Worker()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts Job; the previous one must have been waited for.
    void Post(std::function<void()> Job)
    {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(Job);
            busy_ = true;
        }
        wake_.notify_all();
    }

    // Waits for the posted job and rethrows what it raised.
    void Wait()
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        if (error_)
            std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    void Loop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || job_; });
            if (!job_)
                return;
            auto job = std::exchange(job_, nullptr);
            lock.unlock();
            std::exception_ptr error;
            try {
                job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            error_ = error;
            busy_ = false;
            done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;
    std::exception_ptr error_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members it uses exist
};

}  // namespace quarnel
