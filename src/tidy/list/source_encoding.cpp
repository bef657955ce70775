#include "tidy/list/source_encoding.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <unicode/ucnv.h>

#include "common/icu_converter.h"
#include "common/platform/files.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

// Closes a descriptor on every path.
class OwnFd {
 public:
  explicit OwnFd(int fd) : fd_(fd) {}
  ~OwnFd() {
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

void WriteAll(int fd, const char* data, size_t size, const std::string& path) {
  while (size > 0) {
    const std::ptrdiff_t n = platform::WriteSome(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot write the converted copy of", path, errno);
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Converts a source's bytes as they come, through ICU's pivot, and writes them to `out`.
class Conversion {
 public:
  Conversion(UConverter* from, UConverter* to, int out, const std::string& path)
      : from_(from), to_(to), out_(out), path_(path) {}

  void Feed(std::string_view bytes, bool last) {
    const char* in = bytes.data();
    const char* const inEnd = in + bytes.size();
    for (;;) {
      char* target = buffer_;
      UErrorCode status = U_ZERO_ERROR;
      ucnv_convertEx(to_, from_, &target, buffer_ + sizeof buffer_, &in, inEnd, pivot_,
                     &pivotSource_, &pivotTarget_, pivot_ + kPivot,
                     static_cast<UBool>(first_ ? 1 : 0), static_cast<UBool>(last ? 1 : 0), &status);
      first_ = false;
      WriteAll(out_, buffer_, static_cast<size_t>(target - buffer_), path_);
      if (status != U_BUFFER_OVERFLOW_ERROR) break;
    }
  }

 private:
  static constexpr size_t kPivot = 1024;
  UConverter* from_;
  UConverter* to_;
  int out_;
  const std::string& path_;
  char buffer_[1 << 16];
  UChar pivot_[kPivot];
  UChar* pivotSource_ = pivot_;
  UChar* pivotTarget_ = pivot_;
  bool first_ = true;
};

std::string TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

}  // namespace

bool IsKnownEncoding(std::string_view name) {
  return !name.empty() && OpenConverter(std::string(name)) != nullptr;
}

ConvertedSources::ConvertedSources(std::string_view encoding, const CodePage& page,
                                   TemporaryFiles& temporaries)
    : from_(encoding), to_(page.IsUtf8() ? "UTF-8" : page.Name()), temporaries_(temporaries) {}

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
  const ConverterPtr from = OpenConverter(from_);
  const ConverterPtr to = OpenConverter(to_);
  if (!from || !to) throw std::runtime_error("no converter from " + from_ + " to " + to_);
  // Private: mode 0600, in the temporary folder, listed before anything is written to it.
  std::string path;
  const OwnFd output(platform::MakePrivateFile(TemporaryFolder(), ".tolvarix-source-", path));
  if (output.Get() < 0) Fail("cannot make a converted copy of", source, errno);
  temporaries_.Add(path);
  made_.push_back(path);
  Conversion conversion(from.get(), to.get(), output.Get(), source);
  std::string chunk(size_t{1} << 20, '\0');
  bool ended = input.Get() < 0;
  conversion.Feed(head, ended);
  while (!ended) {
    const std::ptrdiff_t n = platform::ReadSome(input.Get(), chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("cannot read source", source, errno);
    ended = n == 0;
    conversion.Feed(std::string_view(chunk.data(), static_cast<size_t>(n)), ended);
  }
  return path;
}

void ConvertedSources::ConvertAll(std::vector<std::string>& sources, const ReadRules& rules) {
  for (std::string& source : sources) {
    if (!IsBlank(source)) source = Convert(source, rules);
  }
}

}  // namespace tolvarix
