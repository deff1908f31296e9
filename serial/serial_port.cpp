#include "serial/serial_port.h"

#include "front/stage_unavailable.h"

namespace korvane {

void OpenSerialPort(IspContext&) { StageUnavailable("OpenSerialPort"); }
void CloseSerialPort(IspContext&) { StageUnavailable("CloseSerialPort"); }
void SendComPortBlock(IspContext&, const void*, std::size_t) { StageUnavailable("SendComPortBlock"); }
void SendComPort(IspContext&, const char*) { StageUnavailable("SendComPort"); }
void ControlXonXoffSerialPort(IspContext&, std::uint8_t) { StageUnavailable("ControlXonXoffSerialPort"); }

}  // namespace korvane
