// Times the in-memory sort's phases on a list, apart from reading and writing: keying the
// entries and sorting their records, then the pass that finds repeats. Each phase shows
// its wall time and the process's CPU time; several rounds show the spread.
//
//   LC_ALL=... tolvarix_bench_sort_phases LIST [ROUNDS] [domain]

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "common/system_locale.h"
#include "common/task_group.h"
#include "tidy/list/address_file.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/sort_address_list.h"

using namespace tolvarix;

namespace {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Clock {
  std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
  double cpu = CpuSeconds();
  void Print(const char* phase) const {
    std::printf(" %s %.3f s (cpu %.3f)", phase,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count(),
                CpuSeconds() - cpu);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tolvarix_bench_sort_phases LIST [ROUNDS] [domain]\n";
    return 2;
  }
  const int rounds = argc > 2 ? std::stoi(argv[2]) : 3;
  const KeyPart part =
      argc > 3 && std::string_view(argv[3]) == "domain" ? KeyPart::kDomain : KeyPart::kWhole;
  const SystemLocale locale = SystemLocale::FromEnvironment();
  AddressList list;
  if (ReadAddressFile(argv[1], list, true) != ReadStatus::kOk) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
  }
  TaskGroup pool(TaskGroup::ThreadsFor(list.Count()));
  for (int round = 0; round < rounds; ++round) {
    std::printf("%zu entries, %u threads:", list.Count(), pool.Threads() + 1);
    Clock keying;
    CollationKeySet keys(list.Entries(), part, locale, pool);
    keying.Print("keys");
    Clock sorting;
    SortRecords(keys, pool);
    sorting.Print("sort");
    Clock repeats;
    const SortRecordArray& records = keys.Records();
    size_t distinct = records.empty() ? 0 : 1;
    for (size_t k = 1; k < records.size(); ++k)
      distinct += keys.Compare(records[k - 1], records[k]) != 0;
    repeats.Print("repeats");
    std::printf(" distinct %zu\n", distinct);
  }
  return 0;
}
