#include "network_option.h"

namespace datagen {

bool use_network(const std::string& path, std::string& error) {
  error = "--eval-file " + path + ": the engine's learned evaluation is not available in this build yet";
  return false;
}

}  // namespace datagen
