/*
 * Chooses the path of a program file: for reading by where one already stands, for writing by
 * where one can be put.
 */
#include "common/user_config.h"

#include "common/path_helpers.h"
#include "common/platform/files.h"

namespace tolvarix {

std::string FileToRead(const std::string& programFolder, std::string_view name) {
  const bool portable = IsPortableCopy(programFolder);
  std::string beside = programFolder + std::string(name);  // not const: returned by move
  if (portable && IsExistingFile(beside)) return beside;
  const std::string config = UserConfigFolder();
  // Without a configuration folder a portable copy still gets the path beside it, though no file
  // was found there.
  if (config.empty()) return portable ? beside : std::string();
  return config + std::string(name);
}

std::string FileToWrite(const std::string& programFolder, std::string_view name,
                        const FolderWritableCheck& writable) {
  // The portable test comes first, so other program folders are not probed for writing.
  if (IsPortableCopy(programFolder) &&
      (writable ? writable(programFolder) : IsFolderWritable(programFolder))) {
    return programFolder + std::string(name);
  }
  const std::string config = UserConfigFolder();
  if (config.empty() || !platform::MakePrivateFolders(config)) return {};
  return config + std::string(name);
}

}  // namespace tolvarix
