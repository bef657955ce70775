#pragma once
// Records shared out by the hash of their keys into run files of a spill folder, so
// that every record of one key lands in the same bucket and each bucket can be taken on
// in memory alone. A bucket still too large is shared out again one level down, where the
// hash is mixed otherwise.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tidy/sort/run_file.h"
#include "tidy/sort/spill_folder.h"

namespace tolvarix {

class HashBuckets {
 public:
  // `buckets` run files in `folder`, each written `blockBytes` at a time.
  HashBuckets(SpillFolder& folder, size_t buckets, unsigned level, size_t blockBytes,
              RunCodec codec);

  // Enough buckets for `bytes` of records to come `bucketBytes` to a bucket, and no more than
  // the descriptors allow open at once (at least 2).
  static size_t CountFor(std::uint64_t bytes, size_t bucketBytes);
  // The bucket of `key` among `buckets` at `level`.
  static size_t BucketOf(std::string_view key, size_t buckets, unsigned level);

  // Throws SpillError when the bucket's file cannot take it (a full disk).
  void Add(std::string_view key, std::string_view entry, std::uint64_t position);
  // Closes every file; the names, bucket by bucket. Throws SpillError.
  std::vector<std::string> Finish();
  // Bytes written to the files so far.
  std::uint64_t Written() const;
  size_t Count() const { return writers_.size(); }

 private:
  unsigned level_;
  std::vector<std::unique_ptr<RunWriter>> writers_;
};

}  // namespace tolvarix
