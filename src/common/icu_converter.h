#pragma once
// An ICU converter that closes itself, for the code page and for the conversion of sources.

#include <memory>
#include <string>

#include <unicode/ucnv.h>

namespace tolvarix {

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// The converter ICU knows by `name`, or null when it knows none.
inline ConverterPtr OpenConverter(const std::string& name) {
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(name.c_str(), &status));
  if (U_FAILURE(status)) return nullptr;
  return cnv;
}

}  // namespace tolvarix
