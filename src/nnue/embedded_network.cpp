// nnue/embedded_network.cpp: where the build put the embedded network file.  With one, the
// assembler file embedded_network.S includes the file's bytes between two symbols and the
// build names the file in QUARNEL_EMBEDDED_NETWORK_NAME.
#include "nnue/embedded_network.h"

#ifdef QUARNEL_EMBEDDED_NETWORK_NAME
extern "C" const uint8_t quarnel_embedded_network_begin[];
extern "C" const uint8_t quarnel_embedded_network_end[];
#endif

namespace nnue {

std::span<const uint8_t> embedded_network_bytes() {
#ifdef QUARNEL_EMBEDDED_NETWORK_NAME
  return {quarnel_embedded_network_begin, quarnel_embedded_network_end};
#else
  return {};
#endif
}

const char* embedded_network_name() {
#ifdef QUARNEL_EMBEDDED_NETWORK_NAME
  return QUARNEL_EMBEDDED_NETWORK_NAME;
#else
  return "";
#endif
}

}  // namespace nnue
