// --eval-file: the learned evaluation the games are played with, so that a later generation
// of networks learns from the games of the one before.
#pragma once

#include <string>

namespace datagen {

// Makes the search evaluate with the network in the file; false with a reason when it
// cannot (a file the engine refuses, or a build without the learned evaluation).
bool use_network(const std::string& path, std::string& error);

}  // namespace datagen
