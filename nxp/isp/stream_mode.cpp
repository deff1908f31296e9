#include "nxp/isp/stream_mode.h"

#include "base/debug_output.h"
#include "base/result.h"
#include "nxp/isp/isp_exchange.h"

namespace korvane {

Result StartStreaming(IspLink& link, ChipVariant variant) {
  Output& out = link.Port.Out();
  // The ROM echoes this line still; its answer is the first without echo.
  if (!SendAndVerify(link, "A 0\r\n")) {
    out.Printf(1, "Wrong answer on Echo-Command (A 0)\n");
    return Result::Refused(Step::EchoOff, GetAndReportErrorNumber(out, link.Answer.data()));
  }
  link.EchoOff = true;
  out.Printf(3, "Echo off; data lines streamed.\n");
  if (variant != ChipVariant::Lpc8xx && link.Port.SetSoftwareFlowControl(true).Failed()) {
    return Result::Failure(Reason::PortSettings);
  }
  return Result::Success();
}

}  // namespace korvane
