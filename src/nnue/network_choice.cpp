// nnue/network_choice.cpp: loading the chosen network, keeping the old one on refusal.
#include "nnue/network_choice.h"

#include <memory>

#include "nnue/embedded_network.h"
#include "nnue/kernels.h"
#include "nnue/network_file.h"

namespace nnue {

bool network_in_use = false;

namespace {

bool use_option = false;
std::string file_option;  // "" = the embedded network
// The loaded network; the embedded one is loaded only when first needed, so that the
// start-up never spends time on it.
Network active;
bool loaded = false;
std::string loaded_name;
uint32_t network_id = 0;

void update_in_use(ChoiceOutcome& outcome) {
  const bool now = use_option && loaded;
  if (now != network_in_use) outcome.evaluation_changed = true;
  network_in_use = now;
}

void install(const Network& net, const std::string& name, ChoiceOutcome& outcome) {
  active = net;
  loaded = true;
  loaded_name = name;
  ++network_id;
  outcome.evaluation_changed = true;
}

std::string in_use_text() {
  return "evaluating with the network " + loaded_name + " (" + KERNELS_NAME + " kernels)";
}

// Loads the network EvalFile chooses; the message says what became of it.
void load_chosen(ChoiceOutcome& outcome) {
  auto net = std::make_unique<Network>();
  std::string why;
  if (file_option.empty()) {
    if (embedded_network_bytes().empty()) {
      loaded = false;
      loaded_name.clear();
      outcome.message = "no network is embedded in this build and EvalFile names none: the classical evaluation goes on";
      return;
    }
    if (!read_network(embedded_network_bytes(), *net, why)) {
      outcome.message = std::string("the embedded network ") + embedded_network_name() + " is refused: " + why;
      return;
    }
    install(*net, embedded_network_name(), outcome);
    return;
  }
  if (!read_network_file(file_option, *net, why)) {
    outcome.message = "EvalFile " + file_option + " refused: " + why + "; " +
                      (loaded ? "the network stays " + loaded_name : std::string("no network is loaded"));
    return;
  }
  install(*net, file_option, outcome);
}

}  // namespace

const Network& active_network() { return active; }
uint32_t active_network_id() { return network_id; }
const std::string& loaded_network_name() { return loaded_name; }
bool use_network_option() { return use_option; }
const std::string& network_file_option() { return file_option; }

ChoiceOutcome set_use_network(bool on) {
  ChoiceOutcome outcome;
  use_option = on;
  if (on && !loaded) load_chosen(outcome);
  update_in_use(outcome);
  if (network_in_use && outcome.message.empty()) outcome.message = in_use_text();
  return outcome;
}

ChoiceOutcome set_network_file(const std::string& path) {
  ChoiceOutcome outcome;
  file_option = path;
  if (!path.empty() || use_option) {
    load_chosen(outcome);
  } else if (loaded) {
    // The embedded network is chosen again; it is loaded when Use NNUE is turned on.
    loaded = false;
    loaded_name.clear();
  }
  update_in_use(outcome);
  if (outcome.message.empty()) {
    if (network_in_use) outcome.message = in_use_text();
    else if (loaded) outcome.message = "network " + loaded_name + " loaded; it evaluates once Use NNUE is on";
  }
  return outcome;
}

void reset_network_choice() {
  use_option = false;
  file_option.clear();
  loaded = false;
  loaded_name.clear();
  network_in_use = false;
}

}  // namespace nnue
