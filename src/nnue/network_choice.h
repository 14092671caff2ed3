// nnue/network_choice.h: the network the engine evaluates with and the two options that
// choose it, Use NNUE and EvalFile.  Both change only between searches (the protocol's
// setoption is not served during one), so the searching threads read these without a lock.
#pragma once

#include <cstdint>
#include <string>

#include "nnue/network.h"

namespace nnue {

// Use NNUE is on and a network is loaded: every evaluation asks the network.
extern bool network_in_use;

// The loaded network (meaningful only while one is loaded) and the id that tags the
// accumulators computed with it: a new network gets a new id, so no accumulator of the
// old one is ever used with it.
const Network& active_network();
uint32_t active_network_id();

// What an option change did: the lines to show the user (without "info string"), and
// whether the scores the evaluation gives may have changed (its cache must then be emptied).
struct ChoiceOutcome {
  std::string message;
  bool evaluation_changed = false;
};

// Use NNUE.  Turned on, it loads the chosen network if none is loaded yet: the EvalFile's,
// or with EvalFile empty the embedded one.  Without either the classical evaluation goes on
// and the message says so.
ChoiceOutcome set_use_network(bool on);

// EvalFile.  A path is loaded at once; a file that is refused leaves the network as it was
// (the message names the reason).  "" chooses the embedded network again.
ChoiceOutcome set_network_file(const std::string& path);

// The options as last set.
bool use_network_option();
const std::string& network_file_option();

// The network loaded: the embedded file's name or the EvalFile path; "" when none is.
const std::string& loaded_network_name();

// Back to the start-up state: option off, EvalFile empty, no network loaded (for tests).
void reset_network_choice();

}  // namespace nnue
