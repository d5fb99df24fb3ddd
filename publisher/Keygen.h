// velmora-publish keygen KEYFILE: a new signing key pair.
#pragma once

#include <ostream>
#include <string>

// Writes the private key to the new file KEYFILE (owner-only, never over an
// existing file) and prints the public key as one line on `out`; advice and
// problems go to `err`. Returns the exit status.
int keygen(const std::string& keyFile, std::ostream& out, std::ostream& err);
