/*
 * Builds the HTML page shown to a browser whose device is not paired. The state picks the sentence
 * that says why, and decides whether the field for a code is there at all. The form sends the
 * typed code back to this server as a GET request for "pair".
 */
#include "platform/display/web/server/PairingPage.h"

#include "platform/display/web/server/Devices.h"
#include "platform/display/web/server/PairingCodes.h"

namespace web {

std::string PairingPage(PairingState state) {
    // The cast cuts off any part of a day: 36 hours would read as 1 day.
    const long long days =
        std::chrono::duration_cast<std::chrono::days>(Devices::kLifetime).count();
    // Goes into the page unescaped, so it may hold only fixed text and numbers, nothing taken from
    // the request.
    std::string why;
    switch (state) {
        case PairingState::New:
            why = "This device is not paired with the running Quendrix server.";
            break;
        case PairingState::Ended:
            why = "This device's pairing has ended: it was revoked, or not used for " +
                  std::to_string(days) + " days.";
            break;
        case PairingState::Wrong:
            why = "That code is wrong or no longer valid. Type the code the server shows now.";
            break;
        case PairingState::CodesOff:
            why =
                "Too many wrong codes were typed: pairing by code is off until the server "
                "restarts.";
            break;
    }
    // Links and the form's action are relative, so they follow the base path: served under "/q/",
    // "pair" leads to "/q/pair".
    std::string page =
        "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><meta "
        "name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Quendrix: "
        "pair this device</title><link rel=\"stylesheet\" href=\"app.css\"><link "
        "rel=\"stylesheet\" href=\"pairing.css\"></head><body class=\"notice\"><h1>Pair this "
        "device</h1><p>" +
        why +
        "</p><p>Open the address with the access token that the server printed when it "
        "started, or point the camera at its QR code.</p>";
    // With codes off no code could be accepted, so only the address and the QR code are offered.
    if (state != PairingState::CodesOff) {
        page +=
            "<form class=\"pairing\" action=\"pair\" method=\"get\"><p><label for=\"code\">Or "
            "type the "
            "pairing code the server shows:</label></p><p><input id=\"code\" name=\"code\" "
            "inputmode=\"numeric\" autocomplete=\"one-time-code\" enterkeyhint=\"go\" "
            "maxlength=\"" +
            std::to_string(PairingCodes::kDigits + 4) +
            "\" required autofocus> <button type=\"submit\">Pair</button></p></form>";
    }
    page += "</body></html>";
    return page;
}

}  // namespace web
