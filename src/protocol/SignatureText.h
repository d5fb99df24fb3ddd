// The text forms of signed updates, shared by the launcher and the
// publisher: public keys, .sig files and the opening of the signed message.
// Plain C++ without the platform, so that both sides read them alike.
//
// A public key is one line of standard base64 (with padding) of the
// 65-byte uncompressed P-256 point 04 || X || Y.
// A .sig file is "velmora-signature-1 ", base64 of the 64-byte r || s
// (each 32 bytes, big-endian) and LF; CR LF or no line end read the same.
// The signed message is "Velmora signature 1", NUL, the resource's name as
// the launcher requests it (e.g. "launcher/config.txt"), NUL, then the
// resource's bytes exactly as served; ECDSA P-256 over its SHA-256.
#pragma once

#include <stddef.h>

#include <string>

const size_t publicKeyBytes = 65;
const size_t signatureBytes = 64;
// Longer .sig bodies are refused without being read to their end.
const size_t maxSignatureFileBytes = 256;

// Decodes standard base64 with padding into exactly `expected` bytes. False
// on any other character, wrong or missing padding, bits left over in the
// last character, or another length.
bool decodeBase64Exact(const char* text, size_t length, unsigned char* out, size_t expected);
std::string encodeBase64(const unsigned char* bytes, size_t count);

// A key as keygen prints it, nothing before or after; the point must be
// uncompressed (first byte 04).
bool parsePublicKeyText(const char* text, size_t length, unsigned char* point);
std::string formatPublicKeyText(const unsigned char* point);

bool parseSignatureFile(const char* bytes, size_t size, unsigned char* signature);
std::string formatSignatureFile(const unsigned char* signature);

// What the signed message holds before the resource's bytes.
std::string signedMessagePrefix(const char* resourceName);
