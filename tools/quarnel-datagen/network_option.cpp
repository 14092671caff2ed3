/*
 * Loads a network file for the search and reports success only when a network is in use under
 * exactly the given path.
 */
#include "network_option.h"

#include "nnue/network_choice.h"

namespace datagen {

bool use_network(const std::string& path, std::string& error) {
  const nnue::ChoiceOutcome loaded = nnue::set_network_file(path);
  nnue::set_use_network(true);
  if (nnue::network_in_use && nnue::loaded_network_name() == path) return true;
  error = "--eval-file " + path + ": " + (loaded.message.empty() ? "the network is not in use" : loaded.message);
  return false;
}

}  // namespace datagen
