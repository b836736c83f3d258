/*
 * Keeps one thread per slot and hands it jobs through an atomic state: start moves it from Idle to
 * Busy, the thread moves it back, and the destructor sets Stop.
 */
#include "core/module_workers.hpp"

#include <utility>

namespace vexmoro {

ModuleWorkers::~ModuleWorkers() {
    // Stop must not be stored over Busy: the thread would overwrite it with Idle after its job and
    // sleep on, and the join would never return.
    for (std::size_t i = 0; i < _workers.size(); ++i) wait(i);
    for (auto& worker : _workers) {
        worker->state.store(Stop, std::memory_order_release);
        worker->state.notify_one();
    }
    for (auto& worker : _workers) {
        if (worker->thread.joinable()) worker->thread.join();
    }
}

void ModuleWorkers::start(std::size_t slot, std::function<void()> job) {
    // Slots are filled without gaps: start(2) on an empty pool creates threads 0, 1 and 2.
    while (_workers.size() <= slot) {
        auto worker = std::make_unique<Worker>();
        Worker& ref = *worker;
        // The reference stays valid when the vector grows, because each Worker is a separate heap
        // object.
        worker->thread = std::thread([&ref] { _loop(ref); });
        _workers.push_back(std::move(worker));
    }
    Worker& worker = *_workers[slot];
    // The slot is idle, so its thread does not touch the job now; the store publishes it.
    worker.job = std::move(job);
    worker.state.store(Busy, std::memory_order_release);
    worker.state.notify_one();
}

void ModuleWorkers::wait(std::size_t slot) {
    if (slot >= _workers.size()) return;
    Worker& worker = *_workers[slot];
    int state = worker.state.load(std::memory_order_acquire);
    while (state == Busy) {
        worker.state.wait(Busy, std::memory_order_acquire);
        state = worker.state.load(std::memory_order_acquire);
    }
}

void ModuleWorkers::_loop(Worker& worker) {
    for (;;) {
        worker.state.wait(Idle, std::memory_order_acquire);
        int state = worker.state.load(std::memory_order_acquire);
        if (state == Stop) return;
        if (state != Busy) continue;
        std::function<void()> job = std::move(worker.job);
        worker.job = nullptr;
        job();
        job = nullptr;  // release what the job captured before the frame goes on
        // Pairs with the acquire load in wait, so the waiting thread sees everything the job
        // wrote.
        worker.state.store(Idle, std::memory_order_release);
        worker.state.notify_all();
    }
}

}  // namespace vexmoro
