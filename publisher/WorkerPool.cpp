#include "WorkerPool.h"

#include <atomic>
#include <thread>
#include <vector>

void forEachOnAllCores(size_t count, const std::function<void(size_t)>& work) {
    size_t threads = std::thread::hardware_concurrency();
    if (threads == 0) {
        threads = 1;
    }
    if (threads > count) {
        threads = count;
    }
    std::atomic<size_t> next{0};
    auto worker = [&]() {
        for (size_t i = next++; i < count; i = next++) {
            work(i);
        }
    };
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; t++) {
        pool.emplace_back(worker);
    }
    // The calling thread works too.
    if (count > 0) {
        worker();
    }
    for (std::thread& thread : pool) {
        thread.join();
    }
}
