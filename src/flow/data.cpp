/*
 * Turns a setting into its store key; a value outside the enum gives "".
 */
#include "flow/data.h"

namespace volley {

const char* DataKey(Data key) {
  switch (key) {
    case Data::Level:
      return "Level";
    case Data::Vibration:
      return "Vibration";
    case Data::FirstLaunch:
      return "FirstLaunch";
  }
  return "";
}

}  // namespace volley
