#include "serial/serial_receive.h"

#include "front/stage_unavailable.h"

namespace korvane {

void ReceiveComPortBlock(IspContext&, void*, std::size_t, std::size_t&) { StageUnavailable("ReceiveComPortBlock"); }
void ReceiveComPort(IspContext&, char*, std::size_t, std::size_t&, std::size_t, std::uint32_t) {
  StageUnavailable("ReceiveComPort");
}
int ReceiveComPortBlockComplete(IspContext&, void*, std::size_t, std::uint32_t) {
  StageUnavailable("ReceiveComPortBlockComplete");
}
void ClearSerialPortBuffers(IspContext&) { StageUnavailable("ClearSerialPortBuffers"); }

}  // namespace korvane
