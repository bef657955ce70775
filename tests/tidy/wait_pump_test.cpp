// A thread with a wait pump leaves a group's tasks to the worker threads and keeps
// pumping while it waits: the window's thread paints while a sort runs beside it.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "common/task_group.h"

namespace tolvarix {
namespace {

TEST(WaitPumpTest, WaiterPumpsWhileWorkersRunTheTasks) {
  TaskGroup pool(2);
  if (pool.Threads() == 0) GTEST_SKIP() << "no worker thread could be started";
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<int> ranOnCaller{0}, ran{0};
  int pumped = 0;
  {
    WaitPump pump([&] { ++pumped; });
    for (int i = 0; i < 6; ++i) {
      pool.Submit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        if (std::this_thread::get_id() == caller) ++ranOnCaller;
        ++ran;
      });
    }
    pool.Wait();
  }
  EXPECT_EQ(ran, 6);
  EXPECT_EQ(ranOnCaller, 0);
  EXPECT_GE(pumped, 3);
  EXPECT_EQ(WaitPump::Current(), nullptr);
}

TEST(WaitPumpTest, WithoutWorkersTheCallerRunsEverythingAndAFailureStillArrives) {
  TaskGroup alone(0);
  int pumped = 0;
  WaitPump pump([&] { ++pumped; });
  int ran = 0;
  alone.ForEach(10, [&](size_t) { ++ran; });
  EXPECT_EQ(ran, 10);
  EXPECT_EQ(pumped, 0);

  TaskGroup pool(2);
  if (pool.Threads() == 0) GTEST_SKIP() << "no worker thread could be started";
  pool.Submit([] { throw std::runtime_error("task failed"); });
  EXPECT_THROW(pool.Wait(), std::runtime_error);
}

}  // namespace
}  // namespace tolvarix
