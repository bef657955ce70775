#pragma once
// Keeps the source memo from repainting until the outermost suspension ends, also when
// the work inside is left by an exception.

#include "widgets/t_memo.h"

namespace tolvarix {

class RedrawSuspension {
 public:
  explicit RedrawSuspension(TMemo& memo) : memo_(memo) { memo_.BeginUpdate(); }
  ~RedrawSuspension() { memo_.EndUpdate(); }
  RedrawSuspension(const RedrawSuspension&) = delete;
  RedrawSuspension& operator=(const RedrawSuspension&) = delete;

 private:
  TMemo& memo_;
};

}  // namespace tolvarix
