#include "tidy/sort/hash_buckets.h"

#include <algorithm>
#include <functional>

#include "common/platform/machine.h"

namespace tolvarix {
namespace {

// splitmix64's finaliser: every bit of the result depends on every bit of `v`.
std::uint64_t Mix(std::uint64_t v) {
  v ^= v >> 30;
  v *= 0xBF58476D1CE4E5B9ull;
  v ^= v >> 27;
  v *= 0x94D049BB133111EBull;
  return v ^ (v >> 31);
}

}  // namespace

HashBuckets::HashBuckets(SpillFolder& folder, size_t buckets, unsigned level, size_t blockBytes,
                         RunCodec codec)
    : level_(level) {
  writers_.reserve(buckets);
  for (size_t b = 0; b < buckets; ++b) {
    writers_.push_back(std::make_unique<RunWriter>(folder, blockBytes, codec));
  }
}

size_t HashBuckets::CountFor(std::uint64_t bytes, size_t bucketBytes) {
  const size_t limit = platform::CurrentDescriptorLimit(1024);
  const size_t descriptors = limit == 0 ? 1024 : limit;
  // Room for what else the run holds open.
  const size_t most = std::clamp<size_t>(descriptors > 96 ? descriptors - 64 : 32, 2, 1024);
  const std::uint64_t want = bytes / std::max<size_t>(bucketBytes, 1) + 1;
  return static_cast<size_t>(std::clamp<std::uint64_t>(want, 2, most));
}

size_t HashBuckets::BucketOf(std::string_view key, size_t buckets, unsigned level) {
  const std::uint64_t hash = std::hash<std::string_view>{}(key);
  // Each level mixes the hash with its own constant, so the keys of one bucket spread
  // over the next level's buckets instead of landing in one again.
  return static_cast<size_t>(Mix(hash + 0x9E3779B97F4A7C15ull * (level + 1)) % buckets);
}

void HashBuckets::Add(std::string_view key, std::string_view entry, std::uint64_t position) {
  writers_[BucketOf(key, writers_.size(), level_)]->Append(key, entry, position);
}

std::vector<std::string> HashBuckets::Finish() {
  std::vector<std::string> names;
  names.reserve(writers_.size());
  for (const auto& writer : writers_) names.push_back(writer->Finish());
  return names;
}

std::uint64_t HashBuckets::Written() const {
  std::uint64_t bytes = 0;
  for (const auto& writer : writers_) bytes += writer->Written();
  return bytes;
}

}  // namespace tolvarix
