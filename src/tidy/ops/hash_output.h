#pragma once
// `hash`: each entry's digest, as lower-case hex, one a line: the way to make a hashed
// suppression list from one's own. Blank entries give none. Streams like deletion by
// keyword.

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/frame_host.h"
#include "tidy/mail/address_digest.h"

namespace tolvarix {

OperationResult HashOutput(const FrameInputs& inputs, DigestAlgorithm algorithm, HashForm form,
                           const ITextSource& texts, FrameHost& host);

}  // namespace tolvarix
