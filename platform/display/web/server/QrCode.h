#pragma once
// The address as a QR code for a phone's camera, drawn with block characters two rows
// of modules to a line (libqrencode).

#include <string>

namespace web {
// Empty when the text cannot be encoded.
std::string QrCodeText(const std::string& text);
}  // namespace web
