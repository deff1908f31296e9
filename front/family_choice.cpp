/*
 * Maps TargetFamily to one of two static family objects, built on first call; anything but
 * AnalogDevices gets the NXP family.
 */
#include "front/family_choice.h"

#include "front/aduc_family.h"
#include "front/nxp_family.h"

namespace korvane {

const Family& FamilyOf(TargetFamily family) {
  static const NxpFamily nxp;
  static const AducFamily aduc;
  switch (family) {
    case TargetFamily::AnalogDevices:
      return aduc;
    case TargetFamily::Nxp:
      break;
  }
  return nxp;
}

}  // namespace korvane
