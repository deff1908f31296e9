// The NXP LPC parts and their serial ISP boot ROM.
#pragma once

#include "base/debug_output.h"
#include "front/family.h"

namespace korvane {

// Overrides every Family hook for the NXP parts; being final, nothing derives from it, and
// FamilyOf returns it for every family value except AnalogDevices.
class NxpFamily final : public Family {
 public:
  void WarnAboutOptions(Output& out, const DownloadOptions& options) const override;
  [[nodiscard]] FileSizeLines SizeLines() const override;
  Result PrepareImage(Output& out, Image& image) const override;
  DownloadEnd Download(const RunOptions& options, Image& image, SerialPort& port,
                       TargetLines& lines, RunFacts& facts) const override;
  Result Operate(const RunOptions& options, Image& image, SerialPort& port, TargetLines& lines,
                 FlashContents& readback, RunFacts& facts) const override;
};

}  // namespace korvane
