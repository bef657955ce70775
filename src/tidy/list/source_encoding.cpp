/*
 * Each source is read through one converter into a temporary file of its own, and the path of that
 * copy takes the place of the source's path. The paths made are kept both here and in the shared
 * list of temporaries, and the destructor deletes the copies, so the object must outlive whatever
 * reads them.
 */
#include "tidy/list/source_encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/platform/code_page_conversion.h"
#include "common/platform/files.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

// Closes a descriptor on every path.
class OwnFd {
 public:
  explicit OwnFd(int fd) : fd_(fd) {}
  ~OwnFd() {
    // The test also passes over -1, which a descriptor holds here when nothing was opened.
    if (fd_ > platform::kStandardError)
      platform::CloseDescriptor(fd_);  // standard input stays open, read to its end
  }
  OwnFd(const OwnFd&) = delete;
  OwnFd& operator=(const OwnFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw std::runtime_error(what + " '" + path + "': " + std::strerror(error));
}

// A write may take only part of the bytes, so the loop goes on from where it stopped. A size of 0
// writes nothing, which suits a feed that yielded no output.
void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const std::ptrdiff_t n = platform::WriteSome(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write the converted copy of", path, errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

ConvertedSources::ConvertedSources(std::string_view encoding, const CodePage& page,
                                   TemporaryFiles& temporaries)
    : from_(encoding), to_(page.IsUtf8() ? "UTF-8" : page.Name()), temporaries_(temporaries) {}

// The file goes first and its listing second, so an interruption between the two still finds the
// copy listed.
ConvertedSources::~ConvertedSources() {
  for (const std::string& path : made_) {
    platform::RemoveFile(path);
    temporaries_.Remove(path);
  }
}

std::string ConvertedSources::Convert(const std::string& source, const ReadRules& rules) {
  int in = -1;
  std::string head;
  if (OpenForReading(source, in, rules, &head) != ReadStatus::kOk) return source;
  const OwnFd input(in);
  const std::unique_ptr<EncodingConversion> conversion = EncodingConversion::Open(from_, to_);
  if (!conversion) throw std::runtime_error("no converter from " + from_ + " to " + to_);
  // Private: mode 0600, in the temporary folder, listed before anything is written to it.
  std::string path;
  const OwnFd output(
      platform::MakePrivateFile(platform::DefaultTemporaryFolder(), ".tolvarix-source-", path));
  if (output.Get() < 0) Fail("cannot make a converted copy of", source, errno);
  temporaries_.Add(path);
  // Noted before the first write, so that a copy left half written by an exception is deleted too.
  made_.push_back(path);
  std::string chunk(size_t{1} << 20, '\0');
  std::string converted;
  auto feed = [&](std::string_view bytes, bool last) {
    converted.clear();
    conversion->Feed(bytes, last, converted);
    WriteAll(output.Get(), converted.data(), converted.size(), source);
  };
  // No descriptor after a successful open means that `head` is the whole source. Otherwise `head`
  // must still be fed first, and the read of 0 bytes makes the closing feed, so `last` is true
  // just once.
  bool ended = input.Get() < 0;
  feed(head, ended);
  while (!ended) {
    const std::ptrdiff_t n = platform::ReadSome(input.Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read source", source, errno);
    ended = n == 0;
    feed(std::string_view(chunk.data(), static_cast<size_t>(n)), ended);
  }
  return path;
}

// A second call on the same vector would convert the copies again, as their paths now stand in it.
void ConvertedSources::ConvertAll(std::vector<std::string>& sources, const ReadRules& rules) {
  for (std::string& source : sources) {
    if (!IsBlank(source)) source = Convert(source, rules);
  }
}

}  // namespace tolvarix
