// What a Windows program file (PE) says about its Authenticode signature.
#pragma once

#include <cstdint>
#include <string_view>

namespace saverkit {

// The size of the certificate table (the Authenticode signature) that a PE
// program file lists in its security directory; 0 when it lists none, when
// the entry points outside the file, or when the bytes are no PE program.
std::uint32_t PeSignatureSize(std::string_view bytes);

// The warning for an engine that carries a signature: building a saver
// appends to the program, which leaves that signature invalid.
extern const char kSignedEngineWarning[];

}  // namespace saverkit
