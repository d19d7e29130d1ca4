#include "platform/io_result.h"

#include "platform/host_limits.h"
#include "platform/process.h"

namespace {

// Each thread has its own: the file writer's codes are not the caller's.
HostThreadLocal uint16_t pendingResult = 0;

}  // namespace

uint16_t TakeIoResult() {
  uint16_t code = pendingResult;
  pendingResult = 0;
  return code;
}

void StopOnIoError() {
  uint16_t code = TakeIoResult();
  if (code != 0) StopWithRuntimeError(code);
}

void SetIoResult(uint16_t code) {
  pendingResult = code;
}
