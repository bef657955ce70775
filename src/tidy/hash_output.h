#pragma once
// `hash`: each entry's digest, as lower-case hex, one a line: the way to make a hashed
// suppression list from one's own. Blank entries give none. Streams like deletion by
// keyword.

#include "common/text_source.h"
#include "tidy/address_digest.h"
#include "tidy/frame_host.h"
#include "tidy/operation_frame.h"

namespace tolvarix {

OperationResult HashOutput(const FrameInputs& inputs, DigestAlgorithm algorithm, HashForm form,
                           const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
