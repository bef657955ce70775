/*
 * Runs open, write and commit in order, stopping at the first failure, whose reason goes to the
 * caller.
 */
#include "common/safe_file_writer.h"

namespace tolvarix {

bool WriteFileSafely(const std::string& path, std::string_view bytes, std::string* error,
                     TemporaryFiles* temporaries) {
  SafeFileWriter writer(temporaries);
  bool ok = writer.Open(path) && writer.Write(bytes) && writer.Commit();
  if (!ok && error) *error = writer.Error();
  return ok;
}

}  // namespace tolvarix
